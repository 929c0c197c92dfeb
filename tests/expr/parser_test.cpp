// Grammar, precedence quirks, syntax errors and the parser's own state.
#include "expr_test_util.h"

#include <cmath>

namespace qx::exprtest {
namespace {

using ParserTest = ExprTest;

// Each row has a value that shows the grouping. "2 ^ 3 ^ 2" is 2 ^ 9 = 512, so power groups from
// the right; from the left it would be 64. "-2 ^ 2" is -(2 ^ 2). "not 1 = 2" negates the
// comparison, while "not true and false" negates just the first operand; negating the whole would
// give True. ">>" acts as greater-or-equal, which "2 >> 2" shows by being true.
TEST_F(ParserTest, PrecedenceAndAssociativity) {
    const EvalCase cases[] = {
        {"1 + 2 * 3", "I:7"},
        {"(1 + 2) * 3", "I:9"},
        {"10 - 4 - 3", "I:3"},
        {"2 ^ 3 ^ 2", "F:512"},
        {"-2 ^ 2", "F:-4"},
        {"2 ^ -1", "F:0.5"},
        {"2 * 3 ^ 2", "F:18"},
        {"-i + 10", "I:3"},
        {"+5", "I:5"},
        {"not 1 = 2", "B:True"},
        {"not true and false", "B:False"}, // (not true) and false
        {"true and (not false)", "B:True"},
        {"false or true and false", "B:False"}, // left to right, equal precedence
        {"1 + 2 = 3 and 2 < 3", "B:True"},
        {"3 >> 2", "B:True"},
        {"2 >> 2", "B:True"},
        {"1 >> 2", "B:False"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Eval(c.Text), c.Expected);
    }
}

// The root class names the operator applied last, which is where the two rows with 1, 2 and 3
// differ. Their text form is the same, because AsString writes no brackets, so that text cannot be
// relied on to parse back into the same tree. It also prints ">>" as ">=", doubles no quotes
// inside strings, and puts a blank in front of a positive float constant, which explains the two
// spaces in "1 +  2.5...".
TEST_F(ParserTest, TreeShape) {
    struct Case {
        const char *Text;
        const char *RootClass;
        const char *AsString;
    } cases[] = {
        {"1 + 2 * 3", "TQXAddOperation", "1 + 2 * 3"},
        {"(1 + 2) * 3", "TQXMultiplyOperation", "1 + 2 * 3"},
        {"-2 ^ 2", "TQXNegateOperation", "-2^2"},
        {"not i = 2", "TQXNotNode", "not i = 2"},
        {"3 >> 2", "TQXGreaterThanEqualOperation", "3 >= 2"},
        {"i <> 2", "TQXUnequalOperation", "i <> 2"},
        {"i mod 2", "TQXModuloOperation", "i mod 2"},
        {"true xor b", "TQXBinaryXOrOperation", "True xor b"},
        {"1 + 2.5", "TQXAddOperation", "1 +  2.50000000000000E+0000"},
        {"copy(s, 1, 2)", "TQXFunctionCallBack", "copy(s,1,2)"},
        {"now", "TQXFunctionCallBack", "now"},
        {"sum(i)", "TAggregateSum", "sum(i)"},
        {"if(b, 1, 2)", "TIfOperation", "if(b , 1 , 2)"},
        {"case(i, 'n', 1, 'a')", "TCaseOperation", "Case(i, 'n', 1, 'a')"},
        {"'it''s'", "TQXConstExpression", "'it's'"},
        {"-1.5", "TQXNegateOperation", "-1.50000000000000E+0000"},
        {"1e-300", "TQXConstExpression", " 1.00000000000000E-0300"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        parser.SetExpression(c.Text);
        // The next lines dereference the node, so a null one must end the test at this point.
        ASSERT_NE(parser.ExprNode(), nullptr);
        EXPECT_EQ(parser.ExprNode()->ClassName(), c.RootClass);
        EXPECT_EQ(parser.ExprNode()->AsString(), c.AsString);
    }
}

// The prefixes select the base: "$" hexadecimal, "%" binary and "&" octal, so &17 is 8 + 7 = 15. A
// hexadecimal literal may fill all 64 bits, which makes sixteen F digits -1. A decimal literal one
// above the largest integer turns into a float instead of wrapping.
TEST_F(ParserTest, NumberLiterals) {
    const EvalCase cases[] = {
        {"$FF", "I:255"},
        {"%101", "I:5"},
        {"&17", "I:15"},
        {"1.5E-3", "F:0.0015"},
        {".5", "F:0.5"},
        {"$FFFFFFFFFFFFFFFF", "I:-1"},
        {"9223372036854775807", "I:9223372036854775807"},
        {"9223372036854775808", "F:9.223372036854776e+18"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Eval(c.Text), c.Expected);
    }
}

// The reported position counts from 1 and lies just after the offending token, because the scanner
// has already consumed it. In "true and not false" the word "not" covers 10 to 12, hence 13. At
// the end of the text the token is empty, so the message for "2 *" ends after the colon. String
// tokens are quoted in messages without their quotes.
TEST_F(ParserTest, SyntaxErrors) {
    const ErrorCase cases[] = {
        {"true and not false", "Unknown token at pos 13 : not"},
        {"1 < 2 < 3", "Badly terminated expression. Found token at position 8 : <"},
        {"now()", "Badly terminated expression. Found token at position 5 : ("},
        {"1 2", "Badly terminated expression. Found token at position 4 : 2"},
        {"1 +", "Unexpected end of expression"},
        {"1 -", "Unexpected end of expression"},
        {"1 =", "Unexpected end of expression"},
        {"true and", "Unexpected end of expression"},
        {"b or", "Unexpected end of expression"},
        {"not", "Unexpected end of expression"},
        {"2 *", "Unknown token at pos 4 : "}, // multiplication leaves it to the operand
        {"2 mod", "Unknown token at pos 6 : "},
        {"2 ^", "Unknown token at pos 4 : "},
        {"--1", "Unknown token at pos 3 : -"},
        {")", "Unknown token at pos 2 : )"},
        {"(1 + 2", "Expected ) bracket at position 7, but got "},
        {"(1 + 2 3)", "Expected ) bracket at position 9, but got 3"},
        {"foo", "Unknown identifier: foo"},
        {"foo(1)", "Unknown identifier: foo"},
        {"copy 'abc'", "Expected ( bracket at position 11, but got abc"},
        {"copy('abc' 1, 2)", "Expected comma (,) at position 13, but got 1"},
        {"copy('abc', 1, 2, 3)", "Expected ) bracket at position 18, but got ,"},
        {"if(true, 1)", "Expected comma (,) at position 12, but got )"},
        {"if true", "Expected ( bracket at position 8, but got true"},
        {"case(1, 2, 3)", "Expected comma (,) at position 14, but got )"},
        {"i(1)", "Badly terminated expression. Found token at position 3 : ("},
        {"'abc", "Unterminated string"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        // One parser serves all rows, so a failed parse must not disturb the next one.
        EXPECT_THROW_MSG(parser.SetExpression(c.Text), EExprParser, c.Message);
    }
}

// Scanner errors can be caught as EExprParser as well, so a caller needs a single handler for both
// kinds of bad text.
TEST_F(ParserTest, ScannerErrorsAreParserErrors) {
    EXPECT_THROW(parser.SetExpression("1 # 2"), EExprScanner);
    // The same text is not parsed a second time, so without clearing the next line would not
    // throw.
    parser.Clear();
    EXPECT_THROW(parser.SetExpression("1 # 2"), EExprParser);
}

// After a failed parse the text stays but there is no tree. A SetExpression that returns normally
// is therefore no proof that there is something to evaluate.
TEST_F(ParserTest, FailedParseKeepsTextWithoutTree) {
    EXPECT_THROW(parser.SetExpression("1 +"), EExprParser);
    EXPECT_EQ(parser.Expression(), "1 +");
    EXPECT_EQ(parser.ExprNode(), nullptr);
    parser.SetExpression("1 +"); // same text: not parsed again
    // The message differs from the one for an empty expression, so a caller can tell bad text from
    // none.
    EXPECT_THROW_MSG(parser.Evaluate(), EExprParser, "Cannot evaluate: error in expression");
    // a failing check leaves no tree either
    EXPECT_THROW(parser.SetExpression("1 + 'a'"), EExprParser);
    EXPECT_EQ(parser.ExprNode(), nullptr);
    // A different text is parsed afresh, and the earlier failures have no effect on it.
    parser.SetExpression("1 + 1");
    EXPECT_EQ(Show(parser.Evaluate()), "I:2");
}

TEST_F(ParserTest, EmptyExpressionAndExtract) {
    EXPECT_THROW_MSG(parser.Evaluate(), EExprParser, "Cannot evaluate: empty expression");
    parser.SetExpression("i * 2");
    // An empty text must drop the tree of the previous expression; otherwise Evaluate would go on
    // returning 14.
    parser.SetExpression("");
    EXPECT_EQ(parser.ExprNode(), nullptr);
    EXPECT_THROW_MSG(parser.Evaluate(), EExprParser, "Cannot evaluate: empty expression");

    TQXExprNodePtr node;
    // With no tree there is nothing to hand over, and the call reports false instead of throwing.
    EXPECT_FALSE(parser.ExtractNode(node));
    parser.SetExpression("i * 2");
    EXPECT_EQ(parser.ResultType(), TResultType::rtInteger);
    // The tree moves out to node and the parser gives up both tree and text. Emptying the text is
    // what allows the same expression to be parsed again at the end of this test.
    ASSERT_TRUE(parser.ExtractNode(node));
    EXPECT_EQ(parser.Expression(), "");
    EXPECT_EQ(parser.ExprNode(), nullptr);
    EXPECT_FALSE(parser.ExtractNode(node));
    // The extracted tree evaluates without the parser's help: i is 7, so the product is 14.
    EXPECT_EQ(Show(node->NodeValue()), "I:14");
    // the same text parses again into a new tree
    parser.SetExpression("i * 2");
    EXPECT_NE(parser.ExprNode(), nullptr);
}

TEST_F(ParserTest, ClearEmptiesTextAndTree) {
    parser.SetExpression("i");
    parser.Clear();
    EXPECT_EQ(parser.Expression(), "");
    EXPECT_EQ(parser.ExprNode(), nullptr);
    // The same text as before Clear has to be parsed again, which works because Clear removed the
    // stored text too.
    parser.SetExpression("i");
    EXPECT_EQ(Show(parser.Evaluate()), "I:7");
}

// Deep nesting has to end in an ordinary parser error and not in an exhausted stack. The three
// inputs get deep in different ways: brackets nest in the source, a sum grows a tree down its left
// side, and powers grow one down their right side.
TEST_F(ParserTest, HostileNestingIsRefused) {
    const std::string parens = std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_THROW_MSG(parser.SetExpression(parens), EExprParser, "Expression is nested too deeply");
    std::string chain = "1";
    // The source looks flat, but every "+1" puts the tree so far under a new node, so 5000 terms
    // make a tree about 5000 levels deep.
    for (int k = 0; k < 5000; ++k)
        chain += "+1";
    EXPECT_THROW_MSG(parser.SetExpression(chain), EExprParser, "Expression is nested too deeply");
    std::string powers = "2";
    for (int k = 0; k < 5000; ++k)
        powers += "^2";
    EXPECT_THROW_MSG(parser.SetExpression(powers), EExprParser, "Expression is nested too deeply");
    // ordinary sizes are fine
    const std::string modest = std::string(50, '(') + "1" + std::string(50, ')');
    // Together with the cases above this places the limit somewhere between 50 and 5000 levels;
    // the exact number is not pinned.
    parser.SetExpression(modest);
    EXPECT_EQ(Show(parser.Evaluate()), "I:1");
}

} // namespace
} // namespace qx::exprtest

namespace qx::exprtest {
namespace {

// The tree shares ownership of the definitions it uses, so it stays usable after the identifier
// list is cleared and the parser is gone.
TEST(ParserLifetimeTest, ExtractedTreeOutlivesParserAndIdentifiers) {
    // Declared outside the block so that the parser is destroyed first.
    TQXExprNodePtr node;
    {
        TQXExpressionParser parser;
        parser.SetBuiltIns(AllBuiltInCategories);
        auto &v = parser.Identifiers().AddIntegerVariable("v", 20);
        parser.SetExpression("sqrt(v) * 2 + sum(v)");
        ASSERT_TRUE(parser.ExtractNode(node));
        parser.Identifiers().Clear(); // the tree keeps the definition alive, now detached
        // The reference v is still valid after Clear because the extracted tree holds the
        // definition. A null collection shows that it no longer belongs to a list.
        EXPECT_EQ(v.Collection(), nullptr);
        // The new name appears in AsString below, which shows that the tree refers to the
        // definition and has not copied its name.
        v.SetName("renamed");
    }
    // sum needs its state reset and then one update per row before its value is read. After a
    // single update it holds 20, so the total is sqrt(20) * 2 + 20.
    node->InitAggregate();
    node->UpdateAggregate();
    EXPECT_EQ(Show(node->NodeValue()), fmt::format("F:{}", std::sqrt(20.0) * 2 + 20));
    EXPECT_EQ(node->AsString(), "sqrt(renamed) * 2 + sum(renamed)");
}

} // namespace
} // namespace qx::exprtest
