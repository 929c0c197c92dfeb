// Enumerations, records, units and number formatting shared by the PDF writer.
#pragma once

#include "core/exception.h"
#include "core/set.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qx {

QX_DECLARE_EXCEPTION(EPDF, Exception);

enum class TPDFPaperType {
    ptCustom,
    ptA4,
    ptA5,
    ptLetter,
    ptLegal,
    ptExecutive,
    ptComm10,
    ptMonarch,
    ptDL,
    ptC5,
    ptB5
};
enum class TPDFPaperOrientation { ppoPortrait, ppoLandscape };
enum class TPDFPenStyle { ppsSolid, ppsDash, ppsDot, ppsDashDot, ppsDashDotDot };
enum class TPDFLineCapStyle { plcsButtCap, plcsRoundCap, plcsProjectingSquareCap };
enum class TPDFPageLayout { lSingle, lTwo, lContinuous };
enum class TPDFUnitOfMeasure { uomInches, uomMillimeters, uomCentimeters, uomPixels };
enum class TPDFOption {
    poOutLine,
    poCompressText,
    poCompressFonts,
    poCompressImages,
    poUseRawJPEG,
    poNoEmbeddedFonts,
    poPageOriginAtTop,
    poSubsetFont,
    poMetadataEntry,
    poNoTrailerID,
    poUseImageTransparency
};
using TPDFOptions = TSet<TPDFOption>;

// Member name <-> value of TPDFOption ("poCompressText"); false / empty when unknown.
bool PDFOptionFromName(const std::string &name, TPDFOption &option);
std::string PDFOptionName(TPDFOption option);

struct TPDFCoord {
    float X = 0;
    float Y = 0;
};

struct TPDFDimensions {
    float T = 0;
    float L = 0;
    float R = 0;
    float B = 0;
};

struct TPDFPaper {
    int32_t H = 0; // points
    int32_t W = 0;
    TPDFDimensions Printable;
};

struct TPDFMatrix {
    float _00 = 1;
    float _20 = 0;
    float _11 = 1;
    float _21 = 0;
    TPDFCoord Transform(float x, float y) const { return {x * _00 + _20, y * _11 + _21}; }
};

// Portrait height and width in points, and the printable-area table, per paper type.
extern const std::array<std::array<int32_t, 2>, 11> PDFPaperSizes;
extern const std::array<std::array<int32_t, 4>, 11> PDFPaperPrintable;

// Unit conversions: the factor is applied in double precision and the result is a single.
float mmToPDF(float v);
float PDFTomm(float v);
float cmToPDF(float v);
float PDFtoCM(float v);
float InchesToPDF(float v);
float PDFtoInches(float v);

// Two decimals, or none when the value rounds to a whole number: 10, 0.50, 123.46.
std::string FloatStr(float v);
// The same text into `buf` (at least cFloatStrSize bytes, not terminated); returns its length.
constexpr size_t cFloatStrSize = 16;
size_t FloatStrTo(char *buf, float v);

} // namespace qx
