// The PDF of a report job is the same whichever way the pages reach the exporter: kept until the
// run ends (the prepared report) or streamed page by page. The digests of the expected bytes
// (creation date and trailer ID masked) were written by the in-memory path before streaming
// existed; QX_UPDATE_STREAMING_DIGESTS=1 writes them anew.
#include "exporttest_support.h"
#include "support/design_pages.h"
#include "support/expect_throw_msg.h"

#include "app/reportjob.h"
#include "core/image.h"
#include "core/stream.h"
#include "report/elements/checkbox.h"
#include "report/elements/images.h"
#include "report/elements/imageselement.h"
#include "report/elements/shapes.h"
#include "report/layout/memorydata.h"
#include "report/variables/variables.h"

#include <md5.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

namespace qx::test {
namespace {

namespace fs = std::filesystem;

// The path lies in the source tree, so an update run rewrites the same file that later comparing
// runs read.
const std::string cDigestFile =
    std::string(QX_SOURCE_DIR) + "/tests/pdf/exporter/streaming_digests.txt";

// A file that is missing or can't be opened gives an empty string, not an error, so callers that
// need content must check for it. Binary mode keeps the CR LF pairs and the compressed streams of
// a PDF as they are.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The creation date and the trailer ID change on every run; they are blanked in place, so the
// offsets stay as written.
std::string Masked(std::string pdf) {
    // The patterns run one after the other, the second on the result of the first. Since each
    // match is replaced by as many '#' as it had characters, the order doesn't matter.
    for (const char *pattern :
         {R"(/CreationDate \(D:[^)]*\))", R"(/ID \[<[0-9a-f]+> <[0-9a-f]+>\])"}) {
        // The regex needs a name because the match iterators keep a pointer to it while the loop
        // runs.
        const std::regex re(pattern);
        std::string out;
        size_t last = 0;
        for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), re);
             it != std::sregex_iterator(); ++it) {
            // Copies the bytes between the previous match and this one. With a match at 10 of
            // length 5, bytes 0 to 9 are copied, five '#' follow, and copying resumes at 15.
            out.append(pdf, last, size_t(it->position()) - last);
            out.append(size_t(it->length()), '#');
            last = size_t(it->position() + it->length());
        }
        out.append(pdf, last, std::string::npos);
        // The iterators point into the old string, so it may be replaced only after their loop has
        // ended.
        pdf = std::move(out);
    }
    return pdf;
}

std::string Digest(const std::string &bytes) {
    // The length covers 32 hex digits and the closing zero. MD5Data returns a pointer into this
    // buffer, and the returned string is built from it before the buffer goes away.
    char hex[MD5_DIGEST_STRING_LENGTH];
    return MD5Data(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), hex);
}

// "name digest" lines.
class TDigests {
public:
    // Reading stops at the first incomplete pair, and a repeated name keeps its last digest. With
    // no digest file the map stays empty, and a comparing run then fails at each Check.
    TDigests() {
        std::istringstream in(ReadFile(cDigestFile));
        std::string name, digest;
        while (in >> name >> digest)
            FExpected[name] = digest;
    }
    // Runs at normal program exit, since the one instance is a static. The file is rewritten from
    // the names seen in this process alone, so an update has to run both tests that call Check; a
    // filtered run would drop the digests of the other. The map keeps the lines sorted by name.
    ~TDigests() {
        if (!Updating())
            return;
        std::ofstream out(cDigestFile, std::ios::binary);
        for (const auto &[name, digest] : FSeen)
            out << name << ' ' << digest << '\n';
    }
    // The variable counts as set whatever its value, even when it is empty or 0.
    static bool Updating() { return std::getenv("QX_UPDATE_STREAMING_DIGESTS") != nullptr; }
    // Records the digest in both modes but compares only outside an update. A name absent from the
    // file is looked up as an empty string and so fails instead of being skipped: a new case needs
    // an update run first.
    void Check(const std::string &name, const std::string &pdf) {
        const std::string digest = Digest(Masked(pdf));
        FSeen[name] = digest;
        if (!Updating()) {
            EXPECT_EQ(FExpected[name], digest) << name;
        }
    }

private:
    std::map<std::string, std::string> FExpected;
    std::map<std::string, std::string> FSeen;
};

// Built on the first call and shared by the tests, so that one update run collects the digests of
// the built reports and of the sample job in a single file.
TDigests &Digests() {
    static TDigests digests;
    return digests;
}

// The option sets that change the file's structure.
struct TOptionCase {
    const char *Name;
    TPDFOptions Options;
};
std::vector<TOptionCase> OptionCases() {
    using O = TPDFOption;
    // The names become part of the digest keys, as in "grouped_subset_text", so renaming a set
    // calls for new digests. Most options are tried alone, then in combination.
    return {{"none", {}},
            {"subset", {O::poSubsetFont}},
            {"text", {O::poCompressText}},
            {"fonts", {O::poCompressFonts}},
            {"images", {O::poCompressImages}},
            {"outline", {O::poOutLine}},
            {"subset_text", {O::poSubsetFont, O::poCompressText}},
            {"all",
             {O::poSubsetFont, O::poCompressText, O::poCompressFonts, O::poCompressImages,
              O::poOutLine}}};
}

// The line end belongs to the search text: without it the page tree node, "/Type /Pages", would be
// counted too. This works on the raw bytes because the page dictionaries are written as plain
// text.
int PageObjects(const std::string &pdf) {
    int count = 0;
    for (size_t at = pdf.find("/Type /Page\r\n"); at != std::string::npos;
         at = pdf.find("/Type /Page\r\n", at + 1))
        ++count;
    return count;
}

// ---- reports built in code

TQXReportMemo *AddMemo(TQXCustomReport *report, TQXReportCustomBand *band, float left, float top,
                       float width, const std::string &text, TQXReportMemoOptions options = {}) {
    auto *memo = new TQXReportMemo(report);
    memo->SetParent(band);
    memo->Layout()->SetLeft(left);
    memo->Layout()->SetTop(top);
    memo->Layout()->SetWidth(width);
    memo->Layout()->SetHeight(5);
    // The same font that the tests set up with UseLiberationFontCache before they build a report.
    memo->Font()->SetName("LiberationSans");
    memo->SetOptions(options);
    memo->SetText(text);
    return memo;
}

// Returns the concrete band type, so callers can go on to set data, group conditions or frames
// without a cast.
template <typename B>
B *AddBand(TQXCustomReport *report, TQXReportCustomPage *page, const std::string &name,
           float height) {
    auto *band = new B(report);
    band->SetName(name);
    band->SetParent(page);
    band->Layout()->SetHeight(height);
    return band;
}

TQXReportCustomPage *AddA4Page(TQXCustomReport *report, int columns) {
    TQXReportPage *page =
        AddA4DesignPage(*report, "Page" + std::to_string(report->PageCount() + 1), 15);
    // The count is narrowed to eight bits, so it must stay within 0 to 255; the reports here use 1
    // and 2.
    page->SetColumnCount(uint8_t(columns));
    page->SetColumnGap(6);
    return page;
}

// A report with its data; the data sources are owned by the report.
struct TBuiltReport {
    std::unique_ptr<TQXCustomReport> Report = std::make_unique<TQXCustomReport>(nullptr);
    // Set by BuildGrouped for the test that makes the data fail; it stays null after
    // BuildPictures. It is valid as long as Report lives.
    TMemoryData *Data = nullptr;
};

// Gives the same 420 rows on every call, which the fixed digests depend on. The group sizes vary
// so that groups end at different heights on the page.
std::vector<std::vector<TVariant>> GroupedRows() {
    std::vector<std::vector<TVariant>> rows;
    int group = 0, left = 0;
    for (int i = 0; i < 420; ++i) {
        if (left == 0) {
            ++group;
            // Sizes lie between 3 and 21: group 1 gets 3 + 7 = 10 rows, group 2 gets 3 + 14 = 17,
            // and group 3 gets 3 + 21 % 19 = 5. The last group is cut off where the rows end.
            left = 3 + (group * 7) % 19;
        }
        --left;
        // The values must stand in the order of the field list in BuildGrouped. Amounts run from 0
        // to 120 in steps of 1.25, which binary floating point holds exactly, so the group sums
        // carry no rounding error into the text.
        rows.push_back({TVariant(Format("G%03d", group)), TVariant(Format("Item %04d", i)),
                        TVariant(double(i % 97) * 1.25), TVariant(i % 3 == 0)});
    }
    return rows;
}

// Two columns, groups with header and footer, a group sum, "Page N of M" and a summary.
void BuildGrouped(TBuiltReport &built) {
    TQXCustomReport *report = built.Report.get();
    report->SetTitle("Grouped");
    auto *data = new TMemoryData(report, "master",
                                 {{"GRP", TQXReportFieldKind::rfkString},
                                  {"NAME", TQXReportFieldKind::rfkString},
                                  {"AMOUNT", TQXReportFieldKind::rfkFloat},
                                  {"FLAG", TQXReportFieldKind::rfkBoolean}},
                                 GroupedRows());
    built.Data = data;
    // The reset expression is the same field as the condition of the group header, so the sum
    // starts over where a new group begins.
    TQXReportVariable &sum = *report->Variables()->Add();
    sum.SetName("GroupSum");
    sum.SetDataType(TResultType::rtFloat);
    sum.SetExpression("sum(master.AMOUNT)");
    sum.SetResetType(TQXReportResetType::rtGroup);
    sum.SetResetValueExpression("master.GRP");

    TQXReportCustomPage *page = AddA4Page(report, 2);
    auto *header = AddBand<TQXReportPageHeaderBand>(report, page, "PageHeader", 10);
    AddMemo(report, header, 0, 0, 120, "Grouped listing, page [PageNo] of [PageCount]");
    header->Frame()->SetLines({TQXReportFrameLine::flBottom});
    header->Frame()->SetColor(clBlack);
    auto *columnHeader = AddBand<TQXReportColumnHeaderBand>(report, page, "ColumnHeader", 6);
    columnHeader->SetData(data);
    AddMemo(report, columnHeader, 0, 0, 60, "Column [ColNo]");
    auto *groupHeader = AddBand<TQXReportGroupHeaderBand>(report, page, "GroupHeader", 7);
    groupHeader->SetData(data);
    groupHeader->SetGroupCondition("master.GRP");
    // A group has up to 21 records of height 6 and can run over the end of a page; its header is
    // then printed again.
    groupHeader->SetReprintedHeader({TQXReportSection::rsPage});
    AddMemo(report, groupHeader, 0, 1, 80, "Group [master.GRP] sum [GroupSum]");
    auto *dataBand = AddBand<TQXReportDataBand>(report, page, "Data", 6);
    dataBand->SetData(data);
    AddMemo(report, dataBand, 2, 0, 40, "[master.NAME]");
    AddMemo(report, dataBand, 44, 0, 30, "[formatfloat('0.00', master.AMOUNT)]");
    auto *groupFooter = AddBand<TQXReportGroupFooterBand>(report, page, "GroupFooter", 8);
    groupFooter->SetData(data);
    // The footer has no condition of its own; it closes the group that this header opens.
    groupFooter->SetGroupHeader(groupHeader);
    groupFooter->Frame()->SetLines({TQXReportFrameLine::flTop});
    groupFooter->Frame()->SetColor(0x0000FF);
    AddMemo(report, groupFooter, 0, 1, 80, "End of [master.GRP]: [GroupSum]");
    auto *footer = AddBand<TQXReportPageFooterBand>(report, page, "PageFooter", 8);
    AddMemo(report, footer, 60, 1, 60, "Page [PageNo] of [PageCount]");
    auto *summary = AddBand<TQXReportSummaryBand>(report, page, "Summary", 10);
    // The one memo here that is given options: its text holds an anchor, which needs the HTML
    // option.
    AddMemo(report, summary, 0, 2, 120,
            "Pages: [PageCount], see <a href=\"https://example.org/total\">total</a>",
            {TQXReportMemoOption::moAllowHTML});
    // The page header and footer print the page count before the last page exists, so a first pass
    // has to find it. Pages can go to the exporter in the second pass.
    report->SetTwoPass(true);
}

// Encodes the picture at run time, so the report needs no image file on disk.
TBytes PngOf(int width, int height, TPixelColor color) {
    TPixelImage image(width, height);
    image.Fill(color);
    TMemoryStream png;
    image.SaveToStream(png);
    return png.Bytes();
}

int AddImage(TQXCustomReport *report, const TBytes &png) {
    TMemoryStream stream(png);
    // AddFromStream gives an index into the list, while the report elements refer to a picture by
    // its ID; the index is therefore turned into the ID here.
    return report->Images()->Images(report->Images()->AddFromStream(stream, true))->ID();
}

// A logo on every page, check boxes on every record, shapes; one pass.
void BuildPictures(TBuiltReport &built) {
    TQXCustomReport *report = built.Report.get();
    report->SetTitle("Pictures");
    std::vector<std::vector<TVariant>> rows;
    for (int i = 0; i < 150; ++i)
        rows.push_back({TVariant(Format("Row %03d", i)), TVariant(i % 4 == 1)});
    auto *data = new TMemoryData(
        report, "items",
        {{"NAME", TQXReportFieldKind::rfkString}, {"OK", TQXReportFieldKind::rfkBoolean}}, rows);
    const int logo = AddImage(report, PngOf(24, 12, TPixelColor{65535, 32768, 0, 65535}));
    TQXReportCustomPage *page = AddA4Page(report, 1);
    auto *header = AddBand<TQXReportPageHeaderBand>(report, page, "PageHeader", 16);
    auto *image = new TQXReportImage(report);
    image->SetParent(header);
    image->Layout()->SetWidth(24);
    image->Layout()->SetHeight(12);
    image->SetStretched(true);
    // One stored picture serves the header of every page, so a streaming export meets it again
    // after earlier pages have been written.
    image->SetImageID(logo);
    AddMemo(report, header, 30, 2, 100, "Pictures, page [PageNo]");
    auto *dataBand = AddBand<TQXReportDataBand>(report, page, "Data", 7);
    dataBand->SetData(data);
    AddMemo(report, dataBand, 12, 1, 60, "[items.NAME]");
    // The first condition changes with the record and the second with the page, false on page 1
    // and true from page 2, so that the boxes appear both ticked and empty.
    const char *conditions[] = {"[RecNo('') mod 3 = 0]", "[PageNo > 1]"};
    for (int i = 0; i < 2; ++i) {
        auto *box = new TQXReportCheckbox(report);
        box->SetParent(dataBand);
        box->Layout()->SetLeft(float(80 + 8 * i));
        box->Layout()->SetTop(1);
        box->SetExpression(conditions[i]);
    }
    auto *shape = new TQXReportShape(report);
    shape->SetParent(dataBand);
    shape->Layout()->SetLeft(100);
    shape->Layout()->SetWidth(10);
    shape->Layout()->SetHeight(5);
    shape->SetShapeType(TQXReportShapeType::stEllipse);
    shape->SetColor(0x00AA00);
    auto *footer = AddBand<TQXReportPageFooterBand>(report, page, "PageFooter", 8);
    AddMemo(report, footer, 0, 1, 60, "Page [PageNo]");
}

// Today's calls; the combined call with a render handler attached (which keeps every page);
// the combined call on its own, which streams.
enum class TPath { Prepared, Handler, Streaming };

// Builds a new report for each call, so no run sees what an earlier one left in the report. The
// result is the file read back whole, for the caller to mask and compare.
std::string ExportReport(const std::function<void(TBuiltReport &)> &build, TPDFOptions options,
                         TPath path, const std::string &name) {
    // Comes before the build, so the fonts are fixed by the time the memos name theirs.
    UseLiberationFontCache();
    TBuiltReport built;
    build(built);
    // The three paths use the same file name in turn. The file is removed at the end, so an export
    // that writes nothing reads as empty and can't pass with the output of the path before it.
    const std::string file = TempPdfPath(name + ".pdf");
    auto exporter = std::make_unique<TQXReportExportPDF>(nullptr);
    exporter->SetFileName(file);
    exporter->SetOptions(options);
    int rendered = 0;
    switch (path) {
    case TPath::Prepared:
        built.Report->RunReport();
        built.Report->RenderReport(exporter.get());
        break;
    case TPath::Handler:
        // The handler only counts. Its single call shows that the run did go through the render
        // step that a handler can hook into. It holds a reference to a local variable and must not
        // be called after this function returns.
        built.Report->OnBeforeRenderReport = [&rendered](TQXCustomReport *) { ++rendered; };
        built.Report->RunAndRenderReport(exporter.get());
        EXPECT_EQ(rendered, 1);
        break;
    case TPath::Streaming:
        built.Report->RunAndRenderReport(exporter.get());
        break;
    }
    // Only the streaming run leaves no prepared report behind.
    EXPECT_EQ(built.Report->RTObjects().empty(), path == TPath::Streaming);
    const std::string pdf = ReadFile(file);
    fs::remove(file);
    return pdf;
}

struct TReportCase {
    const char *Name;
    void (*Build)(TBuiltReport &);
};
// Each entry is run with each of the eight option sets, which makes 16 digest names. A further
// report adds eight more.
const TReportCase cReports[] = {{"grouped", BuildGrouped}, {"pictures", BuildPictures}};

TEST(PDFStreamingIdentityTest, ReportsBuiltInCodeKeepTheirBytes) {
    for (const TReportCase &report : cReports)
        for (const TOptionCase &option : OptionCases()) {
            const std::string name = std::string(report.Name) + "_" + option.Name;
            SCOPED_TRACE(name);
            // The in-memory result is the reference for this case: its digest is checked against
            // the file, and the other two paths are compared with its bytes.
            const std::string memory =
                ExportReport(report.Build, option.Options, TPath::Prepared, name);
            // With fewer pages there would be little to stream before the end of the run, and the
            // comparison would prove less.
            EXPECT_GE(PageObjects(memory), 4);
            Digests().Check(name, memory);
            // Compares with the bytes in memory and not with a stored digest, so the paths are
            // checked against each other even while digests are being updated.
            EXPECT_EQ(Masked(ExportReport(report.Build, option.Options, TPath::Handler, name)),
                      Masked(memory));
            EXPECT_EQ(Masked(ExportReport(report.Build, option.Options, TPath::Streaming, name)),
                      Masked(memory));
        }
}

// A data source that fails many pages into the last pass: the run raises, and the file at the
// target keeps its old bytes, with nothing written beside it.
TEST(PDFStreamingIdentityTest, LateErrorLeavesThePreviousFileAndNoSpool) {
    UseLiberationFontCache();
    // A directory of its own makes the file counts below exact. It is cleared first in case an
    // earlier run was broken off and left files in it.
    const fs::path dir = fs::path(TempPdfPath("late")).parent_path() / "late_error";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path target = dir / "out.pdf";
    // The unnamed stream closes at the end of this statement, so the old content is on disk before
    // the export starts.
    std::ofstream(target, std::ios::binary) << "previous";
    TBuiltReport built;
    BuildGrouped(built);
    // Pages of the second pass are already written when its data fails.
    class TFailingLater : public TQXReportExportPDF {
    public:
        TFailingLater(TMemoryData *data, fs::path dir)
            : TQXReportExportPDF(nullptr), FData(data), FDir(std::move(dir)) {}
        // Hands the page to the real exporter first, so that three pages have been taken by the
        // time the failure is armed.
        void ExportPage(TQXReportCustomPage &page) override {
            TQXReportExportPDF::ExportPage(page);
            if (++FPages != 3)
                return;
            // The limit is set relative to the current record: at record 120 the data would fail
            // around record 160. The distance is short enough for the error to come before a
            // fourth page, which the check of FPages confirms.
            FData->FailAfter = FData->Position() + 40;
            // The spool holds pages by now, under no name.
            FFilesMeanwhile = std::distance(fs::directory_iterator(FDir), fs::directory_iterator());
        }
        int FPages = 0;
        // Starts at -1 so that a run which never reaches the third page can't be taken for a
        // directory count.
        std::ptrdiff_t FFilesMeanwhile = -1;

    private:
        // Borrowed from the report, which is declared before the exporter and so outlives it.
        TMemoryData *FData;
        fs::path FDir;
    };
    TFailingLater exporter(built.Data, dir);
    exporter.SetFileName(target.string());
    exporter.SetOptions({TPDFOption::poCompressText});
    EXPECT_THROW_MSG(built.Report->RunAndRenderReport(&exporter), EReportError,
                     "data source failed");
    EXPECT_EQ(exporter.FPages, 3);
    // The one entry is out.pdf with its old content. A spool file with a name in this directory
    // would make it two.
    EXPECT_EQ(exporter.FFilesMeanwhile, 1);
    EXPECT_EQ(ReadFile(target.string()), "previous");
    // The exporter still exists here, so the directory is already clean before its destructor has
    // run.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

// The sample job: data/test.json over data/*.dbf.
std::string RunSampleJob(const std::vector<std::string> &pdfOptions, bool dumpPrepared,
                         const std::string &name) {
    TReportJobOptions options;
    const std::string data = std::string(QX_SOURCE_DIR) + "/data/";
    // The job opens its tables read-write; copies keep the sample files untouched.
    const fs::path dir = fs::path(TempPdfPath(name)).parent_path() / (name + "_tables");
    fs::create_directories(dir);
    // The .dbt file holds the memo fields of master.dbf and has to go with it. Overwriting copes
    // with copies left by a run that was broken off.
    for (const char *file : {"master.dbf", "master.dbt", "detail.dbf"})
        fs::copy_file(data + file, dir / file, fs::copy_options::overwrite_existing);
    // The sample prints the day it runs; the digests were taken on this one.
    std::string design = ReadFile(data + "test.json");
    const std::string today = "[TODAY]";
    const size_t at = design.find(today);
    // A plain EXPECT, because ASSERT can't be used in a function that returns a value. The test
    // for npos below then keeps replace from throwing.
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        design.replace(at, today.size(), "2026-12-21");
    options.DesignFile = (dir / "test.json").string();
    // The stream is a temporary and closes here, so the whole design is on disk when the job reads
    // it.
    std::ofstream(options.DesignFile, std::ios::binary) << design;
    options.Tables = {{"master", (dir / "master.dbf").string()},
                      {"detail", (dir / "detail.dbf").string()}};
    options.FontDirs = {cLiberationFontDir};
    options.OutputFile = (dir / "out.pdf").string();
    options.PdfOptions = pdfOptions;
    // Asking for a dump of the prepared report makes the job keep its pages; without it the job is
    // free to stream them. This flag is the one difference between the two runs compared.
    if (dumpPrepared)
        options.DumpPreparedFile = (dir / "prepared.json").string();
    std::ostringstream out;
    EXPECT_TRUE(RunReportJob(options, out));
    // If the job fails there may be no file; the result is then empty, and the caller tests for
    // that.
    const std::string pdf = ReadFile(options.OutputFile);
    fs::remove_all(dir);
    return pdf;
}

TEST(PDFStreamingIdentityTest, SampleJobKeepsItsBytes) {
    // Each name is both the digest key and the start of the directory name, so it must be unique
    // and usable in a path.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"sample_none", {}},
        {"sample_subset_text", {"poSubsetFont", "poCompressText"}},
        {"sample_all", {"poSubsetFont", "poCompressText", "poCompressFonts", "poCompressImages"}}};
    for (const auto &[name, options] : cases) {
        SCOPED_TRACE(name);
        const std::string memory = RunSampleJob(options, true, name);
        // Stops here on an empty result: two failed runs would otherwise compare as equal.
        ASSERT_FALSE(memory.empty());
        Digests().Check(name, memory);
        EXPECT_EQ(Masked(RunSampleJob(options, false, name)), Masked(memory));
    }
}

} // namespace
} // namespace qx::test
