// Line breaking of memo text over per-character widths that add up along a line.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// The line widths, in whole units, that fit the memo: Min <= width <= Max.
struct TQXLineFit {
    int64_t Min = std::numeric_limits<int64_t>::min();
    int64_t Max = std::numeric_limits<int64_t>::max();

    bool Fits(int64_t width) const { return Min <= width && width <= Max; }
    // Widths up to `available` (nothing, not even an empty line, when it is negative).
    static TQXLineFit UpTo(double available);
};

// Bytes of the UTF-8 character starting at s[at]: a lead byte and the continuation bytes that
// follow it (at most as many as it announces); any other byte is a character of its own.
inline size_t Utf8CharLength(std::string_view s, size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    if (lead < 0xC0)
        return 1;
    const size_t len = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    size_t j = 1;
    while (j < len && at + j < s.size() && (static_cast<unsigned char>(s[at + j]) & 0xC0) == 0x80)
        ++j;
    return j;
}

namespace memowrap_detail {

// One character of a line: the byte offset after it and the line width up to and including it.
struct TChar {
    size_t End;
    int64_t Sum;
};

// Breaks one line without CR/LF; `chars` is scratch space.
template <class Width, class Lines>
void FlushLine(std::string_view s, TQXLineFit fit, Width &width, std::vector<TChar> &chars,
               Lines &lines, std::vector<int64_t> *units) {
    if (s.empty())
        return;
    chars.clear();
    int64_t sum = 0;
    for (size_t i = 0; i < s.size();) {
        const size_t len = Utf8CharLength(s, i);
        sum += int64_t(width(std::string_view(s.data() + i, len)));
        i += len;
        chars.push_back({i, sum});
    }
    const size_t count = chars.size();
    // Characters [first, count) remain; widths and offsets are taken relative to `first`.
    size_t first = 0;
    auto offset = [&](size_t index) { return index == 0 ? size_t(0) : chars[index - 1].End; };
    auto sumTo = [&](size_t index) { return index == 0 ? int64_t(0) : chars[index - 1].Sum; };
    auto endsWithSpace = [&](size_t index) {
        return index > 0 && s[chars[index - 1].End - 1] == ' ';
    };
    while (first < count && !fit.Fits(sumTo(count) - sumTo(first))) {
        const size_t remaining = count - first;
        const int64_t base = sumTo(first);
        // Longest prefix shorter than the rest that fits; the running sums never decrease, so
        // the prefixes that fit form one run.
        size_t fitting = 0;
        while (fitting + 1 < remaining && sumTo(first + fitting + 1) - base <= fit.Max)
            ++fitting;
        if (sumTo(first + fitting) - base < fit.Min)
            fitting = 0;
        // Back to the last space of the prefix.
        size_t n = fitting;
        while (n > 0 && !endsWithSpace(first + n))
            --n;
        if (n == 0) {
            // No space in it: the word stays whole, up to and including the space after it.
            n = fitting;
            do {
                ++n;
            } while (n < remaining && !endsWithSpace(first + n));
        }
        lines.emplace_back(s.substr(offset(first), offset(first + n) - offset(first)));
        if (units != nullptr)
            units->push_back(sumTo(first + n) - base);
        first += n;
    }
    if (first < count) {
        lines.emplace_back(s.substr(offset(first)));
        if (units != nullptr)
            units->push_back(sumTo(count) - sumTo(first));
    }
}

} // namespace memowrap_detail

// Breaks `text` into lines that fit and appends them to `lines`. `width(ch)` gives the width
// in whole units (at least 0) of one character, passed as its UTF-8 bytes; a line's width is
// the sum over its characters. Carriage returns and line feeds end a line (a CR LF pair once);
// a line that is too wide is cut after the last space of its longest fitting prefix and keeps
// that space; a word wider than the width stays whole and overflows. Empty lines are not kept.
// Lines are cut only at character boundaries, and every line holds at least one word, so the
// breaking ends whatever the fit.
// When `units` is given, it receives the width of every line appended, in the same order.
// `lines` is a vector of strings, or of string views into `text`.
template <class Width, class Lines>
void BreakTextIntoLines(std::string_view text, TQXLineFit fit, Width &&width, Lines &lines,
                        std::vector<int64_t> *units = nullptr) {
    if (text.empty())
        return;
    std::vector<memowrap_detail::TChar> chars;
    chars.reserve(text.size());
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            memowrap_detail::FlushLine(text.substr(start, i - start), fit, width, chars, lines,
                                       units);
            ++i;
            if (c == '\r' && i < text.size() && text[i] == '\n')
                ++i;
            start = i;
        } else {
            ++i;
        }
    }
    memowrap_detail::FlushLine(text.substr(start), fit, width, chars, lines, units);
}

} // namespace qx
