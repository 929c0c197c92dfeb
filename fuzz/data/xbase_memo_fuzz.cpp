/*
 * Feeds each libFuzzer input to the memo reader, which may also write.
 */
#include "xbase_memo_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qx::fuzz::RunMemoInput(data, size);
    return 0;
}
