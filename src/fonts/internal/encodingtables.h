// The generated 8-bit encoding tables (see scripts/gen_ttf_encodings.py).
#pragma once

#include "fonts/ttfencodings.h"

#include <array>

namespace qx::internal {

struct TEncodingEntry {
    const char *Name;
    const TTTFEncodingNames *Names;
    const TTTFEncodingCodes *Codes;
};

// Encodings 1 .. 20 in index order.
extern const std::array<TEncodingEntry, 20> kEncodingTables;

} // namespace qx::internal
