// The XMP metadata packet written for poMetadataEntry.
#include "pdf/document.h"

#include "core/strutils.h"
#include "core/sysutils.h"

namespace qx {

namespace {

// The apostrophe is left as it is, so the result fits element text and double-quoted attributes,
// not single-quoted ones. Other bytes, UTF-8 sequences included, pass through unchanged.
std::string XmlEscape(const std::string &s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Writes local time followed by its distance from UTC. The sign is put in front of the absolute
// offset, so -210 minutes gives "-03:30" and 330 gives "+05:30".
std::string XmpDate(TDateTime date) {
    // Minutes are "nn" because "mm" stands for the month.
    std::string s = FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", date);
    const int offset = LocalUtcOffsetMinutes(date);
    if (offset == 0)
        return s + "Z";
    const int a = std::abs(offset);
    return s + (offset > 0 ? "+" : "-") + Format("%.2d:%.2d", a / 60, a % 60);
}

// The value goes in unescaped, so that callers can pass nested markup such as rdf:Alt; plain text
// has to go through XmlEscape first.
void Property(std::string &out, const std::string &tag, const std::string &value) {
    out += "<" + tag + ">" + value + "</" + tag + ">\r\n";
}

// Leaves the element open: the caller must append the closing rdf:Description tag.
void OpenDescription(std::string &out, const std::string &prefix, const std::string &uri) {
    out += "<rdf:Description rdf:about=\"\" xmlns:" + prefix + "=\"" + uri + "\">\r\n";
}

} // namespace

void TXMPStream::Write(TPDFOutput &out) {
    const TPDFInfos &infos = Document()->Infos;
    // The three bytes in "begin" are the UTF-8 byte order mark, which tells a packet scanner the
    // encoding.
    std::string s = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\r\n";
    s += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\r\n";
    s += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\r\n";
    OpenDescription(s, "pdfaid", "http://www.aiim.org/pdfa/ns/id/");
    // Part 1 with conformance B declares the document as PDF/A-1b.
    Property(s, "pdfaid:part", "1");
    Property(s, "pdfaid:conformance", "B");
    s += "</rdf:Description>\r\n";
    OpenDescription(s, "pdf", "http://ns.adobe.com/pdf/1.3/");
    Property(s, "pdf:Producer", XmlEscape(infos.Producer));
    if (!infos.Keywords.empty())
        Property(s, "pdf:Keywords", XmlEscape(infos.Keywords));
    s += "</rdf:Description>\r\n";
    OpenDescription(s, "xmp", "http://ns.adobe.com/xap/1.0/");
    if (!infos.ApplicationName.empty())
        Property(s, "xmp:CreatorTool", XmlEscape(infos.ApplicationName));
    // A creation date of zero counts as unset.
    if (infos.CreationDate != 0)
        Property(s, "xmp:CreateDate", XmpDate(infos.CreationDate));
    s += "</rdf:Description>\r\n";
    // Opened for either field, so no empty dc description is written when both are missing.
    if (!infos.Title.empty() || !infos.Author.empty()) {
        OpenDescription(s, "dc", "http://purl.org/dc/elements/1.1/");
        if (!infos.Title.empty())
            Property(s, "dc:title",
                     "<rdf:Alt><rdf:li xml:lang=\"x-default\">" + XmlEscape(infos.Title) +
                         "</rdf:li></rdf:Alt>");
        if (!infos.Author.empty())
            Property(s, "dc:creator",
                     "<rdf:Seq><rdf:li>" + XmlEscape(infos.Author) + "</rdf:li></rdf:Seq>");
        s += "</rdf:Description>\r\n";
    }
    s += "</rdf:RDF>\r\n</x:xmpmeta>\r\n";
    // 21 lines of 99 blanks plus CR LF add 2121 bytes, room for a tool to edit the writable packet
    // in place.
    const std::string padding(99, ' ');
    for (int i = 0; i < 21; ++i)
        s += padding + "\r\n";
    s += "<?xpacket end=\"w\"?>";
    out << s;
}

} // namespace qx
