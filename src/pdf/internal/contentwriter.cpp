#include "pdf/internal/contentwriter.h"

#include <cmath>
#include <numbers>

namespace qx::content {

namespace {

float ColorPart(uint32_t color, int shift) {
    return float(((color >> shift) & 0xFF) / 256.0);
}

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

void WritePoint(TPDFOutput &out, float x, float y) {
    out.WriteFloat(x) << " ";
    out.WriteFloat(y);
}

} // namespace

void WriteFontSelection(TPDFOutput &out, int fontIndex, std::string_view pointSize) {
    out << "/F";
    out.WriteInt(fontIndex) << " " << pointSize << " Tf\r\n";
}

void WriteColorParts(TPDFOutput &out, uint32_t color) {
    out.WriteFloat(ColorPart(color, 16)) << " ";
    out.WriteFloat(ColorPart(color, 8)) << " ";
    out.WriteFloat(ColorPart(color, 0));
}

void WriteColor(TPDFOutput &out, std::string &current, uint32_t color, bool stroke) {
    char line[3 * cFloatStrSize + 8];
    size_t n = FloatStrTo(line, ColorPart(color, 16));
    line[n++] = ' ';
    n += FloatStrTo(line + n, ColorPart(color, 8));
    line[n++] = ' ';
    n += FloatStrTo(line + n, ColorPart(color, 0));
    for (const char c : std::string_view(stroke ? " RG" : " rg"))
        line[n++] = c;
    const std::string_view text(line, n);
    if (text == current)
        return;
    out << text << "\r\n";
    current.assign(text);
}

void WriteDashPattern(TPDFOutput &out, TPDFPenStyle style, int phase, float lineWidth) {
    static const float cDash[] = {5, 5};
    static const float cDot[] = {0.8f, 4};
    static const float cDashDot[] = {5, 3, 0.8f, 3};
    static const float cDashDotDot[] = {5, 3, 0.8f, 3, 0.8f, 3};
    std::basic_string_view<float> factors;
    switch (style) {
    case TPDFPenStyle::ppsSolid:
        break;
    case TPDFPenStyle::ppsDash:
        factors = {cDash, std::size(cDash)};
        break;
    case TPDFPenStyle::ppsDot:
        factors = {cDot, std::size(cDot)};
        break;
    case TPDFPenStyle::ppsDashDot:
        factors = {cDashDot, std::size(cDashDot)};
        break;
    case TPDFPenStyle::ppsDashDotDot:
        factors = {cDashDotDot, std::size(cDashDotDot)};
        break;
    }
    out << "[";
    for (size_t i = 0; i < factors.size(); ++i) {
        if (i)
            out << " ";
        out.WriteFloat(factors[i] * lineWidth);
    }
    out << "] ";
    out.WriteInt(phase) << " d\r\n";
}

void WriteLineWidth(TPDFOutput &out, std::string &current, TPDFLineCapStyle cap, float width) {
    char text[cFloatStrSize + 2];
    size_t n = FloatStrTo(text, width);
    text[n++] = ' ';
    text[n++] = 'w';
    const std::string_view line(text, n);
    if (line == current)
        return;
    out.WriteInt(int(cap)) << " J\r\n" << line << "\r\n";
    current.assign(line);
}

void WriteLine(TPDFOutput &out, std::string &currentWidth, TPDFLineCapStyle cap, float width,
               TPDFCoord p1, TPDFCoord p2, bool stroke) {
    WriteLineWidth(out, currentWidth, cap, width);
    if (stroke) {
        WritePoint(out, p1.X, p1.Y);
        out << " m\r\n";
    }
    WritePoint(out, p2.X, p2.Y);
    out << " l\r\n";
    if (stroke)
        out << "S\r\n";
}

void WriteRectangle(TPDFOutput &out, std::string &currentWidth, TPDFLineCapStyle cap,
                    float lineWidth, TPDFCoord pos, TPDFCoord size, bool fill, bool stroke) {
    if (stroke)
        WriteLineWidth(out, currentWidth, cap, lineWidth);
    WritePoint(out, pos.X, pos.Y);
    out << " ";
    WritePoint(out, size.X, size.Y);
    out << " re\r\n" << PaintOperator(fill, stroke);
}

void WriteEllipse(TPDFOutput &out, std::string &currentWidth, TPDFLineCapStyle cap, float lineWidth,
                  TPDFCoord pos, TPDFCoord size, bool fill, bool stroke) {
    if (stroke)
        WriteLineWidth(out, currentWidth, cap, lineWidth);
    const float k = 0.5522847498f;
    const float x = pos.X, y = pos.Y;
    const float a = size.X / 2, b = size.Y / 2;
    const float ka = k * a, kb = k * b;
    auto curve = [&](float x1, float y1, float x2, float y2, float x3, float y3) {
        WritePoint(out, x1, y1);
        out << " ";
        WritePoint(out, x2, y2);
        out << " ";
        WritePoint(out, x3, y3);
        out << " c\r\n";
    };
    WritePoint(out, x, y + b);
    out << " m\r\n";
    curve(x, y + b - kb, x + a - ka, y, x + a, y);
    curve(x + a + ka, y, x + 2 * a, y + b - kb, x + 2 * a, y + b);
    curve(x + 2 * a, y + b + kb, x + a + ka, y + 2 * b, x + a, y + 2 * b);
    curve(x + a - ka, y + 2 * b, x, y + b + kb, x, y + b);
    out << PaintOperator(fill, stroke);
}

void WriteImage(TPDFOutput &out, int number, TPDFCoord pos, TPDFCoord size) {
    out << "q\r\n";
    out.WriteFloat(size.X) << " 0 0 ";
    out.WriteFloat(size.Y) << " ";
    WritePoint(out, pos.X, pos.Y);
    out << " cm\r\n/I";
    out.WriteInt(number) << " Do\r\nQ\r\n";
}

void RotationOf(float degrees, double &c, double &s) {
    const float r = float(-degrees * std::numbers::pi / 180.0);
    c = std::cos(r);
    s = std::sin(r);
}

void WriteTextStart(TPDFOutput &out, float x, float y, float degrees) {
    out << "BT\r\n";
    if (degrees != 0) {
        double c, s;
        RotationOf(degrees, c, s);
        for (const double v : {c, -s, s, c})
            out.WriteFloat(float(v)) << " ";
        WritePoint(out, x, y);
        out << " Tm\r\n";
    } else {
        WritePoint(out, x, y);
        out << " TD\r\n";
    }
}

void WriteTextEnd(TPDFOutput &out) {
    out << " Tj\r\nET\r\n";
}

void WriteLiteralString(TPDFOutput &out, std::string_view text) {
    std::string s = "(";
    for (const char c : text) {
        if (c == '\\' || c == '(' || c == ')')
            s += '\\';
        s += c;
    }
    s += ')';
    out << s;
}

} // namespace qx::content
