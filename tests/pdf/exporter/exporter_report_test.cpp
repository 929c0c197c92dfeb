// A small report run through the layouter and exported, checked with independent PDF tools.
#include "exporttest_support.h"

#include "core/fileutils.h"
#include "core/image.h"
#include "core/stream.h"
#include "report/elements/checkbox.h"
#include "report/elements/images.h"
#include "report/elements/imageselement.h"
#include "report/elements/shapes.h"
#include "support/design_pages.h"

namespace qx::test {
namespace {

// Runs design elements through the layout run and the exporter, then checks the result in two
// stages: first the exporter's own document, then the saved file as read by command-line tools.
// The positions given to the elements are relative to the band, so the expected page positions
// must add the page margin.
TEST(PDFExporterReportTest, LaidOutReportToFile) {
    UseLiberationFontCache();
    auto report = std::make_unique<TQXCustomReport>(nullptr);
    report->SetTitle("Run");
    TQXReportPage *page = AddA4DesignPage(*report, "Page1", 20);
    auto *band = new TQXReportTitleBand(report.get());
    band->SetName("Title");
    band->SetParent(page);
    band->Layout()->SetHeight(40);
    // Only the bottom edge gets a line; the other three sides of the band stay without a frame.
    band->Frame()->SetLines({TQXReportFrameLine::flBottom});
    band->Frame()->SetColor(clBlack);

    auto *memo = new TQXReportMemo(report.get());
    memo->SetName("Sum");
    memo->SetParent(band);
    memo->Layout()->SetLeft(5);
    memo->Layout()->SetTop(5);
    memo->Layout()->SetWidth(100);
    memo->Layout()->SetHeight(8);
    memo->SetText("Total: [1+2]");

    // Checked twice (one picture) and unchecked once.
    const char *conditions[] = {"[1=1]", "[2>1]", "[1=2]"};
    for (int i = 0; i < 3; ++i) {
        auto *box = new TQXReportCheckbox(report.get());
        box->SetName("Box" + std::to_string(i));
        box->SetParent(band);
        // The boxes stand side by side at 110, 120 and 130 mm.
        box->Layout()->SetLeft(float(110 + 10 * i));
        box->Layout()->SetTop(5);
        box->SetExpression(conditions[i]);
    }

    // A picture from the report's image store.
    TPixelImage green(16, 16);
    green.Fill(TPixelColor{0, 65535, 0, 65535});
    TMemoryStream png;
    green.SaveToStream(png);
    // Saving leaves the position after the last byte written, so the stream is rewound before the
    // store reads it.
    png.SetPosition(0);
    const int index = report->Images()->AddFromStream(png, true);
    auto *image = new TQXReportImage(report.get());
    image->SetName("Logo");
    image->SetParent(band);
    image->Layout()->SetLeft(5);
    image->Layout()->SetTop(20);
    image->Layout()->SetWidth(15);
    image->Layout()->SetHeight(15);
    image->SetStretched(true);
    // The element refers to its picture by the store entry's ID, which is looked up from the index
    // that AddFromStream returned.
    image->SetImageID(report->Images()->Images(index)->ID());

    auto *shape = new TQXReportShape(report.get());
    shape->SetName("Ring");
    shape->SetParent(band);
    shape->Layout()->SetLeft(30);
    shape->Layout()->SetTop(20);
    shape->Layout()->SetWidth(20);
    shape->Layout()->SetHeight(10);
    shape->SetShapeType(TQXReportShapeType::stCircle);

    report->RunReport();
    // The layout run must give exactly one prepared page; the later checks look for the text and
    // pictures of that page, so the test stops here otherwise.
    ASSERT_EQ(report->RTObjects().size(), 1u);
    const std::string path = TempPdfPath("report.pdf");
    TQXReportExportPDF exporter(nullptr);
    exporter.SetFileName(path);
    exporter.SetOptions({TPDFOption::poSubsetFont, TPDFOption::poCompressText,
                         TPDFOption::poCompressFonts, TPDFOption::poCompressImages});
    report->RenderReport(&exporter);
    ASSERT_TRUE(FileExists(path));
    EXPECT_EQ(exporter.Document()->Infos.Title, "Run");
    // Checked, unchecked and the store picture.
    EXPECT_EQ(exporter.Document()->Images().Count(), 3);

    // The checks above have already run at this point, so a machine without the tools still tests
    // the export itself.
    if (!ToolAvailable("qpdf") || !ToolAvailable("pdftotext") || !ToolAvailable("pdfimages"))
        GTEST_SKIP() << "qpdf or poppler-utils is not installed";
    // The quotes keep a path with blanks together as one shell argument.
    const TCommandResult check = RunCommand("qpdf --check '" + path + "'");
    EXPECT_EQ(check.Status, 0) << check.Output;
    const TCommandResult text = RunCommand("pdftotext -bbox '" + path + "' -");
    EXPECT_NE(text.Output.find(">Total:</word>"), std::string::npos) << text.Output;
    // The sum shows that the expression was evaluated: [1+2] has to arrive in the file as a
    // separate word "3".
    EXPECT_NE(text.Output.find(">3</word>"), std::string::npos) << text.Output;
    // The memo sits at 20 + 5 mm from the left edge (plus the memo's 1 mm inner margin).
    const size_t word = text.Output.find("<word xMin=\"");
    ASSERT_NE(word, std::string::npos);
    // 12 is the length of the searched text `<word xMin="`, so the substring starts at the number,
    // and stod stops at the closing quote.
    const double xMin = std::stod(text.Output.substr(word + 12));
    // 26 mm is 26 * 72 / 25.4 = 73.7 pt, and the tolerance of 0.6 pt is about 0.2 mm. The first
    // word found belongs to the memo because no other element has text.
    EXPECT_NEAR(xMin, Pt(26), 0.6);
    const TCommandResult images = RunCommand("pdfimages -list '" + path + "'");
    EXPECT_NE(images.Output.find("  118   118 "), std::string::npos) << images.Output;
    EXPECT_NE(images.Output.find("  119   118 "), std::string::npos) << images.Output;
    // The store picture keeps its 16 x 16 pixels although it is stretched to 15 x 15 mm on the
    // page. The blanks in the pattern follow the padded columns of the tool's list.
    EXPECT_NE(images.Output.find("   16    16 "), std::string::npos) << images.Output;
}

} // namespace
} // namespace qx::test
