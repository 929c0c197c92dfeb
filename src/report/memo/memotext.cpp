/*
 * Stores a memo's positioned text blocks and runs the geometry passes that drop blocks past the
 * bottom edge and shift lines vertically or horizontally. No record is kept of which blocks form a
 * line: the alignment passes find lines again by comparing Pos.Top of neighbouring blocks for
 * exact equality, so the blocks of one line must carry the identical value. Vertical alignment
 * writes one top to a whole line, which keeps its blocks together for the horizontal pass.
 */
#include "report/memo/memotext.h"

#include "core/exception.h"

#include <algorithm>

namespace qx {

// Takes ownership. Blocks in FRest keep their address when the vector grows, since only the owning
// pointers move.
TQXTextBlock *TQXTextBlockList::Add(std::unique_ptr<TQXTextBlock> block) {
    if (HasFirst()) {
        FRest.push_back(std::move(block));
        return FRest.back().get();
    }
    FFirst = std::move(block);
    return FFirst.get();
}

TQXTextBlock *TQXTextBlockList::AddPlain() {
    if (HasFirst())
        return Add(std::make_unique<TQXTextBlock>());
    // The first block is built inside the list without its own heap allocation, so the returned
    // pointer refers into the list object itself.
    return &FInline.emplace();
}

void TQXTextBlockList::Delete(int index) {
    CheckListIndex(index, Count());
    if (index > 0) {
        FRest.erase(FRest.begin() + (index - 1));
        return;
    }
    FInline.reset();
    FFirst.reset();
    // Moves the next block into the first slot. Count and Items rely on that slot being filled
    // whenever FRest holds blocks; otherwise Items(0) would return null.
    if (!FRest.empty()) {
        FFirst = std::move(FRest.front());
        FRest.erase(FRest.begin());
    }
}

void TQXTextBlockList::Clear() {
    FInline.reset();
    FFirst.reset();
    FRest.clear();
}

namespace {

// [First, End) index range of one line of blocks.
struct TLine {
    int First;
    int End;
};

// Tops 0, 0, 5 give the lines [0, 2) and [2, 3).
std::vector<TLine> SplitLines(const TQXTextBlockList &blocks) {
    std::vector<TLine> lines;
    for (int i = 0; i < blocks.Count(); ++i) {
        if (lines.empty() || blocks[i]->Pos.Top != blocks[lines.back().First]->Pos.Top)
            lines.push_back({i, i + 1});
        else
            lines.back().End = i + 1;
    }
    return lines;
}

// Height plus descender of a line's last block.
float LineExtent(const TQXTextBlockList &blocks, const TLine &line) {
    const TQXTextBlock *last = blocks[line.End - 1];
    return last->Height + last->Descender;
}

void SetLineTop(const TQXTextBlockList &blocks, const TLine &line, float top) {
    for (int i = line.First; i < line.End; ++i)
        blocks[i]->Pos.Top = top;
}

// With y = 2, spacing 1 and three lines of extent 4, the tops become 2, 7 and 12.
void StackDownwards(const TQXTextBlockList &blocks, const std::vector<TLine> &lines, float y,
                    float lineSpacing) {
    for (const TLine &line : lines) {
        SetLineTop(blocks, line, y);
        y += lineSpacing + LineExtent(blocks, line);
    }
}

float LineWidth(const TQXTextBlockList &blocks, const TLine &line) {
    float sum = 0;
    for (int i = line.First; i < line.End; ++i)
        sum += blocks[i]->Width;
    return sum;
}

void PlaceFrom(const TQXTextBlockList &blocks, const TLine &line, float x, float gap) {
    for (int i = line.First; i < line.End; ++i) {
        blocks[i]->Pos.Left = x;
        x += blocks[i]->Width + gap;
    }
}

void AlignLine(const TQXTextBlockList &blocks, const TLine &line,
               const TQXReportTextAlignment &alignment, float width) {
    switch (alignment.Horizontal()) {
    case TQXReportHorzTextAlignment::taLeftJustified:
        // Shifts the positions the blocks already have, so a second run would add the margin
        // again; the other cases compute Left afresh.
        for (int i = line.First; i < line.End; ++i)
            blocks[i]->Pos.Left += alignment.LeftMargin();
        break;
    case TQXReportHorzTextAlignment::taRightJustified: {
        float x = width - alignment.RightMargin();
        // Works back from the right edge: width 100, margin 5 and block widths 20 and 10 put the
        // last block at 85 and the first at 65.
        for (int i = line.End - 1; i >= line.First; --i) {
            x -= blocks[i]->Width;
            blocks[i]->Pos.Left = x;
        }
        break;
    }
    case TQXReportHorzTextAlignment::taCentered:
        // Margins play no part here, and a line wider than the memo starts at 0 instead of a
        // negative offset.
        PlaceFrom(blocks, line, std::max(0.0f, (width - LineWidth(blocks, line)) / 2), 0);
        break;
    // The free space goes between blocks, not between words: width 100, margins of 5 and three
    // blocks totalling 60 give a gap of 15.
    case TQXReportHorzTextAlignment::taWidth: {
        const int count = line.End - line.First;
        // A lone block has no gap to spread; it starts at the left margin.
        const float gap = count < 2 ? 0
                                    : (width - alignment.LeftMargin() - alignment.RightMargin() -
                                       LineWidth(blocks, line)) /
                                          float(count - 1);
        PlaceFrom(blocks, line, alignment.LeftMargin(), gap);
        break;
    }
    }
}

} // namespace

void CullTextOutOfBounds(TQXTextBlockList &blocks, float height, int cullThreshold) {
    // Backwards, so that a deletion does not shift the indexes still to be visited.
    for (int i = blocks.Count() - 1; i >= 0; --i) {
        const TQXTextBlock *block = blocks[i];
        // At height 10 and threshold 75, a block of extent 4 goes at top 8 (50 per cent visible)
        // but stays at top 7 (75). A zero extent cannot reach the division, because such a block
        // does not cross the edge.
        const float extent = block->Height + block->Descender;
        if (block->Pos.Top >= height) {
            blocks.Delete(i);
        } else if (block->Pos.Top + extent > height &&
                   (height - block->Pos.Top) / extent * 100 < float(cullThreshold)) {
            blocks.Delete(i);
        }
    }
}

void AlignTextVertically(TQXTextBlockList &blocks, const TQXReportTextAlignment &alignment,
                         float height, float lineSpacing) {
    // Blocks are built top-aligned without a margin: the usual case needs no pass.
    if (alignment.Vertical() == TQXReportVertTextAlignment::tlTop && alignment.TopMargin() == 0)
        return;
    // The index ranges stay valid while tops change, as nothing is added or deleted below.
    const std::vector<TLine> lines = SplitLines(blocks);
    if (lines.empty())
        return;
    switch (alignment.Vertical()) {
    case TQXReportVertTextAlignment::tlTop:
        StackDownwards(blocks, lines, alignment.TopMargin(), lineSpacing);
        break;
    case TQXReportVertTextAlignment::tlBottom: {
        float y = height - LineExtent(blocks, lines.back()) - alignment.BottomMargin();
        for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
            SetLineTop(blocks, *line, y);
            y -= lineSpacing + LineExtent(blocks, *line);
        }
        break;
    }
    case TQXReportVertTextAlignment::tlCenter: {
        const TQXTextBlock *first = blocks[0];
        float total = first->Height + first->Descender;
        for (size_t i = 1; i < lines.size(); ++i) {
            const TQXTextBlock *start = blocks[lines[i].First];
            total += lineSpacing + start->Height + start->Descender;
        }
        // Text taller than the memo starts above it: height 20 and total 24 give -2.
        StackDownwards(blocks, lines, (height - total) / 2, lineSpacing);
        break;
    }
    }
}

void AlignTextHorizontally(TQXTextBlockList &blocks, const TQXReportTextAlignment &alignment,
                           float width) {
    if (alignment.Horizontal() == TQXReportHorzTextAlignment::taLeftJustified &&
        alignment.LeftMargin() == 0)
        return;
    // Lines are taken one at a time: no list of them is needed here.
    for (int first = 0; first < blocks.Count();) {
        // AlignLine changes only Left, so comparing tops still finds the next line.
        int end = first + 1;
        while (end < blocks.Count() && blocks[end]->Pos.Top == blocks[first]->Pos.Top)
            ++end;
        AlignLine(blocks, {first, end}, alignment, width);
        first = end;
    }
}

} // namespace qx
