// Implicit conversions and the type rules run after parsing.
#include "expr_test_util.h"

namespace qx::exprtest {
namespace {

using CheckTest = ExprTest;

// Integers widen to the type of the other operand on either side, and date-time wins from both
// sides. Between float and currency the right operand decides, so "f + c" is currency but "c + f"
// is float. Division of two integers gives a float, and so does the power operator.
TEST_F(CheckTest, OperandMatchingPicksTheResultType) {
    struct Case {
        const char *Text;
        TResultType Type;
    } cases[] = {
        {"1 + 2.5", TResultType::rtFloat},       {"2.5 + 1", TResultType::rtFloat},
        {"1 + c", TResultType::rtCurrency},      {"c + 1", TResultType::rtCurrency},
        {"f + c", TResultType::rtCurrency},      {"c + f", TResultType::rtFloat},
        {"d + 1", TResultType::rtDateTime},      {"1 + d", TResultType::rtDateTime},
        {"f - d", TResultType::rtDateTime},      {"c + d", TResultType::rtDateTime},
        {"7 / 2", TResultType::rtFloat},         {"c / c", TResultType::rtCurrency},
        {"c / 2", TResultType::rtCurrency},      {"f / c", TResultType::rtCurrency},
        {"c / f", TResultType::rtFloat},         {"i ^ i", TResultType::rtFloat},
        {"i mod 2", TResultType::rtInteger},     {"1 < 2.5", TResultType::rtBoolean},
        {"'a' + s", TResultType::rtString},      {"5 and 3", TResultType::rtInteger},
        {"not 5", TResultType::rtInteger},       {"-c", TResultType::rtCurrency},
        {"if(b, 1, 2)", TResultType::rtInteger}, {"case(i, 'n', 1, 'a')", TResultType::rtString},
        {"sqrt(4)", TResultType::rtFloat},       {"round(c)", TResultType::rtInteger},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        parser.SetExpression(c.Text);
        EXPECT_EQ(parser.ResultType(), c.Type);
        // The type announced after parsing must also be the type of the evaluated record, because
        // callers may rely on either.
        EXPECT_EQ(parser.Evaluate().ResultType, c.Type);
    }
}

// Looks into the parsed tree to see which operand was wrapped in a conversion node. The operand
// that already has the target type must stay bare, as the variable on the right of "1 + f" does.
TEST_F(CheckTest, ConversionNodesAreInserted) {
    parser.SetExpression("1 + f");
    auto *add = dynamic_cast<TQXBinaryOperation *>(parser.ExprNode());
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->Left()->ClassName(), "TIntToFloatNode");
    EXPECT_EQ(add->Right()->ClassName(), "TQXExprVariable");

    parser.SetExpression("f + c");
    // The pointer is fetched again after each SetExpression, because it points into the tree of
    // the expression parsed last.
    add = dynamic_cast<TQXBinaryOperation *>(parser.ExprNode());
    EXPECT_EQ(add->Left()->ClassName(), "TFloatToCurrencyNode");

    parser.SetExpression("c + d");
    add = dynamic_cast<TQXBinaryOperation *>(parser.ExprNode());
    EXPECT_EQ(add->Left()->ClassName(), "TCurrencyToDateTimeNode");

    parser.SetExpression("sqrt(i)"); // function arguments are converted by the check
    auto *call = dynamic_cast<TQXExprFunction *>(parser.ExprNode());
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->Arguments()[0]->ClassName(), "TIntToFloatNode");
    // The conversion node prints only its operand, so the text still reads like the source.
    EXPECT_EQ(call->AsString(), "sqrt(i)");
}

// A conversion gives a fresh record of its type, also in a result that an earlier evaluation
// left holding other values (results are reused record after record).
TEST_F(CheckTest, ConversionNodesGiveAFreshRecordOfTheirType) {
    const TCurrency c = TCurrency::FromRaw(25000); // 2.5
    // Each source value converts exactly, so plain equality is enough even for floats. Integer 3
    // becomes raw currency 30000 because a raw unit is 1/10000.
    const struct Case {
        const char *Name;
        TQXExpressionResult From;
        TQXExpressionResult Expected;
    } cases[] = {
        {"int to float", TQXExpressionResult::Integer(3), TQXExpressionResult::Float(3)},
        {"int to date", TQXExpressionResult::Integer(3), TQXExpressionResult::DateTime(3)},
        {"int to currency", TQXExpressionResult::Integer(3),
         TQXExpressionResult::Currency(TCurrency::FromRaw(30000))},
        {"float to date", TQXExpressionResult::Float(2.5), TQXExpressionResult::DateTime(2.5)},
        {"float to currency", TQXExpressionResult::Float(2.5), TQXExpressionResult::Currency(c)},
        {"currency to float", TQXExpressionResult::Currency(c), TQXExpressionResult::Float(2.5)},
        {"currency to date", TQXExpressionResult::Currency(c), TQXExpressionResult::DateTime(2.5)},
    };
    for (const Case &tc : cases) {
        SCOPED_TRACE(tc.Name);
        // The target type is taken from the expected record, so a row needs no separate type
        // column.
        TQXExprNodePtr node =
            ConvertNode(TQXConstExpression::Create(tc.From), tc.Expected.ResultType);
        // Fills the fields with leftovers that no expected record holds, so a field the conversion
        // fails to reset shows up below.
        TQXExpressionResult result = TQXExpressionResult::String(std::string(40, 'x'));
        result.ResBoolean = true;
        result.ResInteger = 9;
        result.ResFloat = 9.5;
        result.ResDateTime = 9.5;
        result.ResCurrency = TCurrency::FromRaw(9);
        // GetNodeValue writes into the caller's record, which is what makes leftovers possible; a
        // result returned by value would start fresh and prove nothing.
        node->GetNodeValue(result);
        // All fields are compared, not just the one that belongs to the result type. For "int to
        // float" a conversion that sets ResFloat but leaves the source's 3 in ResInteger would
        // fail here.
        EXPECT_EQ(result.ResultType, tc.Expected.ResultType);
        EXPECT_EQ(result.ResString, "");
        EXPECT_EQ(result.ResBoolean, tc.Expected.ResBoolean);
        EXPECT_EQ(result.ResInteger, tc.Expected.ResInteger);
        EXPECT_EQ(result.ResFloat, tc.Expected.ResFloat);
        EXPECT_EQ(result.ResDateTime, tc.Expected.ResDateTime);
        EXPECT_EQ(result.ResCurrency, tc.Expected.ResCurrency);
    }
}

// Messages are compared in full, so the wording, the order of the allowed types and the printed
// form of each expression are all fixed here. Operands are matched before the operator checks its
// types: in "7 mod 2.0" the 7 has already been converted, so it is reported as rtFloat while still
// printing as 7. Branches of if, and labels and values of case, are not converted, so even an
// integer beside a float is refused. A label must be a plain constant, which rules out "-2", a
// negation applied to 2.
TEST_F(CheckTest, TypeErrors) {
    const ErrorCase cases[] = {
        {"7 mod 2.0", "Node type (rtFloat) not in allowed types (rtInteger) for expression: 7"},
        {"'a' * 2",
         "Node type (rtString) not in allowed types (rtInteger,rtFloat,rtCurrency) for expression: "
         "'a'"},
        {"2 / s",
         "Node type (rtString) not in allowed types (rtInteger,rtFloat,rtCurrency) for expression: "
         "s"},
        {"d * 2", "Node type (rtDateTime) not in allowed types (rtInteger,rtFloat,rtCurrency) for "
                  "expression: d"},
        {"b ^ 2", "Node type (rtBoolean) not in allowed types (rtInteger,rtFloat,rtCurrency) for "
                  "expression: b"},
        {"'a' - 'b'",
         "Node type (rtString) not in allowed types (rtInteger,rtFloat,rtDateTime,rtCurrency) for "
         "expression: 'a'"},
        {"b + b", "Node type (rtBoolean) not in allowed types "
                  "(rtInteger,rtFloat,rtDateTime,rtString,rtCurrency) for expression: b"},
        {"true < false", "Node type (rtBoolean) not in allowed types "
                         "(rtInteger,rtFloat,rtDateTime,rtString,rtCurrency) for expression: True"},
        {"1.5 and 2",
         "Node type (rtFloat) not in allowed types (rtBoolean,rtInteger) for expression:  "
         "1.50000000000000E+0000"},
        {"1 and true", "Type mismatch: rtInteger<>rtBoolean for expressions \"1\" and \"True\"."},
        {"'a' = 1", "Type mismatch: rtString<>rtInteger for expressions \"'a'\" and \"1\"."},
        {"s < 1", "Type mismatch: rtString<>rtInteger for expressions \"s\" and \"1\"."},
        {"b <> 0", "Type mismatch: rtBoolean<>rtInteger for expressions \"b\" and \"0\"."},
        {"1 + 'a'", "Type mismatch: rtInteger<>rtString for expressions \"1\" and \"'a'\"."},
        {"-'a'", "Cannot negate expression of type rtString : 'a'"},
        {"-d", "Cannot negate expression of type rtDateTime : d"},
        {"not 'a'", "Cannot perform \"not\" on expression of type rtString: 'a'"},
        {"not f", "Cannot perform \"not\" on expression of type rtFloat: f"},
        {"if(1, 2, 3)", "First argument to IF must be of type boolean: 1"},
        {"if(i > 1, 'a', 2)",
         "Type mismatch: rtString<>rtInteger for expressions \"'a'\" and \"2\"."},
        {"if(b, 1, 2.5)", "Type mismatch: rtInteger<>rtFloat for expressions \"1\" and \" "
                          "2.50000000000000E+0000\"."},
        {"if(b, -1.5, 'x')",
         "Type mismatch: rtFloat<>rtString for expressions \"-1.50000000000000E+0000\" and "
         "\"'x'\"."},
        {"if(true,1,2) + 'a'",
         "Type mismatch: rtInteger<>rtString for expressions \"if(True , 1 , 2)\" and \"'a'\"."},
        {"case(1,2,1,3) + 'a'",
         "Type mismatch: rtInteger<>rtString for expressions \"Case(1, 2, 1, 3)\" and \"'a'\"."},
        {"copy(s,1,2) + 1",
         "Type mismatch: rtString<>rtInteger for expressions \"copy(s,1,2)\" and \"1\"."},
        {"case(i, 'none', i, 'x')", "Case label 1 \"i\" is not a constant expression"},
        {"case(i, 'none', 1, 'a', -2, 'b')", "Case label 2 \"-2\" is not a constant expression"},
        {"case(1, 'none', 'a', 'x')",
         "Case label 1 \"'a'\" needs type rtInteger, but has type rtString"},
        {"case(1, 'none', 1, 'a', 2, 3)",
         "Case value 2 \"3\" needs type rtString, but has type rtInteger"},
        {"case(1.5, 0, 1, 2)", "Case label 1 \"1\" needs type rtFloat, but has type rtInteger"},
        {"case(1, 'n', 1, 'a', 2)", "Case statement needs to have an even number of arguments"},
        {"sqrt('a')", "Invalid type for argument 1: Expected rtFloat, got rtString"},
        {"copy('abc', 1.5, 1)", "Invalid type for argument 2: Expected rtInteger, got rtFloat"},
        {"length(1)", "Invalid type for argument 1: Expected rtString, got rtInteger"},
        {"extractyear(1.5)", ""}, // float to date-time converts: no error
        {"frac(d)", "Invalid type for argument 1: Expected rtFloat, got rtDateTime"},
        {"IFI(1, 2, 3)", "Invalid type for argument 1: Expected rtBoolean, got rtInteger"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        // An empty message marks an expression that must be accepted.
        if (*c.Message == '\0')
            EXPECT_NO_THROW(parser.SetExpression(c.Text));
        else
            EXPECT_THROW_MSG(parser.SetExpression(c.Text), EExprParser, c.Message);
    }
}

// Checks of nodes built by hand: what the parser's grammar never produces.
TEST_F(CheckTest, HandBuiltNodes) {
    // Gives a new node on each call, so no two operations share an operand.
    auto one = [] { return TQXConstExpression::Create(TQXExpressionResult::Integer(1)); };
    // A missing operand has to be reported by Check as a parser error naming the node's class; it
    // must not be dereferenced while its type is being looked up.
    TQXAddOperation noLeft(nullptr, one());
    EXPECT_THROW_MSG(noLeft.Check(), EExprParser,
                     "No left operand for binary operation TQXAddOperation");
    TQXEqualOperation noRight(one(), nullptr);
    EXPECT_THROW_MSG(noRight.Check(), EExprParser,
                     "No right operand for binary operation TQXEqualOperation");
    TQXNegateOperation noOperand(nullptr);
    EXPECT_THROW_MSG(noOperand.Check(), EExprParser,
                     "No operand for unary operation TQXNegateOperation");

    // A conversion node checks its own source type, so wrapping a string directly is refused even
    // though no operator has looked at it.
    TIntToFloatNode wrongSource(TQXConstExpression::Create(TQXExpressionResult::String("x")));
    EXPECT_THROW_MSG(wrongSource.Check(), EExprParser,
                     "Node type (rtString) not in allowed types (rtInteger) for expression: 'x'");

    TExprArgumentArray three;
    // Two arguments are an even number, so the error can only come from the minimum of four and
    // not from the rule about even counts.
    for (int k = 0; k < 2; ++k)
        three.push_back(one());
    TCaseOperation shortCase(std::move(three));
    EXPECT_THROW_MSG(shortCase.Check(), EExprParser,
                     "Case statement needs to have at least 4 arguments");

    // The definition is looked up by name and the call node built around it directly. copy takes
    // three arguments, so the single one given here reaches the node's own count check.
    TQXExprIdentifierDef *copyDef = parser.IdentifierByName("copy");
    ASSERT_NE(copyDef, nullptr);
    TExprArgumentArray oneArg;
    oneArg.push_back(TQXConstExpression::Create(TQXExpressionResult::String("x")));
    TQXFunctionCallBack badCount(copyDef, std::move(oneArg));
    EXPECT_THROW_MSG(badCount.Check(), EExprParser, "Invalid argument count for function copy");
}

} // namespace
} // namespace qx::exprtest
