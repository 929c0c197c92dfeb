#include "pdf/content.h"

#include "pdf/document.h"
#include "pdf/page.h"

#include "core/strutils.h"
#include "fonts/fontcache.h"
#include "fonts/ttfencodings.h"

#include <cmath>
#include <numbers>
#include <unordered_map>

namespace qx {

namespace {

std::string ColorPart(uint32_t color, int shift) {
    return FloatStr(float(((color >> shift) & 0xFF) / 256.0));
}

// Rotation by -degrees, the angle rounded to a single as the matrix expects.
void RotationOf(float degrees, double &c, double &s) {
    const float r = float(-degrees * std::numbers::pi / 180.0);
    c = std::cos(r);
    s = std::sin(r);
}

// Per-font cap-height constant of the standard fonts, in the same units as their widths.
int StdFontHeightConstant(const std::string &name) {
    if (name.rfind("Courier", 0) == 0)
        return 613;
    if (name == "Helvetica")
        return 1409;
    if (name.rfind("Helvetica", 0) == 0)
        return 688;
    if (name == "Times-Roman")
        return 1341;
    if (name.rfind("Times", 0) == 0)
        return 655;
    return 300;
}

} // namespace

std::string Utf8ToWinAnsi(const std::string &text) {
    static const std::unordered_map<char32_t, char> reverse = [] {
        std::unordered_map<char32_t, char> map;
        const TTTFEncodingNames *names = nullptr;
        const TTTFEncodingCodes *codes = nullptr;
        if (GetEncodingTables(GetEncoding("cp1252"), names, codes))
            for (int b = 255; b >= 32; --b)
                if ((*codes)[size_t(b)] >= 0)
                    map[char32_t((*codes)[size_t(b)])] = char(b);
        return map;
    }();
    std::string out;
    out.reserve(text.size());
    for (char32_t c : Utf8ToUtf32(text)) {
        if (c < 128) {
            out += char(c);
            continue;
        }
        auto it = reverse.find(c);
        out += it == reverse.end() ? '?' : it->second;
    }
    return out;
}

TPDFEmbeddedFont::TPDFEmbeddedFont(TPDFDocument *document, TPDFPage *page, int fontIndex,
                                   const std::string &pointSize)
    : TPDFDocumentObject(document), FPage(page), FFontIndex(fontIndex), FPointSize(pointSize) {}

void TPDFEmbeddedFont::Write(TPDFOutput &out) {
    out << "/F" << std::to_string(FFontIndex) << " " << FPointSize << " Tf\r\n";
}

TPDFColor::TPDFColor(TPDFDocument *document, bool stroke, uint32_t color)
    : TPDFDocumentObject(document), FRed(ColorPart(color, 16)), FGreen(ColorPart(color, 8)),
      FBlue(ColorPart(color, 0)), FStroke(stroke), FColor(color) {}

void TPDFColor::Write(TPDFOutput &out) {
    std::string line = FRed + " " + FGreen + " " + FBlue + (FStroke ? " RG" : " rg");
    if (line == Document()->CurrentColor)
        return;
    out << line << "\r\n";
    Document()->CurrentColor = std::move(line);
}

TPDFLineStyle::TPDFLineStyle(TPDFDocument *document, TPDFPenStyle penStyle, int phase,
                             float lineWidth)
    : TPDFDocumentObject(document), FPenStyle(penStyle), FPhase(phase), FLineWidth(lineWidth) {}

void TPDFLineStyle::Write(TPDFOutput &out) {
    std::vector<float> factors;
    switch (FPenStyle) {
    case TPDFPenStyle::ppsSolid:
        break;
    case TPDFPenStyle::ppsDash:
        factors = {5, 5};
        break;
    case TPDFPenStyle::ppsDot:
        factors = {0.8f, 4};
        break;
    case TPDFPenStyle::ppsDashDot:
        factors = {5, 3, 0.8f, 3};
        break;
    case TPDFPenStyle::ppsDashDotDot:
        factors = {5, 3, 0.8f, 3, 0.8f, 3};
        break;
    }
    std::string pattern;
    for (float f : factors) {
        if (!pattern.empty())
            pattern += ' ';
        pattern += FloatStr(f * FLineWidth);
    }
    out << Format("[%s] %d d\r\n", pattern, FPhase);
}

void TPDFShape::WriteLineWidth(TPDFOutput &out, float width) {
    std::string text = FloatStr(width) + " w";
    if (text == Document()->CurrentWidth)
        return;
    out << std::to_string(int(LineCapStyle())) << " J\r\n" << text << "\r\n";
    Document()->CurrentWidth = std::move(text);
}

TPDFLineSegment::TPDFLineSegment(TPDFDocument *document, float width, TPDFCoord p1, TPDFCoord p2,
                                 bool stroke)
    : TPDFShape(document), FWidth(width), FP1(p1), FP2(p2), FStroke(stroke) {}

void TPDFLineSegment::Write(TPDFOutput &out) {
    WriteLineWidth(out, FWidth);
    if (FStroke)
        out << FloatStr(FP1.X) << " " << FloatStr(FP1.Y) << " m\r\n";
    out << FloatStr(FP2.X) << " " << FloatStr(FP2.Y) << " l\r\n";
    if (FStroke)
        out << "S\r\n";
}

namespace {
// Painting operator of a closed shape; an unpainted path is ended explicitly.
const char *PaintOperator(bool fill, bool stroke) {
    if (fill && stroke)
        return "b\r\n";
    if (fill)
        return "f\r\n";
    if (stroke)
        return "S\r\n";
    return "n\r\n";
}
} // namespace

TPDFRectangle::TPDFRectangle(TPDFDocument *document, float x, float y, float w, float h,
                             float lineWidth, bool fill, bool stroke)
    : TPDFShape(document), FWidth(lineWidth), FTopLeft{x, y}, FDimensions{w, h}, FFill(fill),
      FStroke(stroke) {}

void TPDFRectangle::Write(TPDFOutput &out) {
    if (FStroke)
        WriteLineWidth(out, FWidth);
    out << FloatStr(FTopLeft.X) << " " << FloatStr(FTopLeft.Y) << " " << FloatStr(FDimensions.X)
        << " " << FloatStr(FDimensions.Y) << " re\r\n";
    out << PaintOperator(FFill, FStroke);
}

TPDFEllipse::TPDFEllipse(TPDFDocument *document, float x, float y, float w, float h,
                         float lineWidth, bool fill, bool stroke)
    : TPDFShape(document), FPos{x, y}, FDimensions{w, h}, FFill(fill), FStroke(stroke),
      FLineWidth(lineWidth) {}

void TPDFEllipse::Write(TPDFOutput &out) {
    if (FStroke)
        WriteLineWidth(out, FLineWidth);
    const float k = 0.5522847498f;
    const float x = FPos.X, y = FPos.Y;
    const float a = FDimensions.X / 2, b = FDimensions.Y / 2;
    const float ka = k * a, kb = k * b;
    auto curve = [&](float x1, float y1, float x2, float y2, float x3, float y3) {
        out << FloatStr(x1) << " " << FloatStr(y1) << " " << FloatStr(x2) << " " << FloatStr(y2)
            << " " << FloatStr(x3) << " " << FloatStr(y3) << " c\r\n";
    };
    out << FloatStr(x) << " " << FloatStr(y + b) << " m\r\n";
    curve(x, y + b - kb, x + a - ka, y, x + a, y);
    curve(x + a + ka, y, x + 2 * a, y + b - kb, x + 2 * a, y + b);
    curve(x + 2 * a, y + b + kb, x + a + ka, y + 2 * b, x + a, y + 2 * b);
    curve(x + a - ka, y + 2 * b, x, y + b + kb, x, y + b);
    out << PaintOperator(FFill, FStroke);
}

TPDFImage::TPDFImage(TPDFDocument *document, int number, TPDFCoord pos, TPDFCoord size)
    : TPDFDocumentObject(document), FNumber(number), FPos(pos), FSize(size) {}

void TPDFImage::Write(TPDFOutput &out) {
    out << "q\r\n"
        << FloatStr(FSize.X) << " 0 0 " << FloatStr(FSize.Y) << " " << FloatStr(FPos.X) << " "
        << FloatStr(FPos.Y) << " cm\r\n"
        << "/I" << std::to_string(FNumber) << " Do\r\n"
        << "Q\r\n";
}

TPDFBaseText::TPDFBaseText(TPDFDocument *document, float x, float y, TPDFEmbeddedFont *font,
                           float degrees, bool underline, bool strikeThrough, uint32_t color)
    : TPDFDocumentObject(document), FX(x), FY(y), FFont(font), FDegrees(degrees),
      FUnderline(underline), FStrikeThrough(strikeThrough), FColor(color) {}

void TPDFBaseText::Write(TPDFOutput &out) {
    out << "BT\r\n";
    if (FDegrees != 0) {
        double c, s;
        RotationOf(FDegrees, c, s);
        out << Format("%s %s %s %s %s %s Tm", FloatStr(float(c)), FloatStr(float(-s)),
                      FloatStr(float(s)), FloatStr(float(c)), FloatStr(FX), FloatStr(FY))
            << "\r\n";
    } else {
        out << FloatStr(FX) << " " << FloatStr(FY) << " TD\r\n";
    }
    WriteString(out);
    out << " Tj\r\nET\r\n";
    if (FUnderline || FStrikeThrough)
        WriteDecorations(out);
}

void TPDFBaseText::WriteDecorations(TPDFOutput &out) {
    float width = 0, height = 0;
    if (!FFont || !Measure(float(std::atof(FFont->PointSize().c_str())), width, height))
        return;
    const double dpi = gTTFontCache().DPI();
    const float wMM = float(width * 25.4 / dpi);
    const float hMM = float(height * 25.4 / dpi);
    if (FDegrees != 0) {
        double c, s;
        RotationOf(FDegrees, c, s);
        out << Format("q %s %s %s %s %s %s cm", FloatStr(float(c)), FloatStr(float(-s)),
                      FloatStr(float(s)), FloatStr(float(c)), FloatStr(FX), FloatStr(FY));
    } else {
        out << Format("q 1 0 0 1 %s %s cm", FloatStr(FX), FloatStr(FY));
    }
    out << "\r\n";
    out << FloatStr(mmToPDF(hMM / 12)) << " w " << ColorPart(FColor, 16) << " "
        << ColorPart(FColor, 8) << " " << ColorPart(FColor, 0) << " RG\r\n";
    const std::string w = FloatStr(mmToPDF(wMM));
    if (FUnderline)
        out << Format("0 -1.5 m %s -1.5 l S", w) << "\r\n";
    if (FStrikeThrough) {
        const std::string h = FloatStr(mmToPDF(hMM) * 0.5f);
        out << Format("0 %s m %s %s l S", h, w, h) << "\r\n";
    }
    out << "Q\r\n";
}

TPDFText::TPDFText(TPDFDocument *document, float x, float y, const std::string &text,
                   TPDFEmbeddedFont *font, float degrees, bool underline, bool strikeThrough,
                   uint32_t color)
    : TPDFBaseText(document, x, y, font, degrees, underline, strikeThrough, color),
      FText(Utf8ToWinAnsi(text)) {}

void TPDFText::WriteString(TPDFOutput &out) {
    std::string s = "(";
    for (char c : FText) {
        if (c == '\\' || c == '(' || c == ')')
            s += '\\';
        s += c;
    }
    s += ')';
    out << s;
}

bool TPDFText::Measure(float pointSize, float &width, float &height) {
    const std::string &name = Document()->Fonts().Font(Font()->FontIndex()).Name;
    const TPDFCharWidths &widths = TPDFDocument::GetStdFontCharWidthsArray(name);
    int64_t sum = 0;
    for (unsigned char c : FText)
        sum += widths[c];
    width = float(double(sum) * pointSize / 1540.0);
    height = float(double(StdFontHeightConstant(name)) * pointSize / 1540.0);
    return true;
}

TPDFUTF8Text::TPDFUTF8Text(TPDFDocument *document, float x, float y, const std::string &text,
                           TPDFEmbeddedFont *font, float degrees, bool underline,
                           bool strikeThrough, uint32_t color)
    : TPDFBaseText(document, x, y, font, degrees, underline, strikeThrough, color), FText(text),
      FUtf16(Utf8ToUtf16(text)) {}

void TPDFUTF8Text::WriteString(TPDFOutput &out) {
    out << "<" << Document()->Fonts().Font(Font()->FontIndex()).GetGlyphIndices(FUtf16) << ">";
}

bool TPDFUTF8Text::Measure(float pointSize, float &width, float &height) {
    TQXFontCacheItem *item =
        gTTFontCache().Find(Document()->Fonts().Font(Font()->FontIndex()).Name);
    if (!item)
        return false;
    float descender = 0;
    width = item->TextWidth(FText, pointSize);
    height = item->TextHeight(FText, pointSize, descender);
    return true;
}

void TPDFPopGraphicsStack::Write(TPDFOutput &out) {
    out << "Q\r\n";
    // "Q" restores the colour and width in force before "q": forget what was set since.
    Document()->CurrentColor.clear();
    Document()->CurrentWidth.clear();
}

} // namespace qx
