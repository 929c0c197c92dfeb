// A report built in code over in-memory data, and a compact text form of its prepared report:
// one string per output page listing "Name@top" (and "Name@left,top" for columns) in band order.
#pragma once

#include "report/layout/memorydata.h"
#include "report/model/bands.h"
#include "report/model/page.h"
#include "report/model/report.h"
#include "support/design_pages.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qx::test {

class TLayoutFixture {
public:
    // A 100 x 120 mm page with 10 mm margins: printable area left 10, top 10, 80 x 100.
    TLayoutFixture() : Report(std::make_unique<TQXCustomReport>(nullptr)) { Page = AddPage(); }

    // Named after its place among the design pages: Page1, Page2, ...
    TQXReportCustomPage *AddPage() {
        return AddDesignPage(*Report, "Page" + std::to_string(Report->PageCount() + 1), 100, 120,
                             10);
    }

    template <typename B>
    B *Band(const std::string &name, float height, TQXReportData *data = nullptr,
            TQXReportCustomPage *page = nullptr) {
        auto *band = new B(Report.get());
        band->SetName("Band" + std::to_string(++FBandCount) + "_" + name);
        band->SetParent(page != nullptr ? page : Page);
        band->Layout()->SetHeight(height);
        if constexpr (std::is_base_of_v<TQXReportCustomBandWithData, B>)
            if (data != nullptr)
                band->SetData(data);
        // Every run-time copy gets BeforePrint before it is placed: remember whose copy it is.
        band->SetOnBeforePrint([this, name](TQXReportElement *sender) { Names[sender] = name; });
        return band;
    }

    TMemoryData *Data(const std::string &name, std::vector<TMemoryData::TColumn> columns,
                      std::vector<std::vector<TVariant>> rows) {
        return new TMemoryData(Report.get(), name, std::move(columns), std::move(rows));
    }
    // A source with one string field NAME holding the given values.
    TMemoryData *Names1(const std::string &name, const std::vector<std::string> &values) {
        std::vector<std::vector<TVariant>> rows;
        for (const auto &v : values)
            rows.push_back({TVariant(v)});
        return Data(name, {{"NAME", TQXReportFieldKind::rfkString}}, rows);
    }

    void Run() { Report->RunReport(); }

    std::vector<std::string> Pages(bool withLeft = false) {
        std::vector<std::string> pages;
        for (const auto &page : Report->RTObjects()) {
            std::string text;
            for (int i = 0; i < page->BandCount(); ++i) {
                const TQXReportCustomBand *band = page->Bands(i);
                const auto *layout = band->RTLayout();
                if (!text.empty())
                    text += ' ';
                text += Names.count(band) ? Names[band] : std::string("?");
                text += '@';
                if (withLeft)
                    text += Format("%g,", layout->Left());
                text += Format("%g", layout->Top());
            }
            pages.push_back(text);
        }
        return pages;
    }

    std::unique_ptr<TQXCustomReport> Report;
    TQXReportCustomPage *Page = nullptr;
    std::map<const TQXReportElement *, std::string> Names;

private:
    int FBandCount = 0;
};

} // namespace qx::test
