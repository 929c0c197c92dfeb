// The pixel image: storage, colours, blending, PNG reading of every colour type, writing,
// and refusal of damaged files.
#include "pngbuilder.h"

#include "../../fuzz/image/png_image_input.h"

#include "core/fileutils.h"
#include "core/image.h"
#include "support/expect_throw_msg.h"
#include "support/fuzz_replay.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qx {
namespace {

using test::PngBuilder;

TEST(PixelImage, PixelsAndColours) {
    TPixelImage img(3, 2);
    EXPECT_EQ(img.Colors(2, 1), colTransparent);
    // Green doesn't come back as it was set: 32768 is stored as 128, and widening gives 128 * 257
    // = 32896.
    img.SetColors(1, 0, TPixelColor{65535, 32768, 0, 65535});
    EXPECT_EQ(img.Colors(1, 0), (TPixelColor{65535, 32896, 0, 65535})); // 8-bit storage
    // A pixel takes four bytes in the order red, green, blue, alpha, so bytes 4 and 5 are the red
    // and green of pixel 1.
    EXPECT_EQ(img.Scanline(0)[4], 255);
    EXPECT_EQ(img.Scanline(0)[5], 128);
    // The width is 3, so x = 3 is the first column outside. The message names the coordinates as
    // they were passed, negative ones included.
    EXPECT_THROW_MSG(img.Colors(3, 0), EImageError, "Pixel (3,0) outside the image");
    EXPECT_THROW_MSG(img.SetColors(0, -1, colWhite), EImageError, "Pixel (0,-1) outside the image");
    img.Fill(colWhite);
    EXPECT_EQ(img.Colors(0, 1), colWhite);
    // Widening to 16 bits and narrowing again must give the same value, or pixels would drift each
    // time they are read and written back.
    for (int v : {0, 1, 127, 128, 255})
        EXPECT_EQ(Channel16To8(Channel8To16(uint8_t(v))), v);
}

TEST(PixelImage, AlphaBlending) {
    // Red is full in both layers and stays full. Green comes from the white below alone, about
    // 65535 * (1 - 0.5) = 32767, with one step allowed for rounding.
    const TPixelColor halfRed{65535, 0, 0, 32768};
    const TPixelColor over = AlphaBlend(halfRed, colWhite);
    EXPECT_EQ(over.Red, 65535);
    EXPECT_NEAR(over.Green, 32767, 1);
    EXPECT_EQ(over.Alpha, 65535);
    EXPECT_EQ(AlphaBlend(colTransparent, colBlack), colBlack);
    EXPECT_EQ(AlphaBlend(colBlack, colWhite), colBlack);
    // The combined alpha is zero here, so there is nothing to divide the colours by; the result
    // must still be plain transparent.
    EXPECT_EQ(AlphaBlend(colTransparent, colTransparent), colTransparent);
    TPixelImage img(1, 1);
    img.BlendOver(colWhite);
    EXPECT_EQ(img.Colors(0, 0), colWhite);
}

TEST(PixelImage, PngRoundTrip) {
    TPixelImage img(5, 3);
    // The factors keep each channel within 16 bits: red reaches 52000, green 60000, and alpha
    // falls to 25535. Setting a pixel already reduces it to 8 bits, so the image read back can be
    // compared exactly.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            img.SetColors(x, y,
                          TPixelColor{uint16_t(x * 13000), uint16_t(y * 30000), 4000,
                                      uint16_t(65535 - x * 10000)});
    const TBytes png = img.SaveToBytes();
    ASSERT_GT(png.size(), 8u);
    // Offset 25 is 8 bytes of signature, 8 of chunk length and type, 8 of width and height, and 1
    // of bit depth.
    EXPECT_EQ(png[25], 6); // colour type RGBA, no palette
    TPixelImage back;
    back.LoadFromBytes(png);
    EXPECT_TRUE(back == img);
    const std::string path =
        (std::filesystem::temp_directory_path() / "qx_pixelimage_roundtrip.png").string();
    img.SaveToFile(path);
    TPixelImage fromFile;
    fromFile.LoadFromFile(path);
    EXPECT_TRUE(fromFile == img);
    std::filesystem::remove(path);
    // An image without pixels can't be written, as PNG has no zero width or height.
    EXPECT_THROW(TPixelImage().SaveToBytes(), EImageError);
}

struct DecodeCase {
    const char *Name;
    TBytes Png;
    // The number of entries must equal width times height; the test checks this before it
    // compares.
    std::vector<TPixelColor> Expected; // row-major pixels
};

// Takes 8-bit values and widens them as the image does when it is read, so that expected colours
// compare exactly.
TPixelColor Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return {Channel8To16(r), Channel8To16(g), Channel8To16(b), Channel8To16(a)};
}

TEST(PixelImage, DecodesEveryColourType) {
    // The palette case gives two alpha values for three colours, and the third stays opaque. In
    // the 1-bit case 0xA0 is 1010 0000: the first three bits give white, black, white, and the
    // rest is padding. In the 16-bit case 0x1234 becomes 0x12, and 0x0001 becomes 0. The
    // transparent colour is given as 16-bit pairs, 1, 2, 3; the second pixel differs from it in
    // blue alone and stays opaque.
    const DecodeCase cases[] = {
        {"palette with transparency",
         PngBuilder()
             .Header(3, 1, 8, 3)
             .Chunk("PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255})
             .Chunk("tRNS", {255, 0})
             .Image({{0, 1, 2}})
             .End()
             .Data(),
         {Rgba(255, 0, 0), Rgba(0, 255, 0, 0), Rgba(0, 0, 255)}},
        {"grey 1-bit",
         PngBuilder().Header(3, 1, 1, 0).Image({{0xA0}}).End().Data(),
         {Rgba(255, 255, 255), Rgba(0, 0, 0), Rgba(255, 255, 255)}},
        {"grey and alpha",
         PngBuilder().Header(2, 1, 8, 4).Image({{10, 255, 200, 0}}).End().Data(),
         {Rgba(10, 10, 10), Rgba(200, 200, 200, 0)}},
        {"16-bit RGB keeps the high bytes",
         PngBuilder()
             .Header(1, 2, 16, 2)
             .Image({{0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}, {0, 1, 0, 2, 0, 3}})
             .End()
             .Data(),
         {Rgba(0x12, 0xAB, 0xFF), Rgba(0, 0, 0)}},
        {"RGB with a transparent colour",
         PngBuilder()
             .Header(2, 1, 8, 2)
             .Chunk("tRNS", {0, 1, 0, 2, 0, 3})
             .Image({{1, 2, 3, 1, 2, 4}})
             .End()
             .Data(),
         {Rgba(1, 2, 3, 0), Rgba(1, 2, 4)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TPixelImage img;
        img.LoadFromBytes(c.Png);
        // Has to stop the test on a wrong size, since the loop below works out its coordinates
        // from the width.
        ASSERT_EQ(size_t(img.Width() * img.Height()), c.Expected.size());
        for (size_t i = 0; i < c.Expected.size(); ++i)
            EXPECT_EQ(img.Colors(int(i) % img.Width(), int(i) / img.Width()), c.Expected[i]) << i;
    }
}

TEST(PixelImage, DecodesInterlacedFiles) {
    // Adam7 of a 1x1 image is a single pass with one row.
    TPixelImage img;
    // The last argument of Header turns interlacing on.
    img.LoadFromBytes(PngBuilder().Header(1, 1, 8, 2, 1).Image({{9, 8, 7}}).End().Data());
    EXPECT_EQ(img.Colors(0, 0), Rgba(9, 8, 7));
}

TEST(PixelImage, RefusesDamagedFiles) {
    // A valid file, from which the truncated and bad checksum cases are made, so that they differ
    // from it by that one damage.
    const TBytes good = PngBuilder()
                            .Header(2, 2, 8, 2)
                            .Image({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 1, 2, 3}})
                            .End()
                            .Data();
    TBytes badCrc = good;
    // The 13 data bytes of IHDR occupy 16 to 28 and its checksum 29 to 32.
    badCrc[30] ^= 0xFF; // inside the IHDR checksum
    // 16000 by 16000 is 256 million pixels, declared in the header with no image data behind it.
    // Bit depth 7 is one that PNG doesn't have.
    const struct {
        const char *Name;
        TBytes Data;
    } cases[] = {
        {"empty", {}},
        {"not a PNG", TBytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
        {"truncated", TBytes(good.begin(), good.begin() + long(good.size() / 2))},
        {"bad checksum", badCrc},
        {"too wide", PngBuilder().Header(100000, 1, 8, 2).Image({{0, 0, 0}}).End().Data()},
        {"too many pixels", PngBuilder().Header(16000, 16000, 8, 2).End().Data()},
        {"missing image data", PngBuilder().Header(1, 1, 8, 2).End().Data()},
        {"bad bit depth", PngBuilder().Header(1, 1, 7, 2).Image({{0}}).End().Data()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TPixelImage img;
        // The error is caught by hand because the text after the common prefix may differ from
        // case to case. An exception of another type isn't caught here and fails the test.
        try {
            img.LoadFromBytes(c.Data);
            ADD_FAILURE() << "no error";
        } catch (const EImageError &e) {
            EXPECT_EQ(std::string(e.what()).rfind("Invalid PNG image: ", 0), 0u) << e.what();
        }
    }
}

TEST(PixelImage, FuzzRegressionsReplay) {
    // Feeds the saved inputs to the function from the fuzz directory, so an input once found there
    // is checked in the normal test run as well.
    test_support::ReplayRegressionInputs("png_image", RunPngImageInput);
}

} // namespace
} // namespace qx
