/*
 * Formats PDF content-stream operators for fonts, colours, pens, shapes, images and text. Most
 * commands are put together in a stack buffer, a TPiece or a local array, so that the output sees
 * one write instead of many small ones. Functions that take a "current" string compare the new
 * command with it and write nothing when they match. The caller owns that string and must keep it
 * in step with the graphics state of the stream being written, for example after a restore.
 */
#include "pdf/internal/contentwriter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>

namespace qx::content {

namespace {

// One command assembled in place and handed to the output in a single write; text that does
// not fit goes out in more than one.
class TPiece {
public:
    // No destructor writes the rest, so each use must end with Done or its tail is lost.
    explicit TPiece(TPDFOutput &out) : FOut(out) {}
    TPiece(const TPiece &) = delete;
    TPiece &operator=(const TPiece &) = delete;

    TPiece &operator<<(std::string_view text) {
        if (text.empty())
            return *this; // may have no data pointer at all
        // What is held goes out first to keep the order. With 250 bytes held, a 10-byte text
        // flushes the 250 and starts the buffer afresh; a text above 256 bytes is passed straight
        // through.
        if (text.size() > cCapacity - FLength) {
            Done();
            if (text.size() > cCapacity) {
                FOut.Write(text);
                return *this;
            }
        }
        std::memcpy(FText + FLength, text.data(), text.size());
        FLength += text.size();
        return *this;
    }
    // A literal's length is known here, so its copy needs no library call.
    template <size_t N> TPiece &operator<<(const char (&text)[N]) {
        // N counts the terminating zero, which must not reach the output.
        constexpr size_t length = N - 1;
        static_assert(length <= cCapacity);
        Reserve(length);
        std::memcpy(FText + FLength, text, length);
        FLength += length;
        return *this;
    }
    TPiece &Float(float v) {
        Reserve(cFloatStrSize);
        FLength += FloatStrTo(FText + FLength, v);
        return *this;
    }
    TPiece &Int(int64_t v) {
        // An int64_t takes at most 20 characters with its sign, so to_chars always has room and
        // its error code needs no check.
        Reserve(24);
        FLength = size_t(std::to_chars(FText + FLength, FText + cCapacity, v).ptr - FText);
        return *this;
    }
    TPiece &Point(float x, float y) {
        Float(x) << " ";
        return Float(y);
    }
    // Writes what is assembled; the piece can go on after it.
    void Done() {
        FOut.Write(std::string_view(FText, FLength));
        FLength = 0;
    }

private:
    void Reserve(size_t n) {
        // `n` must not exceed cCapacity, because a flush frees no more than that.
        if (n > cCapacity - FLength)
            Done();
    }

    static constexpr size_t cCapacity = 256;
    TPDFOutput &FOut;
    size_t FLength = 0;
    char FText[cCapacity];
};

// Dividing by 256 keeps each part below 1: 128 gives 0.5 and 255 gives 0.99609375.
float ColorPart(uint32_t color, int shift) {
    return float(((color >> shift) & 0xFF) / 256.0);
}

// FloatStr of every colour part (byte / 256): colour commands copy them instead of formatting.
class TColorPartTexts {
public:
    // A part is at most four characters ("0.99"); each is copied as a whole slot.
    static constexpr size_t cSlot = 8;

    TColorPartTexts() {
        for (uint32_t b = 0; b < 256; ++b) {
            char text[cFloatStrSize];
            FLength[b] = uint8_t(FloatStrTo(text, ColorPart(b, 0)));
            // Copies the full slot, including bytes after the text that mean nothing; FLength
            // marks where the part ends.
            std::memcpy(FText[b], text, cSlot);
        }
    }
    std::string_view Part(uint32_t color, int shift) const {
        const uint32_t b = (color >> shift) & 0xFF;
        return {FText[b], FLength[b]};
    }
    // Copies the part's slot to `to`, which has room for cSlot bytes; returns its end.
    char *CopyPart(char *to, uint32_t color, int shift) const {
        const uint32_t b = (color >> shift) & 0xFF;
        // A fixed-size copy is cheaper than one of varying length. The surplus bytes land after
        // the returned end, where the caller's next write covers them.
        std::memcpy(to, FText[b], cSlot);
        return to + FLength[b];
    }

private:
    char FText[256][cSlot];
    uint8_t FLength[256];
};

// Built on first use; the language makes this initialisation run once even with several threads.
const TColorPartTexts &ColorPartTexts() {
    static const TColorPartTexts texts;
    return texts;
}

// Painting operator of a closed shape; an unpainted path is ended explicitly.
const char *PaintOperator(bool fill, bool stroke) {
    // "b" closes the path itself and "f" treats it as closed, but "S" does not, so the shape must
    // already end where it began.
    if (fill && stroke)
        return "b\r\n";
    if (fill)
        return "f\r\n";
    if (stroke)
        return "S\r\n";
    return "n\r\n";
}

} // namespace

void WriteFontSelection(TPDFOutput &out, int fontIndex, std::string_view pointSize) {
    TPiece piece(out);
    (piece << "/F").Int(fontIndex) << " " << pointSize << " Tf\r\n";
    piece.Done();
}

// Writes the three numbers alone, red first; the operator is left to the caller, and no remembered
// colour is consulted or changed.
void WriteColorParts(TPDFOutput &out, uint32_t color) {
    const TColorPartTexts &parts = ColorPartTexts();
    TPiece piece(out);
    piece << parts.Part(color, 16) << " " << parts.Part(color, 8) << " " << parts.Part(color, 0);
    piece.Done();
}

void WriteColor(TPDFOutput &out, std::string &current, uint32_t color, bool stroke) {
    const TColorPartTexts &parts = ColorPartTexts();
    // The longest line is three parts of 4, two spaces and 5 for the operator, 19 bytes. The last
    // slot copy starts at 10 at the latest and ends at 18, so the surplus fits too.
    char line[3 * TColorPartTexts::cSlot + 8];
    char *p = parts.CopyPart(line, color, 16);
    *p++ = ' ';
    p = parts.CopyPart(p, color, 8);
    *p++ = ' ';
    p = parts.CopyPart(p, color, 0);
    // All five bytes are copied, but `text` counts only the first three, leaving out the line
    // break. The write below adds those two back. The operator is part of the comparison, so a
    // stroke colour never matches a fill colour.
    std::memcpy(p, stroke ? " RG\r\n" : " rg\r\n", 5);
    const std::string_view text(line, size_t(p - line) + 3);
    if (text == current)
        return;
    out.Write(std::string_view(line, text.size() + 2));
    current.assign(text);
}

void WriteDashPattern(TPDFOutput &out, TPDFPenStyle style, int phase, float lineWidth) {
    // Every frame sets its pen, and most pens are solid.
    if (style == TPDFPenStyle::ppsSolid && phase == 0) {
        out << "[] 0 d\r\n";
        return;
    }
    static const float cDash[] = {5, 5};
    static const float cDot[] = {0.8f, 4};
    static const float cDashDot[] = {5, 3, 0.8f, 3};
    static const float cDashDotDot[] = {5, 3, 0.8f, 3, 0.8f, 3};
    std::basic_string_view<float> factors;
    switch (style) {
    // Reached only with a phase other than 0. The factors stay empty, so phase 3 gives "[] 3 d".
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
    TPiece piece(out);
    piece << "[";
    for (size_t i = 0; i < factors.size(); ++i) {
        if (i)
            piece << " ";
        // Factors are multiples of the line width, so the pattern keeps its proportions: a dash
        // pen of width 2 has dashes and gaps of 10.
        piece.Float(factors[i] * lineWidth);
    }
    (piece << "] ").Int(phase) << " d\r\n";
    piece.Done();
}

void WriteLineWidth(TPDFOutput &out, std::string &current, TPDFLineCapStyle cap, float width) {
    char text[cFloatStrSize + 2];
    size_t n = FloatStrTo(text, width);
    text[n++] = ' ';
    text[n++] = 'w';
    const std::string_view line(text, n);
    // An empty `current` never matches, so clearing it forces the next command out.
    if (line == current)
        return;
    TPiece piece(out);
    piece.Int(int(cap)) << " J\r\n" << line << "\r\n";
    piece.Done();
    current.assign(line);
}

void WriteLine(TPDFOutput &out, std::string &currentWidth, TPDFLineCapStyle cap, float width,
               TPDFCoord p1, TPDFCoord p2, bool stroke) {
    WriteLineWidth(out, currentWidth, cap, width);
    TPiece piece(out);
    // Without stroke the segment continues from the path's current point: p1 is not written, and
    // painting is left to a later command.
    if (stroke)
        piece.Point(p1.X, p1.Y) << " m\r\n";
    piece.Point(p2.X, p2.Y) << " l\r\n";
    if (stroke)
        piece << "S\r\n";
    piece.Done();
}

void WriteRectangle(TPDFOutput &out, std::string &currentWidth, TPDFLineCapStyle cap,
                    float lineWidth, TPDFCoord pos, TPDFCoord size, bool fill, bool stroke) {
    // A shape that is only filled does not depend on the width, so the remembered one is left
    // alone.
    if (stroke)
        WriteLineWidth(out, currentWidth, cap, lineWidth);
    TPiece piece(out);
    piece.Point(pos.X, pos.Y) << " ";
    piece.Point(size.X, size.Y) << " re\r\n" << PaintOperator(fill, stroke);
    piece.Done();
}

void WriteEllipse(TPDFOutput &out, std::string &currentWidth, TPDFLineCapStyle cap, float lineWidth,
                  TPDFCoord pos, TPDFCoord size, bool fill, bool stroke) {
    if (stroke)
        WriteLineWidth(out, currentWidth, cap, lineWidth);
    // Control points lie k times the half-axis from the ends of each quarter, the usual factor for
    // drawing a quarter ellipse as one Bezier curve. A half-axis of 100 puts them about 55.2 away.
    const float k = 0.5522847498f;
    // `pos` is a corner of the bounding box, not the centre. Position (10, 20) with size (100, 60)
    // gives half-axes 50 and 30; the path starts at (10, 50), passes (60, 20), (110, 50) and (60,
    // 80), and returns to its start.
    const float x = pos.X, y = pos.Y;
    const float a = size.X / 2, b = size.Y / 2;
    const float ka = k * a, kb = k * b;
    TPiece piece(out);
    auto curve = [&](float x1, float y1, float x2, float y2, float x3, float y3) {
        piece.Point(x1, y1) << " ";
        piece.Point(x2, y2) << " ";
        piece.Point(x3, y3) << " c\r\n";
    };
    piece.Point(x, y + b) << " m\r\n";
    curve(x, y + b - kb, x + a - ka, y, x + a, y);
    curve(x + a + ka, y, x + 2 * a, y + b - kb, x + 2 * a, y + b);
    curve(x + 2 * a, y + b + kb, x + a + ka, y + 2 * b, x + a, y + 2 * b);
    curve(x + a - ka, y + 2 * b, x, y + b + kb, x, y + b);
    piece << PaintOperator(fill, stroke);
    piece.Done();
}

void WriteImage(TPDFOutput &out, int number, TPDFCoord pos, TPDFCoord size) {
    TPiece piece(out);
    // The q and Q pair confines the matrix to this image; without it, later commands would be
    // scaled and moved as well.
    piece << "q\r\n";
    // PDF paints an image into the unit square, so the matrix carries the size as its scale and
    // the position as its offset. The name matches the "I" plus index given by CreateImageEntry.
    piece.Float(size.X) << " 0 0 ";
    piece.Float(size.Y) << " ";
    piece.Point(pos.X, pos.Y) << " cm\r\n/I";
    piece.Int(number) << " Do\r\nQ\r\n";
    piece.Done();
}

void RotationOf(float degrees, double &c, double &s) {
    // The angle is negated here and WriteTextStart negates s again in its matrix. For 90 degrees c
    // is about 0 and s is -1, giving 0 1 -1 0, a counterclockwise turn in PDF's upward
    // coordinates.
    const float r = float(-degrees * std::numbers::pi / 180.0);
    c = std::cos(r);
    s = std::sin(r);
}

void WriteTextStart(TPDFOutput &out, float x, float y, float degrees, std::string_view then) {
    // Unrotated text, nearly all of it, in one short line built in place.
    constexpr size_t cShortThen = 4;
    // Both paths give the same bytes for unrotated text; this one only avoids the piece.
    if (degrees == 0 && then.size() <= cShortThen) {
        // The 6 covers the space between the numbers and the five bytes of " TD\r\n".
        char line[4 + 2 * cFloatStrSize + 6 + cShortThen];
        std::memcpy(line, "BT\r\n", 4);
        char *p = line + 4;
        p += FloatStrTo(p, x);
        *p++ = ' ';
        p += FloatStrTo(p, y);
        std::memcpy(p, " TD\r\n", 5);
        p += 5;
        for (const char c : then)
            *p++ = c;
        out.Write(std::string_view(line, size_t(p - line)));
        return;
    }
    TPiece piece(out);
    piece << "BT\r\n";
    // Tm sets the whole matrix, so it carries both rotation and position; TD only moves, which is
    // enough right after BT.
    if (degrees != 0) {
        double c, s;
        RotationOf(degrees, c, s);
        for (const double v : {c, -s, s, c})
            piece.Float(float(v)) << " ";
        piece.Point(x, y) << " Tm\r\n";
    } else {
        piece.Point(x, y) << " TD\r\n";
    }
    piece << then;
    piece.Done();
}

void WriteTextEnd(TPDFOutput &out, std::string_view first) {
    constexpr std::string_view cEnd = " Tj\r\nET\r\n";
    constexpr size_t cShortFirst = 4;
    // Up to four bytes fit the fixed line; longer text takes the piece below and yields the same
    // output.
    if (first.size() <= cShortFirst) {
        char line[cShortFirst + cEnd.size()];
        char *p = line;
        for (const char c : first)
            *p++ = c;
        std::memcpy(p, cEnd.data(), cEnd.size());
        out.Write(std::string_view(line, size_t(p - line) + cEnd.size()));
        return;
    }
    TPiece piece(out);
    piece << first << " Tj\r\nET\r\n";
    piece.Done();
}

void WriteLiteralString(TPDFOutput &out, std::string_view text) {
    std::string s = "(";
    for (const char c : text) {
        // A bare bracket could end the string early or leave it unbalanced, and a bare backslash
        // would start an escape. The text a(b) becomes (a\(b\)).
        if (c == '\\' || c == '(' || c == ')')
            s += '\\';
        s += c;
    }
    s += ')';
    out << s;
}

} // namespace qx::content
