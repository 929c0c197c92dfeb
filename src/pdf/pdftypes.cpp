#include "pdf/pdftypes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qx {

const std::array<std::array<int32_t, 2>, 11> PDFPaperSizes = {{
    {0, 0},
    {842, 595},
    {595, 420},
    {792, 612},
    {1008, 612},
    {756, 522},
    {684, 297},
    {540, 279},
    {624, 312},
    {649, 459},
    {709, 499},
}};

const std::array<std::array<int32_t, 4>, 11> PDFPaperPrintable = {{
    {0, 0, 0, 0},
    {10, 11, 586, 822},
    {10, 11, 407, 588},
    {13, 13, 599, 780},
    {13, 13, 599, 996},
    {14, 13, 508, 744},
    {13, 13, 284, 672},
    {13, 13, 266, 528},
    {14, 13, 297, 611},
    {13, 13, 446, 637},
    {14, 13, 485, 696},
}};

namespace {
const char *const cOptionNames[] = {
    "poOutLine",       "poCompressText",    "poCompressFonts",       "poCompressImages",
    "poUseRawJPEG",    "poNoEmbeddedFonts", "poPageOriginAtTop",     "poSubsetFont",
    "poMetadataEntry", "poNoTrailerID",     "poUseImageTransparency"};
}

bool PDFOptionFromName(const std::string &name, TPDFOption &option) {
    for (size_t i = 0; i < std::size(cOptionNames); ++i)
        if (name == cOptionNames[i]) {
            option = TPDFOption(i);
            return true;
        }
    return false;
}

std::string PDFOptionName(TPDFOption option) {
    const auto i = size_t(option);
    return i < std::size(cOptionNames) ? cOptionNames[i] : "";
}

float mmToPDF(float v) {
    return float(double(v) * (72.0 / 25.4));
}
float PDFTomm(float v) {
    return float(double(v) * 25.4 / 72.0);
}
float cmToPDF(float v) {
    return float(double(v) * (72.0 / 2.54));
}
float PDFtoCM(float v) {
    return float(double(v) * 2.54 / 72.0);
}
float InchesToPDF(float v) {
    return float(double(v) * 72.0);
}
float PDFtoInches(float v) {
    return float(double(v) / 72.0);
}

namespace {

// std::llround without the library call: for |x| below 2^53, x minus its truncation is exact.
long long RoundHalfAwayFromZero(double x) {
    const long long whole = static_cast<long long>(x);
    const double rest = x - double(whole);
    if (rest >= 0.5)
        return whole + 1;
    if (rest <= -0.5)
        return whole - 1;
    return whole;
}

} // namespace

size_t FloatStrTo(char *buf, float v) {
    // Work on the hundredths as an integer: exact decimals and no "-0". Values no PDF
    // reader accepts (NaN, infinities, beyond 32-bit) are clamped.
    if (!std::isfinite(v)) {
        buf[0] = '0';
        return 1;
    }
    v = std::clamp(v, -2147483648.0f, 2147483648.0f);
    const long long hundredths = RoundHalfAwayFromZero(double(v) * 100.0);
    const unsigned long long magnitude = std::llabs(hundredths);
    const unsigned long long whole = magnitude / 100;
    const unsigned frac = unsigned(magnitude % 100);
    char *p = buf;
    if (hundredths < 0)
        *p++ = '-';
    p = std::to_chars(p, buf + cFloatStrSize, whole).ptr;
    if (frac != 0) {
        *p++ = '.';
        *p++ = char('0' + frac / 10);
        *p++ = char('0' + frac % 10);
    }
    return size_t(p - buf);
}

std::string FloatStr(float v) {
    char buf[cFloatStrSize];
    return std::string(buf, FloatStrTo(buf, v));
}

} // namespace qx
