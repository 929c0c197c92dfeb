// Replays the kept fuzz inputs of the TrueType reader and subsetter.
#include "../../fuzz/fonts/ttf_input.h"

#include "support/fuzz_replay.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(TTFFuzzRegressions, ReplayKeptInputs) {
    test_support::ReplayRegressionInputs("ttf", RunTTFInput);
}

} // namespace
} // namespace qx
