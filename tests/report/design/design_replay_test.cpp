// Replays the kept fuzz inputs of design loading, each of which must also write back stably.
#include "../../../fuzz/report_design/design_input.h"

#include "support/fuzz_replay.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(DesignFuzzRegressions, KeptInputsLoadAndWriteBackStably) {
    test_support::ReplayRegressionInputs("report_design", RunDesignInput);
}

} // namespace
} // namespace qx
