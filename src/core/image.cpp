/*
 * Keeps a picture as one array of 8-bit RGBA rows and converts it to and from PNG with libpng.
 * Access by coordinates goes through Index, which checks the bounds, and colours are widened to 16
 * bits per channel on the way out and narrowed on the way in. Loading passes from file to stream
 * to bytes to DecodePng; saving takes the mirror path through EncodePng. An error inside libpng
 * jumps back into those two functions, which free the libpng structures and return false, and the
 * calling method then throws EImageError with the message kept in PngContext.
 */
#include "core/image.h"

#include "core/bytes.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace qx {

TPixelColor AlphaBlend(const TPixelColor &color, const TPixelColor &background) {
    if (color.Alpha == 65535)
        return color;
    const double a = color.Alpha / 65535.0;
    // The background shows only through what the colour leaves uncovered. White with alpha 32768
    // over opaque black gives a of about 0.5, b the rest, and channels of 32768 at full alpha.
    const double b = background.Alpha / 65535.0 * (1.0 - a);
    const double outAlpha = a + b;
    // Both sides are fully transparent; this also keeps the division in mix away from zero.
    if (outAlpha <= 0)
        return colTransparent;
    auto mix = [&](uint16_t fg, uint16_t bg) {
        // Channels are stored without their alpha multiplied in, so the weighted sum is divided by
        // the resulting alpha.
        return uint16_t(std::lround((fg * a + bg * b) / outAlpha));
    };
    return TPixelColor{mix(color.Red, background.Red), mix(color.Green, background.Green),
                       mix(color.Blue, background.Blue), uint16_t(std::lround(outAlpha * 65535))};
}

TPixelImage::TPixelImage(int width, int height) {
    SetSize(width, height);
}

void TPixelImage::SetSize(int width, int height) {
    if (width < 0 || height < 0)
        throw EImageError(Format("Invalid image size %dx%d", width, height));
    FWidth = width;
    FHeight = height;
    // Widening before the multiplication matters: 50000 x 50000 pixels would already overflow an
    // int.
    FData.assign(size_t(width) * size_t(height) * 4, 0);
}

size_t TPixelImage::Index(int x, int y) const {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
        throw EImageError(Format("Pixel (%d,%d) outside the image", x, y));
    // In an image 3 pixels wide, pixel (1,2) starts at byte (2 * 3 + 1) * 4 = 28.
    return (size_t(y) * size_t(FWidth) + size_t(x)) * 4;
}

TPixelColor TPixelImage::Colors(int x, int y) const {
    const uint8_t *p = &FData[Index(x, y)];
    return TPixelColor{Channel8To16(p[0]), Channel8To16(p[1]), Channel8To16(p[2]),
                       Channel8To16(p[3])};
}

// Storage keeps 8 bits per channel, so a colour may read back slightly changed: 32768 is stored as
// 128 and returns as 32896.
void TPixelImage::SetColors(int x, int y, const TPixelColor &color) {
    uint8_t *p = &FData[Index(x, y)];
    p[0] = Channel16To8(color.Red);
    p[1] = Channel16To8(color.Green);
    p[2] = Channel16To8(color.Blue);
    p[3] = Channel16To8(color.Alpha);
}

void TPixelImage::Fill(const TPixelColor &color) {
    const uint8_t px[4] = {Channel16To8(color.Red), Channel16To8(color.Green),
                           Channel16To8(color.Blue), Channel16To8(color.Alpha)};
    for (size_t i = 0; i < FData.size(); i += 4)
        std::memcpy(&FData[i], px, 4);
}

void TPixelImage::BlendOver(const TPixelColor &background) {
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x)
            SetColors(x, y, AlphaBlend(Colors(x, y), background));
}

// Throws for a row outside the image, and for any row when the width is 0. The pointer lasts until
// SetSize or a load replaces the storage.
const uint8_t *TPixelImage::Scanline(int y) const {
    return &FData[Index(0, y)];
}
uint8_t *TPixelImage::Scanline(int y) {
    return &FData[Index(0, y)];
}

bool TPixelImage::operator==(const TPixelImage &other) const {
    // The sizes must be compared too, since 2x3 and 3x2 images hold equally many bytes.
    return FWidth == other.FWidth && FHeight == other.FHeight && FData == other.FData;
}

namespace {

// libpng reports errors by longjmp; the message is kept here for the exception raised after.
struct PngContext {
    ByteCursor Input;
    TBytes *Output = nullptr;
    // The row buffer lives here and not in DecodePng, where a longjmp would skip its destructor.
    std::vector<uint8_t> Row;
    char Message[256] = {};
};

// libpng requires that an error handler never returns. The message is copied first, cut to the
// buffer if longer.
void OnPngError(png_structp png, png_const_charp message) {
    auto *ctx = static_cast<PngContext *>(png_get_error_ptr(png));
    std::snprintf(ctx->Message, sizeof ctx->Message, "%s", message ? message : "unknown error");
    png_longjmp(png, 1);
}

// Drops warnings, which libpng would otherwise print to the error output.
void OnPngWarning(png_structp, png_const_charp) {}

void OnPngRead(png_structp png, png_bytep out, png_size_t count) {
    auto *ctx = static_cast<PngContext *>(png_get_io_ptr(png));
    // png_error does not return; control lands at the setjmp in DecodePng.
    if (!ctx->Input.ReadBytes(out, count))
        png_error(png, "unexpected end of data");
}

void OnPngWrite(png_structp png, png_bytep data, png_size_t count) {
    auto *ctx = static_cast<PngContext *>(png_get_io_ptr(png));
    ctx->Output->insert(ctx->Output->end(), data, data + count);
}

// Nothing to flush for output in memory, but a null handler would make libpng use its own, which
// expects a FILE.
void OnPngFlush(png_structp) {}

// Decodes into `pixels` (RGBA rows). Returns false with ctx.Message set on failure. No C++
// object with a destructor lives in this frame across setjmp, apart from those owned by
// the caller.
bool DecodePng(PngContext &ctx, std::vector<uint8_t> &pixels, std::vector<png_bytep> &rows,
               png_uint_32 &width, png_uint_32 &height) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, OnPngError, OnPngWarning);
    if (!png) {
        std::snprintf(ctx.Message, sizeof ctx.Message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 on the first pass and nonzero when an error jumps back, so each libpng call
    // below that fails ends in this cleanup. It has to stand before those calls.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, &ctx, OnPngRead);
    png_set_user_limits(png, cMaxImageDimension, cMaxImageDimension);
    png_set_chunk_malloc_max(png, 64u << 20);
    // Text, profiles and other ancillary data play no part in the pixels: skipped unread,
    // so that a chunk declaring a huge length costs no memory.
    static const png_byte cIgnored[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0tIME\0pHYs\0"
                                       "sBIT\0hIST\0bKGD\0";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    // Each name takes 5 bytes with its zero, so the 56 bytes of the array give 11 names. tRNS is
    // not among them because transparency is needed below.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, cIgnored, int(sizeof cIgnored / 5));
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    // The side limits alone would let 16384 x 16384 pass, which is 2^28 pixels; this bound of 2^25
    // keeps the decoded picture within 128 MB.
    if (uint64_t(width) * height > cMaxImagePixels)
        png_error(png, "image too large");
    const int colorType = png_get_color_type(png, info);
    // The requests from here on bring the various colour types to 8-bit RGBA. They take effect for
    // the row layout at png_read_update_info, so they must come before it.
    if (png_get_bit_depth(png, info) == 16)
        png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    // Adds opaque alpha to pictures that have none; rows that already carry alpha are left as they
    // are.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The buffers below are sized for 4 bytes a pixel, so any other row length would make libpng
    // write past them.
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        png_error(png, "unsupported pixel layout");
    const size_t rowBytes = size_t(width) * 4;
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
        // Row by row, so that a file whose data ends early never costs the full picture.
        std::vector<uint8_t> &row = ctx.Row;
        row.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, row.data(), nullptr);
            pixels.insert(pixels.end(), row.begin(), row.end());
        }
    } else {
        // Interlaced passes come back to the same rows, so the whole picture must be in memory.
        // The row pointers are taken after this resize, which may move the data.
        pixels.resize(rowBytes * height);
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = pixels.data() + size_t(y) * rowBytes;
        png_read_image(png, rows.data());
    }
    // Reads on to the end chunk, so a file cut off after its pixels is refused as well.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool EncodePng(PngContext &ctx, const uint8_t *pixels, int width, int height,
               std::vector<png_bytep> &rows) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, OnPngError, OnPngWarning);
    if (!png) {
        std::snprintf(ctx.Message, sizeof ctx.Message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &ctx, OnPngWrite, OnPngFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The vector belongs to the caller, so an error jump out of this function does not skip its
    // destructor.
    rows.resize(size_t(height));
    // The cast is there because libpng takes rows through non-const pointers; writing leaves the
    // pixels unchanged.
    for (int y = 0; y < height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(pixels + size_t(y) * size_t(width) * 4);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

// Decodes into local buffers and sets the members only after success, so a failed load leaves the
// old picture in place.
void TPixelImage::LoadFromBytes(std::span<const uint8_t> data) {
    PngContext ctx;
    ctx.Input = ByteCursor(data);
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    png_uint_32 width = 0, height = 0;
    if (!DecodePng(ctx, pixels, rows, width, height))
        throw EImageError(Format("Invalid PNG image: %s", ctx.Message));
    FWidth = int(width);
    FHeight = int(height);
    FData = std::move(pixels);
}

void TPixelImage::LoadFromStream(TStream &stream) {
    // A position beyond the end counts as nothing left to read.
    TBytes bytes(size_t(std::max<int64_t>(0, stream.Size() - stream.Position())));
    stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
    LoadFromBytes(bytes);
}

void TPixelImage::LoadFromFile(const std::string &fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyNone);
    LoadFromStream(file);
}

TBytes TPixelImage::SaveToBytes() const {
    // PNG does not allow a width or height of 0.
    if (Empty())
        throw EImageError("Cannot write an empty image as PNG");
    TBytes out;
    PngContext ctx;
    ctx.Output = &out;
    std::vector<png_bytep> rows;
    if (!EncodePng(ctx, FData.data(), FWidth, FHeight, rows))
        throw EImageError(Format("PNG encoding failed: %s", ctx.Message));
    return out;
}

void TPixelImage::SaveToStream(TStream &stream) const {
    // The picture is encoded completely first, so an encoding error leaves the stream untouched.
    const TBytes bytes = SaveToBytes();
    stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
}

void TPixelImage::SaveToFile(const std::string &fileName) const {
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

} // namespace qx
