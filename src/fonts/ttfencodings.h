// The named 8-bit encodings a TrueType font can be prepared for: per byte value the
// PostScript glyph name and the Unicode code point.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qx {

using TTTFEncodingNames = std::array<const char *, 256>; // ".notdef" where unassigned
using TTTFEncodingCodes = std::array<int32_t, 256>;      // -1 where unassigned

// Index 0 means "no encoding"; 1 .. cTTFEncodingCount - 1 are the named encodings.
constexpr int cTTFEncodingCount = 21;

// Index of the encoding named name ("cp1252", "iso_8859_1", ..., ignoring case); 0 when unknown.
int GetEncoding(std::string_view name);
// Name of encoding index ("" for 0 or out of range).
std::string_view GetEncodingName(int index);
// The two tables of an encoding; false (and null tables) for index 0 or out of range.
bool GetEncodingTables(int index, const TTTFEncodingNames *&names, const TTTFEncodingCodes *&codes);

} // namespace qx
