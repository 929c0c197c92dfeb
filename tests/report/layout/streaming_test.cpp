// RunAndRenderReport: pages handed to the exporter one at a time while the report runs, or the
// whole prepared report afterwards where something still needs it.
#include "fonts/fontcache.h"
#include "report/layout/memorydata.h"
#include "report/memo/memo.h"
#include "report/model/bands.h"
#include "report/model/exporter.h"
#include "report/model/page.h"
#include "report/model/progress.h"
#include "report/model/report.h"
#include "support/liberation_fonts.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qx::test {
namespace {

// "band@top" for every band of a page, joined by blanks; the memo texts after a bar.
std::string Describe(const TQXReportCustomPage &page) {
    // Two pages compare as equal when their band kinds, tops and laid-out texts agree. Fonts,
    // widths and horizontal places are not part of the text, so differences there go unseen.
    std::string text;
    for (int b = 0; b < page.BandCount(); ++b) {
        const TQXReportCustomBand *band = page.Bands(b);
        text += Format("%d@%g ", int(band->ReportBandType()), band->RTLayout()->Top());
        // Reads the laid-out blocks and not the memo's text: a memo broken over two lines gives
        // two entries, one that was not laid out gives none.
        for (int c = 0; c < band->ChildCount(); ++c)
            if (auto *memo = dynamic_cast<const TQXReportCustomMemo *>(band->Child(c)))
                for (int i = 0; i < memo->TextBlockList().Count(); ++i)
                    text += "|" + memo->TextBlockList().Items(i)->Text;
        text += ' ';
    }
    return text;
}

// Exporter that writes down what it is given. Depending on the flag, pages come one by one through
// ExportPage, or together through DoExecute; both fill Pages in the same form, so the two ways can
// be compared directly.
class TPageRecorder : public TQXReportExporter {
public:
    explicit TPageRecorder(bool pagewise) : TQXReportExporter(nullptr), FPagewise(pagewise) {}
    std::string ClassName() const override { return "TPageRecorder"; }
    // The class record is a static local, built on the first call, so its address stays the same
    // and can stand for the class.
    static TQXReportExporterClass StaticClass() {
        static const TQXReportExporterClassInfo info{"TPageRecorder",
                                                     nullptr,
                                                     [] { return std::string("PageRecorder"); },
                                                     TQXReportExporter::DefaultDescription,
                                                     TQXReportExporter::DefaultDefaultExtension,
                                                     TQXReportExporter::DefaultMultiFile,
                                                     TQXReportExporter::NoDefaultConfig};
        return &info;
    }
    TQXReportExporterClass ClassType() const override { return StaticClass(); }

    // The report asks this before it decides: with false it keeps the whole prepared report and
    // calls DoExecute at the end.
    bool ExportsPagewise() const override { return FPagewise; }
    void BeginPages() override { Events.push_back("begin"); }
    void ExportPage(TQXReportCustomPage &page) override {
        Pages.push_back(Describe(page));
        // RTObjects holds the pages still in memory, so the highest count seen here tells whether
        // pages are let go during the run.
        MostKept = std::max(MostKept, Report()->RTObjects().size());
        // The state at the moment of export shows whether the layout was still running.
        States.push_back(Report()->ReportState());
    }
    void EndPages() override { Events.push_back("end"); }
    void AbortPages() override { Events.push_back("abort"); }

    std::vector<std::string> Pages;
    std::vector<std::string> Events;
    std::vector<TQXReportState> States;
    size_t MostKept = 0;
    // Counts calls of DoExecute: 0 proves that the run was streamed, 1 that the prepared report
    // was kept.
    int WholeReports = 0;

protected:
    // Adds nothing to Events, so an empty event list means that the page-by-page calls were not
    // used.
    void DoExecute(const TQXReportRTPages &pages) override {
        ++WholeReports;
        for (const auto &page : pages)
            Pages.push_back(Describe(*page));
    }

private:
    bool FPagewise;
};

// Groups over a two-pass run with "Page N of M" in the page footer: about ten pages.
struct TStreamReport {
    // Every seven rows form a group, so 90 rows give 13 groups, G0 to G12, the last with 6 rows.
    // At 10 per row and 8 + 6 per group that is 1082 of height, spread over pages 120 high.
    explicit TStreamReport(int rows = 90) {
        // Has to come before a memo is measured, since the memos below use a font from this cache.
        test::UseLiberationFontCache();
        std::vector<std::vector<TVariant>> values;
        for (int i = 0; i < rows; ++i)
            values.push_back({TVariant(Format("G%d", i / 7)), TVariant(Format("Row %d", i))});
        Data = new TMemoryData(
            Report.get(), "master",
            {{"GRP", TQXReportFieldKind::rfkString}, {"NAME", TQXReportFieldKind::rfkString}},
            values);
        auto *page = new TQXReportPage(Report.get());
        page->SetName("Page1");
        page->PageSize()->SetWidth(100);
        page->PageSize()->SetHeight(120);
        // The order of the Add calls fixes the band indexes that the tests use: 0 group header, 1
        // data, 2 group footer, 3 page footer.
        auto *header = Add<TQXReportGroupHeaderBand>(page, 8, "[master.GRP]");
        header->SetData(Data);
        header->SetGroupCondition("master.GRP");
        auto *data = Add<TQXReportDataBand>(page, 10, "[master.NAME]");
        data->SetData(Data);
        auto *footer = Add<TQXReportGroupFooterBand>(page, 6, "end [master.GRP]");
        footer->SetData(Data);
        footer->SetGroupHeader(header);
        Add<TQXReportPageFooterBand>(page, 8, "[PageNo] of [PageCount]");
        // The total in "[PageCount]" is known only after a full pass, so the first pass counts and
        // the second prints.
        Report->SetTwoPass(true);
    }
    // Makes a band with one memo in it. Both are created with the report as owner, so nothing is
    // deleted here, and the counter gives each band a name of its own.
    template <typename B> B *Add(TQXReportCustomPage *page, float height, const std::string &text) {
        auto *band = new B(Report.get());
        band->SetName("Band" + std::to_string(++Bands));
        band->SetParent(page);
        band->Layout()->SetHeight(height);
        auto *memo = new TQXReportMemo(Report.get());
        memo->SetParent(band);
        memo->Layout()->SetWidth(60);
        memo->Layout()->SetHeight(5);
        // Must be a font that the test cache knows, otherwise measuring raises
        // EReportFontNotFound.
        memo->Font()->SetName("LiberationSans");
        memo->SetText(text);
        return band;
    }
    // The header band of group G1 prints nothing, and G1's first record does not fit below
    // group G0's footer: the layouter then takes away the band the header stored for G0, on
    // G0's first page, long gone in a streaming run unless that page was kept.
    static TStreamReport WithInvisibleHeader() {
        TStreamReport r;
        std::vector<std::vector<TVariant>> rows;
        // G0 gets 21 rows, G1 gets 9 and G2 gets 10. At 10 per row G0 needs 210, more than one
        // page, so its first page is long finished when G1 starts.
        for (int i = 0; i < 40; ++i)
            rows.push_back({TVariant(i < 21   ? "G0"
                                     : i < 30 ? "G1"
                                              : "G2"),
                            TVariant(Format("Row %d", i))});
        r.Data->SetRows(rows);
        TQXReportCustomPage *page = r.Report->Pages(0);
        // Band 0 is the group header and band 2 the group footer. The footer's smaller height
        // helps to place the page break right before G1's first record; other heights or row
        // counts can move that break, and the case would no longer arise.
        page->Bands(0)->SetVisibleExpr("master.GRP <> 'G1'");
        page->Bands(2)->Layout()->SetHeight(2);
        // The report lives on the heap, so the Data pointer stays valid when the struct is moved
        // out.
        return r;
    }
    // The pages of today's calls: the run, then the prepared report rendered.
    std::vector<std::string> Prepared() {
        // Gives the reference for the streamed runs. The tests stream a second, newly built
        // report, so nothing left over from this run can influence the comparison.
        TPageRecorder recorder(false);
        Report->RunReport();
        Report->RenderReport(&recorder);
        return recorder.Pages;
    }

    std::unique_ptr<TQXCustomReport> Report = std::make_unique<TQXCustomReport>(nullptr);
    // Made with the report as owner; kept here so that tests can swap its rows or make it fail.
    TMemoryData *Data = nullptr;
    int Bands = 0;
};

TEST(StreamingRunTest, PagesOfTheLastPassArriveOneByOneAndEqualThePreparedReport) {
    const std::vector<std::string> expected = TStreamReport().Prepared();
    // With only a few pages the limit on held pages below would prove little.
    ASSERT_GE(expected.size(), 8u);

    TStreamReport streamed;
    std::vector<std::string> events;
    streamed.Report->OnBeginReport = [&] { events.push_back("BeginReport"); };
    streamed.Report->OnEndReport = [&] { events.push_back("EndReport"); };
    TPageRecorder recorder(true);
    streamed.Report->RunAndRenderReport(&recorder);

    EXPECT_EQ(recorder.Pages, expected); // the first pass exported nothing
    EXPECT_EQ(recorder.WholeReports, 0);
    // Two passes, but one begin and one end: the export is opened for the last pass alone.
    EXPECT_EQ(recorder.Events, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(events, (std::vector<std::string>{"BeginReport", "EndReport"}));
    // A page goes once the next one has started: never more than two are held.
    EXPECT_LE(recorder.MostKept, 2u);
    EXPECT_TRUE(streamed.Report->RTObjects().empty());
    // The count must survive although the pages themselves have been let go.
    EXPECT_EQ(streamed.Report->OutputPageCount(), int(expected.size()));
    // The first page went out while the layout was still running, not after it.
    EXPECT_EQ(recorder.States.front(), TQXReportState::rsLayout);
    EXPECT_EQ(streamed.Report->ReportState(), TQXReportState::rsDesign);
}

TEST(StreamingRunTest, PagesWhoseBandsAGroupHeaderMayStillRemoveAreKept) {
    const std::vector<std::string> expected = TStreamReport::WithInvisibleHeader().Prepared();
    ASSERT_GE(expected.size(), 4u);
    // The removal happened: G0's first page lost its header band.
    EXPECT_EQ(expected[0].find("|G0"), std::string::npos);
    TStreamReport streamed = TStreamReport::WithInvisibleHeader();
    TPageRecorder recorder(true);
    streamed.Report->RunAndRenderReport(&recorder);
    // Had G0's first page gone out early, it would still hold "|G0" and differ here. The bar
    // matters in that search, because a group footer reads "|end G0".
    EXPECT_EQ(recorder.Pages, expected);
}

TEST(StreamingRunTest, WhatNeedsThePreparedReportKeepsIt) {
    const std::vector<std::string> expected = TStreamReport().Prepared();
    struct TCase {
        const char *Name;
        std::function<void(TStreamReport &)> Setup;
        bool Pagewise;
    };
    // Each case gives one reason to keep the pages, set on a report of its own so that the reasons
    // cannot mix. The first keeps the report unchanged and varies the exporter instead.
    const TCase cases[] = {
        {"exporter without pages one by one", [](TStreamReport &) {}, false},
        {"before-render handler",
         [](TStreamReport &r) { r.Report->OnBeforeRenderReport = [](TQXCustomReport *) {}; }, true},
        {"after-render handler",
         [](TStreamReport &r) { r.Report->OnAfterRenderReport = [](TQXCustomReport *) {}; }, true},
        {"print handler of a memo",
         [](TStreamReport &r) {
             // Band 1 is the data band, and its child 0 is the memo that Add made.
             r.Report->Pages(0)->Bands(1)->Child(0)->SetOnBeforePrint([](TQXReportElement *) {});
         },
         true},
        {"page-count marker", [](TStreamReport &r) { r.Report->SetUsePageCountMarker(true); },
         true},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TStreamReport kept;
        c.Setup(kept);
        TPageRecorder recorder(c.Pagewise);
        kept.Report->RunAndRenderReport(&recorder);
        EXPECT_EQ(recorder.WholeReports, 1);
        EXPECT_TRUE(recorder.Events.empty());
        EXPECT_EQ(kept.Report->RTObjects().size(), expected.size());
        // With the marker set the page count may print differently from the two-pass text, so the
        // texts are left out and the number of pages has to do.
        if (!kept.Report->UsePageCountMarker()) {
            EXPECT_EQ(recorder.Pages, expected);
        }
    }
}

// Data bands whose memo stretches over several lines: the first pass must stretch them too, or
// it counts too few pages and "of [PageCount]" is wrong.
TStreamReport WithStretchingMemos(TQXReportStretchMode mode) {
    TStreamReport r;
    TQXReportCustomBand *data = r.Report->Pages(0)->Bands(1);
    // The band stretches in both modes and only the memo's mode varies, so smDontStretch serves as
    // the control. Half the usual width, 30 for 60, forces the longer text onto several lines.
    data->SetStretchMode(TQXReportStretchMode::smActualHeight);
    auto *memo = static_cast<TQXReportMemo *>(data->Child(0));
    memo->SetStretchMode(mode);
    memo->SetText("[master.NAME] and some words that need three lines");
    memo->Layout()->SetWidth(30);
    return r;
}

TEST(StreamingRunTest, TheFirstPassStretchesWhatItDoesNotShow) {
    const std::vector<std::string> fixed =
        WithStretchingMemos(TQXReportStretchMode::smDontStretch).Prepared();
    const std::vector<std::string> expected =
        WithStretchingMemos(TQXReportStretchMode::smActualHeight).Prepared();
    ASSERT_GT(expected.size(), fixed.size()); // stretching moves the page breaks
    // If the first pass had not stretched the memos, the second number would be smaller than the
    // page the footer stands on.
    const std::string last = Format("|%d of %d", int(expected.size()), int(expected.size()));
    EXPECT_NE(expected.back().find(last), std::string::npos) << expected.back();

    for (auto mode : {TQXReportStretchMode::smDontStretch, TQXReportStretchMode::smActualHeight}) {
        SCOPED_TRACE(int(mode));
        const std::vector<std::string> kept = WithStretchingMemos(mode).Prepared();
        TStreamReport streamed = WithStretchingMemos(mode);
        TPageRecorder recorder(true);
        streamed.Report->RunAndRenderReport(&recorder);
        EXPECT_EQ(recorder.WholeReports, 0);
        EXPECT_EQ(recorder.Pages, kept);
    }
}

TEST(StreamingRunTest, TheSecondPassSeesWhatTheFirstLeftBehind) {
    // A repeated text stays hidden from one pass to the next: the first pass's copies, which it
    // makes no more, must still leave the memo's last text behind them.
    const auto build = [] {
        TStreamReport r;
        // Band 3 is the page footer, so the extra memo is printed once on every page.
        TQXReportCustomBand *footer = r.Report->Pages(0)->Bands(3);
        auto *memo = new TQXReportMemo(r.Report.get());
        memo->SetParent(footer);
        // Starts where the page-number memo, 60 wide, ends, so the two stand side by side.
        memo->Layout()->SetLeft(60);
        memo->Layout()->SetWidth(30);
        memo->Font()->SetName("LiberationSans");
        memo->SetText("Internal");
        memo->SetOptions({TQXReportMemoOption::moSuppressRepeated});
        return r;
    };
    const std::vector<std::string> expected = build().Prepared();
    ASSERT_FALSE(expected.empty());
    // Even the first page lacks the text: the first pass already printed "Internal", so the second
    // pass sees a repeat from its very start. The streamed run has to carry this over in the same
    // way.
    EXPECT_EQ(expected[0].find("|Internal"), std::string::npos) << expected[0];
    TStreamReport streamed = build();
    TPageRecorder recorder(true);
    streamed.Report->RunAndRenderReport(&recorder);
    EXPECT_EQ(recorder.Pages, expected);
}

TEST(StreamingRunTest, AMissingFontFailsInTheFirstPass) {
    TStreamReport report;
    static_cast<TQXReportMemo *>(report.Report->Pages(0)->Bands(1)->Child(0))
        ->Font()
        ->SetName("NoSuchFontAnywhere");
    // Collects the pass number of each progress report, so the last entry names the pass in which
    // the run failed.
    std::vector<int> passes;
    gReportProgressHandler() = [&](const TQXReportProgress &p) { passes.push_back(p.Pass); };
    TPageRecorder recorder(true);
    EXPECT_THROW(report.Report->RunAndRenderReport(&recorder), EReportFontNotFound);
    // The handler is global and refers to the local passes, so it must be gone before the test
    // returns.
    gReportProgressHandler() = nullptr;
    EXPECT_TRUE(recorder.Events.empty());
    ASSERT_FALSE(passes.empty());
    EXPECT_EQ(passes.back(), 1);
}

TEST(StreamingRunTest, AFailingRunAbortsTheExportAndRaises) {
    TStreamReport failing;
    TPageRecorder recorder(true);
    // Fails in the first pass: nothing was begun, so nothing is aborted.
    failing.Data->FailAfter = 30;
    // The source stops partway through its 90 rows, when no page has been handed out yet.
    EXPECT_THROW(failing.Report->RunAndRenderReport(&recorder), EReportError);
    EXPECT_TRUE(recorder.Events.empty());

    // Fails in the second pass, after pages went out.
    struct TLateFailure : TPageRecorder {
        explicit TLateFailure(TMemoryData *data) : TPageRecorder(true), Data(data) {}
        // Arms the failure from inside the export. Pages go out in the second pass only, so the
        // first pass runs to its end untouched; the error then comes five records after the third
        // page was handed over.
        void ExportPage(TQXReportCustomPage &page) override {
            TPageRecorder::ExportPage(page);
            if (Pages.size() == 3)
                Data->FailAfter = Data->Position() + 5;
        }
        TMemoryData *Data;
    };
    TStreamReport late;
    TLateFailure lateRecorder(late.Data);
    EXPECT_THROW(late.Report->RunAndRenderReport(&lateRecorder), EReportError);
    // A begun export that fails ends with abort and gets no end as well.
    EXPECT_EQ(lateRecorder.Events, (std::vector<std::string>{"begin", "abort"}));
    // Three pages is the least: the five records read after the third may still complete another
    // one.
    EXPECT_GE(lateRecorder.Pages.size(), 3u);
}

TEST(StreamingRunTest, WithoutExporterTheReportOnlyRuns) {
    TStreamReport report;
    report.Report->RunAndRenderReport(nullptr);
    // With nobody to take the pages, they stay in the report for a later render.
    EXPECT_FALSE(report.Report->RTObjects().empty());
}

} // namespace
} // namespace qx::test
