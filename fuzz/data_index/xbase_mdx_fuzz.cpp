// libFuzzer target: arbitrary bytes as a dBase production index and as a single-key file.
#include "xbase_mdx_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qx::fuzz::RunMdxInput(data, size);
    return 0;
}
