/*
 * Folds the values of argument 0 into a running count, sum, average, minimum or maximum.
 * InitAggregate resets a node through the virtual Start, and every UpdateAggregate then adds one
 * value through Accumulate; both run the base class step first. The running state lives in
 * FResult, joined by FCount for averages and FFirst for extremes. Averages convert their state
 * only when read, so the type held in FResult can differ from the one NodeType reports.
 */
#include "expr/aggregates.h"

#include "expr/exprerror.h"
#include "expr/internal/arith.h"

namespace qx {

using namespace exprinternal;
using enum TResultType;

TAggregateExpr::TAggregateExpr(TQXExprIdentifierDef *def, TExprArgumentArray args)
    : TQXExprFunction(def, std::move(args)) {}

// Without a usable first argument the declared result type of the identifier stands in.
TResultType TAggregateExpr::ArgumentType() const {
    return !FArgs.empty() && FArgs[0] ? FArgs[0]->NodeType() : FID->ResultType();
}

void TAggregateExpr::InitAggregate() {
    TQXExprFunction::InitAggregate();
    Start();
}

void TAggregateExpr::UpdateAggregate() {
    TQXExprFunction::UpdateAggregate();
    Accumulate();
}

// Admits just the three types AddTo can accumulate. The index is zero-based but reported
// one-based, so index 0 reads as argument 1.
void TNumericAggregateExpr::CheckArgument(size_t index) {
    const TResultType actual = FArgs[index]->NodeType();
    if (actual != rtInteger && actual != rtFloat && actual != rtCurrency)
        RaiseParserError("Invalid type for argument %d: Expected %s, got %s", int(index) + 1,
                         ResultTypeName(FID->ParameterType(int(index))), ResultTypeName(actual));
}

TAggregateCount::TAggregateCount(TQXExprIdentifierDef *def, TExprArgumentArray args)
    : TAggregateExpr(def, std::move(args)) {
    // Virtual dispatch in a constructor stops at the class being built, so each concrete class
    // must call its own Start.
    Start();
}

void TAggregateCount::Start() {
    FResult = TQXExpressionResult::Integer(0);
}

void TAggregateCount::Accumulate() {
    FResult.ResInteger = WrapAdd(FResult.ResInteger, 1);
}

TAggregateSum::TAggregateSum(TQXExprIdentifierDef *def, TExprArgumentArray args)
    : TNumericAggregateExpr(def, std::move(args)) {
    Start();
}

void TAggregateSum::Start() {
    FResult = TQXExpressionResult::Zero(ArgumentType());
}

namespace {

// Adds a value of the accumulator's type.
void AddTo(TQXExpressionResult &sum, const TQXExpressionResult &value) {
    // The accumulator's type picks the member to add, so the value must be of that same type.
    switch (sum.ResultType) {
    case rtInteger:
        sum.ResInteger = WrapAdd(sum.ResInteger, value.ResInteger);
        break;
    case rtCurrency:
        sum.ResCurrency.Value = WrapAdd(sum.ResCurrency.Value, value.ResCurrency.Value);
        break;
    default:
        sum.ResFloat = CheckFloat(sum.ResFloat + value.ResFloat);
        break;
    }
}

} // namespace

void TAggregateSum::Accumulate() {
    TQXExpressionResult value;
    FArgs[0]->GetNodeValue(value);
    AddTo(FResult, value);
}

TAggregateAvg::TAggregateAvg(TQXExprIdentifierDef *def, TExprArgumentArray args)
    : TNumericAggregateExpr(def, std::move(args)) {
    Start();
}

TResultType TAggregateAvg::NodeType() const {
    return ArgumentType() == rtCurrency ? rtCurrency : rtFloat;
}

void TAggregateAvg::Start() {
    // Accumulates in the argument's type, not in NodeType: integers are summed as integers and
    // become floating point only at the division.
    FResult = TQXExpressionResult::Zero(ArgumentType());
    FCount = 0;
}

void TAggregateAvg::Accumulate() {
    TQXExpressionResult value;
    FArgs[0]->GetNodeValue(value);
    AddTo(FResult, value);
    ++FCount;
}

// Divides on reading and leaves the state alone, so a running average can be read between updates.
// With no values the result is zero.
void TAggregateAvg::GetNodeValue(TQXExpressionResult &result) {
    switch (FResult.ResultType) {
    case rtCurrency:
        result = TQXExpressionResult::Currency(
            FCount == 0 ? TCurrency{} : CurrencyDivInt(FResult.ResCurrency, FCount));
        break;
    case rtInteger:
        // Both operands are converted first: 1 and 2 give 3 / 2 = 1.5, not 1.
        result = TQXExpressionResult::Float(
            FCount == 0 ? 0.0 : double(FResult.ResInteger) / double(FCount));
        break;
    default:
        result = TQXExpressionResult::Float(FCount == 0 ? 0.0 : FResult.ResFloat / double(FCount));
        break;
    }
}

TAggregateExtreme::TAggregateExtreme(TQXExprIdentifierDef *def, TExprArgumentArray args,
                                     bool wantMax)
    : TNumericAggregateExpr(def, std::move(args)), FWantMax(wantMax) {
    Start();
}

TResultType TAggregateExtreme::NodeType() const {
    return ArgumentType() == rtCurrency ? rtCurrency : rtFloat;
}

void TAggregateExtreme::Start() {
    FResult = TQXExpressionResult::Zero(NodeType());
    // Makes the first value replace the initial zero unconditionally; otherwise the maximum of -5
    // and -3 would stay 0.
    FFirst = true;
}

void TAggregateExtreme::Accumulate() {
    TQXExpressionResult value;
    FArgs[0]->GetNodeValue(value);
    // FResult holds a float for integer arguments, so the value must match before ResFloat is
    // compared.
    if (value.ResultType == rtInteger)
        value = TQXExpressionResult::Float(double(value.ResInteger));
    bool replace = FFirst;
    if (!replace) {
        if (value.ResultType == rtCurrency)
            replace = FWantMax ? value.ResCurrency > FResult.ResCurrency
                               : value.ResCurrency < FResult.ResCurrency;
        else
            replace =
                FWantMax ? value.ResFloat > FResult.ResFloat : value.ResFloat < FResult.ResFloat;
    }
    if (replace)
        FResult = value;
    FFirst = false;
}

} // namespace qx
