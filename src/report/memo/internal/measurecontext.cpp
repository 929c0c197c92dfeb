/*
 * Answers font look-ups, metrics and line fits from small caches in front of the process-wide font
 * cache. Metrics sets up the current font and size, and FitFor then works with that setup, so
 * Metrics has to be called first. The public look-ups by font name begin by comparing the font
 * cache's count and resolution with the remembered ones, and drop everything kept on a difference.
 */
#include "report/memo/internal/measurecontext.h"

#include "core/strutils.h"
#include "fonts/fontcache.h"
#include "report/memo/memo.h"

#include <algorithm>

namespace qx {

namespace {

int32_t ItemDPI(const TQXFontCacheItem &item) {
    return item.Owner() != nullptr ? item.Owner()->DPI() : gTTFontCache().DPI();
}

} // namespace

void TQXMemoMeasureContext::DropWhenFontsChanged() {
    const TQXFontCacheList &fonts = gTTFontCache();
    if (FCacheCount == fonts.Count() && FDPI == fonts.DPI())
        return;
    FFound.clear();
    FMeasured.clear();
    FMetrics.reset();
    FCacheCount = fonts.Count();
    FDPI = fonts.DPI();
}

TQXFontCacheItem &TQXMemoMeasureContext::FindFont(const std::string &name) {
    DropWhenFontsChanged();
    for (const TFound &entry : FFound)
        if (entry.Name == name)
            return *entry.Item;
    // A look-up scans the whole cache; a run asks for the same few names over and over.
    TQXFontCacheItem *item = gTTFontCache().FindFont(name);
    if (item == nullptr)
        throw EReportFontNotFound(Format("Font not found: \"%s\"", name));
    constexpr size_t cKeptNames = 16;
    if (FFound.size() < cKeptNames)
        FFound.push_back({name, item});
    return *item;
}

const TQXMemoMetrics &TQXMemoMeasureContext::Metrics(const std::string &name, int32_t size) {
    DropWhenFontsChanged();
    // FItem is set together with FMetrics, so it is not null here. The item's own resolution is
    // compared because it may differ from that of the global cache.
    if (FMetrics && FSize == size && FName == name && FItemDPI == ItemDPI(*FItem))
        return *FMetrics;
    TQXFontCacheItem &item = FindFont(name);
    FMetrics.emplace(item, float(size));
    FName = name;
    FSize = size;
    FItemDPI = ItemDPI(item);
    FItem = &item;
    // The kept fits were computed with the old metrics.
    FFitCount = 0;
    FNextFit = 0;
    constexpr size_t cKeptMeasures = 16;
    // Once 16 pairs are kept, further ones go unrecorded; Measured then answers false for them,
    // which costs a repeated measurement but no wrong result.
    if (FMeasured.size() < cKeptMeasures && !Measured(name, size))
        FMeasured.push_back({name, size});
    return *FMetrics;
}

bool TQXMemoMeasureContext::Measured(const std::string &name, int32_t size) {
    DropWhenFontsChanged();
    for (const TMeasured &entry : FMeasured)
        if (entry.Size == size && entry.Name == name)
            return true;
    return false;
}

const TQXLineFit &TQXMemoMeasureContext::FitFor(double available) {
    for (size_t i = 0; i < FFitCount; ++i)
        if (FFits[i].Available == available)
            return FFits[i].Fit;
    TFit &entry = FFits[FNextFit];
    entry = {available, FMetrics->FitFor(available)};
    FNextFit = (FNextFit + 1) % FFits.size();
    // The count grows with the slot index until the index wraps: after the eighth fit FNextFit is
    // 0 and the count becomes 8, where it stays while old entries are overwritten.
    FFitCount = std::max(FFitCount, FNextFit == 0 ? FFits.size() : FNextFit);
    return entry.Fit;
}

} // namespace qx
