// Arithmetic helpers of evaluation: checked float results, currency fixed-point arithmetic,
// float-to-integer rounding and the scientific text form of constants.
#pragma once

#include "core/types.h"

#include <cstdint>
#include <string>

namespace qx::exprinternal {

// Raises EInvalidOp for NaN and EOverflow for an infinite result; returns the value otherwise.
double CheckFloat(double value);
[[noreturn]] void RaiseZeroDivide(); // EZeroDivide: floating-point division by zero
[[noreturn]] void RaiseDivByZero();  // EDivByZero: integer division by zero

int64_t WrapAdd(int64_t a, int64_t b);
int64_t WrapSub(int64_t a, int64_t b);
int64_t WrapMul(int64_t a, int64_t b);
int64_t WrapNeg(int64_t a);

// Nearest whole number, halves to even; EInvalidOp outside the 64-bit range.
int64_t RoundToInt64(double value);
// Whole part toward zero; EInvalidOp outside the 64-bit range.
int64_t TruncToInt64(double value);

// Currency from a double, rounded to ten-thousandths (halves to even); EInvalidOp when out of
// range.
TCurrency FloatToCurrency(double value);
// Integer amount as currency; EInvalidOp when out of range.
TCurrency IntToCurrency(int64_t value);
// Product and quotient of amounts rounded to the nearest ten-thousandth (halves to even).
TCurrency CurrencyMul(TCurrency a, TCurrency b);
TCurrency CurrencyDiv(TCurrency a, TCurrency b);
// Amount divided by a count, rounded as above.
TCurrency CurrencyDivInt(TCurrency a, int64_t count);

// " 1.50000000000000E+0000": sign or blank, 15 significant digits, four exponent digits.
std::string FloatToScientific(double value);

} // namespace qx::exprinternal
