// One fuzz input for the expression parser: parse it with every built-in and a few typed
// variables; when it parses and is short, also evaluate it and drive its aggregate hooks.
// Shared by the libFuzzer target and the regression replay test.
#pragma once

#include "core/exception.h"
#include "expr/expr.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qx::fuzz {

// Evaluation is capped to short inputs: nested string replacements grow text
// multiplicatively, so a long input could ask for unbounded memory.
inline constexpr size_t cMaxParseSize = 4096;
inline constexpr size_t cMaxEvaluateSize = 256;

inline void RunExprParseInput(const uint8_t *data, size_t size) {
    if (size > cMaxParseSize)
        return;
    const std::string text(reinterpret_cast<const char *>(data), size);
    TQXExpressionParser parser;
    parser.SetBuiltIns(AllBuiltInCategories);
    auto &ids = parser.Identifiers();
    ids.AddIntegerVariable("i", 7);
    ids.AddFloatVariable("f", 2.5);
    ids.AddStringVariable("s", "abc");
    ids.AddCurrencyVariable("c", TCurrency::FromRaw(123456));
    ids.AddDateTimeVariable("d", 45000.5);
    ids.AddBooleanVariable("b", true);
    try {
        parser.SetExpression(text);
    } catch (const EExprParser &) {
        return;
    }
    TQXExprNode *root = parser.ExprNode();
    if (!root)
        return;
    (void)root->AsString();
    if (size > cMaxEvaluateSize)
        return;
    try {
        (void)parser.Evaluate();
        root->InitAggregate();
        root->UpdateAggregate();
        (void)root->NodeValue();
    } catch (const Exception &) {
        // evaluation errors (arithmetic faults, conversion errors) are expected outcomes
    }
}

} // namespace qx::fuzz
