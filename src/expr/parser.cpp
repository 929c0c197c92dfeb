/*
 * Turns expression text into a tree of operation nodes by recursive descent and evaluates that
 * tree. SetExpression loads the scanner, reads one token ahead and calls Level1; a level calls the
 * next tighter one first, then handles its own operators, down to Primitive for constants, calls
 * and names. The scanner's current token is the shared state: a level starts on its first token
 * and returns with the first token it did not use as the current one. Names resolve through a
 * lower-case lookup that is rebuilt on demand.
 */
#include "expr/parser.h"

#include "core/strutils.h"
#include "expr/exprerror.h"
#include "expr/functions.h"
#include "expr/operations.h"

namespace qx {

using enum TTokenType;

namespace {

// Counts one level of sub-expression nesting for the lifetime of the guard.
class TNestingGuard {
public:
    TNestingGuard(int &nesting, int limit) : FNesting(nesting) {
        // The count is taken back before raising because a constructor that throws gets no
        // destructor call; otherwise the caller's counter would stay one too high.
        if (++FNesting > limit) {
            --FNesting;
            RaiseParserError("Expression is nested too deeply");
        }
    }
    ~TNestingGuard() { --FNesting; }
    TNestingGuard(const TNestingGuard &) = delete;
    TNestingGuard &operator=(const TNestingGuard &) = delete;

private:
    int &FNesting;
};

// Level2 uses this to decide whether to build a comparison, so it has to accept the same six
// tokens that MakeComparison handles; one accepted here alone would end in the internal error.
bool IsComparison(TTokenType t) {
    return t == ttLessThan || t == ttLargerThan || t == ttEqual || t == ttLessThanEqual ||
           t == ttLargerThanEqual || t == ttUnequal;
}

TQXExprNodePtr MakeComparison(TTokenType op, TQXExprNodePtr l, TQXExprNodePtr r) {
    switch (op) {
    case ttLessThan:
        return std::make_unique<TQXLessThanOperation>(std::move(l), std::move(r));
    case ttLargerThan:
        return std::make_unique<TQXGreaterThanOperation>(std::move(l), std::move(r));
    case ttEqual:
        return std::make_unique<TQXEqualOperation>(std::move(l), std::move(r));
    case ttLessThanEqual:
        return std::make_unique<TQXLessThanEqualOperation>(std::move(l), std::move(r));
    case ttLargerThanEqual:
        return std::make_unique<TQXGreaterThanEqualOperation>(std::move(l), std::move(r));
    case ttUnequal:
        return std::make_unique<TQXUnequalOperation>(std::move(l), std::move(r));
    default:
        RaiseParserError("Internal error: Unknown comparison");
    }
}

// Handles the three tokens that the loop in Level1 lets through; a new boolean operator needs an
// entry in both places.
TQXExprNodePtr MakeBoolean(TTokenType op, TQXExprNodePtr l, TQXExprNodePtr r) {
    switch (op) {
    case ttAnd:
        return std::make_unique<TQXBinaryAndOperation>(std::move(l), std::move(r));
    case ttOr:
        return std::make_unique<TQXBinaryOrOperation>(std::move(l), std::move(r));
    case ttXOr:
        return std::make_unique<TQXBinaryXOrOperation>(std::move(l), std::move(r));
    default:
        RaiseParserError("Internal error: Unknown boolean operation");
    }
}

} // namespace

TQXExpressionParser::TQXExpressionParser(TComponent *owner) : TComponent(owner) {
    // A change to the own identifiers only marks the lookup as stale. The tree already parsed
    // stays as it is, and the new names count from the next lookup on.
    FIdentifiers.SetOnChange([this] { FDirty = true; });
}

TQXExpressionParser::~TQXExpressionParser() {
    // Members are destroyed in reverse order of declaration, which would take the identifier
    // definitions away before the tree built from them. Releasing the tree here keeps the
    // definitions alive until its nodes are gone.
    FExprNode.reset();
    FIdentifiers.SetOnChange(nullptr);
}

void TQXExpressionParser::SetExpression(const std::string &value) {
    if (value == FExpression)
        return;
    // The text is stored before parsing, so after a failure it is present without a tree.
    // CheckHasTree relies on that to tell a faulty expression from an empty one.
    FExpression = value;
    FScanner.SetSource(value);
    FExprNode.reset();
    if (value.empty())
        return;
    FNesting = 0;
    // Reads the first token ahead, since SetSource leaves the scanner at ttEOF. A text of blanks
    // alone gets here too, and Primitive then rejects the ttEOF token.
    GetToken();
    TQXExprNodePtr node = Level1();
    // Level1 stops at the first token it cannot use, so leftovers must be caught here: "1 2"
    // parses the 1 and fails on the 2.
    if (TokenType() != ttEOF)
        RaiseAtToken("Badly terminated expression. Found token at position %d : %s");
    // The check runs on the local node, so a tree that fails it is dropped and never becomes the
    // current one.
    node->Check();
    FExprNode = std::move(node);
}

void TQXExpressionParser::SetBuiltIns(TBuiltInCategories value) {
    if (value == FBuiltIns)
        return;
    FBuiltIns = value;
    FDirty = true;
}

// Fills the map in order of precedence: built-ins of the enabled categories first, then the own
// identifiers, whose assignments overwrite equal keys. Keys are lower case, which makes names
// case-insensitive. The map holds plain pointers and owns nothing.
void TQXExpressionParser::RebuildLookup() {
    FLookup.clear();
    const TExprBuiltInManager &builtins = BuiltinIdentifiers();
    if (!FBuiltIns.Empty()) {
        for (int i = 0; i < builtins.IdentifierCount(); ++i) {
            TQXBuiltInExprIdentifierDef *def = builtins.Identifiers(i);
            if (FBuiltIns.Contains(def->Category()))
                FLookup[LowerCase(def->Name())] = def;
        }
    }
    for (int i = 0; i < FIdentifiers.Count(); ++i) {
        TQXExprIdentifierDef *def = FIdentifiers.Identifiers(i);
        FLookup[LowerCase(def->Name())] = def;
    }
    FBuiltInChangeCount = builtins.ChangeCount();
    FDirty = false;
}

TQXExprIdentifierDef *TQXExpressionParser::IdentifierByName(std::string_view name) {
    // FDirty covers changes made through this parser; the change count covers changes to the
    // shared built-in list, which does not notify the parser through this flag.
    if (FDirty || FBuiltInChangeCount != BuiltinIdentifiers().ChangeCount())
        RebuildLookup();
    auto it = FLookup.find(LowerCase(name));
    return it == FLookup.end() ? nullptr : it->second;
}

// Leaves the own identifiers and the enabled categories alone; setting FDirty makes the next
// lookup fill the emptied map again.
void TQXExpressionParser::Clear() {
    FExpression.clear();
    FScanner.SetSource("");
    FLookup.clear();
    FDirty = true;
    FExprNode.reset();
}

bool TQXExpressionParser::ExtractNode(TQXExprNodePtr &node) {
    if (!FExprNode)
        return false;
    node = std::move(FExprNode);
    // With the text emptied, setting the same expression again is parsed anew instead of being
    // taken as unchanged, and evaluation reports an empty expression.
    FExpression.clear();
    return true;
}

void TQXExpressionParser::CheckHasTree() const {
    if (FExpression.empty())
        RaiseParserError("Cannot evaluate: empty expression");
    if (!FExprNode)
        RaiseParserError("Cannot evaluate: error in expression");
}

TResultType TQXExpressionParser::ResultType() const {
    CheckHasTree();
    return FExprNode->NodeType();
}

void TQXExpressionParser::EvaluateExpression(TQXExpressionResult &result) {
    CheckHasTree();
    FExprNode->GetNodeValue(result);
}

TQXExpressionResult TQXExpressionParser::Evaluate() {
    TQXExpressionResult result;
    EvaluateExpression(result);
    return result;
}

// Called after an operator has been read, so that "1 +" reports a missing operand rather than an
// unknown token.
void TQXExpressionParser::CheckEOF() {
    if (TokenType() == ttEOF)
        RaiseParserError("Unexpected end of expression");
}

// The format must take the position first and the token text second.
void TQXExpressionParser::RaiseAtToken(const char *format) const {
    RaiseParserError(format, FScanner.Pos(), CurrentToken());
}

// Limits the height of the tree, which the nesting guard cannot see: a long chain such as
// 1+1+1+... is built in a loop without deeper recursion, yet each step puts the previous tree one
// level lower.
TQXExprNodePtr TQXExpressionParser::Track(TQXExprNodePtr node) const {
    if (node->Depth() > cMaxTreeDepth)
        RaiseParserError("Expression is nested too deeply");
    return node;
}

// not? level2 {(and|or|xor) level2}
TQXExprNodePtr TQXExpressionParser::Level1() {
    TQXExprNodePtr result;
    // "not" binds looser than a comparison and tighter than "and": "not a = b and c" becomes (not
    // (a = b)) and c. It is recognised only at the start of a Level1, so a later operand needs
    // parentheses, as in "a and (not b)".
    if (TokenType() == ttNot) {
        GetToken();
        CheckEOF();
        result = Track(std::make_unique<TQXNotNode>(Level2()));
    } else {
        result = Level2();
    }
    // The three operators share one precedence and group to the left, so "a or b and c" is (a or
    // b) and c.
    while (TokenType() == ttAnd || TokenType() == ttOr || TokenType() == ttXOr) {
        const TTokenType op = TokenType();
        GetToken();
        CheckEOF();
        TQXExprNodePtr right = Level2();
        result = Track(MakeBoolean(op, std::move(result), std::move(right)));
    }
    return result;
}

// level3 [comparison level3]
TQXExprNodePtr TQXExpressionParser::Level2() {
    TQXExprNodePtr left = Level3();
    // At most one comparison is taken. In "a < b < c" the second "<" stays the current token and
    // ends up as a badly terminated expression.
    if (!IsComparison(TokenType()))
        return left;
    // The operator is saved first because GetToken overwrites the token type.
    const TTokenType op = TokenType();
    GetToken();
    CheckEOF();
    TQXExprNodePtr right = Level3();
    MatchNodes(left, right);
    return Track(MakeComparison(op, std::move(left), std::move(right)));
}

// level4 {(+|-) level4}
TQXExprNodePtr TQXExpressionParser::Level3() {
    TQXExprNodePtr result = Level4();
    // Looping rather than recursing groups to the left: 10-4-3 becomes (10-4)-3, which is 3.
    while (TokenType() == ttPlus || TokenType() == ttMinus) {
        const bool plus = TokenType() == ttPlus;
        GetToken();
        CheckEOF();
        TQXExprNodePtr right = Level4();
        MatchNodes(result, right);
        if (plus)
            result = std::make_unique<TQXAddOperation>(std::move(result), std::move(right));
        else
            result = std::make_unique<TQXSubtractOperation>(std::move(result), std::move(right));
        result = Track(std::move(result));
    }
    return result;
}

// level5 {(*|/|mod) level5}
TQXExprNodePtr TQXExpressionParser::Level4() {
    TQXExprNodePtr result = Level5();
    while (TokenType() == ttMul || TokenType() == ttDiv || TokenType() == ttMod) {
        const TTokenType op = TokenType();
        GetToken();
        TQXExprNodePtr right = Level5();
        // Both operands must be matched while these pointers still own them; the construction
        // below moves them away.
        MatchNodes(result, right);
        if (op == ttMul)
            result = std::make_unique<TQXMultiplyOperation>(std::move(result), std::move(right));
        else if (op == ttDiv)
            result = std::make_unique<TQXDivideOperation>(std::move(result), std::move(right));
        else
            result = std::make_unique<TQXModuloOperation>(std::move(result), std::move(right));
        result = Track(std::move(result));
    }
    return result;
}

// [+|-] level6
TQXExprNodePtr TQXExpressionParser::Level5() {
    // Each recursive path, through parentheses, arguments or the right side of "^", comes through
    // here, so one guard bounds them all. With the limit of 200, a number in 199 parentheses
    // passes and one in 200 is refused.
    TNestingGuard guard(FNesting, cMaxNesting);
    bool negate = false;
    // A single sign is taken and applied to the whole power: -2^2 is -(2^2), that is -4, while
    // "--2" fails in Primitive.
    if (TokenType() == ttPlus || TokenType() == ttMinus) {
        negate = TokenType() == ttMinus;
        GetToken();
    }
    TQXExprNodePtr result = Level6();
    if (negate)
        result = Track(std::make_unique<TQXNegateOperation>(std::move(result)));
    return result;
}

// level7 {^ level5}: the right operand may carry a sign, and ^ groups to the right
TQXExprNodePtr TQXExpressionParser::Level6() {
    TQXExprNodePtr result = Level7();
    while (TokenType() == ttPower) {
        GetToken();
        // The call to Level5 takes in the rest of a "^" chain, so 2^3^2 is 2^(3^2), that is 512,
        // and 2^-1 needs no parentheses.
        TQXExprNodePtr right = Level5();
        MatchNodes(result, right);
        result = Track(std::make_unique<TQXPowerOperation>(std::move(result), std::move(right)));
    }
    return result;
}

// ( level1 ) | primitive
TQXExprNodePtr TQXExpressionParser::Level7() {
    if (TokenType() != ttLeft)
        return Primitive();
    GetToken();
    TQXExprNodePtr result = Level1();
    if (TokenType() != ttRight)
        RaiseAtToken("Expected ) bracket at position %d, but got %s");
    GetToken();
    return result;
}

// Tries the integer form first and falls back to a float: "5" and "$FF" give integers, "5.0" a
// float, and a decimal number too large for 64 bits also becomes a float.
TQXExprNodePtr TQXExpressionParser::NumberConstant() const {
    int64_t asInt = 0;
    if (TryNumberTokenToInt64(CurrentToken(), asInt))
        return TQXConstExpression::Create(TQXExpressionResult::Integer(asInt));
    double asFloat = 0;
    if (!TryNumberTokenToFloat(CurrentToken(), asFloat))
        RaiseParserError("%s is not a valid floating-point value", CurrentToken());
    return TQXConstExpression::Create(TQXExpressionResult::Float(asFloat));
}

// Starts on the function's own token and returns with the closing bracket still current, because
// Primitive steps past the last token in all its cases.
TExprArgumentArray TQXExpressionParser::ParseArguments(size_t count, bool more) {
    GetToken();
    if (TokenType() != ttLeft)
        RaiseAtToken("Expected ( bracket at position %d, but got %s");
    GetToken();
    TExprArgumentArray args;
    for (size_t i = 0; i < count; ++i) {
        args.push_back(Level1());
        if (i + 1 < count) {
            if (TokenType() != ttComma)
                RaiseAtToken("Expected comma (,) at position %d, but got %s");
            GetToken();
        }
    }
    // Takes the extra arguments of a variable list. Without `more`, a surplus comma fails the
    // bracket test below.
    while (more && TokenType() == ttComma) {
        GetToken();
        args.push_back(Level1());
    }
    if (TokenType() != ttRight)
        RaiseAtToken("Expected ) bracket at position %d, but got %s");
    return args;
}

TQXExprNodePtr TQXExpressionParser::Primitive() {
    TQXExprNodePtr result;
    switch (TokenType()) {
    case ttNumber:
        result = NumberConstant();
        break;
    case ttString:
        result = TQXConstExpression::Create(TQXExpressionResult::String(CurrentToken()));
        break;
    case ttTrue:
    case ttFalse:
        result = TQXConstExpression::Create(TQXExpressionResult::Boolean(TokenType() == ttTrue));
        break;
    case ttIf: {
        TExprArgumentArray args = ParseArguments(3, false);
        result = std::make_unique<TIfOperation>(std::move(args[0]), std::move(args[1]),
                                                std::move(args[2]));
        break;
    }
    case ttCase:
        result = std::make_unique<TCaseOperation>(ParseArguments(4, true));
        break;
    case ttIdentifier: {
        TQXExprIdentifierDef *def = IdentifierByName(CurrentToken());
        if (!def)
            RaiseParserError("Unknown identifier: %s", CurrentToken());
        TExprArgumentArray args;
        // Variables and functions without parameters are written without brackets; a "(" after
        // such a name is not consumed here and is rejected further up.
        if (def->IdentifierType() != TIdentifierType::itVariable && def->ArgumentCount() > 0)
            args = ParseArguments(size_t(def->ArgumentCount()), false);
        result = CreateIdentifierNode(def, std::move(args));
        break;
    }
    default:
        RaiseAtToken("Unknown token at pos %d : %s");
    }
    // Moves past the last token of the primitive: the constant, the name or the closing bracket of
    // a call.
    GetToken();
    return Track(std::move(result));
}

} // namespace qx
