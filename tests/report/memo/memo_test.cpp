// The memo element with real font metrics (Liberation Sans from fonts-liberation).
#include "report/memo/memo.h"

#include "expr/exprerror.h"
#include "expr/parser.h"
#include "fonts/fontcache.h"
#include "report/design/streamer.h"
#include "report/model/bands.h"
#include "report/model/page.h"
#include "report/model/report.h"
#include "support/expect_throw_msg.h"
#include "support/liberation_fonts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>

namespace qx {
namespace {

// Advance widths of LiberationSans-Regular (2048 units per em), read with fontTools.
const std::map<char, int> kAdvance = {
    {' ', 569},  {'H', 1479}, {'W', 1933}, {'a', 1139}, {'b', 1139}, {'c', 1024}, {'d', 1139},
    {'e', 1139}, {'g', 1139}, {'h', 1139}, {'i', 455},  {'l', 455},  {'m', 1706}, {'n', 1139},
    {'o', 1139}, {'r', 682},  {'s', 1024}, {'t', 569},  {'w', 1479}, {'x', 1024}, {'y', 1024},
    {'z', 1024}, {',', 569},  {'.', 569},  {'0', 1139}, {'1', 1139}, {'2', 1139}, {'3', 1139}};

// Millimetres per font unit at one point.
constexpr double kUnit = 25.4 / (72.0 * 2048.0);
// NewMemo sets this size on each memo, and the expected widths and heights scale with it, so the
// two stay in step.
constexpr int kSize = 10;
// Cap height 1409 and typo descender -431 of the OS/2 table.
constexpr double kHeight = 1409 * kSize * kUnit;
constexpr double kDescender = 431 * kSize * kUnit;
// Takes up the rounding between the doubles computed here and the float sizes handed to the memo.
constexpr double kTolerance = 0.005; // mm

// Adds up plain advance widths with no kerning. "Hello" is 1479 + 1139 + 455 + 455 + 1139 = 4667
// units, about 8.04 mm at 10 points. A character missing from the table makes at() throw, so new
// test texts may need new entries.
double WidthMM(const std::string &text) {
    double units = 0;
    for (char c : text)
        units += kAdvance.at(c);
    return units * kSize * kUnit;
}

// Builds a new report for each test, with a page, a data band on it and a memo in the band. Each
// object is created with the one above it as owner, which is why the pointers are plain and
// nothing is deleted here.
class MemoTest : public ::testing::Test {
protected:
    // Runs once for the suite, before the first memo needs a font.
    static void SetUpTestSuite() { test::UseLiberationFontCache(); }

    void SetUp() override {
        page = new TQXReportPage(&report);
        band = new TQXReportDataBand(page);
        memo = NewMemo("Hello world", 100, 20);
    }

    // Setting the font on the memo itself also cuts it off from the band's font, so later changes
    // to page or band fonts do not reach it.
    TQXReportMemo *NewMemo(const std::string &text, float width, float height) {
        auto *m = new TQXReportMemo(band);
        m->Font()->SetName("LiberationSans");
        m->Font()->SetSize(kSize);
        m->SetText(text);
        m->Layout()->SetWidth(width);
        m->Layout()->SetHeight(height);
        return m;
    }

    struct Block {
        std::string text;
        double left;
        double top;
    };

    // Checks the blocks in order, with text exact and places within the tolerance. A wrong count
    // leaves this helper but not the calling test, because ASSERT returns only from the function
    // it stands in.
    void ExpectBlocks(const TQXReportCustomMemo &m, const std::vector<Block> &expected) {
        const TQXTextBlockList &blocks = m.TextBlockList();
        ASSERT_EQ(blocks.Count(), int(expected.size()));
        for (int i = 0; i < blocks.Count(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(blocks[i]->Text, expected[size_t(i)].text);
            EXPECT_NEAR(blocks[i]->Pos.Left, expected[size_t(i)].left, kTolerance);
            EXPECT_NEAR(blocks[i]->Pos.Top, expected[size_t(i)].top, kTolerance);
        }
    }

    TQXCustomReport report{nullptr};
    TQXReportPage *page = nullptr;
    TQXReportDataBand *band = nullptr;
    TQXReportMemo *memo = nullptr;
};

// Line pitch: block height, descender and the default line spacing of 1 mm.
const double kPitch = kHeight + kDescender + 1.0;

TEST_F(MemoTest, MeasuresWithTheFontCache) {
    float descender = 0;
    EXPECT_NEAR(memo->TextWidth("Hello world"), WidthMM("Hello world"), kTolerance);
    // The text plays no part here: the height is the font's cap height, and the descender comes
    // back through the second argument.
    EXPECT_NEAR(memo->TextHeight("ignored", descender), kHeight, kTolerance);
    EXPECT_NEAR(descender, kDescender, kTolerance);

    memo->RecalcLayout();
    ASSERT_EQ(memo->TextBlockList().Count(), 1);
    const TQXTextBlock *block = memo->TextBlockList()[0];
    EXPECT_EQ(block->Text, "Hello world");
    EXPECT_EQ(block->FontName, "LiberationSans");
    EXPECT_EQ(block->FGColor, clBlack);
    EXPECT_EQ(block->BGColor, clNone);
    EXPECT_NEAR(block->Pos.Left, 1.0, kTolerance); // the default left margin
    EXPECT_NEAR(block->Pos.Top, 0, kTolerance);
    EXPECT_NEAR(block->Width, WidthMM("Hello world"), kTolerance);
    EXPECT_NEAR(block->Height, kHeight, kTolerance);
    EXPECT_NEAR(block->Descender, kDescender, kTolerance);
    // Plain text must not become a link block, which is a class of its own.
    EXPECT_EQ(dynamic_cast<const TQXHTTPTextBlock *>(block), nullptr);
}

TEST_F(MemoTest, LineBreaking) {
    struct Case {
        const char *name;
        std::string text;
        float width;
        TQXReportMemoOptions options;
        std::vector<std::string> lines;
    };
    // "Hello world" is 65.95 px at 96 dpi, "Hello " 34.09 px; 15.23 mm leave 50 px.
    const Case cases[] = {
        {"fits", "Hello world", 100, {}, {"Hello world"}},
        {"breaks after the space", "Hello world", 15.23f, {}, {"Hello ", "world"}},
        {"word wider than the memo stays whole", "Helloworld", 5, {}, {"Helloworld"}},
        {"CR LF breaks once", "Hello\r\nworld", 100, {}, {"Hello", "world"}},
        {"no word wrap keeps one line",
         "Hello\r\nworld world",
         5,
         {TQXReportMemoOption::moDisableWordWrap},
         {"Hello\r\nworld world"}},
        {"zero width lays out nothing", "Hello world", 0, {}, {}},
        {"no room left by the margins: a word per line",
         "Hello big world",
         2,
         {},
         {"Hello ", "big ", "world"}},
        {"margins wider than the memo", "Hello big world", 1, {}, {"Hello ", "big ", "world"}},
    };
    // At 15.23 mm the margins of 1 mm on each side leave 13.23 mm, the 50 px named above, so the
    // break falls after "Hello " and the blank stays on the first line. Widths 2 and 1 leave
    // nothing or less than nothing and still give one word per line, whereas width 0 gives no
    // lines.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TQXReportMemo *m = NewMemo(c.text, c.width, 50);
        m->SetOptions(c.options);
        m->RecalcLayout();
        EXPECT_EQ(m->TextLines(), c.lines);
    }
}

TEST_F(MemoTest, LinesOutliveALaterTextChange) {
    TQXReportMemo *m = NewMemo("Hello world", 15.23f, 50);
    m->RecalcLayout();
    m->SetText("Something else entirely");
    // TextLines answers with the result of the last RecalcLayout; a new text shows up only after
    // the next one.
    EXPECT_EQ(m->TextLines(), (std::vector<std::string>{"Hello ", "world"}));
    m->RecalcLayout();
    EXPECT_EQ(m->TextLines(), (std::vector<std::string>{"Something ", "else ", "entirely"}));
}

TEST_F(MemoTest, BlocksPerLineAndPerWord) {
    memo->Layout()->SetWidth(15.23f);
    memo->RecalcLayout();
    // In normal alignment a line is one block, and the blank it was broken at stays in its text.
    ExpectBlocks(*memo, {{"Hello ", 1, 0}, {"world", 1, kPitch}});

    // Justified: one block per word, the gap spread between them.
    TQXReportMemo *justified = NewMemo("Hello big world", 60, 20);
    justified->TextAlignment()->SetHorizontal(TQXReportHorzTextAlignment::taWidth);
    justified->RecalcLayout();
    // The gap is what the words leave between the margins, shared by the two spaces between them.
    // The three words take about 21.18 mm of 58, so each gap is about 18.41 mm and "big" starts
    // near 27.45.
    const double gap = (60 - 2 - WidthMM("Hellobigworld")) / 2;
    ExpectBlocks(*justified, {{"Hello", 1, 0},
                              {"big", 1 + WidthMM("Hello") + gap, 0},
                              {"world", 1 + WidthMM("Hellobig") + 2 * gap, 0}});

    // A justified line with one word starts at the left margin.
    TQXReportMemo *single = NewMemo("Hello", 60, 20);
    // One word leaves no gaps to share the free width between, so the spreading must not divide by
    // their number.
    single->TextAlignment()->SetHorizontal(TQXReportHorzTextAlignment::taWidth);
    single->RecalcLayout();
    ExpectBlocks(*single, {{"Hello", 1, 0}});
}

TEST_F(MemoTest, EmptyLineStillAdvances) {
    // Only tags on the middle line: no block, but the next line moves down by one pitch.
    TQXReportMemo *m = NewMemo("Hello\r\n<b></b>\r\nworld", 100, 50);
    m->SetOptions({TQXReportMemoOption::moAllowHTML});
    m->RecalcLayout();
    // One pitch is about 4.17 mm, so "world" stands near 8.34 mm and not directly below "Hello".
    ExpectBlocks(*m, {{"Hello", 1, 0}, {"world", 1, 2 * kPitch}});
}

TEST_F(MemoTest, HorizontalAndVerticalAlignment) {
    using H = TQXReportHorzTextAlignment;
    using V = TQXReportVertTextAlignment;
    struct Case {
        const char *name;
        H horizontal;
        V vertical;
        float topMargin;
        double left;
        double top;
    };
    const double w = WidthMM("Hello world");
    // The text is about 17.45 mm wide, so aligned right it starts at 100 - 1 - 17.45 = 81.55. Both
    // side margins are 1 mm, so centring between the margins or the edges gives the same place.
    // For the vertical cases a line counts as cap height plus descender, about 3.17 mm, without
    // the line spacing: at the bottom it starts near 16.83.
    const Case cases[] = {
        {"left top", H::taLeftJustified, V::tlTop, 0, 1, 0},
        {"top margin", H::taLeftJustified, V::tlTop, 2, 1, 2},
        {"right", H::taRightJustified, V::tlTop, 0, 100 - 1 - w, 0},
        {"centered", H::taCentered, V::tlTop, 0, (100 - w) / 2, 0},
        {"bottom", H::taLeftJustified, V::tlBottom, 0, 1, 20 - kHeight - kDescender},
        {"center", H::taLeftJustified, V::tlCenter, 0, 1, (20 - kHeight - kDescender) / 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        memo->TextAlignment()->SetHorizontal(c.horizontal);
        memo->TextAlignment()->SetVertical(c.vertical);
        memo->TextAlignment()->SetTopMargin(c.topMargin);
        memo->RecalcLayout();
        ExpectBlocks(*memo, {{"Hello world", c.left, c.top}});
    }

    // A centred line wider than the memo starts at 0.
    TQXReportMemo *wide = NewMemo("Helloworld", 5, 20);
    wide->TextAlignment()->SetHorizontal(H::taCentered);
    // Plain centring would give (5 - 16.47) / 2, about -5.7; the start is held at 0, which lies
    // left of the usual 1 mm margin.
    wide->RecalcLayout();
    ExpectBlocks(*wide, {{"Helloworld", 0, 0}});
}

TEST_F(MemoTest, CullsTheLastLineByThreshold) {
    // Height of one line as the culling sees it, about 3.17 mm; the spacing to the next line is
    // not part of it.
    const double extent = kHeight + kDescender;
    struct Case {
        const char *name;
        double visibleShare;
        int threshold;
        int blocks;
    };
    // The threshold is the share of the line, in per cent, that has to lie inside the memo for it
    // to stay.
    const Case cases[] = {
        {"80 per cent inside stays", 0.8, 75, 2},
        {"50 per cent inside goes", 0.5, 75, 1},
        {"50 per cent with threshold 40 stays", 0.5, 40, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The second line starts one pitch down, so the memo reaches exactly the wanted share into
        // it. For 0.8 that is 4.17 + 2.54, about 6.7 mm.
        TQXReportMemo *m = NewMemo("Hello\r\nworld", 100, float(kPitch + c.visibleShare * extent));
        m->SetCullThreshold(c.threshold);
        m->RecalcLayout();
        EXPECT_EQ(m->TextBlockList().Count(), c.blocks);
        // The same share of a lone line.
        TQXReportMemo *one = NewMemo("Hello world", 100, float(c.visibleShare * extent));
        one->SetCullThreshold(c.threshold);
        one->RecalcLayout();
        // Without the full first line there is one block fewer, so a culled lone line leaves the
        // memo with none.
        EXPECT_EQ(one->TextBlockList().Count(), c.blocks - 1);
        // Culling takes away the block only; the broken lines still list the text.
        EXPECT_EQ(one->TextLines(), std::vector<std::string>{"Hello world"});
    }
}

TEST_F(MemoTest, StretchesTheRunTimeLayout) {
    TQXReportMemo *m = NewMemo("Hello\r\nworld", 100, 3);
    m->TextAlignment()->SetTopMargin(0.5f);
    m->TextAlignment()->SetBottomMargin(0.25f);
    // Stretching changes the run-time layout, so that layout has to exist before RecalcLayout.
    m->CreateRTLayout();
    m->SetStretchMode(TQXReportStretchMode::smActualHeight);
    m->RecalcLayout();
    // Each line counts with its spacing, the last one too, and the margins add 0.5 + 0.25. Two
    // lines make about 9.09 mm out of the 3 mm of the design.
    EXPECT_NEAR(m->RTLayout()->Height(), 2 * (kHeight + kDescender + 1) + 0.75, kTolerance);
    // The design height must stay, or the next print would start from a stretched memo.
    EXPECT_EQ(m->Layout()->Height(), 3);
    EXPECT_EQ(m->TextBlockList().Count(), 2); // no culling while stretching

    TQXReportMemo *one = NewMemo("Hello world", 100, 3);
    one->TextAlignment()->SetTopMargin(0.5f);
    one->TextAlignment()->SetBottomMargin(0.25f);
    one->CreateRTLayout();
    one->SetStretchMode(TQXReportStretchMode::smActualHeight);
    one->RecalcLayout();
    EXPECT_NEAR(one->RTLayout()->Height(), kHeight + kDescender + 1 + 0.75, kTolerance);
    ExpectBlocks(*one, {{"Hello world", 1, 0.5}});

    // Stretching keeps word wrap on.
    m->SetOptions({TQXReportMemoOption::moDisableWordWrap, TQXReportMemoOption::moHideZeros});
    // The option is dropped while the other one in the same call is kept.
    EXPECT_EQ(m->Options(), TQXReportMemoOptions{TQXReportMemoOption::moHideZeros});
}

TEST_F(MemoTest, Markup) {
    struct Expected {
        std::string text;
        double left;
        std::string font;
        TQXReportColor fg;
        TQXReportColor bg;
        std::string url; // empty: not a link block
    };
    struct Case {
        const char *name;
        std::string text;
        std::vector<Expected> blocks;
    };
    // Where the second block starts when the first one is "Hello ": the left margin plus that
    // width.
    const double hello = 1 + WidthMM("Hello ");
    // A change of style starts a new block on the same line, and a closing tag brings the former
    // style back, as "world" after the closed font tag is black without a background again. Tag
    // names work in either case, so "<i>" is closed by "</I>".
    const Case cases[] = {
        {"bold in the middle",
         "Hello <b>bold</b> world",
         {{"Hello ", 1, "LiberationSans", clBlack, clNone, ""},
          // Bold text is still measured with the regular font.
          {"bold", hello, "LiberationSans-Bold", clBlack, clNone, ""},
          {" world", hello + WidthMM("bold"), "LiberationSans", clBlack, clNone, ""}}},
        {"bold italic, upper case tags",
         "<B><i>Hello</I></b>",
         {{"Hello", 1, "LiberationSans-BoldItalic", clBlack, clNone, ""}}},
        {"link in link colour",
         "Hello <a href=\"http://x.org/?a=1\">world</a>",
         {{"Hello ", 1, "LiberationSans", clBlack, clNone, ""},
          {"world", hello, "LiberationSans", clBlue, clNone, "http://x.org/?a=1"}}},
        {"font colour wins over the link colour",
         "<FONT color=#00ff00 bgcolor='#abc'><a href=x>Hello</a></font>world",
         {{"Hello", 1, "LiberationSans", 0x00FF00, 0xAABBCC, "x"},
          {"world", 1 + WidthMM("Hello"), "LiberationSans", clBlack, clNone, ""}}},
        {"unknown tags are ignored, unclosed tag dropped",
         "<p>Hello</p> <b",
         {{"Hello", 1, "LiberationSans", clBlack, clNone, ""},
          {" ", 1 + WidthMM("Hello"), "LiberationSans", clBlack, clNone, ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Wide enough: lines are broken before the markup is read, tags included.
        TQXReportMemo *m = NewMemo(c.text, 300, 20);
        m->SetOptions({TQXReportMemoOption::moAllowHTML});
        m->RecalcLayout();
        // A second line would shift the left positions, which are all reckoned on one line.
        ASSERT_EQ(m->TextLines().size(), 1u);
        const TQXTextBlockList &blocks = m->TextBlockList();
        ASSERT_EQ(blocks.Count(), int(c.blocks.size()));
        for (int i = 0; i < blocks.Count(); ++i) {
            SCOPED_TRACE(i);
            const Expected &e = c.blocks[size_t(i)];
            EXPECT_EQ(blocks[i]->Text, e.text);
            EXPECT_NEAR(blocks[i]->Pos.Left, e.left, kTolerance);
            // The width comes from the regular font for bold text too, in keeping with where the
            // next block starts.
            EXPECT_NEAR(blocks[i]->Width, WidthMM(e.text), kTolerance);
            EXPECT_EQ(blocks[i]->FontName, e.font);
            EXPECT_EQ(blocks[i]->FGColor, e.fg);
            EXPECT_EQ(blocks[i]->BGColor, e.bg);
            const auto *link = dynamic_cast<const TQXHTTPTextBlock *>(blocks[i]);
            // The class of the block must agree with the case: a link block exactly where an
            // address is expected.
            EXPECT_EQ(link != nullptr, !e.url.empty());
            if (link != nullptr) {
                EXPECT_EQ(link->URL, e.url);
            }
        }
    }
}

TEST_F(MemoTest, UnseenLayoutKeepsHeightsAndErrors) {
    using S = TQXReportStretchMode;
    struct Case {
        const char *name;
        std::string text;
        S stretch;
        TQXReportMemoOptions options;
    };
    // Has a hard break and, at 30 mm width, soft breaks as well, so both kinds count towards the
    // height.
    const std::string longText = "Hello world Hello world\r\nHello world Hello world Hello";
    const Case cases[] = {
        {"fixed height", longText, S::smDontStretch, {}},
        {"actual height", longText, S::smActualHeight, {}},
        {"stretch only", longText, S::smActualHeightStretchOnly, {}},
        {"shrink only", "Hello", S::smActualHeightShrinkOnly, {}},
        {"max height", longText, S::smMaxHeight, {}},
        {"markup",
         "<b>Hello</b> world Hello world",
         S::smActualHeight,
         {TQXReportMemoOption::moAllowHTML}},
        {"no word wrap", longText, S::smDontStretch, {TQXReportMemoOption::moDisableWordWrap}},
        {"empty", "", S::smActualHeight, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        float heights[2] = {};
        // The visible layout runs first and gives the reference. The flag is also the index, so
        // heights[0] is the visible result and heights[1] the unseen one.
        for (bool unseen : {false, true}) {
            // The switch belongs to the report and not to one memo, so it stays on until it is set
            // back.
            SetMemoTextUnseen(report, unseen);
            TQXReportMemo *m = NewMemo(c.text, 30, 12);
            m->SetOptions(c.options);
            m->SetStretchMode(c.stretch);
            m->CreateRTLayout();
            m->RecalcLayout();
            heights[unseen] = m->RTLayout()->Height();
            // Only with a fixed height and no options does the test insist that no blocks are
            // made. In the other cases it is the height that counts, and blocks may be made on the
            // way to it.
            if (unseen && c.stretch == S::smDontStretch && c.options.Empty()) {
                EXPECT_EQ(m->TextBlockList().Count(), 0);
            }
        }
        EXPECT_EQ(heights[0], heights[1]);
    }
    // A font the cache does not know fails as it would with the text laid out.
    memo->Font()->SetName("NoSuchFontAnywhere");
    // The loop ended with unseen switched on, so this checks that the shortcut does not swallow
    // the font error.
    EXPECT_THROW_MSG(memo->RecalcLayout(), EReportFontNotFound,
                     "Font not found: \"NoSuchFontAnywhere\"");
    // Without word wrap no line is measured for breaking, so the error has to come from another
    // step and still must not get lost.
    memo->SetOptions({TQXReportMemoOption::moDisableWordWrap});
    EXPECT_THROW(memo->RecalcLayout(), EReportFontNotFound);

    // Back to normal, the same memo must lay out its text again; the earlier failures and the
    // unseen runs leave nothing behind.
    SetMemoTextUnseen(report, false);
    memo->Font()->SetName("LiberationSans");
    memo->RecalcLayout();
    EXPECT_EQ(memo->TextBlockList().Count(), 1);
}

TEST_F(MemoTest, UnknownFont) {
    memo->Font()->SetName("NoSuchFontAnywhere");
    EXPECT_THROW_MSG(memo->RecalcLayout(), EReportFontNotFound,
                     "Font not found: \"NoSuchFontAnywhere\"");
    // Measuring directly raises the same error as the layout does.
    EXPECT_THROW_MSG(memo->TextWidth("x"), EReportFontNotFound,
                     "Font not found: \"NoSuchFontAnywhere\"");
    // With word wrap off the error comes from the block measurement.
    memo->SetOptions({TQXReportMemoOption::moDisableWordWrap});
    EXPECT_THROW(memo->RecalcLayout(), EReportFontNotFound);
    // A layout that fails must not leave half-finished blocks for an exporter to pick up.
    EXPECT_EQ(memo->TextBlockList().Count(), 0);
}

TEST_F(MemoTest, FontComesFromTheBand) {
    page->Font()->SetName("LiberationSerif"); // the page's font reaches the band
    page->Font()->SetSize(14);
    // Created without NewMemo on purpose, as that would set a font and end the link to the band.
    auto *m = new TQXReportMemo(band);
    EXPECT_TRUE(m->UseParentFont());
    EXPECT_EQ(m->Font()->Name(), "LiberationSerif");
    EXPECT_EQ(m->Font()->Size(), 14);

    page->Font()->SetSize(16); // the band tells its children
    EXPECT_EQ(m->Font()->Size(), 16);

    // Changing one property of the memo's own font is enough to stop it following the band, so the
    // later 18 does not reach it.
    m->Font()->SetSize(8);
    EXPECT_FALSE(m->UseParentFont());
    page->Font()->SetSize(18);
    EXPECT_EQ(m->Font()->Size(), 8);

    // Turning the link on again takes over the band's present font at once, without waiting for
    // its next change.
    m->SetUseParentFont(true);
    EXPECT_EQ(m->Font()->Size(), 18);
    EXPECT_TRUE(m->UseParentFont());
}

TEST_F(MemoTest, ParseTextFindsBracketedExpressions) {
    struct Case {
        const char *text;
        std::vector<int32_t> positions;
        std::vector<bool> parsed;
    };
    // A position counts from 1 and names the character after the "[": in "a [1+2] b" the bracket
    // is the third character, so the expression is at 4. Empty or unmatched brackets keep an entry
    // with a null node, so users of the list have to check for null.
    const Case cases[] = {
        {"no brackets", {}, {}},
        {"a [1+2] b", {4}, {true}},
        {"x [] y", {4}, {false}},
        {"[1] [2", {2, 6}, {true, false}}, // an unmatched "[" gives an empty expression
    };
    TQXExpressionParser parser;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        memo->SetText(c.text);
        memo->ParseText(parser);
        const auto &nodes = memo->ExpressionNodes();
        ASSERT_EQ(nodes.size(), c.positions.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(nodes[i].Position, c.positions[i]);
            EXPECT_EQ(nodes[i].Node != nullptr, c.parsed[i]);
        }
    }
    memo->SetText("[1 +]");
    // A broken expression between proper brackets raises, unlike an empty one, which just gets no
    // node.
    EXPECT_THROW(memo->ParseText(parser), EExprParser);
}

// Adds what printing needs: a band without an owner that takes the copies, and a parser. The band
// belongs to the derived class and is destroyed before the report, so the copies go before the
// design memo they refer to.
class MemoCopyTest : public MemoTest {
protected:
    // Prints the design memo once more and returns the copy.
    TQXReportCustomMemo *Print() {
        // For memos that must give a copy; tests that expect none call PrepareObject themselves.
        auto *copy = dynamic_cast<TQXReportCustomMemo *>(memo->PrepareObject(rtBand.get()));
        EXPECT_NE(copy, nullptr);
        return copy;
    }
    std::unique_ptr<TQXReportDataBand> rtBand = std::make_unique<TQXReportDataBand>(nullptr);
    TQXExpressionParser parser;
};

TEST_F(MemoCopyTest, ExpandsExpressions) {
    struct Case {
        const char *text;
        TQXReportMemoOptions options;
        const char *expanded;
    };
    // Brackets without a usable expression stay in the text as they are. A comparison gives a
    // truth value that prints as "True".
    const Case cases[] = {
        {"[1+2] and [1+2]", {}, "3 and 3"},
        {"['a' + 'b']!", {}, "ab!"},
        {"keep [ this", {}, "keep [ this"},
        {"empty [] stays", {}, "empty [] stays"},
        {"[1+2] raw", {TQXReportMemoOption::moDisableExpressions}, "[1+2] raw"},
        {"[1 = 1]", {}, "True"},
        {"a [2*3] b", {}, "a 6 b"},
        // Each part is replaced wherever it occurs, also inside earlier values.
        {"[2*3][1+2][2*3]", {}, "636"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        memo->SetText(c.text);
        memo->SetOptions(c.options);
        // The expressions come from ParseText, so it has to run after each change of the text and
        // before the print.
        memo->ParseText(parser);
        TQXReportCustomMemo *copy = Print();
        EXPECT_EQ(copy->Text(), c.expanded);
        EXPECT_EQ(copy->SourceMemo(), memo);
        // Expanding works on the copy; the design text keeps its brackets for the next record.
        EXPECT_EQ(memo->Text(), c.text);
    }
}

TEST_F(MemoCopyTest, ExpandsTheCurrentTextWithTheParsedExpressions) {
    // The parsed expressions are found by their position in the text as it is when printed.
    memo->SetText("[1+2]");
    memo->ParseText(parser);
    EXPECT_EQ(Print()->Text(), "3");
    memo->SetText("[2+2] y");
    // The stored expression belongs to position 2, where the new text also has a bracket, so
    // "[2+2]" is replaced by the old value 3.
    EXPECT_EQ(Print()->Text(), "3 y");
    memo->SetText("y [1+2]");
    // The bracket's content now starts at position 4, for which nothing was parsed, so the text
    // stays as it is until ParseText runs again.
    EXPECT_EQ(Print()->Text(), "y [1+2]");
    memo->ParseText(parser);
    EXPECT_EQ(Print()->Text(), "y 3");
    memo->SetText("[5] [6]");
    memo->ParseText(parser);
    EXPECT_EQ(Print()->Text(), "5 6");
    memo->SetText("[7]");
    // Position 2 still carries the expression 5 from the former text, and the one at position 6
    // lies beyond the end of "[7]" and is passed over.
    EXPECT_EQ(Print()->Text(), "5");
}

TEST_F(MemoCopyTest, UnseenCopiesFailWhereLaidOutCopiesWould) {
    using O = TQXReportMemoOption;
    memo->RecalcLayout(); // the run has measured LiberationSans at this size
    const std::string unknown = "NoSuchFontAnywhere";
    struct Case {
        const char *name;
        std::string text;
        std::string font;
        float width;
        TQXReportMemoOptions options;
    };
    // The cases vary whether a layout would get as far as the font at all: no width, no text or a
    // hidden zero may stop it before. The expected answer is not written down but taken from the
    // seen run.
    const Case cases[] = {
        {"measured font", "[1+2] items", "LiberationSans", 50, {}},
        {"unknown font", "[1+2] items", unknown, 50, {}},
        {"no word wrap", "[1+2] items", unknown, 50, {O::moDisableWordWrap}},
        {"no width", "[1+2] items", unknown, 0, {}},
        {"no width, no word wrap", "[1+2] items", unknown, 0, {O::moDisableWordWrap}},
        {"empty text", "", unknown, 50, {}},
        {"zero hidden", "[1-1]", unknown, 50, {O::moHideZeros}},
    };
    // Whether printing the memo once more and laying the copy out raises the font error.
    const auto fails = [&](bool unseen, TQXReportCustomMemo *&copy) {
        // Each call prints afresh under the given setting. The copy goes out through the
        // parameter, so after the second call it is the unseen one.
        SetMemoTextUnseen(report, unseen);
        copy = dynamic_cast<TQXReportCustomMemo *>(memo->PrepareObject(rtBand.get()));
        // No copy, or one that is hidden, would not be laid out, so it counts as a print that
        // cannot fail.
        if (copy == nullptr || !copy->Visible())
            return false;
        try {
            copy->RecalcLayout();
        } catch (const EReportFontNotFound &) {
            return true;
        }
        return false;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        memo->SetText(c.text);
        memo->Font()->SetName(c.font);
        memo->Layout()->SetWidth(c.width);
        memo->SetOptions(c.options);
        memo->ParseText(parser);
        TQXReportCustomMemo *copy = nullptr;
        const bool laidOut = fails(false, copy);
        // Skipping work in an unseen pass must not move an error to a later pass, so both settings
        // have to agree on whether the font fails.
        EXPECT_EQ(fails(true, copy), laidOut);
        // For a font already measured at this size the unseen print may skip the copy altogether,
        // and here it must. With the unknown font the outcome depends on the case, so only the
        // agreement above is checked.
        if (c.font != unknown) {
            EXPECT_EQ(copy, nullptr); // nothing to lay out, nothing that could fail
        }
    }
    // Later prints from this report would otherwise stay unseen.
    SetMemoTextUnseen(report, false);
}

TEST_F(MemoCopyTest, CopyHoldsWhatAssignGives) {
    // Every property a copy takes from its design memo, each away from its default.
    memo->SetText("[1+2] items");
    memo->SetCullThreshold(40);
    memo->SetLineSpacing(2.5f);
    memo->SetLinkColor(clRed);
    memo->TextAlignment()->SetHorizontal(TQXReportHorzTextAlignment::taCentered);
    memo->TextAlignment()->SetVertical(TQXReportVertTextAlignment::tlBottom);
    memo->TextAlignment()->SetLeftMargin(3);
    memo->TextAlignment()->SetTopMargin(2);
    memo->SetOptions({TQXReportMemoOption::moDisableWordWrap, TQXReportMemoOption::moHideZeros});
    memo->SetStretchMode(TQXReportStretchMode::smActualHeight); // after the options
    memo->SetVisibleExpr("1 = 1");
    memo->Frame()->SetWidth(3);
    memo->Frame()->SetColor(clGreen);
    memo->Layout()->SetLeft(7);
    // Differs from the memo's own font, so the two rounds below can tell a font of the memo's own
    // from one taken from the band.
    band->Font()->SetName("LiberationSerif");
    // The own font comes first, because changing a font property ends the link to the band and the
    // second round turns that link on again.
    for (const bool parentFont : {false, true}) {
        SCOPED_TRACE(parentFont);
        if (parentFont)
            memo->SetUseParentFont(true);
        else
            memo->Font()->SetColor(clBlue);
        memo->ParseText(parser);
        TQXReportCustomMemo *copy = Print();
        // The reference is built with Assign, so a property that printing copies in its own way
        // but forgets shows up as a difference.
        auto *expected = new TQXReportMemo(rtBand.get());
        expected->Assign(*memo);
        // Checked against the expanded text, since expansion is a step of printing.
        EXPECT_EQ(copy->Text(), "3 items");
        EXPECT_TRUE(copy->Equals(expected));
        EXPECT_EQ(copy->ClassType(), memo->ClassType());
        EXPECT_EQ(copy->CullThreshold(), expected->CullThreshold());
        EXPECT_EQ(copy->LineSpacing(), expected->LineSpacing());
        EXPECT_EQ(copy->LinkColor(), expected->LinkColor());
        EXPECT_EQ(copy->Options(), expected->Options());
        // The option was set before the stretch mode, yet it is gone here: a memo that stretches
        // has to wrap its words.
        EXPECT_FALSE(copy->Options().Contains(TQXReportMemoOption::moDisableWordWrap));
        EXPECT_EQ(copy->StretchMode(), expected->StretchMode());
        EXPECT_EQ(copy->UseParentFont(), expected->UseParentFont());
        EXPECT_EQ(copy->Font()->Name(), expected->Font()->Name());
        EXPECT_EQ(copy->Font()->Size(), expected->Font()->Size());
        EXPECT_EQ(copy->Font()->Color(), expected->Font()->Color());
        const TQXReportTextAlignment &a = *copy->TextAlignment();
        const TQXReportTextAlignment &b = *expected->TextAlignment();
        EXPECT_EQ(a.Horizontal(), b.Horizontal());
        EXPECT_EQ(a.Vertical(), b.Vertical());
        EXPECT_EQ(a.LeftMargin(), b.LeftMargin());
        EXPECT_EQ(a.TopMargin(), b.TopMargin());
        EXPECT_EQ(copy->SourceMemo(), memo);
        // The way back from a printed copy to its design memo.
        EXPECT_EQ(copy->DesignSource(), memo);
        ASSERT_NE(copy->RTLayout(), nullptr);
        // The run-time layout starts from the design position set above.
        EXPECT_EQ(copy->RTLayout()->Left(), 7);
        // The copy's own font changes are its own, as on a copy made by Assign.
        copy->Font()->SetSize(30);
        // A changed size makes the font the copy's own, in the round with the band's font too. If
        // copies and design memo share a font object, the first change has to part them, or one
        // copy would alter the others.
        EXPECT_FALSE(copy->UseParentFont());
        EXPECT_NE(memo->Font()->Size(), 30);
    }
}

TEST_F(MemoCopyTest, HidesZeros) {
    // A text that reads as the number zero is hidden however many digits it is written with, while
    // an empty text is not taken for a zero.
    const std::pair<const char *, bool> cases[] = {{"0", false},   {"0.0", false}, {"00", false},
                                                   {"0.01", true}, {"x", true},    {"", true}};
    memo->SetOptions({TQXReportMemoOption::moHideZeros});
    for (const auto &[text, visible] : cases) {
        SCOPED_TRACE(text);
        memo->SetText(text);
        // A hidden memo still gives a copy; only its Visible flag is off.
        EXPECT_EQ(Print()->Visible(), visible);
    }
}

TEST_F(MemoCopyTest, SuppressesRepeatedTexts) {
    memo->SetOptions({TQXReportMemoOption::moSuppressRepeated});
    std::vector<bool> visible;
    // Each text is compared with the one before it and not with all earlier ones: the second "A"
    // is hidden, but the last is shown because "B" came in between.
    for (const char *text : {"A", "A", "B", "A"}) {
        memo->SetText(text);
        visible.push_back(Print()->Visible());
    }
    EXPECT_EQ(visible, (std::vector<bool>{true, false, true, true}));
    // The last text is kept on the design memo, since each print makes a new copy that could not
    // remember it.
    EXPECT_EQ(memo->LastText(), "A");

    // A hidden zero does not become the last text.
    memo->SetOptions({TQXReportMemoOption::moSuppressRepeated, TQXReportMemoOption::moHideZeros});
    memo->SetText("0");
    EXPECT_FALSE(Print()->Visible());
    // Had the hidden "0" been stored, a following "A" would no longer count as a repeat.
    EXPECT_EQ(memo->LastText(), "A");
}

TEST_F(MemoCopyTest, AggregatesRestartAfterEachPrint) {
    // The parser is told here which groups of built-in functions it may use; count belongs to the
    // aggregates.
    TBuiltInCategories all;
    all.Include(TBuiltInCategory::bcAggregate);
    parser.SetBuiltIns(all);
    memo->SetText("n=[count]");
    memo->ParseText(parser);
    ASSERT_EQ(memo->ExpressionNodes().size(), 1u);

    // Stands for two records read before the print, so the count reaches 2; printing sets it back,
    // and one more record gives 1.
    memo->UpdateAggregates();
    memo->UpdateAggregates();
    EXPECT_EQ(Print()->Text(), "n=2");
    memo->UpdateAggregates();
    EXPECT_EQ(Print()->Text(), "n=1");

    // The print before this still reset the count, so the first result is 1 again. From then on
    // printing leaves it alone, and the next record brings it to 2.
    memo->SetOptions({TQXReportMemoOption::moNoResetAggregateOnPrint});
    memo->UpdateAggregates();
    EXPECT_EQ(Print()->Text(), "n=1");
    memo->UpdateAggregates();
    EXPECT_EQ(Print()->Text(), "n=2");

    // An aggregate nested in a later expression is updated as well.
    memo->SetOptions({});
    // The second expression is no bare aggregate: count is an operand inside a sum. After one
    // record it is 1, so the sum prints 11.
    memo->SetText("[1] [10+count]");
    memo->ParseText(parser);
    memo->UpdateAggregates();
    EXPECT_EQ(Print()->Text(), "1 11");
}

TEST_F(MemoCopyTest, InvisibleOrOffBandMemosGiveNoCopy) {
    memo->SetVisible(false);
    EXPECT_EQ(memo->PrepareObject(rtBand.get()), nullptr);
    auto *onPage = new TQXReportMemo(page);
    // The memo is visible but sits directly on the page, and without a band around it there is
    // nothing to print it with.
    EXPECT_EQ(onPage->PrepareObject(rtBand.get()), nullptr);
}

TEST_F(MemoTest, DesignKeys) {
    memo->SetText("Total: [1+1]");
    memo->SetCullThreshold(60);
    memo->SetLineSpacing(0.5f);
    memo->SetLinkColor(clRed);
    memo->SetOptions({TQXReportMemoOption::moAllowHTML, TQXReportMemoOption::moHideZeros});
    memo->TextAlignment()->SetHorizontal(TQXReportHorzTextAlignment::taCentered);
    memo->TextAlignment()->SetBottomMargin(2);

    TQXReportJSONStreamer writer(nullptr);
    writer.SetJSON(new TJSONData(TJSONData::object()));
    // Writes the changed memo out and reads the result into a new one further down, so both the
    // key names and the way back are covered.
    memo->WriteElement(writer, nullptr);
    const TJSONData &json = *writer.JSON();
    EXPECT_EQ(json["Text"], "Total: [1+1]");
    EXPECT_EQ(json["CullThreshold"], 60);
    // NewMemo gave the memo a font of its own, so this is false and the font's name has to be
    // stored.
    EXPECT_EQ(json["UseParentFont"], false);
    EXPECT_EQ(json["FontName"], "LiberationSans");
    EXPECT_EQ(json["LinkColor"], clRed);
    // The options come out in a fixed order, not in the order they were given above, so the same
    // set always gives the same text.
    EXPECT_EQ(json["Options"], "moHideZeros,moAllowHTML");
    EXPECT_EQ(json["TextAlignment"]["Horizontal"], "taCentered");

    TQXReportJSONStreamer reader(nullptr);
    // The reader gets a copy, because json refers to the data that the writer still holds.
    reader.SetJSON(new TJSONData(json));
    auto *loaded = new TQXReportMemo(band);
    loaded->ReadElement(reader);
    EXPECT_EQ(loaded->Text(), "Total: [1+1]");
    EXPECT_EQ(loaded->CullThreshold(), 60);
    EXPECT_FALSE(loaded->UseParentFont());
    EXPECT_EQ(loaded->Font()->Name(), "LiberationSans");
    EXPECT_EQ(loaded->LineSpacing(), 0.5f);
    EXPECT_EQ(loaded->LinkColor(), clRed);
    EXPECT_EQ(loaded->Options(), memo->Options());
    EXPECT_EQ(loaded->TextAlignment()->Horizontal(), TQXReportHorzTextAlignment::taCentered);
    EXPECT_EQ(loaded->TextAlignment()->BottomMargin(), 2);
}

TEST_F(MemoTest, ReadingDefaultsAndParentFont) {
    TQXReportJSONStreamer reader(nullptr);
    // Holds a font next to UseParentFont, a blank after a comma and an option name that does not
    // exist, and leaves several keys out.
    reader.SetJSON(new TJSONData(TJSONData::parse(R"({"Name":"M","UseParentFont":true,
        "FontName":"Ignored","FontSize":30,"Options":"moHideZeros, moSuppressRepeated,bogus"})")));
    auto *loaded = new TQXReportMemo(band);
    loaded->ReadElement(reader);
    EXPECT_TRUE(loaded->UseParentFont());
    // With the parent font on, the stored name and size lose against the band's; otherwise the
    // memo would drop its link to the band while it is read.
    EXPECT_EQ(loaded->Font()->Name(), band->Font()->Name());
    EXPECT_EQ(loaded->Font()->Size(), band->Font()->Size());
    // The blank is skipped and the unknown name is passed over without an error, so the known
    // options still arrive.
    EXPECT_EQ(loaded->Options(), (TQXReportMemoOptions{TQXReportMemoOption::moHideZeros,
                                                       TQXReportMemoOption::moSuppressRepeated}));
    // From here on the keys were absent, so the memo must keep the defaults it was created with.
    EXPECT_EQ(loaded->Text(), "");
    EXPECT_EQ(loaded->CullThreshold(), 75);
    EXPECT_EQ(loaded->LineSpacing(), 1.0f);
    EXPECT_EQ(loaded->LinkColor(), clBlue);
}

} // namespace
} // namespace qx
