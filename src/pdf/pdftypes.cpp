#include "pdf/pdftypes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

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

constexpr std::array<char, 200> cDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[size_t(2 * i)] = char('0' + i / 10);
        pairs[size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return pairs;
}();

char *WritePair(char *p, unsigned n) {
    std::memcpy(p, &cDigitPairs[2 * n], 2);
    return p + 2;
}

// Decimal digits of a whole part below 2^31.
char *WriteWhole(char *p, uint32_t n) {
    if (n < 10) {
        *p = char('0' + n);
        return p + 1;
    }
    if (n < 100)
        return WritePair(p, n);
    if (n < 1000) {
        *p = char('0' + n / 100);
        return WritePair(p + 1, n % 100);
    }
    if (n < 10000)
        return WritePair(WritePair(p, n / 100), n % 100);
    return std::to_chars(p, p + 10, n).ptr;
}

// ".dd" unless the hundredths are zero.
char *WriteHundredths(char *p, unsigned frac) {
    if (frac == 0)
        return p;
    *p = '.';
    return WritePair(p + 1, frac);
}

// Values beyond the 32-bit fast path; NaN and infinities included. Kept out of line so that
// the fast path needs no saved registers.
[[gnu::noinline]] size_t WideFloatStrTo(char *buf, float v) {
    // Values no PDF reader accepts (NaN, infinities, beyond 32-bit) are clamped.
    if (!std::isfinite(v)) {
        buf[0] = '0';
        return 1;
    }
    v = std::clamp(v, -2147483648.0f, 2147483648.0f);
    const long long hundredths = RoundHalfAwayFromZero(double(v) * 100.0);
    const unsigned long long magnitude = std::llabs(hundredths);
    char *p = buf;
    if (hundredths < 0)
        *p++ = '-';
    p = std::to_chars(p, buf + cFloatStrSize, magnitude / 100).ptr;
    return size_t(WriteHundredths(p, unsigned(magnitude % 100)) - buf);
}

} // namespace

size_t FloatStrTo(char *buf, float v) {
    // Work on the hundredths as an integer: exact decimals and no "-0". Page coordinates,
    // sizes and colour parts all stay far below the bound, where 32 bits hold the hundredths.
    if (!(std::fabs(v) < 2e7f))
        return WideFloatStrTo(buf, v);
    const double x = double(v) * 100.0;
    int32_t hundredths = int32_t(x);
    const double rest = x - double(hundredths);
    hundredths += int32_t(rest >= 0.5) - int32_t(rest <= -0.5);
    char *p = buf;
    uint32_t magnitude = uint32_t(hundredths);
    if (hundredths < 0) {
        *p++ = '-';
        magnitude = 0u - magnitude;
    }
    p = WriteWhole(p, magnitude / 100);
    return size_t(WriteHundredths(p, magnitude % 100) - buf);
}

std::string FloatStr(float v) {
    char buf[cFloatStrSize];
    return std::string(buf, FloatStrTo(buf, v));
}

} // namespace qx
