/*
 * Chooses a field type for each server column type and converts values between the server's text
 * form and variants, in both directions. PGColumnType turns type id and modifier into a field type
 * and a value kind, and DecodePGValue later picks the parser by that kind. The number, date and
 * byte parsers must use up the whole text and report a misfit by returning false, which leaves the
 * error message to the caller. PGParamText goes the other way, for query parameters.
 */
#include "data/postgres/pgvalues.h"

#include "core/sysutils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qx {

namespace {

// Type ids of built-in types, which are the same on every PostgreSQL server. A type not listed
// here falls to the default of PGColumnType and is read as text.
enum : unsigned {
    cOidBool = 16,
    cOidBytea = 17,
    cOidInt8 = 20,
    cOidInt2 = 21,
    cOidInt4 = 23,
    cOidText = 25,
    cOidFloat4 = 700,
    cOidFloat8 = 701,
    cOidBpchar = 1042,
    cOidVarchar = 1043,
    cOidDate = 1082,
    cOidTimestamp = 1114,
    cOidTimestampTz = 1184,
    cOidNumeric = 1700
};

constexpr int cVarHeaderSize = 4; // typmods of character and numeric types include it
// Currency holds 922,337,203,685,477.5807: every value with up to 14 integer digits fits.
constexpr int cCurrencyIntegerDigits = 14;
constexpr int cCurrencyScale = 4;
constexpr int64_t cDaysFrom1970To1899 = -25569; // 1899-12-30, day 0 of a date-time

TPGColumnType NumericType(int typmod) {
    if (typmod < cVarHeaderSize)
        return {TFieldType::ftFloat, TPGValueKind::Float};
    // numeric(12,2) has the modifier 786438: less the header 786434, which is 12 * 65536 + 2. Its
    // 10 integer digits fit Currency, while numeric(20,4) with 16 becomes Float. The scale is an
    // 11-bit signed number: 2046 gives (2046 ^ 1024) - 1024 = -2.
    const int packed = typmod - cVarHeaderSize;
    const int precision = (packed >> 16) & 0xffff;
    const int scale = ((packed & 0x7ff) ^ 1024) - 1024; // may be negative
    if (scale >= 0 && scale <= cCurrencyScale && precision - scale <= cCurrencyIntegerDigits)
        return {TFieldType::ftCurrency, TPGValueKind::Currency, precision, scale};
    return {TFieldType::ftFloat, TPGValueKind::Float, precision, scale};
}

// A number followed by anything else, an empty text and a value out of T's range all fail. The
// result doesn't depend on the locale.
template <typename T> bool ParseWhole(std::string_view text, T &out) {
    const char *end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// Fixed-point text "-123.45" into ten-thousandths.
bool ParseCurrency(std::string_view text, TCurrency &out) {
    // "-123.45" collects raw 12345 with two decimals, is filled up to 1234500 and gets its sign
    // last. decimals stays -1 until the point is seen, so "5" is filled up by four zeros to 50000.
    size_t pos = 0;
    const bool negative = !text.empty() && text[0] == '-';
    pos += negative;
    int64_t raw = 0;
    int decimals = -1;
    bool digits = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        // A fifth decimal is refused, not rounded, and so is a second point.
        if (c < '0' || c > '9' || decimals == cCurrencyScale)
            return false;
        // Tested before multiplying, with room for a digit of 9, so raw can't overflow. Columns
        // that NumericType makes Currency have at most 18 digits and stay below the limit.
        if (raw > (std::numeric_limits<int64_t>::max() - 9) / 10)
            return false;
        raw = raw * 10 + (c - '0');
        digits = true;
        if (decimals >= 0)
            ++decimals;
    }
    for (int d = std::max(decimals, 0); d < cCurrencyScale; ++d) {
        if (raw > std::numeric_limits<int64_t>::max() / 10)
            return false;
        raw *= 10;
    }
    out = TCurrency::FromRaw(negative ? -raw : raw);
    // A text without a digit, such as "-" or ".", fails here, although out has been written.
    return digits;
}

bool ParseFloat(std::string_view text, double &out) {
    // NaN and Infinity are accepted as well, in the spelling the server uses.
    return ParseWhole(text, out);
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so that the leap day comes last. 1970-01-01 becomes year 1969
    // with dayOfYear 306: era 4 gives 584388 days, the rest 135080, and together they make 719468,
    // hence day 0.
    year -= month <= 2;
    // Rounds down for negative years too: -1 belongs to era -1. Plain division would give era 0
    // and a negative yearOfEra, which unsigned can't hold.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = unsigned(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + int64_t(dayOfEra) - 719468;
}

// A cursor over an ISO date or timestamp text.
class TDateTextReader {
public:
    explicit TDateTextReader(std::string_view text) : FText(text) {
        // " BC" ends the text of dates before year 1.
        if (FText.size() > 3 && FText.substr(FText.size() - 3) == " BC") {
            FBC = true;
            FText.remove_suffix(3);
        }
    }

    bool Date(int64_t &days) {
        int64_t year = 0;
        unsigned month = 0, day = 0;
        if (!Number(year, 4, 9) || !Expect('-') || !Number(month, 2, 2) || !Expect('-') ||
            !Number(day, 2, 2) || month < 1 || month > 12 || day < 1 || day > 31)
            return false;
        // There is no year 0 in the text, but DaysFromCivil counts one: 1 BC becomes 0 and 44 BC
        // becomes -43.
        if (FBC)
            year = 1 - year;
        days = DaysFromCivil(year, month, day);
        return true;
    }

    // "HH:MM:SS[.ffffff]" as a fraction of a day.
    bool Time(double &fraction) {
        unsigned hour = 0, minute = 0, second = 0;
        if (!Number(hour, 2, 2) || !Expect(':') || !Number(minute, 2, 2) || !Expect(':') ||
            !Number(second, 2, 2))
            return false;
        // Holds the fraction in seconds, despite its name: ".25" adds 2 * 0.1 and 5 * 0.01.
        double micro = 0;
        if (FPos < FText.size() && FText[FPos] == '.') {
            ++FPos;
            double scale = 0.1;
            const size_t start = FPos;
            for (; FPos < FText.size() && IsDigit(FText[FPos]); ++FPos, scale /= 10)
                micro += (FText[FPos] - '0') * scale;
            if (FPos == start)
                return false;
        }
        fraction = (hour * 3600.0 + minute * 60.0 + second + micro) / 86400.0;
        // Hour 24 passes, so "24:00:00" gives a whole day, and so does second 60.
        return hour <= 24 && minute < 60 && second < 61;
    }

    // The zone offset of a timestamptz: the time stays the session's wall-clock time.
    bool SkipZone() {
        if (FPos < FText.size() && (FText[FPos] == '+' || FText[FPos] == '-'))
            for (++FPos; FPos < FText.size() && (IsDigit(FText[FPos]) || FText[FPos] == ':');)
                ++FPos;
        // True without a zone as well, so timestamps with and without one share ParseDateTime.
        return true;
    }

    bool Expect(char c) {
        if (FPos >= FText.size() || FText[FPos] != c)
            return false;
        ++FPos;
        return true;
    }
    bool AtEnd() const { return FPos == FText.size(); }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    template <typename T> bool Number(T &out, size_t minDigits, size_t maxDigits) {
        const size_t start = FPos;
        out = 0;
        // Stops at maxDigits and leaves the rest in place: of a month "123" it reads 12, and the
        // caller's Expect then fails on the 3.
        for (; FPos < FText.size() && IsDigit(FText[FPos]) && FPos - start < maxDigits; ++FPos)
            out = out * 10 + T(FText[FPos] - '0');
        return FPos - start >= minDigits;
    }

    std::string_view FText;
    size_t FPos = 0;
    bool FBC = false;
};

// A date-time's time of day counts away from day 0 on both sides of it.
TDateTime ToDateTime(int64_t daysSince1970, double fraction) {
    const double days = double(daysSince1970 - cDaysFrom1970To1899);
    // 1899-12-29 06:00 is day -1 with fraction 0.25 and becomes -1.25; adding would give -0.75.
    return days < 0 ? days - fraction : days + fraction;
}

bool ParseDate(std::string_view text, TDateTime &out) {
    TDateTextReader reader(text);
    int64_t days = 0;
    if (!reader.Date(days) || !reader.AtEnd())
        return false;
    out = ToDateTime(days, 0);
    return true;
}

bool ParseDateTime(std::string_view text, TDateTime &out) {
    TDateTextReader reader(text);
    int64_t days = 0;
    double fraction = 0;
    // The order matters: each step reads on from where the one before stopped.
    if (!reader.Date(days) || !reader.Expect(' ') || !reader.Time(fraction) || !reader.SkipZone() ||
        !reader.AtEnd())
        return false;
    out = ToDateTime(days, fraction);
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string TwoDigits(int n) {
    return std::string{char('0' + n / 10), char('0' + n % 10)};
}

std::string DateTimeParamText(TDateTime value) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    std::string text = Format("%.4d-%s-%s", year, TwoDigits(month), TwoDigits(day));
    // Midnight is sent as the date alone, "2024-03-01", which the server reads as a date or a
    // timestamp; five past two in the afternoon adds " 14:05:00.000".
    if (hour || minute || second || msec)
        text +=
            Format(" %s:%s:%s.%.3d", TwoDigits(hour), TwoDigits(minute), TwoDigits(second), msec);
    return text;
}

std::string BytesParamText(const TBytes &bytes) {
    static const char cHex[] = "0123456789abcdef";
    // Bytes 10 and 255 become "\x0aff", the form DecodePGBytes reads.
    std::string text = "\\x";
    text.reserve(2 + bytes.size() * 2);
    for (uint8_t b : bytes) {
        text += cHex[b >> 4];
        text += cHex[b & 15];
    }
    return text;
}

} // namespace

TPGColumnType PGColumnType(unsigned oid, int typmod) {
    switch (oid) {
    case cOidInt2:
        return {TFieldType::ftSmallint, TPGValueKind::Integer};
    case cOidInt4:
        return {TFieldType::ftInteger, TPGValueKind::Integer};
    case cOidInt8:
        return {TFieldType::ftLargeint, TPGValueKind::LargeInt};
    case cOidNumeric:
        return NumericType(typmod);
    case cOidFloat4:
    case cOidFloat8:
        return {TFieldType::ftFloat, TPGValueKind::Float};
    case cOidBool:
        return {TFieldType::ftBoolean, TPGValueKind::Boolean};
    case cOidDate:
        return {TFieldType::ftDate, TPGValueKind::Date};
    case cOidTimestamp:
    case cOidTimestampTz:
        return {TFieldType::ftDateTime, TPGValueKind::DateTime};
    case cOidBytea:
        return {TFieldType::ftBlob, TPGValueKind::Bytes};
    case cOidText:
    case cOidVarchar:
    case cOidBpchar:
        // varchar(20) has the modifier 24 and gets size 20; without a declared length the size is
        // 0.
        return {TFieldType::ftString, TPGValueKind::Text,
                typmod >= cVarHeaderSize ? typmod - cVarHeaderSize : 0};
    default:
        return {TFieldType::ftString, TPGValueKind::Text};
    }
}

bool DecodePGValue(TPGValueKind kind, std::string_view text, TVariant &value) {
    switch (kind) {
    case TPGValueKind::Text:
        value = TVariant(std::string(text));
        return true;
    case TPGValueKind::Integer: {
        // Smallint columns come here too and are widened to 32 bits.
        int32_t n = 0;
        if (!ParseWhole(text, n))
            return false;
        value = TVariant(n);
        return true;
    }
    case TPGValueKind::LargeInt: {
        int64_t n = 0;
        if (!ParseWhole(text, n))
            return false;
        value = TVariant(n);
        return true;
    }
    case TPGValueKind::Currency: {
        TCurrency c;
        if (!ParseCurrency(text, c))
            return false;
        value = TVariant(c);
        return true;
    }
    case TPGValueKind::Float: {
        double d = 0;
        if (!ParseFloat(text, d))
            return false;
        value = TVariant(d);
        return true;
    }
    case TPGValueKind::Boolean:
        if (text != "t" && text != "f")
            return false;
        value = TVariant(text == "t");
        return true;
    case TPGValueKind::Date:
    case TPGValueKind::DateTime: {
        TDateTime d = 0;
        if (!(kind == TPGValueKind::Date ? ParseDate(text, d) : ParseDateTime(text, d)))
            return false;
        value = TVariant::DateTime(d);
        return true;
    }
    case TPGValueKind::Bytes: {
        TBytes bytes;
        if (!DecodePGBytes(text, bytes))
            return false;
        value = TVariant(std::move(bytes));
        return true;
    }
    }
    return false;
}

bool DecodePGBytes(std::string_view text, TBytes &bytes) {
    if (text.size() < 2 || text[0] != '\\' || text[1] != 'x' || text.size() % 2 != 0)
        return false;
    // Two characters of prefix, then two per byte: "\x0aff" gives 2 bytes and "\x" alone an empty
    // value. After a bad digit bytes is left partly filled.
    bytes.resize((text.size() - 2) / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit(text[2 + 2 * i]), low = HexDigit(text[3 + 2 * i]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = uint8_t(high * 16 + low);
    }
    return true;
}

std::string PGParamText(const TVariant &value) {
    switch (value.Type()) {
    case TVarType::vtBoolean:
        return value.AsBoolean() ? "true" : "false";
    case TVarType::vtDouble: {
        char buffer[32];
        // Writes the shortest text that reads back as the same double, with a decimal point in any
        // locale.
        auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value.AsDouble());
        return ec == std::errc() ? std::string(buffer, ptr) : value.AsString();
    }
    case TVarType::vtCurrency:
        return CurrToStr(value.AsCurrency());
    case TVarType::vtDateTime:
        return DateTimeParamText(value.AsDateTime());
    case TVarType::vtBytes:
        return BytesParamText(value.AsBytes());
    default:
        return value.AsString();
    }
}

} // namespace qx
