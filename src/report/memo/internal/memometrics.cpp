#include "report/memo/internal/memometrics.h"

#include "core/utf8.h"
#include "fonts/fontcache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qx {

namespace {

// Largest w in [lo, hi) with p(w), for p that holds up to some point and fails after it, with
// p(lo) true and p(hi) false. Steps out from `guess`, doubling, then bisects.
template <class P> int64_t LastTrue(P p, int64_t lo, int64_t hi, int64_t guess) {
    guess = std::clamp(guess, lo, hi - 1);
    if (p(guess)) {
        lo = guess;
        for (int64_t step = 1; hi - lo > step; step *= 2) {
            if (!p(lo + step)) {
                hi = lo + step;
                break;
            }
            lo += step;
        }
    } else {
        hi = guess;
        for (int64_t step = 1; hi - lo > step; step *= 2) {
            if (p(hi - step)) {
                lo = hi - step;
                break;
            }
            hi -= step;
        }
    }
    while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        (p(mid) ? lo : hi) = mid;
    }
    return lo;
}

} // namespace

TQXMemoMetrics::TQXMemoMetrics(TQXFontCacheItem &item, float pointSize)
    : FAdvances(nullptr), FPointSize(pointSize) {
    const TTFFileInfo *info = item.FileInfo();
    FAdvances = item.AdvanceTable();
    FHasMetrics = info != nullptr;
    if (info != nullptr)
        FUnitsPerEm = info->Head.UnitsPerEm;
    FDPI = item.Owner() != nullptr ? item.Owner()->DPI() : gTTFontCache().DPI();
    FHeight = item.TextHeight(std::string(), pointSize, FDescender);
}

int64_t TQXMemoMetrics::SequenceUnits(std::string_view s) const {
    // Decoded as the font cache does: a malformed byte counts as U+FFFD, characters beyond the
    // basic plane as their two surrogates.
    int64_t sum = 0;
    ForEachUtf16Unit(s, [&](char16_t unit) { sum += FAdvances[unit]; });
    return sum;
}

int64_t TQXMemoMetrics::Units(std::string_view text) const {
    int64_t sum = 0;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            sum += FAdvances[c];
            ++i;
            continue;
        }
        const size_t len = Utf8CharLength(text, i);
        sum += SequenceUnits(text.substr(i, len));
        i += len;
    }
    return sum;
}

float TQXMemoMetrics::Pixels(int64_t units) const {
    if (!FHasMetrics)
        return 0;
    if (FPointSize == 0)
        return float(units);
    if (FUnitsPerEm == 0)
        return 0;
    return float(double(units) * FPointSize * FDPI / (72.0 * FUnitsPerEm));
}

namespace {

constexpr uint64_t cEveryByte = 0x0101010101010101u;

// Whether any byte of `word` equals `byte`.
bool HasByte(uint64_t word, unsigned char byte) {
    const uint64_t v = word ^ (cEveryByte * byte);
    return ((v - cEveryByte) & ~v & (cEveryByte << 7)) != 0;
}

uint64_t LoadWord(const char *p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Whether the eight bytes of `word` are plain ASCII without CR or LF.
bool IsPlainWord(uint64_t word) {
    return (word & (cEveryByte << 7)) == 0 && !HasByte(word, '\n') && !HasByte(word, '\r');
}

} // namespace

bool TQXMemoMetrics::AddSequence(std::string_view text, size_t &at, int64_t &sum) const {
    const size_t len = Utf8CharLength(text, at);
    sum += SequenceUnits(text.substr(at, len));
    at += len;
    return true;
}

bool TQXMemoMetrics::FitsOnOneLine(std::string_view text, TQXLineFit fit, int64_t &units) const {
    const char *p = text.data();
    const size_t n = text.size();
    int64_t sum = 0;
    size_t i = 0;
    // Eight bytes at a time: plain ASCII words by table, any other word character by
    // character (a sequence may run into the next word, which then starts later).
    while (i + 8 < n) {
        if (IsPlainWord(LoadWord(p + i))) {
            for (size_t k = 0; k < 8; ++k)
                sum += FAdvances[static_cast<unsigned char>(p[i + k])];
            i += 8;
        } else {
            for (const size_t end = i + 8; i < end;)
                if (!AddCharacter(text, i, sum))
                    return false;
        }
        if (sum > fit.Max)
            return false;
    }
    // At most eight bytes are left; the word ending the text overlaps what came before.
    if (i < n && n >= 8 && IsPlainWord(LoadWord(p + n - 8))) {
        for (; i < n; ++i)
            sum += FAdvances[static_cast<unsigned char>(p[i])];
    }
    while (i < n)
        if (!AddCharacter(text, i, sum))
            return false;
    if (!fit.Fits(sum))
        return false;
    units = sum;
    return true;
}

TQXLineFit TQXMemoMetrics::FitFor(double available) const {
    // Pixels() is monotone in the sum: constant without metrics, otherwise rising for a
    // positive scale and falling for a negative one. Sums stay far below the cap.
    constexpr int64_t cap = int64_t(1) << 62;
    double scale = 0;
    if (FHasMetrics && FUnitsPerEm != 0)
        scale = FPointSize == 0 ? 1.0 : double(FPointSize) * FDPI / (72.0 * FUnitsPerEm);
    const double estimate = scale == 0 ? 0 : available / scale;
    const int64_t guess =
        std::isfinite(estimate) ? int64_t(std::clamp(estimate, 0.0, double(cap))) : 0;
    auto fits = [&](int64_t w) { return Fits(w, available); };
    TQXLineFit fit;
    if (scale >= 0) {
        if (!fits(0))
            fit.Max = -1;
        else if (!fits(cap))
            fit.Max = LastTrue(fits, 0, cap, guess);
    } else if (!fits(cap)) {
        fit.Min = 0; // nothing fits
        fit.Max = -1;
    } else if (!fits(0)) {
        fit.Min = 1 + LastTrue([&](int64_t w) { return !fits(w); }, 0, cap, guess);
    }
    return fit;
}

} // namespace qx
