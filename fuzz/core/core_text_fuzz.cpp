// libFuzzer target: platform text conversions (base64, Unicode, numbers, dates, code pages).
#include "core_text_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qx::fuzz::RunCoreTextInput(data, size);
    return 0;
}
