// Layout of a master/detail listing held in memory: N customers with 10 order lines each on
// A4 pages with page header and footer (the workload of the peer report benchmarks). The
// "bands" variant measures the layouter alone; the "memos" variant adds the text of each line
// (expressions expanded, words measured with the font cache) as a real report does.
#include "fonts/fontcache.h"
#include "report/bands.h"
#include "report/layout/memorydata.h"
#include "report/memo.h"
#include "report/page.h"
#include "report/report.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace qx {
namespace {

constexpr float cLine = 12.0f * 25.4f / 72.0f; // 12 pt line pitch in mm
constexpr int cDetails = 10;

using test::TMemoryData;
using K = TQXReportFieldKind;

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

    TListing(int masters, bool withMemos) : WithMemos(withMemos) {
        Page = new TQXReportPage(Report.get());
        Page->PageSize()->SetWidth(210);
        Page->PageSize()->SetHeight(297);
        for (auto set : {&TQXReportMargins::SetLeft, &TQXReportMargins::SetTop,
                         &TQXReportMargins::SetRight, &TQXReportMargins::SetBottom})
            (Page->Margins()->*set)(20);

        std::vector<std::vector<TVariant>> masterRows, detailRows;
        for (int i = 1; i <= masters; ++i)
            masterRows.push_back({TVariant(int32_t(i)), TVariant("Customer " + std::to_string(i))});
        for (int j = 0; j < cDetails; ++j)
            detailRows.push_back({TVariant(std::to_string(1000000 + j)),
                                  TVariant("Hex bolt M8 x 40, zinc plated"),
                                  TVariant(int32_t(j + 1)), TVariant(12.5 * (j + 1))});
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
        detailBand->SetMasterBand(masterBand);
        Memo(detailBand, 4, 20, "[detail.ITEM]");
        Memo(detailBand, 25, 80, "[detail.DESCR]");
        Memo(detailBand, 110, 20, "[detail.QTY]");
        Memo(detailBand, 135, 30, "[detail.AMOUNT]");
        auto *footer = Band<TQXReportPageFooterBand>("PageFooter", 18 * 25.4f / 72);
        Memo(footer, 0, 60, "Page [PageNo]");
    }

    template <typename B> B *Band(const std::string &name, float height) {
        auto *band = new B(Report.get());
        band->SetName(name);
        band->SetParent(Page);
        band->Layout()->SetHeight(height);
        return band;
    }

    void Memo(TQXReportCustomBand *band, float left, float width, const std::string &text) {
        if (!WithMemos)
            return;
        auto *memo = new TQXReportMemo(Report.get());
        memo->SetParent(band);
        memo->Layout()->SetLeft(left);
        memo->Layout()->SetWidth(width);
        memo->Layout()->SetHeight(cLine);
        memo->SetText(text);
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
        listing.Report.reset();
        state.ResumeTiming();
    }
    state.counters["pages"] = double(pages);
    state.SetItemsProcessed(state.iterations() * masters * (cDetails + 1));
}

void BM_LayoutBands(benchmark::State &state) {
    Layout(state, false);
}
void BM_LayoutMemos(benchmark::State &state) {
    Layout(state, true);
}

BENCHMARK(BM_LayoutBands)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutMemos)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qx
