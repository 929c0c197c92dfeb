/*
 * Implements the operators and functions of the expression language and registers them in word
 * lists. A routine reads its operands through the call's Args and writes the one member of Res
 * that matches the result type its word is registered with. Most routines do not check operand
 * types themselves, so the type string given at registration has to agree with the members the
 * routine reads. The builders create one word per operand combination, and the accessors at the
 * end build each list on first use and hand out references to it.
 */
#include "data/xbase/exprfuncs.h"

#include "core/strutils.h"
#include "core/sysutils.h"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

namespace qx {

namespace {

using ET = TExpressionType;

// Widths and decimal counts of STR beyond this would only serve to exhaust memory.
constexpr int cMaxStrWidth = 1024;

// Widens either integer kind to double; large integers beyond 2^53 may lose their lowest digits.
// Any other type is read from Float.
double AsF(const TExprValue &v) {
    switch (v.Type) {
    case ET::etInteger:
        return v.Int;
    case ET::etLargeInt:
        return double(v.Large);
    default:
        return v.Float;
    }
}
int64_t AsL(const TExprValue &v) {
    return v.Type == ET::etInteger ? v.Int : v.Large;
}

// Integer arithmetic wraps like the two's complement machine words it models.
struct Add {
    static double F(double a, double b) { return a + b; }
    // Computes in the unsigned type, where overflow is defined to wrap; the same overflow in a
    // signed type would be undefined. With int32_t, 2147483647 + 1 gives -2147483648.
    template <typename T> static T I(T a, T b) {
        using U = std::make_unsigned_t<T>;
        return T(U(a) + U(b));
    }
};
struct Sub {
    static double F(double a, double b) { return a - b; }
    template <typename T> static T I(T a, T b) {
        using U = std::make_unsigned_t<T>;
        return T(U(a) - U(b));
    }
};
struct Mul {
    static double F(double a, double b) { return a * b; }
    template <typename T> static T I(T a, T b) {
        using U = std::make_unsigned_t<T>;
        return T(U(a) * U(b));
    }
};
struct Div {
    // Raises an error instead of returning an infinity; -0.0 compares equal to 0 and is caught
    // too.
    static double F(double a, double b) {
        if (b == 0)
            throw EZeroDivide("Floating point division by zero");
        return a / b;
    }
    template <typename T> static T I(T a, T b) {
        if (b == 0)
            throw EDivByZero("Division by zero");
        // Plain division of the minimum by -1 is undefined behaviour. Subtracting from 0 wraps
        // instead, so -2147483648 / -1 stays -2147483648.
        if (b == -1)
            return Sub::I<T>(0, a); // the one quotient that overflows
        // Truncates toward zero: 7 / 2 is 3 and -7 / 2 is -3. A fractional quotient needs a float
        // operand, which selects F instead.
        return a / b;
    }
};

template <typename Op> void FloatOp(TExprCall &c) {
    c.Res->Float = Op::F(AsF(*c.Args[0]), AsF(*c.Args[1]));
}
// Reads Int without looking at the type, so it may be registered for "II" alone. The result wraps
// at 32 bits; one large operand is enough to select LargeOp and 64-bit arithmetic.
template <typename Op> void IntOp(TExprCall &c) {
    c.Res->Int = Op::template I<int32_t>(c.Args[0]->Int, c.Args[1]->Int);
}
template <typename Op> void LargeOp(TExprCall &c) {
    c.Res->Large = Op::template I<int64_t>(AsL(*c.Args[0]), AsL(*c.Args[1]));
}

void NegInt(TExprCall &c) {
    c.Res->Int = Sub::I<int32_t>(0, c.Args[0]->Int);
}
void NegLarge(TExprCall &c) {
    c.Res->Large = Sub::I<int64_t>(0, c.Args[0]->Large);
}
void NegFloat(TExprCall &c) {
    c.Res->Float = -c.Args[0]->Float;
}

void Concat(TExprCall &c) {
    c.Res->Str.assign(c.Args[0]->Str);
    c.Res->Str.append(c.Args[1]->Str);
}

// One float operand makes the comparison a double one, so a large integer beyond 2^53 can equal a
// float that differs slightly. Two integers of either width compare exactly in 64 bits.
template <template <typename> class Cmp> void NumCompare(TExprCall &c) {
    const TExprValue &a = *c.Args[0], &b = *c.Args[1];
    if (a.Type == ET::etFloat || b.Type == ET::etFloat)
        c.Res->Bool = Cmp<double>()(AsF(a), AsF(b));
    else
        c.Res->Bool = Cmp<int64_t>()(AsL(a), AsL(b));
}

// Byte order of the table's code page stands in for the host's locale order.
template <template <typename> class Cmp, bool CaseInsensitive> void StrCompare(TExprCall &c) {
    // Both calls give a three-way result, of which the sign matters; comparing it with 0 lets one
    // template serve all six operators. In the case-sensitive form a prefix sorts first, so "AB"
    // is less than "ABC".
    int r = CaseInsensitive ? CompareText(c.Args[0]->Str, c.Args[1]->Str)
                            : c.Args[0]->Str.compare(c.Args[1]->Str);
    c.Res->Bool = Cmp<int>()(r, 0);
}

template <bool CaseInsensitive> void StrPartialEqual(TExprCall &c) {
    if (CaseInsensitive)
        c.Res->Bool = PartialStringEqual(UpperCase(c.Args[0]->Str), UpperCase(c.Args[1]->Str));
    else
        c.Res->Bool = PartialStringEqual(c.Args[0]->Str, c.Args[1]->Str);
}

void And(TExprCall &c) {
    c.Res->Bool = c.Args[0]->Bool && c.Args[1]->Bool;
}
void Or(TExprCall &c) {
    c.Res->Bool = c.Args[0]->Bool || c.Args[1]->Bool;
}
void Not(TExprCall &c) {
    c.Res->Bool = !c.Args[0]->Bool;
}

// Limits counts that come from the expression itself. A negative width becomes 0, for which
// StrFloat gives an empty string.
int ClampCount(int v) {
    return std::clamp(v, 0, cMaxStrWidth);
}

// Fixed notation from the number's first 18 significant digits, rounded half away from
// zero at the given decimals.
std::string FixedText(double x, int decimals) {
    // Infinities and NaN have no digits or exponent to cut out below, so they leave here as words.
    if (!std::isfinite(x))
        return std::isnan(x) ? "NAN" : (x < 0 ? "-INF" : "INF");
    const std::string e = fmt::format("{:.17e}", std::fabs(x)); // d.ddddddddddddddddde+XX
    // Drops the point of the mantissa. For 1234.5 the digits are 12345 followed by 13 zeros, and
    // the exponent 3 gives point = 4.
    std::string digits = e.substr(0, 1) + e.substr(2, 17);
    int point = std::stoi(e.substr(e.find('e') + 1)) + 1; // digits before the decimal point
    // Small numbers get their leading zeros written out. For 0.05 the exponent is -2 and point is
    // -1, so two zeros go in front and the digits read 0.05 with point = 1.
    if (point < 1) {
        digits.insert(0, size_t(1 - point), '0');
        point = 1;
    }
    const size_t keep = size_t(point) + size_t(decimals);
    if (digits.size() < keep)
        digits.append(keep - digits.size(), '0');
    if (digits.size() > keep) {
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        // Carries the rounding to the left. 9.96 with one decimal keeps "99" and sees a 6; both
        // nines turn to 0, a 1 goes in front and point grows to 2, giving "10.0".
        for (size_t i = keep; up && i-- > 0;) {
            if (digits[i] != '9') {
                ++digits[i];
                break;
            }
            digits[i] = '0';
            if (i == 0) {
                digits.insert(0, 1, '1');
                ++point;
            }
        }
    }
    std::string s = digits.substr(0, size_t(point));
    // If the whole part is all zeros the search finds nothing, and the limit of size - 1 leaves
    // one zero standing.
    s.erase(0, std::min(s.find_first_not_of('0'), s.size() - 1));
    if (decimals > 0)
        s += "." + digits.substr(size_t(point));
    // The sign is decided after rounding, so -0.4 without decimals gives "0" and not "-0".
    if (x < 0 && digits.find_first_not_of('0') != std::string::npos)
        s.insert(0, 1, '-');
    return s;
}

// Without a width the text is not padded and is limited to 18 characters. With one it is
// right-aligned, so 2.5 with width 6 and one decimal gives three blanks and "2.5"; longer text
// loses its right end.
void StrFloat(TExprCall &c) {
    const double x = AsF(*c.Args[0]);
    const bool hasWidth = c.ArgCount >= 2;
    const int width = hasWidth ? ClampCount(c.Args[1]->Int) : 18;
    const int decimals = c.ArgCount >= 3 ? ClampCount(c.Args[2]->Int) : 0;
    std::string s = FixedText(x, decimals);
    if (hasWidth && int(s.size()) < width)
        s.insert(0, size_t(width) - s.size(), ' ');
    if (int(s.size()) > width)
        s.resize(size_t(width));
    c.Res->Str = std::move(s);
}

// An integer that does not fit the width is written whole.
void StrInteger(TExprCall &c) {
    std::string s = std::to_string(AsL(*c.Args[0]));
    if (c.ArgCount >= 2) {
        const int width = ClampCount(c.Args[1]->Int);
        if (int(s.size()) < width)
            s.insert(0, size_t(width) - s.size(), ' ');
    }
    if (c.ArgCount >= 3) {
        const int decimals = ClampCount(c.Args[2]->Int);
        if (decimals > 0)
            s.append(".").append(size_t(decimals), '0');
    }
    c.Res->Str = std::move(s);
}

void Left(TExprCall &c) {
    const std::string &s = c.Args[0]->Str;
    const int n = c.Args[1]->Int;
    // assign stops at the end of the string, so a count of 5 on "AB" gives "AB".
    c.Res->Str.assign(s, 0, n <= 0 ? 0 : size_t(n));
}

// Positions count from 1, and a start below 1 is taken as 1: start 2 and count 3 on "ABCDE" give
// "BCD". The test against the size is needed because assign throws when the start lies beyond the
// end.
void SubStr(TExprCall &c) {
    const std::string &s = c.Args[0]->Str;
    const int64_t start = std::max<int64_t>(c.Args[1]->Int, 1) - 1;
    const int count = c.Args[2]->Int;
    if (count <= 0 || start >= int64_t(s.size()))
        c.Res->Str.clear();
    else
        c.Res->Str.assign(s, size_t(start), size_t(count));
}

void DateToS(TExprCall &c) {
    const double d = c.Args[0]->Float;
    // 0001-01-01 .. 9999-12-31; anything else is no calendar date.
    if (!std::isfinite(d) || d < -693593.0 || d >= 2958466.0) {
        c.Res->Str = "00000000";
        return;
    }
    int y, m, day;
    DecodeDate(d, y, m, day);
    // Fixed widths keep the text sortable by date: day 2.0 gives "19000101".
    c.Res->Str = fmt::format("{:04d}{:02d}{:02d}", y, m, day);
}

void Upper(TExprCall &c) {
    c.Res->Str = UpperCase(c.Args[0]->Str);
}
void Lower(TExprCall &c) {
    c.Res->Str = LowerCase(c.Args[0]->Str);
}

void AddNumericOverloads(TExprWordList &list, const char *name, int precedence,
                         TExprRoutine floatOp, TExprRoutine intOp, TExprRoutine largeOp,
                         ET floatType, ET intType, ET largeType) {
    for (const char *spec : {"FF", "FI", "IF", "FL", "LF"})
        list.Add(TExprWord::Operator(name, floatType, spec, precedence, floatOp));
    list.Add(TExprWord::Operator(name, intType, "II", precedence, intOp));
    for (const char *spec : {"IL", "LL", "LI"})
        list.Add(TExprWord::Operator(name, largeType, spec, precedence, largeOp));
}

template <typename Op> void AddArithmetic(TExprWordList &list, const char *name) {
    AddNumericOverloads(list, name, 40, FloatOp<Op>, IntOp<Op>, LargeOp<Op>, ET::etFloat,
                        ET::etInteger, ET::etLargeInt);
}

// One routine serves all three groups because NumCompare picks the representation from the
// operands at run time; only the result type differs from the arithmetic words.
template <template <typename> class Cmp> void AddNumCompare(TExprWordList &list, const char *name) {
    AddNumericOverloads(list, name, 80, NumCompare<Cmp>, NumCompare<Cmp>, NumCompare<Cmp>,
                        ET::etBoolean, ET::etBoolean, ET::etBoolean);
}

// Names repeat on purpose: unary and binary "-", "+" for strings and for numbers, STR for each
// number type. The operand string tells the overloads apart.
TExprWordList BuildGeneralWords() {
    TExprWordList list;
    list.Add(TExprWord::Operator("-", ET::etInteger, "I", 20, NegInt, true));
    list.Add(TExprWord::Operator("-", ET::etFloat, "F", 20, NegFloat, true));
    list.Add(TExprWord::Operator("-", ET::etLargeInt, "L", 20, NegLarge, true));
    list.Add(TExprWord::Operator("+", ET::etString, "SS", 40, Concat));
    AddArithmetic<Add>(list, "+");
    AddArithmetic<Sub>(list, "-");
    AddArithmetic<Mul>(list, "*");
    AddArithmetic<Div>(list, "/");
    AddNumCompare<std::equal_to>(list, "=");
    AddNumCompare<std::less>(list, "<");
    AddNumCompare<std::greater>(list, ">");
    AddNumCompare<std::less_equal>(list, "<=");
    AddNumCompare<std::greater_equal>(list, ">=");
    AddNumCompare<std::not_equal_to>(list, "<>");
    list.Add(TExprWord::Operator("NOT", ET::etBoolean, "B", 85, Not));
    list.Add(TExprWord::Operator("AND", ET::etBoolean, "BB", 90, And));
    list.Add(TExprWord::Operator("OR", ET::etBoolean, "BB", 100, Or));
    // STR is registered with 1 though its type string has three letters, which is why its routines
    // test ArgCount before reading Args[1] and Args[2]. LEFT and SUBSTR are registered with their
    // full count and read without a test.
    list.Add(TExprWord::Function("STR", "", ET::etString, "FII", 1, StrFloat));
    list.Add(TExprWord::Function("STR", "", ET::etString, "III", 1, StrInteger));
    list.Add(TExprWord::Function("STR", "", ET::etString, "LII", 1, StrInteger));
    list.Add(TExprWord::Function("LEFT", "", ET::etString, "SI", 2, Left));
    list.Add(TExprWord::Function("DTOS", "", ET::etString, "D", 1, DateToS));
    list.Add(TExprWord::Function("SUBSTR", "SUBS", ET::etString, "SII", 3, SubStr));
    list.Add(TExprWord::Function("UPPERCASE", "UPPER", ET::etString, "S", 1, Upper));
    list.Add(TExprWord::Function("LOWERCASE", "LOWER", ET::etString, "S", 1, Lower));
    return list;
}

// Case handling is fixed when the list is built, not tested per comparison. "=" is left out
// because it also depends on the partial mode.
template <bool CI> TExprWordList BuildCompareWords() {
    TExprWordList list;
    list.Add(TExprWord::Operator("<", ET::etBoolean, "SS", 80, StrCompare<std::less, CI>));
    list.Add(TExprWord::Operator(">", ET::etBoolean, "SS", 80, StrCompare<std::greater, CI>));
    list.Add(TExprWord::Operator("<=", ET::etBoolean, "SS", 80, StrCompare<std::less_equal, CI>));
    list.Add(
        TExprWord::Operator(">=", ET::etBoolean, "SS", 80, StrCompare<std::greater_equal, CI>));
    list.Add(TExprWord::Operator("<>", ET::etBoolean, "SS", 80, StrCompare<std::not_equal_to, CI>));
    return list;
}

TExprWordList BuildEqualWords(TExprRoutine routine) {
    TExprWordList list;
    list.Add(TExprWord::Operator("=", ET::etBoolean, "SS", 80, routine));
    return list;
}

} // namespace

bool PartialStringEqual(std::string_view text, std::string_view pattern) {
    const bool starts = !pattern.empty() && pattern.front() == '*';
    // The length test keeps a lone "*" from counting as both ends, which would make the size - 2
    // below wrap around. It is handled as a leading star instead and matches any text.
    const bool ends = pattern.size() >= 2 && pattern.back() == '*';
    if (starts && ends)
        return text.find(pattern.substr(1, pattern.size() - 2)) != text.npos;
    if (starts)
        return text.ends_with(pattern.substr(1));
    if (!pattern.empty() && pattern.back() == '*')
        return text.starts_with(pattern.substr(0, pattern.size() - 1));
    // A star inside the pattern is an ordinary character: "A*B" matches just the text "A*B".
    return text == pattern;
}

const TExprWordList &XBaseGeneralWords() {
    static const TExprWordList words = BuildGeneralWords();
    return words;
}

const TExprWordList &XBaseStringCompareWords(bool caseInsensitive) {
    static const TExprWordList sensitive = BuildCompareWords<false>();
    static const TExprWordList insensitive = BuildCompareWords<true>();
    return caseInsensitive ? insensitive : sensitive;
}

// All four lists are built on the first call, whichever is asked for. The references stay valid
// because the lists are static.
const TExprWordList &XBaseStringEqualWords(bool caseInsensitive, bool partial) {
    static const TExprWordList exact = BuildEqualWords(StrCompare<std::equal_to, false>);
    static const TExprWordList exactCI = BuildEqualWords(StrCompare<std::equal_to, true>);
    static const TExprWordList part = BuildEqualWords(StrPartialEqual<false>);
    static const TExprWordList partCI = BuildEqualWords(StrPartialEqual<true>);
    if (partial)
        return caseInsensitive ? partCI : part;
    return caseInsensitive ? exactCI : exact;
}

} // namespace qx
