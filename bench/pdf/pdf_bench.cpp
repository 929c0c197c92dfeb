// The writer side of the peers' master/detail workload: N pages of A4 text in Liberation Sans
// 10 pt as an embedded subset (57 lines a page, a master line and ten detail lines of five
// strings per group, header and footer rules), written to memory, with plain and Flate streams.
#include "pdf/document.h"

#include "core/stream.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const char *const kFont = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
const char *const kCompanies[] = {"M\xC3\xBCller GmbH", "S\xC3\xB8rensen A/S",
                                  "Ib\xC3\xA1\xC3\xB1"
                                  "ez S.L.",
                                  "Dupont & Fils", "Jo\xC3\xA3o Lda"};
const char *const kCities[] = {"K\xC3\xB6ln", "\xC3\x85rhus", "Logro\xC3\xB1o", "Lyon",
                               "S\xC3\xA3o Paulo"};

void DrawPage(qx::TPDFPage &page, int font, int pageNo, int pages, int &master) {
    page.SetFont(font, 10);
    page.WriteText(20, 15, "Customer listing");
    page.WriteText(150, 15, "run 2024-03-05");
    page.DrawLine(20, 17, 190, 17, 0.5);
    float y = 25;
    for (int group = 0; group < 4; ++group, ++master) {
        page.WriteText(20, y,
                       qx::Format("Customer %05d  %s, %s", master, kCompanies[master % 5],
                                  kCities[master % 5]));
        y += 4.233f;
        for (int j = 0; j < 10; ++j, y += 4.233f) {
            const int qty = 1 + (7 * master + 13 * j) % 48;
            const double price = 0.99 + ((37 * master + 101 * j) % 49901) / 100.0;
            page.WriteText(20, y, qx::Format("%07d", master * 100 + j));
            page.WriteText(45, y, qx::Format("Article d\xC3\xA9scription %d", j * 7 + 3));
            page.WriteText(120, y, std::to_string(qty));
            page.WriteText(140, y, qx::Format("%.2f", price));
            page.WriteText(170, y, qx::Format("%.2f", qty * price));
        }
        y += 4.233f;
    }
    page.DrawLine(20, 280, 190, 280, 0.5);
    page.WriteText(95, 285, qx::Format("Page %d of %d", pageNo, pages));
}

void BM_TextDocument(benchmark::State &state) {
    const int pages = int(state.range(0));
    const bool compress = state.range(1) != 0;
    int64_t bytes = 0;
    for (auto _ : state) {
        qx::TPDFDocument doc;
        doc.Options = {qx::TPDFOption::poSubsetFont, qx::TPDFOption::poCompressFonts,
                       qx::TPDFOption::poPageOriginAtTop, qx::TPDFOption::poNoTrailerID};
        if (compress)
            doc.Options.Include(qx::TPDFOption::poCompressText);
        doc.StartDocument();
        const int font = doc.AddFont(kFont, "LiberationSans");
        qx::TPDFSection *section = doc.Sections().AddSection();
        int master = 1;
        for (int p = 1; p <= pages; ++p) {
            qx::TPDFPage *page = doc.Pages().AddPage();
            section->AddPage(page);
            DrawPage(*page, font, p, pages, master);
        }
        qx::TMemoryStream out;
        doc.SaveToStream(out);
        bytes = out.Size();
        benchmark::DoNotOptimize(out.Bytes().data());
    }
    state.counters["pages/s"] =
        benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["PDF bytes"] = double(bytes);
}
BENCHMARK(BM_TextDocument)
    ->ArgsProduct({{500, 5000}, {0, 1}})
    ->ArgNames({"pages", "flate"})
    ->Unit(benchmark::kMillisecond);

} // namespace
