// The peers' master/detail listing (bench-peers/report/workload.py) written directly through
// the PDF document model: A4 in points, Liberation Sans 10 pt as an embedded subset, a
// fake-bold master line (fill+stroke) and ten detail lines of five strings per group, numbers
// right-aligned by the font's own widths, header and rules on every page, and "Page N of M"
// added to every page once the page count is known.
#pragma once

#include "fonts/fontcache.h"
#include "pdf/document.h"

#include <cstdio>
#include <string>

namespace qx::bench {

namespace listing {

// TListingWriter builds the document in memory: the constructor sets up options, font and metrics,
// Write lays out the groups from top to bottom, and a save call then emits the result. A line
// counter decides the page breaks, and a group is never split. Widths for right-aligned and
// centred text come from a second load of the same font file. All values derive from the loop
// indices, so equal counts give equal text. Call Write once per writer, before saving; a second
// call would put another footer on the earlier pages.
constexpr const char *kFont = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf";
constexpr double kMM = 72.0 / 25.4;
constexpr double kW = 210 * kMM, kH = 297 * kMM, kM = 20 * kMM;
// Keep kSize a whole number: NewPage casts it to int for the page font, while Width measures with
// the uncast value.
constexpr double kSize = 10, kLead = 12;
constexpr double kBodyTop = kH - kM - 24, kBodyBottom = kM + 18;
// About 761.2 - 74.7 = 686.5 points of body at 12 points a line give 57.2, cut to 57 lines.
constexpr int kLinesPerPage = int((kBodyTop - kBodyBottom) / kLead);
constexpr int kGroupLines = 11;
constexpr double kXItem = kM + 12, kXDesc = kM + 72, kXQtyR = kM + 330, kXPriceR = kM + 400,
                 kXAmountR = kW - kM;

// Write indexes the three tables with the literal sizes 16, 12 and 20, so a changed length needs a
// changed modulus there.
constexpr const char *kCompanies[16] = {
    "Müller & Söhne GmbH",  "Café Lumière SARL", "Øresund Shipping A/S", "Ibáñez y Compañía",
    "Società Rossi S.p.A.", "Åkesson Trä AB",    "Nuñez Hermanos",       "Brøndum Smede",
    "Günther Präzision KG", "François et Fils",  "Hernández Logística",  "Straße Bau AG",
    "Jørgensen Møbler",     "Sørensen Data ApS", "Göteborg Fisk AB",     "Ångström Optik"};
constexpr const char *kCities[12] = {"Zürich",    "Lyon",      "Malmö",     "A Coruña",
                                     "Genève",    "København", "München",   "Linköping",
                                     "São Paulo", "Kraków",    "Reykjavík", "Düsseldorf"};
constexpr const char *kDescs[20] = {
    "Hex bolt M8 x 40, zinc plated", "Flat washer M8, stainless A2",
    "Ball bearing 6204-2RS, sealed", "Hydraulic hose 1/2in, 2 m",
    "Café table, oak veneer top",    "Cable tie 300 mm, black, 100x",
    "Safety gloves size L, nitrile", "LED panel 600x600, 4000 K",
    "Copper pipe 15 mm, 3 m length", "Thermostat valve, brass body",
    "Spiral notebook A5, ruled",     "Ink cartridge, cyan, XL",
    "Pallet wrap film 500 mm",       "Torque wrench 40-200 Nm",
    "Extension cord 10 m, 3-way",    "Crème polish, 250 ml tin",
    "Drill bit set HSS, 19 pcs",     "Masking tape 48 mm x 50 m",
    "Server rack shelf, 1U",         "Fuse 10 A, slow-blow, 10x"};

// Fill+stroke text with a thin outline; the next rule must set its own width again.
class TFakeBold : public TPDFDocumentObject {
public:
    TFakeBold(TPDFDocument *document, bool on) : TPDFDocumentObject(document), FOn(on) {}
    void Write(TPDFOutput &out) override {
        // Mode 2 fills and strokes the glyphs and stays on for later text, so a second object has
        // to return it to 0 after the master line.
        out << (FOn ? "0.3 w 2 Tr\r\n" : "0 Tr\r\n");
        Document()->CurrentWidth.clear();
    }

private:
    bool FOn;
};

// Expects zero or more cents, since a negative remainder would print its own sign; 1088 gives
// 10.88 and 1205 gives 12.05.
inline std::string Money(long cents) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld.%02ld", cents / 100, cents % 100);
    return buf;
}

} // namespace listing

class TListingWriter {
public:
    explicit TListingWriter(bool compress) {
        using namespace listing;
        FDoc.Options = {TPDFOption::poSubsetFont, TPDFOption::poNoTrailerID};
        if (compress) {
            FDoc.Options.Include(TPDFOption::poCompressText);
            FDoc.Options.Include(TPDFOption::poCompressFonts);
        }
        FDoc.UnitOfMeasure = TPDFUnitOfMeasure::uomPixels;
        FDoc.StartDocument();
        FFont = FDoc.AddFont(kFont, "LiberationSans");
        FSection = FDoc.Sections().AddSection();
        // At 72 DPI one pixel is one point, so measured widths can be subtracted from page
        // coordinates directly.
        FMetrics.SetDPI(72);
        FMetrics.Add(std::make_unique<TQXFontCacheItem>(kFont));
        FWidths = FMetrics.Items(0);
    }

    // Lays out `masters` groups; returns the page count.
    int Write(int masters) {
        using namespace listing;
        // Starting with a full page makes the first group open page one, so page is set before its
        // first use.
        int line = kLinesPerPage;
        TPDFPage *page = nullptr;
        for (int i = 1; i <= masters; ++i) {
            if (line + kGroupLines > kLinesPerPage) {
                page = NewPage();
                line = 0;
            }
            double y = kBodyTop - kSize - line * kLead;
            char buf[160];
            std::snprintf(buf, sizeof buf, "Customer %05d  %s, %s", i, kCompanies[i % 16],
                          kCities[(i * 5) % 12]);
            page->AddObject(std::make_unique<TFakeBold>(&FDoc, true));
            Text(page, kM, y, buf);
            page->AddObject(std::make_unique<TFakeBold>(&FDoc, false));
            for (int j = 0; j < 10; ++j) {
                y -= kLead;
                // For i = 1 and j = 0 this gives quantity 8 and price 136 cents, printed as 8,
                // 1.36 and 10.88. Quantities stay within 1 to 48 and prices within 0.99 to 499.99.
                const long qty = 1 + (i * 7L + j * 13) % 48;
                const long price = 99 + (i * 37L + j * 101) % 49901;
                std::snprintf(buf, sizeof buf, "%07ld", i * 100L + j);
                Text(page, kXItem, y, buf);
                Text(page, kXDesc, y, kDescs[(i * 7 + j * 3) % 20]);
                RightText(page, kXQtyR, y, std::to_string(qty));
                RightText(page, kXPriceR, y, Money(price));
                RightText(page, kXAmountR, y, Money(qty * price));
            }
            // The extra line is the blank one between groups; the page test leaves it out, as it
            // may fall past the end of the body.
            line += kGroupLines + 1;
        }
        const int pages = FDoc.Pages().Count();
        for (int p = 0; p < pages; ++p) {
            const std::string footer =
                "Page " + std::to_string(p + 1) + " of " + std::to_string(pages);
            Text(FDoc.Pages()[p], kW / 2 - Width(footer) / 2, kM + 2, footer);
        }
        return pages;
    }

    void SaveToStream(TStream &stream) { FDoc.SaveToStream(stream); }
    void SaveToFile(const std::string &fileName) { FDoc.SaveToFile(fileName); }

private:
    TPDFPage *NewPage() {
        using namespace listing;
        TPDFPage *page = FDoc.Pages().AddPage();
        FSection->AddPage(page);
        page->SetUnitOfMeasure(TPDFUnitOfMeasure::uomPixels);
        page->DrawLine(float(kM), float(kH - kM - 14), float(kW - kM), float(kH - kM - 14), 0.5);
        page->DrawLine(float(kM), float(kM + 14), float(kW - kM), float(kM + 14), 0.5);
        // Set once per page, for the header texts below as well as for the body and the footer
        // that Write adds later.
        page->SetFont(FFont, int(kSize));
        Text(page, kM, kH - kM - 10, "Customer order listing");
        RightText(page, kW - kM, kH - kM - 10, "Peer benchmark workload, run 2024-01-01");
        return page;
    }

    double Width(const std::string &text) {
        return FWidths->TextWidth(text, float(listing::kSize));
    }
    static void Text(TPDFPage *page, double x, double y, const std::string &text) {
        page->WriteText(float(x), float(y), text);
    }
    void RightText(TPDFPage *page, double right, double y, const std::string &text) {
        Text(page, right - Width(text), y, text);
    }

    TPDFDocument FDoc;
    int FFont = 0;
    TPDFSection *FSection = nullptr;
    TQXFontCacheList FMetrics;
    TQXFontCacheItem *FWidths = nullptr;
};

} // namespace qx::bench
