#include "report/internal/memometrics.h"

#include "core/utf8.h"
#include "fonts/fontcache.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace qx {

namespace {

constexpr size_t cCodeUnits = 0x10000;

using TAdvanceTable = std::array<uint16_t, cCodeUnits>;

// Advance of every UTF-16 code unit, as the font cache looks it up (glyph, then its metric).
// Font files stay loaded for the life of the process, so a table is built once per file.
const uint16_t *AdvanceTable(const TTFFileInfo *info) {
    static const TAdvanceTable empty{};
    if (info == nullptr)
        return empty.data();
    thread_local const TTFFileInfo *lastInfo = nullptr;
    thread_local const uint16_t *lastTable = nullptr;
    if (info == lastInfo)
        return lastTable;
    static std::mutex mutex;
    // Never destroyed: the tables live as long as the process, and freeing megabytes of them
    // at exit only costs time.
    static auto &tables = *new std::map<const TTFFileInfo *, std::unique_ptr<TAdvanceTable>>();
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<TAdvanceTable> &table = tables[info];
    if (!table) {
        table = std::make_unique<TAdvanceTable>();
        for (uint32_t unit = 0; unit < cCodeUnits; ++unit)
            (*table)[unit] = info->GetAdvanceWidth(info->GetGlyphIndex(unit));
    }
    lastInfo = info;
    lastTable = table->data();
    return lastTable;
}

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
    FAdvances = AdvanceTable(info);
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

bool TQXMemoMetrics::FitsOnOneLine(std::string_view text, TQXLineFit fit, int64_t &units) const {
    const char *p = text.data();
    const size_t n = text.size();
    if (n < 8)
        return FitsOnOneLineSlowly(text, fit, units);
    // Eight plain characters at a time; the last word checked overlaps the one before it.
    const auto advance = [this, p](size_t at) { return FAdvances[static_cast<unsigned char>(p[at])]; };
    int64_t sum = 0;
    size_t i = 0;
    for (; i + 8 < n; i += 8) {
        if (!IsPlainWord(LoadWord(p + i)))
            return FitsOnOneLineSlowly(text, fit, units);
        for (size_t k = 0; k < 8; ++k)
            sum += advance(i + k);
        if (sum > fit.Max)
            return false;
    }
    if (!IsPlainWord(LoadWord(p + n - 8)))
        return FitsOnOneLineSlowly(text, fit, units);
    for (; i < n; ++i)
        sum += advance(i);
    if (!fit.Fits(sum))
        return false;
    units = sum;
    return true;
}

bool TQXMemoMetrics::FitsOnOneLineSlowly(std::string_view text, TQXLineFit fit,
                                         int64_t &units) const {
    if (std::memchr(text.data(), '\n', text.size()) != nullptr ||
        std::memchr(text.data(), '\r', text.size()) != nullptr)
        return false;
    // Summed in runs of plain ASCII, with the early exit checked once per run.
    constexpr size_t cRun = 32;
    int64_t sum = 0;
    size_t i = 0;
    while (i < text.size()) {
        const size_t end = std::min(text.size(), i + cRun);
        for (; i < end; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80)
                break;
            sum += FAdvances[c];
        }
        if (i < end) {
            const size_t len = Utf8CharLength(text, i);
            sum += SequenceUnits(text.substr(i, len));
            i += len;
        }
        if (sum > fit.Max)
            return false;
    }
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
