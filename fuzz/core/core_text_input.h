// One fuzz input for the platform text conversions: the first byte picks the conversion, the
// next eight are a number for the formatting ones, the rest is the text. Conversion errors are
// fine; crashes, hangs and round trips that do not hold are not.
#pragma once

#include "core/base64.h"
#include "core/codepage.h"
#include "core/exception.h"
#include "core/strutils.h"
#include "core/sysutils.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace qx::fuzz {

// Format patterns repeat their sections per character of output: keep them short.
inline constexpr size_t cMaxCoreTextSize = 2048;

// Ends the process with abort instead of throwing, so the catch in RunCoreTextInput cannot swallow
// a failed round trip.
inline void CoreTextCheck(bool ok, const char *what) {
    if (!ok) {
        std::fprintf(stderr, "core text round trip failed: %s\n", what);
        std::abort();
    }
}

inline void RunBase64(std::string_view text) {
    const TBytes decoded = Base64Decode(text);
    // The round trip starts from the decoded bytes, not from the input text, because different
    // base64 spellings can decode to the same bytes.
    const std::string encoded = Base64Encode(decoded);
    CoreTextCheck(encoded.size() % 4 == 0, "base64 length");
    CoreTextCheck(Base64Decode(encoded) == decoded, "base64 decode of encode");
}

inline void RunUnicode(std::string_view text) {
    // Malformed bytes could not come back unchanged from UTF-16 or UTF-32, so the equality checks
    // run on the sanitized text and the raw text is only converted.
    const std::string clean = SanitizeUtf8(text);
    CoreTextCheck(SanitizeUtf8(clean) == clean, "sanitize is idempotent");
    CoreTextCheck(Utf32ToUtf8(Utf8ToUtf32(clean)) == clean, "utf-32 round trip");
    CoreTextCheck(Utf16ToUtf8(Utf8ToUtf16(clean)) == clean, "utf-16 round trip");
    (void)Utf16ToUtf8(Utf8ToUtf16(text));
    (void)UpperCase(text);
    (void)LowerCase(text);
    (void)Trim(text);
}

inline void RunStringSearch(std::string_view text, uint8_t flags) {
    // The cut runs from 0 to the text's full length, where rest is empty. With 5 bytes and flags
    // 17 it is 17 % 6 = 5, so from is the first 5 % 4 = 1 byte.
    const size_t cut = text.empty() ? 0 : flags % (text.size() + 1);
    const std::string_view from = text.substr(0, cut % 4), rest = text.substr(cut);
    (void)Pos(from, rest, 1 + flags % 5);
    (void)PosText(from, rest, 1 + flags % 3);
    (void)SplitString(rest, from.empty() ? ',' : from[0]);
    // An empty pattern is not passed on. The pattern has 1 to 3 bytes and the replacement 0 to 2,
    // so the result is at most twice as long as rest.
    if (!from.empty())
        (void)StringReplace(rest, from, text.substr(0, cut % 3), flags & 3u);
}

inline void RunNumberParsing(std::string_view text) {
    int32_t i32;
    int64_t i64;
    double d;
    // The parsed number is read only after a successful parse, as it has no initial value.
    if (TryStrToInt(text, i32))
        CoreTextCheck(StrToInt(IntToStr(i32)) == i32, "integer round trip");
    (void)TryStrToInt64(text, i64);
    (void)StrToIntDef(text, -1);
    if (TryStrToFloat(text, d))
        (void)FloatToStr(d);
    try {
        (void)CurrToStr(StrToCurr(text));
    } catch (const EConvertError &) {
    }
}

inline void RunDateParsing(std::string_view text) {
    for (auto parse : {StrToDate, StrToTime, StrToDateTime}) {
        // The try sits inside the loop, so a text refused as a date is still tried as a time and
        // as a date-time.
        try {
            (void)DateTimeToStr(parse(text));
        } catch (const EConvertError &) {
        }
    }
}

// value and raw are the same eight input bytes seen as a double and as an integer, so value may be
// NaN, infinite or far outside the range of dates.
inline void RunFormatting(uint8_t op, std::string_view text, double value, int64_t raw) {
    switch (op % 5) {
    case 0:
        (void)FormatFloat(text, value);
        break;
    case 1:
        (void)FormatDateTime(text, value);
        break;
    case 2:
        (void)FormatCurr(text, TCurrency::FromRaw(raw));
        break;
    case 3: {
        const char formats[] = {'f', 'e', 'g', 'n', 'm'};
        // Both counts run from -4 to 35, so negative ones are tried too: a first byte of 65 gives
        // 65 % 40 - 4 = 21. Texts too short to supply them use 15 and 2.
        const int precision = text.empty() ? 15 : int(uint8_t(text[0])) % 40 - 4;
        const int digits = text.size() < 2 ? 2 : int(uint8_t(text[1])) % 40 - 4;
        (void)FloatToStrF(value, formats[size_t(op / 5) % 5], precision, digits);
        break;
    }
    default:
        (void)FloatToStr(value);
        (void)FloatToStrExp(value);
        (void)RoundHalfEven(value);
        int year, month, day, hour, min, sec, msec;
        DecodeDate(value, year, month, day);
        DecodeTime(value, hour, min, sec, msec);
        (void)DayOfWeek(value);
        break;
    }
}

inline void RunCodePages(uint8_t op, std::string_view text) {
    const int pages[] = {437, 850, 1252, 1251, 65001, 932, 20127, 12345};
    // Two digits of op in base 8 pick the pages: op 19 gives 19 % 8 = 3, page 1251, and 19 / 8 =
    // 2, page 1252.
    const int from = pages[op % 8], to = pages[(op / 8) % 8];
    (void)CodePageToUtf8(from, text);
    (void)Utf8ToCodePage(to, text);
    (void)ConvertCodePage(from, to, text);
    (void)OemToAnsi(text);
    (void)AnsiToOem(text);
}

inline void RunCoreTextInput(const uint8_t *data, size_t size) {
    // Nine bytes are the operation and the number, so size - 9 cannot wrap below zero; exactly
    // nine leave an empty text.
    if (size < 9 || size > cMaxCoreTextSize)
        return;
    const uint8_t op = data[0];
    double value;
    int64_t raw;
    // Copied with memcpy because data + 1 need not be aligned for a double or an int64_t.
    std::memcpy(&value, data + 1, sizeof value);
    std::memcpy(&raw, data + 1, sizeof raw);
    const std::string_view text(reinterpret_cast<const char *>(data + 9), size - 9);
    try {
        // The remainder picks the conversion and the quotient varies it: op 100 gives 100 % 7 = 2,
        // the string search, with flags 100 / 7 = 14.
        switch (op % 7) {
        case 0:
            RunBase64(text);
            break;
        case 1:
            RunUnicode(text);
            break;
        case 2:
            RunStringSearch(text, uint8_t(op / 7));
            break;
        case 3:
            RunNumberParsing(text);
            break;
        case 4:
            RunDateParsing(text);
            break;
        case 5:
            RunFormatting(uint8_t(op / 7), text, value, raw);
            break;
        default:
            RunCodePages(uint8_t(op / 7), text);
            break;
        }
    } catch (const Exception &) {
        // documented conversion errors
    }
}

} // namespace qx::fuzz
