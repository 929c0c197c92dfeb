// Decimal digits of a double, shared by the number conversions and FormatFloat's patterns.
#pragma once

#include <cstdint>
#include <string>

namespace qx::internal {

// Digits holds the significant digits without leading zeros; the value is
// 0.Digits x 10^Exponent.
struct TDecimal {
    bool Negative = false;
    std::string Digits; // empty for zero
    int Exponent = 0;
};

// A positive value rounded to `precision` significant digits as an integer: the value is about
// Digits x 10^-Scale, with 10^(precision-1) <= Digits <= 10^precision (the upper end when the
// rounding carried).
struct TScaledDigits {
    uint64_t Digits = 0;
    int Scale = 0;
};

// The digits of ToDecimal(magnitude, precision) for 1 <= precision <= 15 and
// 1e-8 <= magnitude < 1e15; false outside that range.
bool ScaleToDigits(double magnitude, int precision, TScaledDigits &out);
// Rounds to `precision` significant digits (at most 17), exactly like printf("%.*e").
TDecimal ToDecimal(double v, int precision);
// Rounds (half away from zero on its digits) so that `decimals` digits follow the point.
void RoundDecimal(TDecimal &d, int decimals);
// The digits before the point ("0" when there are none) and `decimals` digits after it.
std::string IntegerPart(const TDecimal &d);
std::string FractionPart(const TDecimal &d, int decimals);
// "1234567" -> "1,234,567" with the given separator.
std::string GroupThousands(const std::string &digits, char separator);
// The general ('g') form with `precision` significant digits, as FloatToStr writes it.
std::string GeneralText(double v, int precision);

} // namespace qx::internal
