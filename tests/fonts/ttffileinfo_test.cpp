/*
 * Checks the TrueType reader on real fonts and on small fonts built in memory. For real files a
 * Python script prints what fontTools reads as JSON, and the parameterised test compares this with
 * the fields and lookups of TTFFileInfo. The built fonts isolate rules that ordinary files seldom
 * show, such as odd cmap segments, the choice of name records and fields that depend on a version.
 * The remaining tests set fields directly to check derived values, or follow the path from loading
 * to PrepareFontDefinition, which needs a loaded font to fill the widths of an encoding. Damaged
 * data has to end in an ETTF exception.
 */
#include "fonts/ttffileinfo.h"

#include "fonts/fontbuilder.h"
#include "fonts/fonttest_support.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qx;
using namespace qx::test;

namespace {

// fontTools' view of a font, in the terms the reader keeps.
const char *kOracle = R"PY(
import json, struct, sys
from fontTools.ttLib import TTFont
path = sys.argv[1]
f = TTFont(path)
raw = open(path, "rb").read()
def first(pred):
    for r in f["name"].names:
        if pred(r):
            return r.string.decode("utf-16-be", "replace")
    return ""
os2 = f["OS/2"]
uni = next((t for t in reversed(f["cmap"].tables) if t.platformID == 3 and t.platEncID == 1), None)
head_off = f.reader.tables["head"].offset
out = {
    "unitsPerEm": f["head"].unitsPerEm,
    "bbox": [f["head"].xMin, f["head"].yMin, f["head"].xMax, f["head"].yMax],
    "fontRevisionRaw": struct.unpack(">I", raw[head_off + 4:head_off + 8])[0],
    "indexToLocFormat": f["head"].indexToLocFormat,
    "numGlyphs": f["maxp"].numGlyphs,
    "numberOfHMetrics": f["hhea"].numberOfHMetrics,
    "hheaAscender": f["hhea"].ascent,
    "os2": [os2.version, os2.fsType, os2.fsSelection, os2.sTypoAscender, os2.sTypoDescender,
            os2.usWeightClass, getattr(os2, "sCapHeight", 0) if os2.version >= 2 else 0,
            getattr(os2, "ulCodePageRange1", 0) if os2.version >= 1 else 0],
    "italicAngleRaw": struct.unpack(">i", raw[f.reader.tables["post"].offset + 4:][:4])[0],
    "isFixedPitch": f["post"].isFixedPitch,
    "ps": first(lambda r: r.nameID == 6 and r.platEncID == 1),
    "family": first(lambda r: r.nameID == 1 and r.langID == 1033 and r.platEncID == 1),
    "full": first(lambda r: r.nameID == 4 and r.langID == 1033 and r.platEncID == 1),
    "tables": {t: [e.checkSum, e.offset, e.length] for t, e in f.reader.tables.items()},
    "cmap": {str(c): f.getGlyphID(g) for c, g in (uni.cmap.items() if uni else [])},
    "advances": [f["hmtx"][g][0] for g in f.getGlyphOrder()],
    "size": len(raw),
}
print(json.dumps(out))
)PY";

} // namespace

// The parameter is either a bare fixture file name or a path; the presence of a slash decides
// which.
class RealFontTest : public ::testing::TestWithParam<std::string> {};

TEST_P(RealFontTest, AgreesWithFontTools) {
    const std::string path =
        GetParam().find('/') == std::string::npos ? FixtureFont(GetParam()) : GetParam();
    const nlohmann::json x = RunPython(kOracle, "'" + path + "'");
    TTFFileInfo info;
    info.LoadFromFile(path);

    EXPECT_EQ(info.FileName, path);
    EXPECT_EQ(info.OriginalSize, x["size"].get<uint32_t>());
    EXPECT_EQ(info.Head.UnitsPerEm, x["unitsPerEm"].get<int>());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(info.Head.BBox[size_t(i)], x["bbox"][size_t(i)].get<int>());
    EXPECT_EQ(info.Head.IndexToLocFormat, x["indexToLocFormat"].get<int>());
    const uint32_t revision = x["fontRevisionRaw"];
    EXPECT_EQ(info.Head.FontRevision.Major, revision >> 16);
    // The low 16 bits are a binary fraction, which the reader keeps as ten-thousandths: 0x4000 is
    // 0.25 and becomes 2500.
    EXPECT_EQ(info.Head.FontRevision.Minor,
              uint16_t(std::nearbyint((revision & 0xFFFF) / 65536.0 * 10000.0)));
    EXPECT_EQ(info.MaxP.NumGlyphs, x["numGlyphs"].get<int>());
    EXPECT_EQ(info.HHead.NumberOfHMetrics, x["numberOfHMetrics"].get<int>());
    EXPECT_EQ(info.HHead.Ascender, x["hheaAscender"].get<int>());

    const auto &os2 = x["os2"];
    EXPECT_EQ(info.OS2Data.version, os2[0].get<int>());
    EXPECT_EQ(info.OS2Data.fsType, os2[1].get<int>());
    EXPECT_EQ(info.OS2Data.fsSelection, os2[2].get<int>());
    // Ascender() and Descender() answer with the typographic values of OS/2, which may differ from
    // the hhea ascender compared above.
    EXPECT_EQ(info.Ascender(), os2[3].get<int>());
    EXPECT_EQ(info.Descender(), os2[4].get<int>());
    EXPECT_EQ(info.OS2Data.usWeightClass, os2[5].get<int>());
    // Before version 2 the OS/2 table has no cap height, so CapHeight() falls back to the
    // typographic ascender.
    EXPECT_EQ(info.CapHeight(), os2[0].get<int>() >= 2 ? os2[6].get<int>() : os2[3].get<int>());
    EXPECT_EQ(info.OS2Data.ulCodePageRange1, os2[7].get<uint32_t>());
    EXPECT_EQ(info.PostScript.ItalicAngle, x["italicAngleRaw"].get<int32_t>());
    EXPECT_FLOAT_EQ(info.ItalicAngle(), float(x["italicAngleRaw"].get<int32_t>() / 65536.0));
    EXPECT_EQ(info.PostScript.IsFixedPitch, x["isFixedPitch"].get<uint32_t>());

    EXPECT_EQ(info.PostScriptName, x["ps"].get<std::string>());
    EXPECT_EQ(info.FamilyName, x["family"].get<std::string>());
    EXPECT_EQ(info.HumanFriendlyName, x["full"].get<std::string>());

    // Equal sizes are required first, since the loop walks only the reader's entries and would not
    // notice a table that the reader left out.
    ASSERT_EQ(info.Tables.size(), x["tables"].size());
    for (const auto &e : info.Tables) {
        SCOPED_TRACE(e.TagString());
        const auto &want = x["tables"].at(e.TagString());
        EXPECT_EQ(e.CheckSum, want[0].get<uint32_t>());
        EXPECT_EQ(e.Offset, want[1].get<uint32_t>());
        EXPECT_EQ(e.Length, want[2].get<uint32_t>());
    }

    // Mismatches are all counted, but only the first four are printed, so a broken cmap does not
    // flood the log with thousands of lines.
    int mismatches = 0;
    for (uint32_t code = 0; code < 0xFFFF; ++code) {
        const auto it = x["cmap"].find(std::to_string(code));
        // A code that the font does not map is expected to give glyph 0, so the loop also catches
        // mappings the reader invents.
        const int want = it == x["cmap"].end() ? 0 : it->get<int>();
        if (info.GetGlyphIndex(code) != want && ++mismatches < 5)
            ADD_FAILURE() << "code " << code << ": " << info.GetGlyphIndex(code) << " != " << want;
    }
    EXPECT_EQ(mismatches, 0);
    // 0xFFFF closes a format 4 cmap and has no glyph; 0x10000 is the first code beyond the 16-bit
    // range and must be answered without reading past the end of the array.
    EXPECT_EQ(info.GetGlyphIndex(0xFFFF), 0);
    EXPECT_EQ(info.GetGlyphIndex(0x10000), 0);

    const auto &advances = x["advances"];
    for (size_t g = 0; g < advances.size(); ++g)
        ASSERT_EQ(info.GetAdvanceWidth(uint32_t(g)), advances[g].get<int>()) << "glyph " << g;
    // A glyph index beyond the font gets the last advance, the same rule that serves glyphs after
    // the last full horizontal metric.
    EXPECT_EQ(info.GetAdvanceWidth(uint32_t(advances.size() + 100)), advances.back().get<int>());
}

INSTANTIATE_TEST_SUITE_P(Fonts, RealFontTest,
                         ::testing::Values(kLiberationSans,
                                           kLiberationDir + "LiberationSans-BoldItalic.ttf",
                                           kLiberationDir + "LiberationMono-Regular.ttf",
                                           kLiberationDir + "LiberationSerif-Bold.ttf", kDejaVuSans,
                                           kDejaVuDir + "DejaVuSansMono-Oblique.ttf",
                                           kDejaVuDir + "DejaVuSans-ExtraLight.ttf", "os2v1.ttf",
                                           "arialbi.ttf"),
                         [](const auto &info) {
                             // For a bare file name rfind returns npos, and npos + 1 wraps to 0,
                             // so the whole name is kept. GoogleTest accepts only letters, digits
                             // and underscores here: DejaVuSans-ExtraLight.ttf becomes
                             // DejaVuSans_ExtraLight.
                             std::string name = info.param.substr(info.param.rfind('/') + 1);
                             name = name.substr(0, name.find('.'));
                             for (char &c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(TTFFileInfo, CmapSegmentsFollowDeltasRangeOffsetsAndTheFFFFRule) {
    // Segment 0 reads the glyph array (with delta 5 added to non-zero entries); segment 3
    // wraps past 65535; segment 4 goes negative; segment 5 points outside the array.
    const std::vector<CmapSegment> segs = {{0x41, 0x43, 5, 2 * 7}, {0x100, 0x101, -0x100 + 3, 0},
                                           {0x120, 0x110, 0, 0},   {0xF000, 0xF000, 4097, 0},
                                           {0x10, 0x10, -32, 0},   {0x300, 0x300, 0, 900},
                                           {0xFFFF, 0xFFFF, 1, 0}};
    TTFFileInfo info;
    info.LoadFromBytes(MakeFont({{"cmap", MakeCmap(segs, {10, 0, 20})}}));

    // Once a Unicode subtable is read, Chars has one element for each 16-bit code, mapped or not.
    ASSERT_EQ(info.Chars.size(), 0x10000u);
    ASSERT_EQ(info.UnicodeMapSegments.size(), segs.size());
    EXPECT_EQ(info.UnicodeMap.Format, 4);
    // Code 0x41 reads 10 and adds 5, giving 15; 0x42 reads 0, which stays 0 without the delta.
    // 0xF000 is 61440, and adding 4097 gives 65537, which wraps to 1. For 0x10 the sum is 16 - 32
    // = -16, and the result is 0 rather than the wrapped 65520.
    const struct {
        uint32_t Code;
        uint16_t Glyph;
    } cases[] = {{0x41, 15}, {0x42, 0},   {0x43, 25}, {0x44, 0},  {0x100, 3},  {0x101, 4},
                 {0x115, 0}, {0xF000, 1}, {0x10, 0},  {0x300, 0}, {0xFFFF, 0}, {0x20, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Code);
        EXPECT_EQ(info.GetGlyphIndex(c.Code), c.Glyph);
    }
}

TEST(TTFFileInfo, CmapChoice) {
    // A font without a Unicode cmap still loads: its names are read, Chars stays empty and lookups
    // give glyph 0. A Unicode subtable in another format than 4 is an error instead.
    TTFFileInfo none;
    none.LoadFromFile(FixtureFont("nounicode.ttf"));
    EXPECT_TRUE(none.Chars.empty());
    EXPECT_EQ(none.GetGlyphIndex('A'), 0);
    EXPECT_FALSE(none.PostScriptName.empty());

    TTFFileInfo format6;
    EXPECT_THROW_MSG(format6.LoadFromFile(FixtureFont("format6.ttf")), ETTF,
                     "Unexpected unicode subtable format, expected 4, got 6");
}

TEST(TTFFileInfo, VersionMinorHalvesBecomeTenThousandths) {
    Bytes maxp, post;
    // The version takes four bytes, and 28 zeros fill each table up to 32 bytes. The fraction
    // 0x8000 is one half, so 5000; 0x5000 is 20480 / 65536 = 0.3125, so 3125.
    maxp.U32(0x00018000).Zeros(28);
    post.U32(0x00025000).Zeros(28);
    TTFFileInfo info;
    info.LoadFromBytes(MakeFont({{"maxp", maxp.Data()}, {"post", post.Data()}}));
    EXPECT_EQ(info.MaxP.VersionNumber.Major, 1);
    EXPECT_EQ(info.MaxP.VersionNumber.Minor, 5000);
    EXPECT_EQ(info.PostScript.Format.Major, 2);
    EXPECT_EQ(info.PostScript.Format.Minor, 3125);
    EXPECT_EQ(info.TableDir.FontVersion.Version(), 0x00010000u);
}

TEST(TTFFileInfo, NameSelectionTakesTheFirstQualifyingRecord) {
    // Records: family in language 1031 (skipped), Mac PostScript name with encoding 0
    // (skipped), then the qualifying ones, then a second PostScript name (ignored).
    struct Rec {
        uint16_t Platform, Encoding, Language, Id;
        std::u16string Text;
    };
    // The encoding decides for the PostScript name, not the platform: the record of platform 0 is
    // taken because its encoding is 1. Family and full name also need language 1033.
    const std::vector<Rec> recs = {{3, 1, 1031, 1, u"Familie"},   {1, 0, 0, 6, u"MacPS"},
                                   {0, 1, 0, 6, u"Uni-PS"},       {3, 1, 1033, 1, u"Fam\u00e9"},
                                   {3, 1, 1033, 4, u"Full Name"}, {3, 1, 1033, 6, u"Second"}};
    Bytes name, storage;
    // The string storage begins after the 6-byte header and the 12-byte records, here at 6 + 12 *
    // 6 = 78.
    name.U16(0).U16(uint16_t(recs.size())).U16(uint16_t(6 + 12 * recs.size()));
    for (const Rec &r : recs) {
        name.U16(r.Platform).U16(r.Encoding).U16(r.Language).U16(r.Id);
        // Lengths are in bytes, two for each UTF-16 unit, and offsets count from the start of the
        // storage. The offset must be taken before the text is appended: "Familie" gets length 14
        // and offset 0, and the next record gets offset 14.
        name.U16(uint16_t(2 * r.Text.size())).U16(uint16_t(storage.Size()));
        storage.Text16(r.Text);
    }
    TBytes table = name.Data();
    table.insert(table.end(), storage.Data().begin(), storage.Data().end());
    TTFFileInfo info;
    info.LoadFromBytes(MakeFont({{"name", table}}));
    EXPECT_EQ(info.PostScriptName, "Uni-PS");
    // Names come out as UTF-8, so the single unit U+00E9 turns into two bytes.
    EXPECT_EQ(info.FamilyName, "Fam\xc3\xa9");
    EXPECT_EQ(info.HumanFriendlyName, "Full Name");
}

TEST(TTFFileInfo, OS2FieldsDependOnVersion) {
    // The table has the same full length for all four versions, so a difference in the results can
    // come only from the version number.
    for (uint16_t version : {0, 1, 2, 5}) {
        SCOPED_TRACE(version);
        Bytes os2;
        // The version and 66 zeros put the typographic ascender at byte 68; after the descender, 6
        // more zeros lead to the code page ranges at byte 78.
        os2.U16(version).Zeros(66).I16(1500).I16(-400).Zeros(6); // typo ascender/descender
        // After the two code page ranges come x-height 500, cap height 700, default character,
        // break character and the maximum context 3.
        os2.U32(0x11).U32(0x22).I16(500).I16(700).U16(0).U16(32).U16(3);
        TTFFileInfo info;
        info.LoadFromBytes(MakeFont({{"OS/2", os2.Data()}}));
        EXPECT_EQ(info.Ascender(), 1500);
        EXPECT_EQ(info.Descender(), -400);
        EXPECT_EQ(info.OS2Data.ulCodePageRange2, version >= 1 ? 0x22u : 0u);
        EXPECT_EQ(info.OS2Data.usMaxContext, version >= 2 ? 3 : 0);
        EXPECT_EQ(info.CapHeight(), version >= 2 ? 700 : 1500);
    }
}

TEST(TTFFileInfo, DerivedValues) {
    TTFFileInfo info;
    info.Head.UnitsPerEm = 2048;
    info.Head.BBox = {-1164, -442, 2994, 1970};
    // Font units are scaled to thousandths of the em and rounded: -1164 * 1000 / 2048 = -568.36
    // gives -568, and -442 gives -215.82, so -216.
    EXPECT_EQ(info.BBox(), "-568 -216 1462 962");

    info.Head.UnitsPerEm = 2000; // halves go to the even neighbour
    // With 2000 units the result is v / 2: 1 gives 0.5 and goes to 0, 3 gives 1.5 and goes to 2, 5
    // gives 2.5 and goes to 2.
    const std::pair<int32_t, int16_t> natural[] = {{1, 0}, {3, 2}, {5, 2}, {-3, -2}, {2001, 1000}};
    for (auto [v, want] : natural)
        EXPECT_EQ(info.ToNatural(v), want) << v;
    info.Head.UnitsPerEm = 1000; // beyond 16 bits the result wraps
    EXPECT_EQ(info.ToNatural(50200), int16_t(50200 - 65536));
    info.Head.UnitsPerEm = 1;
    // The product no longer fits 32 bits, so it has to be formed in a wider type; its low 16 bits,
    // read as signed, are -1000.
    EXPECT_EQ(info.ToNatural(std::numeric_limits<int32_t>::max()),
              int16_t(int64_t(std::numeric_limits<int32_t>::max()) * 1000 % 65536));
    // A font header with zero units per em must not lead to a division by zero; the result is
    // defined as 0.
    info.Head.UnitsPerEm = 0;
    EXPECT_EQ(info.ToNatural(500), 0);

    // The value 2 forbids embedding only when it stands alone, as 3 passes. The bit 0x0200 forbids
    // it also in company, as 0x0208 shows.
    const std::pair<uint16_t, bool> embeddable[] = {
        {0, true}, {2, false}, {4, true}, {8, true}, {0x0200, false}, {0x0208, false}, {3, true}};
    for (auto [fsType, want] : embeddable) {
        info.OS2Data.fsType = fsType;
        EXPECT_EQ(info.Embeddable(), want) << fsType;
    }

    // Bit 5 of fsSelection marks a bold face; 64 is the bit for a regular one. StemV() is not
    // measured from the font but picked by this flag, 120 or 70.
    info.OS2Data.fsSelection = 32;
    EXPECT_TRUE(info.Bold());
    EXPECT_EQ(info.StemV(), 120);
    info.OS2Data.fsSelection = 64;
    EXPECT_FALSE(info.Bold());
    EXPECT_EQ(info.StemV(), 70);

    // The angle is signed 16.16 fixed point: minus 12 whole degrees and minus half of 65536 make
    // -12.5.
    info.PostScript.ItalicAngle = -(12 << 16) - (1 << 15);
    EXPECT_FLOAT_EQ(info.ItalicAngle(), -12.5f);

    // Two metrics for glyphs 0 and 1: any later glyph, such as 7, repeats the last advance.
    info.Widths = {{500, 1}, {600, 2}};
    EXPECT_EQ(info.GetAdvanceWidth(1), 600);
    EXPECT_EQ(info.GetAdvanceWidth(7), 600);
}

TEST(TTFFileInfo, TableDirectoryLookupIsExact) {
    TTFFileInfo info;
    info.LoadFromFile(kLiberationSans);
    TTableDirectoryEntry e;
    // Tags have four characters, so the short name needs its trailing space.
    ASSERT_TRUE(info.GetTableDirEntry("cvt ", e));
    EXPECT_GT(e.Length, 0u);
    EXPECT_FALSE(info.GetTableDirEntry("HEAD", e));
    // A failed lookup must clear the entry; otherwise the caller would still hold the offset and
    // length of "cvt " from the call before.
    EXPECT_EQ(e.Offset, 0u);
    EXPECT_EQ(e.Length, 0u);
    EXPECT_EQ(e.TagString(), std::string(4, '\0'));

    // Unlike the directory lookup, GetTableType ignores case, but it too insists on the padding
    // space.
    const std::pair<const char *, TTTFTableType> types[] = {
        {"head", TTTFTableType::ttHead},   {"HEAD", TTTFTableType::ttHead},
        {"os/2", TTTFTableType::ttOS2},    {"cvt ", TTTFTableType::ttcvt},
        {"cvt", TTTFTableType::ttUnknown}, {"kern", TTTFTableType::ttUnknown}};
    for (auto [tag, type] : types)
        EXPECT_EQ(GetTableType(tag), type) << tag;
}

TEST(TTFFileInfo, PrepareFontDefinitionFillsTheEncodingWidths) {
    TTFFileInfo info;
    info.LoadFromFile(kLiberationSans);
    info.PrepareFontDefinition("cp1252", true);
    ASSERT_NE(info.CharNames, nullptr);
    EXPECT_EQ(info.CharBase, info.CharNames);
    EXPECT_EQ((*info.CharCodes)[128], 0x20AC);

    const int32_t space = info.GetAdvanceWidth(info.GetGlyphIndex(' '));
    // The missing width is the advance of the space glyph and stays in font units, whereas
    // CharWidth holds thousandths of the em.
    EXPECT_EQ(info.MissingWidth, space);
    EXPECT_EQ(info.GetMissingWidth(), space);
    // Each pair is a byte and its Unicode code in cp1252. The expected width follows the chain
    // from code to glyph, from glyph to advance, and from there to thousandths.
    const std::pair<int, uint32_t> used[] = {{'A', 'A'}, {128, 0x20AC}, {150, 0x2013}, {233, 0xE9}};
    for (auto [b, u] : used)
        EXPECT_EQ(info.CharWidth[size_t(b)],
                  info.ToNatural(info.GetAdvanceWidth(info.GetGlyphIndex(u))))
            << b;
    // Unassigned bytes and control codes take the missing width, in thousandths like the rest.
    for (int b : {0, 9, 31, 129, 141})
        EXPECT_EQ(info.CharWidth[size_t(b)], info.ToNatural(space)) << b;
}

TEST(TTFFileInfo, EmbeddingLicence) {
    TTFFileInfo info;
    info.LoadFromFile(FixtureFont("notembed.ttf"));
    EXPECT_FALSE(info.Embeddable());
    // The licence matters only when embedding is asked for with the second argument. The same
    // object can be prepared without embedding after the exception, and then has its widths.
    EXPECT_THROW_MSG(info.PrepareFontDefinition("cp1252", true), ETTF,
                     "Font licence does not allow embedding");
    EXPECT_NO_THROW(info.PrepareFontDefinition("cp1252", false));
    EXPECT_GT(info.CharWidth['A'], 0);
}

TEST(TTFFileInfo, DamagedInputRaisesETTF) {
    TMemoryStream file;
    file.LoadFromFile(kLiberationSans);
    const TBytes &whole = file.Bytes();
    // Every table the reader parses lies below the end of 'post'.
    for (size_t cut : {size_t(0), size_t(11), size_t(12), size_t(100), size_t(330), size_t(600),
                       size_t(4000), size_t(9000), size_t(128000), size_t(129800)}) {
        SCOPED_TRACE(cut);
        TTFFileInfo info;
        EXPECT_THROW(info.LoadFromBytes(TBytes(whole.begin(), whole.begin() + long(cut))), ETTF);
    }

    TBytes badOffset = MakeFont({{"head", TBytes(54, 0)}});
    // 12 skips the header and 8 the tag and checksum of the first entry. The offset is big-endian,
    // so 0x7F in its third byte makes it at least 0x7F00, or 32512.
    badOffset[12 + 8 + 2] = 0x7F; // head offset far past the end
    TTFFileInfo info;
    EXPECT_THROW(info.LoadFromBytes(badOffset), ETTF);

    // A cmap whose segments all cover the whole plane is refused instead of costing minutes.
    std::vector<CmapSegment> overlap(200, CmapSegment{0, 0xFFFE, 0, 0});
    // The closing segment keeps the list in the usual form, so the refusal is due to the overlap:
    // 200 segments of 65535 codes would mean about 13 million assignments.
    overlap.push_back({0xFFFF, 0xFFFF, 1, 0});
    EXPECT_THROW(info.LoadFromBytes(MakeFont({{"cmap", MakeCmap(overlap, {})}})), ETTF);
}
