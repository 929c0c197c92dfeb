/*
 * Gives each libFuzzer input to the PNG round trip, which aborts on a mismatch.
 */
#include "png_image_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qx::RunPngImageInput(data, size);
    return 0;
}
