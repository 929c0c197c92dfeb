// One fuzz input for the pixel image: the bytes are read as a PNG; a picture that loads is
// probed, written again and must read back as the same pixels.
#pragma once

#include "core/image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace qx {

inline void RunPngImageInput(const uint8_t *data, size_t size) {
    TPixelImage img;
    try {
        img.LoadFromBytes(std::span<const uint8_t>(data, size));
    } catch (const EImageError &) {
        return;
    }
    if (img.Data().size() != size_t(img.Width()) * size_t(img.Height()) * 4)
        std::abort();
    if (img.Empty())
        return;
    img.Colors(img.Width() - 1, img.Height() - 1);
    TPixelImage back;
    back.LoadFromBytes(img.SaveToBytes());
    if (!(back == img))
        std::abort();
}

} // namespace qx
