// Replays the kept fuzz inputs of the platform text conversions.
#include "../../fuzz/core/core_text_input.h"

#include "support/fuzz_replay.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(CoreTextFuzzReplay, RegressionInputs) {
    test_support::ReplayRegressionInputs("core_text", fuzz::RunCoreTextInput);
}

} // namespace
} // namespace qx
