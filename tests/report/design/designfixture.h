// Reading and writing whole designs in tests: text or JSON in, report out, and back.
#pragma once

#include "report/design/streamer.h"
#include "report/model/report.h"

#include <nlohmann/json.hpp>

#include <string>

namespace qx::test {

// Reads `design` into `report` the way the report job loads a file; returns whether the reader
// was marked modified.
inline bool ReadDesign(TQXCustomReport &report, const TJSONData &design) {
    TQXReportJSONStreamer reader(nullptr);
    reader.SetJSON(new TJSONData(design));
    report.ReadElement(reader);
    return reader.IsModified();
}

inline bool ReadDesignText(TQXCustomReport &report, const std::string &text) {
    return ReadDesign(report, TJSONData::parse(text));
}

// The whole design as written into an empty streamer.
inline TJSONData WriteDesign(TQXCustomReport &report) {
    TQXReportJSONStreamer writer(nullptr);
    writer.SetJSON(new TJSONData(TJSONData::object()));
    report.WriteElement(writer, nullptr);
    return *writer.JSON();
}

// A design of one page whose "Children" member is `children` (JSON text).
inline std::string PageDesign(const std::string &children, const std::string &pageKeys = "") {
    return R"({"Report":{"Name":"R","Pages":{"0":{"Name":"Page1",)" + pageKeys + R"("Children":)" +
           children + "}}}}";
}

} // namespace qx::test
