// Shapes, image elements and check boxes on a band of a report.
#include "core/base64.h"
#include "report/design/streamer.h"
#include "report/elements/checkbox.h"
#include "report/elements/images.h"
#include "report/elements/imageselement.h"
#include "report/elements/shapes.h"
#include "report/model/bands.h"
#include "report/model/page.h"
#include "report/model/report.h"
#include "report/model/reportdata.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>

namespace qx {
namespace {

// A data source whose field "Picture" holds a fixed text.
class TPictureData : public TQXReportData {
public:
    TPictureData() : TQXReportData(nullptr) {}
    void DoGetValue(const std::string &fieldName, TVariant &value) override {
        if (fieldName == "Picture")
            value = Picture;
    }
    std::string Picture;
};

TPixelImage Picture(int width, int height, TPixelColor color) {
    TPixelImage image(width, height);
    image.Fill(color);
    return image;
}

// Holds a report with one page and one data band on the design side, and a separate band 30 mm
// high that takes the printed copies. The tests put an element on band and call
// PrepareObject(rtBand.get()) to get its run-time copy.
class ElementsTest : public ::testing::Test {
protected:
    void SetUp() override {
        page = new TQXReportPage(&report);
        band = new TQXReportDataBand(page);
        rtBand->CreateRTLayout();
        rtBand->RTLayout()->SetHeight(30);
    }

    // Adds a picture to the report's image store; returns its ID.
    int32_t StorePicture(const TPixelImage &image) {
        // AddFromStream takes an encoded PNG and returns a position, while elements refer to
        // pictures by ID, so the position is translated before it is returned.
        TMemoryStream png(image.SaveToBytes());
        const int index = report.Images()->AddFromStream(png, true);
        return report.Images()->Images(index)->ID();
    }

    TQXCustomReport report{nullptr};
    TQXReportPage *page = nullptr;
    TQXReportDataBand *band = nullptr;
    // Declared after report and therefore destroyed before it: copies on this band look up
    // pictures in the report's store.
    std::unique_ptr<TQXReportDataBand> rtBand = std::make_unique<TQXReportDataBand>(nullptr);
};

TEST_F(ElementsTest, ShapePropertyHash) {
    auto *shape = new TQXReportShape(band);
    shape->Layout()->SetWidth(10);
    shape->Layout()->SetHeight(5);
    // Width and height take six characters each with three decimals, so 5 becomes a blank and
    // 5.000. Then come type and orientation, the colour and the corner radius, the last padded to
    // three integer digits: 5 gives 005 and 2.5 gives 002.5.
    EXPECT_EQ(shape->CreatePropertyHash(), "10.000 5.000-0-0-0-005");
    shape->SetCornerRadius(2.5f);
    shape->SetShapeType(TQXReportShapeType::stRoundedRect);
    shape->SetOrientation(TQXReportOrientation::orSouthWest);
    shape->SetColor(clNone);
    EXPECT_EQ(shape->CreatePropertyHash(), "10.000 5.000-5-5-2147483648-002.5");
    shape->SetCornerRadius(12.3456f);
    // Skips the twelve characters of width and height. The radius is rounded to three decimals,
    // 12.3456 to 012.346.
    EXPECT_EQ(shape->CreatePropertyHash().substr(12), "-5-5-2147483648-012.346");
}

TEST_F(ElementsTest, ShapeStretching) {
    struct Case {
        TQXReportStretchMode mode;
        float height;
    };
    // Design: top 5, height 10, on a run-time band 30 mm high.
    const Case cases[] = {
        {TQXReportStretchMode::smDontStretch, 4},
        {TQXReportStretchMode::smActualHeight, 10},
        {TQXReportStretchMode::smMaxHeight, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.mode));
        auto *shape = new TQXReportShape(band);
        shape->Layout()->SetTop(5);
        shape->Layout()->SetHeight(10);
        shape->SetStretchMode(c.mode);
        auto *copy = dynamic_cast<TQXReportShape *>(shape->PrepareObject(rtBand.get()));
        ASSERT_NE(copy, nullptr);
        // A height of 4 differs from the design's 10, which separates the modes: not stretching
        // keeps 4, the actual height returns to 10, and the maximum height fills the band below
        // the top, 30 - 5 = 25.
        copy->RTLayout()->SetHeight(4);
        copy->RecalcLayout();
        EXPECT_EQ(copy->RTLayout()->Height(), c.height);
    }
}

TEST_F(ElementsTest, ShapeCopyAndDesignKeys) {
    auto *shape = new TQXReportShape(band);
    shape->SetShapeType(TQXReportShapeType::stTriangle);
    shape->SetOrientation(TQXReportOrientation::orEast);
    shape->SetCornerRadius(1.5f);
    shape->SetColor(clTeal);

    auto *copy = dynamic_cast<TQXReportShape *>(shape->PrepareObject(rtBand.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->CreatePropertyHash(), shape->CreatePropertyHash());

    TQXReportJSONStreamer writer(nullptr);
    writer.SetJSON(new TJSONData(TJSONData::object()));
    shape->WriteElement(writer, nullptr);
    const TJSONData &json = *writer.JSON();
    // Enumerations are stored by name and the colour as a number. 1.5 has an exact binary form, so
    // the float compares equal to the double.
    EXPECT_EQ(json["ShapeType"], "stTriangle");
    EXPECT_EQ(json["Orientation"], "orEast");
    EXPECT_EQ(json["CornerRadius"], 1.5);
    EXPECT_EQ(json["Color"], clTeal);

    TQXReportJSONStreamer reader(nullptr);
    reader.SetJSON(new TJSONData(json));
    auto *loaded = new TQXReportShape(band);
    loaded->ReadElement(reader);
    EXPECT_EQ(loaded->ShapeType(), TQXReportShapeType::stTriangle);
    EXPECT_EQ(loaded->Orientation(), TQXReportOrientation::orEast);
    EXPECT_EQ(loaded->CornerRadius(), 1.5f);
    EXPECT_EQ(loaded->Color(), clTeal);

    TQXReportJSONStreamer bad(nullptr);
    bad.SetJSON(new TJSONData(TJSONData::parse(R"({"Name":"S9","ShapeType":"stOval"})")));
    auto *rejected = new TQXReportShape(band);
    EXPECT_THROW(rejected->ReadElement(bad), EReportError);
}

// GetImage chooses by ImageID: at -1 it returns the element's own picture, otherwise it looks only
// in the report's store. SetImage puts the ID back to -1, and loading a PNG moves it to a new
// store item.
TEST_F(ElementsTest, ImagePictureSources) {
    auto *image = new TQXReportImage(band);
    EXPECT_EQ(image->ImageID(), -1);
    EXPECT_EQ(image->GetImage(), nullptr);

    auto *own = new TPixelImage(Picture(2, 2, colBlack));
    image->SetImage(own);
    EXPECT_EQ(image->GetImage(), own);

    image->SetImageID(5); // no such item: no picture, not even the own one
    EXPECT_EQ(image->GetImage(), nullptr);

    const int32_t id = StorePicture(Picture(3, 1, colWhite));
    image->SetImageID(id);
    EXPECT_EQ(image->GetImage(), report.Images()->GetImageFromID(id));

    image->SetImage(new TPixelImage(Picture(1, 1, colBlack))); // resets the ID
    EXPECT_EQ(image->ImageID(), -1);
    EXPECT_EQ(image->GetImage()->Width(), 1);

    TMemoryStream png(Picture(4, 4, colWhite).SaveToBytes());
    // Loading adds an item at the end of the store and points ImageID at it; GetImage then shows 4
    // pixels of width while Image still holds the 1-pixel picture.
    image->LoadPNGFromStream(png);
    EXPECT_EQ(image->ImageID(), report.Images()->Images(report.Images()->Count() - 1)->ID());
    EXPECT_EQ(image->GetImage()->Width(), 4);
    EXPECT_EQ(image->Image()->Width(), 1); // the own picture stays
}

TEST_F(ElementsTest, ImageCopyTakesThePicture) {
    auto *image = new TQXReportImage(band);
    image->SetStretched(true);
    image->SetImageID(StorePicture(Picture(3, 2, colWhite)));
    auto *copy = dynamic_cast<TQXReportImage *>(image->PrepareObject(rtBand.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->Stretched());
    EXPECT_EQ(copy->ImageID(), image->ImageID());
    ASSERT_NE(copy->Image(), nullptr);
    // Two pictures are in play: Image is a pixel-equal copy of its own, while GetImage still
    // follows the ID to the shared one in the store.
    EXPECT_EQ(*copy->Image(), *image->GetImage());
    EXPECT_NE(copy->Image(), image->GetImage());
    // The run-time band belongs to no report; the copy still reaches the store.
    EXPECT_EQ(copy->GetImage(), image->GetImage());
}

TEST_F(ElementsTest, DataBoundImageAddsOneItemPerPrint) {
    TPictureData data;
    const TBytes png = Picture(2, 3, {65535, 0, 0, 65535}).SaveToBytes();
    data.Picture = Base64Encode(png);
    band->SetData(&data); // the design band's source: run-time bands have none
    auto *image = new TQXReportImage(band);
    image->SetFieldName("Picture");

    const int before = report.Images()->Count();
    // The picture text stays the same for all rounds, yet every print adds an item: equal pictures
    // are not merged.
    for (int i = 0; i < 100; ++i) {
        auto *copy = dynamic_cast<TQXReportImage *>(image->PrepareObject(rtBand.get()));
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy->GetImage(), nullptr);
        EXPECT_EQ(copy->GetImage()->Height(), 3);
    }
    EXPECT_EQ(report.Images()->Count(), before + 100);
    EXPECT_EQ(image->ImageID(), -1); // the design element is untouched

    data.Picture = "";
    // The item is added before the picture is decoded, so a failed print still leaves one behind:
    // number 101, at position before + 100, without a picture.
    EXPECT_THROW(image->PrepareObject(rtBand.get()), EImageError);
    EXPECT_EQ(report.Images()->Count(), before + 101);
    EXPECT_EQ(report.Images()->Images(before + 100)->Image(), nullptr);
    // data is a local and is gone before the fixture's band is, so the band has to let go of it
    // here.
    band->SetData(nullptr);
}

TEST_F(ElementsTest, ImageDesignKeys) {
    // Takes ID 0, so the picture used below gets ID 1 and the key cannot pass by being zero.
    StorePicture(Picture(1, 1, colWhite));
    auto *image = new TQXReportImage(band);
    image->SetImageID(StorePicture(Picture(1, 1, colBlack)));
    image->SetStretched(true);
    image->SetFieldName("Photo");

    TQXReportJSONStreamer writer(nullptr);
    writer.SetJSON(new TJSONData(TJSONData::object()));
    image->WriteElement(writer, nullptr);
    const TJSONData &json = *writer.JSON();
    EXPECT_EQ(json["ImageIndex"], 1);
    EXPECT_EQ(json["Stretched"], true);
    EXPECT_EQ(json["FieldName"], "Photo");

    TQXReportJSONStreamer reader(nullptr);
    reader.SetJSON(new TJSONData(json));
    auto *loaded = new TQXReportImage(band);
    loaded->ReadElement(reader);
    EXPECT_EQ(loaded->ImageID(), 1);
    EXPECT_TRUE(loaded->Stretched());
    EXPECT_EQ(loaded->FieldName(), "Photo");
}

TEST(Checkbox, TextAsCheckState) {
    // Two rules decide: the word true in upper or lower case, or a number other than zero,
    // negative ones included. Other text is unchecked, and blanks are not trimmed, so a leading
    // space turns true into unchecked.
    const std::pair<const char *, bool> cases[] = {
        {"TRUE", true}, {"true", true},   {"1", true},      {"-3", true}, {"2.5", true},
        {"0", false},   {"False", false}, {"", false},      {"x", false}, {"0.0", false},
        {"yes", false}, {"FALSE", false}, {" true", false},
    };
    for (const auto &[text, checked] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TQXReportCustomCheckbox::TextToCheckState(text), checked);
    }
}

TEST(Checkbox, BuiltInPictures) {
    struct Case {
        bool state;
        int width;
        int height;
    };
    for (const Case &c : {Case{true, 118, 118}, Case{false, 119, 118}}) {
        SCOPED_TRACE(c.state);
        const TBytes &png = TQXReportCustomCheckbox::DefaultImageData(c.state);
        ASSERT_GT(png.size(), 26u);
        // The header fields start after 8 bytes of signature, 8 of chunk length and type, and 4
        // each for width and height: 8 + 8 + 8 = 24.
        EXPECT_EQ(png[24], 8); // bit depth
        EXPECT_EQ(png[25], 6); // RGBA
        EXPECT_EQ(png[28], 0); // not interlaced
        TPixelImage *image = TQXReportCustomCheckbox::GetDefaultImage(c.state);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(TQXReportCustomCheckbox::GetDefaultImage(c.state), image); // kept
        EXPECT_EQ(image->Width(), c.width);
        EXPECT_EQ(image->Height(), c.height);
        int dark = 0;
        bool opaque = true;
        for (int y = 0; y < image->Height(); ++y)
            for (int x = 0; x < image->Width(); ++x) {
                const TPixelColor p = image->Colors(x, y);
                opaque = opaque && p.Alpha == 65535;
                // A pixel counts as dark when each channel is below a quarter of the 16-bit range.
                // The checked picture needs more than 118 * 118 / 10 = 1392 of them.
                dark += p.Red < 0x4000 && p.Green < 0x4000 && p.Blue < 0x4000;
            }
        EXPECT_TRUE(opaque);
        // The check mark covers a good part of the checked square; the unchecked one is light.
        if (c.state)
            EXPECT_GT(dark, 118 * 118 / 10);
        else
            EXPECT_EQ(dark, 0);
        const TPixelColor centre = image->Colors(59, 20);
        EXPECT_GT(centre.Red, 0xE000); // the light square
    }
    TQXReportCustomCheckbox::FreeDefaultImages();
    EXPECT_NE(TQXReportCustomCheckbox::GetDefaultImage(true), nullptr); // decoded again
}

TEST(Checkbox, LoadImageNeverFails) {
    // Failure is reported as null and not as an exception, here for a missing stream and below for
    // bytes that are no PNG.
    EXPECT_EQ(TQXReportCustomCheckbox::LoadImage(nullptr), nullptr);
    const uint8_t junk[] = {1, 2, 3};
    EXPECT_EQ(TQXReportCustomCheckbox::LoadImage(junk, sizeof junk), nullptr);
    const TBytes png = Picture(2, 2, colBlack).SaveToBytes();
    TMemoryStream stream(png);
    stream.SetPosition(5); // read from the start whatever the position
    auto image = TQXReportCustomCheckbox::LoadImage(&stream);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 2);
}

TEST_F(ElementsTest, CheckboxRunTimeState) {
    const std::pair<const char *, bool> cases[] = {
        {"TRUE", true}, {"-3", true}, {"0", false}, {"x", false}};
    for (const auto &[expression, checked] : cases) {
        SCOPED_TRACE(expression);
        auto *box = new TQXReportCheckbox(band);
        box->SetExpression(expression);
        // PrepareObject evaluates the expression and stores the result in the copy, whose
        // expression text stays as it was.
        auto *copy = dynamic_cast<TQXReportCheckbox *>(box->PrepareObject(rtBand.get()));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Expression(), expression);
        EXPECT_EQ(copy->GetRTResult(), checked);
        EXPECT_EQ(copy->GetRTImage(), TQXReportCustomCheckbox::GetDefaultImage(checked));
        // Both picture IDs are -1 here, and the last digit is the check state, which keeps checked
        // and unchecked copies apart.
        EXPECT_EQ(copy->CreatePropertyHash(),
                  std::string(" 3.000 3.000-1-1") + (checked ? "1" : "0"));
    }
}

TEST_F(ElementsTest, CheckboxPicturesFromTheStore) {
    auto *box = new TQXReportCheckbox(band);
    EXPECT_EQ(box->Layout()->Width(), 3);
    EXPECT_EQ(box->Layout()->Height(), 3);
    box->SetTrueImageID(StorePicture(Picture(5, 5, colBlack)));
    box->SetFalseImageID(42); // no such item
    EXPECT_EQ(box->GetImage(true), report.Images()->GetImageFromID(box->TrueImageID()));
    // An ID without an item falls back to the built-in picture instead of showing nothing, unlike
    // the image element.
    EXPECT_EQ(box->GetImage(false), TQXReportCustomCheckbox::GetDefaultImage(false));
    // Size, then ID 0, ID 42 and state 0, written without separators: the tail after the second
    // 3.000 reads 0420.
    EXPECT_EQ(box->CreatePropertyHash(), " 3.000 3.0000420");

    box->SetExpression("1");
    auto *copy = dynamic_cast<TQXReportCheckbox *>(box->PrepareObject(rtBand.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->TrueImageID(), box->TrueImageID());
    EXPECT_EQ(copy->GetRTImage(), box->GetImage(true));

    TQXReportJSONStreamer writer(nullptr);
    writer.SetJSON(new TJSONData(TJSONData::object()));
    box->WriteElement(writer, nullptr);
    EXPECT_EQ((*writer.JSON())["Expression"], "1");
    // The picture ID is left out of the design even though it is set here.
    EXPECT_FALSE(writer.JSON()->contains("TrueImageID"));
}

} // namespace
} // namespace qx
