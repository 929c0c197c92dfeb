/*
 * Feeds each libFuzzer input to the schema check, which aborts on out-of-range values.
 */
#include "csv_schema_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qx::fuzz::RunSchemaInput(data, size);
    return 0;
}
