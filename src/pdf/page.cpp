/*
 * Turns drawing calls on a page into PDF content text, written at once to the buffer the document
 * keeps for that page. Positions pass through the page's matrix and then the unit conversion to
 * points; sizes are only converted. The page remembers its last colour, line width and font
 * selection, which have to be forgotten whenever a saved graphics state is restored. Text needs a
 * font set beforehand. The page list owns the pages and keeps an empty slot for a released one,
 * while sections store page indexes and look pages up through that list.
 */
#include "pdf/page.h"

#include "pdf/document.h"
#include "pdf/internal/contentwriter.h"

#include "core/strutils.h"
#include "core/sysutils.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace qx {

// The fields are assigned directly, since the setters return early on an equal value and would
// leave size and matrix uncomputed. CalcPaperSize comes first because AdjustMatrix reads the paper
// height.
TPDFPage::TPDFPage(TPDFDocument *document) : TPDFDocumentObject(document) {
    FPaperType = document->DefaultPaperType;
    FOrientation = document->DefaultOrientation;
    FUnitOfMeasure = document->UnitOfMeasure;
    FMatrix._00 = 1;
    FMatrix._20 = 0;
    CalcPaperSize();
    AdjustMatrix();
}

TPDFPage::~TPDFPage() {
    // Runs while the page's members still exist, so ReleasePage can use them; the document must
    // outlive its pages.
    Document()->ReleasePage(*this);
}

void TPDFPage::Write(TPDFOutput &out) {
    for (std::string_view part : ContentParts())
        out.Write(part);
}

std::vector<std::string_view> TPDFPage::ContentParts() const {
    // Stored pieces come first and the open buffer last, which is the order of drawing. The views
    // do not own their bytes, so use them before drawing again. A page without content gives an
    // empty list.
    std::vector<std::string_view> parts = FStoredContent;
    const std::string_view open = Document()->OpenContent(*this);
    if (!open.empty())
        parts.push_back(open);
    return parts;
}

TPDFOutput &TPDFPage::Content() {
    return Document()->PageContentBuffer(*this);
}

void TPDFPage::SetPaperType(TPDFPaperType value) {
    if (FPaperType == value)
        return;
    FPaperType = value;
    CalcPaperSize();
    AdjustMatrix();
}

void TPDFPage::SetOrientation(TPDFPaperOrientation value) {
    if (FOrientation == value)
        return;
    FOrientation = value;
    CalcPaperSize();
    AdjustMatrix();
}

void TPDFPage::SetUnitOfMeasure(TPDFUnitOfMeasure value) {
    if (FUnitOfMeasure == value)
        return;
    FUnitOfMeasure = value;
    // The paper stays in points, but with the origin at the top the matrix holds the paper height
    // in the page's unit and has to be recomputed.
    AdjustMatrix();
}

void TPDFPage::SetPaper(const TPDFPaper &paper) {
    // FPaperType is left as it is: with a type other than ptCustom, a later change of type or
    // orientation replaces this size from the tables.
    FPaper = paper;
    AdjustMatrix();
}

void TPDFPage::CalcPaperSize() {
    if (FPaperType == TPDFPaperType::ptCustom)
        return;
    const size_t t = size_t(FPaperType);
    // The index o swaps the table columns for landscape. A4 is 842 high and 595 wide in portrait,
    // 595 high and 842 wide in landscape; its printable T, L, R, B go from 10, 11, 586, 822 to 11,
    // 10, 822, 586.
    const size_t o = FOrientation == TPDFPaperOrientation::ppoLandscape ? 1 : 0;
    FPaper.H = PDFPaperSizes[t][o];
    FPaper.W = PDFPaperSizes[t][1 - o];
    FPaper.Printable.T = float(PDFPaperPrintable[t][o]);
    FPaper.Printable.L = float(PDFPaperPrintable[t][1 - o]);
    FPaper.Printable.R = float(PDFPaperPrintable[t][2 + o]);
    FPaper.Printable.B = float(PDFPaperPrintable[t][3 - o]);
}

void TPDFPage::AdjustMatrix() {
    // With the origin at the top, y becomes height - y, still in the page's unit. On A4 in
    // millimetres the height is 297.04, so y = 10 gives 287.04, which ConvertPosition then turns
    // into 813.65 points.
    if (Document()->HasOption(TPDFOption::poPageOriginAtTop)) {
        FMatrix._11 = -1;
        FMatrix._21 = GetPaperHeight();
    } else {
        FMatrix._11 = 1;
        FMatrix._21 = 0;
    }
}

float TPDFPage::GetPaperHeight() const {
    const double h = FPaper.H;
    switch (FUnitOfMeasure) {
    case TPDFUnitOfMeasure::uomInches:
        return float(h / 72.0);
    case TPDFUnitOfMeasure::uomMillimeters:
        return float(h * 25.4 / 72.0);
    case TPDFUnitOfMeasure::uomCentimeters:
        return float(h * 2.54 / 72.0);
    case TPDFUnitOfMeasure::uomPixels:
        break;
    }
    return float(h);
}

float TPDFPage::ConvertSize(float v) const {
    switch (FUnitOfMeasure) {
    case TPDFUnitOfMeasure::uomInches:
        return InchesToPDF(v);
    case TPDFUnitOfMeasure::uomMillimeters:
        return mmToPDF(v);
    case TPDFUnitOfMeasure::uomCentimeters:
        return cmToPDF(v);
    case TPDFUnitOfMeasure::uomPixels:
        break;
    }
    return v;
}

TPDFCoord TPDFPage::ConvertPosition(float x, float y) const {
    // The matrix works in the page's unit, so it must be applied before the conversion to points.
    const TPDFCoord p = FMatrix.Transform(x, y);
    return {ConvertSize(p.X), ConvertSize(p.Y)};
}

void TPDFPage::AddObject(TPDFObjectPtr object) {
    if (object->IsImage())
        FHasImages = true;
    // The object compares its commands with the document's current colour and width.
    struct TStateSwap {
        TPDFDocument &Document;
        TPDFPage &Page;
        void Swap() {
            std::swap(Document.CurrentColor, Page.FCurrentColor);
            std::swap(Document.CurrentWidth, Page.FCurrentWidth);
        }
        // Swapping back in the destructor restores the document's and the page's values even when
        // the object's Write throws.
        ~TStateSwap() { Swap(); }
    } swap{*Document(), *this};
    swap.Swap();
    // ColorKey always sets the lowest bit, so 0 matches no colour and the next SetColor is not
    // skipped.
    FCurrentColorKey = 0; // the object may change the current colour
    object->Write(Content());
}

void TPDFPage::SetFont(int fontIndex, int pointSize) {
    // A new embedded font is made only when index or size changes, which frees the previous one
    // and ends the life of pointers from LastFont. The selection text is kept and written on each
    // call, changed or not.
    if (!FLastFont || FLastFont->FontIndex() != fontIndex || FLastFontSize != pointSize) {
        FLastFont = Document()->CreateEmbeddedFont(this, fontIndex, pointSize);
        FLastFontSize = pointSize;
        TPDFOutput selection;
        content::WriteFontSelection(selection, fontIndex, FLastFont->PointSize());
        FFontSelection = std::move(selection.Buffer());
    }
    Content() << FFontSelection;
}

void TPDFPage::SetColor(uint32_t color, bool stroke) {
    if (!stroke)
        FLastFontColor = color;
    // The same colour as the last command written: its text is equal and is left out.
    const uint64_t key = ColorKey(color, stroke);
    // The key includes the kind: 0xFF0000 gives 0x3FC0003 for stroke and 0x3FC0001 for fill, so
    // setting one does not suppress the other.
    if (key == FCurrentColorKey)
        return;
    content::WriteColor(Content(), FCurrentColor, color, stroke);
    FCurrentColorKey = key;
}

void TPDFPage::SetPenStyle(TPDFPenStyle style, float lineWidth) {
    content::WriteDashPattern(Content(), style, 0, lineWidth);
}

void TPDFPage::WriteText(float x, float y, const std::string &text, float degrees, bool underline,
                         bool strikeThrough) {
    if (!FLastFont)
        throw EPDF("No Font was set - please use SetFont() first.");
    const TPDFCoord p = ConvertPosition(x, y);
    TPDFFont &font = Document()->Fonts().Font(FLastFont->FontIndex());
    if (underline || strikeThrough) {
        // Decorations are measured through the text objects.
        if (font.IsStdFont) {
            AddObject(Document()->CreateText(p.X, p.Y, text, FLastFont.get(), degrees, underline,
                                             strikeThrough, FLastFontColor));
        } else {
            auto object = Document()->CreateUTF8Text(p.X, p.Y, text, FLastFont.get(), degrees,
                                                     underline, strikeThrough, FLastFontColor);
            // Has to come before the next statement, which moves the object away.
            font.AddTextToMappingList(object->Utf16());
            AddObject(std::move(object));
        }
        return;
    }
    TPDFOutput &out = Content();
    if (font.IsStdFont) {
        content::WriteTextStart(out, p.X, p.Y, degrees);
        // Standard fonts take a literal string in WinAnsi; the other fonts take a hex string
        // between "<" and ">", which MapAndEncode writes straight into the content buffer.
        content::WriteLiteralString(out, Utf8ToWinAnsi(text));
        content::WriteTextEnd(out);
    } else {
        content::WriteTextStart(out, p.X, p.Y, degrees, "<");
        font.MapAndEncode(text, out.Buffer());
        content::WriteTextEnd(out, ">");
    }
}

void TPDFPage::DrawLine(float x1, float y1, float x2, float y2, float lineWidth, bool stroke) {
    content::WriteLine(Content(), FCurrentWidth, Document()->LineCapStyle, lineWidth,
                       ConvertPosition(x1, y1), ConvertPosition(x2, y2), stroke);
}

// Opens a saved state with "q" and moves the origin to pos, so callers then draw at {0, 0} and the
// shape turns about its own position. Each call needs a matching PopGraphicsState.
void TPDFPage::AddRotation(TPDFCoord pos, float degrees) {
    double c, s;
    content::RotationOf(degrees, c, s);
    Content() << "q\r\n"
              << Format("%s %s %s %s %.4f %.4f cm", FormatFloat("0.####", c),
                        FormatFloat("0.####", -s), FormatFloat("0.####", s),
                        FormatFloat("0.####", c), double(pos.X), double(pos.Y))
              << "\r\n";
}

// "Q" restores the colour and width in force before "q": forget what was set since.
void TPDFPage::PopGraphicsState() {
    Content() << "Q\r\n";
    FCurrentColor.clear();
    FCurrentColorKey = 0;
    FCurrentWidth.clear();
}

void TPDFPage::DrawRect(float x, float y, float w, float h, float lineWidth, bool fill, bool stroke,
                        float degrees) {
    // Position and size are converted here, but lineWidth is passed on unconverted, so it does not
    // follow the page's unit.
    const TPDFCoord p = ConvertPosition(x, y);
    const TPDFCoord size{ConvertSize(w), ConvertSize(h)};
    const TPDFLineCapStyle cap = Document()->LineCapStyle;
    if (degrees != 0) {
        AddRotation(p, degrees);
        content::WriteRectangle(Content(), FCurrentWidth, cap, lineWidth, {0, 0}, size, fill,
                                stroke);
        PopGraphicsState();
    } else {
        content::WriteRectangle(Content(), FCurrentWidth, cap, lineWidth, p, size, fill, stroke);
    }
}

void TPDFPage::DrawEllipse(float x, float y, float w, float h, float lineWidth, bool fill,
                           bool stroke, float degrees) {
    const TPDFCoord p = ConvertPosition(x, y);
    const TPDFCoord size{ConvertSize(w), ConvertSize(h)};
    const TPDFLineCapStyle cap = Document()->LineCapStyle;
    if (degrees != 0) {
        AddRotation(p, degrees);
        content::WriteEllipse(Content(), FCurrentWidth, cap, lineWidth, {0, 0}, size, fill, stroke);
        PopGraphicsState();
    } else {
        content::WriteEllipse(Content(), FCurrentWidth, cap, lineWidth, p, size, fill, stroke);
    }
}

void TPDFPage::DrawImage(float x, float y, float w, float h, int imageNumber, float degrees) {
    const TPDFCoord p = ConvertPosition(x, y);
    const TPDFCoord size{ConvertSize(w), ConvertSize(h)};
    // Images drawn here do not pass through AddObject, so the flag is set separately.
    FHasImages = true;
    if (degrees != 0) {
        AddRotation(p, degrees);
        content::WriteImage(Content(), imageNumber, {0, 0}, size);
        PopGraphicsState();
    } else {
        content::WriteImage(Content(), imageNumber, p, size);
    }
}

void TPDFPage::AddExternalLink(float x, float y, float w, float h, const std::string &uri,
                               bool border) {
    const TPDFCoord p = ConvertPosition(x, y);
    // Stored in points, so a later change of unit or matrix does not move the link. The position
    // is the lower left corner: the height extends upwards from it.
    FAnnots.push_back(TPDFAnnot{p.X, p.Y, ConvertSize(w), ConvertSize(h), uri, border});
}

TPDFPage *TPDFPages::AddPage() {
    FList.push_back(FDocument->CreatePage());
    FList.back()->FIndex = Count() - 1;
    return FList.back().get();
}

TPDFPage *TPDFPages::Pages(int index) const {
    if (index < 0 || index >= Count())
        throw EPDF(Format("Invalid page index: %d", index));
    // A released page keeps its slot as a null pointer, so the indexes of the other pages stay the
    // same.
    if (!FList[size_t(index)])
        throw EPDF(Format("Page %d is finished and no longer kept.", index));
    return FList[size_t(index)].get();
}

bool TPDFPages::IsReleased(int index) const {
    return index >= 0 && index < Count() && !FList[size_t(index)];
}

TPDFPage *TPDFSection::Pages(int index) const {
    return FList->Pages(PageIndex(index));
}

void TPDFSection::AddPageIndex(int index) {
    // Extends the last run when the index is the one it would reach next, otherwise starts a new
    // run. Pages 0, 1, 2, 5 become {0, 0} and {3, 5}: for page 5 the expected index is 0 + (3 - 0)
    // = 3.
    if (FRuns.empty() || FRuns.back().FirstIndex + (FPageCount - FRuns.back().Position) != index)
        FRuns.push_back({FPageCount, index});
    ++FPageCount;
}

int TPDFSection::PageIndex(int index) const {
    CheckListIndex(index, PageCount());
    // Finds the first run that starts after index; the one before it holds the page. With runs {0,
    // 0} and {3, 5}, index 2 gives page 2 and index 3 gives page 5. The range check guarantees a
    // first run at position 0, so std::prev is valid.
    const auto run = std::upper_bound(FRuns.begin(), FRuns.end(), index,
                                      [](int i, const TIndexRun &r) { return i < r.Position; });
    return std::prev(run)->FirstIndex + (index - std::prev(run)->Position);
}

TPDFSection *TPDFSectionList::AddSection() {
    // Held by pointer, so a returned section stays at its address when the list grows.
    FList.push_back(std::make_unique<TPDFSection>(FPages));
    return FList.back().get();
}

TPDFSection *TPDFSectionList::Section(int index) const {
    CheckListIndex(index, Count());
    return FList[size_t(index)].get();
}

} // namespace qx
