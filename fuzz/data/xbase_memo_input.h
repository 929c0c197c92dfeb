// One fuzz input for the memo reader: byte 0 picks the format (dBase III, dBase IV, FoxPro),
// bytes 1 to 4 the block to read (little-endian); the rest is the memo file.
#pragma once

#include "core/exception.h"
#include "data/xbase/memo.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qx::fuzz {

inline void RunMemoInput(const uint8_t *data, size_t size) {
    if (size < 5)
        return;
    std::unique_ptr<TMemoFile> memo;
    switch (data[0] % 3) {
    case 0:
        memo = std::make_unique<TDbaseMemoFile>(TXBaseVersion::xBaseIII);
        break;
    case 1:
        memo = std::make_unique<TDbaseMemoFile>(TXBaseVersion::xBaseIV);
        break;
    default:
        memo = std::make_unique<TFoxProMemoFile>(TXBaseVersion::xVisualFoxPro);
        break;
    }
    const int64_t block = int64_t(uint32_t(data[1]) | (uint32_t(data[2]) << 8) |
                                  (uint32_t(data[3]) << 16) | (uint32_t(data[4]) << 24));
    memo->SetMode(TPagedFileMode::pfMemoryOpen);
    memo->SetMemoryStream(std::make_unique<TMemoryStream>(TBytes(data + 5, data + size)));
    try {
        memo->Open();
        TMemoryStream out;
        memo->ReadMemo(block, out);
        memo->ReadMemo(block + 1, out);
        if (out.Size() > 0 && out.Size() < 4096) {
            int64_t written = 0;
            memo->WriteMemo(written, 0, out);
            TMemoryStream back;
            memo->ReadMemo(written, back);
        }
    } catch (const Exception &) {
    }
}

} // namespace qx::fuzz
