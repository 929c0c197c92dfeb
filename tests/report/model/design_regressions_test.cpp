// Replays the kept fuzz inputs of design loading.
#include "../../../fuzz/report_design/design_input.h"

#include "core/stream.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qx {
namespace {

TEST(DesignRegressions, ReplayKeptInputs) {
    const std::filesystem::path dir =
        std::filesystem::path(QX_SOURCE_DIR) / "fuzz" / "regressions" / "report_design";
    int replayed = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().string());
        TMemoryStream input;
        input.LoadFromFile(entry.path().string());
        EXPECT_NO_THROW(RunDesignInput(input.Bytes().data(), input.Bytes().size()));
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

TEST(DesignRegressions, CyclicLinksFailCleanly) {
    TQXCustomReport report(nullptr);
    TMemoryStream input;
    input.LoadFromFile(std::string(QX_SOURCE_DIR) + "/fuzz/regressions/report_design/cycles.json");
    const std::string text(input.Bytes().begin(), input.Bytes().end());
    EXPECT_THROW_MSG(
        {
            TQXReportJSONStreamer reader(nullptr);
            reader.SetJSON(new TJSONData(TJSONData::parse(text)));
            report.ReadElement(reader);
        },
        EReportError, "ChildBand circular reference detected and not allowed.");
}

} // namespace
} // namespace qx
