// Expression tree nodes: the base class, constants, unary and binary operation bases and the
// implicit conversion nodes the parser inserts between operands of different numeric types.
#pragma once

#include "expr/resulttype.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class TQXExprNode;
using TQXExprNodePtr = std::unique_ptr<TQXExprNode>;
using TExprArgumentArray = std::vector<TQXExprNodePtr>;

class TQXExprNode {
public:
    TQXExprNode() = default;
    TQXExprNode(const TQXExprNode &) = delete;
    TQXExprNode &operator=(const TQXExprNode &) = delete;
    virtual ~TQXExprNode() = default;

    virtual std::string ClassName() const = 0;
    virtual TResultType NodeType() const = 0;
    // Text form, used in error messages.
    virtual std::string AsString() const = 0;
    // Type rules, run once on the root after parsing; may wrap operands in conversion nodes.
    virtual void Check() = 0;
    virtual void GetNodeValue(TQXExpressionResult &result) = 0;
    TQXExpressionResult NodeValue();

    // Aggregate hooks: start a new accumulation / take the current record.
    virtual void InitAggregate() {}
    virtual void UpdateAggregate() {}
    // This node or any node below it is an aggregate function.
    virtual bool HasAggregate() const { return IsAggregate(); }
    // True only for the aggregate functions.
    virtual bool IsAggregate() const { return false; }

    // Height of the subtree (a leaf is 1); the parser caps it so hostile input cannot
    // exhaust the stack in the recursive walks.
    int Depth() const { return FDepth; }

protected:
    // "Node type (%s) not in allowed types (%s) for expression: %s".
    static void CheckNodeType(const TQXExprNode *node, TResultTypes allowed);
    void SetDepthFrom(std::initializer_list<const TQXExprNode *> children);
    void SetDepthFrom(const TExprArgumentArray &children);

private:
    int FDepth = 1;
};

// The text form of a node, empty for a missing one.
std::string NodeText(const TQXExprNode *node);

// A literal value.
class TQXConstExpression : public TQXExprNode {
public:
    explicit TQXConstExpression(TQXExpressionResult value) : FValue(std::move(value)) {}
    static TQXExprNodePtr Create(TQXExpressionResult value);

    std::string ClassName() const override { return "TQXConstExpression"; }
    TResultType NodeType() const override { return FValue.ResultType; }
    std::string AsString() const override;
    void Check() override {}
    void GetNodeValue(TQXExpressionResult &result) override { CopyTypedValue(result, FValue); }
    const TQXExpressionResult &ConstValue() const { return FValue; }

private:
    TQXExpressionResult FValue;
};

class TQXUnaryOperation : public TQXExprNode {
public:
    explicit TQXUnaryOperation(TQXExprNodePtr operand);
    TQXExprNode *Operand() const { return FOperand.get(); }
    TResultType NodeType() const override;
    // "No operand for unary operation %s", then the operand's own checks.
    void Check() override;
    void InitAggregate() override;
    void UpdateAggregate() override;
    bool HasAggregate() const override;

protected:
    TQXExprNodePtr FOperand;
};

class TQXBinaryOperation : public TQXExprNode {
public:
    TQXBinaryOperation(TQXExprNodePtr left, TQXExprNodePtr right);
    TQXExprNode *Left() const { return FLeft.get(); }
    TQXExprNode *Right() const { return FRight.get(); }
    TResultType NodeType() const override;
    // Operand presence, the operands' own checks, then CheckTypes.
    void Check() override;
    void InitAggregate() override;
    void UpdateAggregate() override;
    bool HasAggregate() const override;

protected:
    virtual void CheckTypes() {}
    // "Type mismatch: %s<>%s for expressions \"%s\" and \"%s\"."
    void CheckSameNodeTypes() const;
    std::string BinaryText(const char *op) const;

    TQXExprNodePtr FLeft;
    TQXExprNodePtr FRight;
};

// "Type mismatch: ..." for two nodes that must have the same type.
void CheckSameTypes(const TQXExprNode *left, const TQXExprNode *right);

// Implicit conversions: integer to float, date-time or currency; float to date-time or
// currency; currency to float or date-time.
bool CanConvert(TResultType from, TResultType to);
// Wraps the node in the conversion to `to` when one exists and the types differ; else returns
// it unchanged.
TQXExprNodePtr ConvertNode(TQXExprNodePtr node, TResultType to);
// Matches an operand pair: left against right, then right against the new left.
void MatchNodes(TQXExprNodePtr &left, TQXExprNodePtr &right);

class TQXConvertNode : public TQXUnaryOperation {
public:
    TQXConvertNode(TQXExprNodePtr operand, TResultType from, TResultType to)
        : TQXUnaryOperation(std::move(operand)), FFrom(from), FTo(to) {}
    TResultType NodeType() const override { return FTo; }
    std::string AsString() const override;
    void Check() override;

protected:
    TResultType FFrom;
    TResultType FTo;
};

#define QX_CONVERT_NODE(Name)                                                                      \
    class Name : public TQXConvertNode {                                                           \
    public:                                                                                        \
        explicit Name(TQXExprNodePtr operand);                                                     \
        std::string ClassName() const override { return #Name; }                                   \
        void GetNodeValue(TQXExpressionResult &result) override;                                   \
    }

QX_CONVERT_NODE(TIntToFloatNode);
QX_CONVERT_NODE(TIntToDateTimeNode);
QX_CONVERT_NODE(TIntToCurrencyNode);
QX_CONVERT_NODE(TFloatToDateTimeNode);
QX_CONVERT_NODE(TFloatToCurrencyNode);
QX_CONVERT_NODE(TCurrencyToFloatNode);
QX_CONVERT_NODE(TCurrencyToDateTimeNode);

#undef QX_CONVERT_NODE

} // namespace qx
