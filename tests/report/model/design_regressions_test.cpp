// Replays the kept fuzz inputs of design loading.
#include "../../../fuzz/report_design/design_input.h"

#include "support/expect_throw_msg.h"
#include "support/fuzz_replay.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(DesignRegressions, ReplayKeptInputs) {
    test_support::ReplayRegressionInputs("report_design", RunDesignInput);
}

// ChildBand links that form a loop must be refused with EReportError while the design is being
// read, and the message is checked too.
TEST(DesignRegressions, CyclicLinksFailCleanly) {
    TQXCustomReport report(nullptr);
    const std::string text =
        test_support::ReadBinaryFile(test_support::RegressionDir("report_design") / "cycles.json");
    // The file is read before the checked block, so only parsing and loading can supply the
    // expected error.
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
