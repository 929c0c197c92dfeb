// The UTF-16 code units of a UTF-8 text, visited in place: the same units Utf8ToUtf16 gives
// (a malformed byte becomes U+FFFD, code points above the BMP a surrogate pair), without
// building the intermediate strings. Used where text is measured per call.
#pragma once

#include <cstddef>
#include <string_view>

namespace qx::fontsinternal {

template <typename Visit> inline void ForEachUtf16Unit(std::string_view s, Visit &&visit) {
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            visit(char16_t(c));
            ++i;
            continue;
        }
        int len = 0;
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
        bool ok = len > 0 && i + size_t(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        if (ok) {
            static constexpr char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                ok = false;
        }
        if (!ok) {
            visit(char16_t(0xFFFD));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            visit(char16_t(0xD800 + (cp >> 10)));
            visit(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            visit(char16_t(cp));
        }
        i += size_t(len);
    }
}

} // namespace qx::fontsinternal
