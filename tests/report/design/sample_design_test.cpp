// The demo job's design file: it must load cleanly and survive a write and a second read.
#include "designfixture.h"

#include "core/stream.h"
#include "report/elements/checkbox.h"
#include "report/elements/images.h"
#include "report/elements/imageselement.h"
#include "report/memo/memo.h"
#include "report/model/bands.h"
#include "report/model/page.h"
#include "report/variables/variables.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace qx::test {
namespace {

// Reads the file through QX_SOURCE_DIR, so the tests do not depend on the working directory. Each
// call parses it afresh, and malformed JSON throws out of parse and fails the test.
TJSONData SampleDesign() {
    TMemoryStream file;
    file.LoadFromFile(std::string(QX_SOURCE_DIR) + "/data/test.json");
    return TJSONData::parse(file.Bytes().begin(), file.Bytes().end());
}

TEST(SampleDesign, ReadsWithoutReplacingAnything) {
    TQXCustomReport report(nullptr);
    EXPECT_FALSE(ReadDesign(report, SampleDesign()));
    EXPECT_EQ(report.Name(), "SampleReport");
    EXPECT_TRUE(report.TwoPass());
    ASSERT_EQ(report.PageCount(), 1);
    TQXReportCustomPage *page = report.Pages(0);
    EXPECT_EQ(page->BandCount(), 9);
    // Only the master band's child band comes after the band that names it.
    EXPECT_EQ(report.ReferenceList(), TStringList{"DataBandMaster.ChildBand=ServiceCaptions"});

    auto *header =
        dynamic_cast<TQXReportGroupHeaderBand *>(report.FindRecursive("DataBandMasterHeader"));
    auto *master = dynamic_cast<TQXReportDataBand *>(report.FindRecursive("DataBandMaster"));
    auto *detail = dynamic_cast<TQXReportDataBand *>(report.FindRecursive("DataBandDetail"));
    auto *footer = dynamic_cast<TQXReportGroupFooterBand *>(report.FindRecursive("RegionFooter"));
    // FindRecursive looks up by name and the casts check the type, so a null here means either a
    // missing element or one of another class. The lines below dereference all four.
    ASSERT_TRUE(header && master && detail && footer);
    EXPECT_EQ(header->GroupCondition(), "master.REGION");
    EXPECT_EQ(header->DataName(), "master");
    // The file can only name the header, so this pointer shows that the name was resolved to the
    // object built by the same read.
    EXPECT_EQ(footer->GroupHeader(), header);
    EXPECT_EQ(master->ChildBand(), report.FindRecursive("ServiceCaptions"));
    EXPECT_EQ(detail->MasterBand(), nullptr); // the job links it

    ASSERT_EQ(report.Images()->Count(), 1);
    ASSERT_NE(report.Images()->Images(0)->Image(), nullptr);
    auto *logo = dynamic_cast<TQXReportImage *>(report.FindRecursive("Logo"));
    ASSERT_NE(logo, nullptr);
    // Compares addresses, not pixels: GetImage on the logo has to return the very picture held by
    // the report's store.
    EXPECT_EQ(logo->GetImage(), report.Images()->Images(0)->Image());
    auto *active = dynamic_cast<TQXReportCheckbox *>(report.FindRecursive("MasterActive"));
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->Expression(), "master.ACTIVE");

    ASSERT_EQ(report.Variables()->Count(), 2);
    EXPECT_EQ(report.Variables()->Variable(0)->Name(), "RegionCredit");
    EXPECT_EQ(report.Variables()->Variable(0)->DataType(), TResultType::rtFloat);
    EXPECT_EQ(report.Variables()->Variable(0)->ResetType(), TQXReportResetType::rtGroup);
    EXPECT_EQ(report.Variables()->Variable(0)->ResetValueExpression(), "master.REGION");
}

// The written design is checked from two sides: the pages are compared as objects, and the second
// report is written again and compared as JSON.
TEST(SampleDesign, WrittenBackReadsAsAnEqualReport) {
    TQXCustomReport first(nullptr);
    ReadDesign(first, SampleDesign());
    const TJSONData written = WriteDesign(first);
    TQXCustomReport second(nullptr);
    EXPECT_FALSE(ReadDesign(second, written));
    ASSERT_EQ(second.PageCount(), 1);
    EXPECT_TRUE(first.Pages(0)->Equals(second.Pages(0)));
    EXPECT_EQ(second.Images()->Count(), 1);
    ASSERT_NE(second.Images()->Images(0)->Image(), nullptr);
    // Dereferenced on both sides, since each report has its own picture object and only the pixels
    // can be equal.
    EXPECT_TRUE(*second.Images()->Images(0)->Image() == *first.Images()->Images(0)->Image());
    // The file keeps whole seconds.
    EXPECT_NEAR(second.DateCreated(), first.DateCreated(), 1.0 / 86400);
    // Also covers what the page comparison cannot see, such as values kept by the report itself,
    // and shows that a second write changes nothing more.
    EXPECT_EQ(WriteDesign(second), written);
}

} // namespace
} // namespace qx::test
