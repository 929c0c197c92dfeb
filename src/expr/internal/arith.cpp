/*
 * Numeric helpers that turn bad results into exceptions instead of letting them spread. Float
 * results pass through a check for NaN and infinity, and conversions to 64-bit integers test the
 * range before casting. Currency products and quotients are formed in 128 bits, rounded by one
 * shared routine and narrowed only after a range test. Plain integer operations wrap around
 * instead of raising.
 */
#include "expr/internal/arith.h"

#include "core/exception.h"
#include "expr/exprerror.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace qx::exprinternal {

namespace {

// 2^63 as a double: the first value outside the signed 64-bit range.
constexpr double cTwo63 = 9223372036854775808.0;

[[noreturn]] void RaiseInvalidOp() {
    throw EInvalidOp("Invalid floating point operation");
}

// n / d rounded to nearest, halves to even; d != 0.
int64_t DivRoundHalfEven(__int128 n, __int128 d) {
    // The sign moves to the numerator so that the comparisons with d below work on a positive
    // divisor.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    __int128 q = n / d;
    __int128 r = n % d; // sign of n
    // Doubling the remainder compares it with half of d without fractions. 5/2 gives q=2, r=1, a
    // tie with q even, so 2 stays; 7/2 gives q=3, a tie with q odd, so it becomes 4; -7/2 becomes
    // -4.
    __int128 twice = r < 0 ? -2 * r : 2 * r;
    if (twice > d || (twice == d && (q % 2 != 0)))
        q += r < 0 ? -1 : 1;
    // The test runs on the 128-bit quotient, because after the cast an overflow could no longer be
    // seen.
    if (q > std::numeric_limits<int64_t>::max() || q < std::numeric_limits<int64_t>::min())
        throw EOverflow("Floating point overflow");
    return int64_t(q);
}

} // namespace

double CheckFloat(double value) {
    if (std::isnan(value))
        RaiseInvalidOp();
    if (std::isinf(value))
        throw EOverflow("Floating point overflow");
    return value;
}

void RaiseZeroDivide() {
    throw EZeroDivide("Floating point division by zero");
}

void RaiseDivByZero() {
    throw EDivByZero("Division by zero");
}

int64_t WrapAdd(int64_t a, int64_t b) {
    // Signed overflow is undefined in C++, so the sum is taken unsigned and wraps modulo 2^64: the
    // largest value plus 1 gives the smallest.
    return int64_t(uint64_t(a) + uint64_t(b));
}
int64_t WrapSub(int64_t a, int64_t b) {
    return int64_t(uint64_t(a) - uint64_t(b));
}
int64_t WrapMul(int64_t a, int64_t b) {
    return int64_t(uint64_t(a) * uint64_t(b));
}
int64_t WrapNeg(int64_t a) {
    // The smallest value has no positive counterpart and comes back unchanged.
    return int64_t(0 - uint64_t(a));
}

int64_t RoundToInt64(double value) {
    const double r = std::nearbyint(value); // default rounding mode: halves to even
    // The range test is negated as a whole so that NaN, for which both comparisons are false, also
    // raises.
    if (!(r >= -cTwo63 && r < cTwo63))
        RaiseInvalidOp();
    return int64_t(r);
}

int64_t TruncToInt64(double value) {
    const double t = std::trunc(value);
    if (!(t >= -cTwo63 && t < cTwo63))
        RaiseInvalidOp();
    return int64_t(t);
}

TCurrency FloatToCurrency(double value) {
    const double scaled = value * double(TCurrency::Scale);
    // The limit applies to the scaled amount, since that is what must fit in 64 bits.
    if (!(scaled >= -cTwo63 && scaled < cTwo63))
        RaiseInvalidOp();
    return TCurrency::FromDouble(value);
}

TCurrency IntToCurrency(int64_t value) {
    const __int128 scaled = __int128(value) * TCurrency::Scale;
    if (scaled > std::numeric_limits<int64_t>::max() ||
        scaled < std::numeric_limits<int64_t>::min())
        RaiseInvalidOp();
    return TCurrency::FromRaw(int64_t(scaled));
}

TCurrency CurrencyMul(TCurrency a, TCurrency b) {
    // Multiplying two raw values applies the scale twice, so one is divided out: 1.5 * 2.5 is
    // 15000 * 25000 / 10000 = 37500, which is 3.75.
    return TCurrency::FromRaw(DivRoundHalfEven(__int128(a.Value) * b.Value, TCurrency::Scale));
}

TCurrency CurrencyDiv(TCurrency a, TCurrency b) {
    if (b.Value == 0)
        RaiseZeroDivide();
    // The dividend is scaled up first because the two scales cancel in the division: 1 / 3 is
    // 10000 * 10000 / 30000, rounded to 3333.
    return TCurrency::FromRaw(DivRoundHalfEven(__int128(a.Value) * TCurrency::Scale, b.Value));
}

TCurrency CurrencyDivInt(TCurrency a, int64_t count) {
    if (count == 0)
        RaiseZeroDivide();
    // The count carries no scale, so the raw amount is divided directly.
    return TCurrency::FromRaw(DivRoundHalfEven(a.Value, count));
}

std::string FloatToScientific(double value) {
    if (std::isnan(value))
        return " Nan";
    if (std::isinf(value))
        return value < 0 ? "-Inf" : " +Inf";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14E", std::fabs(value));
    std::string text(buffer);
    const size_t e = text.find('E');
    const char expSign = text[e + 1];
    // Skips the 'E' and its sign, which is kept apart in expSign, so the exponent is read as a
    // non-negative number and can be padded to four digits: E+00 becomes E+0000.
    const int exponent = std::atoi(text.c_str() + e + 2);
    char expText[16];
    std::snprintf(expText, sizeof expText, "%c%04d", expSign, exponent);
    // signbit is used instead of a comparison with zero, so negative zero keeps its minus sign.
    return (std::signbit(value) ? "-" : " ") + text.substr(0, e + 1) + expText;
}

} // namespace qx::exprinternal
