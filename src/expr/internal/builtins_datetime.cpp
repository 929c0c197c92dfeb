// Date-time built-ins.
#include "expr/internal/stdbuiltins.h"

#include "core/exception.h"
#include "core/sysutils.h"

#include <cmath>
#include <limits>

namespace qx::exprinternal {

namespace {

using Args = const TExprParameterArray &;
using Res = TQXExpressionResult &;

// Dates from 0001-01-01 up to the end of 9999-12-31; decoding anything else is refused.
constexpr double cMinDateTime = -693593.0;
// The upper bound is exclusive: 2958465.75, a time on the last day, is still accepted, while
// 2958466.0 is refused.
constexpr double cMaxDateTime = 2958466.0;

// Fetches the first argument for the functions that decode a date-time and raises EConvertError
// when it is out of range. The test is written as a negated "inside" condition, so NaN is refused
// too.
TDateTime D(Args args) {
    const TDateTime d = args[0].ResDateTime;
    if (!(d >= cMinDateTime && d < cMaxDateTime))
        throw EConvertError(Format("Invalid date-time value: %g", d));
    return d;
}

// Arguments outside the 32-bit range are invalid for every encoder; map them to a value the
// encoder refuses.
int I(Args args, size_t index) {
    // A bare cast could turn a wrong number into a plausible one: 4294967298 would become 2 and
    // pass as a month. The smallest int stands in for all such values.
    const int64_t v = args[index].ResInteger;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::min();
    return int(v);
}

void BuiltinDate(Res r, Args) {
    // Functions without parameters read the clock on each call, so two calls in one expression may
    // see different moments.
    r.ResDateTime = Date();
}
void BuiltinTime(Res r, Args) {
    r.ResDateTime = Time();
}
void BuiltinNow(Res r, Args) {
    r.ResDateTime = Now();
}
void BuiltinDayOfWeek(Res r, Args a) {
    r.ResInteger = DayOfWeek(D(a));
}

// DecodeDate fills year, month and day together, and Part selects one of them. Part must be 0 to
// 2; the names registered below fix the order as year, month, day.
template <int Part> void BuiltinExtractDate(Res r, Args a) {
    int parts[3];
    DecodeDate(D(a), parts[0], parts[1], parts[2]);
    r.ResInteger = parts[Part];
}

// Works as BuiltinExtractDate does, with four slots: Part 0 to 3 means hour, minute, second and
// millisecond.
template <int Part> void BuiltinExtractTime(Res r, Args a) {
    int parts[4];
    DecodeTime(D(a), parts[0], parts[1], parts[2], parts[3]);
    r.ResInteger = parts[Part];
}

void BuiltinEncodeDate(Res r, Args a) {
    r.ResDateTime = EncodeDate(I(a, 0), I(a, 1), I(a, 2));
}
void BuiltinEncodeTime(Res r, Args a) {
    r.ResDateTime = EncodeTime(I(a, 0), I(a, 1), I(a, 2), I(a, 3));
}

// The time of day moves a negative date toward the past, as the date-time scale requires.
void BuiltinEncodeDateTime(Res r, Args a) {
    // Before day zero the fraction still counts forward within the day, although the whole number
    // is negative. Day -1 at 06:00 is therefore -1 - 0.25 = -1.25; adding would give -0.75, which
    // is 18:00 on day 0.
    const TDateTime date = EncodeDate(I(a, 0), I(a, 1), I(a, 2));
    const TDateTime time = EncodeTime(I(a, 3), I(a, 4), I(a, 5), I(a, 6));
    r.ResDateTime = date >= 0 ? date + time : date - time;
}

// Maps a 1-based index to the array and returns an empty string for anything outside 1 to N. N is
// deduced from the array, so the bound follows its size. The comparison uses the full 64-bit index
// before subtracting, so zero, negative and huge values never reach the array.
template <size_t N> std::string NameAt(const std::string (&names)[N], int64_t index) {
    return index >= 1 && index <= int64_t(N) ? names[index - 1] : std::string();
}

void BuiltinShortDayName(Res r, Args a) {
    // The name tables are fetched from FormatSettings() on each call instead of being captured at
    // registration.
    r.ResString = NameAt(FormatSettings().ShortDayNames, a[0].ResInteger);
}
void BuiltinShortMonthName(Res r, Args a) {
    r.ResString = NameAt(FormatSettings().ShortMonthNames, a[0].ResInteger);
}
void BuiltinLongDayName(Res r, Args a) {
    r.ResString = NameAt(FormatSettings().LongDayNames, a[0].ResInteger);
}
void BuiltinLongMonthName(Res r, Args a) {
    r.ResString = NameAt(FormatSettings().LongMonthNames, a[0].ResInteger);
}

} // namespace

// Parameter strings must match the indexes the callbacks use: encodedatetime reads a[0] to a[6]
// and so declares seven integers.
void RegisterDateTimeBuiltins(TExprBuiltInManager &m) {
    using enum TBuiltInCategory;
    m.AddFunction(bcDateTime, "date", 'D', "", BuiltinDate);
    m.AddFunction(bcDateTime, "time", 'D', "", BuiltinTime);
    m.AddFunction(bcDateTime, "now", 'D', "", BuiltinNow);
    m.AddFunction(bcDateTime, "dayofweek", 'I', "D", BuiltinDayOfWeek);
    // The template argument ties each name to its slot in the decoded array; changing one without
    // the other would return the wrong part.
    m.AddFunction(bcDateTime, "extractyear", 'I', "D", BuiltinExtractDate<0>);
    m.AddFunction(bcDateTime, "extractmonth", 'I', "D", BuiltinExtractDate<1>);
    m.AddFunction(bcDateTime, "extractday", 'I', "D", BuiltinExtractDate<2>);
    m.AddFunction(bcDateTime, "extracthour", 'I', "D", BuiltinExtractTime<0>);
    m.AddFunction(bcDateTime, "extractmin", 'I', "D", BuiltinExtractTime<1>);
    m.AddFunction(bcDateTime, "extractsec", 'I', "D", BuiltinExtractTime<2>);
    m.AddFunction(bcDateTime, "extractmsec", 'I', "D", BuiltinExtractTime<3>);
    m.AddFunction(bcDateTime, "encodedate", 'D', "III", BuiltinEncodeDate);
    m.AddFunction(bcDateTime, "encodetime", 'D', "IIII", BuiltinEncodeTime);
    m.AddFunction(bcDateTime, "encodedatetime", 'D', "IIIIIII", BuiltinEncodeDateTime);
    m.AddFunction(bcDateTime, "shortdayname", 'S', "I", BuiltinShortDayName);
    m.AddFunction(bcDateTime, "shortmonthname", 'S', "I", BuiltinShortMonthName);
    m.AddFunction(bcDateTime, "longdayname", 'S', "I", BuiltinLongDayName);
    m.AddFunction(bcDateTime, "longmonthname", 'S', "I", BuiltinLongMonthName);
}

} // namespace qx::exprinternal
