// Value types of element geometry and decoration: units, points, rectangles, colours, frames,
// text alignment, layouts, margins, page sizes, the paper table and the font record.
// Each owned value holder tells its owner when it changes.
#pragma once

#include "core/set.h"
#include "report/model/enumnames.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class TQXReportStreamer;

class TQXReportElement;
class TQXReportCustomPage;

// Lengths in millimetres.
using TQXReportUnits = float;
constexpr double cMMperInch = 25.4;
constexpr double cCMperInch = 2.54;
constexpr double cMMperCM = 10;

struct TQXReportPoint {
    float Top = 0;
    float Left = 0;
};

struct TQXReportRect {
    float Top = 0;
    float Left = 0;
    float Width = 0;
    float Height = 0;
    float Bottom() const { return Top + Height; }
    float Right() const { return Left + Width; }
};

// red * 65536 + green * 256 + blue; clNone (only bit 31) means "no colour".
using TQXReportColor = uint32_t;

constexpr TQXReportColor clNone = 2147483648u;
constexpr TQXReportColor clBlack = 0;
constexpr TQXReportColor clWhite = 16777215;
constexpr TQXReportColor clRed = 16711680;
constexpr TQXReportColor clLime = 65280;
constexpr TQXReportColor clBlue = 255;
constexpr TQXReportColor clGreen = 32768;
constexpr TQXReportColor clNavy = 128;
constexpr TQXReportColor clMaroon = 8388608;
constexpr TQXReportColor clOlive = 8421376;
constexpr TQXReportColor clPurple = 8388736;
constexpr TQXReportColor clTeal = 32896;
constexpr TQXReportColor clGray = 8421504;
constexpr TQXReportColor clSilver = 12632256;
constexpr TQXReportColor clLtGray = 12632256;
constexpr TQXReportColor clDkGray = 11119017;
constexpr TQXReportColor clYellow = 16776960;
constexpr TQXReportColor clAqua = 65535;
constexpr TQXReportColor clCyan = 65535;
constexpr TQXReportColor clFuchsia = 16711935;
constexpr TQXReportColor clMagenta = 16711935;
constexpr TQXReportColor clDkRed = 12582912;
constexpr TQXReportColor clCream = 16776176;
constexpr TQXReportColor clDarkMoneyGreen = 10534048;
constexpr TQXReportColor clReportTitleSummary = 6541184;
constexpr TQXReportColor clPageHeaderFooter = 15000804;
constexpr TQXReportColor clColumnHeaderFooter = 16748130;
constexpr TQXReportColor clDataHeaderFooter = 13358572;
constexpr TQXReportColor clGroupHeaderFooter = 16773591;
constexpr TQXReportColor clDataBand = 9025514;
constexpr TQXReportColor clChildBand = 11853823;

TQXReportColor RGBToReportColor(uint8_t r, uint8_t g, uint8_t b);
TQXReportColor QWordToReportColor(uint64_t q);
// Each channel scaled to 70 per cent, rounded half to even.
TQXReportColor DarkenReportColor(TQXReportColor color);

enum class TQXReportBandType {
    btUnknown,
    btPageHeader,
    btReportTitle,
    btColumnHeader,
    btDataHeader,
    btGroupHeader,
    btDataband,
    btGroupFooter,
    btDataFooter,
    btColumnFooter,
    btReportSummary,
    btPageFooter,
    btChild
};
constexpr int cBandTypeCount = 13;

// Presentation tables of the band kinds, indexed by band type ordinal.
extern const TQXReportColor DefaultBandColors[cBandTypeCount];
extern const char *const DefaultBandNames[cBandTypeCount];
// DefaultBandColors darkened to 70 per cent (computed at engine start).
const TQXReportColor *DefaultBandRectangleColors();

enum class TQXReportFrameLine { flTop, flBottom, flLeft, flRight };
using TQXReportFrameLines = TSet<TQXReportFrameLine>;
enum class TQXReportFrameShape { fsNone, fsRectangle, fsRoundedRect, fsDoubleRect, fsShadow };
enum class TQXPenStyle {
    psSolid,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psinsideFrame,
    psPattern,
    psClear
};
enum class TQXReportHorzTextAlignment { taLeftJustified, taRightJustified, taCentered, taWidth };
enum class TQXReportVertTextAlignment { tlTop, tlCenter, tlBottom };

inline constexpr TEnumName<TQXReportFrameShape> QXReportFrameShapeNames[] = {
    {TQXReportFrameShape::fsNone, "fsNone"},
    {TQXReportFrameShape::fsRectangle, "fsRectangle"},
    {TQXReportFrameShape::fsRoundedRect, "fsRoundedRect"},
    {TQXReportFrameShape::fsDoubleRect, "fsDoubleRect"},
    {TQXReportFrameShape::fsShadow, "fsShadow"}};
inline constexpr TEnumName<TQXPenStyle> QXPenStyleNames[] = {
    {TQXPenStyle::psSolid, "psSolid"},
    {TQXPenStyle::psDash, "psDash"},
    {TQXPenStyle::psDot, "psDot"},
    {TQXPenStyle::psDashDot, "psDashDot"},
    {TQXPenStyle::psDashDotDot, "psDashDotDot"},
    {TQXPenStyle::psinsideFrame, "psinsideFrame"},
    {TQXPenStyle::psPattern, "psPattern"},
    {TQXPenStyle::psClear, "psClear"}};
inline constexpr TEnumName<TQXReportHorzTextAlignment> QXReportHorzTextAlignmentNames[] = {
    {TQXReportHorzTextAlignment::taLeftJustified, "taLeftJustified"},
    {TQXReportHorzTextAlignment::taRightJustified, "taRightJustified"},
    {TQXReportHorzTextAlignment::taCentered, "taCentered"},
    {TQXReportHorzTextAlignment::taWidth, "taWidth"}};
inline constexpr TEnumName<TQXReportVertTextAlignment> QXReportVertTextAlignmentNames[] = {
    {TQXReportVertTextAlignment::tlTop, "tlTop"},
    {TQXReportVertTextAlignment::tlCenter, "tlCenter"},
    {TQXReportVertTextAlignment::tlBottom, "tlBottom"}};

// Line colour, lines, shape, pen, width and background of an element.
class TQXReportFrame {
public:
    explicit TQXReportFrame(TQXReportElement *owner = nullptr) : FOwner(owner) {}
    TQXReportFrame(const TQXReportFrame &) = delete;
    TQXReportFrame &operator=(const TQXReportFrame &) = delete;

    TQXReportColor Color() const { return FColor; }
    void SetColor(TQXReportColor value);
    TQXReportFrameLines Lines() const { return FLines; }
    void SetLines(TQXReportFrameLines value);
    TQXReportFrameShape Shape() const { return FShape; }
    void SetShape(TQXReportFrameShape value);
    TQXPenStyle Pen() const { return FPen; }
    void SetPen(TQXPenStyle value);
    int32_t Width() const { return FWidth; }
    // EReportError "Invalid line width: %d" for a negative value.
    void SetWidth(int32_t value);
    TQXReportColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TQXReportColor value);
    TQXReportElement *Owner() const { return FOwner; }

    void Assign(const TQXReportFrame &source);
    bool Equals(const TQXReportFrame &other) const;

    // Keys of the "Frame" object, read and written in the current streamer element.
    void ReadElement(TQXReportStreamer &reader, const std::string &elementName);
    void WriteElement(TQXReportStreamer &writer) const;

private:
    void Changed();

    TQXReportColor FColor = clNone;
    TQXReportFrameLines FLines;
    TQXReportFrameShape FShape = TQXReportFrameShape::fsNone;
    TQXPenStyle FPen = TQXPenStyle::psSolid;
    TQXReportElement *FOwner;
    int32_t FWidth = 1;
    TQXReportColor FBackgroundColor = clNone;
};

// Alignment of a memo's text inside its box, with the inner margins.
class TQXReportTextAlignment {
public:
    explicit TQXReportTextAlignment(TQXReportElement *owner = nullptr) : FOwner(owner) {}
    TQXReportTextAlignment(const TQXReportTextAlignment &) = delete;
    TQXReportTextAlignment &operator=(const TQXReportTextAlignment &) = delete;

    TQXReportHorzTextAlignment Horizontal() const { return FHorizontal; }
    void SetHorizontal(TQXReportHorzTextAlignment value);
    TQXReportVertTextAlignment Vertical() const { return FVertical; }
    void SetVertical(TQXReportVertTextAlignment value);
    float TopMargin() const { return FTopMargin; }
    void SetTopMargin(float value);
    float BottomMargin() const { return FBottomMargin; }
    void SetBottomMargin(float value);
    float LeftMargin() const { return FLeftMargin; }
    void SetLeftMargin(float value);
    float RightMargin() const { return FRightMargin; }
    void SetRightMargin(float value);
    TQXReportElement *Owner() const { return FOwner; }

    void Assign(const TQXReportTextAlignment &source);

    // Keys of the "TextAlignment" object, in the current streamer element.
    void ReadElement(TQXReportStreamer &reader, const std::string &elementName);
    void WriteElement(TQXReportStreamer &writer) const;

private:
    void Changed();

    TQXReportElement *FOwner;
    TQXReportHorzTextAlignment FHorizontal = TQXReportHorzTextAlignment::taLeftJustified;
    TQXReportVertTextAlignment FVertical = TQXReportVertTextAlignment::tlTop;
    float FTopMargin = 0;
    float FBottomMargin = 0;
    float FLeftMargin = 1.0f;
    float FRightMargin = 1.0f;
};

// Position and size relative to the parent's top-left corner.
class TQXReportCustomLayout {
public:
    explicit TQXReportCustomLayout(TQXReportElement *owner = nullptr) : FOwner(owner) {}
    virtual ~TQXReportCustomLayout() = default;
    TQXReportCustomLayout(const TQXReportCustomLayout &) = delete;
    TQXReportCustomLayout &operator=(const TQXReportCustomLayout &) = delete;

    const TQXReportRect &Pos() const { return FPos; }
    float Left() const { return FPos.Left; }
    void SetLeft(float value);
    float Top() const { return FPos.Top; }
    void SetTop(float value);
    float Width() const { return FPos.Width; }
    void SetWidth(float value);
    float Height() const { return FPos.Height; }
    void SetHeight(float value);
    TQXReportElement *Owner() const { return FOwner; }

    // Copies the rectangle without a change notification.
    virtual void Assign(const TQXReportCustomLayout &source);
    bool Equals(const TQXReportCustomLayout &other) const;

    // Keys of the "Layout" object; with a reference only the differing keys are written.
    void ReadElement(TQXReportStreamer &reader);
    void WriteElement(TQXReportStreamer &writer, const TQXReportCustomLayout *reference) const;

protected:
    virtual void Changed();

private:
    TQXReportRect FPos;
    TQXReportElement *FOwner;
};

class TQXReportLayout : public TQXReportCustomLayout {
public:
    using TQXReportCustomLayout::TQXReportCustomLayout;
};

// Page margins; changes go to the owning page's MarginsChanged.
class TQXReportMargins {
public:
    explicit TQXReportMargins(TQXReportCustomPage *owner = nullptr) : FOwner(owner) {}
    TQXReportMargins(const TQXReportMargins &) = delete;
    TQXReportMargins &operator=(const TQXReportMargins &) = delete;

    float Top() const { return FTop; }
    void SetTop(float value);
    float Bottom() const { return FBottom; }
    void SetBottom(float value);
    float Left() const { return FLeft; }
    void SetLeft(float value);
    float Right() const { return FRight; }
    void SetRight(float value);
    TQXReportCustomPage *Owner() const { return FOwner; }

    void Assign(const TQXReportMargins &source);

    // Keys of the "Margins" object.
    void ReadElement(TQXReportStreamer &reader);
    void WriteElement(TQXReportStreamer &writer) const;

private:
    void Changed();

    float FTop = 0;
    float FBottom = 0;
    float FLeft = 0;
    float FRight = 0;
    TQXReportCustomPage *FOwner;
};

// Paper width and height in portrait orientation, optionally named after a registered paper.
class TQXReportPageSize {
public:
    explicit TQXReportPageSize(TQXReportCustomPage *owner = nullptr) : FOwner(owner) {}
    TQXReportPageSize(const TQXReportPageSize &) = delete;
    TQXReportPageSize &operator=(const TQXReportPageSize &) = delete;

    float Height() const { return FHeight; }
    void SetHeight(float value);
    float Width() const { return FWidth; }
    void SetWidth(float value);
    const std::string &PaperName() const { return FPaperName; }
    // A registered name takes that paper's size; an unknown one changes nothing else.
    void SetPaperName(const std::string &value);
    TQXReportCustomPage *Owner() const { return FOwner; }

    void Assign(const TQXReportPageSize &source);

private:
    void CheckPaperSize();
    void Changed();

    float FHeight = 0;
    TQXReportCustomPage *FOwner;
    std::string FPaperName;
    float FWidth = 0;
};

struct TQXReportPaperSize {
    float Width = 0;
    float Height = 0;
};

// Paper names kept sorted ignoring case, each with its size.
class TQXReportPaperManager {
public:
    // Adds or replaces a paper; returns its index.
    int AddPaper(const std::string &name, float width, float height);
    int IndexOfPaper(const std::string &name) const;
    int Count() const { return int(FPapers.size()); }
    const std::string &PaperName(int index) const;
    float GetPaperWidth(int index) const;
    float GetPaperHeight(int index) const;
    void Clear() { FPapers.clear(); }

private:
    struct TEntry {
        std::string Name;
        TQXReportPaperSize Size;
    };
    std::vector<TEntry> FPapers;
};

// The process-wide paper table (created on first use).
TQXReportPaperManager *PaperManager();

extern const char *const cDefaultFont; // "ArialMT"
extern std::string ReportDefaultFont;  // copied into every new font

class TQXReportFont;
using TQXReportFontChangeEvent = std::function<void(TQXReportFont *font)>;

// Font name, size in points and colour; every assignment fires OnChange.
class TQXReportFont {
public:
    TQXReportFont();
    // Holds what `source` holds, with no OnChange: how run-time copies take their font.
    struct TCopyValues {};
    TQXReportFont(const TQXReportFont &source, TCopyValues)
        : FName(source.FName), FSize(source.FSize), FColor(source.FColor) {}
    TQXReportFont(const TQXReportFont &) = delete;
    TQXReportFont &operator=(const TQXReportFont &) = delete;

    const std::string &Name() const { return FName; }
    void SetName(const std::string &value);
    int32_t Size() const { return FSize; }
    void SetSize(int32_t value);
    TQXReportColor Color() const { return FColor; }
    void SetColor(TQXReportColor value);

    void Assign(const TQXReportFont &source);

    // The flat design keys "FontName", "FontSize", "FontColor" (defaults: current values).
    void ReadKeys(TQXReportStreamer &reader);
    void WriteKeys(TQXReportStreamer &writer) const;

    TQXReportFontChangeEvent OnChange;

private:
    void DoChange();

    std::string FName;
    int32_t FSize = 10;
    TQXReportColor FColor = clBlack;
};

} // namespace qx
