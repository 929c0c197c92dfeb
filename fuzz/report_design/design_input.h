// One fuzz input for design loading: a JSON text read into a report (pages, bands, elements,
// band links by name), which is then validated, prepared as run-time copies, written back and
// read again. Documented errors are fine; crashes, hangs and leaks are not.
#pragma once

#include "core/exception.h"
#include "report/page.h"
#include "report/report.h"
#include "report/streamer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qx {

inline bool LoadDesignText(TQXCustomReport &report, const std::string &text) {
    TJSONData json = TJSONData::parse(text, nullptr, false);
    if (json.is_discarded())
        return false;
    TQXReportJSONStreamer reader(nullptr);
    reader.SetJSON(new TJSONData(std::move(json)));
    try {
        report.ReadElement(reader);
    } catch (const Exception &) {
        return false;
    }
    return true;
}

inline void RunDesignInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    TQXCustomReport report(nullptr);
    if (!LoadDesignText(report, text))
        return;
    TStringList errors;
    report.Validate(errors);
    const int designPages = report.PageCount();
    for (int p = 0; p < designPages; ++p) {
        TQXReportCustomPage *page = report.Pages(p);
        std::unique_ptr<TQXReportElement> rtPage(page->PrepareObject(nullptr));
        try {
            for (int b = 0; b < page->BandCount(); ++b) {
                TQXReportElement *band = page->Bands(b)->PrepareObject(rtPage.get());
                band->RecalcLayout(); // memos may miss their font: a documented error
                band->CreatePropertyHash();
            }
        } catch (const Exception &) {
        }
    }
    TQXReportJSONStreamer writer(nullptr);
    writer.SetJSON(new TJSONData(TJSONData::object()));
    report.WriteElement(writer, nullptr);
    TQXCustomReport again(nullptr);
    LoadDesignText(again, writer.JSON()->dump());
}

} // namespace qx
