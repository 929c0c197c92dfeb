#include "pdf/page.h"

#include "pdf/document.h"

#include "core/strutils.h"
#include "core/sysutils.h"

#include <cmath>
#include <numbers>

namespace qx {

TPDFPage::TPDFPage(TPDFDocument *document) : TPDFDocumentObject(document) {
    FPaperType = document->DefaultPaperType;
    FOrientation = document->DefaultOrientation;
    FUnitOfMeasure = document->UnitOfMeasure;
    FMatrix._00 = 1;
    FMatrix._20 = 0;
    CalcPaperSize();
    AdjustMatrix();
}

void TPDFPage::Write(TPDFOutput &out) {
    for (auto &object : FObjects)
        object->Write(out);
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
    AdjustMatrix();
}

void TPDFPage::SetPaper(const TPDFPaper &paper) {
    FPaper = paper;
    AdjustMatrix();
}

void TPDFPage::CalcPaperSize() {
    if (FPaperType == TPDFPaperType::ptCustom)
        return;
    const size_t t = size_t(FPaperType);
    const size_t o = FOrientation == TPDFPaperOrientation::ppoLandscape ? 1 : 0;
    FPaper.H = PDFPaperSizes[t][o];
    FPaper.W = PDFPaperSizes[t][1 - o];
    FPaper.Printable.T = float(PDFPaperPrintable[t][o]);
    FPaper.Printable.L = float(PDFPaperPrintable[t][1 - o]);
    FPaper.Printable.R = float(PDFPaperPrintable[t][2 + o]);
    FPaper.Printable.B = float(PDFPaperPrintable[t][3 - o]);
}

void TPDFPage::AdjustMatrix() {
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
    const TPDFCoord p = FMatrix.Transform(x, y);
    return {ConvertSize(p.X), ConvertSize(p.Y)};
}

void TPDFPage::AddObject(TPDFObjectPtr object) {
    FObjects.push_back(std::move(object));
}

TPDFDocumentObject *TPDFPage::Objects(int index) const {
    CheckListIndex(index, ObjectCount());
    return FObjects[size_t(index)].get();
}

void TPDFPage::SetFont(int fontIndex, int pointSize) {
    auto font = Document()->CreateEmbeddedFont(this, fontIndex, pointSize);
    FLastFont = font.get();
    AddObject(std::move(font));
}

void TPDFPage::SetColor(uint32_t color, bool stroke) {
    AddObject(Document()->CreateColor(color, stroke));
    if (!stroke)
        FLastFontColor = color;
}

void TPDFPage::SetPenStyle(TPDFPenStyle style, float lineWidth) {
    AddObject(Document()->CreateLineStyle(style, lineWidth));
}

void TPDFPage::WriteText(float x, float y, const std::string &text, float degrees, bool underline,
                         bool strikeThrough) {
    if (!FLastFont)
        throw EPDF("No Font was set - please use SetFont() first.");
    const TPDFCoord p = ConvertPosition(x, y);
    TPDFFont &font = Document()->Fonts().Font(FLastFont->FontIndex());
    if (font.IsStdFont) {
        AddObject(Document()->CreateText(p.X, p.Y, text, FLastFont, degrees, underline,
                                         strikeThrough, FLastFontColor));
    } else {
        auto object = Document()->CreateUTF8Text(p.X, p.Y, text, FLastFont, degrees, underline,
                                                 strikeThrough, FLastFontColor);
        font.AddTextToMappingList(object->Utf16());
        AddObject(std::move(object));
    }
}

void TPDFPage::DrawLine(float x1, float y1, float x2, float y2, float lineWidth, bool stroke) {
    AddObject(Document()->CreateLineSegment(lineWidth, ConvertPosition(x1, y1),
                                            ConvertPosition(x2, y2), stroke));
}

void TPDFPage::AddRotation(TPDFCoord pos, float degrees) {
    const float r = float(-degrees * std::numbers::pi / 180.0);
    const double c = std::cos(r), s = std::sin(r);
    AddObject(std::make_unique<TPDFPushGraphicsStack>(Document()));
    AddObject(std::make_unique<TPDFFreeFormString>(
        Document(),
        Format("%s %s %s %s %.4f %.4f cm", FormatFloat("0.####", c), FormatFloat("0.####", -s),
               FormatFloat("0.####", s), FormatFloat("0.####", c), double(pos.X), double(pos.Y)) +
            "\r\n"));
}

void TPDFPage::DrawRect(float x, float y, float w, float h, float lineWidth, bool fill, bool stroke,
                        float degrees) {
    const TPDFCoord p = ConvertPosition(x, y);
    const float pw = ConvertSize(w), ph = ConvertSize(h);
    if (degrees != 0) {
        AddRotation(p, degrees);
        AddObject(Document()->CreateRectangle(0, 0, pw, ph, lineWidth, fill, stroke));
        AddObject(std::make_unique<TPDFPopGraphicsStack>(Document()));
    } else {
        AddObject(Document()->CreateRectangle(p.X, p.Y, pw, ph, lineWidth, fill, stroke));
    }
}

void TPDFPage::DrawEllipse(float x, float y, float w, float h, float lineWidth, bool fill,
                           bool stroke, float degrees) {
    const TPDFCoord p = ConvertPosition(x, y);
    const float pw = ConvertSize(w), ph = ConvertSize(h);
    if (degrees != 0) {
        AddRotation(p, degrees);
        AddObject(Document()->CreateEllipse(0, 0, pw, ph, lineWidth, fill, stroke));
        AddObject(std::make_unique<TPDFPopGraphicsStack>(Document()));
    } else {
        AddObject(Document()->CreateEllipse(p.X, p.Y, pw, ph, lineWidth, fill, stroke));
    }
}

void TPDFPage::DrawImage(float x, float y, float w, float h, int imageNumber, float degrees) {
    const TPDFCoord p = ConvertPosition(x, y);
    const float pw = ConvertSize(w), ph = ConvertSize(h);
    if (degrees != 0) {
        AddRotation(p, degrees);
        AddObject(Document()->CreateImage(0, 0, pw, ph, imageNumber));
        AddObject(std::make_unique<TPDFPopGraphicsStack>(Document()));
    } else {
        AddObject(Document()->CreateImage(p.X, p.Y, pw, ph, imageNumber));
    }
}

void TPDFPage::AddExternalLink(float x, float y, float w, float h, const std::string &uri,
                               bool border) {
    const TPDFCoord p = ConvertPosition(x, y);
    FAnnots.push_back(TPDFAnnot{p.X, p.Y, ConvertSize(w), ConvertSize(h), uri, border});
}

bool TPDFPage::HasImages() const {
    for (auto &object : FObjects)
        if (object->IsImage())
            return true;
    return false;
}

TPDFPage *TPDFPages::AddPage() {
    FList.push_back(FDocument->CreatePage());
    return FList.back().get();
}

TPDFPage *TPDFPages::Pages(int index) const {
    if (index < 0 || index >= Count())
        throw EPDF(Format("Invalid page index: %d", index));
    return FList[size_t(index)].get();
}

TPDFPage *TPDFSection::Pages(int index) const {
    CheckListIndex(index, PageCount());
    return FPages[size_t(index)];
}

TPDFSection *TPDFSectionList::AddSection() {
    FList.push_back(std::make_unique<TPDFSection>());
    return FList.back().get();
}

TPDFSection *TPDFSectionList::Section(int index) const {
    CheckListIndex(index, Count());
    return FList[size_t(index)].get();
}

} // namespace qx
