// libFuzzer target: arbitrary text through the expression parser and evaluator.
#include "expr_parse_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qx::fuzz::RunExprParseInput(data, size);
    return 0;
}
