#include "report/memowrap.h"

namespace qx {

namespace {

// Byte offsets of the UTF-8 character starts of `s`, followed by s.size(). A byte that cannot
// start a sequence counts as a character of its own.
std::vector<size_t> CharBoundaries(std::string_view s) {
    std::vector<size_t> offsets;
    offsets.reserve(s.size() + 1);
    size_t i = 0;
    while (i < s.size()) {
        offsets.push_back(i);
        const auto lead = static_cast<unsigned char>(s[i]);
        size_t len = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        size_t j = 1;
        while (j < len && i + j < s.size() && (static_cast<unsigned char>(s[i + j]) & 0xC0) == 0x80)
            ++j;
        i += j;
    }
    offsets.push_back(s.size());
    return offsets;
}

// Characters ending in a space at the boundary `index` (the space is one byte).
bool EndsWithSpace(std::string_view s, const std::vector<size_t> &offsets, size_t index) {
    return index > 0 && s[offsets[index] - 1] == ' ';
}

// Byte length of the first line cut from `s`, which is wider than `available`.
size_t CutLength(std::string_view s, double available, const TQXTextWidthFunc &width) {
    const std::vector<size_t> offsets = CharBoundaries(s);
    const size_t count = offsets.size() - 1;
    // Longest prefix shorter than s that fits; widths grow with the prefix, so bisect.
    size_t fit = 0;
    size_t lo = 1;
    size_t hi = count - 1;
    while (lo <= hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (width(s.substr(0, offsets[mid])) <= available) {
            fit = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    // Back to the last space of the prefix.
    size_t n = fit;
    while (n > 0 && !EndsWithSpace(s, offsets, n))
        --n;
    if (n > 0)
        return offsets[n];
    // No space in it: the word stays whole, up to and including the space after it.
    size_t e = fit;
    do {
        ++e;
    } while (e < count && !EndsWithSpace(s, offsets, e));
    return offsets[e];
}

void FlushLine(std::string_view s, double available, const TQXTextWidthFunc &width,
               std::vector<std::string> &lines) {
    while (!s.empty() && width(s) > available) {
        const size_t cut = CutLength(s, available, width);
        lines.emplace_back(s.substr(0, cut));
        s.remove_prefix(cut);
    }
    if (!s.empty())
        lines.emplace_back(s);
}

} // namespace

void BreakTextIntoLines(std::string_view text, double available, const TQXTextWidthFunc &width,
                        std::vector<std::string> &lines) {
    if (text.empty())
        return;
    if (text.find_first_of("\r\n") == std::string_view::npos && width(text) <= available) {
        lines.emplace_back(text);
        return;
    }
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            FlushLine(text.substr(start, i - start), available, width, lines);
            ++i;
            if (c == '\r' && i < text.size() && text[i] == '\n')
                ++i;
            start = i;
        } else {
            ++i;
        }
    }
    FlushLine(text.substr(start), available, width, lines);
}

} // namespace qx
