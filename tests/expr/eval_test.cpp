// Evaluation of every node kind.
#include "expr_test_util.h"

#include "core/exception.h"

namespace qx::exprtest {
namespace {

using EvalTest = ExprTest;

// Each row goes through Eval, so the letter before the colon pins the result type along with the
// value. Two integers divided with "/" give a float ("7 / 2" is F:3.5), and "mod" takes the sign
// of its left operand (-7 mod 3 is -1, 7 mod -3 is 1). A currency divided by a currency-free float
// leaves currency: "c / f" shows as F, while "c / 3" stays C.
TEST_F(EvalTest, Operators) {
    const EvalCase cases[] = {
        // integers wrap in 64 bits
        {"9223372036854775807 + 1", "I:-9223372036854775808"},
        {"-9223372036854775807 - 2", "I:9223372036854775807"},
        {"4611686018427387904 * 4", "I:0"},
        {"-(-9223372036854775807 - 1)", "I:-9223372036854775808"},
        {"7 mod 3", "I:1"},
        {"-7 mod 3", "I:-1"},
        {"7 mod -3", "I:1"},
        {"(-9223372036854775807 - 1) mod -1", "I:0"},
        {"7 / 2", "F:3.5"},
        {"1 / 3 * 3", "F:1"},
        {"f * 2 - 1", "F:4"},
        {"d + 1", "D:45001.5"},
        {"d - 0.5", "D:45000"},
        {"s + 'def' + ''", "S:abcdef"},
        // currency: amounts in ten-thousandths, products and quotients rounded
        {"c + 1", "C:13.3456"},
        {"c - c", "C:0.0000"},
        {"c * c", "C:152.4138"},
        {"c / 3", "C:4.1152"},
        {"c / f", "F:4.9382399999999995"},
        {"-c", "C:-12.3456"},
        // and / or / xor / not
        {"5 and 3", "I:1"},
        {"5 or 3", "I:7"},
        {"5 xor 3", "I:6"},
        {"not 5", "I:-6"},
        {"true xor true", "B:False"},
        {"b and not_b_is_false", "B:False"},
        // comparisons
        {"1 = 1", "B:True"},
        {"1 <> 1", "B:False"},
        {"true = b", "B:True"},
        {"'abc' = 'ABC'", "B:False"},
        {"'B' < 'a'", "B:True"},
        {"'ab' < 'abc'", "B:True"},
        {"2 >= 2", "B:True"},
        {"2 <= 1", "B:False"},
        {"2.5 > 2", "B:True"},
        {"c > 12", "B:True"},
        {"c = 12.3456", "B:True"},
        {"d < 45001", "B:True"},
        {"-1 < 0", "B:True"},
        // power
        {"0 ^ 2", "F:0"},
        {"2 ^ 0", "F:1"},
        {"0 ^ 0", "F:1"},
        {"(-2) ^ 3", "F:-8"},
        {"(-2) ^ 2", "F:4"},
        {"2 ^ 0.5", "F:1.4142135623730951"},
        {"c ^ 1", "F:12.3456"},
        {"4 ^ f", "F:32"},
    };
    // The rows above already use this name, but it is looked up when Eval parses the text, so
    // adding it before the loop is early enough.
    parser.Identifiers().AddBooleanVariable("not_b_is_false", false);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Eval(c.Text), c.Expected);
    }
}

// Raw values count ten-thousandths, so c5 * half is 5 * 5000 / 10000 = 2.5, which goes to the even
// 2, and c15 * half is 7.5, which goes to the even 8. The pair is needed: rounding halves up would
// turn the first into 3, and truncation would turn the second into 7.
TEST_F(EvalTest, CurrencyRoundsHalvesToEven) {
    auto &ids = parser.Identifiers();
    ids.AddCurrencyVariable("half", TCurrency::FromRaw(5000)); // 0.5
    ids.AddCurrencyVariable("c5", TCurrency::FromRaw(5));      // 0.0005 -> * 0.5 = 0.00025
    ids.AddCurrencyVariable("c15", TCurrency::FromRaw(15));    // 0.0015 -> * 0.5 = 0.00075
    ids.AddCurrencyVariable("three", TCurrency::FromRaw(30000));
    EXPECT_EQ(Eval("c5 * half"), "C:0.0002");
    EXPECT_EQ(Eval("c15 * half"), "C:0.0008");
    // The tie at -2.5 goes to -2, so a negative amount mirrors the positive one.
    EXPECT_EQ(Eval("-c5 * half"), "C:-0.0002");
    // Rounding happens after each step, not once at the end: 5 / 3 gives 1.67, stored as 2, and 2
    // * 3 gives 6. The result is therefore 0.0006 and not the 0.0005 it started from.
    EXPECT_EQ(Eval("c5 / three * three"), "C:0.0006"); // 0.000166.. -> 0.0002
}

// The exception class depends on the operator: "/" reports a zero divisor as EZeroDivide even for
// two integers, because its result is a float, while the integer "mod" reports EDivByZero.
TEST_F(EvalTest, ArithmeticFaultsRaisePlatformErrors) {
    EXPECT_THROW(Eval("1 / 0"), EZeroDivide);
    EXPECT_THROW(Eval("f / 0.0"), EZeroDivide);
    EXPECT_THROW(Eval("c / (c - c)"), EZeroDivide);
    EXPECT_THROW(Eval("7 mod 0"), EDivByZero);
    EXPECT_THROW(Eval("0 ^ -1"), EZeroDivide);
    // A negative base with a fractional exponent has no real result. The brackets around -8
    // matter, since "^" binds tighter than the minus sign and would otherwise see a positive base.
    EXPECT_THROW(Eval("(-8) ^ (1 / 3)"), EInvalidOp);
    // The largest double is about 1.8e308, so this power and the product below both leave the
    // range and must raise instead of yielding infinity.
    EXPECT_THROW(Eval("10 ^ 400"), EOverflow);
    EXPECT_THROW(Eval("1e308 * 10"), EOverflow);
    // currency out of range
    EXPECT_THROW(Eval("9223372036854775807 * c"), EInvalidOp);
    // Adding a currency pulls the sum into currency, whose 64-bit count of ten-thousandths ends
    // near 9.2e14, far below 1e300.
    EXPECT_THROW(Eval("1e300 + c"), EInvalidOp);
}

// A faulting expression such as 7 mod 0 sits in the branch that must not run, so evaluating it
// would fail the test with an exception. The arguments of case are the selector, the default, and
// then pairs of label and result.
TEST_F(EvalTest, IfAndCaseEvaluateOnlyTheChosenBranch) {
    EXPECT_EQ(Eval("if(true, 1, 7 mod 0)"), "I:1");
    EXPECT_EQ(Eval("if(false, 7 mod 0, 2)"), "I:2");
    EXPECT_EQ(Eval("if(true, 1.0, 1 / 0)"), "F:1");
    // The selector 3 equals neither label 1 nor label 2, so the default in second place is
    // returned.
    EXPECT_EQ(Eval("case(3, 'none', 1, 'one', 2, 'two')"), "S:none");
    EXPECT_EQ(Eval("case('b', 0, 'a', 1, 'b', 2)"), "I:2");
    EXPECT_EQ(Eval("case(2, 7 mod 0, 1, 10, 2, 20, 2, 30)"), "I:20"); // first match wins
    // Here the label 1 is compared with 9 and rejected, and its faulting result must stay
    // unevaluated.
    EXPECT_EQ(Eval("case(9, 0, 1, 7 mod 0)"), "I:0");
    EXPECT_EQ(Eval("case(b, 'no', true, 'yes')"), "S:yes");
    // the function forms evaluate all three arguments
    EXPECT_EQ(Eval("IFI(true, 1, 2)"), "I:1");
    // The condition picks the 1, yet the call still throws, because arguments are computed before
    // the function is entered. Turning IFI into a lazy form would change this.
    EXPECT_THROW(Eval("IFI(true, 1, 7 mod 0)"), EDivByZero);
    // The fault is buried in an argument of the inner copy call, and the condition selects 'b'; it
    // surfaces all the same.
    EXPECT_THROW(Eval("IFS(false, copy('a', 1, 7 mod 0), 'b')"), EDivByZero);
}

TEST_F(EvalTest, VariableProviders) {
    auto &ids = parser.Identifiers();
    int calls = 0;
    ids.AddVariable("counter", TResultType::rtInteger,
                    TExprVariableEvent([&calls](TQXExpressionResult &r, const std::string &name) {
                        EXPECT_EQ(name, "counter");
                        // The handler fills the value field alone, and the result still shows as
                        // the declared integer type.
                        r.ResInteger = ++calls;
                    }));
    // The first fetch returns 1 and the second 2, giving 1 + 2 * 10 = 21. Fetching the right
    // operand first would give 2 + 1 * 10 = 12.
    EXPECT_EQ(Eval("counter + counter * 10"), "I:21"); // fetched for each use, left first
    EXPECT_EQ(calls, 2);

    ids.AddVariable("fromInt", TResultType::rtFloat,
                    TExprVariableEvent([](TQXExpressionResult &r, const std::string &) {
                        // This replaces the whole result, type included. An integer is accepted
                        // where a float was declared and is converted, hence F:5 below.
                        r = TQXExpressionResult::Integer(5);
                    }));
    EXPECT_EQ(Eval("fromInt"), "F:5");

    auto &bad = ids.AddVariable("bad", TResultType::rtFloat,
                                TExprVariableEvent([](TQXExpressionResult &r, const std::string &) {
                                    // A string cannot stand in for a float, so evaluation has to
                                    // raise an error naming the variable and both types.
                                    r = TQXExpressionResult::String("x");
                                }));
    EXPECT_THROW_MSG(Eval("bad"), EExprParser,
                     "Value handler for variable bad returned wrong type, expected \"rtFloat\", "
                     "got \"rtString\"");
    EXPECT_EQ(bad.ResultType(), TResultType::rtFloat);

    // the plain routine serves until a handler is set, which then wins
    auto &both = ids.AddVariable(
        "both", TResultType::rtString,
        +[](TQXExpressionResult &r, const std::string &) { r.ResString = "routine"; });
    EXPECT_EQ(Eval("both"), "S:routine");
    both.SetOnGetVariableValue(
        [](TQXExpressionResult &r, const std::string &) { r.ResString = "handler"; });
    // Setting the same text again does not parse it again, so without this the next Eval would
    // reuse the tree built before the handler was set.
    parser.Clear();
    EXPECT_EQ(Eval("both"), "S:handler");
}

TEST_F(EvalTest, FunctionProviders) {
    auto &ids = parser.Identifiers();
    // The first letter is the return type and the string holds one letter per parameter. The unary
    // plus turns the lambda into a plain function pointer, which makes this the routine form
    // instead of the event form used for "join".
    ids.AddFunction(
        "twice", 'I', "I", +[](TQXExpressionResult &r, const TExprParameterArray &args) {
            r.ResInteger = args[0].ResInteger * 2;
        });
    std::vector<std::string> seen;
    ids.AddFunction(
        "join", 'S', "SF",
        TExprFunctionEvent([&seen](TQXExpressionResult &r, const TExprParameterArray &args) {
            seen.push_back(args[0].ResString);
            r = TQXExpressionResult::Integer(3); // the declared type is kept
            // The second parameter is declared F, so the literal 4 arrives in ResFloat. The cast
            // to int makes the text "4" and not "4.000000".
            r.ResString = args[0].ResString + std::to_string(int(args[1].ResFloat));
        }));
    EXPECT_EQ(Eval("twice(i) + 1"), "I:15");
    parser.SetExpression("join(s, 4)");
    // The node class shows that the event form was chosen for this call.
    EXPECT_EQ(parser.ExprNode()->ClassName(), "TQXFunctionEventHandler");
    EXPECT_EQ(Show(parser.Evaluate()), "S:abc4");
    // Parsing and checking must not invoke the handler; the single entry comes from the one
    // Evaluate.
    EXPECT_EQ(seen.size(), 1u);
}

// A call keeps its argument array between evaluations; a handler that evaluates the same tree
// again must not overwrite the arguments of the call still under way.
TEST_F(ExprTest, HandlerEvaluatingItsOwnTreeKeepsItsArguments) {
    int depth = 0;
    double inner = 0;
    parser.Identifiers().AddFunction(
        "nest", 'F', "F",
        TExprFunctionEvent([&](TQXExpressionResult &r, const TExprParameterArray &args) {
            const double before = args[0].ResFloat;
            // The nested evaluation runs on the first call alone. Without this guard each call
            // would evaluate the tree again and the recursion would not end.
            if (depth++ == 0) {
                // Changing f first gives the inner call an argument of 100 that differs from the
                // outer 2.5, so a shared array would be noticed.
                parser.Identifiers().FindIdentifier("f")->SetAsFloat(100);
                inner = parser.Evaluate().ResFloat;
            }
            // Reading the argument a second time, after the nested evaluation, is the actual
            // check: an overwritten array would give 2.5 + 100 = 102.5.
            r.ResFloat = before + args[0].ResFloat;
        }));
    parser.SetExpression("nest(f)");
    EXPECT_EQ(Show(parser.Evaluate()), "F:5"); // 2.5 + 2.5: the outer arguments are intact
    EXPECT_EQ(inner, 200);
    // f is still 100 from the nested call, so this evaluation must pick up the new value and give
    // 100 + 100.
    EXPECT_EQ(Show(parser.Evaluate()), "F:200"); // the kept array is reused afterwards
}

// Constant arguments reach the routine on every call, around arguments that change from call to
// call; a nested evaluation of the same call gets all of them too.
TEST_F(ExprTest, ConstantArgumentsReachEveryCall) {
    bool nested = false;
    std::string inner;
    parser.Identifiers().AddFunction(
        "tag", 'S', "SIS",
        TExprFunctionEvent([&](TQXExpressionResult &r, const TExprParameterArray &args) {
            if (nested) {
                // The flag is cleared before evaluating, so the calls made by the nested
                // evaluation do not start another one.
                nested = false;
                inner = parser.Evaluate().ResString;
            }
            r.ResString =
                args[0].ResString + ":" + std::to_string(args[1].ResInteger) + args[2].ResString;
        }));
    // Two calls of one function with different constants show that each call keeps its own: 'a'
    // and 'z' surround a changing i, while 'b' and an empty string surround i * 2.
    parser.SetExpression("tag('a', i, 'z') + tag('b', i * 2, '')");
    TQXExprIdentifierDef *i = parser.Identifiers().FindIdentifier("i");
    for (int value : {1, 2, 3}) {
        i->SetAsInteger(value);
        EXPECT_EQ(Show(parser.Evaluate()), fmt::format("S:a:{}zb:{}", value, value * 2));
    }
    // i is still 3 from the loop. The first tag call now evaluates the whole expression before it
    // reads its own arguments, so both the inner and the outer result must be complete.
    nested = true;
    EXPECT_EQ(Show(parser.Evaluate()), "S:a:3zb:6");
    EXPECT_EQ(inner, "a:3zb:6");
    parser.SetExpression("tag('c', 5, 'y')"); // all constant
    // Evaluated twice because the constants must still be in place on the second call.
    EXPECT_EQ(Show(parser.Evaluate()), "S:c:5y");
    EXPECT_EQ(Show(parser.Evaluate()), "S:c:5y");
}

} // namespace
} // namespace qx::exprtest
