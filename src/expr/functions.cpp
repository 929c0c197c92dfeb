/*
 * Evaluates variables and function calls inside an expression tree. CreateIdentifierNode picks the
 * node class from the definition's kind, Check then verifies a call's arguments and wraps those of
 * another type in conversions, and GetNodeValue computes the result. Check must run before
 * evaluation, because evaluation itself tests neither the number nor the types of the arguments.
 * Aggregate calls pass down through the arguments, so an aggregate nested inside an ordinary
 * function is reached too.
 */
#include "expr/functions.h"

#include "expr/exprerror.h"

namespace qx {

// This runs for every field reference of every record.
void TQXExprVariable::GetNodeValue(TQXExpressionResult &result) {
    // Must come first: a provider may replace the stored record that Result returns.
    FID->FetchValue();
    CopyTypedValue(result, FID->Result());
}

TQXExprFunction::TQXExprFunction(TQXExprIdentifierDef *def, TExprArgumentArray args)
    : TQXExprIdentifierNode(def), FArgs(std::move(args)) {
    SetDepthFrom(FArgs);
}

std::string TQXExprFunction::AsString() const {
    if (FArgs.empty())
        return FID->Name();
    std::string text = FID->Name() + "(";
    for (size_t i = 0; i < FArgs.size(); ++i) {
        if (i > 0)
            text += ",";
        text += NodeText(FArgs[i].get());
    }
    return text + ")";
}

void TQXExprFunction::Check() {
    FConstantsKnown = false;
    if (int(FArgs.size()) != FID->ArgumentCount())
        RaiseParserError("Invalid argument count for function %s", FID->Name());
    for (size_t i = 0; i < FArgs.size(); ++i) {
        if (!FArgs[i])
            RaiseParserError("Internal error: No node to check !");
        // Goes before CheckArgument, so that conversions inside the argument are in place when its
        // type is read.
        FArgs[i]->Check();
        CheckArgument(i);
    }
}

void TQXExprFunction::CheckArgument(size_t index) {
    const TResultType expected = FID->ParameterType(int(index));
    const TResultType actual = FArgs[index]->NodeType();
    if (actual == expected)
        return;
    if (!CanConvert(actual, expected))
        RaiseParserError("Invalid type for argument %d: Expected %s, got %s", int(index) + 1,
                         ResultTypeName(expected), ResultTypeName(actual));
    FArgs[index] = ConvertNode(std::move(FArgs[index]), expected);
}

void TQXExprFunction::InitAggregate() {
    for (auto &arg : FArgs)
        if (arg)
            arg->InitAggregate();
}

void TQXExprFunction::UpdateAggregate() {
    for (auto &arg : FArgs)
        if (arg)
            arg->UpdateAggregate();
}

bool TQXExprFunction::HasAggregate() const {
    if (IsAggregate())
        return true;
    for (const auto &arg : FArgs)
        if (arg && arg->HasAggregate())
            return true;
    return false;
}

void TQXExprFunction::EvaluateArguments(TExprParameterArray &params) {
    params.resize(FArgs.size());
    for (size_t i = 0; i < FArgs.size(); ++i)
        FArgs[i]->GetNodeValue(params[i]);
}

// For arguments (field, constant) the first call stores argument 1 and sets FHeldConstants to
// binary 10, so later calls evaluate argument 0 alone. The mask has 64 bits, so arguments from
// index 64 on are evaluated every time, and the test for them comes before the shift, which would
// be undefined there.
void TQXExprFunction::EvaluateKeptArguments() {
    constexpr size_t cTracked = 64;
    if (!FConstantsKnown) {
        FParams.resize(FArgs.size());
        FHeldConstants = 0;
        for (size_t i = 0; i < FArgs.size() && i < cTracked; ++i)
            if (dynamic_cast<const TQXConstExpression *>(FArgs[i].get()) != nullptr) {
                FArgs[i]->GetNodeValue(FParams[i]);
                FHeldConstants |= uint64_t(1) << i;
            }
        // Set last, so an exception while reading a constant makes the next call start over.
        FConstantsKnown = true;
    }
    for (size_t i = 0; i < FArgs.size(); ++i)
        if (i >= cTracked || ((FHeldConstants >> i) & 1) == 0)
            FArgs[i]->GetNodeValue(FParams[i]);
}

void TQXFunctionCallBack::GetNodeValue(TQXExpressionResult &result) {
    CallWithArguments([&](const TExprParameterArray &params) {
        if (auto callback = FID->OnGetFunctionValueCB())
            callback(result, params);
    });
    // Overrides whatever type the routine set, so the routine has to fill the field that belongs
    // to the declared type.
    result.ResultType = FID->ResultType();
}

void TQXFunctionEventHandler::GetNodeValue(TQXExpressionResult &result) {
    CallWithArguments([&](const TExprParameterArray &params) {
        if (const auto &handler = FID->OnGetFunctionValue())
            handler(result, params);
    });
    result.ResultType = FID->ResultType();
}

TQXExprNodePtr CreateIdentifierNode(TQXExprIdentifierDef *def, TExprArgumentArray args) {
    switch (def->IdentifierType()) {
    case TIdentifierType::itVariable:
        return std::make_unique<TQXExprVariable>(def);
    case TIdentifierType::itFunctionCallBack:
        return std::make_unique<TQXFunctionCallBack>(def, std::move(args));
    case TIdentifierType::itFunctionHandler:
        return std::make_unique<TQXFunctionEventHandler>(def, std::move(args));
    case TIdentifierType::itFunctionNode:
        // Without a node class the definition cannot make a node and ends in the error below.
        if (def->NodeType())
            return def->NodeType()->Create(def, std::move(args));
        break;
    }
    RaiseParserError("Unknown identifier: %s", def->Name());
}

} // namespace qx
