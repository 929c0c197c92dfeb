// A page of a PDF document, its geometry and drawing operations; the page list and sections.
#pragma once

#include "pdf/content.h"
#include "pdf/pdftypes.h"

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// A link annotation, kept in points (after the page's matrix and unit conversion).
struct TPDFAnnot {
    float Left = 0;
    float Bottom = 0;
    float Width = 0;
    float Height = 0;
    std::string URI;
    bool Border = false;
};

// Drawing operations write their content text at once: a page holds its content as bytes,
// never as a list of objects.
class TPDFPage : public TPDFDocumentObject {
public:
    explicit TPDFPage(TPDFDocument *document);
    ~TPDFPage() override;
    void Write(TPDFOutput &out) override; // the content written so far
    // The same bytes as Write, as the pieces they are held in (none once spooled).
    std::vector<std::string_view> ContentParts() const;

    // Where the finished content lies in the document's spool; Offset -1 while it is not
    // there. Deflated content was compressed as the content stream's data.
    struct TSpooledContent {
        int64_t Offset = -1;
        int64_t Length = 0;
        bool Deflated = false;
    };
    const TSpooledContent &SpooledContent() const { return FSpooled; }

    TPDFPaperType PaperType() const { return FPaperType; }
    void SetPaperType(TPDFPaperType value);
    TPDFPaperOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TPDFPaperOrientation value);
    TPDFUnitOfMeasure UnitOfMeasure() const { return FUnitOfMeasure; }
    void SetUnitOfMeasure(TPDFUnitOfMeasure value);
    const TPDFPaper &Paper() const { return FPaper; }
    // Custom papers set their size directly (in points).
    void SetPaper(const TPDFPaper &paper);
    const TPDFMatrix &Matrix() const { return FMatrix; }
    // A caller's own transform; replaced again when paper, orientation or unit change.
    void SetMatrix(const TPDFMatrix &matrix) { FMatrix = matrix; }
    float GetPaperHeight() const; // in the page's unit

    void SetFont(int fontIndex, int pointSize);
    void SetColor(uint32_t color, bool stroke = true);
    void SetPenStyle(TPDFPenStyle style, float lineWidth = 1);
    // EPDF "No Font was set - please use SetFont() first." without a font.
    void WriteText(float x, float y, const std::string &text, float degrees = 0,
                   bool underline = false, bool strikeThrough = false);
    void WriteText(TPDFCoord pos, const std::string &text, float degrees = 0,
                   bool underline = false, bool strikeThrough = false) {
        WriteText(pos.X, pos.Y, text, degrees, underline, strikeThrough);
    }
    void DrawLine(float x1, float y1, float x2, float y2, float lineWidth, bool stroke = true);
    void DrawLine(TPDFCoord p1, TPDFCoord p2, float lineWidth, bool stroke = true) {
        DrawLine(p1.X, p1.Y, p2.X, p2.Y, lineWidth, stroke);
    }
    void DrawRect(float x, float y, float w, float h, float lineWidth, bool fill, bool stroke,
                  float degrees = 0);
    void DrawRect(TPDFCoord pos, float w, float h, float lineWidth, bool fill, bool stroke,
                  float degrees = 0) {
        DrawRect(pos.X, pos.Y, w, h, lineWidth, fill, stroke, degrees);
    }
    void DrawEllipse(float x, float y, float w, float h, float lineWidth, bool fill, bool stroke,
                     float degrees = 0);
    void DrawEllipse(TPDFCoord pos, float w, float h, float lineWidth, bool fill, bool stroke,
                     float degrees = 0) {
        DrawEllipse(pos.X, pos.Y, w, h, lineWidth, fill, stroke, degrees);
    }
    void DrawImage(float x, float y, float w, float h, int imageNumber, float degrees = 0);
    void DrawImage(TPDFCoord pos, float w, float h, int imageNumber, float degrees = 0) {
        DrawImage(pos.X, pos.Y, w, h, imageNumber, degrees);
    }
    void AddExternalLink(float x, float y, float w, float h, const std::string &uri,
                         bool border = false);

    bool HasImages() const { return FHasImages; }
    // Writes the object's content now (it sees this page's current colour and width as the
    // document's) and frees it.
    void AddObject(TPDFObjectPtr object);
    const std::vector<TPDFAnnot> &Annots() const { return FAnnots; }
    // The font of the last SetFont; valid until the next SetFont with another font or size.
    TPDFEmbeddedFont *LastFont() const { return FLastFont.get(); }
    uint32_t LastFontColor() const { return FLastFontColor; }

    // The position converted to points after the matrix; sizes converted without it.
    TPDFCoord ConvertPosition(float x, float y) const;
    float ConvertSize(float v) const;

    // The position in the document's page list; -1 for a page made outside it.
    int Index() const { return FIndex; }

private:
    friend class TPDFDocument; // moves finished content into its store
    friend class TPDFPages;

    TPDFOutput &Content();
    void CalcPaperSize();
    void AdjustMatrix();
    void AddRotation(TPDFCoord pos, float degrees);
    void PopGraphicsState();
    static uint64_t ColorKey(uint32_t color, bool stroke) {
        return uint64_t(color) << 2 | uint64_t(stroke) << 1 | 1;
    }

    // Content moved to the document's store; the rest is in the document's open buffer while
    // this page is the one being drawn.
    std::vector<std::string_view> FStoredContent;
    TSpooledContent FSpooled;
    int32_t FIndex = -1;
    // The last colour and width commands of this page's content.
    std::string FCurrentColor;
    // The colour and kind FCurrentColor was written for (0: not known).
    uint64_t FCurrentColorKey = 0;
    std::string FCurrentWidth;
    bool FHasImages = false;
    TPDFPaperType FPaperType = TPDFPaperType::ptA4;
    TPDFPaperOrientation FOrientation = TPDFPaperOrientation::ppoPortrait;
    TPDFUnitOfMeasure FUnitOfMeasure = TPDFUnitOfMeasure::uomMillimeters;
    TPDFPaper FPaper;
    TPDFMatrix FMatrix;
    std::vector<TPDFAnnot> FAnnots;
    std::unique_ptr<TPDFEmbeddedFont> FLastFont;
    int FLastFontSize = 0;
    std::string FFontSelection; // the content text that selects FLastFont
    uint32_t FLastFontColor = 0;
};

class TPDFPages {
public:
    explicit TPDFPages(TPDFDocument *document) : FDocument(document) {}
    TPDFPage *AddPage();
    // EPDF "Invalid page index: %d" outside the list; EPDF "Page %d is finished and no longer
    // kept." for a page the document has released.
    TPDFPage *Pages(int index) const;
    TPDFPage *operator[](int index) const { return Pages(index); }
    int Count() const { return int(FList.size()); }
    bool IsReleased(int index) const;

private:
    friend class TPDFDocument; // releases pages whose content is spooled
    void Release(int index) { FList[size_t(index)].reset(); }

    TPDFDocument *FDocument;
    // A deque: a long document grows it a page at a time without copying it.
    std::deque<std::unique_ptr<TPDFPage>> FList;
};

// The pages of a section, held by their place in the document's page list: a finished page
// may have been released.
class TPDFSection {
public:
    explicit TPDFSection(const TPDFPages *pages) : FList(pages) {}
    std::string Title;
    void AddPage(TPDFPage *page) { AddPageIndex(page->Index()); }
    void AddPageIndex(int index);
    TPDFPage *Pages(int index) const;
    int PageIndex(int index) const; // EListError out of range
    int PageCount() const { return FPageCount; }

private:
    // Page indexes as runs of consecutive ones: a section of a long document is one run.
    struct TIndexRun {
        int32_t Position; // of the run's first page in the section
        int32_t FirstIndex;
    };
    const TPDFPages *FList;
    std::vector<TIndexRun> FRuns;
    int32_t FPageCount = 0;
};

class TPDFSectionList {
public:
    explicit TPDFSectionList(const TPDFPages *pages) : FPages(pages) {}
    TPDFSection *AddSection();
    TPDFSection *Section(int index) const;
    int Count() const { return int(FList.size()); }

private:
    const TPDFPages *FPages;
    std::vector<std::unique_ptr<TPDFSection>> FList;
};

} // namespace qx
