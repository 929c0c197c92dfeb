// One fuzz input for the dBase expression engine: the text compiled as a filter (in both
// string comparison modes) and as an index key, and evaluated against a fixed record.
// Shared by the libFuzzer target and the regression replay test.
#pragma once

#include "core/exception.h"
#include "data/xbase/parser.h"
#include "xbase_fuzz_table.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qx::fuzz {

inline constexpr size_t cMaxExpressionSize = 4096;

inline void RunParserInput(TXBaseParser &parser, const std::string &text) {
    try {
        parser.ParseExpression(text);
        (void)parser.ExtractFromBuffer(XBaseFuzzRecord());
        (void)parser.ExtractFromBuffer({});
    } catch (const Exception &) {
        // compile errors, unknown fields, arithmetic and conversion faults
    }
}

inline void RunParserInput(const uint8_t *data, size_t size) {
    if (size > cMaxExpressionSize)
        return;
    const std::string text(reinterpret_cast<const char *>(data), size);
    TXBaseParser filter(XBaseFuzzTable());
    filter.SetStringFieldMode(TStringFieldMode::smAnsiTrim);
    RunParserInput(filter, text);
    TXBaseParser partial(XBaseFuzzTable());
    partial.SetCaseInsensitive(true);
    partial.SetPartialMatch(true);
    RunParserInput(partial, text);
    TXBaseIndexParser key(XBaseFuzzTable());
    RunParserInput(key, text);
}

} // namespace qx::fuzz
