// The Liberation fonts (fonts-liberation, installed by scripts/setup) for tests that measure or
// embed text.
#pragma once

#include "fonts/fontcache.h"

namespace qx::test {

inline constexpr const char *cLiberationFontDir = "/usr/share/fonts/truetype/liberation";

// Adds the folder to the process-wide font cache once per test process.
inline void UseLiberationFontCache() {
    TQXFontCacheList &cache = gTTFontCache();
    if (cache.FindFont("LiberationSans") == nullptr) {
        cache.SearchPath().push_back(cLiberationFontDir);
        cache.BuildFontCache();
    }
}

} // namespace qx::test
