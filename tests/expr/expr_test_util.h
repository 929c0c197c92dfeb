// Shared helpers of the expression tests: a parser with every built-in and a few typed
// variables, and a compact text form of results ("I:7", "F:3.5", "S:abc", ...).
#pragma once

#include "expr/expr.h"
#include "support/expect_throw_msg.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>

namespace qx::exprtest {

inline std::string Show(const TQXExpressionResult &r) {
    switch (r.ResultType) {
    case TResultType::rtBoolean:
        return r.ResBoolean ? "B:True" : "B:False";
    case TResultType::rtInteger:
        return fmt::format("I:{}", r.ResInteger);
    case TResultType::rtFloat:
        return fmt::format("F:{}", r.ResFloat);
    case TResultType::rtDateTime:
        return fmt::format("D:{}", r.ResDateTime);
    case TResultType::rtString:
        return "S:" + r.ResString;
    case TResultType::rtCurrency: {
        const int64_t v = r.ResCurrency.Value;
        const uint64_t a = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
        return fmt::format("C:{}{}.{:04}", v < 0 ? "-" : "", a / 10000, a % 10000);
    }
    }
    return "?";
}

// Variables: i = 7, f = 2.5, s = 'abc', c = 12.3456 (currency), d = 45000.5, b = true.
class ExprTest : public ::testing::Test {
protected:
    ExprTest() {
        parser.SetBuiltIns(AllBuiltInCategories);
        auto &ids = parser.Identifiers();
        ids.AddIntegerVariable("i", 7);
        ids.AddFloatVariable("f", 2.5);
        ids.AddStringVariable("s", "abc");
        ids.AddCurrencyVariable("c", TCurrency::FromRaw(123456));
        ids.AddDateTimeVariable("d", 45000.5);
        ids.AddBooleanVariable("b", true);
    }

    std::string Eval(const std::string &text) {
        parser.SetExpression(text);
        return Show(parser.Evaluate());
    }

    TQXExpressionParser parser;
};

struct EvalCase {
    const char *Text;
    const char *Expected; // Show() form
};

struct ErrorCase {
    const char *Text;
    const char *Message;
};

} // namespace qx::exprtest
