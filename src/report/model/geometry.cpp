/*
 * Holds the value objects behind an element's look and place: frame, text alignment, layout,
 * margins, page size and font, with the color helpers and the paper list. Their setters store a
 * value and then notify the owner, or OnChange for a font; apart from the font's, they stay silent
 * when nothing changes. Reading goes through these setters, so loading a design notifies as well,
 * and the write methods use the same keys as the read methods. The page size takes its dimensions
 * from the paper manager when a known paper name is set.
 */
#include "report/model/geometry.h"

#include "core/strutils.h"
#include "core/sysutils.h"
#include "report/design/streamer.h"
#include "report/model/element.h"
#include "report/model/page.h"

#include <algorithm>
#include <cmath>

namespace qx {

// Packs the channels as 0xRRGGBB with the top byte zero: 0x12, 0x34, 0x56 gives 0x123456.
TQXReportColor RGBToReportColor(uint8_t r, uint8_t g, uint8_t b) {
    return (TQXReportColor(r) << 16) | (TQXReportColor(g) << 8) | TQXReportColor(b);
}

TQXReportColor QWordToReportColor(uint64_t q) {
    // Colors are stored in files as 64-bit numbers, and the upper half is cut off here:
    // 0x100FF0000 becomes 0x00FF0000.
    return TQXReportColor(q & 0xFFFFFFFFu);
}

// Scales the three channels to 70 percent and rounds halves to the even number. White shows it:
// 255 gives 178.5, which becomes 178, so 0xFFFFFF turns into 0xB2B2B2. The top byte of the input
// is lost.
TQXReportColor DarkenReportColor(TQXReportColor color) {
    auto scale = [](uint32_t channel) {
        return uint8_t(RoundHalfEven(double(channel) * 70.0 / 100.0));
    };
    return RGBToReportColor(scale((color >> 16) & 0xFF), scale((color >> 8) & 0xFF),
                            scale(color & 0xFF));
}

// Indexed by the numeric value of TQXReportBandType, so the rows must stay in the order of the
// enumeration. A header and its footer share one color, as do title and summary.
const TQXReportColor DefaultBandColors[cBandTypeCount] = {
    clNone,               // btUnknown
    clPageHeaderFooter,   // btPageHeader
    clReportTitleSummary, // btReportTitle
    clColumnHeaderFooter, // btColumnHeader
    clDataHeaderFooter,   // btDataHeader
    clGroupHeaderFooter,  // btGroupHeader
    clDataBand,           // btDataband
    clGroupHeaderFooter,  // btGroupFooter
    clDataHeaderFooter,   // btDataFooter
    clColumnHeaderFooter, // btColumnFooter
    clReportTitleSummary, // btReportSummary
    clPageHeaderFooter,   // btPageFooter
    clChildBand,          // btChild
};

// Indexed by band type like DefaultBandColors, and bound to the same order.
const char *const DefaultBandNames[cBandTypeCount] = {
    "Unknown",        "Page Header", "Report Title", "Column Header", "Data Header",
    "Group Header",   "Data",        "Group Footer", "Data Footer",   "Column Footer",
    "Report Summary", "PageFooter",  "Child"};

const TQXReportColor *DefaultBandRectangleColors() {
    // Built once on the first call and kept until the program ends, so the returned pointer stays
    // valid and callers must not free it. clNone is copied unscaled, which keeps a band without
    // color recognizable.
    static const auto table = [] {
        std::vector<TQXReportColor> t(cBandTypeCount);
        for (int i = 0; i < cBandTypeCount; ++i)
            t[i] =
                DefaultBandColors[i] == clNone ? clNone : DarkenReportColor(DefaultBandColors[i]);
        return t;
    }();
    return table.data();
}

// ---- frame

void TQXReportFrame::Changed() {
    if (FOwner)
        FOwner->Changed();
}

void TQXReportFrame::SetColor(TQXReportColor value) {
    if (value == FColor)
        return;
    FColor = value;
    Changed();
}

void TQXReportFrame::SetLines(TQXReportFrameLines value) {
    if (value == FLines)
        return;
    FLines = value;
    Changed();
}

void TQXReportFrame::SetShape(TQXReportFrameShape value) {
    if (value == FShape)
        return;
    FShape = value;
    Changed();
}

void TQXReportFrame::SetPen(TQXPenStyle value) {
    if (value == FPen)
        return;
    FPen = value;
    Changed();
}

void TQXReportFrame::SetWidth(int32_t value) {
    // An unchanged width returns before the range check. A negative one raises the error before
    // anything is stored, so the frame keeps its old width; zero is accepted.
    if (value == FWidth)
        return;
    if (value < 0)
        ReportError("Invalid line width: %d", value);
    FWidth = value;
    Changed();
}

void TQXReportFrame::SetBackgroundColor(TQXReportColor value) {
    if (value == FBackgroundColor)
        return;
    FBackgroundColor = value;
    Changed();
}

// Copies the fields directly, so the owner gets one notification instead of up to six, and gets it
// even when nothing differs. FOwner stays as it was.
void TQXReportFrame::Assign(const TQXReportFrame &source) {
    FLines = source.FLines;
    FShape = source.FShape;
    FColor = source.FColor;
    FBackgroundColor = source.FBackgroundColor;
    FPen = source.FPen;
    FWidth = source.FWidth;
    Changed();
}

// Compares the visible settings and ignores the owner, so frames of different elements can be
// equal.
bool TQXReportFrame::Equals(const TQXReportFrame &other) const {
    if (&other == this)
        return true;
    return FColor == other.FColor && FPen == other.FPen && FWidth == other.FWidth &&
           FShape == other.FShape && FLines == other.FLines &&
           FBackgroundColor == other.FBackgroundColor;
}

void TQXReportFrame::ReadElement(TQXReportStreamer &reader, const std::string &elementName) {
    // Color, width, lines and background pass the current value as fallback, whereas pen and shape
    // pass fixed ones, psSolid and fsNone, whatever the frame held before.
    SetColor(QWordToReportColor(reader.ReadQWord("Color", FColor)));
    SetPen(ReadEnum(reader, "Pen", TQXPenStyle::psSolid, QXPenStyleNames, elementName));
    const int32_t width = reader.ReadInteger("Width", FWidth);
    // A negative width in the file raises the error of SetWidth() here, when color and pen have
    // already been applied.
    SetWidth(width);
    SetShape(ReadEnum(reader, "Shape", TQXReportFrameShape::fsNone, QXReportFrameShapeNames,
                      elementName));
    // The set is stored as a bit mask and the lowest four bits are kept, so stray higher bits in a
    // file are dropped: 31 is read as 15.
    SetLines(TQXReportFrameLines::FromBits(
        uint64_t(reader.ReadInteger("Lines", int32_t(FLines.Bits()))) & 0xF));
    SetBackgroundColor(QWordToReportColor(reader.ReadQWord("BackgroundColor", FBackgroundColor)));
}

// The keys must match those in ReadElement(). Values are written even when they equal a default.
void TQXReportFrame::WriteElement(TQXReportStreamer &writer) const {
    writer.WriteQWord("Color", FColor);
    WriteEnum(writer, "Pen", FPen, QXPenStyleNames);
    writer.WriteInteger("Width", FWidth);
    WriteEnum(writer, "Shape", FShape, QXReportFrameShapeNames);
    writer.WriteInteger("Lines", int32_t(FLines.Bits()));
    writer.WriteQWord("BackgroundColor", FBackgroundColor);
}

// ---- text alignment

void TQXReportTextAlignment::Changed() {
    if (FOwner)
        FOwner->Changed();
}

void TQXReportTextAlignment::SetHorizontal(TQXReportHorzTextAlignment value) {
    if (value == FHorizontal)
        return;
    FHorizontal = value;
    Changed();
}

void TQXReportTextAlignment::SetVertical(TQXReportVertTextAlignment value) {
    if (value == FVertical)
        return;
    FVertical = value;
    Changed();
}

namespace {
// Assigns a float when it differs (NaN always counts as different) and notifies.
template <typename F> void SetFloat(float &field, float value, F changed) {
    // The comparison is exact, without tolerance. Since 0.0 equals -0.0, a change of sign on zero
    // is neither stored nor reported.
    if (value == field)
        return;
    // The value is stored before the callback runs, so an owner that reads the field while being
    // notified sees the new one.
    field = value;
    changed();
}
} // namespace

void TQXReportTextAlignment::SetTopMargin(float value) {
    SetFloat(FTopMargin, value, [this] { Changed(); });
}
void TQXReportTextAlignment::SetBottomMargin(float value) {
    SetFloat(FBottomMargin, value, [this] { Changed(); });
}
void TQXReportTextAlignment::SetLeftMargin(float value) {
    SetFloat(FLeftMargin, value, [this] { Changed(); });
}
void TQXReportTextAlignment::SetRightMargin(float value) {
    SetFloat(FRightMargin, value, [this] { Changed(); });
}

// Notifies once after all six fields are in place, so the owner does not see a half-copied
// alignment.
void TQXReportTextAlignment::Assign(const TQXReportTextAlignment &source) {
    FHorizontal = source.FHorizontal;
    FVertical = source.FVertical;
    FTopMargin = source.FTopMargin;
    FBottomMargin = source.FBottomMargin;
    FLeftMargin = source.FLeftMargin;
    FRightMargin = source.FRightMargin;
    Changed();
}

void TQXReportTextAlignment::ReadElement(TQXReportStreamer &reader,
                                         const std::string &elementName) {
    // The fallbacks are left and top rather than the current alignment, while the margins below
    // fall back to their current values.
    SetHorizontal(ReadEnum(reader, "Horizontal", TQXReportHorzTextAlignment::taLeftJustified,
                           QXReportHorzTextAlignmentNames, elementName));
    SetVertical(ReadEnum(reader, "Vertical", TQXReportVertTextAlignment::tlTop,
                         QXReportVertTextAlignmentNames, elementName));
    SetLeftMargin(float(reader.ReadFloat("LeftMargin", FLeftMargin)));
    SetRightMargin(float(reader.ReadFloat("RightMargin", FRightMargin)));
    SetTopMargin(float(reader.ReadFloat("TopMargin", FTopMargin)));
    SetBottomMargin(float(reader.ReadFloat("BottomMargin", FBottomMargin)));
}

void TQXReportTextAlignment::WriteElement(TQXReportStreamer &writer) const {
    WriteEnum(writer, "Horizontal", FHorizontal, QXReportHorzTextAlignmentNames);
    WriteEnum(writer, "Vertical", FVertical, QXReportVertTextAlignmentNames);
    writer.WriteFloat("LeftMargin", FLeftMargin);
    writer.WriteFloat("RightMargin", FRightMargin);
    writer.WriteFloat("TopMargin", FTopMargin);
    writer.WriteFloat("BottomMargin", FBottomMargin);
}

// ---- layout

void TQXReportCustomLayout::Changed() {
    if (FOwner)
        FOwner->Changed();
}

void TQXReportCustomLayout::SetLeft(float value) {
    SetFloat(FPos.Left, value, [this] { Changed(); });
}
void TQXReportCustomLayout::SetTop(float value) {
    SetFloat(FPos.Top, value, [this] { Changed(); });
}
void TQXReportCustomLayout::SetWidth(float value) {
    SetFloat(FPos.Width, value, [this] { Changed(); });
}
void TQXReportCustomLayout::SetHeight(float value) {
    SetFloat(FPos.Height, value, [this] { Changed(); });
}

// Copies the rectangle without calling Changed(), unlike the other Assign methods here. A caller
// whose owner must learn of the move has to see to that itself.
void TQXReportCustomLayout::Assign(const TQXReportCustomLayout &source) {
    FPos = source.FPos;
}

bool TQXReportCustomLayout::Equals(const TQXReportCustomLayout &other) const {
    // This shortcut also makes a layout equal to itself when it holds a NaN, which the exact
    // comparisons below would deny.
    if (&other == this)
        return true;
    return FPos.Top == other.FPos.Top && FPos.Left == other.FPos.Left &&
           FPos.Right() == other.FPos.Right() && FPos.Bottom() == other.FPos.Bottom();
}

// A coordinate that differs notifies the owner on its own, so one read can raise up to four
// changes, the earlier ones with the rectangle still half updated.
void TQXReportCustomLayout::ReadElement(TQXReportStreamer &reader) {
    SetTop(float(reader.ReadFloat("Top", FPos.Top)));
    SetLeft(float(reader.ReadFloat("Left", FPos.Left)));
    SetWidth(float(reader.ReadFloat("Width", FPos.Width)));
    SetHeight(float(reader.ReadFloat("Height", FPos.Height)));
}

void TQXReportCustomLayout::WriteElement(TQXReportStreamer &writer,
                                         const TQXReportCustomLayout *reference) const {
    // With a reference, the streamer receives both values so that it can write differences.
    // ReadElement() falls back to the current coordinates, so such a layout should hold the
    // reference's values before it is read back.
    if (reference) {
        writer.WriteFloatDiff("Top", FPos.Top, reference->FPos.Top);
        writer.WriteFloatDiff("Left", FPos.Left, reference->FPos.Left);
        writer.WriteFloatDiff("Width", FPos.Width, reference->FPos.Width);
        writer.WriteFloatDiff("Height", FPos.Height, reference->FPos.Height);
        return;
    }
    writer.WriteFloat("Top", FPos.Top);
    writer.WriteFloat("Left", FPos.Left);
    writer.WriteFloat("Width", FPos.Width);
    writer.WriteFloat("Height", FPos.Height);
}

// ---- margins

void TQXReportMargins::Changed() {
    if (FOwner)
        FOwner->MarginsChanged();
}

void TQXReportMargins::SetTop(float value) {
    SetFloat(FTop, value, [this] { Changed(); });
}
void TQXReportMargins::SetBottom(float value) {
    SetFloat(FBottom, value, [this] { Changed(); });
}
void TQXReportMargins::SetLeft(float value) {
    SetFloat(FLeft, value, [this] { Changed(); });
}
void TQXReportMargins::SetRight(float value) {
    SetFloat(FRight, value, [this] { Changed(); });
}

void TQXReportMargins::Assign(const TQXReportMargins &source) {
    FTop = source.FTop;
    FBottom = source.FBottom;
    FLeft = source.FLeft;
    FRight = source.FRight;
    Changed();
}

void TQXReportMargins::ReadElement(TQXReportStreamer &reader) {
    SetTop(float(reader.ReadFloat("Top", FTop)));
    SetLeft(float(reader.ReadFloat("Left", FLeft)));
    SetBottom(float(reader.ReadFloat("Bottom", FBottom)));
    SetRight(float(reader.ReadFloat("Right", FRight)));
}

void TQXReportMargins::WriteElement(TQXReportStreamer &writer) const {
    writer.WriteFloat("Top", FTop);
    writer.WriteFloat("Left", FLeft);
    writer.WriteFloat("Bottom", FBottom);
    writer.WriteFloat("Right", FRight);
}

// ---- page size

void TQXReportPageSize::Changed() {
    if (FOwner)
        FOwner->PageSizeChanged();
}

// Setting a size by hand leaves FPaperName as it is, so the name and the dimensions can differ
// afterwards.
void TQXReportPageSize::SetHeight(float value) {
    SetFloat(FHeight, value, [this] { Changed(); });
}

void TQXReportPageSize::SetWidth(float value) {
    SetFloat(FWidth, value, [this] { Changed(); });
}

// An unknown name is still stored, but the size stays and the owner is not notified. The same
// holds for an empty name, which skips the lookup.
void TQXReportPageSize::SetPaperName(const std::string &value) {
    if (value == FPaperName)
        return;
    FPaperName = value;
    if (!FPaperName.empty())
        CheckPaperSize();
}

void TQXReportPageSize::CheckPaperSize() {
    TQXReportPaperManager *papers = PaperManager();
    const int index = papers->IndexOfPaper(FPaperName);
    if (index < 0)
        return;
    // The fields are set directly rather than through SetWidth() and SetHeight(), so the owner is
    // notified once, with both dimensions already belonging to the new paper.
    FWidth = papers->GetPaperWidth(index);
    FHeight = papers->GetPaperHeight(index);
    Changed();
}

// Copies name and size as they are, with no lookup of the paper, so a size changed by hand
// survives the copy.
void TQXReportPageSize::Assign(const TQXReportPageSize &source) {
    FPaperName = source.FPaperName;
    FWidth = source.FWidth;
    FHeight = source.FHeight;
    Changed();
}

// ---- paper manager

int TQXReportPaperManager::AddPaper(const std::string &name, float width, float height) {
    // The list is kept sorted by name, ignoring case, and lower_bound finds the first entry not
    // below the new name. With A4 and Letter present, adding A5 inserts it at index 1 and moves
    // Letter to 2, so indexes obtained earlier may no longer fit.
    auto it = std::lower_bound(
        FPapers.begin(), FPapers.end(), name,
        [](const TEntry &e, const std::string &n) { return CompareText(e.Name, n) < 0; });
    // A name already present, in whatever case, gets the new size but keeps its old spelling.
    if (it != FPapers.end() && SameText(it->Name, name))
        it->Size = {width, height};
    else
        it = FPapers.insert(it, TEntry{name, {width, height}});
    return int(it - FPapers.begin());
}

// Ignores case like AddPaper(). The index holds until another paper is inserted before it.
int TQXReportPaperManager::IndexOfPaper(const std::string &name) const {
    for (size_t i = 0; i < FPapers.size(); ++i)
        if (SameText(FPapers[i].Name, name))
            return int(i);
    return -1;
}

// The reference points into the list, so copy the name if papers may be added while it is in use.
const std::string &TQXReportPaperManager::PaperName(int index) const {
    CheckListIndex(index, Count());
    return FPapers[size_t(index)].Name;
}

float TQXReportPaperManager::GetPaperWidth(int index) const {
    CheckListIndex(index, Count());
    return FPapers[size_t(index)].Size.Width;
}

float TQXReportPaperManager::GetPaperHeight(int index) const {
    CheckListIndex(index, Count());
    return FPapers[size_t(index)].Size.Height;
}

// ---- font

const char *const cDefaultFont = "ArialMT";
// Can be changed at run time. A font copies it when constructed, so existing fonts keep the name
// they have.
std::string ReportDefaultFont = cDefaultFont;

TQXReportFont::TQXReportFont() : FName(ReportDefaultFont) {}

void TQXReportFont::DoChange() {
    if (OnChange)
        OnChange(this);
}

// Unlike the setters above, the font's setters do not compare first: setting the same value again
// still calls OnChange.
void TQXReportFont::SetName(const std::string &value) {
    FName = value;
    DoChange();
}

void TQXReportFont::SetSize(int32_t value) {
    FSize = value;
    DoChange();
}

void TQXReportFont::SetColor(TQXReportColor value) {
    FColor = value;
    DoChange();
}

// Copies name, size and color but not OnChange, so the target keeps its own listener, which is
// called once.
void TQXReportFont::Assign(const TQXReportFont &source) {
    FName = source.FName;
    FSize = source.FSize;
    FColor = source.FColor;
    DoChange();
}

// Goes through the three setters, so OnChange runs three times per read, even if no value differs.
// The current values serve as fallbacks.
void TQXReportFont::ReadKeys(TQXReportStreamer &reader) {
    SetName(reader.ReadString("FontName", FName));
    SetSize(reader.ReadInteger("FontSize", FSize));
    SetColor(QWordToReportColor(reader.ReadQWord("FontColor", FColor)));
}

void TQXReportFont::WriteKeys(TQXReportStreamer &writer) const {
    writer.WriteString("FontName", FName);
    writer.WriteInteger("FontSize", FSize);
    // The color is written as a 64-bit number, and QWordToReportColor() narrows it again in
    // ReadKeys().
    writer.WriteQWord("FontColor", FColor);
}

} // namespace qx
