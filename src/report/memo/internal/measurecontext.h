// The memo measurement of one report run: the font items found by name, and the metrics and
// line fits set up last (a run's memos share a few fonts and sizes, and copies of one memo come
// back with the same width). Everything is dropped when the font cache changes: fonts are added
// when it is rebuilt, and its resolution may be set.
#pragma once

#include "report/memo/internal/memometrics.h"
#include "report/memo/memowrap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx {

class TQXFontCacheItem;

class TQXMemoMeasureContext {
public:
    // EReportFontNotFound "Font not found: \"%s\"" when the font cache has no such font.
    TQXFontCacheItem &FindFont(const std::string &name);
    // The metrics of a font at a size; valid until the next call.
    const TQXMemoMetrics &Metrics(const std::string &name, int32_t size);
    // The line fit for `available` device units with the metrics last returned.
    const TQXLineFit &FitFor(double available);
    // Whether Metrics has already succeeded for the font and size: asking again cannot fail.
    bool Measured(const std::string &name, int32_t size);

    // Set while a pass runs whose pages are neither kept nor exported: memos then work out
    // only what can move other elements.
    bool TextUnseen() const { return FTextUnseen; }
    void SetTextUnseen(bool value) { FTextUnseen = value; }

private:
    void DropWhenFontsChanged();

    struct TFound {
        std::string Name;
        TQXFontCacheItem *Item;
    };
    struct TFit {
        double Available;
        TQXLineFit Fit;
    };

    // What the kept answers hold for: the font cache's size (items are only ever added) and
    // resolution.
    int FCacheCount = -1;
    int32_t FDPI = 0;
    std::vector<TFound> FFound;
    struct TMeasured {
        std::string Name;
        int32_t Size;
    };
    std::vector<TMeasured> FMeasured;
    // The metrics kept, with their font name, size and item resolution.
    std::optional<TQXMemoMetrics> FMetrics;
    std::string FName;
    int32_t FSize = 0;
    int32_t FItemDPI = 0;
    const TQXFontCacheItem *FItem = nullptr;
    // The fits met last with those metrics, replaced round-robin.
    std::array<TFit, 8> FFits{};
    size_t FFitCount = 0;
    size_t FNextFit = 0;
    bool FTextUnseen = false;
};

} // namespace qx
