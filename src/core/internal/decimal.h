// Decimal digits of a double, shared by the number conversions and FormatFloat's patterns.
#pragma once

#include <string>

namespace qx::internal {

// Digits holds the significant digits without leading zeros; the value is
// 0.Digits x 10^Exponent.
struct TDecimal {
    bool Negative = false;
    std::string Digits; // empty for zero
    int Exponent = 0;
};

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
