/*
 * Turns SQLite's declared type names, storage classes and stored date values into field types and
 * date-times, and writes date-times back as text. The functions share no state; text that cannot
 * be read as a date yields nullopt. Date-times count days from 1899-12-30, with the time of day as
 * a fraction. Date parsing moves one position forward through the text piece by piece, then checks
 * that nothing but an optional Z is left.
 */
#include "data/sqlite/sqlitetypes.h"

#include "core/strutils.h"
#include "core/sysutils.h"

#include <sqlite3.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

namespace qx::sqlite {

namespace {

// A plain substring test that is case-sensitive, so the declared type has to go through Upper
// first.
bool Has(const std::string &upper, const char *word) {
    return upper.find(word) != std::string::npos;
}

std::string Upper(std::string_view text) {
    std::string result(text);
    for (char &c : result)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

// Reads exactly `digits` decimal digits at `pos`.
bool ReadNumber(std::string_view text, size_t &pos, size_t digits, int &out) {
    if (pos + digits > text.size())
        return false;
    out = 0;
    for (size_t i = 0; i < digits; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    // The position moves only once every digit is accepted. On failure out may hold a partial
    // number, so callers use it only after true.
    pos += digits;
    return true;
}

bool Expect(std::string_view text, size_t &pos, char c) {
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

// "HH:MM[:SS[.fff]]" from pos; fraction digits beyond milliseconds are dropped.
std::optional<TDateTime> ParseTimeOfDay(std::string_view text, size_t &pos) {
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (!ReadNumber(text, pos, 2, hour) || !Expect(text, pos, ':') ||
        !ReadNumber(text, pos, 2, minute))
        return std::nullopt;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!ReadNumber(text, pos, 2, second))
            return std::nullopt;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            // Each digit is worth a tenth of the one before: ".5" gives 500 and ".1239" gives 100
            // + 20 + 3, because scale has reached 0 by the fourth digit.
            int scale = 100, digits = 0;
            while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
                msec += (text[pos] - '0') * scale;
                scale /= 10;
                ++pos;
                ++digits;
            }
            // A dot needs at least one digit after it, so "12:30:45." is refused.
            if (digits == 0)
                return std::nullopt;
        }
    }
    TDateTime time = 0;
    if (!TryEncodeTime(hour, minute, second, msec, time))
        return std::nullopt;
    return time;
}

// A closing Z is accepted but shifts nothing: the clock time is kept as written.
bool AtEnd(std::string_view text, size_t pos) {
    return pos == text.size() || (pos + 1 == text.size() && text[pos] == 'Z');
}

} // namespace

// The order of the tests decides types that contain several words. INT comes first, as in SQLite's
// affinity rules, and DATETIME and TIMESTAMP must precede DATE and TIME, which they contain;
// otherwise a DATETIME column would lose its time part.
std::optional<TFieldType> FieldTypeOfDeclared(std::string_view declared) {
    const std::string type = Upper(declared);
    if (type.empty())
        return std::nullopt;
    if (Has(type, "INT")) {
        // SQLite integers can take 64 bits whatever the column is called, so a plain INT or
        // INTEGER becomes ftLargeint and only the explicitly small names get ftInteger.
        const bool narrow = Has(type, "TINYINT") || Has(type, "SMALLINT") ||
                            Has(type, "MEDIUMINT") || Has(type, "INT2");
        return narrow ? TFieldType::ftInteger : TFieldType::ftLargeint;
    }
    if (Has(type, "CHAR") || Has(type, "CLOB") || Has(type, "TEXT"))
        return TFieldType::ftString;
    if (Has(type, "BLOB"))
        return TFieldType::ftBlob;
    if (Has(type, "REAL") || Has(type, "FLOA") || Has(type, "DOUB"))
        return TFieldType::ftFloat;
    if (Has(type, "BOOL"))
        return TFieldType::ftBoolean;
    if (Has(type, "DATETIME") || Has(type, "TIMESTAMP"))
        return TFieldType::ftDateTime;
    if (Has(type, "DATE"))
        return TFieldType::ftDate;
    if (Has(type, "TIME"))
        return TFieldType::ftTime;
    return TFieldType::ftFloat; // NUMERIC, DECIMAL and the rest of the numeric affinity
}

// Reads the digits right after the first parenthesis and stops at anything else, so
// "DECIMAL(10,2)" gives 10 and "CHAR()" gives 0.
int DeclaredLength(std::string_view declared) {
    const size_t open = declared.find('(');
    if (open == std::string_view::npos)
        return 0;
    int length = 0;
    for (size_t i = open + 1;
         i < declared.size() && std::isdigit(static_cast<unsigned char>(declared[i])); ++i) {
        length = length * 10 + (declared[i] - '0');
        // Giving up beyond 16777216 also keeps the next multiplication by ten within int, however
        // many digits follow.
        if (length > 1 << 24)
            return 0;
    }
    return length;
}

TFieldType FieldTypeOfStorage(int storageClass) {
    switch (storageClass) {
    case SQLITE_INTEGER:
        return TFieldType::ftLargeint;
    case SQLITE_FLOAT:
        return TFieldType::ftFloat;
    case SQLITE_BLOB:
        return TFieldType::ftBlob;
    // Text and null both end here, so a null value yields a string field.
    default:
        return TFieldType::ftString;
    }
}

std::optional<TDateTime> ParseIsoDateTime(std::string_view text) {
    size_t pos = 0;
    // A colon in third place can only be a time such as "08:30", since a date has a year digit
    // there. The result has no day part.
    if (text.size() >= 3 && text[2] == ':') {
        std::optional<TDateTime> time = ParseTimeOfDay(text, pos);
        return time && AtEnd(text, pos) ? time : std::nullopt;
    }
    int year = 0, month = 0, day = 0;
    if (!ReadNumber(text, pos, 4, year) || !Expect(text, pos, '-') ||
        !ReadNumber(text, pos, 2, month) || !Expect(text, pos, '-') ||
        !ReadNumber(text, pos, 2, day))
        return std::nullopt;
    TDateTime date = 0;
    if (!TryEncodeDate(year, month, day, date))
        return std::nullopt;
    if (AtEnd(text, pos))
        return date;
    // Reading text[pos] is within bounds, because AtEnd has just ruled out that pos is the end of
    // the text.
    if (text[pos] != ' ' && text[pos] != 'T')
        return std::nullopt;
    ++pos;
    // For 06:00 on 1899-12-29, day -1 and time 0.25 combine to -1.25, not -0.75.
    std::optional<TDateTime> time = ParseTimeOfDay(text, pos);
    if (!time || !AtEnd(text, pos))
        return std::nullopt;
    // Days before 1899-12-30 are negative with a positive time fraction.
    return date >= 0 ? date + *time : date - *time;
}

// Julian days begin at noon, so the midnight that starts a calendar day lies half a day below that
// day's whole number.
TDateTime DateTimeOfJulianDay(double julianDay) {
    return julianDay - (double(cJulianDayOf18991230) - 0.5);
}

TDateTime DateTimeOfUnixTime(int64_t seconds) {
    // Days from 1899-12-30 to the Unix epoch; 43200 seconds therefore gives 25569.5, noon on
    // 1970-01-01.
    constexpr double cUnixEpoch = 25569.0; // 1970-01-01
    return cUnixEpoch + double(seconds) / 86400.0;
}

std::string IsoDateTimeText(TDateTime value) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    char text[32];
    // Midnight counts as a whole day and is written without a time. Milliseconds are padded to
    // three digits, so 5 becomes ".005" and ParseIsoDateTime reads it back as 5.
    if (hour == 0 && minute == 0 && second == 0 && msec == 0)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    else if (msec == 0)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                      minute, second);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", year, month, day,
                      hour, minute, second, msec);
    return text;
}

} // namespace qx::sqlite
