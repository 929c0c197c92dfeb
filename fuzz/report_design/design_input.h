// One fuzz input for design loading: a JSON text read into a report (pages, bands, elements,
// band links by name), which is then validated, prepared as run-time copies, written back and
// read again. Documented errors are fine; crashes, hangs, leaks and a written design that does
// not read back as itself are not.
#pragma once

#include "core/exception.h"
#include "report/design/streamer.h"
#include "report/model/page.h"
#include "report/model/report.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace qx {

inline bool LoadDesignJSON(TQXCustomReport &report, const TJSONData &json) {
    TQXReportJSONStreamer reader(nullptr);
    reader.SetJSON(new TJSONData(json));
    try {
        report.ReadElement(reader);
    } catch (const Exception &) {
        return false;
    }
    return true;
}

// Parsed as the programs parse design files, with the cap on nesting.
inline bool LoadDesignText(TQXCustomReport &report, const std::string &text) {
    TJSONData json;
    try {
        json = ParseDesign(text, "fuzz input");
    } catch (const Exception &) {
        return false;
    }
    return LoadDesignJSON(report, json);
}

inline TJSONData SaveDesign(TQXCustomReport &report) {
    TQXReportJSONStreamer writer(nullptr);
    writer.SetJSON(new TJSONData(TJSONData::object()));
    report.WriteElement(writer, nullptr);
    return *writer.JSON();
}

// Run-time copies of every band, as the layouter makes them.
inline void PrepareBands(TQXCustomReport &report) {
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
}

// Fails loudly (the fuzzer records the input) when a written design does not read back as the
// same design.
inline void CheckStable(const TJSONData &saved) {
    // Through text, as a saved file is read again.
    const TJSONData written = TJSONData::parse(saved.dump());
    TQXCustomReport again(nullptr);
    if (!LoadDesignJSON(again, written)) {
        std::fprintf(stderr, "written design fails to load:\n%s\n", written.dump().c_str());
        std::abort();
    }
    const TJSONData rewritten = TJSONData::parse(SaveDesign(again).dump());
    if (rewritten != written) {
        std::fprintf(stderr, "design changed on a second round:\n%s\n%s\n", written.dump().c_str(),
                     rewritten.dump().c_str());
        std::abort();
    }
}

inline void RunDesignInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    TQXCustomReport report(nullptr);
    if (!LoadDesignText(report, text))
        return;
    TStringList errors;
    report.Validate(errors);
    PrepareBands(report);
    CheckStable(SaveDesign(report));
}

} // namespace qx
