// The expression parser: text -> checked tree of typed nodes, identifier lookup over the
// parser's own identifiers and the enabled built-in categories, and evaluation.
#pragma once

#include "core/component.h"
#include "expr/builtins.h"
#include "expr/identifiers.h"
#include "expr/node.h"
#include "expr/scanner.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qx {

class TQXExpressionParser : public TComponent {
public:
    explicit TQXExpressionParser(TComponent *owner = nullptr);
    ~TQXExpressionParser() override;
    std::string ClassName() const override { return "TQXExpressionParser"; }

    const std::string &Expression() const { return FExpression; }
    // Parses and checks a text that differs from the current one (an empty text gives no
    // tree). On failure the text is kept without a tree; setting the same text again does
    // nothing.
    void SetExpression(const std::string &value);

    TQXExprIdentifierDefs &Identifiers() { return FIdentifiers; }
    const TQXExprIdentifierDefs &Identifiers() const { return FIdentifiers; }
    TBuiltInCategories BuiltIns() const { return FBuiltIns; }
    void SetBuiltIns(TBuiltInCategories value);

    // Own identifiers hide built-ins; a later own identifier hides an earlier one.
    TQXExprIdentifierDef *IdentifierByName(std::string_view name);

    // Empties the text, the lookup list and the tree.
    void Clear();
    // Hands the tree to the caller and empties the text; false when there is no tree.
    bool ExtractNode(TQXExprNodePtr &node);
    TQXExprNode *ExprNode() const { return FExprNode.get(); }
    // The type of the parsed tree; EExprParser as EvaluateExpression when there is none.
    TResultType ResultType() const;

    // EExprParser "Cannot evaluate: empty expression" / "Cannot evaluate: error in expression".
    void EvaluateExpression(TQXExpressionResult &result);
    TQXExpressionResult Evaluate();

    // Caps on hostile input: nesting of sub-expressions while parsing and height of the tree.
    static constexpr int cMaxNesting = 200;
    static constexpr int cMaxTreeDepth = 1000;

private:
    void CheckHasTree() const;
    TTokenType GetToken() { return FScanner.GetToken(); }
    TTokenType TokenType() const { return FScanner.TokenType(); }
    const std::string &CurrentToken() const { return FScanner.Token(); }
    void CheckEOF();
    TQXExprNodePtr Track(TQXExprNodePtr node) const;
    [[noreturn]] void RaiseAtToken(const char *format) const;

    TQXExprNodePtr Level1();
    TQXExprNodePtr Level2();
    TQXExprNodePtr Level3();
    TQXExprNodePtr Level4();
    TQXExprNodePtr Level5();
    TQXExprNodePtr Level6();
    TQXExprNodePtr Level7();
    TQXExprNodePtr Primitive();
    TQXExprNodePtr NumberConstant() const;
    // "(" arguments ")": exactly `count`, or at least `count` when `more` is set.
    TExprArgumentArray ParseArguments(size_t count, bool more);
    void RebuildLookup();

    std::string FExpression;
    TQXExpressionScanner FScanner;
    TQXExprNodePtr FExprNode;
    TQXExprIdentifierDefs FIdentifiers;
    TBuiltInCategories FBuiltIns;
    std::unordered_map<std::string, TQXExprIdentifierDef *> FLookup;
    bool FDirty = true;
    uint64_t FBuiltInChangeCount = 0;
    int FNesting = 0;
};

} // namespace qx
