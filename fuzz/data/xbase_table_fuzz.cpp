/*
 * Feeds each libFuzzer input to the table check, which aborts when decodings disagree.
 */
#include "xbase_table_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qx::fuzz::RunTableInput(data, size);
    return 0;
}
