// Loading a design: the report reads pages, bands and memos from a parsed JSON tree, which
// checks every name against the names its owner already holds. "named" gives every memo its
// own name; "clashing" gives them all one name, so that each but the first is renamed with the
// lowest free number. Sizes are memo counts; 10k and 100k run by default, `--huge` adds 1M and
// `--sizes=N,M,...` replaces the list.
#include "report/design/streamer.h"
#include "report/model/report.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace qx {
namespace {

constexpr int cMemosPerBand = 100;

// One page with bands of 100 memos each.
TJSONData MakeDesign(int memos, bool clashing) {
    TJSONData bands = TJSONData::object();
    for (int first = 0, band = 0; first < memos; first += cMemosPerBand, ++band) {
        TJSONData children = TJSONData::object();
        for (int i = first; i < memos && i < first + cMemosPerBand; ++i) {
            const std::string name = clashing ? "Text" : "Memo" + std::to_string(i + 1);
            children[std::to_string(i - first)]["Memo"] = {
                {"Name", name},
                {"Layout", {{"Top", 0}, {"Left", 0}, {"Width", 40}, {"Height", 5}}},
                {"Text", "Line " + std::to_string(i)}};
        }
        bands[std::to_string(band)]["DataBand"] = {{"Name", "Band" + std::to_string(band + 1)},
                                                   {"Children", std::move(children)}};
    }
    TJSONData page = {{"Name", "Page1"}, {"Children", std::move(bands)}};
    return {{"Report", {{"Name", "Report"}, {"Pages", {{"0", std::move(page)}}}}}};
}

void BM_LoadDesign(benchmark::State &state, bool clashing) {
    const int memos = int(state.range(0));
    TJSONData design = MakeDesign(memos, clashing);
    for (auto _ : state) {
        auto report = std::make_unique<TQXCustomReport>(nullptr);
        TQXReportJSONStreamer reader(nullptr);
        reader.SetJSON(&design);
        reader.SetOwnsJSON(false);
        report->ReadElement(reader);
        benchmark::DoNotOptimize(report.get());
        state.PauseTiming();
        if (report->ComponentCount() < memos)
            state.SkipWithError("design not fully loaded");
        report.reset();
        state.ResumeTiming();
    }
    state.counters["memos/s"] =
        benchmark::Counter(double(memos) * double(state.iterations()), benchmark::Counter::kIsRate);
}

std::vector<int64_t> Sizes(int &argc, char **argv) {
    std::vector<int64_t> sizes{10000, 100000};
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--huge") == 0) {
            sizes.push_back(1000000);
        } else if (std::strncmp(argv[i], "--sizes=", 8) == 0) {
            sizes.clear();
            for (char *p = argv[i] + 8; *p != '\0';) {
                sizes.push_back(std::strtoll(p, &p, 10));
                if (*p == ',')
                    ++p;
                else if (*p != '\0')
                    break;
            }
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    return sizes;
}

} // namespace
} // namespace qx

int main(int argc, char **argv) {
    const std::vector<int64_t> sizes = qx::Sizes(argc, argv);
    for (const bool clashing : {false, true}) {
        auto *b = benchmark::RegisterBenchmark(clashing ? "BM_LoadDesign/clashing"
                                                        : "BM_LoadDesign/named",
                                               qx::BM_LoadDesign, clashing);
        for (const int64_t n : sizes)
            b->Arg(n);
        b->Unit(benchmark::kMillisecond)->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
