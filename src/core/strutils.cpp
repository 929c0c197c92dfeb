/*
 * Compares, searches, trims and converts text. Case folding changes ASCII letters alone, byte for
 * byte, so UTF-8 sequences and string lengths survive it, and offsets found in a folded copy hold
 * in the original. The integer parsers all rest on TryStrToInt64 and differ in range and in how
 * they report failure. Conversions between UTF-8 and UTF-16 pass through UTF-32, and Utf32ToUtf8
 * replaces values that are not valid code points.
 */
#include "core/strutils.h"

#include "core/exception.h"
#include "core/utf8.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace qx {

namespace {
char Up(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}
char Low(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}
} // namespace

std::string UpperCase(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), Up);
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), Low);
    return r;
}

int CompareText(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned so that bytes above 127 sort after ASCII whatever the signedness of
        // char. Folding upward puts '_' (0x5F) after the letters.
        const unsigned char x = static_cast<unsigned char>(Up(a[i]));
        const unsigned char y = static_cast<unsigned char>(Up(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With equal beginnings the shorter text sorts first: "Memo" before "Memo1".
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool StartsText(std::string_view prefix, std::string_view s) {
    // The length test comes first so that a short s is never matched on its truncated start. An
    // empty prefix matches everything.
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

std::string TrimLeft(std::string_view s) {
    size_t i = 0;
    // Strips tabs, line breaks and other control characters as well as blanks. Without the cast,
    // UTF-8 bytes could be negative and be stripped too.
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ')
        ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && static_cast<unsigned char>(s[n - 1]) <= ' ')
        --n;
    return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) {
    // The temporary from TrimLeft lives until TrimRight has copied its part out of it.
    return TrimRight(TrimLeft(s));
}

size_t Pos(std::string_view sub, std::string_view s, size_t offset) {
    // Positions count from 1, which frees 0 to mean "not found". Searching "abcb" for "b" from
    // offset 3 starts at index 2, finds index 3 and returns 4.
    if (sub.empty() || offset == 0 || offset > s.size())
        return 0;
    const size_t p = s.find(sub, offset - 1);
    return p == std::string_view::npos ? 0 : p + 1;
}

size_t PosText(std::string_view sub, std::string_view s, size_t offset) {
    return Pos(UpperCase(sub), UpperCase(s), offset);
}

std::string StringReplace(std::string_view s, std::string_view from, std::string_view to,
                          unsigned flags) {
    if (from.empty())
        return std::string(s);
    const bool ignoreCase = flags & rfIgnoreCase;
    // The search runs on folded copies while the output is cut from s, so unreplaced text keeps
    // its case.
    const std::string hay = ignoreCase ? UpperCase(s) : std::string(s);
    const std::string needle = ignoreCase ? UpperCase(from) : std::string(from);
    std::string out;
    size_t start = 0;
    while (true) {
        const size_t p = hay.find(needle, start);
        if (p == std::string::npos)
            break;
        out.append(s.substr(start, p - start));
        out.append(to);
        // Continues after the match in the source, so inserted text is never searched: replacing
        // all "aa" by "b" in "aaa" gives "ba", and a replacement containing the needle cannot
        // loop.
        start = p + needle.size();
        if (!(flags & rfReplaceAll))
            break;
    }
    out.append(s.substr(start));
    return out;
}

std::vector<std::string> SplitString(std::string_view s, char delimiter) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t p = s.find(delimiter, start);
        // The rest is added even when empty, so "a,,b" gives three parts, a trailing delimiter
        // gives an empty last part and empty input gives one empty part.
        if (p == std::string_view::npos) {
            parts.emplace_back(s.substr(start));
            return parts;
        }
        parts.emplace_back(s.substr(start, p - start));
        start = p + 1;
    }
}

std::string IntToStr(int64_t v) {
    return std::to_string(v);
}

std::string IntToHex(uint64_t v, int digits) {
    static const char *hex = "0123456789ABCDEF";
    std::string r;
    // The body runs at least once so that 0 yields "0". digits is a minimum width: 255 with 4
    // gives "00FF", and longer results are not cut.
    do {
        r.insert(r.begin(), hex[v & 15]);
        v >>= 4;
    } while (v != 0);
    while (int(r.size()) < digits)
        r.insert(r.begin(), '0');
    return r;
}

bool TryStrToInt64(std::string_view text, int64_t &out) {
    std::string_view s = text;
    // Leading blanks alone are skipped; a trailing one fails the full-length test below.
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    // Catches blank input and a sign or base prefix with nothing after it.
    if (s.empty())
        return false;
    uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    // Parsing must use up the whole text. An unsigned target accepts no sign, so "--5" fails, as
    // does a value beyond 64 bits.
    if (ec != std::errc() || ptr != s.data() + s.size())
        return false;
    if (base == 16) { // hexadecimal wraps into the signed range like the platform's
        out = negative ? -int64_t(value) : int64_t(value);
        return true;
    }
    // The negative side reaches one further, so that -9223372036854775808 is accepted.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    if (value > limit)
        return false;
    // Negated while unsigned, because the magnitude of the lowest value does not fit in int64_t.
    out = negative ? int64_t(0 - value) : int64_t(value);
    return true;
}

bool TryStrToInt(std::string_view s, int32_t &out) {
    int64_t v;
    if (!TryStrToInt64(s, v))
        return false;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        // Hexadecimal text up to 32 bits wraps into the signed range.
        if (v > 0 && v <= int64_t(0xFFFFFFFFu) &&
            s.find_first_of("$xX") != std::string_view::npos) {
            // "$FFFFFFFF" arrives as 4294967295 and becomes -1; the same number in decimal carries
            // no '$' or 'x' and is refused.
            out = int32_t(uint32_t(v));
            return true;
        }
        return false;
    }
    out = int32_t(v);
    return true;
}

int64_t StrToInt64(std::string_view s) {
    int64_t v;
    if (!TryStrToInt64(s, v))
        throw EConvertError(Format("'%s' is not a valid integer value", std::string(s)));
    return v;
}

int32_t StrToInt(std::string_view s) {
    int32_t v;
    if (!TryStrToInt(s, v))
        throw EConvertError(Format("'%s' is not a valid integer value", std::string(s)));
    return v;
}

int32_t StrToIntDef(std::string_view s, int32_t def) {
    int32_t v;
    // Text that is a number but out of range also gives def.
    return TryStrToInt(s, v) ? v : def;
}

std::u32string Utf8ToUtf32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size())
        out.push_back(DecodeUtf8(s, i));
    return out;
}

std::string Utf32ToUtf8(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : s) {
        // Surrogates and values above 0x10FFFF have no valid UTF-8 form, so U+FFFD stands in for
        // them.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            // U+00E9 splits into 3 and 0x29, giving C3 A9.
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // U+20AC becomes E2 82 AC: four bits, then six, then six.
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    for (char32_t cp : Utf8ToUtf32(s)) {
        if (cp >= 0x10000) {
            // The offset leaves 20 bits, ten for each half: U+1F600 becomes 0xF600, then D83D
            // DE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::u32string cps;
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        // The bound is checked before the next unit is read, so a high surrogate at the very end
        // counts as unpaired.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cps.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
            // Skips the low half, which would otherwise be taken for an unpaired surrogate on the
            // next turn.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            cps.push_back(0xFFFD);
        } else {
            cps.push_back(u);
        }
    }
    return Utf32ToUtf8(cps);
}

std::string SanitizeUtf8(std::string_view s) {
    // Decoding and encoding again replaces any surrogate code point that the decoder let through,
    // so the length in bytes can change.
    return Utf32ToUtf8(Utf8ToUtf32(s));
}

} // namespace qx
