// Date-time formats: FormatDateTime patterns and the parsing of date and time text.
#include "core/sysutils.h"

#include "core/exception.h"
#include "core/strutils.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

namespace qx {

namespace {

// Renders date-times through patterns and parses date and time text back. For output, the value is
// decoded once, then FormatInto walks the pattern while FormatPart handles one specifier per call,
// sharing the index and a flag that lets m mean minutes after an hour. Specifiers that stand for
// whole formats recurse into FormatInto. For input, text is split into digit groups that are
// checked and encoded, and the StrTo functions throw EConvertError when that fails.
std::string Pad(int v, int width) {
    std::string s = std::to_string(v);
    while (int(s.size()) < width)
        s.insert(s.begin(), '0');
    return s;
}

// Setting bit 0x20 folds ASCII letter case, so yyYY counts as one run of four.
size_t CountRun(std::string_view f, size_t i, char c) {
    size_t n = 0;
    while (i + n < f.size() && (f[i + n] | 0x20) == (c | 0x20))
        ++n;
    return n;
}

// A date-time with its parts decoded once for the whole format.
struct TDateTimeParts {
    explicit TDateTimeParts(TDateTime value) : Value(value) {
        DecodeDate(value, Year, Month, Day);
        DecodeTime(value, Hour, Min, Sec, MSec);
    }
    TDateTime Value;
    int Year, Month, Day, Hour, Min, Sec, MSec;
};

void FormatInto(std::string &out, std::string_view f, const TDateTimeParts &t, int depth);

// Appends the text for the specifier at f[i] and moves i past it. Every path must advance i by at
// least one, or the loop in FormatInto would not end.
void FormatPart(std::string &out, std::string_view f, size_t &i, const TDateTimeParts &t,
                bool &lastWasHour, int depth) {
    const TFormatSettings &fs = FormatSettings();
    const TDateTime d = t.Value;
    const int year = t.Year, month = t.Month, day = t.Day, hour = t.Hour, min = t.Min, sec = t.Sec,
              msec = t.MSec;
    const char c = f[i];
    const char lc = char(c | 0x20);
    if (c == '"' || c == '\'') {
        size_t j = i + 1;
        while (j < f.size() && f[j] != c)
            out.push_back(f[j++]);
        // An unclosed quote takes the rest of the pattern. The hour flag stays as it was, so the
        // mm in h"h"mm still prints minutes.
        i = j < f.size() ? j + 1 : j;
        return;
    }
    if (lc == 'a') {
        if (f.substr(i).size() >= 5 && SameText(f.substr(i, 5), "am/pm")) {
            // The marker is copied from the pattern itself and so keeps its letter case: AM/PM
            // gives AM, am/pm gives am.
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
        // A run of one or two m after an hour means minutes: at 09:05, hh:mm prints 09:05. Three
        // or more name the month even there.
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
        // The hour is used up by the first m run, so in h:mm mm the second run prints the month.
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
            FormatInto(out, fs.ShortDateFormat, t, depth + 1);
        else
            FormatInto(out, fs.LongDateFormat, t, depth + 1);
        break;
    case 'h': {
        n = CountRun(f, i, 'h');
        // With an am/pm specifier later in the format, hours count 12-hour style.
        bool twelve = false;
        // Near the end of the pattern substr returns a shorter piece, which SameText rejects by
        // its length.
        for (size_t j = i + n; j + 2 < f.size() + 1; ++j)
            if ((f[j] | 0x20) == 'a' &&
                (SameText(f.substr(j, 5), "am/pm") || SameText(f.substr(j, 3), "a/p") ||
                 SameText(f.substr(j, 4), "ampm"))) {
                twelve = true;
                break;
            }
        int h = hour;
        if (twelve) {
            // Midnight and noon both leave 0 here and print as 12, while 13 prints as 1.
            h = hour % 12;
            if (h == 0)
                h = 12;
        }
        out += n == 1 ? std::to_string(h) : Pad(h, 2);
        i += n;
        // Returning here skips the flag update at the end of the function, which would clear it.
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
        FormatInto(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, t, depth + 1);
        break;
    case 'c':
        n = CountRun(f, i, 'c'); // a run of c stands for one
        FormatInto(out, fs.ShortDateFormat, t, depth + 1);
        // A value without a fraction, exactly midnight, prints as the date alone.
        if (d - std::trunc(d) != 0) {
            out.push_back(' ');
            FormatInto(out, fs.LongTimeFormat, t, depth + 1);
        }
        break;
    case '/':
        out.push_back(fs.DateSeparator);
        break;
    case ':':
        out.push_back(fs.TimeSeparator);
        break;
    default:
        // Literal text, including an a that starts none of the am/pm forms.
        out.push_back(c);
        break;
    }
    i += n;
    // A blank or colon keeps the hour flag alive and other parts reaching this line clear it: h:m
    // ends in minutes, h-m in the month.
    if (lc != 'h')
        lastWasHour = lastWasHour && (lc == ' ' || lc == ':');
}

void FormatInto(std::string &out, std::string_view f, const TDateTimeParts &t, int depth) {
    // The caller's pattern has depth 0 and each expanded format adds one. The limit ends the
    // recursion if a format in the settings ever expands to itself.
    if (depth > 2)
        return;
    // Each pattern has its own flag, so an hour printed through a nested t does not turn a
    // following m into minutes.
    bool lastWasHour = false;
    size_t i = 0;
    while (i < f.size())
        FormatPart(out, f, i, t, lastWasHour, depth);
}

} // namespace

std::string FormatDateTime(std::string_view format, TDateTime d) {
    std::string out;
    FormatInto(out, format.empty() ? std::string_view("c") : format, TDateTimeParts(d), 0);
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

// Splits text such as 2024-5-1 into 2024, 5 and 1. Fails on empty text, on other characters and on
// a leading, doubled or trailing separator, so success guarantees at least one number.
bool ParseNumbers(std::string_view s, const std::string &separators, std::vector<int> &numbers) {
    numbers.clear();
    size_t i = 0;
    while (i < s.size()) {
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
        int v = 0;
        size_t digits = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            // Nine digits reach at most 999999999, which keeps v within an int.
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
    // Three numbers are year, month and day; two are month and day in the current year.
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
    // Short years fall in the hundred years that start 50 before the current one. In 2024 the
    // century starts as 1900: 80 gives 1980, while 30 gives 1930, which lies before 1974 and
    // becomes 2030. Text of ten characters, such as 0024-05-01, keeps its year as written.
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

// Strips the text from its end, first an AM or PM marker, then milliseconds after a dot, which
// leaves hour, minute and second. Missing minutes and seconds count as zero, so 9 PM is 21:00.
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
        // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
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

// Splits at the first blank into date and time, so a blank before PM stays with the time. Text
// without a blank is tried as a date, then as a time.
TDateTime StrToDateTime(std::string_view text) {
    const std::string s = Trim(text);
    TDateTime d = 0, t = 0;
    const size_t space = s.find(' ');
    if (space == std::string::npos) {
        if (TryParseDate(s, d))
            return d;
        // Requiring the separator keeps a bare number such as 12 from being read as an hour.
        if (s.find(FormatSettings().TimeSeparator) != std::string::npos && TryParseTime(s, t))
            return t;
    } else if (TryParseDate(s.substr(0, space), d) && TryParseTime(s.substr(space + 1), t)) {
        // The time of day counts away from zero on both sides of day 0, so day -2 at 06:00 is
        // -2.25, not -1.75.
        return d < 0 ? d - t : d + t;
    }
    throw EConvertError(Format("'%s' is not a valid date and time", std::string(text)));
}

} // namespace qx
