// TrueType workloads: parse a font, measure text (characters/s, ASCII and mixed Latin), and
// subset a font to the ~300 characters of the peers' text, side by side in this binary with
// HarfBuzz's hb_subset_or_fail on the same font and text (ratios printed after the table).
#include "core/strutils.h"
#include "fonts/fontcache.h"
#include "fonts/subsetter.h"

#include "../common/ratio_reporter.h"

#include <benchmark/benchmark.h>
#include <hb-subset.h>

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

// Report-like strings: detail-line fields in ASCII, and names and places with accents
// (about one character in eight outside ASCII).
const char *const kAscii[] = {"0012345",
                              "Hex bolt M8 x 40, zinc plated",
                              "17",
                              "123.45",
                              "2098.65",
                              "Customer order listing",
                              "Page 12 of 500"};
const char *const kLatin[] = {"M\xC3\xBCller & S\xC3\xB6hne GmbH",
                              "Caf\xC3\xA9 Lumi\xC3\xA8re SARL",
                              "\xC3\x98resund Shipping A/S",
                              "Ib\xC3\xA1\xC3\xB1"
                              "ez y Compa\xC3\xB1\xC3\xAD"
                              "a",
                              "Z\xC3\xBCrich",
                              "K\xC3\xB8"
                              "benhavn",
                              "Cr\xC3\xA8me polish, 250 ml tin"};

template <size_t N> std::vector<std::string> Strings(const char *const (&list)[N]) {
    return std::vector<std::string>(std::begin(list), std::end(list));
}

int64_t CodePoints(const std::string &s) {
    int64_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Width of many short strings (per-call cost included) or of one long line.
void TextWidthRun(benchmark::State &state, const std::vector<std::string> &texts) {
    qx::TQXFontCacheList cache;
    cache.Add(std::make_unique<qx::TQXFontCacheItem>(kFonts[0]));
    qx::TQXFontCacheItem *item = cache.Items(0);
    item->FileInfo();
    int64_t chars = 0;
    for (const std::string &t : texts)
        chars += CodePoints(t);
    for (auto _ : state)
        for (const std::string &t : texts)
            benchmark::DoNotOptimize(item->TextWidth(t, 10));
    state.counters["chars/s"] =
        benchmark::Counter(double(chars), benchmark::Counter::kIsIterationInvariantRate);
}

std::vector<std::string> Long(const std::vector<std::string> &parts) {
    std::string line;
    while (line.size() < 4000)
        for (const std::string &p : parts)
            line += p + " ";
    return {line};
}

void BM_TextWidth_AsciiFields(benchmark::State &state) {
    TextWidthRun(state, Strings(kAscii));
}
void BM_TextWidth_LatinFields(benchmark::State &state) {
    TextWidthRun(state, Strings(kLatin));
}
void BM_TextWidth_AsciiLong(benchmark::State &state) {
    TextWidthRun(state, Long(Strings(kAscii)));
}
void BM_TextWidth_LatinLong(benchmark::State &state) {
    TextWidthRun(state, Long(Strings(kLatin)));
}
void BM_TextWidth_PeerText(benchmark::State &state) {
    TextWidthRun(state, {Text()});
}
BENCHMARK(BM_TextWidth_AsciiFields);
BENCHMARK(BM_TextWidth_LatinFields);
BENCHMARK(BM_TextWidth_AsciiLong);
BENCHMARK(BM_TextWidth_LatinLong);
BENCHMARK(BM_TextWidth_PeerText);

void AddText(qx::TTFFileInfo &info, const std::u16string &text, qx::TTextMappingList &mappings) {
    for (char16_t u : text)
        mappings.Add(u, info.GetGlyphIndex(u));
}

size_t Subset(qx::TTFFileInfo &info, qx::TTextMappingList &mappings) {
    qx::TMemoryStream out;
    qx::TFontSubsetter(&info, &mappings).SaveToStream(out);
    return size_t(out.Size());
}

// One subset of the shared text with the font already parsed and the text's characters
// collected, as the PDF writer has them when it saves (and as hb_subset_or_fail gets its face
// and input set below).
void BM_QxSubset(benchmark::State &state) {
    qx::TTFFileInfo info;
    info.LoadFromFile(kFonts[state.range(0)]);
    qx::TTextMappingList mappings;
    AddText(info, qx::Utf8ToUtf16(Text()), mappings);
    size_t size = 0;
    for (auto _ : state)
        size = Subset(info, mappings);
    state.counters["subset_bytes"] = double(size);
}
BENCHMARK(BM_QxSubset)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Parse, collect and subset: the whole job of one peer invocation minus process start-up.
void BM_QxParseAndSubset(benchmark::State &state) {
    const std::u16string text = qx::Utf8ToUtf16(Text());
    size_t size = 0;
    for (auto _ : state) {
        qx::TTFFileInfo info;
        info.LoadFromFile(kFonts[state.range(0)]);
        qx::TTextMappingList mappings;
        AddText(info, text, mappings);
        size = Subset(info, mappings);
    }
    state.counters["subset_bytes"] = double(size);
}
BENCHMARK(BM_QxParseAndSubset)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

hb_subset_input_t *HbInput(const std::u16string &text, unsigned flags) {
    hb_subset_input_t *input = hb_subset_input_create_or_fail();
    hb_set_t *unicodes = hb_subset_input_unicode_set(input);
    for (char16_t u : text)
        hb_set_add(unicodes, u);
    hb_subset_input_set_flags(input, flags);
    return input;
}

// HarfBuzz on the same face and text; the face is kept across calls like our parsed font.
void HbSubset(benchmark::State &state, unsigned flags) {
    hb_blob_t *blob = hb_blob_create_from_file_or_fail(kFonts[state.range(0)]);
    if (!blob) {
        state.SkipWithError("cannot read font");
        return;
    }
    hb_face_t *face = hb_face_create(blob, 0);
    hb_subset_input_t *input = HbInput(qx::Utf8ToUtf16(Text()), flags);
    unsigned size = 0;
    for (auto _ : state) {
        hb_face_t *subset = hb_subset_or_fail(face, input);
        hb_blob_t *out = hb_face_reference_blob(subset);
        size = hb_blob_get_length(out);
        hb_blob_destroy(out);
        hb_face_destroy(subset);
    }
    state.counters["subset_bytes"] = double(size);
    hb_subset_input_destroy(input);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
}
void BM_HbSubset(benchmark::State &state) {
    HbSubset(state, HB_SUBSET_FLAGS_DEFAULT);
}
void BM_HbSubsetNoHinting(benchmark::State &state) {
    HbSubset(state, HB_SUBSET_FLAGS_NO_HINTING);
}
BENCHMARK(BM_HbSubset)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HbSubsetNoHinting)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// HarfBuzz from the file each call: blob, face, subset.
void BM_HbLoadAndSubset(benchmark::State &state) {
    hb_subset_input_t *input = HbInput(qx::Utf8ToUtf16(Text()), HB_SUBSET_FLAGS_DEFAULT);
    for (auto _ : state) {
        hb_blob_t *blob = hb_blob_create_from_file_or_fail(kFonts[state.range(0)]);
        hb_face_t *face = hb_face_create(blob, 0);
        hb_face_t *subset = hb_subset_or_fail(face, input);
        hb_blob_t *out = hb_face_reference_blob(subset);
        benchmark::DoNotOptimize(hb_blob_get_length(out));
        hb_blob_destroy(out);
        hb_face_destroy(subset);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    hb_subset_input_destroy(input);
}
BENCHMARK(BM_HbLoadAndSubset)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    qx::bench::RatioReporter reporter;
    for (const char *arg : {"0", "1"}) {
        const std::string a = arg;
        reporter.AddPair("BM_QxSubset/" + a, "BM_HbSubset/" + a);
        reporter.AddPair("BM_QxSubset/" + a, "BM_HbSubsetNoHinting/" + a);
        reporter.AddPair("BM_QxParseAndSubset/" + a, "BM_HbLoadAndSubset/" + a);
    }
    return qx::bench::RunWithRatios(argc, argv, reporter);
}
