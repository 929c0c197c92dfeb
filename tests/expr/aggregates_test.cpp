// Aggregate functions: accumulation between InitAggregate calls and their type rules.
#include "expr_test_util.h"

#include <vector>

namespace qx::exprtest {
namespace {

// A parser whose variable "v" yields the next value of a list on every fetch.
class AggregateTest : public ExprTest {
protected:
    // Replaces the value list and registers "v" with a callback that walks through it. The
    // callback reads the fixture's members when it is called, and at() throws once more values are
    // fetched than were fed, so a surplus read fails the test instead of passing unnoticed.
    void Feed(TResultType type, std::vector<TQXExpressionResult> values) {
        FValues = std::move(values);
        FNext = 0;
        parser.Identifiers().AddVariable(
            "v", type, TExprVariableEvent([this](TQXExpressionResult &r, const std::string &) {
                r = FValues.at(FNext++);
            }));
    }

    // Parses, takes the tree out, starts it and updates it once per fed value.
    std::string Run(const std::string &text) {
        parser.SetExpression(text);
        TQXExprNodePtr node;
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
        EXPECT_TRUE(parser.ExtractNode(node));
        node->InitAggregate();
        // The count is fixed before the loop, since each fetch of v advances FNext and a live
        // difference would end the loop early. It also serves "count", which fetches nothing: with
        // three values FNext stays 0 and three updates still run.
        const size_t updates = FValues.size() - FNext;
        for (size_t k = 0; k < updates; ++k)
            node->UpdateAggregate();
        return Show(node->NodeValue());
    }

    std::vector<TQXExpressionResult> FValues;
    // Index of the next value to hand out, and so also the number of fetches since Feed.
    size_t FNext = 0;
};

std::vector<TQXExpressionResult> Ints(std::initializer_list<int64_t> values) {
    std::vector<TQXExpressionResult> out;
    for (int64_t v : values)
        out.push_back(TQXExpressionResult::Integer(v));
    return out;
}

// Takes raw currency units of 1/10000, so 25000 stands for 2.5.
std::vector<TQXExpressionResult> Money(std::initializer_list<int64_t> raw) {
    std::vector<TQXExpressionResult> out;
    for (int64_t v : raw)
        out.push_back(TQXExpressionResult::Currency(TCurrency::FromRaw(v)));
    return out;
}

// Only sum and count stay integer; avg, max and min give a float even for integer input, as in (2
// + 1 + 3) / 3 = F:2.
TEST_F(AggregateTest, IntegerArguments) {
    const EvalCase cases[] = {
        {"sum(v)", "I:6"}, {"avg(v)", "F:2"}, {"max(v)", "F:3"},
        {"min(v)", "F:1"}, {"count", "I:3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        // Drops the "v" of the previous round before Feed registers it again.
        parser.Identifiers().Clear();
        Feed(TResultType::rtInteger, Ints({2, 1, 3}));
        EXPECT_EQ(Run(c.Text), c.Expected);
    }
}

// The all-negative lists show that max does not start from a plain 0, which would beat -5, -7 and
// -6. The last row pins integer overflow: INT64_MAX + 1 wraps to the lowest value and raises no
// error.
TEST_F(AggregateTest, FloatAndCurrencyKeepTheirType) {
    struct Case {
        const char *Text;
        TResultType Type;
        std::vector<TQXExpressionResult> Values;
        const char *Expected;
    } cases[] = {
        {"sum(v)",
         TResultType::rtFloat,
         {TQXExpressionResult::Float(1.5), TQXExpressionResult::Float(2.5)},
         "F:4"},
        {"min(v)",
         TResultType::rtFloat,
         {TQXExpressionResult::Float(-1.5), TQXExpressionResult::Float(-2.5)},
         "F:-2.5"},
        {"sum(v)", TResultType::rtCurrency, Money({10000, 25000}), "C:3.5000"},
        {"avg(v)", TResultType::rtCurrency, Money({1, 2}), "C:0.0002"}, // 0.00015, to even
        {"avg(v)", TResultType::rtCurrency, Money({1, 4}), "C:0.0002"}, // 0.00025, to even
        {"max(v)", TResultType::rtCurrency, Money({-5, -7, -6}), "C:-0.0005"},
        {"min(v)", TResultType::rtCurrency, Money({-5, -7, -6}), "C:-0.0007"},
        {"sum(v)", TResultType::rtInteger, Ints({INT64_MAX, 1}), "I:-9223372036854775808"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        parser.Identifiers().Clear();
        Feed(c.Type, c.Values);
        EXPECT_EQ(Run(c.Text), c.Expected);
    }
}

// Before the first update an aggregate already has a value, a zero of its result type. The second
// half shows that InitAggregate discards what was summed: i is 7, so two updates give 14, and one
// update after the restart gives 7, not 21.
TEST_F(AggregateTest, StartStateAndRestart) {
    const EvalCase empty[] = {
        {"count", "I:0"},  {"sum(i)", "I:0"},      {"avg(i)", "F:0"},
        {"max(i)", "F:0"}, {"avg(c)", "C:0.0000"}, {"sum(f)", "F:0"},
    };
    for (const auto &c : empty) {
        SCOPED_TRACE(c.Text);
        parser.SetExpression(c.Text);
        TQXExprNodePtr node;
        ASSERT_TRUE(parser.ExtractNode(node));
        node->InitAggregate();
        EXPECT_EQ(Show(node->NodeValue()), c.Expected);
    }

    parser.SetExpression("sum(i)");
    TQXExprNodePtr node;
    ASSERT_TRUE(parser.ExtractNode(node));
    node->InitAggregate();
    node->UpdateAggregate();
    node->UpdateAggregate();
    EXPECT_EQ(Show(node->NodeValue()), "I:14");
    node->InitAggregate();
    node->UpdateAggregate();
    EXPECT_EQ(Show(node->NodeValue()), "I:7");
}

// Only UpdateAggregate may fetch the argument. Had NodeValue fetched v as well, the 5 would be
// consumed and FNext would be above 1.
TEST_F(AggregateTest, EvaluatingDoesNotReadTheArgument) {
    Feed(TResultType::rtInteger, Ints({4, 5}));
    parser.SetExpression("sum(v)");
    TQXExprNodePtr node;
    ASSERT_TRUE(parser.ExtractNode(node));
    node->InitAggregate();
    node->UpdateAggregate();
    EXPECT_EQ(Show(node->NodeValue()), "I:4");
    EXPECT_EQ(Show(node->NodeValue()), "I:4");
    EXPECT_EQ(FNext, 1u);
}

// Init and update calls made on the root operator must reach the aggregates below it: the sum is
// 6, the count 3, and 6 * 10 + 3 = 63. HasAggregate looks through the whole tree, while
// IsAggregate is true only if the root itself is the aggregate, so "-count" has one but is none.
TEST_F(AggregateTest, HooksPassThroughOperators) {
    Feed(TResultType::rtInteger, Ints({1, 2, 3}));
    EXPECT_EQ(Run("sum(v) * 10 + count"), "I:63");

    struct Case {
        const char *Text;
        bool Has;
        bool Is;
    } cases[] = {
        {"sum(i)", true, true},           {"sum(i) + 1", true, false}, {"-count", true, false},
        {"if(b, count, 0)", true, false}, {"i + 1", false, false},     {"sqrt(i)", false, false},
        {"sqrt(max(i))", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        parser.SetExpression(c.Text);
        EXPECT_EQ(parser.ExprNode()->HasAggregate(), c.Has);
        EXPECT_EQ(parser.ExprNode()->IsAggregate(), c.Is);
    }
}

// The messages name rtFloat as the expected type, yet integer and currency arguments are accepted
// as well, as the tests above show.
TEST_F(AggregateTest, TypeRules) {
    const ErrorCase cases[] = {
        {"sum(s)", "Invalid type for argument 1: Expected rtFloat, got rtString"},
        {"avg(b)", "Invalid type for argument 1: Expected rtFloat, got rtBoolean"},
        {"max(d)", "Invalid type for argument 1: Expected rtFloat, got rtDateTime"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_THROW_MSG(parser.SetExpression(c.Text), EExprParser, c.Message);
    }
    parser.SetExpression("sum(c)"); // no conversion node: the argument is taken as it is
    auto *sum = dynamic_cast<TQXExprFunction *>(parser.ExprNode());
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->Arguments()[0]->ClassName(), "TQXExprVariable");
    EXPECT_EQ(parser.ResultType(), TResultType::rtCurrency);
}

} // namespace
} // namespace qx::exprtest
