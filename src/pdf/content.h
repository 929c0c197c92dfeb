// Page objects: each writes one piece of a page's content stream.
#pragma once

#include "pdf/objects.h"

#include <cstdint>
#include <string>

namespace qx {

class TPDFPage;

// "/F<index> <size> Tf".
class TPDFEmbeddedFont : public TPDFDocumentObject {
public:
    TPDFEmbeddedFont(TPDFDocument *document, TPDFPage *page, int fontIndex,
                     const std::string &pointSize);
    void Write(TPDFOutput &out) override;
    int FontIndex() const { return FFontIndex; }
    const std::string &PointSize() const { return FPointSize; }
    TPDFPage *Page() const { return FPage; }

private:
    TPDFPage *FPage;
    int FFontIndex;
    std::string FPointSize;
};

// Stroke ("RG") or fill ("rg") colour, left out when equal to the document's current colour.
class TPDFColor : public TPDFDocumentObject {
public:
    TPDFColor(TPDFDocument *document, bool stroke, uint32_t color);
    void Write(TPDFOutput &out) override;
    uint32_t Color() const { return FColor; }
    bool Stroke() const { return FStroke; }

private:
    bool FStroke;
    uint32_t FColor;
};

class TPDFLineStyle : public TPDFDocumentObject {
public:
    TPDFLineStyle(TPDFDocument *document, TPDFPenStyle penStyle, int phase, float lineWidth);
    void Write(TPDFOutput &out) override;

private:
    TPDFPenStyle FPenStyle;
    int FPhase;
    float FLineWidth;
};

// Shapes share the line-width command ("J" and "w", de-duplicated across the document).
class TPDFShape : public TPDFDocumentObject {
public:
    using TPDFDocumentObject::TPDFDocumentObject;

protected:
    void WriteLineWidth(TPDFOutput &out, float width);
};

class TPDFLineSegment : public TPDFShape {
public:
    TPDFLineSegment(TPDFDocument *document, float width, TPDFCoord p1, TPDFCoord p2, bool stroke);
    void Write(TPDFOutput &out) override;

private:
    float FWidth;
    TPDFCoord FP1, FP2;
    bool FStroke;
};

class TPDFRectangle : public TPDFShape {
public:
    TPDFRectangle(TPDFDocument *document, float x, float y, float w, float h, float lineWidth,
                  bool fill, bool stroke);
    void Write(TPDFOutput &out) override;

private:
    float FWidth;
    TPDFCoord FTopLeft;
    TPDFCoord FDimensions;
    bool FFill, FStroke;
};

class TPDFEllipse : public TPDFShape {
public:
    TPDFEllipse(TPDFDocument *document, float x, float y, float w, float h, float lineWidth,
                bool fill, bool stroke);
    void Write(TPDFOutput &out) override;

private:
    TPDFCoord FPos;
    TPDFCoord FDimensions;
    bool FFill, FStroke;
    float FLineWidth;
};

// "q", the placement matrix, "/I<number> Do", "Q".
class TPDFImage : public TPDFDocumentObject {
public:
    TPDFImage(TPDFDocument *document, int number, TPDFCoord pos, TPDFCoord size);
    void Write(TPDFOutput &out) override;
    bool IsImage() const override { return true; }
    int Number() const { return FNumber; }

private:
    int FNumber;
    TPDFCoord FPos;
    TPDFCoord FSize;
};

// Common part of the two text objects: the text object, then underline / strike-through.
class TPDFBaseText : public TPDFDocumentObject {
public:
    TPDFBaseText(TPDFDocument *document, float x, float y, TPDFEmbeddedFont *font, float degrees,
                 bool underline, bool strikeThrough, uint32_t color);
    void Write(TPDFOutput &out) override;
    TPDFEmbeddedFont *Font() const { return FFont; }
    float X() const { return FX; }
    float Y() const { return FY; }

protected:
    virtual void WriteString(TPDFOutput &out) = 0;
    // Width and cap height in pixels at the font cache's resolution; false: no decoration.
    virtual bool Measure(float pointSize, float &width, float &height) = 0;

private:
    void WriteDecorations(TPDFOutput &out);

    float FX, FY;
    TPDFEmbeddedFont *FFont;
    float FDegrees;
    bool FUnderline;
    bool FStrikeThrough;
    uint32_t FColor;
};

// Text in one of the standard fonts, held in the font's 8-bit (WinAnsi) encoding.
class TPDFText : public TPDFBaseText {
public:
    TPDFText(TPDFDocument *document, float x, float y, const std::string &text,
             TPDFEmbeddedFont *font, float degrees, bool underline, bool strikeThrough,
             uint32_t color);
    const std::string &Text() const { return FText; }

protected:
    void WriteString(TPDFOutput &out) override;
    bool Measure(float pointSize, float &width, float &height) override;

private:
    std::string FText;
};

// Text in an embedded TrueType font, written as glyph indices.
class TPDFUTF8Text : public TPDFBaseText {
public:
    TPDFUTF8Text(TPDFDocument *document, float x, float y, const std::string &text,
                 TPDFEmbeddedFont *font, float degrees, bool underline, bool strikeThrough,
                 uint32_t color);
    const std::string &Text() const { return FText; }
    const std::u16string &Utf16() const { return FUtf16; }

protected:
    void WriteString(TPDFOutput &out) override;
    bool Measure(float pointSize, float &width, float &height) override;

private:
    std::string FText;
    std::u16string FUtf16;
};

class TPDFPushGraphicsStack : public TPDFDocumentObject {
public:
    using TPDFDocumentObject::TPDFDocumentObject;
    void Write(TPDFOutput &out) override { out << "q\r\n"; }
};

class TPDFPopGraphicsStack : public TPDFDocumentObject {
public:
    using TPDFDocumentObject::TPDFDocumentObject;
    void Write(TPDFOutput &out) override;
};

// Converts UTF-8 to the WinAnsi (code page 1252) bytes of the standard fonts; characters
// without a WinAnsi code become "?".
std::string Utf8ToWinAnsi(const std::string &text);

} // namespace qx
