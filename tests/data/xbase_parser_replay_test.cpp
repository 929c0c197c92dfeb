// Replays the saved fuzz inputs of the dBase expression engine.
#include "../../fuzz/data_index/xbase_parser_input.h"

#include "support/fuzz_replay.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(XBaseParserFuzzReplayTest, RegressionInputs) {
    test_support::ReplayRegressionInputs("xbase_parser", fuzz::RunParserInput);
}

} // namespace
} // namespace qx
