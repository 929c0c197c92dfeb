#include "core/sysutils.h"

#include "core/exception.h"
#include "core/strutils.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <sys/time.h>

namespace qx {

const TFormatSettings &FormatSettings() {
    static const TFormatSettings settings;
    return settings;
}

// ---------------------------------------------------------------------------------------------
// Decimal digits of a double: Digits holds the significant digits without leading zeros,
// the value is 0.Digits x 10^Exponent.

namespace {

struct TDecimal {
    bool Negative = false;
    std::string Digits; // empty for zero
    int Exponent = 0;
};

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

// The digits of `magnitude` when it is a short decimal, as prices and quantities are: for some
// k <= 8, magnitude x 10^k is an integer r below 10^15 and r / 10^k, computed exactly rounded
// from exact operands, gives magnitude back. The decimal r x 10^-k then reads back as magnitude,
// so it lies within half a unit in the last place of the exact value: it is both the shortest
// form and the rounding to any precision of at least its own digit count. False (d unchanged)
// when no such k exists or r has more than `precision` significant digits.
bool ShortDecimal(double magnitude, int precision, TDecimal &d) {
    static constexpr double cPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    constexpr double cLimit = 1e15;
    for (int k = 0; k < int(std::size(cPowers)); ++k) {
        const double r = magnitude * cPowers[k];
        if (r >= cLimit)
            return false;
        if (r != std::floor(r) || r / cPowers[k] != magnitude)
            continue;
        uint64_t whole = uint64_t(r);
        int zeros = 0;
        while (whole % 10 == 0) {
            whole /= 10;
            ++zeros;
        }
        char buf[20];
        const auto printed = std::to_chars(buf, buf + sizeof buf, whole);
        const int count = int(printed.ptr - buf);
        if (count > precision)
            return false;
        d.Digits.assign(buf, printed.ptr);
        d.Exponent = count + zeros - k;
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
    if (precision <= 15 && magnitude >= std::numeric_limits<double>::min() &&
        ShortDecimal(magnitude, precision, d))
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

char DigitAt(const TDecimal &d, int position) { // position 0 = first digit after the point's left
    // position p counts from the most significant place: place value 10^(Exponent-1-p)
    if (position < 0 || position >= int(d.Digits.size()))
        return '0';
    return d.Digits[size_t(position)];
}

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

} // namespace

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

// ---------------------------------------------------------------------------------------------
// FormatFloat patterns.

namespace {

// The sections of a pattern, split at ';' outside quotes (only the first three are used).
struct TFormatSections {
    std::array<std::string_view, 3> Items;
    size_t Count = 1;
};

TFormatSections FormatSections(std::string_view format) {
    TFormatSections sections;
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            if (sections.Count <= sections.Items.size())
                sections.Items[sections.Count - 1] = format.substr(start, i - start);
            ++sections.Count;
            start = i + 1;
        }
    }
    if (sections.Count <= sections.Items.size())
        sections.Items[sections.Count - 1] = format.substr(start);
    return sections;
}

struct TPatternInfo {
    int IntZeros = 0; // '0' before the point
    int IntDigitsTotal = 0;
    int FracZeros = 0; // '0' after the point
    int FracTotal = 0; // '0' and '#' after the point
    bool Thousands = false;
    bool Scientific = false;
    char ExpSign = '+';
    char ExpChar = 'E';
    int ExpDigits = 0;
    bool HasDigits = false;
};

TPatternInfo AnalysePattern(std::string_view p) {
    TPatternInfo info;
    bool afterPoint = false;
    char quote = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '0' || c == '#') {
            info.HasDigits = true;
            if (afterPoint) {
                info.FracTotal++;
                if (c == '0')
                    info.FracZeros = info.FracTotal;
            } else {
                info.IntDigitsTotal++;
                if (c == '0' || info.IntZeros > 0)
                    info.IntZeros += (c == '0') ? 1 : 0;
            }
        } else if (c == '.') {
            afterPoint = true;
        } else if (c == ',') {
            info.Thousands = true;
        } else if ((c == 'E' || c == 'e') && i + 1 < p.size() &&
                   (p[i + 1] == '+' || p[i + 1] == '-')) {
            info.Scientific = true;
            info.ExpChar = c;
            info.ExpSign = p[i + 1];
            size_t j = i + 2;
            while (j < p.size() && p[j] == '0') {
                info.ExpDigits++;
                ++j;
            }
            break;
        }
    }
    return info;
}

// `info` is AnalysePattern(pattern) and `decimal` ToDecimal(|v|, 15), which the caller has at
// hand already.
std::string ApplyPattern(std::string_view pattern, const TPatternInfo &info, double v,
                         const TDecimal &decimal, bool withSign) {
    const TFormatSettings &fs = FormatSettings();
    std::string number;
    if (info.HasDigits) {
        std::string intDigits, fracDigits, expText;
        if (info.Scientific) {
            const int sig = std::max(1, info.IntDigitsTotal) + info.FracTotal;
            TDecimal d = ToDecimal(std::fabs(v), std::min(sig, 17));
            const int intCount = std::max(1, info.IntDigitsTotal);
            int exponent = d.Digits.empty() ? 0 : d.Exponent - intCount;
            std::string digits = d.Digits;
            digits.resize(size_t(intCount + info.FracTotal), '0');
            intDigits = digits.substr(0, size_t(intCount));
            fracDigits = digits.substr(size_t(intCount));
            while (int(fracDigits.size()) > info.FracZeros && !fracDigits.empty() &&
                   fracDigits.back() == '0')
                fracDigits.pop_back();
            std::string e = std::to_string(std::abs(exponent));
            while (int(e.size()) < info.ExpDigits)
                e.insert(e.begin(), '0');
            expText.push_back(info.ExpChar);
            if (exponent < 0)
                expText.push_back('-');
            else if (info.ExpSign == '+')
                expText.push_back('+');
            expText += e;
        } else {
            TDecimal d = decimal;
            RoundDecimal(d, info.FracTotal);
            intDigits = d.Exponent > 0 ? IntegerPart(d) : "";
            while (int(intDigits.size()) < info.IntZeros)
                intDigits.insert(intDigits.begin(), '0');
            fracDigits = FractionPart(d, info.FracTotal);
            while (int(fracDigits.size()) > info.FracZeros && fracDigits.back() == '0')
                fracDigits.pop_back();
            if (info.Thousands)
                intDigits = GroupThousands(intDigits, fs.ThousandSeparator);
        }
        number = intDigits;
        if (!fracDigits.empty()) {
            number.push_back(fs.DecimalSeparator);
            number += fracDigits;
        }
        number += expText;
    }
    // Emit literals around the first digit group; the number replaces the digit placeholders.
    std::string out;
    bool numberWritten = false;
    char quote = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out.push_back(c);
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '0' || c == '#' || c == '.' || c == ',') {
            if (!numberWritten) {
                if (withSign)
                    out.push_back('-');
                out += number;
                numberWritten = true;
            }
        } else if ((c == 'E' || c == 'e') && i + 1 < pattern.size() &&
                   (pattern[i + 1] == '+' || pattern[i + 1] == '-')) {
            i += 2;
            while (i < pattern.size() && pattern[i] == '0')
                ++i;
            --i;
        } else {
            out.push_back(c);
        }
    }
    if (!numberWritten && info.HasDigits)
        out = (withSign ? "-" : "") + number + out;
    return out;
}

} // namespace

std::string FormatFloat(std::string_view format, double v) {
    if (std::isnan(v) || std::isinf(v) || format.empty())
        return GeneralText(v, 15);
    const TFormatSections sections = FormatSections(format);
    const std::string_view positive = sections.Items[0];
    std::string_view section = positive;
    bool withSign = v < 0;
    if (v < 0 && sections.Count > 1 && !sections.Items[1].empty()) {
        section = sections.Items[1];
        withSign = false;
    }
    // Zero section: when the value rounds to zero under the first section.
    const TPatternInfo first = AnalysePattern(positive);
    const TDecimal decimal = ToDecimal(std::fabs(v), 15);
    TDecimal rounded = decimal;
    if (!first.Scientific)
        RoundDecimal(rounded, first.FracTotal);
    const bool zero = rounded.Digits.empty();
    if (zero)
        section = sections.Count > 2 && !sections.Items[2].empty() ? sections.Items[2] : positive;
    const TPatternInfo info = section.data() == positive.data() ? first : AnalysePattern(section);
    return zero ? ApplyPattern(section, info, 0.0, TDecimal{}, false)
                : ApplyPattern(section, info, v, decimal, withSign);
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

// ---------------------------------------------------------------------------------------------
// Currency.

std::string CurrToStr(TCurrency c) {
    const bool negative = c.Value < 0;
    const uint64_t abs = negative ? uint64_t(0) - uint64_t(c.Value) : uint64_t(c.Value);
    std::string out = negative ? "-" : "";
    out += std::to_string(abs / 10000);
    std::string frac = std::to_string(abs % 10000);
    while (frac.size() < 4)
        frac.insert(frac.begin(), '0');
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    if (!frac.empty()) {
        out.push_back(FormatSettings().DecimalSeparator);
        out += frac;
    }
    return out;
}

TCurrency StrToCurr(std::string_view s) {
    double v;
    if (!TryStrToFloat(s, v) || std::fabs(v) > 922337203685477.5807)
        throw EConvertError(Format("'%s' is not a valid floating point value", std::string(s)));
    return TCurrency::FromDouble(v);
}

std::string FormatCurr(std::string_view format, TCurrency c) {
    return FormatFloat(format, c.ToDouble());
}

// ---------------------------------------------------------------------------------------------
// Dates.

namespace {

// Days from 1970-01-01 for a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int &year, int &month, int &day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(y + (month <= 2));
}

constexpr int64_t cUnixDateDelta = 25569; // 1970-01-01 as a TDateTime
constexpr int64_t cMSecsPerDay = 86400000;

// Splits into whole days and milliseconds of the day (time rounded to the millisecond).
// Values beyond any calendar (NaN, infinities, huge day counts) are pinned to a day count whose
// year still fits an int, so that the arithmetic below cannot overflow.
void SplitDateTime(TDateTime d, int64_t &days, int64_t &msecs) {
    constexpr double cMaxDays = 1e11;
    if (std::isnan(d))
        d = 0;
    d = std::clamp(d, -cMaxDays, cMaxDays);
    days = int64_t(std::trunc(d));
    msecs = int64_t(std::llround(std::fabs(d - std::trunc(d)) * double(cMSecsPerDay)));
    if (msecs >= cMSecsPerDay) {
        msecs -= cMSecsPerDay;
        days += d < 0 ? -1 : 1;
    }
}

} // namespace

bool IsLeapYear(int year) {
    return (year % 4 == 0) && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime &out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    out = double(DaysFromCivil(year, unsigned(month), unsigned(day)) + cUnixDateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d))
        throw EConvertError("Invalid argument to date encode");
    return d;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &out) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 ||
        msec > 999)
        return false;
    out = double(((hour * 60 + min) * 60 + sec) * 1000 + msec) / double(cMSecsPerDay);
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t))
        throw EConvertError("Invalid argument to time encode");
    return t;
}

void DecodeDate(TDateTime d, int &year, int &month, int &day) {
    int64_t days, msecs;
    SplitDateTime(d, days, msecs);
    CivilFromDays(days - cUnixDateDelta, year, month, day);
}

void DecodeTime(TDateTime d, int &hour, int &min, int &sec, int &msec) {
    int64_t days, msecs;
    SplitDateTime(d, days, msecs);
    hour = int(msecs / 3600000);
    min = int(msecs / 60000 % 60);
    sec = int(msecs / 1000 % 60);
    msec = int(msecs % 1000);
}

int DayOfWeek(TDateTime d) {
    int64_t days, msecs;
    SplitDateTime(d, days, msecs);
    // 1899-12-30 was a Saturday (7).
    const int64_t r = ((days % 7) + 7 + 6) % 7;
    return int(r) + 1;
}

TDateTime Now() {
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    const time_t secs = tv.tv_sec;
    struct tm local {};
    localtime_r(&secs, &local);
    TDateTime date = 0, time = 0;
    TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
    TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), int(tv.tv_usec / 1000),
                  time);
    return date + time;
}

TDateTime Date() {
    return std::trunc(Now());
}

TDateTime Time() {
    const TDateTime n = Now();
    return n - std::trunc(n);
}

int LocalUtcOffsetMinutes(TDateTime local) {
    int y, m, d, hh, nn, ss, ms;
    DecodeDate(local, y, m, d);
    DecodeTime(local, hh, nn, ss, ms);
    struct tm t {};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = hh;
    t.tm_min = nn;
    t.tm_sec = ss;
    t.tm_isdst = -1;
    const time_t when = mktime(&t);
    struct tm back {};
    localtime_r(&when, &back);
    return int(back.tm_gmtoff / 60);
}

// ---------------------------------------------------------------------------------------------
// FormatDateTime.

namespace {

std::string Pad(int v, int width) {
    std::string s = std::to_string(v);
    while (int(s.size()) < width)
        s.insert(s.begin(), '0');
    return s;
}

size_t CountRun(std::string_view f, size_t i, char c) {
    size_t n = 0;
    while (i + n < f.size() && (f[i + n] | 0x20) == (c | 0x20))
        ++n;
    return n;
}

void FormatInto(std::string &out, std::string_view f, TDateTime d, int depth);

void FormatPart(std::string &out, std::string_view f, size_t &i, TDateTime d, bool &lastWasHour,
                int depth) {
    const TFormatSettings &fs = FormatSettings();
    int year, month, day, hour, min, sec, msec;
    DecodeDate(d, year, month, day);
    DecodeTime(d, hour, min, sec, msec);
    const char c = f[i];
    const char lc = char(c | 0x20);
    if (c == '"' || c == '\'') {
        size_t j = i + 1;
        while (j < f.size() && f[j] != c)
            out.push_back(f[j++]);
        i = j < f.size() ? j + 1 : j;
        return;
    }
    if (lc == 'a') {
        if (f.substr(i).size() >= 5 && SameText(f.substr(i, 5), "am/pm")) {
            out += hour < 12 ? std::string(f.substr(i, 2)) : std::string(f.substr(i + 3, 2));
            i += 5;
            return;
        }
        if (f.substr(i).size() >= 3 && SameText(f.substr(i, 3), "a/p")) {
            out.push_back(hour < 12 ? f[i] : f[i + 2]);
            i += 3;
            return;
        }
        if (f.substr(i).size() >= 4 && SameText(f.substr(i, 4), "ampm")) {
            out += hour < 12 ? fs.TimeAMString : fs.TimePMString;
            i += 4;
            return;
        }
    }
    size_t n = 1;
    switch (lc) {
    case 'y':
        n = CountRun(f, i, 'y');
        out += n <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
        break;
    case 'm':
        n = CountRun(f, i, 'm');
        if (lastWasHour && n <= 2)
            out += n == 1 ? std::to_string(min) : Pad(min, 2);
        else if (n == 1)
            out += std::to_string(month);
        else if (n == 2)
            out += Pad(month, 2);
        else if (n == 3)
            out += fs.ShortMonthNames[month - 1];
        else
            out += fs.LongMonthNames[month - 1];
        lastWasHour = false;
        i += n;
        return;
    case 'd':
        n = CountRun(f, i, 'd');
        if (n == 1)
            out += std::to_string(day);
        else if (n == 2)
            out += Pad(day, 2);
        else if (n == 3)
            out += fs.ShortDayNames[DayOfWeek(d) - 1];
        else if (n == 4)
            out += fs.LongDayNames[DayOfWeek(d) - 1];
        else if (n == 5)
            FormatInto(out, fs.ShortDateFormat, d, depth + 1);
        else
            FormatInto(out, fs.LongDateFormat, d, depth + 1);
        break;
    case 'h': {
        n = CountRun(f, i, 'h');
        // With an am/pm specifier later in the format, hours count 12-hour style.
        bool twelve = false;
        for (size_t j = i + n; j + 2 < f.size() + 1; ++j)
            if ((f[j] | 0x20) == 'a' &&
                (SameText(f.substr(j, 5), "am/pm") || SameText(f.substr(j, 3), "a/p") ||
                 SameText(f.substr(j, 4), "ampm"))) {
                twelve = true;
                break;
            }
        int h = hour;
        if (twelve) {
            h = hour % 12;
            if (h == 0)
                h = 12;
        }
        out += n == 1 ? std::to_string(h) : Pad(h, 2);
        i += n;
        lastWasHour = true;
        return;
    }
    case 'n':
        n = CountRun(f, i, 'n');
        out += n == 1 ? std::to_string(min) : Pad(min, 2);
        break;
    case 's':
        n = CountRun(f, i, 's');
        out += n == 1 ? std::to_string(sec) : Pad(sec, 2);
        break;
    case 'z':
        n = CountRun(f, i, 'z');
        out += n >= 3 ? Pad(msec, 3) : std::to_string(msec);
        break;
    case 't':
        n = CountRun(f, i, 't');
        FormatInto(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, d, depth + 1);
        break;
    case 'c':
        n = CountRun(f, i, 'c'); // a run of c stands for one
        FormatInto(out, fs.ShortDateFormat, d, depth + 1);
        if (d - std::trunc(d) != 0) {
            out.push_back(' ');
            FormatInto(out, fs.LongTimeFormat, d, depth + 1);
        }
        break;
    case '/':
        out.push_back(fs.DateSeparator);
        break;
    case ':':
        out.push_back(fs.TimeSeparator);
        break;
    default:
        out.push_back(c);
        break;
    }
    i += n;
    if (lc != 'h')
        lastWasHour = lastWasHour && (lc == ' ' || lc == ':');
}

void FormatInto(std::string &out, std::string_view f, TDateTime d, int depth) {
    if (depth > 2)
        return;
    bool lastWasHour = false;
    size_t i = 0;
    while (i < f.size())
        FormatPart(out, f, i, d, lastWasHour, depth);
}

} // namespace

std::string FormatDateTime(std::string_view format, TDateTime d) {
    std::string out;
    FormatInto(out, format.empty() ? std::string_view("c") : format, d, 0);
    return out;
}

std::string DateToStr(TDateTime d) {
    return FormatDateTime(FormatSettings().ShortDateFormat, d);
}
std::string TimeToStr(TDateTime d) {
    return FormatDateTime(FormatSettings().LongTimeFormat, d);
}
std::string DateTimeToStr(TDateTime d) {
    return FormatDateTime("c", d);
}

namespace {

bool ParseNumbers(std::string_view s, const std::string &separators, std::vector<int> &numbers) {
    numbers.clear();
    size_t i = 0;
    while (i < s.size()) {
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
        int v = 0;
        size_t digits = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            if (++digits > 9)
                return false;
            v = v * 10 + (s[i++] - '0');
        }
        numbers.push_back(v);
        if (i < s.size()) {
            if (separators.find(s[i]) == std::string::npos)
                return false;
            ++i;
            if (i == s.size())
                return false;
        }
    }
    return !numbers.empty();
}

bool TryParseDate(std::string_view text, TDateTime &out) {
    std::vector<int> n;
    const std::string seps = std::string(1, FormatSettings().DateSeparator) + "/.";
    if (!ParseNumbers(Trim(text), seps, n))
        return false;
    int year, month, day;
    if (n.size() == 3) {
        year = n[0];
        month = n[1];
        day = n[2];
    } else if (n.size() == 2) {
        int cy, cm, cd;
        DecodeDate(Date(), cy, cm, cd);
        year = cy;
        month = n[0];
        day = n[1];
    } else {
        return false;
    }
    if (year < 100 && n.size() == 3 && Trim(text).size() < 10) {
        int cy, cm, cd;
        DecodeDate(Date(), cy, cm, cd);
        const int century = (cy - 50) / 100 * 100;
        year += century;
        if (year < cy - 50)
            year += 100;
    }
    return TryEncodeDate(year, month, day, out);
}

bool TryParseTime(std::string_view text, TDateTime &out) {
    std::string s = Trim(text);
    int pm = -1;
    const std::string up = UpperCase(s);
    if (up.size() > 2 && (up.ends_with("AM") || up.ends_with("PM"))) {
        pm = up.ends_with("PM") ? 1 : 0;
        s = Trim(s.substr(0, s.size() - 2));
    }
    int msec = 0;
    const size_t dot = s.find('.');
    if (dot != std::string::npos) {
        int32_t z;
        if (!TryStrToInt(s.substr(dot + 1), z) || z < 0 || z > 999)
            return false;
        msec = z;
        s = s.substr(0, dot);
    }
    std::vector<int> n;
    if (!ParseNumbers(s, std::string(1, FormatSettings().TimeSeparator), n) || n.size() > 3)
        return false;
    int hour = n[0];
    const int min = n.size() > 1 ? n[1] : 0;
    const int sec = n.size() > 2 ? n[2] : 0;
    if (pm >= 0) {
        if (hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + (pm ? 12 : 0);
    }
    return TryEncodeTime(hour, min, sec, msec, out);
}

} // namespace

TDateTime StrToDate(std::string_view s) {
    TDateTime d;
    if (!TryParseDate(s, d))
        throw EConvertError(Format("'%s' is not a valid date", std::string(s)));
    return d;
}

TDateTime StrToTime(std::string_view s) {
    TDateTime t;
    if (!TryParseTime(s, t))
        throw EConvertError(Format("'%s' is not a valid time", std::string(s)));
    return t;
}

TDateTime StrToDateTime(std::string_view text) {
    const std::string s = Trim(text);
    TDateTime d = 0, t = 0;
    const size_t space = s.find(' ');
    if (space == std::string::npos) {
        if (TryParseDate(s, d))
            return d;
        if (s.find(FormatSettings().TimeSeparator) != std::string::npos && TryParseTime(s, t))
            return t;
    } else if (TryParseDate(s.substr(0, space), d) && TryParseTime(s.substr(space + 1), t)) {
        return d < 0 ? d - t : d + t;
    }
    throw EConvertError(Format("'%s' is not a valid date and time", std::string(text)));
}

} // namespace qx
