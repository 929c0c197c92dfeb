// Replays the kept fuzz inputs of the memo markup.
#include "../../../fuzz/report_markup/markup_input.h"

#include "support/fuzz_replay.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(MarkupRegressions, ReplayKeptInputs) {
    test_support::ReplayRegressionInputs("report_markup", RunMarkupInput);
}

} // namespace
} // namespace qx
