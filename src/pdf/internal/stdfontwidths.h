// Width tables of the standard PDF fonts (generated source: stdfontwidths.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace qx {

struct TStdFontWidthTable {
    const char *Name; // "Courier" stands for all four Courier faces
    std::array<int32_t, 256> Widths;
};

extern const TStdFontWidthTable cStdFontWidthTables[];
extern const size_t cStdFontWidthTableCount;

} // namespace qx
