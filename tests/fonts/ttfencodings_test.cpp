/*
 * Checks the tables that map the 256 byte values of a single-byte encoding to glyph names and
 * Unicode codes. A name goes through GetEncoding to an index, and GetEncodingTables turns that
 * index into two arrays that share the byte as subscript; index 0 means that the name is not
 * known. Fixed samples cover the lookup and cp1252, then a Python script compares complete tables
 * with its own codecs and with fontTools.
 */
#include "fonts/ttfencodings.h"

#include "fonts/fonttest_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qx;
using namespace qx::test;

TEST(TTFEncodings, GetEncodingMatchesNamesIgnoringCase) {
    // Case is folded but nothing is trimmed or replaced: a trailing space or a hyphen instead of
    // an underscore gives 0.
    const std::pair<const char *, int> cases[] = {
        {"cp874", 1},        {"cp1252", 4},    {"CP1252", 4},  {"cp1258", 9}, {"iso_8859_1", 10},
        {"ISO_8859_16", 18}, {"koi8_r", 19},   {"Koi8_U", 20}, {"", 0},       {"latin1", 0},
        {"cp1252 ", 0},      {"iso-8859-1", 0}};
    for (auto [name, index] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetEncoding(name), index);
        // Both pointers start uninitialised, so the null checks below hold for index 0 only if
        // GetEncodingTables also writes them when it returns false.
        const TTTFEncodingNames *names;
        const TTTFEncodingCodes *codes;
        EXPECT_EQ(GetEncodingTables(index, names, codes), index != 0);
        EXPECT_EQ(names != nullptr, index != 0);
        EXPECT_EQ(codes != nullptr, index != 0);
    }
    EXPECT_EQ(GetEncodingName(4), "cp1252");
    EXPECT_EQ(GetEncodingName(0), "");
    EXPECT_EQ(GetEncodingName(21), "");
}

TEST(TTFEncodings, Cp1252Entries) {
    const TTTFEncodingNames *names;
    const TTTFEncodingCodes *codes;
    ASSERT_TRUE(GetEncodingTables(GetEncoding("cp1252"), names, codes));
    // An unassigned byte such as 129 has code -1, while a control byte such as 31 keeps its own
    // code; both are named .notdef.
    const struct {
        int Byte;
        const char *Name;
        int32_t Code;
    } cases[] = {{32, "space", 0x20},  {128, "Euro", 0x20AC}, {150, "endash", 0x2013},
                 {129, ".notdef", -1}, {0, ".notdef", 0},     {31, ".notdef", 31},
                 {65, "A", 65},        {233, "eacute", 0xE9}, {159, "Ydieresis", 0x178}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Byte);
        EXPECT_STREQ((*names)[size_t(c.Byte)], c.Name);
        EXPECT_EQ((*codes)[size_t(c.Byte)], c.Code);
    }
}

// Every table against Python's codecs, and every glyph name against the Adobe Glyph List
// as fontTools knows it (a uniXXXX name must be one the list does not name otherwise).
TEST(TTFEncodings, AllTablesAgreeWithCodecsAndGlyphList) {
    nlohmann::json tables;
    for (int i = 1; i < cTTFEncodingCount; ++i) {
        const TTTFEncodingNames *names;
        const TTTFEncodingCodes *codes;
        ASSERT_TRUE(GetEncodingTables(i, names, codes));
        auto &t = tables[std::string(GetEncodingName(i))];
        for (int b = 0; b < 256; ++b)
            t.push_back({(*names)[size_t(b)], (*codes)[size_t(b)]});
    }
    const std::string file = MakeTempDir("encodings") + "/tables.json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // Python opens it.
    std::ofstream(file) << tables.dump();
    // The elif chain reports at most one problem for a byte, and the list is returned whole so
    // that one run shows them all.
    const nlohmann::json problems = RunPython(R"PY(
import json, sys, unicodedata
import fontTools.agl as agl
problems = []
for name, entries in json.load(open(sys.argv[1])).items():
    codec = name.replace("iso_", "iso")
    for b, (glyph, code) in enumerate(entries):
        try:
            want = ord(bytes([b]).decode(codec))
        except UnicodeDecodeError:
            want = -1
        control = want >= 0 and unicodedata.category(chr(want)) == "Cc"
        if code != want:
            problems.append("%s %d: code %d, want %d" % (name, b, code, want))
        elif (want < 0 or control) != (glyph == ".notdef"):
            problems.append("%s %d: %s" % (name, b, glyph))
        elif glyph != ".notdef" and agl.toUnicode(glyph) != chr(want):
            problems.append("%s %d: %s is not U+%04X" % (name, b, glyph, want))
        elif glyph.startswith("uni") and want in agl.UV2AGL:
            problems.append("%s %d: %s has the name %s" % (name, b, glyph, agl.UV2AGL[want]))
print(json.dumps(problems))
)PY",
                                              "'" + file + "'");
    EXPECT_TRUE(problems.empty()) << problems.dump(1);
    std::filesystem::remove_all(std::filesystem::path(file).parent_path());
}
