// The exporter as a whole: identity and registration, paper set-up, band frames, saving.
#include "exporttest_support.h"

#include "core/fileutils.h"
#include "report/model/factory.h"

#include <sstream>

namespace qx::test {
namespace {

// Renders small reports through the PDF exporter and checks the result at three levels: the
// document object the exporter keeps, the operators parsed from a page's content stream, and the
// saved file as qpdf and pdfinfo read it. Expected positions start as report millimetres from the
// top left and are converted with Pt. PDF measures upwards from the bottom of the page, so
// vertical values are subtracted from the A4 height. Where the external tools are needed, the
// checks on the document come first, so they still run when a tool is missing.
constexpr double cA4HeightPt = 842;
// Slightly more than one step of 0.01, so a value rounded or cut at the second decimal still
// passes.
constexpr double cTol = 0.011; // two decimals in the content stream

// A size mismatch leaves this helper at once, which keeps the loop from reading past the shorter
// vector. The calling test goes on after it.
void ExpectNear(const std::vector<double> &actual, const std::vector<double> &expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], cTol) << "operand " << i;
}

// The value of a "Key: value" line of pdfinfo.
std::string InfoField(const std::string &output, const std::string &key) {
    const size_t start = output.find(key + ":");
    if (start == std::string::npos)
        return "";
    const size_t end = output.find('\n', start);
    // Joining the words with single spaces drops the column padding in front of the value. If the
    // line has no newline, end is npos and substr simply stops at the end of the output.
    std::istringstream words(output.substr(start + key.size() + 1, end - start - key.size() - 1));
    std::string value;
    for (std::string word; words >> word;)
        value += (value.empty() ? "" : " ") + word;
    return value;
}

TEST(PDFExporterTest, DefaultsAndIdentity) {
    TQXReportExportPDF exporter(nullptr);
    EXPECT_EQ(exporter.FileName(), ApplicationTitle() + ".pdf");
    EXPECT_TRUE(exporter.AutoSave());
    EXPECT_TRUE(exporter.Options().Empty());
    EXPECT_EQ(exporter.PageLayout(), TPDFPageLayout::lSingle);
    EXPECT_EQ(exporter.Document(), nullptr);
    TQXReportExporterClass cls = exporter.ClassType();
    EXPECT_EQ(cls, TQXReportExportPDF::StaticClass());
    EXPECT_EQ(cls->Name(), "PDF");
    EXPECT_EQ(cls->Description(), "PDF file");
    EXPECT_EQ(cls->DefaultExtension(), ".pdf");
    EXPECT_FALSE(cls->MultiFile());

    // The name is set through the base class and read through the derived object, so both have to
    // work on the same value.
    TQXReportExporter &base = exporter;
    base.SetFileName("out/x.pdf");
    EXPECT_EQ(exporter.FileName(), "out/x.pdf");

    // The class object acts as a factory. The caller owns what Create returns, hence the
    // unique_ptr.
    std::unique_ptr<TQXReportExporter> created(cls->Create(nullptr));
    EXPECT_EQ(created->ClassName(), "TQXReportExportPDF");
}

TEST(PDFExporterTest, RegistrationIsIdempotent) {
    // This first call makes sure the class is registered whatever ran before, so the count taken
    // next is a settled baseline for the second call.
    RegisterPDFExporter();
    const int count = ReportExportManager()->ExporterCount();
    EXPECT_NO_THROW(RegisterPDFExporter());
    EXPECT_EQ(ReportExportManager()->ExporterCount(), count);
    // The class is named "PDF", and the lower-case key has to find it too.
    const int index = ReportExportManager()->IndexOfExporter("pdf");
    ASSERT_GE(index, 0);
    EXPECT_EQ(ReportExportManager()->Exporter(index), TQXReportExportPDF::StaticClass());
}

TEST(PDFExporterTest, PaperTypeSizeOrientationAndMatrix) {
    struct Case {
        const char *PaperName;
        float Width, Height; // 0: the paper's own size
        bool Landscape;
        TPDFPaperType Type;
        int32_t W, H; // MediaBox in points
    };
    // An explicit size makes the page custom even when it equals a known paper, as the "a4" row
    // shows. MediaBox values are whole points: 100 mm is 283.46 points and is kept as 283, 120 mm
    // is 340.16 and is kept as 340. Landscape swaps the two sides but leaves the paper type as it
    // was.
    const Case cases[] = {
        {"A4", 0, 0, false, TPDFPaperType::ptA4, 595, 842},
        {"A4", 0, 0, true, TPDFPaperType::ptA4, 842, 595},
        {"a4", 210, 297, false, TPDFPaperType::ptCustom, 595, 842},
        {"Letter", 0, 0, false, TPDFPaperType::ptLetter, 612, 792},
        {"Legal", 0, 0, false, TPDFPaperType::ptLegal, 612, 1008},
        {"A5", 0, 0, false, TPDFPaperType::ptA5, 420, 595},
        {"Strip", 100, 120, false, TPDFPaperType::ptCustom, 283, 340},
        {"Strip", 100, 120, true, TPDFPaperType::ptCustom, 340, 283},
        {"", 50.8f, 25.4f, false, TPDFPaperType::ptCustom, 144, 72},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.PaperName) + (c.Landscape ? " landscape" : " portrait"));
        TRTReport report;
        report.AddPage(c.PaperName, c.Width, c.Height, c.Landscape);
        auto exporter = report.Export();
        ASSERT_EQ(exporter->Document()->Pages().Count(), 1);
        TPDFPage *page = exporter->Document()->Pages()[0];
        EXPECT_EQ(page->PaperType(), c.Type);
        EXPECT_EQ(page->Paper().W, c.W);
        EXPECT_EQ(page->Paper().H, c.H);
        EXPECT_EQ(page->UnitOfMeasure(), TPDFUnitOfMeasure::uomMillimeters);
        EXPECT_EQ(page->Orientation(), c.Landscape ? TPDFPaperOrientation::ppoLandscape
                                                   : TPDFPaperOrientation::ppoPortrait);
        EXPECT_FLOAT_EQ(page->Matrix()._11, -1);
        // This entry holds the page height in millimetres, worked back from whole points: 842 *
        // 25.4 / 72 is 297.04 for portrait A4, not exactly 297.
        EXPECT_NEAR(page->Matrix()._21, c.H * 25.4 / 72, 1e-3);
        // The top-left corner of the report lands on the top-left corner of the paper.
        const TPDFCoord topLeft = page->ConvertPosition(0, 0);
        EXPECT_NEAR(topLeft.X, 0, 1e-3);
        // Report positions run down from the top and PDF positions run up from the bottom, so
        // report y = 0 has to become the full page height.
        EXPECT_NEAR(topLeft.Y, c.H, 1e-2);
    }
}

TEST(PDFExporterTest, PagesInReportOrderInSectionZero) {
    TRTReport report;
    report.AddPage("A4");
    report.AddPage("A4", 0, 0, true);
    report.AddPage("A5");
    auto exporter = report.Export();
    TPDFDocument &doc = *exporter->Document();
    ASSERT_EQ(doc.Pages().Count(), 3);
    ASSERT_EQ(doc.Sections().Count(), 1);
    ASSERT_EQ(doc.Sections().Section(0)->PageCount(), 3);
    // Pointers are compared: the section has to list the very page objects of the document, not
    // copies of them.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(doc.Sections().Section(0)->Pages(i), doc.Pages()[i]);
    EXPECT_EQ(doc.Pages()[1]->Paper().W, 842);
    EXPECT_EQ(doc.Pages()[2]->PaperType(), TPDFPaperType::ptA5);
    // After the export the exporter still points at the page it drew last.
    EXPECT_EQ(exporter->CurrentPage(), doc.Pages()[2]);
}

// A band at left 10, top 10, 190 x 20 mm on A4: the frame's lower-left corner is (10, 30).
TEST(PDFExporterTest, BandFrames) {
    using L = TQXReportFrameLine;
    using S = TQXReportFrameShape;
    const double left = Pt(10), right = Pt(200);
    const double top = cA4HeightPt - Pt(10), bottom = cA4HeightPt - Pt(30);
    // The re operator takes the lower-left corner, then width and height, so the rectangle starts
    // at the bottom edge: 842 - 85.04 = 756.96 points for 30 mm.
    const std::vector<double> rect{left, bottom, Pt(190), Pt(20)};
    struct Case {
        const char *Name;
        S Shape;
        TQXReportColor Color, Background;
        TQXReportFrameLines Lines;
        std::string Painting;                      // painting operators in order
        std::vector<std::vector<double>> Operands; // of the painting operators that have any
    };
    // A border colour of clNone leaves out the stroke and a background of clNone leaves out the
    // fill; with both colours set, the single operator b does both. Separate lines come out in the
    // fixed order top, bottom, left, right, whatever order the set names them in. Horizontal lines
    // run from left to right and vertical ones from bottom to top, which decides the order of the
    // operand pairs below.
    const Case cases[] = {
        {"stroked rectangle", S::fsRectangle, clRed, clNone, {}, "re S", {rect}},
        {"filled rectangle", S::fsRectangle, clNone, clYellow, {}, "re f", {rect}},
        {"filled and stroked", S::fsRectangle, clRed, clYellow, {}, "re b", {rect}},
        {"rectangle without colours", S::fsRectangle, clNone, clNone, {}, "", {}},
        {"rectangle ignores lines", S::fsRectangle, clNone, clNone, {L::flTop}, "", {}},
        {"rounded rectangle draws nothing", S::fsRoundedRect, clRed, clYellow, {L::flTop}, "", {}},
        {"top and left lines, top first",
         S::fsNone,
         clBlue,
         clNone,
         {L::flLeft, L::flTop},
         "m l S m l S",
         {{left, top}, {right, top}, {left, bottom}, {left, top}}},
        {"all lines: top, bottom, left, right",
         S::fsNone,
         clBlue,
         clNone,
         {L::flTop, L::flBottom, L::flLeft, L::flRight},
         "m l S m l S m l S m l S",
         {{left, top},
          {right, top},
          {left, bottom},
          {right, bottom},
          {left, bottom},
          {left, top},
          {right, bottom},
          {right, top}}},
        {"no lines, no shape", S::fsNone, clBlue, clYellow, {}, "", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TRTReport report;
        TQXReportCustomBand *band = report.AddBand(report.AddPage("A4"), {10, 10, 190, 20});
        band->Frame()->SetShape(c.Shape);
        band->Frame()->SetColor(c.Color);
        band->Frame()->SetBackgroundColor(c.Background);
        band->Frame()->SetLines(c.Lines);
        auto exporter = report.Export();
        const auto ops = ParseContent(PageContent(*exporter));
        // The pen style is set for every frame, drawn or not, and comes first.
        ASSERT_FALSE(ops.empty());
        EXPECT_EQ(ops[0].Op, "d");
        // Colour, width and dash operators are filtered out. B and n are not expected in any case,
        // but are listed so that they would show up in the comparison.
        const auto painting = OpsNamed(ops, {"re", "m", "l", "S", "f", "b", "B", "n"});
        EXPECT_EQ(OpNames(painting), c.Painting);
        std::vector<std::vector<double>> operands;
        // S, f and b carry no numbers, so skipping empty lists leaves one entry for each re, m or
        // l, in step with Operands.
        for (const TContentOp &op : painting)
            if (!op.Nums.empty())
                operands.push_back(op.Nums);
        ASSERT_EQ(operands.size(), c.Operands.size());
        for (size_t i = 0; i < operands.size(); ++i)
            ExpectNear(operands[i], c.Operands[i]);
    }
}

TEST(PDFExporterTest, FramePenStyleAndLineWidth) {
    struct Case {
        TQXPenStyle Pen;
        const char *Dash;
    };
    // The numbers in brackets alternate between drawn and blank lengths: [5 3 0.80 3] is a dash of
    // 5, a gap of 3, a dot of 0.8 and a gap of 3. An empty array means an unbroken line, and the
    // clear and inside-frame styles write it as well.
    const Case cases[] = {
        {TQXPenStyle::psSolid, "[]"},
        {TQXPenStyle::psDash, "[5 5]"},
        {TQXPenStyle::psDot, "[0.80 4]"},
        {TQXPenStyle::psDashDot, "[5 3 0.80 3]"},
        {TQXPenStyle::psDashDotDot, "[5 3 0.80 3 0.80 3]"},
        {TQXPenStyle::psClear, "[]"},
        {TQXPenStyle::psinsideFrame, "[]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Dash);
        TRTReport report;
        TQXReportCustomBand *band = report.AddBand(report.AddPage("A4"), {10, 10, 190, 20});
        band->Frame()->SetPen(c.Pen);
        band->Frame()->SetLines({TQXReportFrameLine::flBottom});
        band->Frame()->SetColor(clRed);
        band->Frame()->SetWidth(3);
        auto exporter = report.Export();
        const auto ops = ParseContent(PageContent(*exporter));
        const auto dash = OpsNamed(ops, {"d"});
        ASSERT_EQ(dash.size(), 1u);
        // The whole bracketed array counts as one word, so the pattern is compared as text,
        // including its spacing and its decimals.
        ASSERT_EQ(dash[0].Words.size(), 1u);
        EXPECT_EQ(dash[0].Words[0], c.Dash);
        const auto width = OpsNamed(ops, {"w"});
        ASSERT_EQ(width.size(), 1u);
        EXPECT_EQ(width[0].Nums, std::vector<double>{3});
        const auto stroke = OpsNamed(ops, {"RG"});
        ASSERT_FALSE(stroke.empty());
        EXPECT_EQ(stroke[0].Nums, (std::vector<double>{1, 0, 0}));
    }
}

TEST(PDFExporterTest, AutoSaveInfosAndValidFile) {
    TRTReport report;
    report.Report->SetTitle("Quarterly totals");
    report.Report->SetAuthor("Accounts");
    TQXReportCustomBand *band = report.AddBand(report.AddPage("A4"), {10, 10, 190, 20});
    band->Frame()->SetShape(TQXReportFrameShape::fsRectangle);
    band->Frame()->SetColor(clRed);
    // The second page is landscape so that the two MediaBox checks at the end cannot pass with one
    // shared size.
    report.AddPage("A4", 0, 0, true);
    const std::string path = TempPdfPath("infos.pdf");
    auto exporter = report.Export({}, path);
    ASSERT_TRUE(FileExists(path));
    EXPECT_EQ(exporter->Document()->Infos.ApplicationName, ApplicationTitle());
    EXPECT_GT(exporter->Document()->Infos.CreationDate, 0);

    if (!ToolAvailable("qpdf") || !ToolAvailable("pdfinfo"))
        GTEST_SKIP() << "qpdf or pdfinfo is not installed";
    const TCommandResult check = RunCommand("qpdf --check '" + path + "'");
    EXPECT_EQ(check.Status, 0) << check.Output;
    const TCommandResult info = RunCommand("pdfinfo -f 1 -l 2 -box '" + path + "'");
    // A failed run ends the test here, because the fields below are all read from this output.
    ASSERT_EQ(info.Status, 0) << info.Output;
    EXPECT_EQ(InfoField(info.Output, "Title"), "Quarterly totals");
    EXPECT_EQ(InfoField(info.Output, "Author"), "Accounts");
    EXPECT_EQ(InfoField(info.Output, "Creator"), ApplicationTitle());
    EXPECT_EQ(InfoField(info.Output, "Producer"), "Wendel Toolkit 1.4");
    EXPECT_EQ(InfoField(info.Output, "Pages"), "2");
    // pdfinfo pads the page number to a fixed column, and InfoField looks for the key literally,
    // so the four spaces are part of the key.
    EXPECT_EQ(InfoField(info.Output, "Page    1 MediaBox"), "0.00 0.00 595.00 842.00");
    EXPECT_EQ(InfoField(info.Output, "Page    2 MediaBox"), "0.00 0.00 842.00 595.00");
}

TEST(PDFExporterTest, SaveOnlyOnRequestAndFreshDocumentPerExport) {
    TRTReport report;
    report.AddPage("A4");
    const std::string path = TempPdfPath("manual.pdf");
    TQXReportExportPDF exporter(nullptr);
    exporter.SetFileName(path);
    exporter.SetAutoSave(false);
    exporter.SaveToFile(); // no document yet: nothing happens
    EXPECT_FALSE(FileExists(path));

    // With automatic saving off, rendering builds the document and leaves the disk alone until
    // SaveToFile is called.
    report.Report->RenderReport(&exporter);
    EXPECT_FALSE(FileExists(path));
    // This pointer is used only up to the next render, which sets up another document.
    TPDFDocument *first = exporter.Document();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Pages().Count(), 1);
    exporter.SaveToFile();
    EXPECT_TRUE(FileExists(path));

    report.AddPage("A5");
    // Options and layout changed between two renders have to reach the second document. Its page
    // count shows that it was started afresh: the report now has 2 pages, while adding to the
    // first document would give 3.
    exporter.SetOptions({TPDFOption::poCompressText, TPDFOption::poNoTrailerID});
    exporter.SetPageLayout(TPDFPageLayout::lContinuous);
    report.Report->RenderReport(&exporter);
    ASSERT_NE(exporter.Document(), nullptr);
    EXPECT_EQ(exporter.Document()->Pages().Count(), 2);
    EXPECT_EQ(exporter.Document()->Options,
              TPDFOptions({TPDFOption::poCompressText, TPDFOption::poNoTrailerID}));
    EXPECT_EQ(exporter.Document()->PageLayout, TPDFPageLayout::lContinuous);
}

TEST(PDFExporterTest, NothingPreparedNothingExported) {
    TRTReport report;
    const std::string path = TempPdfPath("empty.pdf");
    auto exporter = report.Export({}, path);
    // A report without pages never gets as far as a document, so automatic saving has nothing to
    // write either.
    EXPECT_EQ(exporter->Document(), nullptr);
    EXPECT_FALSE(FileExists(path));
}

TEST(PDFExporterTest, UnwritableFileRaises) {
    TRTReport report;
    report.AddPage("A4");
    // The folder is missing, so opening the file fails whatever rights the user running the tests
    // has. The error of the automatic save has to come out of the export call.
    EXPECT_THROW(report.Export({}, "/nonexistent-dir/x/out.pdf"), EStreamError);
}

} // namespace
} // namespace qx::test
