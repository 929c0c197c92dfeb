// Replays the saved fuzz inputs of the expression parser.
#include "expr/expr_parse_input.h"

#include "support/fuzz_replay.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(ExprFuzzReplayTest, RegressionInputs) {
    test_support::ReplayRegressionInputs("expr_parse", fuzz::RunExprParseInput);
}

} // namespace
} // namespace qx
