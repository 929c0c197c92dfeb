// The peers' master/detail listing written to memory through the PDF document model:
// 500 and 5,000 pages, content streams plain and Flate (wall time, pages/s, bytes).
#include "listing.h"

#include "core/stream.h"

#include <benchmark/benchmark.h>

namespace {

void BM_Listing(benchmark::State &state) {
    const int masters = int(state.range(0)) * 4;
    const bool compress = state.range(1) != 0;
    int64_t bytes = 0;
    int pages = 0;
    for (auto _ : state) {
        qx::bench::TListingWriter writer(compress);
        pages = writer.Write(masters);
        qx::TMemoryStream out;
        writer.SaveToStream(out);
        bytes = out.Size();
        benchmark::DoNotOptimize(out.Bytes().data());
    }
    state.counters["pages/s"] =
        benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["PDF bytes"] = double(bytes);
}
BENCHMARK(BM_Listing)
    ->ArgsProduct({{500, 5000}, {0, 1}})
    ->ArgNames({"pages", "flate"})
    ->Unit(benchmark::kMillisecond);

} // namespace
