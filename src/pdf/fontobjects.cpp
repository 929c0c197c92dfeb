// Font objects of TPDFDocument: standard Type1 fonts and embedded TrueType fonts as
// Type0/CIDFontType2 with Identity-H, widths, descriptor, program, ToUnicode, CID set and map.
#include "pdf/document.h"

#include "pdf/internal/compress.h"

#include "core/fileutils.h"
#include "core/strutils.h"

#include <cmath>

namespace qx {

// Each definition adds exactly one entry to FontFiles, whichever branch it takes, because
// FontProgram looks files up by font index.
void TPDFDocument::CreateFontEntries() {
    FontFiles.clear();
    FFontProgramIndexes.clear();
    for (int i = 0; i < FFonts.Count(); ++i) {
        TPDFFont &font = FFonts.Font(i);
        if (IsStandardPDFFont(font.Name) && font.IsStdFont) {
            CreateStdFont(font.Name, i);
        } else if (LoadFont(font)) {
            // The subset must exist before CreateTTFFont, whose font file entry records the size
            // of the subset stream.
            if (HasOption(TPDFOption::poSubsetFont))
                font.GenerateSubsetFont();
            CreateTTFFont(i);
        } else {
            // Keeps the file list aligned with the definitions.
            FontFiles.push_back(font.FontFile());
        }
    }
}

// Loads nothing: it confirms that the file exists, raising EPDF otherwise, and tells whether its
// type can be embedded.
bool TPDFDocument::LoadFont(TPDFFont &font) {
    std::string path = font.FontFile();
    if (!FileExists(path)) {
        const std::string relative = IncludeTrailingPathDelimiter(FontDirectory) + path;
        if (!FileExists(relative))
            throw EPDF(Format("Font File \"%s\" does not exist.", path));
    }
    // Lower-casing lets ".TTF" pass too. For another extension the result is false, and the font
    // gets no font object in the PDF.
    const std::string ext = LowerCase(ExtractFileExt(path));
    return ext == ".ttf" || ext == ".otf";
}

void TPDFDocument::CreateStdFont(const std::string &name, int index) {
    TPDFXRef &xref = CreateGlobalXRef();
    TPDFDictionary &dict = xref.Dict();
    dict.AddName("Type", "Font");
    dict.AddName("Subtype", "Type1");
    dict.AddName("Encoding", "WinAnsiEncoding");
    dict.AddInteger("FirstChar", 32);
    dict.AddInteger("LastChar", 255);
    dict.AddName("BaseFont", name);
    dict.AddName("Name", "F" + std::to_string(index));
    // The object just created is the last one, so its number is the count less one. Pages know the
    // font by its index: definition 2 is F2.
    AddFontNameToPages("F" + std::to_string(index), GlobalXRefCount() - 1);
    // A standard font has no file; the empty entry holds its place in the list.
    FontFiles.push_back("");
}

// The Type0 font, its descendant and the descriptor all take their name from here, so the three
// agree, including the prefix that marks a subset.
std::string TPDFDocument::FontBaseName(int index) {
    const std::string &name = FFonts.Font(index).Name;
    return HasOption(TPDFOption::poSubsetFont) ? GetFontNamePrefix(index) + name : name;
}

void TPDFDocument::CreateTTFFont(int index) {
    TPDFXRef &xref = CreateGlobalXRef();
    // Noted at once, because the calls below create more objects and the last number moves on.
    const int number = GlobalXRefCount() - 1;
    TPDFDictionary &dict = xref.Dict();
    dict.AddName("Type", "Font");
    dict.AddName("Subtype", "Type0");
    dict.AddName("BaseFont", FontBaseName(index));
    dict.AddName("Encoding", "Identity-H");
    dict.AddName("Name", "F" + std::to_string(index));
    TPDFArray &descendants = dict.AddArray("DescendantFonts");
    AddFontNameToPages("F" + std::to_string(index), number);
    descendants.AddReference(CreateTTFDescendantFont(index));
    // Page text holds glyph indices, not characters, so readers need this table to search or copy
    // text. It is left out when fonts are not embedded.
    if (!HasOption(TPDFOption::poNoEmbeddedFonts))
        GlobalXRefs(number).Dict().AddReference("ToUnicode", CreateToUnicode(index));
    FontFiles.push_back(FFonts.Font(index).FontFile());
}

namespace {

// The "W" array body: " <cid> [<width>]" per used character, in character order.
class TPDFWidthList : public TPDFDocumentObject {
public:
    TPDFWidthList(TPDFDocument *document, const TPDFFont &font)
        : TPDFDocumentObject(document), FFont(font) {}
    // Runs when the object is written, not when it is created, so it uses the mapping list as it
    // stands then. Glyph 36 with width 667 gives " 36 [667]".
    void Write(TPDFOutput &out) override {
        TTextMappingList &mappings = *FFont.TextMapping();
        mappings.Sort();
        const TTFFileInfo &info = *FFont.FontInfo();
        for (const auto &m : mappings)
            out << Format(" %d [%d]", m->GlyphID,
                          int(info.ToNatural(info.GetAdvanceWidth(m->GlyphID))));
    }

private:
    // The definition list holds its fonts by pointer, so this reference survives additions to the
    // list, but not Clear().
    const TPDFFont &FFont;
};

} // namespace

int TPDFDocument::CreateTTFDescendantFont(int index) {
    TPDFXRef &xref = CreateGlobalXRef();
    const int number = GlobalXRefCount() - 1;
    TPDFDictionary &dict = xref.Dict();
    dict.AddName("Type", "Font");
    dict.AddName("Subtype", "CIDFontType2");
    dict.AddName("BaseFont", FontBaseName(index));
    dict.AddReference("CIDSystemInfo", CreateTTFCIDSystemInfo());
    GlobalXRefs(number).Dict().AddReference("FontDescriptor", CreateFontDescriptor(index));
    GlobalXRefs(number).Dict().AddArray("W").AddItem(
        std::make_unique<TPDFWidthList>(this, FFonts.Font(index)));
    // Text is written with the original glyph indices, while a subset has its own numbering; the
    // map connects them. For the full font the two are equal, which is the PDF default.
    if (HasOption(TPDFOption::poSubsetFont))
        GlobalXRefs(number).Dict().AddReference("CIDToGIDMap", CreateCIDToGIDMap(index));
    return number;
}

// Together the three entries name the Adobe-Identity-0 collection, in keeping with the Identity-H
// encoding of the parent font.
int TPDFDocument::CreateTTFCIDSystemInfo() {
    TPDFXRef &xref = CreateGlobalXRef();
    xref.Dict().AddString("Registry", "Adobe");
    xref.Dict().AddString("Ordering", "Identity");
    xref.Dict().AddInteger("Supplement", 0);
    return GlobalXRefCount() - 1;
}

int TPDFDocument::CreateFontDescriptor(int index) {
    const bool subset = HasOption(TPDFOption::poSubsetFont);
    TPDFFont &font = FFonts.Font(index);
    TTFFileInfo &info = *font.FontInfo();
    TPDFXRef &xref = CreateGlobalXRef();
    const int number = GlobalXRefCount() - 1;
    TPDFDictionary &dict = xref.Dict();
    dict.AddName("Type", "FontDescriptor");
    dict.AddName("FontName", FontBaseName(index));
    if (!subset)
        dict.AddName("FontFamily", info.FamilyName);
    // In the PDF flags, 4 marks a symbolic font and 32 a nonsymbolic one.
    dict.AddInteger("Flags", subset ? 4 : 32);
    dict.AddInteger("Ascent", info.ToNatural(info.Ascender()));
    dict.AddInteger("Descent", info.ToNatural(info.Descender()));
    dict.AddInteger("CapHeight", info.ToNatural(info.CapHeight()));
    dict.AddArray("FontBBox").AddIntArray(info.BBox());
    // Drops the fraction towards zero, so -12.5 becomes -12.
    dict.AddInteger("ItalicAngle", int32_t(std::trunc(info.ItalicAngle())));
    dict.AddInteger("StemV", info.StemV());
    dict.AddInteger("MissingWidth", info.ToNatural(info.GetMissingWidth()));
    // Skipping this also keeps the font out of FFontProgramIndexes, which CreateFontFileEntry
    // fills.
    if (!HasOption(TPDFOption::poNoEmbeddedFonts)) {
        GlobalXRefs(number).Dict().AddReference("FontFile2", CreateFontFileEntry(index));
        if (subset)
            GlobalXRefs(number).Dict().AddReference("CIDSet", CreateCIDSet(index));
    }
    return number;
}

int TPDFDocument::CreateFontFileEntry(int index) {
    TPDFFont &font = FFonts.Font(index);
    TPDFXRef &xref = CreateGlobalXRef();
    // FontProgram tests the same option when it delivers the bytes, so the option must not change
    // in between, or the filter would not match the data.
    if (HasOption(TPDFOption::poCompressFonts))
        xref.Dict().AddName("Filter", "FlateDecode");
    // The size before compression, even when the program is stored deflated.
    int64_t size;
    if (HasOption(TPDFOption::poSubsetFont))
        size = font.SubsetFont() ? font.SubsetFont()->Size() : 0;
    else
        size = font.FontInfo()->OriginalSize;
    xref.Dict().AddInteger("Length1 " + std::to_string(index), int32_t(size));
    // Only the index is noted here; FontProgram produces the bytes for it.
    FFontProgramIndexes.push_back(index);
    return GlobalXRefCount() - 1;
}

// Returns the bytes to embed: the subset built earlier or the whole font file, deflated if the
// options ask for it. A missing subset raises an exception instead of yielding an empty program.
TBytes TPDFDocument::FontProgram(int index) {
    TBytes program;
    if (HasOption(TPDFOption::poSubsetFont)) {
        TMemoryStream *subset = FFonts.Font(index).SubsetFont();
        if (!subset)
            throw Exception("WriteEmbeddedSubsetFont: SubsetFont stream was not initialised.");
        program = subset->Bytes();
    } else {
        // Falls back to the definition's own file when the list has no entry for this index.
        const std::string &file = index < int(FontFiles.size()) ? FontFiles[size_t(index)]
                                                                : FFonts.Font(index).FontFile();
        TMemoryStream stream;
        stream.LoadFromFile(file);
        program = std::move(stream.Bytes());
    }
    if (!HasOption(TPDFOption::poCompressFonts))
        return program;
    TBytes compressed;
    DeflateBytes(program.data(), program.size(), compressed, -1, false);
    return compressed;
}

int TPDFDocument::CreateCIDSet(int index) {
    TTextMappingList &mappings = *FFonts.Font(index).TextMapping();
    mappings.Sort();
    // One bit for each glyph index from 0 to the highest used, hence the added byte: a highest
    // index of 10 needs 10 / 8 + 1 = 2 bytes.
    TBytes bits(mappings.GetMaxGlyphID() / 8 + 1, 0);
    // The highest bit of a byte stands for its lowest index. Glyph 10 sets 0x80 >> 2 = 0x20 in
    // byte 1.
    for (const auto &m : mappings)
        bits[m->GlyphID / 8] |= uint8_t(0x80 >> (m->GlyphID % 8));
    TPDFXRef &xref = CreateGlobalXRef();
    xref.CreateStream().AddOwnedItem(std::make_unique<TPDFMemoryStream>(this, std::move(bits)));
    return GlobalXRefCount() - 1;
}

int TPDFDocument::CreateCIDToGIDMap(int index) {
    TTextMappingList &mappings = *FFonts.Font(index).TextMapping();
    mappings.Sort();
    // Two bytes per index up to and including the highest; indices not in use keep 0 and so point
    // to glyph 0.
    TBytes map(size_t(mappings.GetMaxGlyphID()) * 2 + 2, 0);
    for (const auto &m : mappings) {
        // High byte first, as the PDF format requires. Glyph 5 renumbered to 300 (0x012C) puts
        // 0x01 at offset 10 and 0x2C at offset 11.
        map[size_t(m->GlyphID) * 2] = uint8_t(m->NewGlyphID >> 8);
        map[size_t(m->GlyphID) * 2 + 1] = uint8_t(m->NewGlyphID);
    }
    TPDFXRef &xref = CreateGlobalXRef();
    xref.CreateStream().AddOwnedItem(std::make_unique<TPDFMemoryStream>(this, std::move(map)));
    return GlobalXRefCount() - 1;
}

int TPDFDocument::CreateToUnicode(int index) {
    const bool subset = HasOption(TPDFOption::poSubsetFont);
    TPDFFont &font = FFonts.Font(index);
    TTextMappingList &mappings = *font.TextMapping();
    mappings.Sort();
    std::string s;
    s += "/CIDInit /ProcSet findresource begin\r\n12 dict begin\r\nbegincmap\r\n/CIDSystemInfo\r\n"
         "<</Registry (Adobe)\r\n";
    s += subset ? "/Ordering (UCS)\r\n" : "/Ordering (Identity)\r\n";
    s += "/Supplement 0\r\n>> def\r\n";
    s += subset ? std::string("/CMapName /Adobe-Identity-UCS def\r\n")
                : Format("/CMapName /%s def\r\n", font.FontInfo()->PostScriptName);
    // The code range covers two-byte codes, matching the four hex digits that TPDFFont writes per
    // glyph.
    s += "/CMapType 2 def\r\n1 begincodespacerange\r\n<0000> <FFFF>\r\nendcodespacerange\r\n";
    if (subset) {
        // The announced number must equal the lines that follow; the loop starts at item 1, hence
        // one less than the count.
        s += Format("%d beginbfrange\r\n", mappings.Count() - 1);
        for (int i = 1; i < mappings.Count(); ++i) {
            // Each range covers a single glyph: index 0x24 for the letter A gives <0024> <0024>
            // <0041>.
            const TTextMapping &m = mappings.Items(i);
            s += Format("<%.4X> <%.4X> <%.4X>\r\n", m.GlyphID, m.GlyphID, m.CharID);
        }
        s += "endbfrange\r\n";
    } else {
        // Here every mapping is listed, item 0 included, as a pair of glyph and character: <0024>
        // <0041> for the same letter.
        s += Format("%d beginbfchar\r\n", mappings.Count());
        for (const auto &m : mappings)
            s += Format("<%.4X> <%.4X>\r\n", m->GlyphID, m->CharID);
        s += "endbfchar\r\n";
    }
    s += "endcmap\r\nCMapName currentdict /CMap defineresource pop\r\nend\r\nend\r\n";
    TPDFXRef &xref = CreateGlobalXRef();
    xref.CreateStream().AddOwnedItem(std::make_unique<TPDFFreeFormString>(this, std::move(s)));
    return GlobalXRefCount() - 1;
}

} // namespace qx
