// Console reporter that also prints, after the usual table, the time ratio of each pair of
// benchmarks run in the same binary (ours against a reference library on the same input), so
// that a comparison never mixes figures from different runs. With repetitions the medians are
// compared.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qx::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The ratio printed is reference time / our time: above 1 means ours is faster.
    void AddPair(std::string ours, std::string reference) {
        FPairs.emplace_back(std::move(ours), std::move(reference));
    }

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median)
                FSeconds[run.run_name.str()] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        bool header = false;
        for (const auto &[ours, reference] : FPairs) {
            const auto a = FSeconds.find(ours);
            const auto b = FSeconds.find(reference);
            if (a == FSeconds.end() || b == FSeconds.end() || a->second <= 0)
                continue;
            if (!header) {
                std::printf("\n%-44s %-44s %12s %12s %8s\n", "ours", "reference", "ours ns",
                            "ref ns", "ref/ours");
                header = true;
            }
            std::printf("%-44s %-44s %12.1f %12.1f %8.2f\n", ours.c_str(), reference.c_str(),
                        a->second * 1e9, b->second * 1e9, b->second / a->second);
        }
        std::fflush(stdout);
    }

private:
    std::vector<std::pair<std::string, std::string>> FPairs;
    std::map<std::string, double> FSeconds;
};

// Runs the registered benchmarks with the reporter; the body of a benchmark's main().
inline int RunWithRatios(int argc, char **argv, RatioReporter &reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace qx::bench
