// String routines of the platform (ASCII case rules, 1-based positions where noted).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Equal ignoring ASCII case. Inline: names are compared for every value of every record.
inline bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && up(a[i]) != up(b[i]))
            return false;
    return true;
}
int CompareText(std::string_view a, std::string_view b); // <0, 0, >0 ignoring ASCII case
bool StartsText(std::string_view prefix, std::string_view s);
std::string Trim(std::string_view s); // blanks and control characters (<= ' ')
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// 1-based position of sub in s at or after offset (1-based); 0 when absent.
size_t Pos(std::string_view sub, std::string_view s, size_t offset = 1);
size_t PosText(std::string_view sub, std::string_view s, size_t offset = 1); // ignoring case

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string StringReplace(std::string_view s, std::string_view from, std::string_view to,
                          unsigned flags);
std::vector<std::string> SplitString(std::string_view s, char delimiter);

std::string IntToStr(int64_t v);
std::string IntToHex(uint64_t v, int digits);
// Accept optional sign, decimal digits or $/0x hexadecimal; EConvertError
// "'%s' is not a valid integer value" otherwise (also on overflow of the target type).
int32_t StrToInt(std::string_view s);
int64_t StrToInt64(std::string_view s);
bool TryStrToInt(std::string_view s, int32_t &out);
bool TryStrToInt64(std::string_view s, int64_t &out);
int32_t StrToIntDef(std::string_view s, int32_t def);

// UTF-8 helpers.
std::u16string Utf8ToUtf16(std::string_view s); // invalid sequences become U+FFFD
std::string Utf16ToUtf8(std::u16string_view s);
std::u32string Utf8ToUtf32(std::string_view s);
std::string Utf32ToUtf8(std::u32string_view s);
std::string SanitizeUtf8(std::string_view s); // invalid bytes become U+FFFD

} // namespace qx
