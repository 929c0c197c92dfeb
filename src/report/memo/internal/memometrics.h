// Text measurement for the memo: the font cache's widths and heights, computed from the font
// item's table of advances by UTF-16 code unit, so that measuring neither converts nor copies
// the text.
#pragma once

#include "report/memo/memowrap.h"

#include <cstdint>
#include <string_view>

namespace qx {

class TQXFontCacheItem;

class TQXMemoMetrics {
public:
    // For a font of the process-wide cache, whose fonts live as long as the process. Loads the
    // font file when it is not loaded yet (its errors propagate).
    TQXMemoMetrics(TQXFontCacheItem &item, float pointSize);

    // Font units of one character given as its UTF-8 bytes (one sequence or one stray byte).
    int64_t CharUnits(std::string_view ch) const {
        if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 0x80)
            return FAdvances[static_cast<unsigned char>(ch[0])];
        return SequenceUnits(ch);
    }
    int64_t Units(std::string_view text) const;
    // Whether `text` is one line (no CR or LF) whose width fits; its width in `units` then.
    // Stops at the first character that decides it.
    bool FitsOnOneLine(std::string_view text, TQXLineFit fit, int64_t &units) const;
    // Device units for a sum of font units: the font cache's TextWidth of such a text.
    float Pixels(int64_t units) const;
    float TextWidth(std::string_view text) const { return Pixels(Units(text)); }
    // The sums of font units whose width in device units is at most `available`.
    TQXLineFit FitFor(double available) const;

    // The font cache's TextHeight: cap height and descender in device units.
    float Height() const { return FHeight; }
    float Descender() const { return FDescender; }

private:
    int64_t SequenceUnits(std::string_view bytes) const;
    // Adds the units of the character at text[at] and moves past it; false at CR or LF.
    // Inline for ASCII: short texts (numbers, codes) are measured one byte at a time.
    bool AddCharacter(std::string_view text, size_t &at, int64_t &sum) const {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c == '\n' || c == '\r')
            return false;
        if (c >= 0x80)
            return AddSequence(text, at, sum);
        sum += FAdvances[c];
        ++at;
        return true;
    }
    // AddCharacter for a byte of 0x80 or more.
    bool AddSequence(std::string_view text, size_t &at, int64_t &sum) const;
    bool Fits(int64_t units, double available) const { return double(Pixels(units)) <= available; }

    const uint16_t *FAdvances; // 65536 entries; all 0 without font metrics
    bool FHasMetrics = false;
    float FPointSize;
    int32_t FDPI = 0;
    uint16_t FUnitsPerEm = 0;
    float FHeight = 0;
    float FDescender = 0;
};

} // namespace qx
