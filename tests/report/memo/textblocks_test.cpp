/*
 * Builds small lists of text blocks by hand, runs the list, culling and alignment functions on
 * them, and compares the block positions left behind. MakeBlocks turns rows of numbers into an
 * owning list, the function under test edits that list in place, and Tops or Lefts reads one
 * coordinate back in list order. Blocks that share a Top form one line, so the tables control line
 * structure through coordinates alone. No font or device is involved, which keeps the expected
 * numbers exact.
 */
#include "report/memo/memotext.h"

#include "core/exception.h"

#include <gtest/gtest.h>

#include <vector>

namespace qx {
namespace {

// Rows are written as {Top, Left, Width}, so the field order matters. The defaults give a block
// that is 4 + 1 = 5 high, the line height that the expected values below are worked out from.
struct BlockSpec {
    float Top;
    float Left;
    float Width;
    float Height = 4;
    float Descender = 1;
};

// The list takes ownership of each block through the moved pointer, and list order is the order of
// the specs.
TQXTextBlockList MakeBlocks(const std::vector<BlockSpec> &specs) {
    TQXTextBlockList list;
    for (const BlockSpec &s : specs) {
        auto block = std::make_unique<TQXTextBlock>();
        block->Pos.Top = s.Top;
        block->Pos.Left = s.Left;
        block->Width = s.Width;
        block->Height = s.Height;
        block->Descender = s.Descender;
        list.Add(std::move(block));
    }
    return list;
}

std::vector<float> Tops(const TQXTextBlockList &list) {
    std::vector<float> tops;
    for (int i = 0; i < list.Count(); ++i)
        tops.push_back(list[i]->Pos.Top);
    return tops;
}

std::vector<float> Lefts(const TQXTextBlockList &list) {
    std::vector<float> lefts;
    for (int i = 0; i < list.Count(); ++i)
        lefts.push_back(list[i]->Pos.Left);
    return lefts;
}

TEST(TextBlocks, ListIndexing) {
    TQXTextBlockList list = MakeBlocks({{0, 0, 1}});
    EXPECT_EQ(list.Count(), 1);
    // With one block the valid index is 0, so an index equal to Count() must already throw.
    EXPECT_THROW(list.Items(1), EListError);
    list.Delete(0);
    EXPECT_EQ(list.Count(), 0);
}

TEST(TextBlocks, DeletingKeepsTheOrderWhateverHoldsTheFirstBlock) {
    // The first block is held in the list itself when it is plain and made there.
    for (const bool plainFirst : {true, false}) {
        SCOPED_TRACE(plainFirst);
        TQXTextBlockList list;
        for (int i = 0; i < 4; ++i) {
            TQXTextBlock *block = i == 0 && plainFirst
                                      ? list.AddPlain()
                                      : list.Add(std::make_unique<TQXHTTPTextBlock>());
            block->Pos.Left = float(i);
        }
        // Checks that the first block really has the kind this round needs: the cast gives null
        // exactly when plainFirst is true. Without this, both rounds could exercise the same
        // storage.
        EXPECT_NE(dynamic_cast<TQXHTTPTextBlock *>(list[0]) == nullptr, !plainFirst);
        // Removing index 0 from {0, 1, 2, 3} leaves {1, 2, 3}, and removing index 1 of that drops
        // the 2. The next AddPlain call comes while the list is not empty, so its block has to go
        // to the end and not into the first place.
        list.Delete(0);
        EXPECT_EQ(Lefts(list), (std::vector<float>{1, 2, 3}));
        list.Delete(1);
        EXPECT_EQ(Lefts(list), (std::vector<float>{1, 3}));
        list.AddPlain()->Pos.Left = 4;
        EXPECT_EQ(Lefts(list), (std::vector<float>{1, 3, 4}));
        EXPECT_THROW(list.Delete(3), EListError);
        // After Clear the list must be usable again, with a new plain block as its first entry.
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        list.AddPlain()->Pos.Left = 5;
        EXPECT_EQ(Lefts(list), (std::vector<float>{5}));
    }
}

TEST(TextBlocks, CullsLinesByVisibleShare) {
    struct Case {
        const char *name;
        float top;
        int threshold;
        bool kept;
    };
    // Memo 10 mm high, blocks 5 mm high (height 4 + descender 1).
    const Case cases[] = {
        {"inside", 5, 75, true},
        {"80 per cent inside", 6, 75, true},
        {"exactly the threshold", 6.25f, 75, true},
        {"50 per cent inside", 7.5f, 75, false},
        {"50 per cent with threshold 50", 7.5f, 50, true},
        {"starts at the bottom edge", 10, 1, false},
        {"starts below", 12, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TQXTextBlockList list = MakeBlocks({{0, 0, 5}, {c.top, 0, 5}});
        // The visible share is (10 - top) / 5. A top of 6.25 leaves 3.75 / 5 = 75 per cent, which
        // is still kept because the threshold is inclusive, while 7.5 leaves 50 per cent and is
        // dropped at 75. The first block lies fully inside and must survive each case.
        CullTextOutOfBounds(list, 10, c.threshold);
        EXPECT_EQ(list.Count(), c.kept ? 2 : 1);
        EXPECT_EQ(list[0]->Pos.Top, 0);
    }
}

TEST(TextBlocks, VerticalAlignment) {
    struct Case {
        const char *name;
        TQXReportVertTextAlignment align;
        float topMargin;
        float bottomMargin;
        std::vector<float> tops;
    };
    // Two lines (two blocks, then one) 5 mm high, 1 mm spacing, memo 20 mm high.
    const Case cases[] = {
        {"top without margin", TQXReportVertTextAlignment::tlTop, 0, 0, {0, 0, 6}},
        {"top with margin", TQXReportVertTextAlignment::tlTop, 2, 0, {2, 2, 8}},
        {"bottom", TQXReportVertTextAlignment::tlBottom, 0, 1, {8, 8, 14}},
        {"center", TQXReportVertTextAlignment::tlCenter, 3, 3, {4.5f, 4.5f, 10.5f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TQXTextBlockList list = MakeBlocks({{0, 0, 5}, {0, 5, 5}, {6, 0, 5}});
        TQXReportTextAlignment alignment;
        alignment.SetVertical(c.align);
        alignment.SetTopMargin(c.topMargin);
        alignment.SetBottomMargin(c.bottomMargin);
        // The text runs from 0 to 11, with no spacing counted after the last line. Bottom gives 20
        // - 1 - 11 = 8, and center gives 3 + (20 - 3 - 3 - 11) / 2 = 4.5. The whole text moves by
        // one offset, so the second line stays 6 below the first.
        AlignTextVertically(list, alignment, 20, 1);
        EXPECT_EQ(Tops(list), c.tops);
    }
}

TEST(TextBlocks, HorizontalAlignment) {
    struct Case {
        const char *name;
        TQXReportHorzTextAlignment align;
        std::vector<BlockSpec> blocks;
        std::vector<float> lefts;
    };
    using H = TQXReportHorzTextAlignment;
    // Memo 50 mm wide, left margin 2, right margin 3.
    const Case cases[] = {
        {"left", H::taLeftJustified, {{0, 0, 10}, {0, 10, 5}}, {2, 12}},
        {"right", H::taRightJustified, {{0, 0, 10}, {0, 10, 5}}, {32, 42}},
        {"centered", H::taCentered, {{0, 0, 10}, {0, 10, 5}}, {17.5f, 27.5f}},
        {"centered line wider than the memo", H::taCentered, {{0, 0, 40}, {0, 40, 20}}, {0, 40}},
        {"width", H::taWidth, {{0, 0, 10}, {0, 10, 5}, {0, 15, 5}}, {2, 24.5f, 42}},
        {"width with a single block", H::taWidth, {{0, 0, 10}}, {2}},
        {"each line on its own", H::taRightJustified, {{0, 0, 10}, {6, 0, 20}}, {37, 27}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TQXTextBlockList list = MakeBlocks(c.blocks);
        TQXReportTextAlignment alignment;
        alignment.SetHorizontal(c.align);
        alignment.SetLeftMargin(2);
        alignment.SetRightMargin(3);
        // Right alignment starts a 15 wide line at 50 - 3 - 15 = 32. Centering uses the full width
        // without margins, (50 - 15) / 2 = 17.5, and a negative result becomes 0. Width alignment
        // shares the free 45 - 20 = 25 over two gaps of 12.5, so the second block starts at 2 + 10
        // + 12.5 = 24.5; a single block has no gap and stays at the left margin.
        AlignTextHorizontally(list, alignment, 50);
        EXPECT_EQ(Lefts(list), c.lefts);
    }
}

} // namespace
} // namespace qx
