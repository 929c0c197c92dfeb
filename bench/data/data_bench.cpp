// Full scans of the generated benchmark tables (records/s, MB/s of .dbf and memo file).
// The tables come from the peers' generator: run_dbf.sh makes them, or
// make_dbf.py DIR; DIR is $QX_DBF_DIR (default /tmp/qxbench/dbf).
#include "dbf_scan.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

std::string TableDir() {
    const char *dir = std::getenv("QX_DBF_DIR");
    return dir ? dir : "/tmp/qxbench/dbf";
}

void BM_Scan(benchmark::State &state, const char *table, bool translate) {
    namespace fs = std::filesystem;
    const fs::path dbf = fs::path(TableDir()) / (std::string(table) + ".dbf");
    if (!fs::exists(dbf)) {
        state.SkipWithError(("no table " + dbf.string() + ": run bench/data/run_dbf.sh").c_str());
        return;
    }
    fs::path memo = dbf;
    memo.replace_extension(".dbt");
    const int64_t bytes =
        int64_t(fs::file_size(dbf)) + (fs::exists(memo) ? int64_t(fs::file_size(memo)) : 0);
    qx::bench::DatasetScanResult r;
    for (auto _ : state)
        r = qx::bench::ScanDbf(dbf.string(), translate);
    state.counters["records/s"] =
        benchmark::Counter(double(r.Records), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] =
        benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel(r.ChecksumLine());
}

BENCHMARK_CAPTURE(BM_Scan, db3_main, "db3_main", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scan, db3_main_translated, "db3_main", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scan, memo_db3, "memo_db3", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scan, memo_db4, "memo_db4", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Scan, memo_db4_translated, "memo_db4", true)->Unit(benchmark::kMillisecond);

} // namespace
