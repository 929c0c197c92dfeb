// In-place UTF-8 decoding, shared by conversions and by text measurement (which must see the
// same units as Utf8ToUtf16 without building intermediate strings).
#pragma once

#include <cstddef>
#include <string_view>

namespace qx {

// Decodes the sequence at s[i] and moves i past it. A malformed byte (bad lead or continuation
// byte, truncated, overlong form, surrogate, above U+10FFFF) gives U+FFFD and moves i by one.
inline char32_t DecodeUtf8(std::string_view s, size_t &i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    size_t len = 0;
    char32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    }
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            ok = false;
        else
            cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
        ok = false;
    if (!ok) {
        ++i;
        return 0xFFFD;
    }
    i += len;
    return cp;
}

// Visits the UTF-16 code units of a UTF-8 text: code points above the basic plane as their
// surrogate pair.
template <typename Visit> inline void ForEachUtf16Unit(std::string_view s, Visit &&visit) {
    size_t i = 0;
    while (i < s.size()) {
        char32_t cp = DecodeUtf8(s, i);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            visit(char16_t(0xD800 + (cp >> 10)));
            visit(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            visit(char16_t(cp));
        }
    }
}

} // namespace qx
