// The written file: objects, numbering, cross-reference table, trailer, metadata, links,
// outlines; every file also passes qpdf and reads back with poppler.
#include "pdftest.h"

#include "core/fileutils.h"
#include "core/image.h"
#include "core/sysutils.h"
#include "support/expect_throw_msg.h"

#include <zlib.h>

#include <cstdlib>
#include <regex>
#include <vector>

namespace qx {
namespace {

using test::TestDocument;

// Every cross-reference offset points at "<n> 0 obj" and startxref at "xref".
void ExpectConsistentXRef(const std::string &pdf) {
    // The last match is taken because stream data earlier in the file could contain the same
    // bytes. The line breaks in the pattern rule out "startxref", and adding 2 steps over the
    // first of them to the word itself.
    const size_t xref = pdf.rfind("\r\nxref\r\n") + 2;
    const size_t start = pdf.find("startxref\r\n", xref) + 11;
    EXPECT_EQ(std::stoul(pdf.substr(start)), xref);
    // The table starts with "xref", a line break and "0 ", together 8 bytes, after which the
    // number of entries follows.
    const int count = std::stoi(pdf.substr(xref + 8));
    // Skips the rest of the count line and then the 20 bytes of the free entry, which has no
    // object. From there on entry n lies 20 bytes after entry n - 1.
    size_t line = pdf.find("\r\n", xref + 8) + 2 + 20; // after the free entry
    for (int n = 1; n < count; ++n, line += 20) {
        SCOPED_TRACE(n);
        const size_t offset = std::stoul(pdf.substr(line, 10));
        // The compared length is that of the digits of n plus 6 for " 0 obj". An offset that is
        // off by a single byte therefore fails.
        EXPECT_EQ(pdf.substr(offset, std::to_string(n).size() + 6), std::to_string(n) + " 0 obj");
    }
}

// The offsets can be followed by hand: the version line takes 10 bytes and the line of eight high
// bytes 11, so object 1 starts at 21. A change in the length of one object moves the offsets of
// those behind it and the startxref value, so they have to be updated together.
TEST(PDFWriter, EmptyPageDocumentByteForByte) {
    TestDocument t;
    EXPECT_EQ(t.Save(),
              "%PDF-1.3\r\n%\xC3\xA4\xC3\xBC\xC3\xB6\xC3\x9F\r\n"
              "1 0 obj\r\n<<\r\n/Type /Catalog\r\n/PageLayout /SinglePage\r\n"
              "/OpenAction [5 0 R /XYZ null null 1]\r\n/ViewerPreferences 3 0 R\r\n"
              "/Pages 4 0 R\r\n>>\r\nendobj\r\n\r\n"
              "2 0 obj\r\n<<\r\n/Producer (Wendel Toolkit 1.4)\r\n>>\r\nendobj\r\n\r\n"
              "3 0 obj\r\n<<\r\n/Type /ViewerPreferences\r\n/FitWindow true\r\n>>\r\n"
              "endobj\r\n\r\n"
              "4 0 obj\r\n<<\r\n/Type /Pages\r\n/Kids [5 0 R]\r\n/Count 1\r\n>>\r\n"
              "endobj\r\n\r\n"
              "5 0 obj\r\n<<\r\n/Type /Page\r\n/Parent 4 0 R\r\n/MediaBox [0 0 595 842]\r\n"
              "/Resources <<\r\n/ProcSet [/PDF /Text /ImageC]\r\n>>\r\n/Contents 6 0 R\r\n"
              ">>\r\nendobj\r\n\r\n"
              "6 0 obj\r\n<<\r\n/Length 0\r\n>>\r\nstream\r\n\r\nendstream\r\nendobj\r\n\r\n"
              "xref\r\n0 7\r\n0000000000 65535 f\r\n0000000021 00000 n\r\n"
              "0000000167 00000 n\r\n0000000226 00000 n\r\n0000000296 00000 n\r\n"
              "0000000362 00000 n\r\n0000000509 00000 n\r\n"
              "trailer\r\n<<\r\n/Size 7\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n>>\r\n"
              "startxref\r\n568\r\n%%EOF");
}

TEST(PDFWriter, CompressedContentStream) {
    TestDocument t({TPDFOption::poNoTrailerID, TPDFOption::poCompressText});
    t.Page->DrawRect(10, 10, 100, 50, 1, true, true);
    const std::string pdf = t.Save();
    EXPECT_NE(pdf.find("6 0 obj\r\n<<\r\n/Filter /FlateDecode\r\n/Length "), std::string::npos);
    // The rectangle operator would be readable in a plain stream; its absence shows that the
    // content was really compressed and not just labelled so.
    EXPECT_EQ(pdf.find(" re\r\n"), std::string::npos);
    ExpectConsistentXRef(pdf);

    // An empty page compresses to nothing, still declared as Flate.
    TestDocument empty({TPDFOption::poNoTrailerID, TPDFOption::poCompressText});
    // This goes through a file because qpdf has to read it; the same bytes are then loaded back
    // for the comparison.
    const std::string path = empty.SaveToFile("empty_flate.pdf");
    EXPECT_EQ(test::QpdfProblems(path), "");
    TMemoryStream file;
    file.LoadFromFile(path);
    EXPECT_NE(
        std::string(file.Bytes().begin(), file.Bytes().end())
            .find("6 0 obj\r\n<<\r\n/Filter /FlateDecode\r\n/Length 0\r\n>>\r\nstream\r\n\r\n"),
        std::string::npos);
}

TEST(PDFWriter, PageDrawnInTurnsIsOneStream) {
    // These are the two rectangles of the first page. The 3 by 3 rectangle drawn on the other page
    // between them must not appear.
    const std::string expected = "0 0 1 1 re\r\nf\r\n0 0 2 2 re\r\nf\r\n";
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        // Compression is left out here and switched on below for the second pass, after the
        // document has been started but before something is drawn.
        TestDocument t({TPDFOption::poNoTrailerID});
        if (compress)
            t.Doc.Options.Include(TPDFOption::poCompressText);
        TPDFPage &second = *t.Doc.Pages().AddPage();
        t.Section->AddPage(&second);
        t.Page->DrawRect(0, 0, 1, 1, 1, true, false);
        second.DrawRect(0, 0, 3, 3, 1, true, false);
        // Returning to the first page has to continue its content where it stopped, even though
        // another page was drawn in the meantime.
        t.Page->DrawRect(0, 0, 2, 2, 1, true, false);
        const std::string pdf = t.Save();
        ExpectConsistentXRef(pdf);
        // Object 6 is the first page's content.
        const size_t begin = pdf.find("stream\r\n", pdf.find("\r\n6 0 obj\r\n")) + 8;
        const std::string data = pdf.substr(begin, pdf.find("\r\nendstream", begin) - begin);
        if (!compress) {
            EXPECT_EQ(data, expected);
            continue;
        }
        // The 16 spare bytes let slightly too long content unpack and then fail in the comparison,
        // where the difference can be seen, rather than as a full buffer.
        std::string plain(expected.size() + 16, '\0');
        // uncompress takes the capacity in this variable and leaves the real length in it, to
        // which the string is cut below.
        uLongf size = uLongf(plain.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef *>(plain.data()), &size,
                             reinterpret_cast<const Bytef *>(data.data()), uLong(data.size())),
                  Z_OK);
        plain.resize(size);
        EXPECT_EQ(plain, expected);
        // The declared length is that of the compressed bytes in the file, not of the content they
        // unpack to.
        EXPECT_NE(pdf.find("/Length " + std::to_string(data.size()) + "\r\n"), std::string::npos);
    }
}

TEST(PDFWriter, InformationAndTrailerID) {
    TPDFDocument doc;
    // With no options set the trailer gets its ID, which the other tests mostly switch off because
    // it would get in the way of fixed expectations.
    doc.Options = {};
    doc.Infos.Title = "Sales (2024)";
    doc.Infos.Author = "Ann";
    doc.Infos.ApplicationName = "qxreport";
    doc.Infos.Keywords = "k1";
    // The details are filled in before StartDocument, since the information object is built there.
    doc.Infos.CreationDate = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
    doc.StartDocument();
    TMemoryStream stream;
    doc.SaveToStream(stream);
    const std::string pdf(stream.Bytes().begin(), stream.Bytes().end());
    // The date is written as local time with its distance from UTC, which depends on the machine's
    // time zone. The suffix is therefore worked out here: 60 minutes give +01'00', -210 give
    // -03'30' and 0 gives Z.
    const int offset = LocalUtcOffsetMinutes(doc.Infos.CreationDate);
    std::string zone = "Z";
    if (offset != 0)
        zone = Format("%s%.2d'%.2d'", offset > 0 ? "+" : "-", std::abs(offset) / 60,
                      std::abs(offset) % 60);
    EXPECT_NE(pdf.find("2 0 obj\r\n<<\r\n/Title (Sales \\(2024\\))\r\n/Author (Ann)\r\n"
                       "/Creator (qxreport)\r\n/Producer (Wendel Toolkit 1.4)\r\n"
                       "/CreationDate (D:20240305140709" +
                       zone + ")\r\n/Keywords (k1)\r\n>>"),
              std::string::npos);
    // The back-reference requires both halves of the ID to be the same 32 hex digits. The size of
    // 5 counts the free entry and four objects: catalog, information, preferences and the page
    // tree, which is empty here.
    EXPECT_TRUE(std::regex_search(
        pdf, std::regex("/Size 5\r\n/Root 1 0 R\r\n/Info 2 0 R\r\n/ID \\[<([0-9a-f]{32})> <\\1>\\]"
                        "\r\n>>")));
    EXPECT_EQ(TPDFDocument::DateToPDFDate(doc.Infos.CreationDate), "D:20240305140709" + zone);
}

TEST(PDFWriter, NonAsciiInformationIsUtf16) {
    TestDocument t;
    // The literal is split before the "e", which would otherwise be taken as another digit of the
    // hex escape.
    t.Doc.Infos.Title = "Gr\xC3\xBC\xC3\x9F"
                        "e";
    // The helper's constructor has already started the document without a title, so it is started
    // again for the new title to be picked up, and a page is added after that.
    t.Doc.StartDocument(); // information is built at the start
    t.Page = t.Doc.Pages().AddPage();
    const std::string path = t.SaveToFile("utf16title.pdf");
    EXPECT_EQ(test::QpdfProblems(path), "");
    if (test::ToolAvailable("pdfinfo")) {
        EXPECT_NE(test::RunCommand("pdfinfo '" + path + "'")
                      .Output.find("Gr\xC3\xBC\xC3\x9F"
                                   "e"),
                  std::string::npos);
    }
}

TEST(PDFWriter, MetadataPacket) {
    TPDFDocument doc;
    // Text compression is switched on to show that it leaves the metadata alone; the packet is
    // searched for as plain text below.
    doc.Options = {TPDFOption::poMetadataEntry, TPDFOption::poNoTrailerID,
                   TPDFOption::poCompressText};
    doc.Infos.Title = "A & B";
    doc.Infos.Author = "<me>";
    doc.Infos.ApplicationName = "qx\"report\"";
    doc.Infos.CreationDate = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
    doc.StartDocument();
    TMemoryStream stream;
    doc.SaveToStream(stream);
    const std::string pdf(stream.Bytes().begin(), stream.Bytes().end());
    // Object 3 is the metadata, never compressed; the catalog refers to it.
    EXPECT_NE(pdf.find("/Metadata 3 0 R"), std::string::npos);
    EXPECT_NE(pdf.find("3 0 obj\r\n<<\r\n/Type /Metadata\r\n/Subtype /XML\r\n/Length "),
              std::string::npos);
    EXPECT_NE(pdf.find("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\r\n"
                       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\r\n"),
              std::string::npos);
    EXPECT_NE(
        pdf.find("<pdfaid:part>1</pdfaid:part>\r\n<pdfaid:conformance>B</pdfaid:conformance>"),
        std::string::npos);
    const int offset = LocalUtcOffsetMinutes(doc.Infos.CreationDate);
    // XML metadata writes the zone with a colon, as in +01:00, where the PDF date in the
    // information object uses apostrophes.
    const std::string zone = offset == 0 ? "Z"
                                         : Format("%s%.2d:%.2d", offset > 0 ? "+" : "-",
                                                  std::abs(offset) / 60, std::abs(offset) % 60);
    // The quotes of the application name must arrive as &quot;, just as the ampersand and angle
    // brackets of title and author are escaped in the next expectation. Unescaped, they would
    // break the XML or change its structure.
    EXPECT_NE(
        pdf.find("<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\r\n"
                 "<xmp:CreatorTool>qx&quot;report&quot;</xmp:CreatorTool>\r\n"
                 "<xmp:CreateDate>2024-03-05T14:07:09" +
                 zone +
                 "</xmp:CreateDate>\r\n"
                 "</rdf:Description>\r\n"),
        std::string::npos);
    EXPECT_NE(pdf.find("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">A &amp; B</rdf:li>"
                       "</rdf:Alt></dc:title>\r\n<dc:creator><rdf:Seq><rdf:li>&lt;me&gt;</rdf:li>"
                       "</rdf:Seq></dc:creator>\r\n</rdf:Description>\r\n</rdf:RDF>\r\n"
                       "</x:xmpmeta>\r\n" +
                       std::string(99, ' ') + "\r\n"),
              std::string::npos);
    // The lines of blanks are the padding of an XMP packet, which allows it to be edited in place
    // without moving the rest of the file. They have to end right before the closing instruction.
    EXPECT_NE(pdf.find(std::string(99, ' ') + "\r\n<?xpacket end=\"w\"?>\r\nendstream"),
              std::string::npos);
}

TEST(PDFWriter, CatalogSettings) {
    const struct {
        TPDFPageLayout Layout;
        const char *Name;
    } layouts[] = {{TPDFPageLayout::lSingle, "SinglePage"},
                   {TPDFPageLayout::lTwo, "TwoColumnLeft"},
                   {TPDFPageLayout::lContinuous, "OneColumn"}};
    for (const auto &l : layouts) {
        SCOPED_TRACE(l.Name);
        TPDFDocument doc;
        doc.Options = {TPDFOption::poNoTrailerID};
        doc.PageLayout = l.Layout;
        // The zoom is given in percent and written as a factor, so "150" becomes 1.50.
        doc.ZoomValue = "150";
        // Without preferences the catalog has no such entry and the object is not created. The
        // numbers after it move down by one: the page tree is object 3 and the page object 4,
        // instead of 4 and 5.
        doc.Preferences = false;
        doc.StartDocument();
        doc.Pages().AddPage();
        TMemoryStream stream;
        doc.SaveToStream(stream);
        const std::string pdf(stream.Bytes().begin(), stream.Bytes().end());
        EXPECT_NE(pdf.find(Format("1 0 obj\r\n<<\r\n/Type /Catalog\r\n/PageLayout /%s\r\n"
                                  "/OpenAction [4 0 R /XYZ null null 1.50]\r\n/Pages 3 0 R\r\n>>",
                                  l.Name)),
                  std::string::npos);
        EXPECT_EQ(pdf.find("ViewerPreferences"), std::string::npos);
    }
}

TEST(PDFWriter, StandardFontTextReadsBack) {
    // The test consists only of reading the file back, so it is skipped as a whole when the tool
    // is missing.
    QX_REQUIRE_TOOL("pdftotext");
    TestDocument t({TPDFOption::poNoTrailerID, TPDFOption::poCompressText},
                   TPDFUnitOfMeasure::uomMillimeters);
    const int helvetica = t.Doc.AddFont("Helvetica");
    const int times = t.Doc.AddFont("Times-Bold");
    t.Page->SetFont(helvetica, 12);
    // The parentheses have to be escaped in the written string, and the accented letter has to
    // pass from UTF-8 to the font's single-byte encoding and back.
    t.Page->WriteText(20, 250, "Hello (world) caf\xC3\xA9", 0, true);
    t.Page->SetFont(times, 10);
    t.Page->WriteText(20, 200, "Second line", 0, false, true);
    const std::string path = t.SaveToFile("stdfont.pdf");
    EXPECT_EQ(test::QpdfProblems(path), "");
    // The dash sends the extracted text to standard output, where RunCommand picks it up.
    const std::string text = test::RunCommand("pdftotext '" + path + "' -").Output;
    EXPECT_NE(text.find("Hello (world) caf\xC3\xA9"), std::string::npos) << text;
    EXPECT_NE(text.find("Second line"), std::string::npos) << text;
    const std::string fonts = test::RunCommand("pdffonts '" + path + "'").Output;
    EXPECT_NE(fonts.find("Helvetica"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("Times-Bold"), std::string::npos) << fonts;
}

TEST(PDFWriter, StandardFontObjects) {
    TestDocument t;
    t.Doc.AddFont("Courier");
    const std::string pdf = t.Save();
    // The font is numbered after the page (5) and its content (6), although it was added before
    // the file was written. No font file is referred to, as readers supply the standard fonts
    // themselves.
    EXPECT_NE(pdf.find("7 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /Type1\r\n/Encoding "
                       "/WinAnsiEncoding\r\n/FirstChar 32\r\n/LastChar 255\r\n/BaseFont "
                       "/Courier\r\n/Name /F0\r\n>>"),
              std::string::npos);
    // The name F0 is the link between the two: the page's resources map it to object 7, and the
    // font object carries the same name.
    EXPECT_NE(pdf.find("/Font <<\r\n/F0 7 0 R\r\n>>"), std::string::npos);
    EXPECT_EQ(t.Doc.FontFiles, std::vector<std::string>{""});
}

TEST(PDFWriter, LinksAndPageNumbering) {
    TestDocument t({TPDFOption::poNoTrailerID}, TPDFUnitOfMeasure::uomMillimeters);
    // 25.4 mm are 72 points and 12.7 mm are 36. The rectangle is written as two corners, so
    // position and size turn into 72, 72, 72 + 72 = 144 and 72 + 36 = 108. The last argument asks
    // for the border, seen as [0 0 1]; the second link goes without and gets [0 0 0].
    t.Page->AddExternalLink(25.4f, 25.4f, 25.4f, 12.7f, "https://example.com/a(b)", true);
    t.Page->AddExternalLink(0, 0, 10, 10, "https://example.org");
    TPDFPage *second = t.Doc.Pages().AddPage();
    // The orientation is changed on the page already added, and it shows as width and height
    // swapped in its MediaBox.
    second->SetOrientation(TPDFPaperOrientation::ppoLandscape);
    t.Section->AddPage(second);
    const std::string pdf = t.Save();
    // 5 page, 6 and 7 its links, 8 its contents; 9 the second page, 10 its contents.
    EXPECT_NE(pdf.find("/MediaBox [0 0 595 842]\r\n/Annots [6 0 R 7 0 R]\r\n"), std::string::npos);
    EXPECT_NE(pdf.find("6 0 obj\r\n<<\r\n/Type /Annot\r\n/Subtype /Link\r\n/H /I\r\n"
                       "/Border [0 0 1]\r\n/Rect [72 72 144 108]\r\n/A <<\r\n/Type /Action\r\n"
                       "/S /URI\r\n/URI (https://example.com/a\\(b\\))\r\n>>\r\n>>"),
              std::string::npos);
    EXPECT_NE(pdf.find("/Border [0 0 0]"), std::string::npos);
    // The second page has no links but still gets an empty Annots array here, whereas the document
    // without links in the byte-for-byte test has no such entry.
    EXPECT_NE(pdf.find("9 0 obj\r\n<<\r\n/Type /Page\r\n/Parent 4 0 R\r\n"
                       "/MediaBox [0 0 842 595]\r\n/Annots []\r\n"),
              std::string::npos);
    EXPECT_NE(pdf.find("/Kids [5 0 R 9 0 R]\r\n/Count 2"), std::string::npos);
    ExpectConsistentXRef(pdf);
    // A page's objects are written from the page, not kept in the table.
    EXPECT_EQ(&t.Doc.GlobalXRefByName("Pages"), &t.Doc.GlobalXRefs(4));
    // Object 7 is the second link of the first page. It exists in the file, so asking for it gives
    // this specific message and not an entry.
    EXPECT_THROW_MSG(t.Doc.GlobalXRefs(7), EPDF,
                     "Object 7 is written from its page and has no table entry.");
    const std::string path = test::TempPath("links.pdf");
    // The stream is a temporary that ends with this statement, so the file is closed before qpdf
    // opens it.
    TFileStream(path, fmCreate).WriteString(pdf);
    EXPECT_EQ(test::QpdfProblems(path), "");
}

TEST(PDFWriter, SectionsWithOutlines) {
    TestDocument t({TPDFOption::poNoTrailerID, TPDFOption::poOutLine});
    // The title is set after the document was started, which is early enough because the outline
    // is written on saving.
    t.Section->Title = "First";
    // This section is left without a title and appears under its number, as "Section 2".
    TPDFSection *second = t.Doc.Sections().AddSection();
    for (int i = 0; i < 2; ++i)
        second->AddPage(t.Doc.Pages().AddPage());
    const std::string path = t.SaveToFile("outlines.pdf");
    EXPECT_EQ(test::QpdfProblems(path), "");
    TMemoryStream stream;
    stream.LoadFromFile(path);
    const std::string pdf(stream.Bytes().begin(), stream.Bytes().end());
    EXPECT_NE(pdf.find("/Outlines 4 0 R\r\n/PageMode /UseOutlines"), std::string::npos);
    EXPECT_NE(pdf.find("/Title (First)"), std::string::npos);
    EXPECT_NE(pdf.find("/Title (Section 2)"), std::string::npos);
    EXPECT_NE(pdf.find("/Count 3\r\n>>"), std::string::npos); // the root counts all pages
    if (test::ToolAvailable("pdfinfo")) {
        // The line break at the end of the pattern keeps a count such as 30 from matching.
        EXPECT_TRUE(std::regex_search(test::RunCommand("pdfinfo '" + path + "'").Output,
                                      std::regex("Pages:\\s+3\n")));
    }
}

// Sections are optional: pages that were never put into one must still be counted and written when
// the document has no section at all.
TEST(PDFWriter, PagesWithoutSectionsAreStillWritten) {
    TPDFDocument doc;
    doc.Options = {TPDFOption::poNoTrailerID};
    doc.StartDocument();
    doc.Pages().AddPage();
    doc.Pages().AddPage();
    TMemoryStream stream;
    doc.SaveToStream(stream);
    const std::string pdf(stream.Bytes().begin(), stream.Bytes().end());
    EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
}

// Kept leaves the pages in memory until saving. Spooled finishes each page as soon as it is drawn.
// SpooledLastFirst draws all five first and then finishes them backwards, so the spool holds them
// in an order different from that of the file.
enum class TPageOrder { Kept, Spooled, SpooledLastFirst };

// Five pages with text, links (one with a border), an image placement and a landscape page,
// in two sections (with `interleaved` the pages alternate between them, and the fourth is in
// both); spooled pages are finished into the spool and released, in page order or from the
// last to the first.
std::string FivePageDocument(TPDFOptions options, TPageOrder order, bool interleaved = false) {
    TPDFDocument doc;
    doc.Options = options;
    doc.UnitOfMeasure = TPDFUnitOfMeasure::uomPixels;
    doc.StartDocument();
    const bool spool = order != TPageOrder::Kept;
    // The spool is set up before the first page is created, and FinishPage can only release pages
    // when there is one.
    if (spool)
        doc.SpoolContentTo(test::TempPath("released.spool"));
    const int font = doc.AddFont("Helvetica");
    TPDFSection *sections[] = {doc.Sections().AddSection(), doc.Sections().AddSection()};
    std::vector<TPDFPage *> pages;
    for (int i = 0; i < 5; ++i) {
        TPDFPage *page = doc.Pages().AddPage();
        if (i == 1)
            page->SetOrientation(TPDFPaperOrientation::ppoLandscape);
        // The font size differs from page to page, so content that ended up on the wrong page
        // would change the file.
        page->SetFont(font, 10 + i);
        page->WriteText(20, 40, "Page " + std::to_string(i));
        if (i % 2 == 1)
            page->AddExternalLink(10, 10, 50, 12, "https://example.org/" + std::to_string(i),
                                  i == 3);
        if (i == 2)
            page->DrawImage(5, 5, 20, 20, 0);
        // Interleaved, the pages go alternately to the two sections and page 3 to both, giving 0,
        // 2, 3, 4 and 1, 3. Otherwise pages 0 and 1 form the first section and 2, 3 and 4 the
        // second.
        if (interleaved) {
            sections[i % 2]->AddPage(page);
            if (i == 3)
                sections[0]->AddPage(page);
        } else {
            sections[i < 2 ? 0 : 1]->AddPage(page);
        }
        // Inserting at the front reverses the order, so the loop below finishes page 4 first and
        // page 0 last. In the other orders the page is finished right here; without a spool the
        // call returns false and the page is kept.
        if (order == TPageOrder::SpooledLastFirst)
            pages.insert(pages.begin(), page);
        else
            EXPECT_EQ(doc.FinishPage(*page), spool);
    }
    for (TPDFPage *page : pages)
        EXPECT_TRUE(doc.FinishPage(*page));
    // A finished page is no longer available by its index. The document keeps what it needs for
    // writing, but callers must not go back to the page.
    if (spool)
        EXPECT_THROW_MSG(doc.Pages().Pages(0), EPDF, "Page 0 is finished and no longer kept.");
    TMemoryStream stream;
    doc.SaveToStream(stream);
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

TEST(PDFWriter, ReleasedPagesWriteTheSameFileAsPagesKept) {
    using O = TPDFOption;
    // Each set adds one option to the one before, so a failure in only the later ones points to
    // compression or to the outline.
    const TPDFOptions cases[] = {{O::poNoTrailerID},
                                 {O::poNoTrailerID, O::poCompressText},
                                 {O::poNoTrailerID, O::poCompressText, O::poOutLine}};
    for (const TPDFOptions &options : cases) {
        for (const bool interleaved : {false, true}) {
            // The labels are tested from the richest set down, because the outline case also
            // contains compression and would otherwise be called "compressed".
            SCOPED_TRACE(options.Contains(O::poOutLine)        ? "outline"
                         : options.Contains(O::poCompressText) ? "compressed"
                                                               : "plain");
            SCOPED_TRACE(interleaved ? "interleaved" : "in runs");
            // The file made from kept pages serves as the reference. Once both spooled files are
            // found equal to it, the checks on its content and offsets below hold for them as
            // well.
            const std::string kept = FivePageDocument(options, TPageOrder::Kept, interleaved);
            EXPECT_EQ(FivePageDocument(options, TPageOrder::Spooled, interleaved), kept);
            EXPECT_EQ(FivePageDocument(options, TPageOrder::SpooledLastFirst, interleaved), kept);
            EXPECT_NE(kept.find("/URI (https://example.org/3)"), std::string::npos);
            EXPECT_NE(kept.find("/MediaBox [0 0 842 595]"), std::string::npos);
            ExpectConsistentXRef(kept);
        }
    }
    // Sections [0 2 3 4] and [1 3]: the page in both is written twice, each time with its own
    // link object.
    const std::string twice = FivePageDocument({O::poNoTrailerID}, TPageOrder::Spooled, true);
    // Numbers are given in the order of writing, a page followed by its links and its content:
    // page 0 takes 5 and 6, page 2 takes 7 and 8, page 3 takes 9 to 11 and page 4 takes 12 and 13.
    // The second section continues with page 1 at 14 to 16 and page 3 again at 17 to 19. Six kids
    // come from five pages.
    EXPECT_NE(twice.find("/Kids [5 0 R 7 0 R 9 0 R 12 0 R 14 0 R 17 0 R]\r\n/Count 6"),
              std::string::npos);
    // atoi stops at the space and yields the page's own number. Its link is the object right after
    // it: 10 for the first copy and 18 for the second.
    for (const char *page : {"9 0 obj", "17 0 obj"})
        EXPECT_NE(twice.find("/Annots [" + std::to_string(std::atoi(page) + 1) + " 0 R]",
                             twice.find(page)),
                  std::string::npos)
            << page;
}

// Font programs, image samples and page content deflated on worker threads have the bytes of
// one thread.
TEST(PDFWriter, WorkerThreadsWriteTheBytesOfOne) {
    if (!FileExists(test::LiberationSansPath()))
        GTEST_SKIP() << "Liberation Sans missing";
    auto save = [](const char *threads) {
        // The thread count is passed through the environment and set before the document is
        // created, so the whole run works under it.
        setenv("QX_THREADS", threads, 1);
        using O = TPDFOption;
        TestDocument t({O::poNoTrailerID, O::poCompressText, O::poCompressFonts,
                        O::poCompressImages, O::poUseImageTransparency});
        t.Page->SetFont(t.Doc.AddFont(test::LiberationSansPath(), "LiberationSans"), 12);
        t.Page->WriteText(10, 10, "Hiz");
        for (int i = 0; i < 3; ++i) {
            TPDFImageItem &item = t.Doc.Images().AddImageItem();
            // The image is allocated here and handed to the item; with OwnsImage set it is the
            // item that frees it, so there is no delete in this test. The widths 40, 41 and 42
            // make the three images differ in size.
            auto *picture = new TPixelImage(40 + i, 30);
            // A diagonal of coloured pixels is drawn, with x % 30 keeping the row within the
            // height. The largest products are 41 * 1500 = 61500 and 41 * 2 * 700 = 57400, so both
            // fit into 16 bits.
            for (int x = 0; x < picture->Width(); ++x)
                picture->SetColors(
                    x, x % 30, TPixelColor{uint16_t(x * 1500), 0, 65535, uint16_t(x * i * 700)});
            item.SetImage(picture);
            item.OwnsImage = true;
            t.Page->DrawImage(5, 5, 20, 20, i);
        }
        return t.Save();
    };
    const char *saved = std::getenv("QX_THREADS");
    // The value is copied because setenv may invalidate the pointer that getenv returned. After
    // that the pointer serves only to tell whether the variable was set.
    const std::string keep = saved ? saved : "";
    const std::string one = save("1");
    EXPECT_EQ(save("4"), one);
    // Equal files would prove little if the threads had nothing to do; these two checks make sure
    // that a compressed font program and image masks are really in the file.
    EXPECT_NE(one.find("/Filter /FlateDecode\r\n/Length1 "), std::string::npos);
    EXPECT_NE(one.find("/SMask "), std::string::npos);
    // The previous state is restored for the tests that follow, which includes removing the
    // variable when it was not set before.
    if (saved)
        setenv("QX_THREADS", keep.c_str(), 1);
    else
        unsetenv("QX_THREADS");
}

TEST(PDFWriter, OutputIntent) {
    TestDocument t;
    // The helper has already started the document, with three objects in the table. The intent and
    // its colour profile therefore become objects 4 and 5, ahead of the page tree.
    t.Doc.AddPDFA1sRGBOutputIntent();
    const std::string path = t.SaveToFile("intent.pdf");
    EXPECT_EQ(test::QpdfProblems(path), "");
    TMemoryStream stream;
    stream.LoadFromFile(path);
    const std::string pdf(stream.Bytes().begin(), stream.Bytes().end());
    EXPECT_NE(pdf.find("/OutputIntents [4 0 R]"), std::string::npos);
    EXPECT_NE(pdf.find("4 0 obj\r\n<<\r\n/Type /OutputIntent\r\n/S /GTS_PDFA1\r\n"
                       "/OutputConditionIdentifier (Custom)\r\n/Info (sRGB)\r\n"
                       "/DestOutputProfile 5 0 R\r\n>>"),
              std::string::npos);
    // N is the number of colour components of the profile, three for sRGB.
    EXPECT_NE(pdf.find("5 0 obj\r\n<<\r\n/N 3\r\n/Length "), std::string::npos);
}

// StartDocument creates the catalog and the other basic objects, so saving without it is refused
// with an exception instead of producing an incomplete file.
TEST(PDFWriter, SaveNeedsAStartedDocument) {
    TPDFDocument doc;
    TMemoryStream stream;
    EXPECT_THROW(doc.SaveToStream(stream), EPDF);
}

} // namespace
} // namespace qx
