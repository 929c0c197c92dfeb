/*
 * Looks up rows of kEncodingTables by name or by a one-based index, which leaves 0 free to mean no
 * encoding.
 */
#include "fonts/ttfencodings.h"

#include "core/strutils.h"
#include "fonts/internal/encodingtables.h"

namespace qx {

using internal::kEncodingTables;

int GetEncoding(std::string_view name) {
    // Row i is reported as i + 1, so the first row gives 1 and the accessors below subtract 1
    // again.
    for (size_t i = 0; i < kEncodingTables.size(); ++i)
        if (SameText(name, kEncodingTables[i].Name))
            return int(i) + 1;
    return 0;
}

std::string_view GetEncodingName(int index) {
    if (index < 1 || index >= cTTFEncodingCount)
        return {};
    return kEncodingTables[size_t(index) - 1].Name;
}

bool GetEncodingTables(int index, const TTTFEncodingNames *&names,
                       const TTTFEncodingCodes *&codes) {
    names = nullptr;
    codes = nullptr;
    if (index < 1 || index >= cTTFEncodingCount)
        return false;
    names = kEncodingTables[size_t(index) - 1].Names;
    codes = kEncodingTables[size_t(index) - 1].Codes;
    return true;
}

} // namespace qx
