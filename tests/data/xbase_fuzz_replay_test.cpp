// Replays the saved fuzz inputs of the table and memo readers.
#include "../../fuzz/data/xbase_memo_input.h"
#include "../../fuzz/data/xbase_table_input.h"

#include "support/fuzz_replay.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(XBaseFuzzReplay, TableInputs) {
    test_support::ReplayRegressionInputs("xbase_table", fuzz::RunTableInput);
}
TEST(XBaseFuzzReplay, MemoInputs) {
    test_support::ReplayRegressionInputs("xbase_memo", fuzz::RunMemoInput);
}

} // namespace
} // namespace qx
