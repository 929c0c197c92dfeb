// libFuzzer target: arbitrary text through the dBase expression compiler and evaluator.
#include "xbase_parser_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qx::fuzz::RunParserInput(data, size);
    return 0;
}
