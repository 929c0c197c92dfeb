// Builds PNG files chunk by chunk (unfiltered rows), for colour types and damage that the
// PNG writer under test never produces.
#pragma once

#include "core/types.h"

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qx::test {

// Header, Image, Chunk and End append to FData and return the builder, so a file is written as one
// chain. The chunks land in the order of the calls; a readable file needs Header first and End
// last. Rows are not compared with the header, which leaves room for deliberately inconsistent
// images.
class PngBuilder {
public:
    PngBuilder() { FData = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }

    PngBuilder &Header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType,
                       uint8_t interlace = 0) {
        TBytes b;
        Put32(b, width);
        Put32(b, height);
        // The two zeros are the compression and filter methods, for which PNG defines only the
        // value 0. With width and height this makes the 13 bytes of the header chunk.
        b.insert(b.end(), {depth, colorType, 0, 0, interlace});
        return Chunk("IHDR", b);
    }
    // rows: each row's bytes without the filter byte.
    PngBuilder &Image(const std::vector<TBytes> &rows) {
        TBytes raw;
        for (const TBytes &row : rows) {
            // PNG puts a filter type before each row; 0 means that the bytes are stored unchanged.
            raw.push_back(0);
            raw.insert(raw.end(), row.begin(), row.end());
        }
        // The variable holds the buffer's capacity going in and the compressed length coming out,
        // hence the second resize.
        uLongf size = compressBound(uLong(raw.size()));
        TBytes z(size);
        compress(z.data(), &size, raw.data(), uLong(raw.size()));
        z.resize(size);
        return Chunk("IDAT", z);
    }
    PngBuilder &Chunk(const std::string &type, const TBytes &body) {
        Put32(FData, uint32_t(body.size()));
        TBytes typed(type.begin(), type.end());
        typed.insert(typed.end(), body.begin(), body.end());
        FData.insert(FData.end(), typed.begin(), typed.end());
        // The checksum covers the type and the body but not the length, so those two are joined in
        // a buffer of their own first.
        Put32(FData, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
        return *this;
    }
    PngBuilder &End() { return Chunk("IEND", {}); }
    const TBytes &Data() const { return FData; }

private:
    static void Put32(TBytes &b, uint32_t v) {
        // PNG numbers are big-endian: 258 is stored as 00 00 01 02.
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(uint8_t(v >> s));
    }
    TBytes FData;
};

} // namespace qx::test
