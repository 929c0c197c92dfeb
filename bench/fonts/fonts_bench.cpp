// TrueType workloads matching the peers' (hb-subset, pyftsubset): parse a font, measure a
// text, subset a font to the ~300 characters of the shared text.
#include "core/strutils.h"
#include "fonts/fontcache.h"
#include "fonts/subsetter.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

namespace {

const char *const kFonts[] = {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                              "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};

std::string Text() {
    std::ifstream in(std::string(QX_SHARED_DIR) + "/bench-peers/ttf/text.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void BM_ParseFont(benchmark::State &state) {
    qx::TMemoryStream file;
    file.LoadFromFile(kFonts[state.range(0)]);
    for (auto _ : state) {
        qx::TTFFileInfo info;
        info.LoadFromStream(file);
        benchmark::DoNotOptimize(info.Chars.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.Size());
}
BENCHMARK(BM_ParseFont)->Arg(0)->Arg(1);

void BM_TextWidth(benchmark::State &state) {
    qx::TQXFontCacheList cache;
    cache.Add(std::make_unique<qx::TQXFontCacheItem>(kFonts[state.range(0)]));
    qx::TQXFontCacheItem *item = cache.Items(0);
    const std::string text = Text();
    for (auto _ : state)
        benchmark::DoNotOptimize(item->TextWidth(text, 10));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TextWidth)->Arg(0)->Arg(1);

// One subset of the shared text, as one peer invocation makes it (font already parsed,
// as the PDF writer has it).
void BM_Subset(benchmark::State &state) {
    qx::TTFFileInfo info;
    info.LoadFromFile(kFonts[state.range(0)]);
    const std::u16string text = qx::Utf8ToUtf16(Text());
    size_t size = 0;
    for (auto _ : state) {
        qx::TTextMappingList mappings;
        for (char16_t u : text)
            mappings.Add(u, info.GetGlyphIndex(u));
        qx::TMemoryStream out;
        qx::TFontSubsetter(&info, &mappings).SaveToStream(out);
        size = size_t(out.Size());
    }
    state.counters["subset_bytes"] = double(size);
}
BENCHMARK(BM_Subset)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Parse plus subset: the whole job of one peer invocation minus process start-up.
void BM_ParseAndSubset(benchmark::State &state) {
    const std::u16string text = qx::Utf8ToUtf16(Text());
    for (auto _ : state) {
        qx::TTFFileInfo info;
        info.LoadFromFile(kFonts[state.range(0)]);
        qx::TTextMappingList mappings;
        for (char16_t u : text)
            mappings.Add(u, info.GetGlyphIndex(u));
        qx::TMemoryStream out;
        qx::TFontSubsetter(&info, &mappings).SaveToStream(out);
        benchmark::DoNotOptimize(out.Size());
    }
}
BENCHMARK(BM_ParseAndSubset)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
