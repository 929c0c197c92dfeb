// Replays the kept fuzz inputs of the CSV reader and the schema.
#include "../../../fuzz/csv/csv_reader_input.h"
#include "../../../fuzz/csv/csv_schema_input.h"

#include "support/fuzz_replay.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(CSVFuzzReplay, ReaderInputs) {
    test_support::ReplayRegressionInputs("csv_reader", fuzz::RunReaderInput);
}
TEST(CSVFuzzReplay, SchemaInputs) {
    test_support::ReplayRegressionInputs("csv_schema", fuzz::RunSchemaInput);
}

} // namespace
} // namespace qx
