/*
 * Feeds each libFuzzer input to the CSV reader checks, which trap on a mismatch.
 */
#include "csv_reader_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qx::fuzz::RunReaderInput(data, size);
    return 0;
}
