/*
 * Turns page objects into PDF content-stream operators: fonts, colours, lines, shapes, images and
 * text. A Write call appends to the TPDFOutput it is given, mostly through the helpers in the
 * content namespace. Colour and line-width writers also pass the document's CurrentColor and
 * CurrentWidth, so objects must be written in page order, and restoring the graphics state has to
 * clear both. Text is converted when its object is built; writing it emits the string first, then
 * asks the subclass for its size to place underline and strike-through.
 */
#include "pdf/content.h"

#include "pdf/document.h"
#include "pdf/internal/contentwriter.h"
#include "pdf/page.h"

#include "core/strutils.h"
#include "fonts/fontcache.h"
#include "fonts/ttfencodings.h"

#include <cstdlib>
#include <unordered_map>

namespace qx {

namespace {

// Per-font cap-height constant of the standard fonts, in the same units as their widths.
int StdFontHeightConstant(const std::string &name) {
    // The exact names must be tested before their prefixes: "Helvetica" also begins with
    // "Helvetica" and would otherwise get 688 instead of 1409. "Helvetica-Bold" fails the exact
    // test and takes the prefix value. "Symbol" and "ZapfDingbats" match nothing and fall through
    // to 300.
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
    // Built once, on the first call, and shared by later ones. If the encoding tables are not
    // found the map stays empty, and every character from 128 up becomes "?".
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
        // ASCII bypasses the map, which starts at byte 32, so control characters such as line
        // feeds pass through unchanged.
        if (c < 128) {
            out += char(c);
            continue;
        }
        auto it = reverse.find(c);
        out += it == reverse.end() ? '?' : it->second;
    }
    return out;
}

// The size stays text, so Write hands it on exactly as given; WriteDecorations parses it back to a
// number for measuring.
TPDFEmbeddedFont::TPDFEmbeddedFont(TPDFDocument *document, TPDFPage *page, int fontIndex,
                                   const std::string &pointSize)
    : TPDFDocumentObject(document), FPage(page), FFontIndex(fontIndex), FPointSize(pointSize) {}

void TPDFEmbeddedFont::Write(TPDFOutput &out) {
    content::WriteFontSelection(out, FFontIndex, FPointSize);
}

TPDFColor::TPDFColor(TPDFDocument *document, bool stroke, uint32_t color)
    : TPDFDocumentObject(document), FStroke(stroke), FColor(color) {}

void TPDFColor::Write(TPDFOutput &out) {
    content::WriteColor(out, Document()->CurrentColor, FColor, FStroke);
}

TPDFLineStyle::TPDFLineStyle(TPDFDocument *document, TPDFPenStyle penStyle, int phase,
                             float lineWidth)
    : TPDFDocumentObject(document), FPenStyle(penStyle), FPhase(phase), FLineWidth(lineWidth) {}

// No remembered document state is passed here, unlike for colour and line width.
void TPDFLineStyle::Write(TPDFOutput &out) {
    content::WriteDashPattern(out, FPenStyle, FPhase, FLineWidth);
}

void TPDFShape::WriteLineWidth(TPDFOutput &out, float width) {
    content::WriteLineWidth(out, Document()->CurrentWidth, LineCapStyle(), width);
}

TPDFLineSegment::TPDFLineSegment(TPDFDocument *document, float width, TPDFCoord p1, TPDFCoord p2,
                                 bool stroke)
    : TPDFShape(document), FWidth(width), FP1(p1), FP2(p2), FStroke(stroke) {}

void TPDFLineSegment::Write(TPDFOutput &out) {
    content::WriteLine(out, Document()->CurrentWidth, LineCapStyle(), FWidth, FP1, FP2, FStroke);
}

TPDFRectangle::TPDFRectangle(TPDFDocument *document, float x, float y, float w, float h,
                             float lineWidth, bool fill, bool stroke)
    : TPDFShape(document), FWidth(lineWidth), FTopLeft{x, y}, FDimensions{w, h}, FFill(fill),
      FStroke(stroke) {}

void TPDFRectangle::Write(TPDFOutput &out) {
    content::WriteRectangle(out, Document()->CurrentWidth, LineCapStyle(), FWidth, FTopLeft,
                            FDimensions, FFill, FStroke);
}

TPDFEllipse::TPDFEllipse(TPDFDocument *document, float x, float y, float w, float h,
                         float lineWidth, bool fill, bool stroke)
    : TPDFShape(document), FPos{x, y}, FDimensions{w, h}, FFill(fill), FStroke(stroke),
      FLineWidth(lineWidth) {}

void TPDFEllipse::Write(TPDFOutput &out) {
    content::WriteEllipse(out, Document()->CurrentWidth, LineCapStyle(), FLineWidth, FPos,
                          FDimensions, FFill, FStroke);
}

TPDFImage::TPDFImage(TPDFDocument *document, int number, TPDFCoord pos, TPDFCoord size)
    : TPDFDocumentObject(document), FNumber(number), FPos(pos), FSize(size) {}

void TPDFImage::Write(TPDFOutput &out) {
    content::WriteImage(out, FNumber, FPos, FSize);
}

TPDFBaseText::TPDFBaseText(TPDFDocument *document, float x, float y, TPDFEmbeddedFont *font,
                           float degrees, bool underline, bool strikeThrough, uint32_t color)
    : TPDFDocumentObject(document), FX(x), FY(y), FFont(font), FDegrees(degrees),
      FUnderline(underline), FStrikeThrough(strikeThrough), FColor(color) {}

// The decorations are paths, and PDF does not allow path operators inside a text object, so they
// come after WriteTextEnd.
void TPDFBaseText::Write(TPDFOutput &out) {
    content::WriteTextStart(out, FX, FY, FDegrees);
    WriteString(out);
    content::WriteTextEnd(out);
    if (FUnderline || FStrikeThrough)
        WriteDecorations(out);
}

// Measure returns pixels, which become millimetres through the cache's DPI and then PDF points. At
// 96 DPI a width of 96 pixels is 25.4 mm, or 72 points.
void TPDFBaseText::WriteDecorations(TPDFOutput &out) {
    float width = 0, height = 0;
    // Without a font or a measurement the text, already written by now, simply stays undecorated.
    if (!FFont || !Measure(float(std::atof(FFont->PointSize().c_str())), width, height))
        return;
    const double dpi = gTTFontCache().DPI();
    const float wMM = float(width * 25.4 / dpi);
    const float hMM = float(height * 25.4 / dpi);
    // Moves the origin to the text's start, and turns the axes if needed, so that the lines below
    // can be drawn horizontally from x = 0 whatever the angle.
    if (FDegrees != 0) {
        double c, s;
        content::RotationOf(FDegrees, c, s);
        out << Format("q %s %s %s %s %s %s cm", FloatStr(float(c)), FloatStr(float(-s)),
                      FloatStr(float(s)), FloatStr(float(c)), FloatStr(FX), FloatStr(FY));
    } else {
        out << Format("q 1 0 0 1 %s %s cm", FloatStr(FX), FloatStr(FY));
    }
    out << "\r\n";
    // The line is one twelfth of the text height thick: 1 point for a height of 12. Width and
    // colour are written directly, without updating CurrentWidth or CurrentColor, because the
    // closing "Q" undoes them both.
    out.WriteFloat(mmToPDF(hMM / 12)) << " w ";
    content::WriteColorParts(out, FColor);
    out << " RG\r\n";
    const std::string w = FloatStr(mmToPDF(wMM));
    // The underline runs 1.5 points below the baseline at any font size, while the strike-through
    // sits at half the measured height.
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

// FText is already in WinAnsi bytes, so what is written here is the same byte sequence that
// Measure adds up.
void TPDFText::WriteString(TPDFOutput &out) {
    content::WriteLiteralString(out, FText);
}

// Adds the font's per-byte widths and scales by pointSize / 1540, so a sum of 1540 at size 12
// gives 12. A font name outside the standard set makes the width lookup throw EPDF.
bool TPDFText::Measure(float pointSize, float &width, float &height) {
    const std::string &name = Document()->Fonts().Font(Font()->FontIndex()).Name;
    const TPDFCharWidths &widths = TPDFDocument::GetStdFontCharWidthsArray(name);
    int64_t sum = 0;
    // The bytes are read as unsigned so that accented characters, above 127, index the upper half
    // of the table and not a negative position.
    for (unsigned char c : FText)
        sum += widths[c];
    width = float(double(sum) * pointSize / 1540.0);
    height = float(double(StdFontHeightConstant(name)) * pointSize / 1540.0);
    return true;
}

// Both forms are kept because they serve different steps: the UTF-8 text is measured by the font
// cache, the UTF-16 text is mapped to glyph indices.
TPDFUTF8Text::TPDFUTF8Text(TPDFDocument *document, float x, float y, const std::string &text,
                           TPDFEmbeddedFont *font, float degrees, bool underline,
                           bool strikeThrough, uint32_t color)
    : TPDFBaseText(document, x, y, font, degrees, underline, strikeThrough, color), FText(text),
      FUtf16(Utf8ToUtf16(text)) {}

// Angle brackets delimit a hexadecimal string in PDF, so no escaping is needed as for a literal
// string.
void TPDFUTF8Text::WriteString(TPDFOutput &out) {
    out << "<" << Document()->Fonts().Font(Font()->FontIndex()).GetGlyphIndices(FUtf16) << ">";
}

// Looks the font up in the cache by name. If it is not there, false makes WriteDecorations draw
// nothing, though the glyphs are still written. The descender is only an output that TextHeight
// requires.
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

// After this, the next colour or shape writes its setting again even if it equals the last one
// written; otherwise it would be left out while the restored state holds another value.
void TPDFPopGraphicsStack::Write(TPDFOutput &out) {
    out << "Q\r\n";
    // "Q" restores the colour and width in force before "q": forget what was set since.
    Document()->CurrentColor.clear();
    Document()->CurrentWidth.clear();
}

} // namespace qx
