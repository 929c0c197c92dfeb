/*
 * Orders two raw index keys and classifies language driver IDs. CompareIndexKeys picks one
 * comparison by key kind and flips the sign of its result for descending order. The numeric
 * comparisons first copy each key into a fixed-size buffer, so they never read beyond a short key.
 * LookupCollation stands apart from the comparisons, and nothing here keeps state between calls.
 */
#include "data/xbase/index_key.h"

#include "core/bytes.h"
#include "core/codepage.h"
#include "data/xbase/common.h"

#include <algorithm>
#include <array>
#include <bit>

namespace qx {

namespace {

int Sign(int v) {
    return (v > 0) - (v < 0);
}

int CompareBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    auto r = std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// A key read into a fixed-size buffer: missing bytes are zero.
template <size_t N> std::array<uint8_t, N> KeyBytes(std::span<const uint8_t> key) {
    std::array<uint8_t, N> out{};
    ByteCursor c(key);
    c.ReadBytes(out.data(), std::min(N, key.size()));
    return out;
}

int CompareDoubles(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    uint64_t ba = 0, bb = 0;
    ByteCursor(KeyBytes<8>(a)).ReadU64LE(ba);
    ByteCursor(KeyBytes<8>(b)).ReadU64LE(bb);
    const double x = std::bit_cast<double>(ba), y = std::bit_cast<double>(bb);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Asked only when the signs agree and the exponent bytes differ. Byte 1 of 0x34 has bit 7 clear,
// so a zero key counts as non-negative.
bool IsMdxZero(const std::array<uint8_t, 12> &k) {
    return k[0] == 1 && k[1] == 0x34;
}

// Sign decides first, then the exponent byte, then digit bytes 2 to 9. Exponent bytes 0x35 and
// 0x36 give r = -1, which two negative keys return as 1, since the larger magnitude is the smaller
// number.
int CompareMdxNumbers(std::span<const uint8_t> a, std::span<const uint8_t> b) {
    const auto ka = KeyBytes<12>(a), kb = KeyBytes<12>(b);
    const bool negA = ka[1] & 0x80, negB = kb[1] & 0x80;
    if (negA != negB)
        return negA ? -1 : 1;
    int r;
    if (ka[0] == kb[0])
        r = CompareBytes(std::span(ka).subspan(2, 8), std::span(kb).subspan(2, 8));
    else if (IsMdxZero(ka))
        r = -1;
    else if (IsMdxZero(kb))
        r = 1;
    else
        r = Sign(int(ka[0]) - int(kb[0]));
    return negA ? -r : r;
}

} // namespace

int CompareIndexKeys(TIndexKeyKind kind, std::span<const uint8_t> a, std::span<const uint8_t> b,
                     bool descending) {
    int r;
    switch (kind) {
    case TIndexKeyKind::ikNdxNumeric:
        r = CompareDoubles(a, b);
        break;
    case TIndexKeyKind::ikMdxNumeric:
        r = CompareMdxNumbers(a, b);
        break;
    default:
        r = CompareBytes(a, b);
        break;
    }
    return descending ? -r : r;
}

TCollationStatus LookupCollation(int languageId) {
    if (languageId == 0)
        return TCollationStatus::csBinary;
    // The cast keeps the low 8 bits, so 0x101 is looked up as driver 1; the range test below still
    // reports it as csUnknown.
    const int codePage = LangId_To_CodePage(uint8_t(languageId));
    if (languageId > 0xFF || codePage == 0)
        return TCollationStatus::csUnknown;
    return IsCodePageInstalled(codePage) ? TCollationStatus::csAvailable
                                         : TCollationStatus::csNotAvailable;
}

} // namespace qx
