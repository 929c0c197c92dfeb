// One fuzz input for the memo's text measurement, checked against the font cache it stands in
// for: the first byte picks the point size (also 0 and negative), the second the available
// width; the rest is a memo text, any bytes. Widths must equal the font cache's, and line
// breaking must keep every character but the line ends exactly once, in order.
#pragma once

#include "fonts/fontcache.h"
#include "report/memo/internal/memometrics.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx {

inline TQXFontCacheItem *MemoMetricsFuzzFont() {
    static TQXFontCacheItem *item = [] {
        TQXFontCacheList &cache = gTTFontCache();
        if (cache.FindFont("LiberationSans") == nullptr) {
            cache.SearchPath().push_back("/usr/share/fonts/truetype/liberation");
            cache.BuildFontCache();
        }
        return cache.FindFont("LiberationSans");
    }();
    return item;
}

inline void RunMemoMetricsInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return;
    TQXFontCacheItem *item = MemoMetricsFuzzFont();
    if (item == nullptr)
        throw std::runtime_error("LiberationSans is not installed");
    const float pointSize = float(int(data[0]) - 16) / 2;
    const double available = double(int(data[1]) - 32) * 4;
    const std::string text(reinterpret_cast<const char *>(data + 2), size - 2);

    const TQXMemoMetrics metrics(*item, pointSize);
    if (metrics.TextWidth(text) != item->TextWidth(text, pointSize))
        throw std::logic_error("width differs from the font cache");
    const TQXLineFit fit = metrics.FitFor(available);
    std::vector<int64_t> probes = {0, metrics.Units(text)};
    for (int64_t edge : {fit.Min, fit.Max})
        if (edge >= 0 && edge < (int64_t(1) << 40))
            probes.insert(probes.end(), {edge, edge + 1, edge > 0 ? edge - 1 : 0});
    for (int64_t w : probes)
        if (fit.Fits(w) != (double(metrics.Pixels(w)) <= available))
            throw std::logic_error("fit differs from the widths");

    std::vector<std::string> lines;
    BreakTextIntoLines(
        text, fit, [&metrics](std::string_view ch) { return metrics.CharUnits(ch); }, lines);
    std::string kept;
    for (char c : text)
        if (c != '\r' && c != '\n')
            kept += c;
    std::string joined;
    for (const std::string &line : lines) {
        if (line.empty())
            throw std::logic_error("empty line kept");
        joined += line;
    }
    if (joined != kept)
        throw std::logic_error("line breaking lost or invented characters");
}

} // namespace qx
