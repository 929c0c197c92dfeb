// Pixel images: 8-bit RGBA storage, PNG reading and writing, 16-bit colour access and
// alpha blending. Pictures of image elements, check boxes and PDF image objects use it.
#pragma once

#include "core/exception.h"
#include "core/stream.h"
#include "core/types.h"

#include <cstdint>
#include <span>
#include <string>

namespace qx {

// Raised for undecodable or hostile PNG data and for pixel access outside the image.
QX_DECLARE_EXCEPTION(EImageError, Exception);

// A colour with four 16-bit channels; alpha 65535 is opaque, 0 fully transparent.
struct TPixelColor {
    uint16_t Red = 0;
    uint16_t Green = 0;
    uint16_t Blue = 0;
    uint16_t Alpha = 65535;

    bool operator==(const TPixelColor &) const = default;
};

constexpr TPixelColor colBlack{0, 0, 0, 65535};
constexpr TPixelColor colWhite{65535, 65535, 65535, 65535};
constexpr TPixelColor colTransparent{0, 0, 0, 0};

// Channel conversions between the 16-bit colour and the 8-bit storage (0xFF <-> 0xFFFF).
constexpr uint16_t Channel8To16(uint8_t v) {
    return uint16_t(v * 257);
}
constexpr uint8_t Channel16To8(uint16_t v) {
    return uint8_t((uint32_t(v) * 255 + 32767) / 65535);
}

// `color` composited over `background` by the colour's alpha (Porter-Duff "over").
TPixelColor AlphaBlend(const TPixelColor &color, const TPixelColor &background);

// Largest width or height a PNG may declare; larger files are refused before allocation.
constexpr int cMaxImageDimension = 16384;
constexpr uint64_t cMaxImagePixels = uint64_t(1) << 25;

class TPixelImage {
public:
    TPixelImage() = default;
    TPixelImage(int width, int height); // transparent black pixels

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    // Resizes and clears every pixel to transparent black. EImageError for negative sizes.
    void SetSize(int width, int height);

    // EImageError "Pixel (%d,%d) outside the image" when (x, y) is not inside.
    TPixelColor Colors(int x, int y) const;
    void SetColors(int x, int y, const TPixelColor &color);
    void Fill(const TPixelColor &color);
    // Replaces every pixel by itself blended over `background`.
    void BlendOver(const TPixelColor &background);

    // Raw storage: rows from the top, 4 bytes R, G, B, A per pixel, no row padding.
    const TBytes &Data() const { return FData; }
    const uint8_t *Scanline(int y) const;
    uint8_t *Scanline(int y);

    // Same size and the same bytes in every pixel.
    bool operator==(const TPixelImage &other) const;

    // PNG of any colour type and depth (palette, grey, 16-bit, interlaced) read into RGBA.
    // Raises EImageError "Invalid PNG image: %s" for data that is not a sound PNG.
    void LoadFromBytes(std::span<const uint8_t> data);
    void LoadFromStream(TStream &stream); // from the current position to the end
    void LoadFromFile(const std::string &fileName);

    // Writes an 8-bit RGBA PNG (never a palette image).
    TBytes SaveToBytes() const;
    void SaveToStream(TStream &stream) const;
    void SaveToFile(const std::string &fileName) const;

private:
    size_t Index(int x, int y) const;

    int FWidth = 0;
    int FHeight = 0;
    TBytes FData;
};

} // namespace qx
