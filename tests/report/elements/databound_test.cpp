// Pictures and check boxes on a data band, through a whole report run.
#include "core/base64.h"
#include "report/elements/checkbox.h"
#include "report/elements/images.h"
#include "report/elements/imageselement.h"
#include "report/layout/layoutfixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace qx {
namespace {

// Like the dataset adapter, a name that is no field of the source is an error.
class TStrictData : public test::TMemoryData {
public:
    using TMemoryData::TMemoryData;
    // The type returned by GetFieldType is dropped; the call stands first because it rejects an
    // unknown name before the base class is asked for a value.
    void DoGetValue(const std::string &fieldName, TVariant &value) override {
        GetFieldType(fieldName);
        TMemoryData::DoGetValue(fieldName, value);
    }
};

TPixelImage Picture(int width, int height, TPixelColor color) {
    TPixelImage image(width, height);
    image.Fill(color);
    return image;
}

TEST(DataBoundElements, EachRecordGetsItsPictureAndItsCheckState) {
    const TPixelImage red = Picture(2, 3, {65535, 0, 0, 65535});
    const TPixelImage blue = Picture(4, 1, {0, 0, 65535, 65535});
    // Neighbouring records differ in picture and in the result of the > 1 expressions, so a value
    // left over from the record before would show. The amount 1 lies exactly on that limit and
    // must come out unchecked.
    const struct Record {
        double Amount;
        const TPixelImage *Picture;
    } records[] = {{0.5, &red}, {2.5, &blue}, {1, &red}, {3, &blue}};
    const struct Box {
        const char *Expression;
        std::vector<bool> Checked; // per record
    } boxes[] = {
        {"[master.AMT] > 1", {false, true, false, true}}, // a name with its source
        {"[AMT] > 1", {false, true, false, true}},        // a field of the band's source
        {"[master.AMT] = 2.5", {false, true, false, false}},
    };

    test::TLayoutFixture f;
    // Row values stand in the order of the field list below: AMT, then PIC as the Base64 text of
    // the encoded picture.
    std::vector<std::vector<TVariant>> rows;
    for (const Record &r : records)
        rows.push_back({TVariant(r.Amount), TVariant(Base64Encode(r.Picture->SaveToBytes()))});
    auto *data = new TStrictData(
        f.Report.get(), "master",
        {{"AMT", TQXReportFieldKind::rfkFloat}, {"PIC", TQXReportFieldKind::rfkStream}}, rows);
    auto *band = f.Band<TQXReportDataBand>("Data", 10, data);
    // The order of creation matters: the image comes first and the boxes follow in table order,
    // and the index arithmetic further down relies on it.
    auto *image = new TQXReportImage(f.Report.get());
    image->SetParent(band);
    image->SetFieldName("PIC");
    for (const Box &b : boxes) {
        auto *box = new TQXReportCheckbox(f.Report.get());
        box->SetParent(band);
        box->SetExpression(b.Expression);
    }
    // Images already stored before the run are the baseline; the run has to add one item per
    // record.
    const int before = f.Report->Images()->Count();
    f.Run();

    std::vector<const TQXReportElement *> printed; // the band copies' children, in order
    for (const auto &page : f.Report->RTObjects())
        for (int i = 0; i < page->BandCount(); ++i)
            for (int c = 0; c < page->Bands(i)->ChildCount(); ++c)
                printed.push_back(page->Bands(i)->Child(c));
    // One image and three boxes give 4 elements per band and 16 in all. Box 1 of record 2, for
    // example, is printed[2 * 4 + 1 + 1], index 10.
    const size_t perBand = 1 + std::size(boxes);
    ASSERT_EQ(printed.size(), std::size(records) * perBand);
    EXPECT_EQ(f.Report->Images()->Count(), before + int(std::size(records)));
    for (size_t r = 0; r < std::size(records); ++r) {
        SCOPED_TRACE(r);
        const auto *picture = dynamic_cast<const TQXReportImage *>(printed[r * perBand]);
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(picture->GetImage(), nullptr);
        EXPECT_EQ(*picture->GetImage(), *records[r].Picture);
        // New items are appended in record order, so record r owns the item at before + r even
        // where two records show the same picture.
        EXPECT_EQ(picture->ImageID(), f.Report->Images()->Images(before + int(r))->ID());
        for (size_t b = 0; b < std::size(boxes); ++b) {
            SCOPED_TRACE(boxes[b].Expression);
            const auto *box = dynamic_cast<const TQXReportCheckbox *>(printed[r * perBand + 1 + b]);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->GetRTResult(), boxes[b].Checked[r]);
        }
    }
    EXPECT_EQ(image->ImageID(), -1); // the design element is untouched
}

} // namespace
} // namespace qx
