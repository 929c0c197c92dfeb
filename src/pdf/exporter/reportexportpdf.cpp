/*
 * Turns prepared report pages into a PDF document, going from page to band to element, with each
 * element sent to the drawing method for its kind. A whole report enters through DoExecute, while
 * streamed pages enter through BeginPages, ExportPage and EndPages; both set up a fresh document
 * first and share ExportPage and EndPages. FDocument holds the result and FCurrentPage points into
 * it, so the two are cleared together. Positions handed to the drawing calls are lower-left
 * corners with y growing downwards, which is why a top edge is found by subtracting the height.
 */
#include "pdf/exporter/reportexportpdf.h"

#include "core/fileutils.h"
#include "core/image.h"
#include "core/stream.h"
#include "core/sysutils.h"
#include "report/elements/checkbox.h"
#include "report/elements/imageselement.h"
#include "report/elements/shapes.h"
#include "report/memo/memo.h"
#include "report/model/bands.h"
#include "report/model/page.h"
#include "report/model/progress.h"
#include "report/model/report.h"

#include <utility>

namespace qx {

namespace {

// Paper names the PDF side knows by type; the comparison is exact.
const std::pair<const char *, TPDFPaperType> cNamedPapers[] = {
    {"A4", TPDFPaperType::ptA4},         {"A5", TPDFPaperType::ptA5},
    {"Letter", TPDFPaperType::ptLetter}, {"Legal", TPDFPaperType::ptLegal},
    {"DL", TPDFPaperType::ptDL},         {"C5", TPDFPaperType::ptC5},
    {"B5", TPDFPaperType::ptB5}};

// An unlisted name, or a listed one in other letter case such as "a4", gives ptCustom, and
// SetupPage then sizes the paper from the page's own measurements.
TPDFPaperType PaperTypeOf(const std::string &paperName) {
    for (const auto &[name, type] : cNamedPapers)
        if (paperName == name)
            return type;
    return TPDFPaperType::ptCustom;
}

TPDFPenStyle PenStyleOf(TQXPenStyle pen) {
    switch (pen) {
    case TQXPenStyle::psDash:
        return TPDFPenStyle::ppsDash;
    case TQXPenStyle::psDot:
        return TPDFPenStyle::ppsDot;
    case TQXPenStyle::psDashDot:
        return TPDFPenStyle::ppsDashDot;
    case TQXPenStyle::psDashDotDot:
        return TPDFPenStyle::ppsDashDotDot;
    // Any pen style without a case of its own is drawn solid.
    default:
        return TPDFPenStyle::ppsSolid;
    }
}

// Ties go to the even neighbour: 594.5 becomes 594 and 595.5 becomes 596.
int32_t RoundToPoints(float mm) {
    return int32_t(RoundHalfEven(double(mmToPDF(mm))));
}

} // namespace

TQXReportExportPDF::TQXReportExportPDF(TComponent *owner)
    : TQXReportExporter(owner), FFileName(ApplicationTitle() + ".pdf") {}

TQXReportExportPDF::~TQXReportExportPDF() = default;

TQXReportExporterClass TQXReportExportPDF::StaticClass() {
    // One static record serves all calls, so the returned pointer stays the same and can be
    // compared to identify the class.
    static const TQXReportExporterClassInfo info{
        "TQXReportExportPDF",
        [](TComponent *owner) -> TQXReportExporter * { return new TQXReportExportPDF(owner); },
        TQXReportExportPDF::Name,
        TQXReportExportPDF::Description,
        TQXReportExportPDF::DefaultExtension,
        TQXReportExporter::DefaultMultiFile,
        TQXReportExporter::NoDefaultConfig};
    return &info;
}

void TQXReportExportPDF::SetupPDFDocument() {
    // Cleared before the document goes, because the page it points to belongs to that document.
    FCurrentPage = nullptr;
    // The old document is destroyed before the new one is built; a plain assignment would keep
    // both alive for a moment.
    FDocument.reset();
    FDocument = std::make_unique<TPDFDocument>(nullptr);
    TQXCustomReport *report = Report();
    FDocument->Infos.Title = report != nullptr ? report->Title() : std::string();
    FDocument->Infos.Author = report != nullptr ? report->Author() : std::string();
    FDocument->Infos.ApplicationName = ApplicationTitle();
    FDocument->Infos.CreationDate = Now();
    // Options and layout are handed over before StartDocument. The setters change only the
    // exporter's fields, so a later change takes effect at the next setup.
    FDocument->Options = FOptions;
    FDocument->PageLayout = FPageLayout;
    FDocument->StartDocument();
    // ExportPage puts its pages into section 0, so this section must exist before the first page.
    FDocument->Sections().AddSection();
}

// The complete page list gives the exact total for progress. BeginPages is not used here, so no
// spool is set up.
void TQXReportExportPDF::DoExecute(const TQXReportRTPages &pages) {
    SetupPDFDocument();
    FPagesWritten = 0;
    FPagesToWrite = int(pages.size());
    for (const auto &reportPage : pages)
        ExportPage(*reportPage);
    EndPages();
}

void TQXReportExportPDF::BeginPages() {
    SetupPDFDocument();
    FPagesWritten = 0;
    // While pages stream in, the total is known from the first pass of a two-pass run only.
    FPagesToWrite = Report() != nullptr ? Report()->OutputPageCount() : 0;
    // Their content waits beside the file for the file to be assembled.
    if (FAutoSave)
        FDocument->SpoolContentTo(FFileName + ".spool");
}

// Needs the document made by SetupPDFDocument. The page is configured before any drawing, since
// that fixes its size and the direction of y.
void TQXReportExportPDF::ExportPage(TQXReportCustomPage &reportPage) {
    TPDFPage *page = FDocument->Pages().AddPage();
    FCurrentPage = page;
    SetupPage(*page, reportPage);
    for (int i = 0; i < reportPage.BandCount(); ++i)
        RenderBand(page, reportPage.Bands(i));
    // Must come before FinishPage, which may release the page and leave the pointer unusable.
    FDocument->Sections().Section(0)->AddPage(page);
    if (FDocument->FinishPage(*page))
        FCurrentPage = nullptr; // released: its content and record wait in the spool
    // The counter is raised before it is reported, so the first of ten pages is announced as 1 of
    // 10.
    NotifyReportProgress({TQXReportProgressStage::psWrite, 1, 1, ++FPagesWritten, FPagesToWrite});
}

// With automatic saving off, the document stays in memory and can be reached through Document() or
// written later by SaveToFile.
void TQXReportExportPDF::EndPages() {
    if (FAutoSave)
        SaveToFile();
}

// Drops the unfinished document without saving it. A SaveToFile call after this finds no document
// and writes nothing.
void TQXReportExportPDF::AbortPages() {
    FCurrentPage = nullptr;
    FDocument.reset();
}

void TQXReportExportPDF::SetupPage(TPDFPage &page, const TQXReportCustomPage &reportPage) {
    const TQXReportPageSize &size = *reportPage.PageSize();
    const bool landscape = reportPage.Orientation() == TQXReportPaperOrientation::poLandscape;
    const TPDFPaperType type = PaperTypeOf(size.PaperName());
    page.SetPaperType(type);
    if (type == TPDFPaperType::ptCustom) {
        // The page size is portrait; a landscape page turns its own paper, as the named
        // papers are turned by their orientation.
        TPDFPaper paper;
        // A custom size of 100 wide and 200 high on a landscape page gives H from 100 and W from
        // 200.
        paper.H = RoundToPoints(landscape ? size.Width() : size.Height());
        paper.W = RoundToPoints(landscape ? size.Height() : size.Width());
        page.SetPaper(paper);
    }
    page.SetUnitOfMeasure(TPDFUnitOfMeasure::uomMillimeters);
    if (landscape)
        page.SetOrientation(TPDFPaperOrientation::ppoLandscape);
    // Mirror Y so that report coordinates run downwards from the top edge.
    TPDFMatrix matrix = page.Matrix();
    matrix._11 = -1;
    // Read after paper, unit and orientation are set, so it is the height of the page as finally
    // laid out. With the factor -1, y becomes height - y: the top edge, 0, lands at the full
    // height.
    matrix._21 = page.GetPaperHeight();
    page.SetMatrix(matrix);
}

void TQXReportExportPDF::RenderBand(TPDFPage *page, TQXReportCustomBand *band) {
    const TQXReportCustomLayout &layout = *EffectiveLayout(band);
    // The frame comes first so that its background lies under the band's elements. Its corner is
    // the lower one: a band with Top 10 and Height 5 passes y = 15.
    RenderFrame(page, band, *band->Frame(), {layout.Left(), layout.Top() + layout.Height()},
                layout.Width(), layout.Height());
    for (int i = 0; i < band->ChildCount(); ++i)
        RenderElement(page, band, band->Child(i));
}

void TQXReportExportPDF::SaveToFile() {
    // Checked before the stream is opened, so a call without a document leaves an existing file
    // untouched.
    if (!FDocument)
        return;
    TFileStream stream(FFileName, fmCreate);
    FDocument->SaveToStream(stream);
}

// Tests ancestry rather than the exact class, so descendants of a memo, shape, image or checkbox
// are drawn like their base. The first match decides.
TQXReportExportPDF::TElementKind TQXReportExportPDF::KindOf(const TQXReportElement &element) {
    const TQXReportElementClass type = element.ClassType();
    if (type->InheritsFrom(TQXReportCustomMemo::StaticClass()))
        return TElementKind::Memo;
    if (type->InheritsFrom(TQXReportCustomShape::StaticClass()))
        return TElementKind::Shape;
    if (type->InheritsFrom(TQXReportCustomImage::StaticClass()))
        return TElementKind::Image;
    if (type->InheritsFrom(TQXReportCustomCheckbox::StaticClass()))
        return TElementKind::Checkbox;
    return TElementKind::Other;
}

void TQXReportExportPDF::RenderElement(TPDFPage *page, TQXReportCustomBand *band,
                                       TQXReportElement *element) {
    // The static casts below rely on KindOf having confirmed the base class; a new kind needs its
    // test there as well as a case here.
    switch (KindOf(*element)) {
    case TElementKind::Memo:
        RenderMemo(page, band, static_cast<TQXReportCustomMemo *>(element));
        break;
    case TElementKind::Shape:
        RenderShape(page, band, static_cast<TQXReportCustomShape *>(element));
        break;
    case TElementKind::Image:
        RenderImage(page, band, static_cast<TQXReportCustomImage *>(element));
        break;
    case TElementKind::Checkbox:
        RenderCheckbox(page, band, static_cast<TQXReportCustomCheckbox *>(element));
        break;
    case TElementKind::Other: {
        const TQXReportPoint corner = BandOffset(band);
        const TQXReportRect rect = AbsoluteRect(corner, element);
        RenderFrame(page, band, *element->Frame(), {rect.Left, rect.Bottom()}, rect.Width,
                    rect.Height);
        // The offset carries the element's height so that the picture rectangle's Top is its
        // lower edge, the corner the page draws images from.
        RenderUnknownElement({corner.Top + rect.Height, corner.Left}, element, 72);
        break;
    }
    }
}

void TQXReportExportPDF::RenderFrame(TPDFPage *page, TQXReportCustomBand *,
                                     const TQXReportFrame &frame, TPDFCoord pos, float width,
                                     float height) {
    const bool hasColor = frame.Color() != clNone;
    const bool hasBackground = frame.BackgroundColor() != clNone;
    page->SetPenStyle(PenStyleOf(frame.Pen()), 1);
    const float lineWidth = float(frame.Width());
    // A rectangle needs at least one of the two colours. The flags passed to DrawRect switch fill
    // and outline separately, so a clNone colour set just before is not painted.
    if (frame.Shape() == TQXReportFrameShape::fsRectangle && (hasColor || hasBackground)) {
        page->SetColor(frame.BackgroundColor(), false);
        page->SetColor(frame.Color(), true);
        page->DrawRect(pos.X, pos.Y, width, height, lineWidth, hasBackground, hasColor, 0);
    }
    // Single side lines belong to frames without a shape; every other shape ends here, whether or
    // not a rectangle was drawn.
    if (frame.Shape() != TQXReportFrameShape::fsNone)
        return;
    const TQXReportFrameLines lines = frame.Lines();
    if (lines.Empty())
        return;
    page->SetColor(frame.Color(), true);
    page->SetColor(frame.Color(), false);
    const float x = pos.X, y = pos.Y;
    // The top edge lies at y - height: with pos.Y = 15 and height 5 it is drawn at 10.
    if (lines.Contains(TQXReportFrameLine::flTop))
        page->DrawLine(x, y - height, x + width, y - height, lineWidth, true);
    if (lines.Contains(TQXReportFrameLine::flBottom))
        page->DrawLine(x, y, x + width, y, lineWidth, true);
    if (lines.Contains(TQXReportFrameLine::flLeft))
        page->DrawLine(x, y, x, y - height, lineWidth, true);
    if (lines.Contains(TQXReportFrameLine::flRight))
        page->DrawLine(x + width, y, x + width, y - height, lineWidth, true);
}

void RegisterPDFExporter() {
    if (ReportExportManager()->IndexOfExporter(TQXReportExportPDF::StaticClass()) < 0)
        TQXReportExporter::RegisterExporter(TQXReportExportPDF::StaticClass());
}

} // namespace qx
