/*
 * Exercises the font cache on real fonts: a search path is scanned into a list of items, an item
 * opens its file on first use, and lookups by name walk that list. Temporary folders of symlinks
 * decide which file names the scan meets and how the items are ordered, so tests can compare
 * results with Items(n). LookupTest builds the same six-font cache anew for each name test. The
 * measuring tests check TextWidth and TextHeight against values worked out by fontTools or by
 * hand.
 */
#include "fonts/fontcache.h"

#include "core/strutils.h"
#include "core/utf8.h"
#include "fonts/fonttest_support.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace qx;
using namespace qx::test;
using enum TTrueTypeFontStyle;

namespace fs = std::filesystem;

namespace {

// A folder of links to font files: {link name, target}.
std::string FontDir(const std::vector<std::pair<std::string, std::string>> &files) {
    const std::string dir = MakeTempDir("fontdir");
    for (const auto &[name, target] : files) {
        // Links let a real font appear under any name or extension without a copy. Names such as
        // sub/deeper/e.ttf need their parent folders made first.
        fs::create_directories(fs::path(dir + "/" + name).parent_path());
        fs::create_symlink(target, dir + "/" + name);
    }
    return dir;
}

std::string Lib(const std::string &style) {
    return kLiberationDir + "LiberationSans-" + style + ".ttf";
}

std::vector<std::string> FileNames(TQXFontCacheList &cache) {
    std::vector<std::string> names;
    for (int i = 0; i < cache.Count(); ++i)
        names.push_back(fs::path(cache.Items(i)->FileName()).filename());
    return names;
}

// A cache over the four Liberation Sans styles and the two DejaVu Sans Mono styles.
class LookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The numbered names fix the item order: 5.ttf and 6.ttf become Items(4) and Items(5),
        // which FindByNames relies on.
        FCache.SearchPath().push_back(FontDir({{"1.ttf", Lib("Regular")},
                                               {"2.ttf", Lib("Bold")},
                                               {"3.ttf", Lib("Italic")},
                                               {"4.ttf", Lib("BoldItalic")},
                                               {"5.ttf", kDejaVuDir + "DejaVuSansMono.ttf"},
                                               {"6.ttf", kDejaVuDir + "DejaVuSansMono-Bold.ttf"}}));
        FCache.BuildFontCache();
        ASSERT_EQ(FCache.Count(), 6);
    }
    // Turns a failed lookup into text, so that a null result is compared and printed like a name
    // and never dereferenced.
    std::string PS(TQXFontCacheItem *item) { return item ? item->PostScriptName() : "<none>"; }
    TQXFontCacheList FCache;
};

} // namespace

TEST(FontCache, BuildScansRecursivelyByExtension) {
    const std::string dir = FontDir({{"a.TTF", kLiberationSans},
                                     {"b.Otf", kDejaVuSans},
                                     {"c.ttc", kLiberationSans},
                                     {"d.pfb", kLiberationSans},
                                     {"sub/deeper/e.ttf", Lib("Bold")},
                                     {"f.ttf.bak", kLiberationSans}});
    TQXFontCacheList cache;
    // The first path doesn't exist and must be passed over without an exception. Case is ignored
    // in extensions, so .TTF and .Otf count, while .ttc, .pfb and .ttf.bak are left out.
    cache.SearchPath() = {dir + "/missing", dir};
    cache.BuildFontCache();
    EXPECT_EQ(FileNames(cache), (std::vector<std::string>{"a.TTF", "b.Otf", "e.ttf"}));
    EXPECT_EQ(cache.Items(2)->FileName(), dir + "/sub/deeper/e.ttf");
    EXPECT_EQ(cache.Items(0)->Owner(), &cache);
    EXPECT_FALSE(cache.Items(0)->Loaded()); // listing only; files open on first use

    cache.BuildFontCache(); // never cleared: the same files again
    EXPECT_EQ(cache.Count(), 6);
    EXPECT_EQ(cache.Items(3)->FileName(), cache.Items(0)->FileName());
    EXPECT_THROW(cache.Items(6), EListError);
}

TEST(FontCache, SearchPathIsNormalised) {
    const std::string dir = FontDir({{"x/y/a.ttf", kLiberationSans}});
    TQXFontCacheList cache;
    // BuildFontCache rewrites the path entry itself: backslashes become slashes, and the entry
    // ends in one slash, so a file name can be joined straight onto it.
    cache.SearchPath() = {dir + "\\x/y\\"};
    cache.BuildFontCache();
    EXPECT_EQ(cache.SearchPath()[0], dir + "/x/y/");
    ASSERT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Items(0)->FileName(), dir + "/x/y/a.ttf");
}

TEST(FontCache, Errors) {
    TQXFontCacheList cache;
    EXPECT_THROW_MSG(cache.BuildFontCache(), ETTF, "No search path was defined");
    EXPECT_THROW_MSG(TQXFontCacheItem(""), ETTF,
                     "The FileName property is empty, so we can't load font data.");

    // Constructing an item doesn't need the file; the calls that read it report the error. Both
    // calls throw, so a missing file is reported again, unlike the broken one in the next test.
    TQXFontCacheItem gone("/nonexistent/font.ttf");
    EXPECT_THROW_MSG(gone.FamilyName(), ETTF,
                     "The font file </nonexistent/font.ttf> can't be found.");
    EXPECT_THROW_MSG(gone.TextWidth("a", 10), ETTF,
                     "The font file </nonexistent/font.ttf> can't be found.");
}

TEST(FontCache, BrokenFileFailsOnceOnFirstUse) {
    const std::string dir = MakeTempDir("broken");
    std::ofstream(dir + "/bad.ttf") << "not a font at all";
    TQXFontCacheList cache;
    cache.SearchPath() = {dir};
    EXPECT_NO_THROW(cache.BuildFontCache());
    ASSERT_EQ(cache.Count(), 1);
    EXPECT_THROW(cache.Find("Anything"), ETTF);
    EXPECT_EQ(cache.Find("Anything"), nullptr); // not retried
    // After the failed load the item stays usable: its name is empty and its FileInfo object
    // exists, so later lookups just pass it by.
    EXPECT_EQ(cache.Items(0)->PostScriptName(), "");
    EXPECT_NE(cache.Items(0)->FileInfo(), nullptr);
}

// The scan would otherwise follow the two links to its own folder 2^32 times.
TEST(FontCache, ScanVisitsEachDirectoryOnceThroughLinks) {
    const std::string dir = FontDir({{"a.ttf", kLiberationSans}, {"sub/b.ttf", Lib("Bold")}});
    // Relative link targets resolve from the folder that holds the link, so loop1, loop2 and
    // sub/up all lead back to dir. The dangling link leads nowhere and must not stop the scan.
    fs::create_directory_symlink(dir, dir + "/loop1");
    fs::create_directory_symlink(".", dir + "/loop2");
    fs::create_directory_symlink("..", dir + "/sub/up");
    fs::create_directory_symlink(dir + "/missing", dir + "/dangling");
    TQXFontCacheList cache;
    cache.SearchPath() = {dir};
    cache.BuildFontCache();
    ASSERT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.Items(0)->FileName(), dir + "/a.ttf");
    EXPECT_EQ(cache.Items(1)->FileName(), dir + "/sub/b.ttf");
}

// Opening a FIFO waits for a writer that never comes.
TEST(FontCache, OnlyRegularFilesAreRead) {
    const std::string dir = FontDir({{"a.ttf", kLiberationSans}});
    // The name has a font extension, so only the file type can keep it out of the list.
    ASSERT_EQ(::mkfifo((dir + "/x.ttf").c_str(), 0600), 0);
    TQXFontCacheList cache;
    cache.SearchPath() = {dir};
    cache.BuildFontCache();
    EXPECT_EQ(FileNames(cache), std::vector<std::string>{"a.ttf"});
    EXPECT_EQ(cache.FindFont("NoSuchFont"), nullptr);

    // An item made directly bypasses the scan, so it has to check the file type itself before
    // opening.
    TQXFontCacheItem fifo(dir + "/x.ttf");
    EXPECT_THROW_MSG(fifo.FamilyName(), ETTF,
                     "The font file <" + dir + "/x.ttf> is not a regular file.");
}

TEST(FontCache, DamagedFontErrorsNameTheFile) {
    const std::string dir = MakeTempDir("damaged");
    std::ifstream source(kLiberationSans, std::ios::binary);
    std::string head(1024, '\0'); // the table directory, without the tables it points to
    source.read(head.data(), std::streamsize(head.size()));
    std::ofstream(dir + "/x.ttf", std::ios::binary) << head;
    TQXFontCacheList cache;
    cache.SearchPath() = {dir};
    cache.BuildFontCache();
    EXPECT_THROW_MSG(cache.Find("Anything"), ETTF,
                     dir + "/x.ttf: The font data is truncated or damaged (table offset)");
}

// A monospaced font carries fsFixedWidth in place of fsRegular, and weight and slant are added to
// either. In these cases fsRegular therefore doesn't mean normal weight and upright: the bold face
// has {fsRegular, fsBold}.
TEST(FontCache, StyleFlags) {
    const struct {
        std::string File;
        TTrueTypeFontStyles Flags;
    } cases[] = {
        {Lib("Regular"), {fsRegular}},
        {Lib("Bold"), {fsRegular, fsBold}},
        {Lib("Italic"), {fsRegular, fsItalic}},
        {kLiberationDir + "LiberationMono-Regular.ttf", {fsFixedWidth}},
        {kLiberationDir + "LiberationSansNarrow-Bold.ttf", {fsRegular, fsBold}},
        {kDejaVuDir + "DejaVuSansMono-BoldOblique.ttf", {fsFixedWidth, fsBold, fsItalic}},
        {kDejaVuDir + "DejaVuSansCondensed-Bold.ttf", {fsRegular, fsBold, fsCondensed}},
        {kDejaVuDir + "DejaVuSans-ExtraLight.ttf", {fsRegular, fsExtraLight}},
        {FixtureFont("extralight.ttf"), {fsRegular, fsExtraLight, fsItalic}},
        {FixtureFont("fixeditalic.ttf"), {fsFixedWidth, fsItalic}},
        {FixtureFont("arialbi.ttf"), {fsRegular, fsBold, fsItalic}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        TQXFontCacheItem item(c.File);
        // Comparing the whole bit set also catches a flag too many; LiberationSansNarrow-Bold, for
        // one, must not report fsCondensed.
        EXPECT_EQ(item.StyleFlags().Bits(), c.Flags.Bits());
        EXPECT_EQ(item.IsBold(), c.Flags.Contains(fsBold));
        EXPECT_EQ(item.IsItalic(), c.Flags.Contains(fsItalic));
    }
}

TEST_F(LookupTest, FindByNames) {
    // With one argument Find compares PostScript names, ignoring case. With bold and italic given
    // it takes a family name and wants that exact style, so the italic of DejaVu Sans Mono, absent
    // here, gives null and not the regular face.
    EXPECT_EQ(PS(FCache.Find("liberationsans-BOLD")), "LiberationSans-Bold");
    EXPECT_EQ(PS(FCache.Find("Liberation Sans")), "<none>"); // a family, not a PostScript name
    const struct {
        bool Bold, Italic;
        const char *Want;
    } styles[] = {{false, false, "LiberationSans"},
                  {true, false, "LiberationSans-Bold"},
                  {false, true, "LiberationSans-Italic"},
                  {true, true, "LiberationSans-BoldItalic"}};
    for (const auto &s : styles)
        EXPECT_EQ(PS(FCache.Find("LIBERATION SANS", s.Bold, s.Italic)), s.Want);
    EXPECT_EQ(PS(FCache.Find("DejaVu Sans Mono", false, true)), "<none>");
    EXPECT_EQ(PS(FCache.FindHumanFriendly("liberation sans bold italic")),
              "LiberationSans-BoldItalic");

    const TQXFontCacheItemArray family = FCache.FindFamily("DejaVu Sans Mono");
    ASSERT_EQ(family.size(), 2u);
    EXPECT_EQ(family[0], FCache.Items(4));
    EXPECT_EQ(family[1], FCache.Items(5));
    EXPECT_TRUE(FCache.FindFamily("Nope").empty());
}

TEST_F(LookupTest, FindFontTriesEachNameKind) {
    const std::pair<const char *, const char *> cases[] = {
        {"LiberationSans-Italic", "LiberationSans-Italic"}, // PostScript name
        {"liberation sans", "LiberationSans"},              // regular member of the family
        {"DejaVu Sans Mono Bold", "DejaVuSansMono-Bold"},   // full name
        {"Helvetica", "<none>"},
    };
    for (auto [name, want] : cases)
        EXPECT_EQ(PS(FCache.FindFont(name)), want) << name;

    // The name may be a PostScript name or a family name, and the style arguments pick the member.
    // When the style is absent or the name unknown, the given name comes back unchanged.
    EXPECT_EQ(FCache.FindPostScriptFontName("LiberationSans", true, true),
              "LiberationSans-BoldItalic");
    EXPECT_EQ(FCache.FindPostScriptFontName("DejaVu Sans Mono", true, false),
              "DejaVuSansMono-Bold");
    EXPECT_EQ(FCache.FindPostScriptFontName("DejaVu Sans Mono", false, true), "DejaVu Sans Mono");
    EXPECT_EQ(FCache.FindPostScriptFontName("Helvetica", true, false), "Helvetica");
}

TEST(FontCache, FindFontFallsBackToAnyFamilyMember) {
    TQXFontCacheList cache;
    cache.SearchPath() = {FontDir({{"b.ttf", Lib("Bold")}, {"bi.ttf", Lib("BoldItalic")}})};
    cache.BuildFontCache();
    // With no regular member to prefer, the first family member in cache order answers: the bold
    // one.
    EXPECT_EQ(cache.FindFont("Liberation Sans"), cache.Items(0));
}

// Arial names lead to the Liberation Sans face of the same style. This holds for FindFont, both
// forms of Find and FindPostScriptFontName, so a change to one lookup can't leave the others
// behind.
TEST_F(LookupTest, MetricCompatibleSubstitutes) {
    const std::pair<const char *, const char *> fonts[] = {
        {"ArialMT", "LiberationSans"},
        {"Arial", "LiberationSans"},
        {"arial-boldmt", "LiberationSans-Bold"},
        {"Arial Bold Italic", "LiberationSans-BoldItalic"},
        {"Arial-ItalicMT", "LiberationSans-Italic"},
        {"CourierNewPSMT", "<none>"}, // no Liberation Mono in this cache
    };
    for (auto [name, want] : fonts)
        EXPECT_EQ(PS(FCache.FindFont(name)), want) << name;
    EXPECT_EQ(PS(FCache.Find("Arial-BoldItalicMT")), "LiberationSans-BoldItalic");
    EXPECT_EQ(PS(FCache.Find("Arial", true, false)), "LiberationSans-Bold");
    EXPECT_EQ(FCache.FindPostScriptFontName("ArialMT", true, false), "LiberationSans-Bold");
}

TEST(FontCache, RealFontWinsOverSubstitute) {
    TQXFontCacheList cache;
    cache.SearchPath() = {
        FontDir({{"1.ttf", kLiberationSans}, {"2.ttf", FixtureFont("arialmt.ttf")}})};
    cache.BuildFontCache();
    // The real font stands second, behind its substitute. A lookup that tried substitutes item by
    // item would stop at Items(0), so the asked name has to be sought in the whole list first.
    EXPECT_EQ(cache.Find("ArialMT"), cache.Items(1));
    EXPECT_EQ(cache.FindFont("Arial"), cache.Items(1));
    EXPECT_EQ(cache.Find("TimesNewRomanPSMT"), nullptr);
}

TEST(FontCache, LookupsLoadOnlyUntilTheMatch) {
    TQXFontCacheList cache;
    cache.SearchPath() = {
        FontDir({{"1.ttf", Lib("Bold")}, {"2.ttf", Lib("Regular")}, {"3.ttf", Lib("Italic")}})};
    cache.BuildFontCache();
    // The bold file is opened and rejected, the regular one matches, and the walk ends before
    // 3.ttf is opened.
    ASSERT_NE(cache.Find("LiberationSans"), nullptr);
    EXPECT_TRUE(cache.Items(1)->Loaded());
    EXPECT_FALSE(cache.Items(2)->Loaded());
}

TEST(FontCache, TextWidthSumsAdvancesOfUtf16Units) {
    // The literal is split because b and e are hex digits and would be taken into the escape
    // before them. The last symbol lies outside the BMP and becomes two UTF-16 units.
    const std::string text = "Invoice \xe2\x82\xac 1.234,56 \xc3\x9c"
                             "ber \xf0\x9d\x84\x9e!";
    // The oracle looks up each UTF-16 unit by itself, so a surrogate half without a glyph counts
    // as one .notdef advance; TextWidth must add up the same way.
    const nlohmann::json x = RunPython(R"PY(
import json, sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
cmap = f.getBestCmap()
units = sys.argv[2].encode("utf-16-be")
total = 0
for i in range(0, len(units), 2):
    u = int.from_bytes(units[i:i + 2], "big")
    total += f["hmtx"][cmap.get(u, ".notdef")][0]
print(json.dumps({"width": total, "upem": f["head"].unitsPerEm}))
)PY",
                                       "'" + kDejaVuSans + "' '" + text + "'");

    TQXFontCacheList cache;
    auto owned = std::make_unique<TQXFontCacheItem>(kDejaVuSans);
    TQXFontCacheItem *item = owned.get();
    cache.Add(std::move(owned));
    const double w = x["width"].get<int>();
    // Size 0 asks for the plain sum in font units, without scaling.
    EXPECT_EQ(item->TextWidth(text, 0), float(w));
    EXPECT_FLOAT_EQ(item->TextWidth(text, 10), float(w * 10 * 96 / (72.0 * x["upem"].get<int>())));
    // The item takes the DPI from its owning cache when it measures, so the change reaches an item
    // that has already been used.
    cache.SetDPI(300);
    EXPECT_FLOAT_EQ(item->TextWidth(text, 12.5f),
                    float(w * 12.5 * 300 / (72.0 * x["upem"].get<int>())));
    EXPECT_EQ(item->TextWidth("", 10), 0);
}

// TextWidth walks the UTF-8 text in place; it must see exactly the units the conversion gives,
// malformed input included.
TEST(FontCache, MeasuredUnitsMatchTheUtf16Conversion) {
    const std::string texts[] = {
        "plain ASCII",
        "\xc3\x9c"
        "ber \xe2\x82\xac \xf0\x9d\x84\x9e",
        "\xc3", // truncated two-byte sequence
        "\xc3"
        "A\xe2\x82",                 // broken sequences next to ASCII
        "\xc0\xaf \xe0\x80\xaf",     // overlong forms
        "\xed\xa0\x80",              // encoded surrogate
        "\xf4\x90\x80\x80 \xff\xfe", // beyond U+10FFFF, bytes never valid
        "\x80\xbf lone continuation bytes",
    };
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        std::u16string units;
        ForEachUtf16Unit(text, [&](char16_t u) { units.push_back(u); });
        EXPECT_EQ(units, Utf8ToUtf16(text));
    }
}

TEST(FontCache, TextWidthScale) {
    // 2048 font units at 10 pt, 96 DPI and 2048 units per em.
    TQXFontCacheList cache;
    auto owned = std::make_unique<TQXFontCacheItem>(kLiberationSans);
    TQXFontCacheItem *item = owned.get();
    cache.Add(std::move(owned));
    TTFFileInfo *info = item->FileInfo();
    ASSERT_EQ(info->Head.UnitsPerEm, 2048);
    const uint16_t glyph = info->GetGlyphIndex('A');
    // Widths is changed in the loaded font that TextWidth reads, which makes the result easy to
    // work out: 2 * 1024 * 10 * 96 / (72 * 2048) = 13.33.
    info->Widths[glyph].AdvanceWidth = 1024;
    EXPECT_FLOAT_EQ(item->TextWidth("AA", 10), 13.333333f);
}

TEST(FontCache, TextHeightUsesCapHeightAndTheGlobalDpi) {
    TQXFontCacheItem item(kLiberationSans); // cap height 1409, typo descender -431
    float descender = -1;
    const float dpi = float(gTTFontCache().DPI());
    // An item without an owner uses the DPI of the process-wide cache. At 96 DPI the height is
    // about 9.17, and the descender comes back through the reference as a positive depth, about
    // 2.81. The text plays no part.
    EXPECT_FLOAT_EQ(item.TextHeight("ignored", 10, descender), float(14090.0 * dpi / (72 * 2048)));
    EXPECT_FLOAT_EQ(descender, float(4310.0 * dpi / (72 * 2048)));

    // Cap height entered the OS/2 table with version 2, so a version 1 font falls back to the
    // ascender.
    TQXFontCacheItem v1(FixtureFont("os2v1.ttf"));
    EXPECT_FLOAT_EQ(v1.TextHeight("", 10, descender),
                    float(10.0 * v1.FileInfo()->Ascender() * dpi / (72 * 2048)));
}

TEST(FontCache, ProcessWideInstance) {
    EXPECT_EQ(&gTTFontCache(), &gTTFontCache());
    // The object is shared by the whole process: a test that changed its DPI would break this
    // check and alter what items without an owner measure.
    EXPECT_EQ(gTTFontCache().DPI(), 96);
    EXPECT_FALSE(gTTFontCache().BuildFontCacheIgnoresErrors());
}
