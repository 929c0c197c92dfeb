// Dates and times: encoding, decoding, the clock and the time zone.
#include "core/sysutils.h"

#include "core/exception.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <sys/time.h>

namespace qx {

namespace {

// Days from 1970-01-01 for a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no later month.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are moved down first: y = -1 gives -400 /
    // 400 = -1, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the March-based year, from 0. The term 153 * n + 2 over 5 yields the uneven month
    // starts: 1 April has n = 1, so 155 / 5 = 31, the length of March. Adding -3 to the unsigned
    // month wraps around to the right result.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int &year, int &month, int &day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The corrections take the leap days out of doe before dividing by 365; without them the last
    // days of a four-year cycle would slip into the next year.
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
    // NaN must go before the clamp, which would pass it through to an undefined integer cast.
    if (std::isnan(d))
        d = 0;
    d = std::clamp(d, -cMaxDays, cMaxDays);
    days = int64_t(std::trunc(d));
    // The fraction counts forward even before the epoch: -1.25 splits into day -1 and 21600000 ms,
    // which is 06:00 on 1899-12-29.
    msecs = int64_t(std::llround(std::fabs(d - std::trunc(d)) * double(cMSecsPerDay)));
    // Rounding can fill the whole day. The carry moves away from zero, as the day count does: just
    // under 2.0 becomes day 2 at midnight, just above -2.0 becomes day -2.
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

// On failure out is left untouched.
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
    // The largest sum, 86399999, fits an int; 12:00 gives 43200000 / 86400000 = 0.5.
    out = double(((hour * 60 + min) * 60 + sec) * 1000 + msec) / double(cMSecsPerDay);
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t))
        throw EConvertError("Invalid argument to time encode");
    return t;
}

// Shares its split with DecodeTime, so a time that rounds up to midnight shows the next date here
// and 00:00 there.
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

// Returns 1 for Sunday to 7 for Saturday. Adding 7 keeps the remainder positive for earlier dates:
// day -1 gives (-1 + 13) % 7 = 5, so 6, a Friday.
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
    // A leap second reads as 60, which TryEncodeTime rejects, leaving the time at midnight; hence
    // the cap at 59.
    TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), int(tv.tv_usec / 1000),
                  time);
    return date + time;
}

TDateTime Date() {
    return std::trunc(Now());
}

TDateTime Time() {
    // The clock is read once, so the whole and fractional parts belong to the same moment.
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
    // A negative value makes mktime work out whether summer time applies at that date; the offset
    // is then read back from the resulting instant, such as 7200 / 60 = 120 for two hours east.
    t.tm_isdst = -1;
    const time_t when = mktime(&t);
    struct tm back {};
    localtime_r(&when, &back);
    return int(back.tm_gmtoff / 60);
}

} // namespace qx
