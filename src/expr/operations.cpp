/*
 * Type-checks and evaluates operator, if and case nodes by walking the tree recursively: a node
 * asks its children for their values through GetNodeValue and combines them into a
 * TQXExpressionResult. Check has to succeed before evaluation, because the boolean, comparison,
 * add, subtract and multiply code picks the field to read from the left operand's type tag alone
 * and takes for granted that the right one matches. Many operators let the left operand write
 * directly into the caller's result and then update it in place. The if and case nodes evaluate
 * only the branch they select, yet pass the aggregate hooks to all their children.
 */
#include "expr/operations.h"

#include "core/strutils.h"
#include "expr/exprerror.h"
#include "expr/internal/arith.h"

#include <cmath>
#include <limits>

namespace qx {

using namespace exprinternal;
using enum TResultType;

namespace {

// Evaluates both operands, left first.
void EvalOperands(TQXExprNode *left, TQXExprNode *right, TQXExpressionResult &l,
                  TQXExpressionResult &r) {
    // Both sides are computed before the caller combines them, so "and" and "or" do not stop
    // early: in "a and b" an error raised by b surfaces even when a is false. Several callers pass
    // their own result as l, which leaves the left value and its type tag in place; r must then be
    // a separate object.
    left->GetNodeValue(l);
    right->GetNodeValue(r);
}

bool LessThan(const TQXExpressionResult &a, const TQXExpressionResult &b) {
    // Only a's tag is examined. If b held another type, the matching field of b would be read
    // anyway, so callers depend on CheckSameNodeTypes having passed.
    switch (a.ResultType) {
    case rtInteger:
        return a.ResInteger < b.ResInteger;
    case rtFloat:
        return a.ResFloat < b.ResFloat;
    case rtDateTime:
        return a.ResDateTime < b.ResDateTime;
    case rtString:
        return a.ResString < b.ResString; // byte-wise ordinal
    case rtCurrency:
        return a.ResCurrency.Value < b.ResCurrency.Value;
    case rtBoolean:
        return a.ResBoolean < b.ResBoolean;
    }
    // The switch has no default, which lets a compiler warn when a new TResultType is not handled;
    // until a case is added, such a type would never compare as less.
    return false;
}

bool GreaterThan(const TQXExpressionResult &a, const TQXExpressionResult &b) {
    // Swapping the operands keeps a single set of per-type rules, so a change to LessThan carries
    // over to all four ordering operators.
    return LessThan(b, a);
}

std::string JoinArguments(const TExprArgumentArray &args, const char *separator) {
    std::string text;
    for (size_t i = 0; i < args.size(); ++i) {
        // The separator goes in front of every argument but the first, so two arguments give "a,
        // b" and an empty list gives an empty string.
        if (i > 0)
            text += separator;
        text += NodeText(args[i].get());
    }
    return text;
}

} // namespace

bool ResultsEqual(const TQXExpressionResult &a, const TQXExpressionResult &b) {
    // Shared by =, <> and case label matching, so a change here alters all three. Comparison is
    // exact: there is no tolerance for floats, so 0.1 + 0.2 does not equal 0.3, and strings differ
    // by letter case.
    switch (a.ResultType) {
    case rtBoolean:
        return a.ResBoolean == b.ResBoolean;
    case rtInteger:
        return a.ResInteger == b.ResInteger;
    case rtFloat:
        return a.ResFloat == b.ResFloat;
    case rtDateTime:
        return a.ResDateTime == b.ResDateTime;
    case rtString:
        return a.ResString == b.ResString;
    case rtCurrency:
        return a.ResCurrency.Value == b.ResCurrency.Value;
    }
    return false;
}

// --- unary ---

std::string TQXNotNode::AsString() const {
    return "not " + NodeText(FOperand.get());
}

void TQXNotNode::Check() {
    // The base check goes first because it rejects a missing operand, which the next line
    // dereferences, and because the operand's own Check may change its subtree before the type is
    // read.
    TQXUnaryOperation::Check();
    const TResultType type = FOperand->NodeType();
    if (type != rtBoolean && type != rtInteger)
        RaiseParserError("Cannot perform \"not\" on expression of type %s: %s",
                         ResultTypeName(type), FOperand->AsString());
}

void TQXNotNode::GetNodeValue(TQXExpressionResult &result) {
    // The operand writes into result and the value is flipped in place, so the type tag carries
    // over. Integers are complemented bit by bit: not 5 gives -6. The else branch relies on Check
    // having let through only booleans besides integers.
    FOperand->GetNodeValue(result);
    if (result.ResultType == rtInteger)
        result.ResInteger = ~result.ResInteger;
    else
        result.ResBoolean = !result.ResBoolean;
}

std::string TQXNegateOperation::AsString() const {
    // Leading space in the operand's text is cut so that the sign stands directly before it.
    return "-" + TrimLeft(NodeText(FOperand.get()));
}

void TQXNegateOperation::Check() {
    TQXUnaryOperation::Check();
    const TResultType type = FOperand->NodeType();
    if (type != rtInteger && type != rtFloat && type != rtCurrency)
        RaiseParserError("Cannot negate expression of type %s : %s", ResultTypeName(type),
                         FOperand->AsString());
}

void TQXNegateOperation::GetNodeValue(TQXExpressionResult &result) {
    FOperand->GetNodeValue(result);
    switch (result.ResultType) {
    case rtInteger:
        // Plain minus on the smallest signed integer overflows, which is undefined in C++, so
        // integers and the stored currency number both go through WrapNeg.
        result.ResInteger = WrapNeg(result.ResInteger);
        break;
    case rtCurrency:
        result.ResCurrency.Value = WrapNeg(result.ResCurrency.Value);
        break;
    // After Check this can only be a float, since date-times, strings and booleans are refused
    // there.
    default:
        result.ResFloat = -result.ResFloat;
        break;
    }
}

// --- and / or / xor ---

void TQXBooleanOperation::CheckTypes() {
    // Each side is tested against the allowed set first, then the two against each other. "true
    // and 1" passes both set tests and fails the last one, which matters because evaluation looks
    // only at the left tag to choose between logical and bitwise work.
    CheckNodeType(FLeft.get(), {rtBoolean, rtInteger});
    CheckNodeType(FRight.get(), {rtBoolean, rtInteger});
    CheckSameNodeTypes();
}

std::string TQXBinaryAndOperation::AsString() const {
    return BinaryText(" and ");
}
std::string TQXBinaryOrOperation::AsString() const {
    return BinaryText(" or ");
}
std::string TQXBinaryXOrOperation::AsString() const {
    return BinaryText(" xor ");
}

void TQXBinaryAndOperation::GetNodeValue(TQXExpressionResult &result) {
    TQXExpressionResult r;
    // The left value lands in result and is combined there with r. With integers 6 and 3 the bits
    // 110 and 011 give 2.
    EvalOperands(FLeft.get(), FRight.get(), result, r);
    if (result.ResultType == rtInteger)
        result.ResInteger &= r.ResInteger;
    else
        result.ResBoolean = result.ResBoolean && r.ResBoolean;
}

void TQXBinaryOrOperation::GetNodeValue(TQXExpressionResult &result) {
    TQXExpressionResult r;
    // Same scheme as "and": integers 6 and 3 give 7.
    EvalOperands(FLeft.get(), FRight.get(), result, r);
    if (result.ResultType == rtInteger)
        result.ResInteger |= r.ResInteger;
    else
        result.ResBoolean = result.ResBoolean || r.ResBoolean;
}

void TQXBinaryXOrOperation::GetNodeValue(TQXExpressionResult &result) {
    TQXExpressionResult r;
    EvalOperands(FLeft.get(), FRight.get(), result, r);
    // Integers 6 and 3 give 5. For booleans, "different" is exactly exclusive or.
    if (result.ResultType == rtInteger)
        result.ResInteger ^= r.ResInteger;
    else
        result.ResBoolean = result.ResBoolean != r.ResBoolean;
}

// --- comparisons ---

void TQXBooleanResultOperation::CheckTypes() {
    // No type set is applied, so booleans can be compared for equality as long as both sides are
    // boolean.
    CheckSameNodeTypes();
}

void TQXOrderingOperation::CheckTypes() {
    // This override replaces the inherited check instead of extending it, which is why the
    // same-type test is repeated at the end.
    const TResultTypes allowed{rtInteger, rtFloat, rtDateTime, rtString, rtCurrency};
    CheckNodeType(FLeft.get(), allowed);
    CheckNodeType(FRight.get(), allowed);
    CheckSameNodeTypes();
}

std::string TQXEqualOperation::AsString() const {
    return BinaryText(" = ");
}
std::string TQXUnequalOperation::AsString() const {
    return BinaryText(" <> ");
}
std::string TQXLessThanOperation::AsString() const {
    return BinaryText(" < ");
}
std::string TQXGreaterThanOperation::AsString() const {
    return BinaryText(" > ");
}
std::string TQXLessThanEqualOperation::AsString() const {
    return BinaryText(" <= ");
}
std::string TQXGreaterThanEqualOperation::AsString() const {
    return BinaryText(" >= ");
}

// Unlike the in-place operators, comparisons need two local operands: the outcome is boolean
// whatever the operand type, so result is replaced as a whole, tag included.
#define QX_COMPARISON_VALUE(Name, Expr)                                                            \
    void Name::GetNodeValue(TQXExpressionResult &result) {                                         \
        TQXExpressionResult l, r;                                                                  \
        EvalOperands(FLeft.get(), FRight.get(), l, r);                                             \
        result = TQXExpressionResult::Boolean(Expr);                                               \
    }

QX_COMPARISON_VALUE(TQXEqualOperation, ResultsEqual(l, r))
QX_COMPARISON_VALUE(TQXUnequalOperation, !ResultsEqual(l, r))
QX_COMPARISON_VALUE(TQXLessThanOperation, LessThan(l, r))
QX_COMPARISON_VALUE(TQXGreaterThanOperation, GreaterThan(l, r))
QX_COMPARISON_VALUE(TQXLessThanEqualOperation, !GreaterThan(l, r))
QX_COMPARISON_VALUE(TQXGreaterThanEqualOperation, !LessThan(l, r))

#undef QX_COMPARISON_VALUE

// --- arithmetic ---

void TQXMathOperation::CheckTypes() {
    // AllowedTypes is virtual, so this one routine serves all five arithmetic nodes. "true + true"
    // has equal types but stops at the first test.
    CheckNodeType(FLeft.get(), AllowedTypes());
    CheckNodeType(FRight.get(), AllowedTypes());
    CheckSameNodeTypes();
}

std::string TQXAddOperation::AsString() const {
    return BinaryText(" + ");
}
std::string TQXSubtractOperation::AsString() const {
    return BinaryText(" - ");
}
std::string TQXMultiplyOperation::AsString() const {
    return BinaryText(" * ");
}
std::string TQXDivideOperation::AsString() const {
    return BinaryText(" / ");
}
std::string TQXModuloOperation::AsString() const {
    return BinaryText(" mod ");
}

// QX_MATH_NODE declares NodeType for every arithmetic node, so even those that keep the inherited
// rule need a definition that forwards to it.
TResultType TQXAddOperation::NodeType() const {
    return TQXMathOperation::NodeType();
}
TResultType TQXSubtractOperation::NodeType() const {
    return TQXMathOperation::NodeType();
}
TResultType TQXMultiplyOperation::NodeType() const {
    return TQXMathOperation::NodeType();
}
TResultType TQXModuloOperation::NodeType() const {
    return rtInteger;
}

TResultType TQXDivideOperation::NodeType() const {
    // Currency divided by currency stays currency; any other pair gives a float, integers
    // included, so 7 / 2 is 3.5. GetNodeValue has to make the same choice, or the declared type
    // and the actual tag would disagree. The null tests allow a call before Check has confirmed
    // the operands.
    const bool currency =
        FLeft && FRight && FLeft->NodeType() == rtCurrency && FRight->NodeType() == rtCurrency;
    return currency ? rtCurrency : rtFloat;
}

TResultTypes TQXAddOperation::AllowedTypes() const {
    // Strings appear only in this set, so + is the one arithmetic operator that accepts them.
    return {rtInteger, rtFloat, rtDateTime, rtString, rtCurrency};
}
TResultTypes TQXSubtractOperation::AllowedTypes() const {
    return {rtInteger, rtFloat, rtDateTime, rtCurrency};
}
TResultTypes TQXMultiplyOperation::AllowedTypes() const {
    return {rtInteger, rtFloat, rtCurrency};
}
TResultTypes TQXDivideOperation::AllowedTypes() const {
    return {rtInteger, rtFloat, rtCurrency};
}
TResultTypes TQXModuloOperation::AllowedTypes() const {
    return {rtInteger};
}

void TQXAddOperation::GetNodeValue(TQXExpressionResult &result) {
    TQXExpressionResult r;
    EvalOperands(FLeft.get(), FRight.get(), result, r);
    switch (result.ResultType) {
    case rtInteger:
        result.ResInteger = WrapAdd(result.ResInteger, r.ResInteger);
        break;
    case rtFloat:
        // Float and date-time sums are handed to CheckFloat before they are stored, while integer
        // and currency sums use WrapAdd.
        result.ResFloat = CheckFloat(result.ResFloat + r.ResFloat);
        break;
    case rtDateTime:
        result.ResDateTime = CheckFloat(result.ResDateTime + r.ResDateTime);
        break;
    case rtString:
        // The combined length is tested before the append, so a string over the limit is never
        // built.
        CheckStringResultSize(result.ResString.size() + r.ResString.size(), "concatenation");
        result.ResString += r.ResString;
        break;
    case rtCurrency:
        result.ResCurrency.Value = WrapAdd(result.ResCurrency.Value, r.ResCurrency.Value);
        break;
    case rtBoolean:
        break;
    }
}

void TQXSubtractOperation::GetNodeValue(TQXExpressionResult &result) {
    TQXExpressionResult r;
    EvalOperands(FLeft.get(), FRight.get(), result, r);
    switch (result.ResultType) {
    case rtInteger:
        result.ResInteger = WrapSub(result.ResInteger, r.ResInteger);
        break;
    case rtFloat:
        result.ResFloat = CheckFloat(result.ResFloat - r.ResFloat);
        break;
    case rtDateTime:
        // Subtracting two date-times leaves the date-time tag on the difference, in line with the
        // node taking the left operand's type.
        result.ResDateTime = CheckFloat(result.ResDateTime - r.ResDateTime);
        break;
    case rtCurrency:
        result.ResCurrency.Value = WrapSub(result.ResCurrency.Value, r.ResCurrency.Value);
        break;
    default:
        break;
    }
}

void TQXMultiplyOperation::GetNodeValue(TQXExpressionResult &result) {
    TQXExpressionResult r;
    EvalOperands(FLeft.get(), FRight.get(), result, r);
    switch (result.ResultType) {
    case rtInteger:
        result.ResInteger = WrapMul(result.ResInteger, r.ResInteger);
        break;
    case rtFloat:
        result.ResFloat = CheckFloat(result.ResFloat * r.ResFloat);
        break;
    case rtCurrency:
        // Currency values are multiplied through CurrencyMul, not by multiplying the two Value
        // fields as the integer case does with its numbers.
        result.ResCurrency = CurrencyMul(result.ResCurrency, r.ResCurrency);
        break;
    default:
        break;
    }
}

void TQXDivideOperation::GetNodeValue(TQXExpressionResult &result) {
    TQXExpressionResult l, r;
    EvalOperands(FLeft.get(), FRight.get(), l, r);
    // This path leaves before the zero test below, so a zero currency divisor is CurrencyDiv's to
    // deal with.
    if (l.ResultType == rtCurrency && r.ResultType == rtCurrency) {
        result = TQXExpressionResult::Currency(CurrencyDiv(l.ResCurrency, r.ResCurrency));
        return;
    }
    // Separate l and r are needed because integer operands produce a float, so the left tag cannot
    // be kept. Both sides are converted before dividing; otherwise 7 / 2 would be cut to 3.
    const double divisor = ArgToFloat(r);
    if (divisor == 0.0)
        RaiseZeroDivide();
    result = TQXExpressionResult::Float(CheckFloat(ArgToFloat(l) / divisor));
}

void TQXModuloOperation::GetNodeValue(TQXExpressionResult &result) {
    TQXExpressionResult r;
    EvalOperands(FLeft.get(), FRight.get(), result, r);
    // The test precedes the % below, where a zero divisor is undefined in C++. Otherwise the
    // remainder takes the sign of the left operand: -7 mod 3 is -1 and 7 mod -3 is 1.
    if (r.ResInteger == 0)
        RaiseDivByZero();
    // The one quotient that overflows has remainder 0.
    result.ResInteger = r.ResInteger == -1 ? 0 : result.ResInteger % r.ResInteger;
}

// --- power ---

std::string TQXPowerOperation::AsString() const {
    return BinaryText("^");
}

void TQXPowerOperation::CheckTypes() {
    // There is no same-type test here: evaluation converts each side to double separately, so an
    // integer base with a float exponent is fine.
    CheckNodeType(FLeft.get(), {rtInteger, rtFloat, rtCurrency});
    CheckNodeType(FRight.get(), {rtInteger, rtFloat, rtCurrency});
}

void TQXPowerOperation::GetNodeValue(TQXExpressionResult &result) {
    TQXExpressionResult l, r;
    EvalOperands(FLeft.get(), FRight.get(), l, r);
    const double base = ArgToFloat(l);
    const double exponent = ArgToFloat(r);
    double value;
    // The order of these tests matters. A zero exponent wins over everything, so 0^0 is 1; a zero
    // base with a positive exponent gives 0 before the later zero-base branch can raise.
    if (exponent == 0.0) {
        value = 1.0;
    } else if (base == 0.0 && exponent > 0.0) {
        value = 0.0;
    } else if (base < 0.0 && exponent == std::trunc(exponent)) {
        // A whole exponent allows a negative base: the power is taken of its absolute value and
        // the sign restored for odd exponents. (-2)^3 computes 8, fmod(3, 2) is 1, so the value
        // becomes -8; (-2)^2 stays 4. A negative odd exponent leaves -1, hence the comparison with
        // 0 and not with 1.
        value = std::pow(-base, exponent);
        if (std::fmod(exponent, 2.0) != 0.0)
            value = -value;
    } else if (base == 0.0) {
        // Reached for a zero base with a negative exponent. No value is assigned on this branch,
        // so the call must not return.
        RaiseZeroDivide(); // the logarithm of zero
    } else if (base < 0.0 || std::isnan(base) || std::isnan(exponent)) {
        // A negative base with a fractional exponent, such as (-8)^0.5, has no real result; the
        // NaN is passed on to CheckFloat.
        value = std::nan("");
    } else {
        value = std::pow(base, exponent);
    }
    result = TQXExpressionResult::Float(CheckFloat(value));
}

// --- if ---

TIfOperation::TIfOperation(TQXExprNodePtr condition, TQXExprNodePtr whenTrue,
                           TQXExprNodePtr whenFalse)
    : FCondition(std::move(condition)), FWhenTrue(std::move(whenTrue)),
      FWhenFalse(std::move(whenFalse)) {
    // Reads the members, not the parameters, which are null once moved from.
    SetDepthFrom({FCondition.get(), FWhenTrue.get(), FWhenFalse.get()});
}

TResultType TIfOperation::NodeType() const {
    // The true branch stands for both, since Check insists on equal branch types. The boolean
    // fallback only covers a node asked before Check has found the branch missing.
    return FWhenTrue ? FWhenTrue->NodeType() : rtBoolean;
}

std::string TIfOperation::AsString() const {
    return Format("if(%s , %s , %s)", NodeText(FCondition.get()), NodeText(FWhenTrue.get()),
                  NodeText(FWhenFalse.get()));
}

void TIfOperation::Check() {
    if (!FCondition || !FWhenTrue || !FWhenFalse)
        RaiseParserError("Internal error: No node to check !");
    // All three children are checked before any type is compared, because their own checks may
    // still insert conversion nodes.
    FCondition->Check();
    FWhenTrue->Check();
    FWhenFalse->Check();
    if (FCondition->NodeType() != rtBoolean)
        RaiseParserError("First argument to IF must be of type boolean: %s",
                         FCondition->AsString());
    CheckSameTypes(FWhenTrue.get(), FWhenFalse.get());
}

void TIfOperation::GetNodeValue(TQXExpressionResult &result) {
    // result first serves as scratch space for the condition and is then overwritten by the chosen
    // branch. ResBoolean is read without a tag test because Check accepts only a boolean
    // condition.
    FCondition->GetNodeValue(result);
    if (result.ResBoolean)
        FWhenTrue->GetNodeValue(result);
    else
        FWhenFalse->GetNodeValue(result);
}

void TIfOperation::InitAggregate() {
    // All three children are reset, not just one, since which branch will be chosen is unknown
    // until the value is asked for.
    for (TQXExprNode *node : {FCondition.get(), FWhenTrue.get(), FWhenFalse.get()})
        if (node)
            node->InitAggregate();
}

void TIfOperation::UpdateAggregate() {
    // Both branches take every record; otherwise an aggregate in the branch that is finally
    // selected would lack the records seen while the condition pointed elsewhere.
    for (TQXExprNode *node : {FCondition.get(), FWhenTrue.get(), FWhenFalse.get()})
        if (node)
            node->UpdateAggregate();
}

bool TIfOperation::HasAggregate() const {
    // The inherited version asks only about the node itself, so without this search an aggregate
    // inside a condition or branch would go unnoticed.
    for (const TQXExprNode *node : {FCondition.get(), FWhenTrue.get(), FWhenFalse.get()})
        if (node && node->HasAggregate())
            return true;
    return false;
}

// --- case ---

TCaseOperation::TCaseOperation(TExprArgumentArray args) : FArgs(std::move(args)) {
    SetDepthFrom(FArgs);
}

TResultType TCaseOperation::NodeType() const {
    // The default at index 1 fixes the type of the whole node; Check holds every other result to
    // it.
    return FArgs.size() > 1 && FArgs[1] ? FArgs[1]->NodeType() : rtBoolean;
}

std::string TCaseOperation::AsString() const {
    return "Case(" + JoinArguments(FArgs, ", ") + ")";
}

void TCaseOperation::Check() {
    if (FArgs.size() < 3)
        RaiseParserError("Case statement needs to have at least 4 arguments");
    // Three arguments pass the first test and stop here, so the smallest accepted count is 4:
    // value, default and one label with its result.
    if (FArgs.size() % 2 != 0)
        RaiseParserError("Case statement needs to have an even number of arguments");
    for (auto &arg : FArgs) {
        if (!arg)
            RaiseParserError("Internal error: No node to check !");
        arg->Check();
    }
    const TResultType valueType = FArgs[0]->NodeType();
    const TResultType resultType = FArgs[1]->NodeType();
    for (size_t i = 2; i < FArgs.size(); i += 2) {
        // Messages count pairs from 1: the label at index 2 is pair 1, the one at index 4 is pair
        // 2.
        const int pair = int(i / 2);
        const TQXExprNode *label = FArgs[i].get();
        const TQXExprNode *value = FArgs[i + 1].get();
        // The node itself must be a TQXConstExpression. A sum of two constants, or a constant
        // wrapped in a conversion node, is refused even though its value never changes.
        if (!dynamic_cast<const TQXConstExpression *>(label))
            RaiseParserError("Case label %d \"%s\" is not a constant expression", pair,
                             label->AsString());
        if (label->NodeType() != valueType)
            RaiseParserError("Case label %d \"%s\" needs type %s, but has type %s", pair,
                             label->AsString(), ResultTypeName(valueType),
                             ResultTypeName(label->NodeType()));
        if (value->NodeType() != resultType)
            RaiseParserError("Case value %d \"%s\" needs type %s, but has type %s", pair,
                             value->AsString(), ResultTypeName(resultType),
                             ResultTypeName(value->NodeType()));
    }
}

void TCaseOperation::GetNodeValue(TQXExpressionResult &result) {
    TQXExpressionResult value, label;
    FArgs[0]->GetNodeValue(value);
    // For case(2, 'x', 1, 'a', 2, 'b') label 1 at index 2 fails, label 2 at index 4 matches, and
    // index 5 yields 'b'. Among duplicate labels the first wins, as the loop returns at once.
    for (size_t i = 2; i + 1 < FArgs.size(); i += 2) {
        FArgs[i]->GetNodeValue(label);
        if (ResultsEqual(value, label)) {
            FArgs[i + 1]->GetNodeValue(result);
            return;
        }
    }
    // No label matched, so the default is evaluated only now.
    FArgs[1]->GetNodeValue(result);
}

void TCaseOperation::InitAggregate() {
    for (auto &arg : FArgs)
        if (arg)
            arg->InitAggregate();
}

void TCaseOperation::UpdateAggregate() {
    // Every argument takes the record, including results whose label does not match at present,
    // because the selection is made only when the value is read.
    for (auto &arg : FArgs)
        if (arg)
            arg->UpdateAggregate();
}

bool TCaseOperation::HasAggregate() const {
    for (const auto &arg : FArgs)
        if (arg && arg->HasAggregate())
            return true;
    return false;
}

} // namespace qx
