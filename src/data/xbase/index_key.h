// Key order of dBase index files and the collations that language drivers select.
#pragma once

#include <cstdint>
#include <span>

namespace qx {

enum class TIndexKeyKind {
    ikCharacter,  // key-length bytes of text, through the collation
    ikNdxNumeric, // 8-byte little-endian double (single-key files)
    ikMdxNumeric  // 12-byte decimal: exponent byte, sign in bit 7 of byte 1, packed digits
};

// <0, 0 or >0. Character keys compare byte-wise over the shorter span, then by length
// (binary collation); unordered doubles compare equal. descending negates the result.
int CompareIndexKeys(TIndexKeyKind kind, std::span<const uint8_t> a, std::span<const uint8_t> b,
                     bool descending = false);

enum class TCollationStatus {
    csBinary,      // no language driver: plain byte order
    csAvailable,   // a known driver whose code page this host can convert
    csUnknown,     // a driver ID the engine has no entry for
    csNotAvailable // a known driver whose code page this host lacks
};

// The collation registered for a language driver ID. No sort tables are shipped, so an
// available collation orders keys by the bytes of its code page.
TCollationStatus LookupCollation(int languageId);

} // namespace qx
