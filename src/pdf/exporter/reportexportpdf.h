// The report exporter that writes a prepared report as a PDF file: every run-time page, band
// and element is drawn through the PDF document model, report font names are mapped to font
// files through the font cache, and the document is saved to FileName.
#pragma once

#include "pdf/document.h"
#include "pdf/page.h"
#include "pdf/pdftypes.h"
#include "report/model/exporter.h"

#include <memory>
#include <string>

namespace qx {

class TQXReportCustomBand;
class TQXReportCustomCheckbox;
class TQXReportCustomImage;
class TQXReportCustomMemo;
class TQXReportCustomShape;
class TQXReportElement;
class TQXReportFrame;
class TPixelImage;

class TQXReportExportPDF : public TQXReportExporter {
public:
    // File name: the application name + ".pdf"; automatic saving on; no PDF options.
    explicit TQXReportExportPDF(TComponent *owner);
    ~TQXReportExportPDF() override;
    std::string ClassName() const override { return "TQXReportExportPDF"; }

    static TQXReportExporterClass StaticClass();
    TQXReportExporterClass ClassType() const override { return StaticClass(); }
    static std::string Name() { return "PDF"; }
    static std::string Description() { return "PDF file"; }
    static std::string DefaultExtension() { return ".pdf"; }

    const std::string &FileName() const { return FFileName; }
    void SetFileName(const std::string &value) override { FFileName = value; }
    TPDFOptions Options() const { return FOptions; }
    void SetOptions(TPDFOptions value) { FOptions = value; }
    TPDFPageLayout PageLayout() const { return FPageLayout; }
    void SetPageLayout(TPDFPageLayout value) { FPageLayout = value; }
    bool AutoSave() const { return FAutoSave; }
    void SetAutoSave(bool value) { FAutoSave = value; }

    // The document of the last export (nullptr before the first); owned by the exporter.
    TPDFDocument *Document() const { return FDocument.get(); }
    TPDFPage *CurrentPage() const { return FCurrentPage; }

    // Writes the document (when there is one) to FileName, replacing an existing file.
    void SaveToFile();
    // The document's font definition for a report font name, added on first use: a standard
    // PDF font by name, else the font cache's file of that PostScript name.
    int FindFontIndex(TPDFDocument &document, const std::string &name);

    // Pages one at a time: the document is set up before the first page and saved after the
    // last; the same bytes as an export of the whole prepared report.
    bool ExportsPagewise() const override { return true; }
    void BeginPages() override;
    void ExportPage(TQXReportCustomPage &page) override;
    void EndPages() override;
    void AbortPages() override;

    using TQXReportExporter::RenderImage;
    // A picture made for an element kind this exporter cannot draw; the rectangle's Top is the
    // picture's lower edge on the page.
    void RenderImage(const TQXReportRect &rect, TPixelImage &image) override;

protected:
    void DoExecute(const TQXReportRTPages &pages) override;

    virtual void RenderElement(TPDFPage *page, TQXReportCustomBand *band,
                               TQXReportElement *element);
    virtual void SetupPDFDocument();
    // `pos` is the lower-left corner in report coordinates (millimetres, y downwards).
    virtual void RenderFrame(TPDFPage *page, TQXReportCustomBand *band, const TQXReportFrame &frame,
                             TPDFCoord pos, float width, float height);
    virtual void RenderMemo(TPDFPage *page, TQXReportCustomBand *band, TQXReportCustomMemo *memo);
    virtual void RenderShape(TPDFPage *page, TQXReportCustomBand *band,
                             TQXReportCustomShape *shape);
    virtual void RenderImage(TPDFPage *page, TQXReportCustomBand *band,
                             TQXReportCustomImage *image);
    virtual void RenderCheckbox(TPDFPage *page, TQXReportCustomBand *band,
                                TQXReportCustomCheckbox *checkbox);
    // Draws the geometric shape itself in the box with lower-left corner `pos`.
    virtual void RenderShape(TPDFPage *page, TQXReportCustomShape *shape, TPDFCoord pos,
                             float width, float height);

private:
    enum class TElementKind { Memo, Shape, Image, Checkbox, Other };
    static TElementKind KindOf(const TQXReportElement &element);
    void SetupPage(TPDFPage &page, const TQXReportCustomPage &reportPage);
    void RenderBand(TPDFPage *page, TQXReportCustomBand *band);
    // Index of the first image entry equal to `picture`, else of a new entry holding a copy.
    int FindOrAddImage(const TPixelImage &picture);

    TPDFPage *FCurrentPage = nullptr;
    TPDFOptions FOptions;
    TPDFPageLayout FPageLayout = TPDFPageLayout::lSingle;
    std::string FFileName;
    std::unique_ptr<TPDFDocument> FDocument;
    bool FAutoSave = true;
    int FPagesWritten = 0;
    int FPagesToWrite = 0; // 0: not known
};

// Registers TQXReportExportPDF with the exporter registry; a second call changes nothing.
void RegisterPDFExporter();

} // namespace qx
