/*
 * Shared behaviour of expression tree nodes: constants, unary and binary operations, and the nodes
 * that convert one value type to another. Parents own their operands and pass checking and
 * aggregate calls down to them, while evaluation fills a result record supplied by the caller.
 * Operands may be missing until Check runs, so most methods tolerate null and Check reports it.
 * Before evaluation, MatchNodes can wrap operands in conversion nodes so that both sides have one
 * type. A conversion node evaluates its operand into the caller's record and then overwrites that
 * record with the converted value.
 */
#include "expr/node.h"

#include "core/strutils.h"
#include "core/sysutils.h"
#include "expr/exprerror.h"
#include "expr/internal/arith.h"

#include <algorithm>

namespace qx {

using namespace exprinternal;

namespace {

// A conversion's value in place of the operand's: a fresh record of `type` holding `value`,
// without building one (the result keeps its string storage).
template <typename T>
void SetConverted(TQXExpressionResult &result, TResultType type, T TQXExpressionResult::*field,
                  T value) {
    // Callers compute value from this same record. It arrives as a by-value copy made before the
    // reset, so clearing the record cannot destroy the source.
    ResetResult(result, type);
    result.*field = value;
}

} // namespace

// A missing node gives an empty text, so messages and AsString work on incomplete trees.
std::string NodeText(const TQXExprNode *node) {
    return node ? node->AsString() : std::string();
}

// Convenience form of GetNodeValue that creates a new record for each call; passing an existing
// record avoids that.
TQXExpressionResult TQXExprNode::NodeValue() {
    TQXExpressionResult result;
    GetNodeValue(result);
    return result;
}

// Raises a parser error unless the node exists and its type is in the allowed set. The null test
// must come first because the message below calls methods on the node.
void TQXExprNode::CheckNodeType(const TQXExprNode *node, TResultTypes allowed) {
    if (!node)
        RaiseParserError("Internal error: No node to check !");
    if (!allowed.Contains(node->NodeType()))
        RaiseParserError("Node type (%s) not in allowed types (%s) for expression: %s",
                         ResultTypeName(node->NodeType()), ResultTypeNames(allowed),
                         node->AsString());
}

// Depth is one more than that of the deepest child; null children are skipped, so children of
// depth 2 and 4 give 5 and no children give 1. The value is stored, not recomputed on request, so
// replacing a child later needs another call.
void TQXExprNode::SetDepthFrom(std::initializer_list<const TQXExprNode *> children) {
    int deepest = 0;
    for (const TQXExprNode *child : children)
        if (child)
            deepest = std::max(deepest, child->Depth());
    FDepth = deepest + 1;
}

void TQXExprNode::SetDepthFrom(const TExprArgumentArray &children) {
    int deepest = 0;
    for (const auto &child : children)
        if (child)
            deepest = std::max(deepest, child->Depth());
    FDepth = deepest + 1;
}

TQXExprNodePtr TQXConstExpression::Create(TQXExpressionResult value) {
    return std::make_unique<TQXConstExpression>(std::move(value));
}

// Strings and date-times are put in single quotes. Floats and currency share the scientific form,
// so 1.5 of either type prints as " 1.50000000000000E+0000" with its leading blank.
std::string TQXConstExpression::AsString() const {
    switch (FValue.ResultType) {
    case TResultType::rtBoolean:
        return FValue.ResBoolean ? "True" : "False";
    case TResultType::rtInteger:
        return IntToStr(FValue.ResInteger);
    case TResultType::rtFloat:
        return FloatToScientific(FValue.ResFloat);
    case TResultType::rtCurrency:
        return FloatToScientific(FValue.ResCurrency.ToDouble());
    case TResultType::rtDateTime:
        return "'" + FormatDateTime(cDateTimeTextFormat, FValue.ResDateTime) + "'";
    case TResultType::rtString:
        return "'" + FValue.ResString + "'";
    }
    return "";
}

// The depth is taken from the member, since the parameter is empty after the move.
TQXUnaryOperation::TQXUnaryOperation(TQXExprNodePtr operand) : FOperand(std::move(operand)) {
    SetDepthFrom({FOperand.get()});
}

// By default the operation has the type of its operand; boolean is the answer when there is none.
TResultType TQXUnaryOperation::NodeType() const {
    return FOperand ? FOperand->NodeType() : TResultType::rtBoolean;
}

// The operand is tested for null before recursing, so a missing one raises an error naming the
// class instead of being dereferenced.
void TQXUnaryOperation::Check() {
    if (!FOperand)
        RaiseParserError("No operand for unary operation %s", ClassName());
    FOperand->Check();
}

// Passed down so that aggregates nested deeper in the tree are reached as well.
void TQXUnaryOperation::InitAggregate() {
    if (FOperand)
        FOperand->InitAggregate();
}

void TQXUnaryOperation::UpdateAggregate() {
    if (FOperand)
        FOperand->UpdateAggregate();
}

bool TQXUnaryOperation::HasAggregate() const {
    return FOperand && FOperand->HasAggregate();
}

TQXBinaryOperation::TQXBinaryOperation(TQXExprNodePtr left, TQXExprNodePtr right)
    : FLeft(std::move(left)), FRight(std::move(right)) {
    SetDepthFrom({FLeft.get(), FRight.get()});
}

// The left operand alone decides the type; the right one is not consulted.
TResultType TQXBinaryOperation::NodeType() const {
    return FLeft ? FLeft->NodeType() : TResultType::rtBoolean;
}

void TQXBinaryOperation::Check() {
    if (!FLeft)
        RaiseParserError("No left operand for binary operation %s", ClassName());
    if (!FRight)
        RaiseParserError("No right operand for binary operation %s", ClassName());
    // Both operands are checked before CheckTypes runs, so it can rely on two existing operands
    // that passed their own checks.
    FLeft->Check();
    FRight->Check();
    CheckTypes();
}

void TQXBinaryOperation::InitAggregate() {
    if (FLeft)
        FLeft->InitAggregate();
    if (FRight)
        FRight->InitAggregate();
}

// Both sides are updated on every call, with no short cut, so an aggregate on either side sees
// each update.
void TQXBinaryOperation::UpdateAggregate() {
    if (FLeft)
        FLeft->UpdateAggregate();
    if (FRight)
        FRight->UpdateAggregate();
}

bool TQXBinaryOperation::HasAggregate() const {
    return (FLeft && FLeft->HasAggregate()) || (FRight && FRight->HasAggregate());
}

void TQXBinaryOperation::CheckSameNodeTypes() const {
    CheckSameTypes(FLeft.get(), FRight.get());
}

// The operator text is inserted as given, so any blanks around it must be part of op.
std::string TQXBinaryOperation::BinaryText(const char *op) const {
    return NodeText(FLeft.get()) + op + NodeText(FRight.get());
}

// Both nodes must exist; there is no null test here. The comparison is exact, so integer against
// float is a mismatch unless a conversion node was inserted before.
void CheckSameTypes(const TQXExprNode *left, const TQXExprNode *right) {
    if (left->NodeType() != right->NodeType())
        RaiseParserError("Type mismatch: %s<>%s for expressions \"%s\" and \"%s\".",
                         ResultTypeName(left->NodeType()), ResultTypeName(right->NodeType()),
                         left->AsString(), right->AsString());
}

// Lists implicit conversions only. Nothing converts to integer, boolean or string, and float and
// currency convert into each other. Equal types give false, so callers test for equality
// separately.
bool CanConvert(TResultType from, TResultType to) {
    using enum TResultType;
    switch (from) {
    case rtInteger:
        return to == rtFloat || to == rtDateTime || to == rtCurrency;
    case rtFloat:
        return to == rtDateTime || to == rtCurrency;
    case rtCurrency:
        return to == rtFloat || to == rtDateTime;
    default:
        return false;
    }
}

TQXExprNodePtr ConvertNode(TQXExprNodePtr node, TResultType to) {
    using enum TResultType;
    const TResultType from = node->NodeType();
    // An impossible conversion is not an error here: the node comes back unwrapped, and a later
    // type check can report the mismatch. The node must not be null.
    if (from == to || !CanConvert(from, to))
        return node;
    switch (from) {
    case rtInteger:
        if (to == rtFloat)
            return std::make_unique<TIntToFloatNode>(std::move(node));
        if (to == rtDateTime)
            return std::make_unique<TIntToDateTimeNode>(std::move(node));
        // CanConvert admits just three targets for integers, so currency is the one left.
        return std::make_unique<TIntToCurrencyNode>(std::move(node));
    case rtFloat:
        if (to == rtDateTime)
            return std::make_unique<TFloatToDateTimeNode>(std::move(node));
        return std::make_unique<TFloatToCurrencyNode>(std::move(node));
    // Of the source types CanConvert accepts, only currency reaches this branch.
    default:
        if (to == rtFloat)
            return std::make_unique<TCurrencyToFloatNode>(std::move(node));
        return std::make_unique<TCurrencyToDateTimeNode>(std::move(node));
    }
}

// The left side adapts first, then the right side to the left's possibly new type. Integer with
// float becomes float in either order. Float and currency convert both ways, so the right
// operand's type wins there. Types with no conversion between them, such as string and integer,
// stay different.
void MatchNodes(TQXExprNodePtr &left, TQXExprNodePtr &right) {
    left = ConvertNode(std::move(left), right->NodeType());
    right = ConvertNode(std::move(right), left->NodeType());
}

// Conversions do not show in the text; it reads as if the operand stood alone.
std::string TQXConvertNode::AsString() const {
    return NodeText(FOperand.get());
}

// The base check must run first, as it reports a missing operand. After that, the operand's type
// has to be exactly the source type this node was built for.
void TQXConvertNode::Check() {
    TQXUnaryOperation::Check();
    CheckNodeType(FOperand.get(), {FFrom});
}

TIntToFloatNode::TIntToFloatNode(TQXExprNodePtr operand)
    : TQXConvertNode(std::move(operand), TResultType::rtInteger, TResultType::rtFloat) {}

void TIntToFloatNode::GetNodeValue(TQXExpressionResult &result) {
    FOperand->GetNodeValue(result);
    // A double holds integers exactly only up to 2^53, so larger ones may be rounded:
    // 9007199254740993 becomes 9007199254740992.
    SetConverted(result, TResultType::rtFloat, &TQXExpressionResult::ResFloat,
                 double(result.ResInteger));
}

TIntToDateTimeNode::TIntToDateTimeNode(TQXExprNodePtr operand)
    : TQXConvertNode(std::move(operand), TResultType::rtInteger, TResultType::rtDateTime) {}

void TIntToDateTimeNode::GetNodeValue(TQXExpressionResult &result) {
    FOperand->GetNodeValue(result);
    // The integer becomes a count of whole days, with no time of day.
    SetConverted(result, TResultType::rtDateTime, &TQXExpressionResult::ResDateTime,
                 double(result.ResInteger));
}

TIntToCurrencyNode::TIntToCurrencyNode(TQXExprNodePtr operand)
    : TQXConvertNode(std::move(operand), TResultType::rtInteger, TResultType::rtCurrency) {}

void TIntToCurrencyNode::GetNodeValue(TQXExpressionResult &result) {
    FOperand->GetNodeValue(result);
    // IntToCurrency raises EInvalidOp when the scaled amount does not fit; 3 is stored as 30000.
    SetConverted(result, TResultType::rtCurrency, &TQXExpressionResult::ResCurrency,
                 IntToCurrency(result.ResInteger));
}

TFloatToDateTimeNode::TFloatToDateTimeNode(TQXExprNodePtr operand)
    : TQXConvertNode(std::move(operand), TResultType::rtFloat, TResultType::rtDateTime) {}

void TFloatToDateTimeNode::GetNodeValue(TQXExpressionResult &result) {
    FOperand->GetNodeValue(result);
    // The number is kept and only its type changes. No date range is tested at this point, so NaN
    // or a huge value passes through.
    SetConverted(result, TResultType::rtDateTime, &TQXExpressionResult::ResDateTime,
                 result.ResFloat);
}

TFloatToCurrencyNode::TFloatToCurrencyNode(TQXExprNodePtr operand)
    : TQXConvertNode(std::move(operand), TResultType::rtFloat, TResultType::rtCurrency) {}

void TFloatToCurrencyNode::GetNodeValue(TQXExpressionResult &result) {
    FOperand->GetNodeValue(result);
    // Digits beyond the fourth decimal are rounded away, and NaN or an amount out of range raises
    // EInvalidOp.
    SetConverted(result, TResultType::rtCurrency, &TQXExpressionResult::ResCurrency,
                 FloatToCurrency(result.ResFloat));
}

TCurrencyToFloatNode::TCurrencyToFloatNode(TQXExprNodePtr operand)
    : TQXConvertNode(std::move(operand), TResultType::rtCurrency, TResultType::rtFloat) {}

void TCurrencyToFloatNode::GetNodeValue(TQXExpressionResult &result) {
    FOperand->GetNodeValue(result);
    SetConverted(result, TResultType::rtFloat, &TQXExpressionResult::ResFloat,
                 result.ResCurrency.ToDouble());
}

TCurrencyToDateTimeNode::TCurrencyToDateTimeNode(TQXExprNodePtr operand)
    : TQXConvertNode(std::move(operand), TResultType::rtCurrency, TResultType::rtDateTime) {}

void TCurrencyToDateTimeNode::GetNodeValue(TQXExpressionResult &result) {
    FOperand->GetNodeValue(result);
    // The amount is read as days: 1.5 becomes noon of day 1.
    SetConverted(result, TResultType::rtDateTime, &TQXExpressionResult::ResDateTime,
                 result.ResCurrency.ToDouble());
}

} // namespace qx
