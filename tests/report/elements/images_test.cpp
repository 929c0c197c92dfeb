/*
 * Checks the picture store of a report: how it numbers its items, decodes PNG streams, turns
 * pictures into 8-bit RGB samples over white, and writes and reads itself as JSON. The picture
 * tests draw a few pixels in memory, encode them and feed the bytes to AddFromStream, whose result
 * is a position in the store. A position shifts when an earlier item is deleted, while an ID stays
 * with its item, and the tests keep the two apart.
 */
#include "report/elements/images.h"

#include "report/design/streamer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace qx {
namespace {

TMemoryStream PngStream(const TPixelImage &image) {
    return TMemoryStream(image.SaveToBytes());
}

// 2 x 1: opaque red, then fully transparent.
TPixelImage RedAndClear() {
    TPixelImage image(2, 1);
    image.SetColors(0, 0, {65535, 0, 0, 65535});
    image.SetColors(1, 0, {0, 0, 0, 0});
    return image;
}

TEST(ReportImages, IdentifiersAreHandedOutInOrderAndNeverReused) {
    TQXReportImages images;
    EXPECT_EQ(images.AddImageItem()->ID(), 0);
    EXPECT_EQ(images.AddImageItem()->ID(), 1);
    EXPECT_EQ(images.AddImageItem()->ID(), 2);
    // Deleting position 0 shifts the rest down: ID 2 moves to position 1 and the new ID 3 lands at
    // 2. The counter runs on, even past Clear, so the last item gets 4.
    images.Delete(0);
    EXPECT_EQ(images.AddImageItem()->ID(), 3);
    EXPECT_EQ(images.GetIndexFromID(0), -1);
    EXPECT_EQ(images.GetIndexFromID(2), 1);
    EXPECT_EQ(images.GetIndexFromID(3), 2);
    EXPECT_EQ(images.GetIndexFromID(-1), -1);
    EXPECT_EQ(images.GetImageItemFromID(1), images.Images(0));
    EXPECT_EQ(images.GetImageItemFromID(7), nullptr);
    EXPECT_EQ(images.GetImageFromID(1), nullptr); // item without picture
    EXPECT_THROW(images.Images(3), EListError);
    images.Clear();
    EXPECT_EQ(images.AddImageItem()->ID(), 4);
}

TEST(ReportImages, StreamedSamplesAreBlendedOverWhite) {
    TQXReportImages images;
    TMemoryStream png = PngStream(RedAndClear());
    const int index = images.AddFromStream(png, true);
    EXPECT_EQ(index, 0);
    TQXReportImageItem *item = images.Images(index);
    ASSERT_NE(item->Image(), nullptr);
    // Three bytes per pixel, alpha dropped. The opaque red stays as it is; the clear pixel, though
    // black in its colour values, becomes white.
    EXPECT_EQ(item->GetStreamed(), (TBytes{0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(item->PixelWidth(), 2);
    EXPECT_EQ(item->PixelHeight(), 1);

    TMemoryStream out;
    EXPECT_EQ(item->WriteImageStream(out), 6u);
    EXPECT_EQ(out.Bytes(), item->GetStreamed());
}

TEST(ReportImages, HalfTransparentPixelAndRowOrder) {
    TPixelImage image(1, 2);
    image.SetColors(0, 0, {0, 0, 65535, 65535});
    // 32896 / 65535 is about 0.502, so over white 255 * (1 - 0.502) leaves about 127.
    image.SetColors(0, 1, {0, 0, 0, 32896}); // black at about half opacity
    TQXReportImages images;
    TMemoryStream png = PngStream(image);
    TQXReportImageItem *item = images.Images(images.AddFromStream(png, true));
    const TBytes &data = item->GetStreamed();
    ASSERT_EQ(data.size(), 6u);
    // Blue from row 0 comes first, which fixes both top-down rows and the red, green, blue order.
    EXPECT_EQ((TBytes{data[0], data[1], data[2]}), (TBytes{0, 0, 0xFF}));
    for (int i = 3; i < 6; ++i)
        EXPECT_NEAR(data[size_t(i)], 127, 1);
}

TEST(ReportImages, WithoutKeepOnlySamplesRemain) {
    TQXReportImages images;
    TMemoryStream png = PngStream(RedAndClear());
    TQXReportImageItem *item = images.Images(images.AddFromStream(png, false));
    EXPECT_EQ(item->Image(), nullptr);
    EXPECT_EQ(item->GetStreamed(), (TBytes{0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(item->PixelWidth(), 2);
}

TEST(ReportImages, UndecodableStreamFailsAndLeavesAnEmptyItem) {
    TQXReportImages images;
    TMemoryStream junk(TBytes{'n', 'o', 't', ' ', 'p', 'n', 'g'});
    EXPECT_THROW(images.AddFromStream(junk, true), EImageError);
    ASSERT_EQ(images.Count(), 1);
    EXPECT_EQ(images.Images(0)->Image(), nullptr);

    TMemoryStream empty;
    images.Images(0)->LoadPNGFromStream(&empty); // no error for an item
    EXPECT_EQ(images.Images(0)->Image(), nullptr);
    images.Images(0)->LoadPNGFromStream(nullptr);
}

TEST(ReportImages, SettingAPictureForgetsTheSamples) {
    TQXReportImages images;
    TQXReportImageItem *item = images.AddImageItem();
    item->SetImage(new TPixelImage(RedAndClear()));
    // Asks for the samples before the picture changes; had they been kept, the next picture would
    // still yield 6 bytes instead of 3 * 1 * 3 = 9.
    EXPECT_EQ(item->GetStreamed().size(), 6u);
    item->SetImage(new TPixelImage(3, 1));
    EXPECT_EQ(item->GetStreamed().size(), 9u);
}

TEST(ReportImages, DesignRoundTrip) {
    TQXReportImages images;
    TMemoryStream png = PngStream(RedAndClear());
    images.AddFromStream(png, true);
    images.AddImageItem(); // without picture: an empty object

    TQXReportJSONStreamer writer(nullptr);
    writer.PushElement("Images");
    images.WriteElement(writer);
    writer.PopElement();
    const TJSONData &json = *writer.JSON();
    ASSERT_TRUE(json["Images"].contains("0"));
    const std::string hex = json["Images"]["0"]["ImageData"].get<std::string>();
    EXPECT_EQ(hex.substr(0, 16), "89504E470D0A1A0A"); // the PNG signature
    EXPECT_TRUE(json["Images"]["1"].empty());

    TQXReportJSONStreamer reader(nullptr);
    // WriteElement put the items below the pushed Images key, whereas ReadElement starts at the
    // current element, so the reader gets that object alone.
    reader.SetJSON(new TJSONData(json["Images"]));
    TQXReportImages loaded;
    loaded.ReadElement(reader);
    ASSERT_EQ(loaded.Count(), 2);
    ASSERT_NE(loaded.Images(0)->Image(), nullptr);
    // Equal to the source with its clear pixel, so the file holds the PNG with alpha, not the
    // samples blended over white.
    EXPECT_EQ(*loaded.Images(0)->Image(), RedAndClear());
    EXPECT_EQ(loaded.Images(1)->Image(), nullptr);
}

TEST(ReportImages, DamagedImageDataLeavesTheItemEmpty) {
    TQXReportJSONStreamer reader(nullptr);
    reader.SetJSON(new TJSONData(TJSONData::parse(
        R"({"0":{"ImageData":"89504E470D0A1A0A0000"},"1":{"ImageData":""},"2":{}})")));
    TQXReportImages loaded;
    loaded.ReadElement(reader);
    // Entries that cannot be decoded still count, so the items after them keep their positions.
    ASSERT_EQ(loaded.Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(loaded.Images(i)->Image(), nullptr) << i;
}

} // namespace
} // namespace qx
