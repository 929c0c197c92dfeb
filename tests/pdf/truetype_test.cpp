// Embedded TrueType fonts: Type0/CIDFontType2 objects, widths, ToUnicode, CID set and map,
// checked against fontTools' reading of the same font and read back with poppler.
#include "pdftest.h"

#include "core/fileutils.h"
#include "fonts/fontcache.h"
#include "support/expect_throw_msg.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

namespace qx {
namespace {

using test::TestDocument;

// fontTools' glyph id and advance width (font units) of each character, and units per em.
struct FontFacts {
    std::map<char32_t, std::pair<int, int>> Glyphs;
    int UnitsPerEm = 0;
};

// Has a small Python script print the units per em and then one line of code, glyph id and advance
// width per character, and parses that output. A character the font lacks is looked up as .notdef,
// so it still gets a line.
FontFacts ReadWithFontTools(const std::string &path, const std::u32string &chars) {
    std::string codes;
    // For "Hi" the list becomes "72,105,"; Python accepts the trailing comma.
    for (char32_t c : chars)
        codes += std::to_string(unsigned(c)) + ",";
    const std::string script =
        "from fontTools.ttLib import TTFont\n"
        "f = TTFont('" +
        path +
        "'); m = f.getBestCmap()\n"
        "print(f['head'].unitsPerEm)\n"
        "for c in [" +
        codes +
        "]:\n"
        "    g = m.get(c, '.notdef'); print(c, f.getGlyphID(g), f['hmtx'][g][0])\n";
    // The script is passed in double quotes, so it uses only single quotes inside. If it prints
    // nothing, UnitsPerEm ends as 0 and Glyphs stays empty, so callers first make sure that
    // fontTools is available.
    const auto r = test::RunCommand("/usr/bin/python3 -c \"" + script + "\"");
    FontFacts facts;
    std::istringstream in(r.Output);
    in >> facts.UnitsPerEm;
    unsigned c;
    int gid, width;
    while (in >> c >> gid >> width)
        facts.Glyphs[char32_t(c)] = {gid, width};
    return facts;
}

bool FontToolsAvailable() {
    return test::RunCommand("/usr/bin/python3 -c 'import fontTools'").Status == 0;
}

// Converts font units to the thousandths of an em that PDF widths use: 1366 at 2048 units per em
// is 666.99 and gives 667.
int Natural(int v, int unitsPerEm) {
    return int(std::nearbyint(double(v) * 1000 / unitsPerEm));
}

// The stream bytes of object `number` of an uncompressed file.
std::string StreamOf(const std::string &pdf, int number) {
    // The line break in front keeps the search for object 2 from stopping inside "12 0 obj".
    const size_t obj = pdf.find("\r\n" + std::to_string(number) + " 0 obj\r\n");
    if (obj == std::string::npos)
        return "";
    // 12 is the length of the searched text, so begin is the first byte of the data. The line
    // break before "endstream" is not part of the data.
    const size_t begin = pdf.find(">>\r\nstream\r\n", obj) + 12;
    const size_t end = pdf.find("\r\nendstream", begin);
    return pdf.substr(begin, end - begin);
}

// Reads the object number of a reference: "/CIDSet 13 0 R" yields 13, as stoi stops at the space.
// The space added to the key avoids a longer key with the same beginning. An absent key yields -1,
// for which StreamOf finds no object and returns an empty string.
int ReferenceAfter(const std::string &pdf, const std::string &key) {
    const size_t at = pdf.find(key + " ");
    return at == std::string::npos ? -1 : std::stoi(pdf.substr(at + key.size() + 1));
}

class PDFTrueType : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the body of the test from running, so the tests of this fixture can
    // rely on the font file.
    void SetUp() override {
        if (!FileExists(test::LiberationSansPath()))
            GTEST_SKIP() << "Liberation Sans missing";
    }
};

TEST_F(PDFTrueType, FullFontObjects) {
    TestDocument t({TPDFOption::poNoTrailerID});
    const int f = t.Doc.AddFont(test::LiberationSansPath(), "LiberationSans");
    t.Page->SetFont(f, 10);
    t.Page->WriteText(10, 10, "Hiiz\xE4\xB8\x80"); // "i" twice, U+4E00 not in the font
    const std::string pdf = t.Save();
    TTextMappingList &mappings = *t.Doc.Fonts()[f].TextMapping();
    // Five characters give four mappings, because the repeated "i" shares one. The character
    // without a glyph still has its own.
    EXPECT_EQ(mappings.Count(), 4);

    EXPECT_NE(pdf.find("7 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /Type0\r\n/BaseFont "
                       "/LiberationSans\r\n/Encoding /Identity-H\r\n/Name /F0\r\n"
                       "/DescendantFonts [8 0 R]\r\n/ToUnicode 12 0 R\r\n>>"),
              std::string::npos);
    EXPECT_NE(pdf.find("8 0 obj\r\n<<\r\n/Type /Font\r\n/Subtype /CIDFontType2\r\n/BaseFont "
                       "/LiberationSans\r\n/CIDSystemInfo 9 0 R\r\n/FontDescriptor 10 0 R\r\n/W ["),
              std::string::npos);
    EXPECT_NE(pdf.find("9 0 obj\r\n<<\r\n/Registry (Adobe)\r\n/Ordering (Identity)\r\n"
                       "/Supplement 0\r\n>>"),
              std::string::npos);
    EXPECT_NE(pdf.find("10 0 obj\r\n<<\r\n/Type /FontDescriptor\r\n/FontName /LiberationSans\r\n"
                       "/FontFamily /Liberation#20Sans\r\n/Flags 32\r\n/Ascent "),
              std::string::npos);
    EXPECT_NE(pdf.find("/StemV 70\r\n/MissingWidth 278\r\n/FontFile2 11 0 R\r\n>>"),
              std::string::npos);
    // The CID set and the glyph map accompany a subset; with the whole font embedded the glyph ids
    // are used as they are and neither is written.
    EXPECT_EQ(pdf.find("/CIDSet"), std::string::npos);
    EXPECT_EQ(pdf.find("/CIDToGIDMap"), std::string::npos);
    // The whole file, compressed (poCompressFonts is off here, so it is the raw file).
    const auto fileSize = std::filesystem::file_size(test::LiberationSansPath());
    EXPECT_NE(pdf.find("11 0 obj\r\n<<\r\n/Length1 " + std::to_string(fileSize) + "\r\n/Length " +
                       std::to_string(fileSize) + "\r\n>>\r\nstream\r\n"),
              std::string::npos);
    EXPECT_EQ(t.Doc.FontFiles, std::vector<std::string>{test::LiberationSansPath()});

    // The expectations above have been evaluated by now; a skip here only drops those that need
    // the glyph ids and widths from the font.
    if (!FontToolsAvailable())
        GTEST_SKIP() << "fontTools missing";
    const FontFacts facts = ReadWithFontTools(test::LiberationSansPath(), U"Hiz\u4E00");
    // at() throws for a character that was not read, where operator[] would quietly supply glyph 0
    // and width 0.
    auto gid = [&](char32_t c) { return facts.Glyphs.at(c).first; };
    auto width = [&](char32_t c) { return Natural(facts.Glyphs.at(c).second, facts.UnitsPerEm); };
    EXPECT_EQ(gid(U'\u4E00'), 0);
    // Content: glyph ids as hex; the width array and ToUnicode follow the characters' order.
    EXPECT_NE(pdf.find(Format("<%.4X%.4X%.4X%.4X0000> Tj", gid('H'), gid('i'), gid('i'), gid('z'))),
              std::string::npos);
    EXPECT_NE(pdf.find(Format("/W [ %d [%d] %d [%d] %d [%d] 0 [%d]]", gid('H'), width('H'),
                              gid('i'), width('i'), gid('z'), width('z'), width(U'\u4E00'))),
              std::string::npos);
    // Each bfchar line leads from a glyph code in the content back to the UTF-16 value of its
    // character. U+4E00 is listed under 0000, the glyph that stands in for it.
    EXPECT_EQ(StreamOf(pdf, 12),
              Format("/CIDInit /ProcSet findresource begin\r\n12 dict begin\r\nbegincmap\r\n"
                     "/CIDSystemInfo\r\n<</Registry (Adobe)\r\n/Ordering (Identity)\r\n"
                     "/Supplement 0\r\n>> def\r\n/CMapName /LiberationSans def\r\n"
                     "/CMapType 2 def\r\n1 begincodespacerange\r\n<0000> <FFFF>\r\n"
                     "endcodespacerange\r\n4 beginbfchar\r\n<%.4X> <0048>\r\n<%.4X> <0069>\r\n"
                     "<%.4X> <007A>\r\n<0000> <4E00>\r\nendbfchar\r\nendcmap\r\n"
                     "CMapName currentdict /CMap defineresource pop\r\nend\r\nend\r\n",
                     gid('H'), gid('i'), gid('z')));
}

TEST_F(PDFTrueType, SubsetObjects) {
    TestDocument t({TPDFOption::poNoTrailerID, TPDFOption::poSubsetFont});
    const int f = t.Doc.AddFont(test::LiberationSansPath(), "LiberationSans");
    t.Page->SetFont(f, 10);
    // B is written before A, yet the mappings below come out as A then B with new ids 1 and 2. The
    // subset's numbering therefore does not follow the order of the text.
    t.Page->WriteText(10, 10, "BA");
    const std::string pdf = t.Save();
    EXPECT_NE(pdf.find("/BaseFont /GRAEAA+LiberationSans\r\n/Encoding /Identity-H"),
              std::string::npos);
    EXPECT_NE(pdf.find("/FontName /GRAEAA+LiberationSans\r\n/Flags 4\r\n"), std::string::npos);
    EXPECT_EQ(pdf.find("/FontFamily"), std::string::npos);
    TTextMappingList &mappings = *t.Doc.Fonts()[f].TextMapping();
    ASSERT_EQ(mappings.Count(), 3); // the subsetter's .notdef mapping comes first
    const TTextMapping &a = mappings.Items(1), &b = mappings.Items(2);
    // Items(0) is the .notdef mapping, so the characters of the text start at 1. Each mapping
    // keeps the glyph id of the full font next to the new id in the subset.
    EXPECT_EQ(a.CharID, uint32_t('A'));
    EXPECT_EQ(a.NewGlyphID, 1u);
    EXPECT_EQ(b.NewGlyphID, 2u);

    const std::string cidSet = StreamOf(pdf, ReferenceAfter(pdf, "/CIDSet"));
    // The set has one bit per glyph id of the full font, highest bit first: id 36 is in byte 36 /
    // 8 = 4 as 0x80 >> 4 = 0x08. The string ends with the byte of B's glyph, the largest id used,
    // and glyph 0 is always included.
    std::string expectedSet(b.GlyphID / 8 + 1, '\0');
    for (uint32_t g : {0u, a.GlyphID, b.GlyphID})
        expectedSet[g / 8] |= char(0x80 >> (g % 8));
    EXPECT_EQ(cidSet, expectedSet);

    const std::string map = StreamOf(pdf, ReferenceAfter(pdf, "/CIDToGIDMap"));
    // The map stores two big-endian bytes for each id from 0 up to B's glyph, hence 2 * id + 2
    // bytes. The content keeps the old glyph ids, and this table leads from them to the new ones.
    ASSERT_EQ(map.size(), 2 * b.GlyphID + 2);
    // The length is given explicitly because the literal begins with a zero byte, at which the
    // usual constructor would stop.
    EXPECT_EQ(map.substr(2 * a.GlyphID, 2), std::string("\0\x01", 2));
    EXPECT_EQ(map.substr(2 * b.GlyphID, 2), std::string("\0\x02", 2));

    const std::string toUnicode = StreamOf(pdf, ReferenceAfter(pdf, "/ToUnicode"));
    EXPECT_NE(toUnicode.find("/Ordering (UCS)\r\n"), std::string::npos);
    EXPECT_NE(toUnicode.find("/CMapName /Adobe-Identity-UCS def\r\n"), std::string::npos);
    // Each character gets a range of its own whose first and last code are the same, keyed by the
    // old glyph id that stands in the content.
    EXPECT_NE(toUnicode.find(Format("2 beginbfrange\r\n<%.4X> <%.4X> <0041>\r\n<%.4X> <%.4X> "
                                    "<0042>\r\nendbfrange\r\n",
                                    a.GlyphID, a.GlyphID, b.GlyphID, b.GlyphID)),
              std::string::npos);
    // Subset program: descriptor, program, CID set, then the map; Length1 is its size.
    TMemoryStream *program = t.Doc.Fonts()[f].SubsetFont();
    ASSERT_NE(program, nullptr);
    EXPECT_NE(pdf.find("/Length1 " + std::to_string(program->Size())), std::string::npos);
}

// The last three members are the words expected in the emb, sub and uni columns of pdffonts.
struct ReadBackCase {
    const char *Name;
    TPDFOptions Options;
    const char *Embedded, *Subset, *Unicode;
};

TEST_F(PDFTrueType, ReadsBackWithPoppler) {
    QX_REQUIRE_TOOL("pdffonts");
    const ReadBackCase cases[] = {
        {"subset, compressed",
         {TPDFOption::poSubsetFont, TPDFOption::poCompressFonts, TPDFOption::poCompressText},
         "yes",
         "yes",
         "yes"},
        {"whole font", {TPDFOption::poCompressFonts}, "yes", "no", "yes"},
        {"not embedded", {TPDFOption::poNoEmbeddedFonts}, "no", "no", "no"},
    };
    // The literal is split because a hex escape takes in as many hex digits as follow, and the "e"
    // would be read as part of \x9F.
    const std::string text = "Gr\xC3\xBC\xC3\x9F"
                             "e aus K\xC3\xB6ln \xE2\x82\xAC 42";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TestDocument t(c.Options, TPDFUnitOfMeasure::uomMillimeters);
        t.Page->SetFont(t.Doc.AddFont(test::LiberationSansPath(), "LiberationSans"), 14);
        t.Page->WriteText(20, 250, text);
        // The case names contain spaces and a comma, so the commands below put the path in quotes.
        const std::string path = t.SaveToFile(std::string(c.Name) + ".pdf");
        EXPECT_EQ(test::QpdfProblems(path), "");
        // name type encoding emb sub uni object ID
        std::istringstream fonts(test::RunCommand("pdffonts '" + path + "'").Output);
        std::string line;
        // The first two lines are the column titles and the rule of dashes; the third describes
        // the document's only font.
        std::getline(fonts, line);
        std::getline(fonts, line);
        std::getline(fonts, line);
        EXPECT_NE(line.find(c.Subset[0] == 'y' ? "GRAEAA+LiberationSans" : "LiberationSans"),
                  std::string::npos)
            << line;
        // Each answer is padded to three characters to match the fixed columns: "no" is followed
        // by an extra space.
        EXPECT_NE(line.find(Format("CID TrueType      Identity-H       %-3s %-3s %-3s", c.Embedded,
                                   c.Subset, c.Unicode)),
                  std::string::npos)
            << line;
        // The codes in the content are glyph ids, so the text is compared only in the cases where
        // a ToUnicode map leads back to the characters.
        if (c.Unicode[0] == 'y') {
            EXPECT_NE(test::RunCommand("pdftotext '" + path + "' -").Output.find(text),
                      std::string::npos);
        }
    }
}

TEST_F(PDFTrueType, TextIsWrittenWithTheGlyphsOfItsMappings) {
    TestDocument t;
    const int f = t.Doc.AddFont(test::LiberationSansPath(), "LiberationSans");
    TPDFFont &font = t.Doc.Fonts()[f];
    // Mappings already in the list win over the font's glyphs, even beyond 16 bits.
    font.TextMapping()->Add(u'A', 0x12345);
    font.TextMapping()->Add(u'B', 7);
    const uint16_t i = font.FontInfo()->GetGlyphIndex(u'i');
    // A zero index would make "i" look the same as the surrogates without a glyph in the expected
    // hex string.
    ASSERT_NE(i, 0);
    t.Page->SetFont(f, 10);
    t.Page->WriteText(0, 0, "i", 0, true); // decorated: mapped before it is written
    // U+1F600 is two surrogate code units, neither of them in the font.
    t.Page->WriteText(0, 0, "AiB\xF0\x9F\x98\x80i");
    // In the second text A gives 12345 (four digits are a minimum, not a limit), i its own glyph,
    // B 0007, the two surrogates 0000 each, and the last i its glyph again.
    const std::string content = t.Content();
    EXPECT_NE(content.find(Format("<%.4X> Tj", i)), std::string::npos) << content;
    EXPECT_NE(content.find(Format("<12345%.4X000700000000%.4X> Tj", i, i)), std::string::npos)
        << content;
    // The five mappings are A, B, i and the two surrogates; writing "i" three times added it once.
    EXPECT_EQ(font.TextMapping()->Count(), 5);
}

TEST_F(PDFTrueType, FontFilesAndErrors) {
    // The test deletes the font file later on, so it works on a copy in the temporary directory.
    const std::string copy = test::TempPath("Copy.ttf");
    std::filesystem::copy_file(test::LiberationSansPath(), copy,
                               std::filesystem::copy_options::overwrite_existing);
    TestDocument t;
    // A bare file name is looked up in this directory, so the full path comes back from FontFile
    // below.
    t.Doc.FontDirectory = ExtractFileDir(copy);
    const int f = t.Doc.AddFont("Copy.ttf", "Copy");
    EXPECT_EQ(t.Doc.Fonts()[f].FontFile(), copy);
    // The name decides whether a font is already known: although this call gives a different file,
    // it returns the index of the first one.
    EXPECT_EQ(t.Doc.AddFont(test::LiberationSansPath(), "Copy"), f); // found by name
    EXPECT_FALSE(t.Doc.Fonts()[f].IsStdFont);
    std::filesystem::remove(copy);
    // Adding the font is not enough; its file has to be there when the document is saved, and a
    // missing one is an error rather than a silent substitution.
    EXPECT_THROW_MSG(t.Save(), EPDF, Format("Font File \"%s\" does not exist.", copy));
    EXPECT_ANY_THROW(t.Doc.AddFont(test::TempPath("missing.ttf"), "Missing"));
}

TEST_F(PDFTrueType, DecorationsNeedTheFontInTheCache) {
    TestDocument t;
    const int known = t.Doc.AddFont(test::LiberationSansPath(), "LiberationSans");
    // This is the same font file under a name that the cache does not know, so the two fonts
    // differ only in whether their metrics can be found.
    const int unknown = t.Doc.AddFont(test::LiberationSansPath(), "NoSuchFont-InTheCache");
    auto &cache = gTTFontCache();
    // The search path has to be extended before the cache is built. The cache is global, so the
    // fonts stay known to tests that run later in the same process.
    cache.SearchPath().push_back(ExtractFileDir(test::LiberationSansPath()));
    cache.BuildFontCache();
    TQXFontCacheItem *item = cache.Find("LiberationSans");
    ASSERT_NE(item, nullptr);
    float descender = 0;
    const float w = item->TextWidth("Ab", 10), h = item->TextHeight("Ab", 10, descender);
    const double dpi = cache.DPI();
    t.Page->SetFont(known, 10);
    t.Page->WriteText(10, 20, "Ab", 0, true);
    t.Page->SetFont(unknown, 10);
    t.Page->WriteText(10, 40, "Ab", 0, true);
    const std::string content = t.Content();
    // The line is drawn in a coordinate system moved to the text's origin, 1.5 below the baseline,
    // as long as the text and a twelfth of its height thick. The cache measures in pixels, which
    // become millimetres and then points: at 96 dpi a width of 24 is 6.35 mm or 18 points.
    const std::string expected = Format(
        "q 1 0 0 1 10 20 cm\r\n%s w 0 0 0 RG\r\n0 -1.5 m %s -1.5 l S\r\nQ\r\n",
        FloatStr(mmToPDF(float(h * 25.4 / dpi) / 12)), FloatStr(mmToPDF(float(w * 25.4 / dpi))));
    EXPECT_NE(content.find(expected), std::string::npos) << content;
    // Without metrics there is no length to draw, so the second text gets no line, and writing it
    // raises no error.
    EXPECT_EQ(content.find("q 1 0 0 1 10 40 cm"), std::string::npos);
}

} // namespace
} // namespace qx
