#include "core/sysutils.h"

#include "core/exception.h"
#include "core/internal/decimal.h"
#include "core/strutils.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qx {

const TFormatSettings &FormatSettings() {
    static const TFormatSettings settings;
    return settings;
}

using internal::FractionPart;
using internal::GeneralText;
using internal::GroupThousands;
using internal::IntegerPart;
using internal::RoundDecimal;
using internal::TDecimal;
using internal::ToDecimal;

// ---------------------------------------------------------------------------------------------
// Decimal digits of a double: Digits holds the significant digits without leading zeros,
// the value is 0.Digits x 10^Exponent.

namespace {

// Digits and exponent of a number printed by to_chars in scientific form; false when it failed.
bool ParseScientific(const char *begin, std::to_chars_result printed, TDecimal &d) {
    if (printed.ec != std::errc())
        return false;
    const std::string_view s(begin, size_t(printed.ptr - begin));
    const size_t e = s.find('e');
    if (e == std::string_view::npos)
        return false;
    d.Digits.clear();
    for (char c : s.substr(0, e))
        if (c != '.')
            d.Digits.push_back(c);
    int exp10 = 0;
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exp10);
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
    d.Exponent = exp10 + 1;
    return true;
}

using TWide = unsigned __int128;

constexpr uint64_t cPowers[] = {1,
                                10,
                                100,
                                1000,
                                10000,
                                100000,
                                1000000,
                                10000000,
                                100000000,
                                1000000000,
                                10000000000,
                                100000000000,
                                1000000000000,
                                10000000000000,
                                100000000000000,
                                1000000000000000,
                                10000000000000000,
                                100000000000000000,
                                1000000000000000000,
                                10000000000000000000u};

// The digits of `magnitude` rounded to `precision` significant digits in exact integer
// arithmetic; false (d unchanged) outside the range ScaleToDigits covers.
bool ExactDecimal(double magnitude, int precision, TDecimal &d) {
    internal::TScaledDigits scaled;
    if (!internal::ScaleToDigits(magnitude, precision, scaled))
        return false;
    uint64_t rounded = scaled.Digits;
    // A carry to 10^precision adds a digit before the point.
    d.Exponent = precision + (rounded == cPowers[precision] ? 1 : 0) - scaled.Scale;
    for (const uint64_t step : {uint64_t(100000000), uint64_t(10000), uint64_t(100)})
        if (rounded % step == 0)
            rounded /= step;
    if (rounded % 10 == 0)
        rounded /= 10;
    char buf[20];
    const auto printed = std::to_chars(buf, buf + sizeof buf, rounded);
    d.Digits.assign(buf, printed.ptr);
    return true;
}

} // namespace

namespace internal {

// Exact integer arithmetic: magnitude = mantissa x 2^-shift, so magnitude x 10^scale is the
// 128-bit product mantissa x 10^scale shifted right, and its remainder decides the rounding
// (halves to even, as printf rounds an exact tie). The scale stays within 0 to 22 and the product
// within 127 bits for 1e-8 <= magnitude < 1e15.
bool ScaleToDigits(double magnitude, int precision, TScaledDigits &out) {
    constexpr int cMaxScale = 22;
    if (!(magnitude >= 1e-8 && magnitude < 1e15) || precision < 1 || precision > 15)
        return false;
    // A normal double in this range: magnitude = (2^52 + fraction bits) x 2^(exponent - 1075),
    // and 2^(binaryExponent - 1) <= magnitude < 2^binaryExponent.
    const uint64_t bits = std::bit_cast<uint64_t>(magnitude);
    const int binaryExponent = int(bits >> 52) - 1022;
    const uint64_t mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const int shift = 53 - binaryExponent;
    const uint64_t low = cPowers[precision - 1];
    const uint64_t high = cPowers[precision];
    // The digits before the point: floor((binaryExponent - 1) x log10(2)) + 1 (78913 / 2^18
    // is log10(2) closely enough for these exponents), one short at most, which the comparison
    // settles exactly from 1 up; below 1 the loop corrects the estimate.
    int digitsBefore = (((binaryExponent - 1) * 78913) >> 18) + 1;
    if (digitsBefore >= 0 && magnitude >= double(cPowers[digitsBefore]))
        ++digitsBefore;
    int scale = precision - digitsBefore;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (scale < 0 || scale > cMaxScale)
            return false;
        const TWide power =
            scale <= 19 ? TWide(cPowers[scale]) : TWide(cPowers[19]) * cPowers[scale - 19];
        const TWide product = TWide(mantissa) * power;
        const TWide whole = product >> shift;
        if (whole < low) {
            ++scale;
            continue;
        }
        if (whole >= high) {
            --scale;
            continue;
        }
        const TWide remainder = product - (whole << shift);
        const TWide half = TWide(1) << (shift - 1);
        uint64_t rounded = uint64_t(whole);
        if (remainder > half || (remainder == half && (rounded & 1) != 0))
            ++rounded;
        out.Digits = rounded;
        out.Scale = scale;
        return true;
    }
    return false;
}

// Rounds to `precision` significant digits (at most 17), exactly like printf("%.*e").
TDecimal ToDecimal(double v, int precision) {
    TDecimal d;
    d.Negative = std::signbit(v) && v != 0;
    if (v == 0)
        return d;
    const double magnitude = std::fabs(v);
    if (precision >= 1 && precision <= 15 && ExactDecimal(magnitude, precision, d))
        return d;
    char buf[64];
    // The shortest digits that read back as v are the rounded ones when there are at most
    // `precision` of them and precision <= 15: for a normal double the exact value lies within
    // half a unit in the last place of them, far less than half a step of a 15-digit grid.
    // Printing them is much cheaper than printing with a precision.
    if (precision <= 15 && magnitude >= std::numeric_limits<double>::min() &&
        ParseScientific(
            buf, std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific),
            d) &&
        int(d.Digits.size()) <= precision)
        return d;
    if (!ParseScientific(buf,
                         std::to_chars(buf, buf + sizeof buf, magnitude,
                                       std::chars_format::scientific, precision - 1),
                         d))
        d.Digits.clear();
    return d;
}

// Rounds the decimal (half away from zero on its digits) so that `decimals` digits follow the
// point; returns the digit string of the integer part and the fraction part.
void RoundDecimal(TDecimal &d, int decimals) {
    const int keep = d.Exponent + decimals; // number of significant digits kept
    if (keep < 0) {
        d.Digits.clear();
        return;
    }
    if (int(d.Digits.size()) <= keep)
        return;
    const bool up = d.Digits[size_t(keep)] >= '5';
    d.Digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.Digits[size_t(i)] == '9') {
            d.Digits[size_t(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.Digits.insert(d.Digits.begin(), '1');
            d.Exponent++;
        } else {
            d.Digits[size_t(i)]++;
        }
    }
    while (!d.Digits.empty() && d.Digits.back() == '0')
        d.Digits.pop_back();
}

namespace {

char DigitAt(const TDecimal &d, int position) { // position 0 = first digit after the point's left
    // position p counts from the most significant place: place value 10^(Exponent-1-p)
    if (position < 0 || position >= int(d.Digits.size()))
        return '0';
    return d.Digits[size_t(position)];
}

} // namespace

std::string IntegerPart(const TDecimal &d) {
    if (d.Exponent <= 0)
        return "0";
    std::string r;
    for (int i = 0; i < d.Exponent; ++i)
        r.push_back(DigitAt(d, i));
    return r;
}

std::string FractionPart(const TDecimal &d, int decimals) {
    std::string r;
    for (int i = 0; i < decimals; ++i)
        r.push_back(DigitAt(d, d.Exponent + i));
    return r;
}

std::string GroupThousands(const std::string &digits, char separator) {
    std::string r;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        r.push_back(digits[size_t(i)]);
        const int left = n - 1 - i;
        if (left > 0 && left % 3 == 0)
            r.push_back(separator);
    }
    return r;
}

std::string GeneralText(double v, int precision) {
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v > 0 ? "INF" : "-INF";
    TDecimal d = ToDecimal(v, precision);
    if (d.Digits.empty())
        return "0";
    std::string out = d.Negative ? "-" : "";
    const char dec = FormatSettings().DecimalSeparator;
    if (d.Exponent > precision || d.Exponent < -3) {
        out.push_back(d.Digits[0]);
        if (d.Digits.size() > 1) {
            out.push_back(dec);
            out.append(d.Digits.substr(1));
        }
        const int e = d.Exponent - 1;
        out.push_back('E');
        if (e < 0)
            out.push_back('-');
        out.append(std::to_string(std::abs(e)));
        return out;
    }
    out.append(IntegerPart(d));
    const int fracDigits = int(d.Digits.size()) - d.Exponent;
    if (fracDigits > 0) {
        out.push_back(dec);
        out.append(FractionPart(d, fracDigits));
    }
    return out;
}

} // namespace internal

std::string FloatToStr(double v) {
    return GeneralText(v, 15);
}

double RoundHalfEven(double v) {
    return std::nearbyint(v);
}

std::string FloatToStrF(double v, char format, int precision, int digits) {
    if (std::isnan(v) || std::isinf(v))
        return GeneralText(v, 15);
    precision = std::max(1, std::min(precision, 17));
    const TFormatSettings &fs = FormatSettings();
    switch (format) {
    case 'g':
        return GeneralText(v, precision);
    case 'e': {
        TDecimal d = ToDecimal(v, precision);
        std::string mant = d.Digits.empty() ? std::string(size_t(precision), '0') : d.Digits;
        mant.resize(size_t(precision), '0');
        std::string out = d.Negative ? "-" : "";
        out.push_back(mant[0]);
        if (precision > 1) {
            out.push_back(fs.DecimalSeparator);
            out.append(mant.substr(1));
        }
        const int e = d.Digits.empty() ? 0 : d.Exponent - 1;
        std::string ed = std::to_string(std::abs(e));
        while (int(ed.size()) < digits)
            ed.insert(ed.begin(), '0');
        out.push_back('E');
        out.push_back(e < 0 ? '-' : '+');
        out.append(ed);
        return out;
    }
    case 'f':
    case 'n':
    case 'm': {
        TDecimal d = ToDecimal(v, 17);
        RoundDecimal(d, digits);
        std::string ip = IntegerPart(d);
        if (format != 'f')
            ip = GroupThousands(ip, fs.ThousandSeparator);
        std::string out = ip;
        if (digits > 0) {
            out.push_back(fs.DecimalSeparator);
            out.append(FractionPart(d, digits));
        }
        const bool negative = d.Negative && !d.Digits.empty();
        if (format == 'm')
            return negative ? "(" + fs.CurrencyString + out + ")" : fs.CurrencyString + out;
        return negative ? "-" + out : out;
    }
    default:
        return GeneralText(v, precision);
    }
}

std::string FloatToStrExp(double v) {
    const std::string text = FloatToStrF(v, 'e', 17, 3);
    return std::signbit(v) ? text : " " + text;
}

bool TryStrToFloat(std::string_view text, double &out) {
    const std::string s = Trim(text);
    if (s.empty())
        return false;
    std::string norm;
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-')
        norm.push_back(s[i++]);
    bool digits = false;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        norm.push_back(s[i++]);
        digits = true;
    }
    if (i < s.size() && s[i] == FormatSettings().DecimalSeparator) {
        norm.push_back('.');
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            norm.push_back(s[i++]);
            digits = true;
        }
    }
    if (!digits)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        norm.push_back('e');
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            norm.push_back(s[i++]);
        bool expDigits = false;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            norm.push_back(s[i++]);
            expDigits = true;
        }
        if (!expDigits)
            return false;
    }
    if (i != s.size())
        return false;
    char *end = nullptr;
    const double v = std::strtod(norm.c_str(), &end);
    if (std::isinf(v))
        return false;
    out = v;
    return true;
}

double StrToFloat(std::string_view s) {
    double v;
    if (!TryStrToFloat(s, v))
        throw EConvertError(Format("'%s' is not a valid floating point value", std::string(s)));
    return v;
}

} // namespace qx
