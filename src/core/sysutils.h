// Number, currency and date-time conversions and their text forms (the platform's rules:
// '.' decimal separator, ',' thousands separator, English day and month names).
#pragma once

#include "core/types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
    char DateSeparator = '-';
    char TimeSeparator = ':';
    std::string ShortDateFormat = "yyyy-mm-dd";
    std::string LongDateFormat = "dddd, mmmm d, yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::string CurrencyString = "$";
    int CurrencyFormat = 0; // 0: "$1"
    int NegCurrFormat = 0;  // 0: "($1)"
    int CurrencyDecimals = 2;
    std::string ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string LongMonthNames[12] = {"January",   "February", "March",    "April",
                                      "May",       "June",     "July",     "August",
                                      "September", "October",  "November", "December"};
    std::string ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string LongDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                   "Thursday", "Friday", "Saturday"};
};

// The process-wide settings (fixed, invariant-like).
const TFormatSettings &FormatSettings();

// Floats.
std::string FloatToStr(double v);                           // general form, 15 significant digits
std::string FormatFloat(std::string_view format, double v); // "#,##0.00;(#);zero" patterns
// The same into `out`, whose storage is reused.
void FormatFloat(std::string_view format, double v, std::string &out);
std::string FloatToStrF(double v, char format, int precision, int digits); // 'f','e','g','n','m'
// The platform's default exponent text of a double: a blank for non-negative values, then 17
// significant digits and a signed exponent of at least three digits (" 1.2000000000000000E+001").
std::string FloatToStrExp(double v);
double StrToFloat(std::string_view s); // EConvertError "'%s' is not a valid floating point value"
bool TryStrToFloat(std::string_view s, double &out);
double RoundHalfEven(double v); // banker's rounding to a whole number

// Currency.
std::string CurrToStr(TCurrency c);      // up to four decimals, no trailing zeros
TCurrency StrToCurr(std::string_view s); // EConvertError
std::string FormatCurr(std::string_view format, TCurrency c);

// Date and time.
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool TryEncodeDate(int year, int month, int day, TDateTime &out);
TDateTime EncodeDate(int year, int month,
                     int day); // EConvertError "Invalid argument to date encode"
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime &out);
TDateTime EncodeTime(int hour, int min, int sec,
                     int msec); // EConvertError "Invalid argument to time encode"
void DecodeDate(TDateTime d, int &year, int &month, int &day);
void DecodeTime(TDateTime d, int &hour, int &min, int &sec, int &msec);
int DayOfWeek(TDateTime d); // 1 = Sunday ... 7 = Saturday
TDateTime Now();            // local clock
TDateTime Date();           // today, local
TDateTime Time();           // time of day, local
// Local offset from UTC in minutes east of Greenwich for the given local time (DST-aware).
int LocalUtcOffsetMinutes(TDateTime local);
// Patterns: d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz
// am/pm a/p ampm c t tt / : "quoted" 'quoted'.
std::string FormatDateTime(std::string_view format, TDateTime d);
std::string DateToStr(TDateTime d);
std::string TimeToStr(TDateTime d);
std::string DateTimeToStr(TDateTime d);
TDateTime StrToDate(std::string_view s);     // EConvertError "'%s' is not a valid date"
TDateTime StrToDateTime(std::string_view s); // EConvertError "'%s' is not a valid date and time"
TDateTime StrToTime(std::string_view s);     // EConvertError "'%s' is not a valid time"

// Julian day number (as dBase stores it) <-> TDateTime.
constexpr int64_t cJulianDayOf18991230 = 2415019;

} // namespace qx
