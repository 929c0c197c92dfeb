#include "data/csv/csvvalues.h"

#include "core/sysutils.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace qx {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

size_t SkipDigits(std::string_view text, size_t i) {
    while (i < text.size() && IsDigit(text[i]))
        ++i;
    return i;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && SkipDigits(text, 0) == text.size();
}

// The digits of text[at, at + count) as a number; false when one is not a digit.
bool DigitsAt(std::string_view text, size_t at, size_t count, int &value) {
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (!IsDigit(text[i]))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

std::string_view WithoutPlus(std::string_view text) {
    return !text.empty() && text[0] == '+' ? text.substr(1) : text;
}

template <typename T> bool FromChars(std::string_view text, T &value) {
    const std::string_view number = WithoutPlus(text);
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    return error == std::errc() && end == number.data() + number.size();
}

// Days since 1 March of year 0 of the proleptic Gregorian calendar, for any valid date.
int64_t DaysFromCivil(int year, int month, int day) {
    year -= month <= 2;
    const int era = year / 400;
    const int yearOfEra = year - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return int64_t(era) * 146097 + dayOfEra;
}

// Day counts below the epoch carry the time of day as a positive fraction.
TDateTime WithTimeOfDay(TDateTime day, double fraction) {
    return day >= 0 ? day + fraction : day - fraction;
}

// hh:mm[:ss[.fraction]] as a fraction of a day.
bool ParseTimeOfDay(std::string_view text, double &fraction) {
    int hour, minute, second = 0;
    if (text.size() < 5 || text[2] != ':' || !DigitsAt(text, 0, 2, hour) ||
        !DigitsAt(text, 3, 2, minute) || hour > 23 || minute > 59)
        return false;
    double seconds = 0;
    if (text.size() > 5) {
        if (text.size() < 8 || text[5] != ':' || !DigitsAt(text, 6, 2, second) || second > 59)
            return false;
        seconds = second;
        if (text.size() > 8) {
            const std::string_view digits = text.substr(9);
            if (text[8] != '.' || !AllDigits(digits))
                return false;
            double scale = 0.1;
            for (char c : digits.substr(0, 9)) {
                seconds += (c - '0') * scale;
                scale /= 10;
            }
        }
    }
    fraction = (hour * 3600.0 + minute * 60.0 + seconds) / 86400.0;
    return true;
}

// "0" and "-0.5" but not "007" or "01.5": such numbers are codes, whose zeros matter.
bool HasLeadingZero(std::string_view text) {
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    return text.size() > 1 && text[0] == '0' && IsDigit(text[1]);
}

uint32_t FourBytes(const char *at) {
    uint32_t bytes;
    std::memcpy(&bytes, at, sizeof(bytes));
    return bytes;
}

inline bool IntegerOf(std::string_view text, int64_t &value) {
    const char *p = text.data();
    const char *const end = p + text.size();
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    const size_t count = size_t(end - p);
    if (count == 0)
        return false;
    if (count > 18) // 18 digits cannot overflow
        return AllDigits(std::string_view(p, count)) && FromChars(text, value);
    uint64_t magnitude = 0;
    for (; p < end; ++p) {
        const unsigned digit = unsigned(*p) - '0';
        if (digit > 9)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    value = negative ? -int64_t(magnitude) : int64_t(magnitude);
    return true;
}

// Appends the digits from p on to mantissa; where they end.
inline const char *TakeDigits(const char *p, const char *end, uint64_t &mantissa) {
    uint64_t value = mantissa;
    for (unsigned digit; p < end && (digit = unsigned(*p) - '0') <= 9; ++p)
        value = value * 10 + digit;
    mantissa = value;
    return p;
}

inline bool FloatOf(std::string_view text, double &value, int &decimals) {
    const char *p = text.data();
    const char *const end = p + text.size();
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    // Past 19 digits the mantissa wraps, but it is only used for up to 19.
    uint64_t mantissa = 0;
    const char *const intStart = p;
    p = TakeDigits(p, end, mantissa);
    const ptrdiff_t intDigits = p - intStart;
    ptrdiff_t fraction = 0;
    if (p < end && *p == '.') {
        const char *const fractionStart = ++p;
        p = TakeDigits(p, end, mantissa);
        fraction = p - fractionStart;
    }
    if (intDigits == 0 && fraction == 0)
        return false;
    const ptrdiff_t digits = intDigits + fraction;
    decimals = int(std::min<ptrdiff_t>(fraction, 99));
    if (p == end) {
        // Both operands exact, so the one division rounds correctly, as a full conversion.
        constexpr uint64_t exactLimit = uint64_t(1) << 53;
        static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        if (digits <= 19 && mantissa <= exactLimit && fraction <= 22) {
            const double magnitude = double(mantissa) / powers[fraction];
            value = negative ? -magnitude : magnitude;
            return true;
        }
        return FromChars(text, value);
    }
    if (*p != 'e' && *p != 'E')
        return false;
    ++p;
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    if (p == end || !AllDigits(std::string_view(p, size_t(end - p))))
        return false;
    return FromChars(text, value);
}

// A valid YYYY-MM-DD, its parts put into year, month and day.
inline bool DateParts(std::string_view text, int &year, int &month, int &day) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    const auto digit = [&](size_t i) { return unsigned(text[i]) - '0'; };
    // One branch for all eight digits: dates are read by the million.
    if ((digit(0) > 9) | (digit(1) > 9) | (digit(2) > 9) | (digit(3) > 9) | (digit(5) > 9) |
        (digit(6) > 9) | (digit(8) > 9) | (digit(9) > 9))
        return false;
    year = int(digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3));
    month = int(digit(5) * 10 + digit(6));
    day = int(digit(8) * 10 + digit(9));
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 &&
           day <= days[month - 1] + (month == 2 && IsLeapYear(year));
}

inline bool DateOf(std::string_view text, TDateTime &value) {
    int year, month, day;
    if (!DateParts(text, year, month, day))
        return false;
    value = double(DaysFromCivil(year, month, day) - DaysFromCivil(1899, 12, 30));
    return true;
}

// Setting bit 5 makes an ASCII capital small and leaves small letters; only 't' and 'T' give
// 't' so, and likewise for every letter of the two words.
inline bool BooleanOf(std::string_view text, bool &value) {
    constexpr uint32_t small = 0x20202020u;
    if (text.size() == 4 && (FourBytes(text.data()) | small) == FourBytes("true"))
        value = true;
    else if (text.size() == 5 && (FourBytes(text.data()) | small) == FourBytes("fals") &&
             (text[4] | 0x20) == 'e')
        value = false;
    else
        return false;
    return true;
}

} // namespace

bool ParseCSVInteger(std::string_view text, int64_t &value) {
    return IntegerOf(text, value);
}

bool ParseCSVFloat(std::string_view text, double &value, int &decimals) {
    return FloatOf(text, value, decimals);
}

bool ParseCSVDate(std::string_view text, TDateTime &value) {
    return DateOf(text, value);
}

bool ParseCSVDateTime(std::string_view text, TDateTime &value) {
    TDateTime day;
    double fraction;
    if (text.size() < 16 || (text[10] != 'T' && text[10] != ' ') ||
        !ParseCSVDate(text.substr(0, 10), day) || !ParseTimeOfDay(text.substr(11), fraction))
        return false;
    value = WithTimeOfDay(day, fraction);
    return true;
}

bool ParseCSVBoolean(std::string_view text, bool &value) {
    return BooleanOf(text, value);
}

int64_t Utf8Length(std::string_view text) {
    int64_t length = 0;
    for (char c : text)
        length += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return length;
}

namespace {

inline bool DecodeCell(std::string_view cell, TFieldType type, int size, int64_t &bits) {
    switch (type) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
        return IntegerOf(cell, bits) &&
               (type == TFieldType::ftLargeint || bits == int64_t(int32_t(bits)));
    case TFieldType::ftFloat: {
        double value = 0;
        int decimals = 0;
        if (!FloatOf(cell, value, decimals))
            return false;
        std::memcpy(&bits, &value, sizeof(bits));
        return true;
    }
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: {
        TDateTime value = 0;
        if (!DateOf(cell, value) &&
            !(type == TFieldType::ftDateTime && ParseCSVDateTime(cell, value)))
            return false;
        std::memcpy(&bits, &value, sizeof(bits));
        return true;
    }
    case TFieldType::ftBoolean: {
        bool value = false;
        if (!BooleanOf(cell, value))
            return false;
        bits = value;
        return true;
    }
    default: // a byte is at most a character, so only long texts need counting
        return int64_t(cell.size()) <= size || Utf8Length(cell) <= size;
    }
}

} // namespace

bool DecodeCSVCell(std::string_view cell, TFieldType type, int size, int64_t &bits) {
    return DecodeCell(cell, type, size, bits);
}

int DecodeCSVCells(const char *text, const uint32_t *ends, size_t count, const TFieldType *types,
                   const int *sizes, int64_t *bits) {
    uint32_t begin = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t end = ends[i];
        bits[i] = 0;
        if (end != begin &&
            !DecodeCell(std::string_view(text + begin, end - begin), types[i], sizes[i], bits[i]))
            return int(i);
        begin = end + 1;
    }
    return -1;
}

unsigned TCSVColumnGuess::Classify(std::string_view cell) {
    const char c = cell[0];
    if (IsDigit(c) || c == '-' || c == '+' || c == '.') {
        int64_t integer;
        if (IntegerOf(cell, integer)) {
            if (HasLeadingZero(cell))
                return sText;
            return integer >= std::numeric_limits<int32_t>::min() &&
                           integer <= std::numeric_limits<int32_t>::max()
                       ? sInt32
                       : sInt64;
        }
        if (AllDigits(WithoutPlus(cell.substr(cell[0] == '-' ? 1 : 0))))
            return sText; // beyond 64 bits
        TDateTime date;
        if (DateOf(cell, date))
            return sDate;
        if (ParseCSVDateTime(cell, date))
            return sDateTime;
        double number;
        int decimals;
        if (FloatOf(cell, number, decimals) && !HasLeadingZero(cell)) {
            FDecimals = std::max(FDecimals, decimals);
            return sFloat;
        }
        return sText;
    }
    bool flag;
    return BooleanOf(cell, flag) ? sBoolean : sText;
}

namespace {

// [+-]digits[.digits] as a column guess sees it, without converting: the digits before and
// after the point; false for any other text (an exponent, say), which the full parsers take.
struct TPlainNumber {
    size_t Whole = 0;
    size_t Fraction = 0;
    bool Point = false;
    bool LeadingZero = false; // as HasLeadingZero
};

inline bool PlainNumberOf(std::string_view text, TPlainNumber &number) {
    const char *p = text.data();
    const char *const end = p + text.size();
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    const char *const whole = p;
    while (p < end && IsDigit(*p))
        ++p;
    number.Whole = size_t(p - whole);
    number.LeadingZero =
        number.Whole > 0 && whole[0] == '0' && whole + 1 < end && IsDigit(whole[1]);
    number.Point = p < end && *p == '.';
    if (number.Point) {
        const char *const fraction = ++p;
        while (p < end && IsDigit(*p))
            ++p;
        number.Fraction = size_t(p - fraction);
    }
    return p == end && number.Whole + number.Fraction > 0;
}

} // namespace

// Every form of the last kind (LooksLikeLast has taken the common ones). Floats and dates are
// only checked, not converted, where that is certain: a plain number of up to 19 digits always
// converts, and a well-formed date needs no day count; anything else takes the full parsers,
// so that the kind is the one the conversion later agrees with.
bool TCSVColumnGuess::SameKindAsLast(std::string_view cell) {
    TPlainNumber plain;
    int64_t integer;
    double number;
    int decimals;
    TDateTime date;
    int year, month, day;
    bool flag;
    switch (FLast) {
    case sInt32:
        return IntegerOf(cell, integer) && !HasLeadingZero(cell) &&
               integer == int64_t(int32_t(integer));
    case sInt64: // a 32-bit value adds nothing to a 64-bit column
        return IntegerOf(cell, integer) && !HasLeadingZero(cell);
    case sFloat:
        if (PlainNumberOf(cell, plain) && plain.Whole + plain.Fraction <= 19 &&
            (plain.Point || cell.size() <= 18)) {
            if (plain.LeadingZero)
                return false;
            FDecimals = std::max(FDecimals, int(plain.Fraction));
            return true;
        }
        // Long integers are left to Classify, which keeps those beyond 64 bits as text.
        if (!FloatOf(cell, number, decimals) || HasLeadingZero(cell) ||
            (cell.size() > 18 && cell.find_first_of(".eE") == std::string_view::npos))
            return false;
        FDecimals = std::max(FDecimals, decimals);
        return true;
    case sDate:
        return DateParts(cell, year, month, day);
    case sDateTime:
        return ParseCSVDateTime(cell, date);
    case sBoolean:
        return BooleanOf(cell, flag);
    default:
        return false;
    }
}

// The common cells of the last kind in a few steps: up to nine digits (an optional minus
// first), a plain decimal with a point, a date, a boolean. false sends the cell to
// SameKindAsLast, which knows every form.
inline bool TCSVColumnGuess::LooksLikeLast(std::string_view cell) {
    const size_t size = cell.size();
    switch (FLast) {
    case sInt32: {
        const size_t first = cell[0] == '-';
        const size_t digits = size - first;
        if (digits == 0 || digits > 9 || (cell[first] == '0' && digits > 1))
            return false;
        for (size_t i = first; i < size; ++i)
            if (!IsDigit(cell[i]))
                return false;
        return true;
    }
    case sFloat: {
        TPlainNumber plain;
        if (!PlainNumberOf(cell, plain) || !plain.Point || plain.LeadingZero ||
            plain.Whole + plain.Fraction > 19)
            return false;
        FDecimals = std::max(FDecimals, int(plain.Fraction));
        return true;
    }
    case sDate: {
        int year, month, day;
        return DateParts(cell, year, month, day);
    }
    case sBoolean: {
        bool flag;
        return BooleanOf(cell, flag);
    }
    default:
        return false;
    }
}

inline void TCSVColumnGuess::AddCell(std::string_view cell) {
    if (cell.empty())
        return;
    if (!(FSeen & sText) && !LooksLikeLast(cell) && !SameKindAsLast(cell)) {
        FLast = Classify(cell);
        FSeen |= FLast;
    }
    // Everything but text is ASCII, one byte a character; text has at most a character a byte,
    // so only a cell longer in bytes than the longest so far can be longer in characters.
    if (int64_t(cell.size()) <= FMaxLength)
        return;
    FMaxLength = std::max(FMaxLength, FSeen & sText ? Utf8Length(cell) : int64_t(cell.size()));
}

void TCSVColumnGuess::Add(std::string_view cell) {
    AddCell(cell);
}

void TCSVColumnGuess::AddCells(const char *text, const uint32_t *ends, const int *columns,
                               size_t count, TCSVColumnGuess *guesses) {
    for (size_t k = 0; k < count; ++k) {
        const size_t column = size_t(columns[k]);
        const uint32_t begin = column == 0 ? 0 : ends[column - 1] + 1;
        guesses[k].AddCell(std::string_view(text + begin, ends[column] - begin));
    }
}

// What a column's cells say does not depend on their order: the kinds seen, the most decimals
// and the longest value. (The last kind only saves classifying again.)
void TCSVColumnGuess::Merge(const TCSVColumnGuess &other) {
    FSeen |= other.FSeen;
    FDecimals = std::max(FDecimals, other.FDecimals);
    FMaxLength = std::max(FMaxLength, other.FMaxLength);
}

TFieldType TCSVColumnGuess::Type() const {
    constexpr unsigned numbers = sInt32 | sInt64 | sFloat;
    constexpr unsigned dates = sDate | sDateTime;
    if (FSeen == 0 || (FSeen & sText))
        return TFieldType::ftString;
    if ((FSeen & ~numbers) == 0)
        return FSeen & sFloat   ? TFieldType::ftFloat
               : FSeen & sInt64 ? TFieldType::ftLargeint
                                : TFieldType::ftInteger;
    if ((FSeen & ~dates) == 0)
        return FSeen & sDateTime ? TFieldType::ftDateTime : TFieldType::ftDate;
    return FSeen == sBoolean ? TFieldType::ftBoolean : TFieldType::ftString;
}

} // namespace qx
