// Replays the saved fuzz inputs of the index reader.
#include "../../fuzz/data_index/xbase_mdx_input.h"

#include "support/fuzz_replay.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(XBaseIndexFuzzReplayTest, RegressionInputs) {
    test_support::ReplayRegressionInputs("xbase_mdx", fuzz::RunMdxInput);
}

} // namespace
} // namespace qx
