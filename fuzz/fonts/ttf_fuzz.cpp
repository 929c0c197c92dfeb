/*
 * Gives each libFuzzer input to the TrueType load, embed and subset round trip.
 */
#include "ttf_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qx::RunTTFInput(data, size);
    return 0;
}
