// Aggregate functions: count, sum, avg, min, max. Each node accumulates its own result between
// InitAggregate calls; evaluating it returns the accumulated value without evaluating the
// argument.
#pragma once

#include "expr/functions.h"

namespace qx {

class TAggregateExpr : public TQXExprFunction {
public:
    TAggregateExpr(TQXExprIdentifierDef *def, TExprArgumentArray args);
    static constexpr bool ClassIsAggregate() { return true; }
    bool IsAggregate() const override { return true; }
    void GetNodeValue(TQXExpressionResult &result) override { result = FResult; }
    void InitAggregate() override;
    void UpdateAggregate() override;

protected:
    // The argument's type, or the definition's result type when there is no argument.
    TResultType ArgumentType() const;
    virtual void Start() = 0;
    virtual void Accumulate() = 0;

    TQXExpressionResult FResult;
};

// Aggregates over a numeric argument: integer, float or currency, taken unconverted.
class TNumericAggregateExpr : public TAggregateExpr {
public:
    using TAggregateExpr::TAggregateExpr;

protected:
    void CheckArgument(size_t index) override;
};

class TAggregateCount : public TAggregateExpr {
public:
    TAggregateCount(TQXExprIdentifierDef *def, TExprArgumentArray args);
    std::string ClassName() const override { return "TAggregateCount"; }
    TResultType NodeType() const override { return TResultType::rtInteger; }

protected:
    void Start() override;
    void Accumulate() override;
};

class TAggregateSum : public TNumericAggregateExpr {
public:
    TAggregateSum(TQXExprIdentifierDef *def, TExprArgumentArray args);
    std::string ClassName() const override { return "TAggregateSum"; }
    TResultType NodeType() const override { return ArgumentType(); }

protected:
    void Start() override;
    void Accumulate() override;
};

class TAggregateAvg : public TNumericAggregateExpr {
public:
    TAggregateAvg(TQXExprIdentifierDef *def, TExprArgumentArray args);
    std::string ClassName() const override { return "TAggregateAvg"; }
    TResultType NodeType() const override;
    void GetNodeValue(TQXExpressionResult &result) override;

protected:
    void Start() override;
    void Accumulate() override;

private:
    int64_t FCount = 0;
};

// min and max: integers are kept and compared as doubles (a float result).
class TAggregateExtreme : public TNumericAggregateExpr {
public:
    TAggregateExtreme(TQXExprIdentifierDef *def, TExprArgumentArray args, bool wantMax);
    TResultType NodeType() const override;

protected:
    void Start() override;
    void Accumulate() override;

private:
    bool FWantMax;
    bool FFirst = true;
};

class TAggregateMin : public TAggregateExtreme {
public:
    TAggregateMin(TQXExprIdentifierDef *def, TExprArgumentArray args)
        : TAggregateExtreme(def, std::move(args), false) {}
    std::string ClassName() const override { return "TAggregateMin"; }
};

class TAggregateMax : public TAggregateExtreme {
public:
    TAggregateMax(TQXExprIdentifierDef *def, TExprArgumentArray args)
        : TAggregateExtreme(def, std::move(args), true) {}
    std::string ClassName() const override { return "TAggregateMax"; }
};

} // namespace qx
