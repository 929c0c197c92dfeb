// Layout of a master/detail listing held in memory: N customers with 10 order lines each on
// A4 pages with page header and footer (the workload of the peer report benchmarks). The
// "bands" variant measures the layouter alone; the "memos" variant adds the text of each line
// (expressions expanded, words measured with the font cache) as a real report does.
// The "grouped" variant lays out 10k/100k/1M records of one table with page header and footer,
// a group (header and footer every 10 records) and a column footer, so the space kept free for
// footers is measured after every band; it reports bands per second and the memory the
// prepared report holds.
// The "two-pass" variant prints "Page N of M" with the "memos" listing, once with the prepared
// report kept (RunReport) and once streamed page by page to an exporter that drops them, where
// the first pass lays out only what moves the page breaks.
#include "fonts/fontcache.h"
#include "report/layout/memorydata.h"
#include "report/memo/memo.h"
#include "report/model/bands.h"
#include "report/model/exporter.h"
#include "report/model/page.h"
#include "report/model/report.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace qx {
namespace {

// Times the report layouter on reports built in code. TListing and TGrouped each assemble a fresh
// report, with its datasets and bands, in their constructors; the benchmark functions run it and
// read the prepared pages from RTObjects or from an exporter. Building and tearing down happen
// while the timer is paused, so a report is used for one run and then dropped. Page and band sizes
// are in millimetres, and heights given in points are converted with 25.4 / 72.
constexpr float cLine = 12.0f * 25.4f / 72.0f; // 12 pt line pitch in mm
constexpr int cDetails = 10;

using test::TMemoryData;
using K = TQXReportFieldKind;

// Builds the global font cache once per process, however often it is called, because the static is
// initialised on the first call only. The search path has to be extended before the build. Callers
// run this ahead of their timing loop, which keeps the font scan out of the results.
void EnsureFonts() {
    static const bool built = [] {
        gTTFontCache().SearchPath().push_back("/usr/share/fonts/truetype/liberation");
        gTTFontCache().BuildFontCache();
        return true;
    }();
    (void)built;
}

struct TListing {
    std::unique_ptr<TQXCustomReport> Report = std::make_unique<TQXCustomReport>(nullptr);
    TQXReportCustomPage *Page = nullptr;
    bool WithMemos;

    // WithMemos is set in the initialiser list because Memo reads it while this body is still
    // building the bands.
    TListing(int masters, bool withMemos) : WithMemos(withMemos) {
        Page = new TQXReportPage(Report.get());
        Page->PageSize()->SetWidth(210);
        Page->PageSize()->SetHeight(297);
        // Calls the four margin setters through member pointers with 20 mm each, which leaves 170
        // x 257 mm of an A4 page. The widest detail memo ends at 135 + 30 = 165 mm and so fits.
        for (auto set : {&TQXReportMargins::SetLeft, &TQXReportMargins::SetTop,
                         &TQXReportMargins::SetRight, &TQXReportMargins::SetBottom})
            (Page->Margins()->*set)(20);

        std::vector<std::vector<TVariant>> masterRows, detailRows;
        for (int i = 1; i <= masters; ++i)
            masterRows.push_back({TVariant(int32_t(i)), TVariant("Customer " + std::to_string(i))});
        // The ten detail rows hold no master key: the same rows serve every customer, so the
        // detail data stays small whatever the number of masters.
        for (int j = 0; j < cDetails; ++j)
            detailRows.push_back({TVariant(std::to_string(1000000 + j)),
                                  TVariant("Hex bolt M8 x 40, zinc plated"),
                                  TVariant(int32_t(j + 1)), TVariant(12.5 * (j + 1))});
        // Field order has to match the value order in the rows built above, and the dataset name
        // is the prefix used in the memo expressions, as in [master.ID].
        auto *master = new TMemoryData(Report.get(), "master",
                                       {{"ID", K::rfkInteger}, {"NAME", K::rfkString}}, masterRows);
        auto *detail = new TMemoryData(Report.get(), "detail",
                                       {{"ITEM", K::rfkString},
                                        {"DESCR", K::rfkString},
                                        {"QTY", K::rfkInteger},
                                        {"AMOUNT", K::rfkFloat}},
                                       detailRows);

        auto *header = Band<TQXReportPageHeaderBand>("PageHeader", 24 * 25.4f / 72);
        Memo(header, 0, 120, "Customer order listing");
        auto *masterBand = Band<TQXReportDataBand>("MasterBand", 2 * cLine);
        masterBand->SetData(master);
        Memo(masterBand, 0, 170, "Customer [master.ID]  [master.NAME]");
        auto *detailBand = Band<TQXReportDataBand>("DetailBand", cLine);
        detailBand->SetData(detail);
        // This link makes the detail band repeat under each master record; together a master and
        // its details take 2 + 10 = 12 line pitches, or 50.8 mm.
        detailBand->SetMasterBand(masterBand);
        Memo(detailBand, 4, 20, "[detail.ITEM]");
        Memo(detailBand, 25, 80, "[detail.DESCR]");
        Memo(detailBand, 110, 20, "[detail.QTY]");
        Memo(detailBand, 135, 30, "[detail.AMOUNT]");
        auto *footer = Band<TQXReportPageFooterBand>("PageFooter", 18 * 25.4f / 72);
        Footer = Memo(footer, 0, 60, "Page [PageNo]");
    }
    // Null when the listing is built without memos, so only a caller that asked for memos may use
    // it. The initialiser here runs before the constructor body and does not undo the assignment
    // made there.
    TQXReportMemo *Footer = nullptr;

    // The report is passed as owner and the page as parent, two separate relations. Nothing here
    // deletes the band; it is left to the report.
    template <typename B> B *Band(const std::string &name, float height) {
        auto *band = new B(Report.get());
        band->SetName(name);
        band->SetParent(Page);
        band->Layout()->SetHeight(height);
        return band;
    }

    // Without memos this creates nothing and returns null, so the same constructor yields the
    // bare-band variant.
    TQXReportMemo *Memo(TQXReportCustomBand *band, float left, float width,
                        const std::string &text) {
        if (!WithMemos)
            return nullptr;
        auto *memo = new TQXReportMemo(Report.get());
        memo->SetParent(band);
        memo->Layout()->SetLeft(left);
        memo->Layout()->SetWidth(width);
        memo->Layout()->SetHeight(cLine);
        memo->SetText(text);
        return memo;
    }
};

void Layout(benchmark::State &state, bool withMemos) {
    if (withMemos)
        EnsureFonts();
    const int masters = int(state.range(0));
    size_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TListing listing(masters, withMemos);
        state.ResumeTiming();
        listing.Report->RunReport();
        pages = listing.Report->RTObjects().size();
        state.PauseTiming();
        // Destroying the report by hand keeps its cost in the paused section; left to the end of
        // the scope, it would run after the timer has resumed.
        listing.Report.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = double(pages);
    // Counts master and detail bands only, not page headers and footers: 200 masters make 200 * 11
    // = 2200 items per iteration.
    state.SetItemsProcessed(state.iterations() * masters * (cDetails + 1));
}

void BM_LayoutBands(benchmark::State &state) {
    Layout(state, false);
}
void BM_LayoutMemos(benchmark::State &state) {
    Layout(state, true);
}

// Takes the pages one by one and drops them.
class TDroppingExporter : public TQXReportExporter {
public:
    TDroppingExporter() : TQXReportExporter(nullptr) {}
    std::string ClassName() const override { return "TDroppingExporter"; }
    TQXReportExporterClass ClassType() const override {
        // The function returns a pointer to this object, so it is static and outlives the call.
        static const TQXReportExporterClassInfo info{"TDroppingExporter",
                                                     nullptr,
                                                     [] { return std::string("Dropping"); },
                                                     TQXReportExporter::DefaultDescription,
                                                     TQXReportExporter::DefaultDefaultExtension,
                                                     TQXReportExporter::DefaultMultiFile,
                                                     TQXReportExporter::NoDefaultConfig};
        return &info;
    }
    // Announces that pages can be taken singly, through ExportPage, instead of as one finished
    // list.
    bool ExportsPagewise() const override { return true; }
    void ExportPage(TQXReportCustomPage &) override { ++Pages; }
    size_t Pages = 0;

protected:
    // Assigns instead of adding, so the total is right even if the same pages were counted one by
    // one before.
    void DoExecute(const TQXReportRTPages &pages) override { Pages = pages.size(); }
};

void BM_LayoutMemosTwoPass(benchmark::State &state) {
    EnsureFonts();
    const int masters = int(state.range(0));
    const bool streamed = state.range(1) != 0;
    size_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TListing listing(masters, true);
        // The page total is known only once the whole report has been laid out, which is why this
        // text goes with two-pass mode. Both settings have to be made before the run.
        listing.Footer->SetText("Page [PageNo] of [PageCount]");
        listing.Report->SetTwoPass(true);
        TDroppingExporter exporter;
        state.ResumeTiming();
        // Both branches process the same listing and end with the page count in the exporter; they
        // differ in whether the prepared pages are all kept first or handed over during the run.
        if (streamed) {
            listing.Report->RunAndRenderReport(&exporter);
        } else {
            listing.Report->RunReport();
            listing.Report->RenderReport(&exporter);
        }
        pages = exporter.Pages;
        state.PauseTiming();
        listing.Report.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = double(pages);
    state.SetItemsProcessed(state.iterations() * masters * (cDetails + 1));
}

// Resident set size now, in MB.
double CurrentRssMB() {
    // The first two fields of statm are total and resident size, counted in memory pages, hence
    // the factor below: 25600 pages of 4096 bytes are 100 MB. If the file cannot be opened or
    // parsed, the result is 0.
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double PeakRssMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes. It is the high-water mark of the whole process and
    // does not fall when a report is freed.
    return double(usage.ru_maxrss) / 1024.0;
}

struct TGrouped {
    std::unique_ptr<TQXCustomReport> Report = std::make_unique<TQXCustomReport>(nullptr);
    TQXReportCustomPage *Page = nullptr;

    explicit TGrouped(int records) {
        Page = new TQXReportPage(Report.get());
        Page->PageSize()->SetWidth(210);
        Page->PageSize()->SetHeight(297);
        for (auto set : {&TQXReportMargins::SetLeft, &TQXReportMargins::SetTop,
                         &TQXReportMargins::SetRight, &TQXReportMargins::SetBottom})
            (Page->Margins()->*set)(20);
        std::vector<std::vector<TVariant>> rows;
        rows.reserve(size_t(records));
        // Integer division gives records 0 to 9 group 0, 10 to 19 group 1 and so on, so each group
        // is one unbroken run of rows. With 10000 records there are 1000 groups.
        for (int i = 0; i < records; ++i)
            rows.push_back({TVariant(int32_t(i / 10)), TVariant(int32_t(i))});
        auto *data = new TMemoryData(Report.get(), "list",
                                     {{"GRP", K::rfkInteger}, {"ID", K::rfkInteger}}, rows);
        Band<TQXReportPageHeaderBand>("PageHeader", 24 * 25.4f / 72);
        auto *header = Band<TQXReportGroupHeaderBand>("GroupHeader", 1.5f * cLine);
        header->SetData(data);
        header->SetGroupCondition("list.GRP");
        Band<TQXReportDataBand>("DataBand", cLine)->SetData(data);
        auto *footer = Band<TQXReportGroupFooterBand>("GroupFooter", cLine);
        footer->SetData(data);
        // The footer refers to its header object, so the header has to be created first.
        footer->SetGroupHeader(header);
        Band<TQXReportColumnFooterBand>("ColumnFooter", cLine)->SetData(data);
        Band<TQXReportPageFooterBand>("PageFooter", 18 * 25.4f / 72);
    }

    template <typename B> B *Band(const std::string &name, float height) {
        auto *band = new B(Report.get());
        band->SetName(name);
        band->SetParent(Page);
        band->Layout()->SetHeight(height);
        return band;
    }

    size_t BandCount() const {
        size_t count = 0;
        // Adds up the direct children of each prepared page. The report has no memos, so these are
        // the printed bands, repeated page headers and footers included. Call it before the report
        // is reset.
        for (const auto &page : Report->RTObjects())
            count += size_t(static_cast<TQXReportCustomPage *>(page.get())->ChildCount());
        return count;
    }
};

void BM_LayoutGrouped(benchmark::State &state) {
    const int records = int(state.range(0));
    size_t pages = 0, bands = 0;
    double rssGrowth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TGrouped grouped(records);
        // Taken after the report and its data exist, so the growth measured below leaves out the
        // input records.
        const double before = CurrentRssMB();
        state.ResumeTiming();
        grouped.Report->RunReport();
        state.PauseTiming();
        // Has to be read while the report still holds its prepared pages. Each iteration
        // overwrites the value, so the counter shows the last one.
        rssGrowth = CurrentRssMB() - before;
        pages = grouped.Report->RTObjects().size();
        bands = grouped.BandCount();
        grouped.Report.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = double(pages);
    state.counters["bands"] = double(bands);
    // bands is the count of a single run, so it is multiplied by the iterations before the library
    // divides by the elapsed time.
    state.counters["bands_per_s"] =
        benchmark::Counter(double(bands) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rss_growth_MB"] = rssGrowth;
    state.counters["peak_rss_MB"] = PeakRssMB();
}

// Sizes ascend and this benchmark is registered first, so the peak memory of a smaller run is not
// hidden by a larger one before it. CPU time covers all threads of the process, while rates use
// wall time.
BENCHMARK(BM_LayoutGrouped)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_LayoutBands)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutMemos)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
// Both runs use 2000 masters, or 22000 counted bands, so their times can be compared directly.
BENCHMARK(BM_LayoutMemosTwoPass)
    ->ArgNames({"masters", "streamed"})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qx
