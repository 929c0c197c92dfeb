// Laid-out text of a memo: positioned text blocks and the geometry passes over them
// (culling of lines that do not fit, vertical and horizontal alignment).
#pragma once

#include "core/exception.h"
#include "report/model/geometry.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {

// One positioned run of text, relative to the memo's top-left corner, in millimetres.
class TQXTextBlock {
public:
    virtual ~TQXTextBlock() = default;

    TQXReportPoint Pos;
    float Width = 0;
    float Height = 0;
    float Descender = 0;
    std::string Text;
    std::string FontName;
    TQXReportColor FGColor = clBlack;
    TQXReportColor BGColor = clNone; // clNone: no background
};

// A block that is a hyperlink.
class TQXHTTPTextBlock : public TQXTextBlock {
public:
    std::string URL;
};

class TQXTextBlockList {
public:
    int Count() const { return int(FRest.size()) + (HasFirst() ? 1 : 0); }
    // EListError "List index (%d) out of bounds" outside 0 .. Count-1.
    TQXTextBlock *Items(int index) const {
        CheckListIndex(index, Count());
        if (index > 0)
            return FRest[size_t(index - 1)].get();
        return FInline ? const_cast<TQXTextBlock *>(&*FInline) : FFirst.get();
    }
    TQXTextBlock *operator[](int index) const { return Items(index); }
    TQXTextBlock *Add(std::unique_ptr<TQXTextBlock> block);
    // A new plain block at the end.
    TQXTextBlock *AddPlain();
    void Delete(int index);
    void Clear();

private:
    bool HasFirst() const { return FInline.has_value() || FFirst != nullptr; }

    // Most memos hold one line of one block: a plain first block lives inside the list.
    std::optional<TQXTextBlock> FInline;
    std::unique_ptr<TQXTextBlock> FFirst; // the first block when it is not inline
    std::vector<std::unique_ptr<TQXTextBlock>> FRest;
};

// Removes blocks below `height`: those starting at or after it, and those crossing it whose
// visible share in per cent is below `cullThreshold`.
void CullTextOutOfBounds(TQXTextBlockList &blocks, float height, int cullThreshold);

// Lines are runs of consecutive blocks with the same top; the last block of a line gives its
// height and descender.
void AlignTextVertically(TQXTextBlockList &blocks, const TQXReportTextAlignment &alignment,
                         float height, float lineSpacing);
void AlignTextHorizontally(TQXTextBlockList &blocks, const TQXReportTextAlignment &alignment,
                           float width);

} // namespace qx
