/*
 * Gives each libFuzzer input to the memo line breaking and markup parsing check.
 */
#include "markup_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qx::RunMarkupInput(data, size);
    return 0;
}
