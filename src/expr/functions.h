// Identifier nodes: variables and function calls.
#pragma once

#include "expr/identifiers.h"
#include "expr/node.h"

#include <cstdint>

namespace qx {

// A node built from an identifier; it shares the definition, which must belong to a
// definitions collection.
class TQXExprIdentifierNode : public TQXExprNode {
public:
    explicit TQXExprIdentifierNode(TQXExprIdentifierDef *def) : FID(def->shared_from_this()) {}
    TQXExprIdentifierDef *IdentifierDef() const { return FID.get(); }
    TResultType NodeType() const override { return FID->ResultType(); }

protected:
    std::shared_ptr<TQXExprIdentifierDef> FID;
};

class TQXExprVariable : public TQXExprIdentifierNode {
public:
    using TQXExprIdentifierNode::TQXExprIdentifierNode;
    std::string ClassName() const override { return "TQXExprVariable"; }
    std::string AsString() const override { return FID->Name(); }
    void Check() override {}
    void GetNodeValue(TQXExpressionResult &result) override;
};

// A call: the arguments are converted to the parameter types by Check.
class TQXExprFunction : public TQXExprIdentifierNode {
public:
    TQXExprFunction(TQXExprIdentifierDef *def, TExprArgumentArray args);
    const TExprArgumentArray &Arguments() const { return FArgs; }
    std::string AsString() const override;
    // "Invalid argument count for function %s"; the arguments' own checks; conversions or
    // "Invalid type for argument %d: Expected %s, got %s".
    void Check() override;
    void InitAggregate() override;
    void UpdateAggregate() override;
    bool HasAggregate() const override;

protected:
    // Evaluates every argument, left to right.
    void EvaluateArguments(TExprParameterArray &params);
    // Evaluates the arguments and hands them to fn. The argument array is kept between calls,
    // so that evaluating a call per record does not allocate; a nested evaluation of the same
    // node (a handler evaluating its own tree) gets an array of its own.
    template <typename Fn> void CallWithArguments(Fn &&fn) {
        if (FParamsBusy) {
            TExprParameterArray own;
            EvaluateArguments(own);
            fn(own);
            return;
        }
        struct Release {
            bool &Busy;
            ~Release() { Busy = false; }
        } release{FParamsBusy};
        FParamsBusy = true;
        EvaluateKeptArguments();
        fn(FParams);
    }
    virtual void CheckArgument(size_t index);

    TExprArgumentArray FArgs;

private:
    // Into FParams, where constant arguments stay from the first call on (the routines get the
    // array read-only): a pattern or separator argument is copied once, not per record.
    void EvaluateKeptArguments();

    TExprParameterArray FParams;
    // Bit i: FParams[i] holds the value of constant argument i. Valid while FConstantsKnown;
    // Check, which may replace arguments, clears that.
    uint64_t FHeldConstants = 0;
    bool FConstantsKnown = false;
    bool FParamsBusy = false;
};

// A function whose definition has a plain routine.
class TQXFunctionCallBack : public TQXExprFunction {
public:
    using TQXExprFunction::TQXExprFunction;
    std::string ClassName() const override { return "TQXFunctionCallBack"; }
    void GetNodeValue(TQXExpressionResult &result) override;
};

// A function whose definition has an object-bound handler.
class TQXFunctionEventHandler : public TQXExprFunction {
public:
    using TQXExprFunction::TQXExprFunction;
    std::string ClassName() const override { return "TQXFunctionEventHandler"; }
    void GetNodeValue(TQXExpressionResult &result) override;
};

// The node an identifier stands for: a variable, or a call with the given arguments.
TQXExprNodePtr CreateIdentifierNode(TQXExprIdentifierDef *def, TExprArgumentArray args);

// Describes a TQXExprFunction descendant constructible from (definition, arguments).
template <typename T> const TQXExprFunctionClass &FunctionClassOf(const char *className) {
    static const TQXExprFunctionClass info{
        className, T::ClassIsAggregate(),
        [](TQXExprIdentifierDef *def, TExprArgumentArray args) -> std::unique_ptr<TQXExprFunction> {
            return std::make_unique<T>(def, std::move(args));
        }};
    return info;
}

} // namespace qx
