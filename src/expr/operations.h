// Operator nodes (not, negation, boolean, comparison, arithmetic, power) and the if/case nodes.
#pragma once

#include "expr/node.h"

namespace qx {

// Has no NodeType of its own: the value is inverted inside the operand's result, so an integer
// stays an integer and a boolean stays a boolean.
class TQXNotNode : public TQXUnaryOperation {
public:
    using TQXUnaryOperation::TQXUnaryOperation;
    std::string ClassName() const override { return "TQXNotNode"; }
    std::string AsString() const override;
    void Check() override;
    void GetNodeValue(TQXExpressionResult &result) override;
};

// Accepts integers, floats and currency, and keeps the operand's type.
class TQXNegateOperation : public TQXUnaryOperation {
public:
    using TQXUnaryOperation::TQXUnaryOperation;
    std::string ClassName() const override { return "TQXNegateOperation"; }
    std::string AsString() const override;
    void Check() override;
    void GetNodeValue(TQXExpressionResult &result) override;
};

// and / or / xor: logical on booleans, bitwise on integers.
class TQXBooleanOperation : public TQXBinaryOperation {
public:
    using TQXBinaryOperation::TQXBinaryOperation;

protected:
    // Runs from the inherited Check after the operands have passed their own checks, so both
    // pointers are set and their types are settled.
    void CheckTypes() override;
};

// Declares a complete node whose name doubles as its ClassName text through the # operator.
// NodeType and CheckTypes are left out, so they come from Base, and the choice of Base therefore
// decides which operands are legal and what type results. AsString and GetNodeValue must be
// defined for each name.
#define QX_BINARY_NODE(Name, Base)                                                                 \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
        std::string ClassName() const override { return #Name; }                                   \
        std::string AsString() const override;                                                     \
        void GetNodeValue(TQXExpressionResult &result) override;                                   \
    }

QX_BINARY_NODE(TQXBinaryAndOperation, TQXBooleanOperation);
QX_BINARY_NODE(TQXBinaryOrOperation, TQXBooleanOperation);
QX_BINARY_NODE(TQXBinaryXOrOperation, TQXBooleanOperation);

// Comparisons: operands of equal type, boolean result.
class TQXBooleanResultOperation : public TQXBinaryOperation {
public:
    using TQXBinaryOperation::TQXBinaryOperation;
    // Fixed, whatever is compared: two strings still give a boolean, which is what lets a
    // comparison serve as the condition of TIfOperation.
    TResultType NodeType() const override { return TResultType::rtBoolean; }

protected:
    void CheckTypes() override;
};

// <, >, <=, >=: not on booleans.
class TQXOrderingOperation : public TQXBooleanResultOperation {
public:
    using TQXBooleanResultOperation::TQXBooleanResultOperation;

protected:
    // Narrows the inherited rule by refusing booleans, while = and <> stay with the wider one.
    void CheckTypes() override;
};

QX_BINARY_NODE(TQXEqualOperation, TQXBooleanResultOperation);
QX_BINARY_NODE(TQXUnequalOperation, TQXBooleanResultOperation);
QX_BINARY_NODE(TQXLessThanOperation, TQXOrderingOperation);
QX_BINARY_NODE(TQXGreaterThanOperation, TQXOrderingOperation);
QX_BINARY_NODE(TQXLessThanEqualOperation, TQXOrderingOperation);
QX_BINARY_NODE(TQXGreaterThanEqualOperation, TQXOrderingOperation);

// Arithmetic: operands of equal type from an allowed set; result of the left operand's type.
class TQXMathOperation : public TQXBinaryOperation {
public:
    using TQXBinaryOperation::TQXBinaryOperation;

protected:
    // The set applies to each operand on its own; CheckTypes adds the demand that both be equal. A
    // new arithmetic node must list only types its GetNodeValue handles, because a type without a
    // case there would leave the left value unchanged as the result.
    virtual TResultTypes AllowedTypes() const = 0;
    void CheckTypes() override;
};

// Goes beyond QX_BINARY_NODE by also declaring NodeType and AllowedTypes, so each name needs four
// definitions. The separate NodeType is there because division and modulo do not simply follow the
// left operand.
#define QX_MATH_NODE(Name)                                                                         \
    class Name : public TQXMathOperation {                                                         \
    public:                                                                                        \
        using TQXMathOperation::TQXMathOperation;                                                  \
        std::string ClassName() const override { return #Name; }                                   \
        std::string AsString() const override;                                                     \
        void GetNodeValue(TQXExpressionResult &result) override;                                   \
        TResultType NodeType() const override;                                                     \
                                                                                                   \
    protected:                                                                                     \
        TResultTypes AllowedTypes() const override;                                                \
    }

QX_MATH_NODE(TQXAddOperation);
QX_MATH_NODE(TQXSubtractOperation);
QX_MATH_NODE(TQXMultiplyOperation);
QX_MATH_NODE(TQXDivideOperation);
QX_MATH_NODE(TQXModuloOperation);

// ^: operands need not have equal types; always a float.
class TQXPowerOperation : public TQXBinaryOperation {
public:
    using TQXBinaryOperation::TQXBinaryOperation;
    std::string ClassName() const override { return "TQXPowerOperation"; }
    // Integer operands give a float as well: 2^3 is 8.0, so the node cannot be used where an
    // integer is required, such as under mod.
    TResultType NodeType() const override { return TResultType::rtFloat; }
    std::string AsString() const override;
    void GetNodeValue(TQXExpressionResult &result) override;

protected:
    void CheckTypes() override;
};

#undef QX_BINARY_NODE
#undef QX_MATH_NODE

// if(condition, then, else): only the chosen branch is evaluated.
class TIfOperation : public TQXExprNode {
public:
    // Takes ownership of all three nodes. A null is accepted at this point and reported by Check.
    TIfOperation(TQXExprNodePtr condition, TQXExprNodePtr whenTrue, TQXExprNodePtr whenFalse);
    std::string ClassName() const override { return "TIfOperation"; }
    TResultType NodeType() const override;
    std::string AsString() const override;
    void Check() override;
    void GetNodeValue(TQXExpressionResult &result) override;
    void InitAggregate() override;
    void UpdateAggregate() override;
    bool HasAggregate() const override;

    // The node keeps ownership: these pointers die with it and may be null as long as Check has
    // not passed.
    TQXExprNode *Condition() const { return FCondition.get(); }
    TQXExprNode *WhenTrue() const { return FWhenTrue.get(); }
    TQXExprNode *WhenFalse() const { return FWhenFalse.get(); }

private:
    TQXExprNodePtr FCondition;
    TQXExprNodePtr FWhenTrue;
    TQXExprNodePtr FWhenFalse;
};

// case(value, default, label1, result1, ...): the first label equal to the value selects its
// result; only that result (or the default) is evaluated.
class TCaseOperation : public TQXExprNode {
public:
    // Takes over the whole list in source order; the count and the pairing of labels with results
    // are tested in Check, not here.
    explicit TCaseOperation(TExprArgumentArray args);
    std::string ClassName() const override { return "TCaseOperation"; }
    TResultType NodeType() const override;
    std::string AsString() const override;
    void Check() override;
    // Needs a successful Check first: indexes 0 and 1 are used without a size or null test.
    void GetNodeValue(TQXExpressionResult &result) override;
    void InitAggregate() override;
    void UpdateAggregate() override;
    bool HasAggregate() const override;

    // Index 0 is the value, 1 the default, then labels sit at even and their results at odd
    // positions. The reference is valid only while the node lives.
    const TExprArgumentArray &Arguments() const { return FArgs; }

private:
    TExprArgumentArray FArgs;
};

// Equality as the = operator sees it, by the type of `a`.
bool ResultsEqual(const TQXExpressionResult &a, const TQXExpressionResult &b);

} // namespace qx
