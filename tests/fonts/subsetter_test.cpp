/*
 * Cuts fonts down to the characters of a text with TFontSubsetter and checks the results in two
 * ways: TTFFileInfo loads the new file for comparison with worked values, and fontTools compares
 * widths and outlines with the source font. A typical test loads a TTFFileInfo, fills a
 * TTextMappingList through AddText and calls MakeSubset, which returns the bytes and the kept
 * glyph numbers. The source file must stay on disk until the subset is saved, since the subsetter
 * reads it again. Other tests cover error paths, helpers and the two list types.
 */
#include "fonts/subsetter.h"

#include "core/strutils.h"
#include "fonts/fonttest_support.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qx;
using namespace qx::test;

namespace fs = std::filesystem;

namespace {

// fontTools reads the subset back: every character of the text must keep its advance width
// and its outline (composites drawn through their components).
const char *kValidator = R"PY(
import json, sys
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont
orig, sub = TTFont(sys.argv[1]), TTFont(sys.argv[2])
text = open(sys.argv[3], encoding="utf-8").read()
def outline(font, name):
    pen = DecomposingRecordingPen(font.getGlyphSet())
    font.getGlyphSet()[name].draw(pen)
    return pen.value
ocmap, cmap, order = orig.getBestCmap(), sub.getBestCmap() or {}, sub.getGlyphOrder()
problems = []
for ch in sorted(set(text)):
    og, g = ocmap.get(ord(ch)), cmap.get(ord(ch))
    if og is None or orig.getGlyphID(og) == 0:
        if g is not None and sub.getGlyphID(g) != 0:
            problems.append("U+%04X should show .notdef" % ord(ch))
        continue
    if g is None:
        problems.append("missing U+%04X" % ord(ch)); continue
    if sub["hmtx"][g][0] != orig["hmtx"][og][0]:
        problems.append("advance differs for U+%04X" % ord(ch))
    if outline(sub, g) != outline(orig, og):
        problems.append("outline differs for U+%04X" % ord(ch))
components = {}
for i, name in enumerate(order):
    glyph = sub["glyf"][name]
    if glyph.isComposite():
        components[str(i)] = [sub.getGlyphID(c.glyphName) for c in glyph.components]
print(json.dumps({"problems": problems[:20], "glyphs": len(order), "components": components,
                  "tables": sorted(t for t in sub.reader.keys())}))
)PY";

// The TrueType checksum: the sum of big-endian 32-bit words modulo 2^32, with zeros standing in
// for missing bytes of the last word. The bytes 01 02 03 04 05 give 0x01020304 + 0x05000000 =
// 0x06020304.
uint32_t FileChecksum(const TBytes &bytes) {
    uint32_t sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < bytes.size() ? bytes[i + k] : 0);
        sum += word;
    }
    return sum;
}

// GIDs is indexed by the new glyph number and holds the glyph number in the source font.
struct Subset {
    TBytes Bytes;
    std::vector<int32_t> GIDs;
};

// The mappings are changed as well: afterwards the list is sorted, holds an entry for character 0
// and has the new glyph numbers filled in, which tests read back.
Subset MakeSubset(TTFFileInfo &info, TTextMappingList &mappings) {
    TFontSubsetter subsetter(&info, &mappings);
    TMemoryStream out;
    subsetter.SaveToStream(out);
    Subset result{out.Bytes(), {}};
    for (const auto &item : subsetter.GlyphIDList())
        result.GIDs.push_back(item->GID);
    return result;
}

// Works on UTF-16 units, so a character outside the BMP would enter as two surrogates. Repeated
// characters do no harm, because Add discards them.
void AddText(TTFFileInfo &info, TTextMappingList &mappings, const std::string &text) {
    for (char16_t u : Utf8ToUtf16(text))
        mappings.Add(u, info.GetGlyphIndex(u));
}

nlohmann::json Validate(const std::string &original, const TBytes &subset,
                        const std::string &text) {
    const std::string dir = MakeTempDir("subset");
    TMemoryStream(subset).SaveToFile(dir + "/sub.ttf");
    // The text goes through a file, so quotes in it can't break the shell command.
    std::ofstream(dir + "/text.txt") << text;
    nlohmann::json result =
        RunPython(kValidator, "'" + original + "' '" + dir + "/sub.ttf' '" + dir + "/text.txt'");
    fs::remove_all(dir);
    return result;
}

std::string BenchText() {
    std::ifstream in(std::string(QX_SHARED_DIR) + "/bench-peers/ttf/text.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing or empty file falls back to a short text with accented letters, which
    // RealSubsetTest needs for its check on composites.
    return text.empty()
               ? "Invoice 2024/0042 \xe2\x80\x93 Caf\xc3\xa9 cr\xc3\xa8me, \xc5\x81\xc3\xb3"
                 "d\xc5\xba"
               : text;
}

} // namespace

TEST(TextMappingList, AddSortAndMaxGlyph) {
    TTextMappingList list;
    EXPECT_EQ(list.GetMaxGlyphID(), 0u);
    // Add returns the position of the new entry. Entries stand in order of arrival until Sort puts
    // them in character order.
    EXPECT_EQ(list.Add('B', 37), 0);
    EXPECT_EQ(list.Add('A', 36), 1);
    EXPECT_EQ(list.Add('B', 99), -1); // same character: discarded
    EXPECT_EQ(list.Add(0xA0, 36), 2); // same glyph, other character: kept
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Find('B')->GlyphID, 37u);
    EXPECT_EQ(list.Find('C'), nullptr);
    EXPECT_EQ(list.GetMaxGlyphID(), 37u);
    list.Sort();
    EXPECT_EQ(list.Items(0).CharID, uint32_t('A'));
    EXPECT_EQ(list.Items(1).CharID, uint32_t('B'));
    EXPECT_EQ(list.Items(2).CharID, 0xA0u);
    EXPECT_EQ(list.Items(1).NewGlyphID, 0u);
    EXPECT_THROW(list.Items(3), EListError);
}

TEST(FontSubsetter, TwoLettersGiveThreeGlyphsAndTwoSegments) {
    TTFFileInfo info;
    info.LoadFromFile(kLiberationSans);
    ASSERT_EQ(info.GetGlyphIndex('A'), 36);
    TTextMappingList mappings;
    AddText(info, mappings, "BA");
    const Subset s = MakeSubset(info, mappings);

    // Glyph 0 (.notdef) is kept without being asked for, and the mapping entry {0, 0} goes with
    // it. New numbers follow the source glyph order, not the order of the text BA.
    EXPECT_EQ(s.GIDs, (std::vector<int32_t>{0, 36, 37}));
    ASSERT_EQ(mappings.Count(), 3);
    const std::pair<uint32_t, uint32_t> newIds[] = {{0, 0}, {'A', 1}, {'B', 2}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mappings.Items(i).CharID, newIds[i].first);
        EXPECT_EQ(mappings.Items(i).NewGlyphID, newIds[i].second);
    }

    // With the adjustment field in head set, a whole font file sums to this constant of the
    // TrueType format.
    EXPECT_EQ(FileChecksum(s.Bytes), 0xB1B0AFBAu);
    TTFFileInfo sub;
    sub.LoadFromBytes(s.Bytes);
    std::string tags;
    for (const auto &t : sub.Tables)
        tags += t.TagString() + ",";
    EXPECT_EQ(tags, "cmap,cvt ,fpgm,glyf,head,hhea,hmtx,loca,maxp,prep,");
    EXPECT_EQ(sub.TableDir.NumTables, 10);
    // Of 10 tables, 8 is the largest power of two that fits: 8 * 16 = 128, log2(8) = 3, and 160 -
    // 128 = 32.
    EXPECT_EQ(sub.TableDir.SearchRange, 128);
    EXPECT_EQ(sub.TableDir.EntrySelector, 3);
    EXPECT_EQ(sub.TableDir.RangeShift, 32);
    uint32_t expectedOffset = 12 + 16 * 10;
    for (const auto &t : sub.Tables) {
        SCOPED_TRACE(t.TagString());
        EXPECT_EQ(t.Offset, expectedOffset);
        // Bodies follow each other with no gap but the padding to 4 bytes, starting at 172; Length
        // itself stays unpadded.
        expectedOffset += (t.Length + 3) & ~3u;
        TBytes body(s.Bytes.begin() + t.Offset, s.Bytes.begin() + t.Offset + t.Length);
        // The adjustment in bytes 8 to 11 depends on the finished file, so the table checksum is
        // taken with these bytes as 0.
        if (t.TagString() == "head")
            std::fill(body.begin() + 8, body.begin() + 12, 0);
        EXPECT_EQ(t.CheckSum, FileChecksum(body));
    }
    EXPECT_EQ(s.Bytes.size(), expectedOffset);

    EXPECT_EQ(sub.Head.IndexToLocFormat, 1);
    EXPECT_EQ(sub.Head.UnitsPerEm, info.Head.UnitsPerEm);
    EXPECT_EQ(sub.MaxP.NumGlyphs, 3);
    EXPECT_EQ(sub.HHead.NumberOfHMetrics, 3);
    EXPECT_EQ(sub.GetAdvanceWidth(1), info.GetAdvanceWidth(36));
    EXPECT_EQ(sub.Widths[2].LSB, info.Widths[37].LSB);
    EXPECT_EQ(sub.UnicodeMap.SegmentCount2, 4);
    EXPECT_EQ(sub.UnicodeMap.SearchRange, 4);
    EXPECT_EQ(sub.UnicodeMap.EntrySelector, 1);
    EXPECT_EQ(sub.UnicodeMap.RangeShift, 0);
    EXPECT_EQ(sub.UnicodeMap.Length, 32);
    ASSERT_EQ(sub.UnicodeMapSegments.size(), 2u);
    // A delta maps by addition modulo 65536: 65 - 64 = 1 and 66 - 64 = 2, while the closing
    // segment gives 0xFFFF + 1 = 0.
    const TUnicodeMapSegment want[] = {{65, 66, -64, 0}, {0xFFFF, 0xFFFF, 1, 0}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sub.UnicodeMapSegments[size_t(i)].StartCode, want[i].StartCode);
        EXPECT_EQ(sub.UnicodeMapSegments[size_t(i)].EndCode, want[i].EndCode);
        EXPECT_EQ(sub.UnicodeMapSegments[size_t(i)].IdDelta, want[i].IdDelta);
        EXPECT_EQ(sub.UnicodeMapSegments[size_t(i)].IdRangeOffset, 0);
    }

    const nlohmann::json v = Validate(kLiberationSans, s.Bytes, "AB");
    EXPECT_TRUE(v["problems"].empty()) << v["problems"].dump(1);
    EXPECT_EQ(v["glyphs"], 3);
}

TEST(FontSubsetter, CmapRuns) {
    // Consecutive characters with consecutive new glyphs form one segment; a lone character
    // on glyph 0 is dropped; a run starting on glyph 0 keeps only its later characters.
    TTFFileInfo info;
    info.LoadFromFile(kLiberationSans);
    TTextMappingList mappings;
    // Character 1 shares the glyph of a. Together with the entry for character 0 on glyph 0 it
    // forms the run that loses its first character, leaving {1, 1, 0}.
    mappings.Add(1, info.GetGlyphIndex('a'));
    // The lone character on glyph 0: no segment covers it, and looking it up gives 0 all the same.
    mappings.Add('p', 0);
    AddText(info, mappings, "yxcba");
    TTFFileInfo sub;
    sub.LoadFromBytes(MakeSubset(info, mappings).Bytes);
    std::vector<std::tuple<int, int, int>> segs;
    for (const auto &s : sub.UnicodeMapSegments)
        segs.emplace_back(s.StartCode, s.EndCode, s.IdDelta);
    // New glyphs: a 1, b 2, c 3, x 4, y 5.
    EXPECT_EQ(segs, (std::vector<std::tuple<int, int, int>>{
                        {1, 1, 0}, {'a', 'c', 1 - 'a'}, {'x', 'y', 4 - 'x'}, {0xFFFF, 0xFFFF, 1}}));
    const std::pair<uint32_t, int> glyphs[] = {{0, 0}, {1, 1}, {'b', 2}, {'p', 0}, {'y', 5}};
    for (auto [c, g] : glyphs)
        EXPECT_EQ(sub.GetGlyphIndex(c), g) << c;
}

TEST(FontSubsetter, SharedGlyphIsStoredOnce) {
    TTFFileInfo info;
    info.LoadFromFile(kLiberationSans);
    ASSERT_EQ(info.GetGlyphIndex(' '), info.GetGlyphIndex(0xA0));
    TTextMappingList mappings;
    AddText(info, mappings, " \xc2\xa0!");
    const Subset s = MakeSubset(info, mappings);
    // Four mapping entries, counting character 0, but three glyphs: .notdef, the shared space and
    // the exclamation mark.
    EXPECT_EQ(s.GIDs.size(), 3u);
    EXPECT_EQ(mappings.Find(' ')->NewGlyphID, mappings.Find(0xA0)->NewGlyphID);
    EXPECT_NE(mappings.Find(' ')->NewGlyphID, 0u);
}

TEST(FontSubsetter, CompositeComponentsFollowInTextOrder) {
    const std::string font = FixtureFont("composite.ttf");
    TTFFileInfo info;
    info.LoadFromFile(font);
    ASSERT_EQ(info.GetGlyphIndex('A'), 5);

    TTextMappingList single;
    AddText(info, single, "A");
    const Subset a = MakeSubset(info, single);
    EXPECT_EQ(a.GIDs, (std::vector<int32_t>{0, 5, 1000, 300})); // "1000" sorts before "300"
    nlohmann::json v = Validate(font, a.Bytes, "A");
    EXPECT_TRUE(v["problems"].empty()) << v["problems"].dump(1);
    // Glyph 5 is now glyph 1, and the references inside its outline data must be rewritten to the
    // new numbers: 1000 became 2 and 300 became 3.
    EXPECT_EQ(v["components"], nlohmann::json::parse(R"({"1": [2, 3]})"));
    EXPECT_EQ(v["tables"],
              nlohmann::json::parse(R"(["cmap","glyf","head","hhea","hmtx","loca","maxp"])"));

    // A composite using a composite: the components are collected pass by pass.
    TTextMappingList nested;
    AddText(info, nested, "CBA");
    const Subset c = MakeSubset(info, nested);
    // Glyph 7 uses glyph 20 and glyph 5, which is already in the list and isn't added again. The
    // added components 1000, 20 and 300 are again in text order.
    EXPECT_EQ(c.GIDs, (std::vector<int32_t>{0, 5, 6, 7, 1000, 20, 300}));
    v = Validate(font, c.Bytes, "ABC");
    EXPECT_TRUE(v["problems"].empty()) << v["problems"].dump(1);
    EXPECT_EQ(v["components"], nlohmann::json::parse(R"({"1": [4, 6], "3": [1, 5]})"));
}

class RealSubsetTest : public ::testing::TestWithParam<std::string> {};

TEST_P(RealSubsetTest, KeepsWidthsAndOutlinesOfEveryCharacter) {
    TTFFileInfo info;
    info.LoadFromFile(GetParam());
    TTextMappingList mappings;
    // For a character the source font lacks, the validator demands that the subset show .notdef
    // too.
    const std::string text = BenchText() + "\xe4\xb8\x80";
    AddText(info, mappings, text);
    const Subset s = MakeSubset(info, mappings);
    EXPECT_EQ(FileChecksum(s.Bytes), 0xB1B0AFBAu);
    const nlohmann::json v = Validate(GetParam(), s.Bytes, text);
    EXPECT_TRUE(v["problems"].empty()) << v["problems"].dump(1);
    EXPECT_EQ(v["glyphs"].get<size_t>(), s.GIDs.size());
    EXPECT_FALSE(v["components"].empty()); // accented letters are composites in these fonts
    for (int i = 0; i < mappings.Count(); ++i) {
        const TTextMapping &m = mappings.Items(i);
        ASSERT_LT(m.NewGlyphID, s.GIDs.size());
        EXPECT_EQ(uint32_t(s.GIDs[m.NewGlyphID]), m.GlyphID) << m.CharID;
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, RealSubsetTest,
                         ::testing::Values(kLiberationSans, kDejaVuSans,
                                           kDejaVuDir + "DejaVuSerif-BoldItalic.ttf"),
                         [](const auto &info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // hyphen has to go: DejaVuSerif-BoldItalic becomes
                             // DejaVuSerifBoldItalic.
                             std::string n = fs::path(info.param).stem();
                             n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                             return n;
                         });

TEST(FontSubsetter, Errors) {
    TTextMappingList mappings;
    EXPECT_THROW_MSG(TFontSubsetter(nullptr, &mappings), ETTFSubsetter,
                     "FontInfo was not assigned");

    // A font loaded from bytes has no file to go back to, so the constructor refuses it.
    TMemoryStream file;
    file.LoadFromFile(kLiberationSans);
    TTFFileInfo fromMemory;
    fromMemory.LoadFromBytes(file.Bytes());
    EXPECT_THROW_MSG(TFontSubsetter(&fromMemory, &mappings), ETTF,
                     "Can't find the actual TTF font file.");

    TTFFileInfo info;
    info.LoadFromFile(kLiberationSans);
    // A null mapping list is accepted here. Raw tables can be read at once, but glyph data needs
    // LoadLocations first. A table the font lacks gives null, not an exception.
    TFontSubsetter early(&info, nullptr);
    EXPECT_THROW_MSG(early.GetRawGlyphData(1), ETTF,
                     "Glyph Location data has not been loaded yet.");
    EXPECT_EQ(early.GetRawTable("GSUB")->Size(), 16 + 64);
    EXPECT_EQ(early.GetRawTable("VORG"), nullptr);
    early.LoadLocations();
    EXPECT_EQ(early.GetRawGlyphData(3)->Size(), 0); // space: an empty glyph
    EXPECT_GT(early.GetRawGlyphData(36)->Size(), 0);

    // CFF outlines live in a table of their own, without glyf and loca, so the save runs into the
    // same error as the early call above.
    TTFFileInfo cff;
    cff.LoadFromFile(FixtureFont("cff.otf"));
    TTextMappingList cffMappings;
    AddText(cff, cffMappings, "A");
    TMemoryStream out;
    EXPECT_THROW_MSG(TFontSubsetter(&cff, &cffMappings).SaveToStream(out), ETTF,
                     "Glyph Location data has not been loaded yet.");

    TTextMappingList astral;
    // The cmap segments hold 16-bit character codes, so 0x1F600 can't be stored. Saving throws;
    // the character isn't silently dropped.
    astral.Add(0x1F600, 0);
    EXPECT_THROW_MSG(TFontSubsetter(&info, &astral).SaveToStream(out), Exception,
                     "non-BMP Unicode character");
}

TEST(FontSubsetter, ShortReadsNameTheirStep) {
    const std::string dir = MakeTempDir("short");
    const std::string path = dir + "/font.ttf";
    fs::copy_file(kLiberationSans, path);
    TTFFileInfo info;
    // info keeps the table offsets in memory, while the subsetter reads the file anew and so meets
    // the shortened one.
    info.LoadFromFile(path);
    TTableDirectoryEntry loca, glyf, fpgm;
    ASSERT_TRUE(info.GetTableDirEntry("loca", loca) && info.GetTableDirEntry("glyf", glyf) &&
                info.GetTableDirEntry("fpgm", fpgm));
    // The cuts below only ever shorten the file, so the tables must lie in the order fpgm, loca,
    // glyf for each cut to leave the earlier ones whole.
    ASSERT_LT(fpgm.Offset, loca.Offset);
    ASSERT_LE(loca.Offset + loca.Length, glyf.Offset);
    TTextMappingList mappings;
    AddText(info, mappings, "Q");
    TMemoryStream out;

    // Eight bytes are less than the 10-byte header of a glyph, so no outline can be read whole.
    fs::resize_file(path, glyf.Offset + 8);
    EXPECT_THROW_MSG(TFontSubsetter(&info, &mappings).SaveToStream(out), ETTF,
                     "GetRawGlyphData: Failed to read from file stream");
    fs::resize_file(path, loca.Offset + 8);
    EXPECT_THROW_MSG(TFontSubsetter(&info, &mappings).SaveToStream(out), ETTF,
                     "LoadLocations: Failed to read from file stream");
    fs::resize_file(path, fpgm.Offset + 8);
    EXPECT_THROW_MSG(TFontSubsetter(&info, &mappings).GetRawTable("fpgm"), ETTF,
                     "GetRawTable: Failed to read from file stream");
    fs::remove_all(dir);
}

TEST(FontSubsetter, Helpers) {
    // Keeps the highest set bit: 10 is binary 1010 and gives 8. Zero has none and gives 0.
    const std::pair<int32_t, int32_t> highest[] = {
        {0, 0}, {1, 1}, {2, 2}, {3, 2}, {10, 8}, {16, 16}, {0x7FFFFFFF, 0x40000000}};
    for (auto [v, want] : highest)
        EXPECT_EQ(TFontSubsetter::Int32HighestOneBit(v), want) << v;
    // Rounded down: 7 gives 2. Zero and negative values have no logarithm and throw.
    const std::pair<int32_t, int32_t> logs[] = {{1, 0}, {2, 1}, {7, 2}, {8, 3}, {1 << 30, 30}};
    for (auto [v, want] : logs)
        EXPECT_EQ(TFontSubsetter::Int32Log2(v), want) << v;
    for (int32_t bad : {0, -4})
        EXPECT_THROW_MSG(TFontSubsetter::Int32Log2(bad), Exception, "Illegal argument");
    EXPECT_EQ(TFontSubsetter::ToUInt32("head"), 0x68656164u);
    EXPECT_EQ(TFontSubsetter::ToUInt32("cvt "), 0x63767420u);

    TMemoryStream out;
    TFontSubsetter::WriteUInt16(out, 0x1234);
    TFontSubsetter::WriteUInt32(out, 0xA1B2C3D4);
    EXPECT_EQ(out.Bytes(), (TBytes{0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4}));
}

TEST(GIDList, FirstItemAnswers) {
    TGIDList list;
    list.Add(7).NewGID = 1;
    list.Add(3).NewGID = 0;
    EXPECT_TRUE(list.Contains(7));
    EXPECT_FALSE(list.Contains(4));
    EXPECT_EQ(list.GetNewGlyphID(7), 1);
    // 0 is a valid new number, so an unknown glyph needs -1.
    EXPECT_EQ(list.GetNewGlyphID(4), -1);
    list.Sort();
    EXPECT_EQ(list.Items(0).GID, 3);
    EXPECT_EQ(list.Items(1).GID, 7);
    // The new number moves with its item when the list is sorted by GID.
    EXPECT_EQ(list.GetNewGlyphID(7), 1);
    EXPECT_THROW(list.Items(2), EListError);
}
