// Image entries: RGB samples, blending over white, soft masks, compression, reuse, and the
// XObjects of the written file, read back with poppler.
#include "pdftest.h"

#include "pdf/internal/compress.h"

#include <zlib.h>

#include <fstream>
#include <sstream>

namespace qx {
namespace {

using test::TestDocument;

TPixelImage Solid(int w, int h, TPixelColor c) {
    TPixelImage img(w, h);
    img.Fill(c);
    return img;
}

// The 16 spare bytes let a stream that is a little too long unpack, so that it shows up as a
// difference in content and not as a zlib error. The result is cut to the size really written.
TBytes Inflate(const TBytes &z, size_t expected) {
    TBytes out(expected + 16);
    uLongf size = uLongf(out.size());
    EXPECT_EQ(uncompress(out.data(), &size, z.data(), uLong(z.size())), Z_OK);
    out.resize(size);
    return out;
}

TEST(PDFImages, SamplesBlendOverWhite) {
    TPixelImage img(3, 1);
    // One opaque, one transparent and one half transparent pixel, so that each result below shows
    // all three cases.
    img.SetColors(0, 0, TPixelColor{65535, 0, 0, 65535});
    img.SetColors(1, 0, colTransparent);
    img.SetColors(2, 0, TPixelColor{0, 0, 0, 32768});
    TPDFImages images(nullptr);
    TPDFImageItem &item = images.AddImageItem();
    item.SetImage(&img);
    // Without options the samples are raw and blended over white: the transparent pixel turns
    // white, and half black gives 255 - 128 = 127.
    item.CreateStreamedData({});
    EXPECT_EQ(item.GetStreamed(), (TBytes{255, 0, 0, 255, 255, 255, 127, 127, 127}));
    EXPECT_FALSE(item.HasMask());
    EXPECT_EQ(item.Compression(), TPDFImageCompression::icNone);

    // Encoding again replaces the earlier samples. Colours are now left unblended, and alpha goes
    // to the mask, where 32768 becomes 128.
    item.CreateStreamedData({TPDFImageStreamOption::isoTransparent});
    EXPECT_EQ(item.GetStreamed(), (TBytes{255, 0, 0, 0, 0, 0, 0, 0, 0})); // own colours
    EXPECT_EQ(item.GetStreamedMask(), (TBytes{255, 0, 128}));

    // Compression alone brings the blending back, so the unpacked bytes equal those of the first
    // encoding.
    item.CreateStreamedData({TPDFImageStreamOption::isoCompressed});
    EXPECT_EQ(item.Compression(), TPDFImageCompression::icDeflate);
    EXPECT_EQ(Inflate(item.GetStreamed(), 9), (TBytes{255, 0, 0, 255, 255, 255, 127, 127, 127}));

    // Without a document both options apply.
    TPDFImageItem &fresh = images.AddImageItem();
    fresh.SetImage(&img);
    // Asking for the samples is enough to encode them; no call of CreateStreamedData is needed
    // before.
    fresh.GetStreamed();
    EXPECT_TRUE(fresh.HasMask());
    EXPECT_EQ(fresh.CompressionMask(), TPDFImageCompression::icDeflate);
}

TEST(PDFImages, OpaquePictureHasNoMaskAndNewPictureReencodes) {
    TPixelImage opaque = Solid(2, 2, colWhite);
    TPixelImage other = Solid(1, 1, colBlack);
    TPDFImages images(nullptr);
    TPDFImageItem &item = images.AddImageItem();
    item.SetImage(&opaque);
    // Transparency is asked for, but with every pixel opaque no mask is made. The samples are 2 *
    // 2 * 3 = 12 bytes.
    item.CreateStreamedData({TPDFImageStreamOption::isoTransparent});
    EXPECT_FALSE(item.HasMask());
    EXPECT_EQ(item.GetStreamed().size(), 12u);
    // A new picture makes the old samples invalid: the next GetStreamed returns the single black
    // pixel, not the 12 bytes from before.
    item.SetImage(&other);
    EXPECT_EQ(item.Width(), 1);
    EXPECT_EQ(Inflate(item.GetStreamed(), 3), (TBytes{0, 0, 0})); // both options by default
    // Clearing the picture must come after the GetStreamed above, which recorded the width.
    item.SetImage(nullptr);
    EXPECT_EQ(item.Width(), 1); // the size recorded at encoding
}

TEST(PDFImages, EqualityFindsReusableEntries) {
    TPixelImage a = Solid(4, 4, colBlack), same = Solid(4, 4, colBlack);
    TPixelImage alphaDiffers = Solid(4, 4, colBlack), otherSize = Solid(4, 5, colBlack);
    // The pixel stays black and loses its alpha alone, so a comparison of colours without alpha
    // would miss the difference.
    alphaDiffers.SetColors(3, 3, TPixelColor{0, 0, 0, 0});
    TPDFDocument doc;
    TPDFImageItem &item = doc.Images().AddImageItem();
    item.SetImage(&a);
    // The two pictures are separate objects with the same pixels, so equality goes by content and
    // not by address.
    EXPECT_TRUE(item.Equals(&same));
    EXPECT_FALSE(item.Equals(&alphaDiffers));
    EXPECT_FALSE(item.Equals(&otherSize));
    EXPECT_FALSE(item.Equals(nullptr));
    EXPECT_EQ(doc.Images().IndexOfEqual(&same), 0);
    EXPECT_EQ(doc.Images().IndexOfEqual(&alphaDiffers), -1);
}

TEST(PDFImages, OwnedPicturesAreFreedWithTheEntry) {
    TPDFDocument doc;
    TPDFImageItem &item = doc.Images().AddImageItem();
    item.SetImage(new TPixelImage(2, 2));
    // The entry takes over the picture allocated above. The other tests leave this flag alone, as
    // their pictures are local variables that must not be deleted.
    item.OwnsImage = true;
    doc.Reset(); // the sanitizer build reports a leak if the picture stays
    EXPECT_EQ(doc.Images().Count(), 0);
}

TEST(PDFImages, ImageObjectsInTheFile) {
    TestDocument t({TPDFOption::poNoTrailerID});
    TPixelImage plain = Solid(64, 32, TPixelColor{0, 65535, 0, 65535});
    t.Doc.Images().AddImageItem().SetImage(&plain);
    t.Page->DrawImage(0, 0, 64, 32, 0);
    // The second page draws no image, which lets the test check that the picture is listed just
    // where it is used.
    TPDFPage *textOnly = t.Doc.Pages().AddPage();
    t.Section->AddPage(textOnly);
    const std::string pdf = t.Save();
    // 5 page, 6 contents, 7 second page, 8 contents, 9 the image.
    EXPECT_NE(pdf.find("/ProcSet [/PDF /Text /ImageC]\r\n/XObject <<\r\n/I0 9 0 R\r\n>>"),
              std::string::npos);
    // The text between these two object headers is the dictionary of the second page.
    const size_t second = pdf.find("7 0 obj"), after = pdf.find("8 0 obj");
    EXPECT_EQ(pdf.substr(second, after - second).find("XObject"), std::string::npos);
    // The length is 64 * 32 * 3 = 6144, the raw RGB samples, as this document doesn't ask for
    // compression.
    EXPECT_NE(pdf.find("9 0 obj\r\n<<\r\n/Type /XObject\r\n/Subtype /Image\r\n/Width 64\r\n"
                       "/Height 32\r\n/ColorSpace /DeviceRGB\r\n/BitsPerComponent 8\r\n"
                       "/Name /I0\r\n/Length 6144\r\n>>\r\nstream\r\n"),
              std::string::npos);
}

TEST(PDFImages, MaskedAndCompressedImageReadsBack) {
    TestDocument t({TPDFOption::poNoTrailerID, TPDFOption::poCompressImages,
                    TPDFOption::poUseImageTransparency});
    TPixelImage red = Solid(8, 8, TPixelColor{65535, 0, 0, 65535});
    // A single transparent pixel is enough to give the red picture a mask. The blue one is opaque
    // and gets none, which is why the objects are numbered 7, 8 and 9.
    red.SetColors(0, 0, colTransparent);
    TPixelImage blue = Solid(8, 8, TPixelColor{0, 0, 65535, 65535});
    t.Doc.Images().AddImageItem().SetImage(&red);
    t.Doc.Images().AddImageItem().SetImage(&blue);
    // Each picture fills half the height of an A4 page, 842 / 2 = 421 points, with image 0 below
    // and image 1 above.
    t.Page->DrawImage(0, 0, 595, 421, 0);
    t.Page->DrawImage(0, 421, 595, 421, 1);
    const std::string pdf = t.Save();
    // 7 image 0, 8 its mask, 9 image 1.
    EXPECT_NE(pdf.find("/Name /I0\r\n/SMask 8 0 R\r\n/Length "), std::string::npos);
    EXPECT_NE(
        pdf.find("8 0 obj\r\n<<\r\n/Type /XObject\r\n/Subtype /Image\r\n/Width 8\r\n"
                 "/Height 8\r\n/ColorSpace /DeviceGray\r\n/BitsPerComponent 8\r\n/Name /M0\r\n"
                 "/Length "),
        std::string::npos);
    EXPECT_NE(pdf.find("/Filter /FlateDecode\r\n>>\r\nstream\r\n"), std::string::npos);
    EXPECT_NE(pdf.find("/XObject <<\r\n/I0 7 0 R\r\n/I1 9 0 R\r\n>>"), std::string::npos);
    const std::string path = test::TempPath("images.pdf");
    // The stream is a temporary and closes here, before the outside tools open the file.
    TFileStream(path, fmCreate).WriteString(pdf);
    EXPECT_EQ(test::QpdfProblems(path), "");

    if (test::ToolAvailable("pdfimages")) {
        // The listing is matched with its column spacing: width, height, colour, components, bits
        // and encoding.
        const std::string list = test::RunCommand("pdfimages -list '" + path + "'").Output;
        EXPECT_NE(list.find("image       8     8  rgb     3   8  image"), std::string::npos)
            << list;
        EXPECT_NE(list.find("smask       8     8  gray    1   8  image"), std::string::npos)
            << list;
    }
    QX_REQUIRE_TOOL("pdftoppm");
    // 10 dpi: top half blue, bottom half red (images are placed from the bottom-left).
    const std::string ppm = test::TempPath("images");
    // With -singlefile the output name gets no page number, so the result is the given name plus
    // .ppm.
    ASSERT_EQ(test::RunCommand("pdftoppm -r 10 -singlefile '" + path + "' '" + ppm + "'").Status,
              0);
    std::ifstream in(ppm + ".ppm", std::ios::binary);
    std::string magic;
    int w, h, max;
    in >> magic >> w >> h >> max;
    // One whitespace character separates the header from the samples. It has to be skipped, or all
    // the bytes read would be shifted by one.
    in.get();
    std::vector<unsigned char> px(size_t(w * h * 3));
    in.read(reinterpret_cast<char *>(px.data()), std::streamsize(px.size()));
    // Rows are stored from the top with three bytes per pixel, so y = h / 4 lies in the upper half
    // of the page.
    auto at = [&](int x, int y) {
        const size_t i = size_t((y * w + x) * 3);
        return std::vector<int>{px[i], px[i + 1], px[i + 2]};
    };
    EXPECT_EQ(magic, "P6");
    // Both points are in the middle of a picture, away from the seam between them and from the one
    // transparent pixel.
    EXPECT_EQ(at(w / 2, h / 4), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(at(w / 2, 3 * h / 4), (std::vector<int>{255, 0, 0}));
}

} // namespace
} // namespace qx
