// Math and boolean built-ins.
#include "expr/internal/stdbuiltins.h"

#include "expr/internal/arith.h"

#include <cmath>

namespace qx::exprinternal {

namespace {

using Args = const TExprParameterArray &;
using Res = TQXExpressionResult &;

// Reads the first argument as a double; the one-argument math functions below take their input
// from here.
double X(Args args) {
    return ArgToFloat(args[0]);
}

void BuiltinCos(Res r, Args a) {
    r.ResFloat = CheckFloat(std::cos(X(a)));
}
void BuiltinSin(Res r, Args a) {
    r.ResFloat = CheckFloat(std::sin(X(a)));
}
void BuiltinArcTan(Res r, Args a) {
    r.ResFloat = CheckFloat(std::atan(X(a)));
}
void BuiltinAbs(Res r, Args a) {
    r.ResFloat = CheckFloat(std::fabs(X(a)));
}
void BuiltinSqr(Res r, Args a) {
    // Squaring can overflow: 1e200 gives infinity, which CheckFloat reports as EOverflow.
    r.ResFloat = CheckFloat(X(a) * X(a));
}
void BuiltinSqrt(Res r, Args a) {
    // A negative operand gives NaN, which CheckFloat turns into EInvalidOp.
    r.ResFloat = CheckFloat(std::sqrt(X(a)));
}
void BuiltinExp(Res r, Args a) {
    r.ResFloat = CheckFloat(std::exp(X(a)));
}

// Zero is caught first because std::log(0) is negative infinity, which CheckFloat would report as
// an overflow instead of a division by zero. A negative x gives NaN and raises EInvalidOp.
double CheckedLn(double x) {
    if (x == 0.0)
        RaiseZeroDivide();
    return CheckFloat(std::log(x));
}

void BuiltinLn(Res r, Args a) {
    r.ResFloat = CheckedLn(X(a));
}
void BuiltinLog(Res r, Args a) {
    // Base 10 comes from dividing natural logarithms, so the result for an exact power of ten may
    // be off in the last digit.
    r.ResFloat = CheckedLn(X(a)) / std::log(10.0);
}
void BuiltinFrac(Res r, Args a) {
    // The fraction keeps the sign of the operand: -2.75 gives -0.75.
    r.ResFloat = CheckFloat(X(a) - std::trunc(X(a)));
}
void BuiltinInt(Res r, Args a) {
    // The result stays a float, so no 64-bit limit applies here, unlike in BuiltinTrunc.
    r.ResFloat = CheckFloat(std::trunc(X(a)));
}
void BuiltinRound(Res r, Args a) {
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    r.ResInteger = RoundToInt64(X(a));
}
void BuiltinTrunc(Res r, Args a) {
    r.ResInteger = TruncToInt64(X(a));
}

void BuiltinShl(Res r, Args a) {
    // Shifting by 64 or more is undefined in C++, so only the low six bits of the count are used:
    // 64 shifts by 0 and -1 shifts by 63.
    r.ResInteger = int64_t(uint64_t(a[0].ResInteger) << (a[1].ResInteger & 63));
}
void BuiltinShr(Res r, Args a) {
    // The unsigned cast makes this a logical shift that fills with zeros: -1 shifted right by 1
    // gives 9223372036854775807.
    r.ResInteger = int64_t(uint64_t(a[0].ResInteger) >> (a[1].ResInteger & 63));
}
void BuiltinIFS(Res r, Args a) {
    // Both alternatives are already values in the argument array; the condition only picks which
    // one is copied.
    r.ResString = a[0].ResBoolean ? a[1].ResString : a[2].ResString;
}
void BuiltinIFF(Res r, Args a) {
    // Reads ResFloat directly instead of going through ArgToFloat, so both alternatives must
    // already be float records.
    r.ResFloat = a[0].ResBoolean ? a[1].ResFloat : a[2].ResFloat;
}
void BuiltinIFD(Res r, Args a) {
    r.ResDateTime = a[0].ResBoolean ? a[1].ResDateTime : a[2].ResDateTime;
}
void BuiltinIFI(Res r, Args a) {
    r.ResInteger = a[0].ResBoolean ? a[1].ResInteger : a[2].ResInteger;
}

} // namespace

void RegisterMathBuiltins(TExprBuiltInManager &m) {
    using enum TBuiltInCategory;
    // Registered as a variable, so expressions use it without a call.
    m.AddFloatVariable(bcMath, "pi", 3.141592653589793);
    m.AddFunction(bcMath, "cos", 'F', "F", BuiltinCos);
    m.AddFunction(bcMath, "sin", 'F', "F", BuiltinSin);
    m.AddFunction(bcMath, "arctan", 'F', "F", BuiltinArcTan);
    m.AddFunction(bcMath, "abs", 'F', "F", BuiltinAbs);
    m.AddFunction(bcMath, "sqr", 'F', "F", BuiltinSqr);
    m.AddFunction(bcMath, "sqrt", 'F', "F", BuiltinSqrt);
    m.AddFunction(bcMath, "exp", 'F', "F", BuiltinExp);
    m.AddFunction(bcMath, "ln", 'F', "F", BuiltinLn);
    m.AddFunction(bcMath, "log", 'F', "F", BuiltinLog);
    m.AddFunction(bcMath, "frac", 'F', "F", BuiltinFrac);
    m.AddFunction(bcMath, "int", 'F', "F", BuiltinInt);
    m.AddFunction(bcMath, "round", 'I', "F", BuiltinRound);
    m.AddFunction(bcMath, "trunc", 'I', "F", BuiltinTrunc);
}

// The conditional functions come in one version per result type, because each entry has a single
// result letter and its callback fills a single field.
void RegisterBooleanBuiltins(TExprBuiltInManager &m) {
    using enum TBuiltInCategory;
    m.AddFunction(bcBoolean, "shl", 'I', "II", BuiltinShl);
    m.AddFunction(bcBoolean, "shr", 'I', "II", BuiltinShr);
    m.AddFunction(bcBoolean, "IFS", 'S', "BSS", BuiltinIFS);
    m.AddFunction(bcBoolean, "IFF", 'F', "BFF", BuiltinIFF);
    m.AddFunction(bcBoolean, "IFD", 'D', "BDD", BuiltinIFD);
    m.AddFunction(bcBoolean, "IFI", 'I', "BII", BuiltinIFI);
}

} // namespace qx::exprinternal
