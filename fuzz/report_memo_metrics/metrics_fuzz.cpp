/*
 * Gives each libFuzzer input to the check of memo widths against the font cache.
 */
#include "metrics_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qx::RunMemoMetricsInput(data, size);
    return 0;
}
