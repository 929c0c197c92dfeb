/*
 * Gives each libFuzzer input to the design round trip, which aborts on a mismatch.
 */
#include "design_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qx::RunDesignInput(data, size);
    return 0;
}
