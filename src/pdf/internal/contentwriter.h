// The content-stream text of the drawing operations, shared by the page, which writes every
// operation as it is drawn, and by the page objects.
#pragma once

#include "pdf/output.h"
#include "pdf/pdftypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qx::content {

// The last colour and line-width commands written into one content stream; an equal command
// that follows is left out.
struct TState {
    std::string Color;
    std::string Width;
};

void WriteFontSelection(TPDFOutput &out, int fontIndex, std::string_view pointSize);
// "r g b RG" (stroke) or "rg" (fill) unless equal to `current`, which it then becomes.
void WriteColor(TPDFOutput &out, std::string &current, uint32_t color, bool stroke);
void WriteDashPattern(TPDFOutput &out, TPDFPenStyle style, int phase, float lineWidth);
// The cap style and "w" unless the width text equals `current`, which it then becomes.
void WriteLineWidth(TPDFOutput &out, std::string &current, TPDFLineCapStyle cap, float width);
void WriteLine(TPDFOutput &out, std::string &currentWidth, TPDFLineCapStyle cap, float width,
               TPDFCoord p1, TPDFCoord p2, bool stroke);
void WriteRectangle(TPDFOutput &out, std::string &currentWidth, TPDFLineCapStyle cap,
                    float lineWidth, TPDFCoord pos, TPDFCoord size, bool fill, bool stroke);
void WriteEllipse(TPDFOutput &out, std::string &currentWidth, TPDFLineCapStyle cap, float lineWidth,
                  TPDFCoord pos, TPDFCoord size, bool fill, bool stroke);
void WriteImage(TPDFOutput &out, int number, TPDFCoord pos, TPDFCoord size);
// "BT" and the text position ("TD", or "Tm" when rotated); the string and WriteTextEnd follow.
// `then` (the opening of the string) and `first` (its close) go out in the same write.
void WriteTextStart(TPDFOutput &out, float x, float y, float degrees, std::string_view then = {});
void WriteTextEnd(TPDFOutput &out, std::string_view first = {});
// A literal string of 8-bit text with "\", "(" and ")" escaped.
void WriteLiteralString(TPDFOutput &out, std::string_view text);
// cos and sin of the rotation by -degrees, the angle rounded to a single first.
void RotationOf(float degrees, double &c, double &s);
// The r, g and b parts of a colour as FloatStr writes them, separated by spaces.
void WriteColorParts(TPDFOutput &out, uint32_t color);

} // namespace qx::content
