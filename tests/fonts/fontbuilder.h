// Builds tiny font files byte by byte, for cases no real font shows (odd cmap segments,
// damaged directories, version numbers).
#pragma once

#include "core/types.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qx::test {

// Append-only buffer for big-endian font data. Each writer returns the object, so a table can be
// written as one chain in field order.
class Bytes {
public:
    Bytes &U8(uint8_t v) {
        FData.push_back(v);
        return *this;
    }
    // High byte first, as font files store numbers: 0x1234 becomes 12 34. I16 and U32 are built on
    // this, so the byte order is decided here alone.
    Bytes &U16(uint16_t v) { return U8(uint8_t(v >> 8)).U8(uint8_t(v)); }
    Bytes &I16(int16_t v) { return U16(uint16_t(v)); }
    Bytes &U32(uint32_t v) { return U16(uint16_t(v >> 16)).U16(uint16_t(v)); }
    Bytes &Zeros(size_t n) {
        FData.insert(FData.end(), n, 0);
        return *this;
    }
    Bytes &Text16(const std::u16string &s) {
        for (char16_t c : s)
            U16(uint16_t(c));
        return *this;
    }
    const TBytes &Data() const { return FData; }
    size_t Size() const { return FData.size(); }

private:
    TBytes FData;
};

// A font file of the given tables (directory in tag order, bodies 4-byte aligned).
inline TBytes MakeFont(const std::map<std::string, TBytes> &tables) {
    Bytes out;
    out.U32(0x00010000).U16(uint16_t(tables.size())).U16(0).U16(0).U16(0);
    // Bodies begin right after the 12-byte header and one 16-byte record per table, so two tables
    // put the first body at offset 44.
    uint32_t offset = uint32_t(12 + 16 * tables.size());
    for (const auto &[tag, body] : tables) {
        for (char c : tag)
            out.U8(uint8_t(c));
        // The checksum field stays 0. The length is the unpadded one, while the offset moves on by
        // the padded size: a 5-byte body takes 8 bytes.
        out.U32(0).U32(offset).U32(uint32_t(body.size()));
        offset += uint32_t((body.size() + 3) & ~size_t(3));
    }
    TBytes data = out.Data();
    for (const auto &[tag, body] : tables) {
        data.insert(data.end(), body.begin(), body.end());
        data.insert(data.end(), ((body.size() + 3) & ~size_t(3)) - body.size(), 0);
    }
    return data;
}

struct CmapSegment {
    uint16_t Start, End;
    int16_t Delta;
    uint16_t RangeOffset;
};

// A cmap with one (3,1) format-4 subtable.
inline TBytes MakeCmap(const std::vector<CmapSegment> &segments,
                       const std::vector<uint16_t> &glyphIds) {
    Bytes b;
    const uint16_t n = uint16_t(segments.size());
    b.U16(0).U16(1).U16(3).U16(1).U32(12);
    // The length covers 16 fixed bytes, 8 per segment and 2 per glyph id. No closing 0xFFFF
    // segment is added, so a caller that wants one lists it last.
    b.U16(4).U16(uint16_t(16 + 8 * n + 2 * glyphIds.size())).U16(0).U16(uint16_t(2 * n));
    b.U16(0).U16(0).U16(0);
    for (const auto &s : segments)
        b.U16(s.End);
    b.U16(0);
    for (const auto &s : segments)
        b.U16(s.Start);
    for (const auto &s : segments)
        b.I16(s.Delta);
    for (const auto &s : segments)
        b.U16(s.RangeOffset);
    for (uint16_t g : glyphIds)
        b.U16(g);
    return b.Data();
}

} // namespace qx::test
