// Memo layout throughput: the line breaking alone and the whole run-time preparation of a memo
// (copy, expression expansion, line breaking, text blocks) for the two common shapes of a
// listing: a short single-line memo with one field and a long paragraph that wraps.
#include "expr/parser.h"
#include "fonts/fontcache.h"
#include "report/layout/memorydata.h"
#include "report/memo/memo.h"
#include "report/model/bands.h"
#include "report/model/page.h"
#include "report/model/report.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace qx {
namespace {

using test::TMemoryData;

constexpr int cMemosPerRun = 100000;
constexpr int cRows = 64;
constexpr float cLine = 12.0f * 25.4f / 72.0f;

void EnsureFonts() {
    static const bool built = [] {
        gTTFontCache().SearchPath().push_back("/usr/share/fonts/truetype/liberation");
        gTTFontCache().BuildFontCache();
        return true;
    }();
    (void)built;
}

// About 50 characters once the field is expanded.
std::string ShortValue(int row) {
    return "Hex bolt M8 x " + std::to_string(40 + row) + ", zinc plated, box of 100";
}

// About 200 characters, so that a 60 mm memo at 10 pt takes four lines.
std::string LongValue(int row) {
    return "Customer " + std::to_string(1000 + row) +
           " asked for delivery to the loading dock behind the warehouse on weekdays between "
           "seven and eleven in the morning; invoices go to the accounts office on the second "
           "floor, "
           "attn. Ms Miller.";
}

struct TShape {
    const char *Text;
    float Width;
    std::string (*Value)(int);
};

const TShape cSingleLine{"Item: [detail.DESCR]", 150, ShortValue};
const TShape cWrapping{"[detail.DESCR]", 60, LongValue};

// A report with one data band holding one memo over an in-memory data source, prepared for a
// run as the layouter does: parser created, fields registered, the memo's text parsed.
struct TMemoReport {
    std::unique_ptr<TQXCustomReport> Report = std::make_unique<TQXCustomReport>(nullptr);
    TMemoryData *Data = nullptr;
    TQXReportMemo *Memo = nullptr;
    std::unique_ptr<TQXReportDataBand> RTBand = std::make_unique<TQXReportDataBand>(nullptr);
    std::vector<size_t> Lengths; // expanded text length per row

    explicit TMemoReport(const TShape &shape) {
        EnsureFonts();
        auto *page = new TQXReportPage(Report.get());
        std::vector<std::vector<TVariant>> rows;
        for (int i = 0; i < cRows; ++i)
            rows.push_back({TVariant(shape.Value(i))});
        Data = new TMemoryData(Report.get(), "detail", {{"DESCR", TQXReportFieldKind::rfkString}},
                               rows);
        auto *band = new TQXReportDataBand(Report.get());
        band->SetParent(page);
        band->SetData(Data);
        band->Layout()->SetHeight(cLine);
        Memo = new TQXReportMemo(Report.get());
        Memo->SetParent(band);
        Memo->Font()->SetName("LiberationSans");
        Memo->Font()->SetSize(10);
        Memo->Layout()->SetWidth(shape.Width);
        Memo->Layout()->SetHeight(cLine);
        Memo->SetStretchMode(TQXReportStretchMode::smActualHeight);
        Memo->SetText(shape.Text);
        Report->CollectReportData();
        Data->Open(); // the fields exist once the source is open
        Report->PrepareExpressions();
        Report->InitializeExpressionVariables();
        Memo->ParseText();
        for (int i = 0; i < cRows; ++i)
            Lengths.push_back(std::string(shape.Text).size() - 14 + shape.Value(i).size());
    }

    // Moves to the next row, wrapping round at the end; returns the row's expanded length.
    size_t NextRow() {
        Data->Next();
        if (Data->Eof())
            Data->First();
        return Lengths[size_t(Data->Position())];
    }
};

void SetRates(benchmark::State &state, int64_t chars) {
    state.SetItemsProcessed(state.iterations() * cMemosPerRun);
    state.counters["chars/s"] = benchmark::Counter(double(chars), benchmark::Counter::kIsRate);
    state.counters["memos/s"] =
        benchmark::Counter(double(state.iterations() * cMemosPerRun), benchmark::Counter::kIsRate);
}

// WrapText alone on texts already expanded.
void WrapOnly(benchmark::State &state, const TShape &shape) {
    TMemoReport r(shape);
    std::vector<std::string> texts;
    for (int i = 0; i < cRows; ++i)
        texts.push_back(std::string(shape.Text).substr(0, std::string(shape.Text).find('[')) +
                        shape.Value(i));
    std::vector<std::string> lines;
    size_t lineCount = 0;
    int64_t chars = 0;
    for (auto _ : state) {
        for (int i = 0; i < cMemosPerRun; ++i) {
            const std::string &text = texts[size_t(i % cRows)];
            lines.clear();
            r.Memo->WrapText(text, lines, shape.Width);
            lineCount += lines.size();
            chars += int64_t(text.size());
        }
        benchmark::DoNotOptimize(lineCount);
    }
    state.counters["lines/memo"] = double(lineCount) / double(state.iterations() * cMemosPerRun);
    SetRates(state, chars);
}

// The run-time copy of the memo and its layout, one row of data per memo.
void Prepare(benchmark::State &state, const TShape &shape) {
    TMemoReport r(shape);
    {
        auto *copy = static_cast<TQXReportCustomMemo *>(r.Memo->PrepareObject(r.RTBand.get()));
        if (copy == nullptr || copy->Text().find('[') != std::string::npos) {
            state.SkipWithError("the memo's expression was not expanded");
            return;
        }
        delete copy;
    }
    size_t blocks = 0;
    int64_t chars = 0;
    for (auto _ : state) {
        for (int i = 0; i < cMemosPerRun; ++i) {
            chars += int64_t(r.NextRow());
            auto *copy = r.Memo->PrepareObject(r.RTBand.get());
            copy->RecalcLayout();
            blocks += size_t(static_cast<TQXReportCustomMemo *>(copy)->TextBlockList().Count());
            delete copy;
        }
        benchmark::DoNotOptimize(blocks);
    }
    state.counters["blocks/memo"] = double(blocks) / double(state.iterations() * cMemosPerRun);
    SetRates(state, chars);
}

// The data source's row change alone, included in the Prepare figures.
void BM_DataNextOnly(benchmark::State &state) {
    TMemoReport r(cSingleLine);
    int64_t chars = 0;
    for (auto _ : state) {
        for (int i = 0; i < cMemosPerRun; ++i)
            chars += int64_t(r.NextRow());
        benchmark::DoNotOptimize(chars);
    }
    SetRates(state, chars);
}

void BM_WrapSingleLine(benchmark::State &state) {
    WrapOnly(state, cSingleLine);
}
void BM_WrapParagraph(benchmark::State &state) {
    WrapOnly(state, cWrapping);
}
void BM_PrepareSingleLine(benchmark::State &state) {
    Prepare(state, cSingleLine);
}
void BM_PrepareParagraph(benchmark::State &state) {
    Prepare(state, cWrapping);
}

BENCHMARK(BM_WrapSingleLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WrapParagraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareSingleLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrepareParagraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataNextOnly)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qx
