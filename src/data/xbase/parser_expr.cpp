/*
 * Compiles expression text into a flat list of steps and runs them. TCompiler takes the text
 * through tokens, a tree of operators and calls, a choice of overload for each node and optional
 * folding of constant parts, then hands steps and constants to the parser in one go. The steps are
 * joined by pointers: each reads its arguments straight from the Value of a word or the Result of
 * an earlier step. Whoever owns the variables must therefore fill their values before Evaluate and
 * keep the words alive as long as the compiled expression.
 */
#include "data/xbase/parser_expr.h"

#include "core/strutils.h"

#include <charconv>
#include <climits>
#include <cstring>

namespace qx {

namespace {

// Nesting of brackets and operator chains; deeper trees are refused before they can
// exhaust the stack of the recursive tree walks.
constexpr int cMaxTreeDepth = 200;

const char *const SOperatorMissing = "Operator/function missing";
const char *const STooFewArgs = "Function or operand has too few arguments";
const char *const STooManyArgs = "Function or operand has too many arguments";
const char *const SMissingClosingBracket = "Missing closing bracket";
const char *const STooComplex = "Expression too complex";

bool IsNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(unsigned char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::unique_ptr<TExprWord> ConstantFromValue(const TExprValue &v) {
    switch (v.Type) {
    case TExpressionType::etInteger:
        return std::make_unique<TIntegerConstant>("", v.Int);
    case TExpressionType::etLargeInt:
        return std::make_unique<TLargeIntConstant>("", v.Large);
    case TExpressionType::etFloat:
        return std::make_unique<TFloatConstant>("", v.Float);
    case TExpressionType::etDateTime:
        return std::make_unique<TDateTimeConstant>("", v.Float);
    case TExpressionType::etBoolean:
        return std::make_unique<TBooleanConstant>("", v.Bool);
    default:
        return std::make_unique<TStringConstant>("", v.Str);
    }
}

} // namespace

// Check compares these letters with a word's TypeSpec. The 0 for an unknown type matches none of
// them.
char TypeSpecLetter(TExpressionType type) {
    switch (type) {
    case TExpressionType::etInteger:
        return 'I';
    case TExpressionType::etString:
        return 'S';
    case TExpressionType::etBoolean:
        return 'B';
    case TExpressionType::etLargeInt:
        return 'L';
    case TExpressionType::etFloat:
        return 'F';
    case TExpressionType::etDateTime:
        return 'D';
    default:
        return 0;
    }
}

TExprWord::TExprWord(TWordKind kind, std::string name, TExpressionType resultType)
    : Kind(kind), Name(std::move(name)), ResultType(resultType) {
    Value.Type = resultType;
}

std::shared_ptr<TExprWord> TExprWord::Function(std::string name, std::string shortName,
                                               TExpressionType resultType, std::string spec,
                                               int minArgs, TExprRoutine routine) {
    // The spec has one letter per argument, so its length is MaxArgs: "SII" with minArgs 2 accepts
    // two or three arguments. The limit also bounds the indexes Fold and Flatten write in
    // Call.Args.
    if (spec.size() > size_t(cMaxExprArgs))
        throw EParserException("Too many arguments");
    auto w = std::make_shared<TExprWord>(TWordKind::wkFunction, std::move(name), resultType);
    w->ShortName = std::move(shortName);
    w->MaxArgs = int(spec.size());
    w->MinArgs = minArgs;
    w->TypeSpec = std::move(spec);
    w->Routine = routine;
    return w;
}

std::shared_ptr<TExprWord> TExprWord::Operator(std::string name, TExpressionType resultType,
                                               std::string spec, int precedence,
                                               TExprRoutine routine, bool unary) {
    auto w = Function(std::move(name), "", resultType, std::move(spec), 0, routine);
    // Operators have no optional operands, so the 0 passed above is replaced: spec "II" requires
    // exactly two.
    w->MinArgs = w->MaxArgs;
    w->IsOperator = true;
    w->IsUnary = unary;
    w->Precedence = precedence;
    return w;
}

TIntegerConstant::TIntegerConstant(std::string name, int32_t value)
    : TExprWord(TWordKind::wkConstant, std::move(name), TExpressionType::etInteger) {
    Value.Int = value;
}
TLargeIntConstant::TLargeIntConstant(std::string name, int64_t value)
    : TExprWord(TWordKind::wkConstant, std::move(name), TExpressionType::etLargeInt) {
    Value.Large = value;
}
TFloatConstant::TFloatConstant(std::string name, double value)
    : TExprWord(TWordKind::wkConstant, std::move(name), TExpressionType::etFloat) {
    Value.Float = value;
}
TStringConstant::TStringConstant(std::string name, std::string value)
    : TExprWord(TWordKind::wkConstant, std::move(name), TExpressionType::etString) {
    Value.Str = std::move(value);
}
TBooleanConstant::TBooleanConstant(std::string name, bool value)
    : TExprWord(TWordKind::wkConstant, std::move(name), TExpressionType::etBoolean) {
    Value.Bool = value;
}
TDateTimeConstant::TDateTimeConstant(std::string name, double value)
    : TExprWord(TWordKind::wkConstant, std::move(name), TExpressionType::etDateTime) {
    Value.Float = value;
}
TExprVariable::TExprVariable(std::string name, TExpressionType type)
    : TExprWord(TWordKind::wkVariable, std::move(name), type) {}

void TExprWordList::Add(std::shared_ptr<TExprWord> word) {
    // The word is entered under both names. The short name comes first because the second entry
    // moves the pointer away.
    if (!word->ShortName.empty())
        FWords.emplace(UpperCase(word->ShortName), word);
    FWords.emplace(UpperCase(word->Name), std::move(word));
}

// The words themselves are shared, not copied, so both lists see the same Value.
void TExprWordList::AddAll(const TExprWordList &other) {
    for (const auto &entry : other.FWords)
        FWords.insert(entry);
}

// Upper-casing here and in Add makes the lookup ignore case. All overloads of a name come back; an
// unknown name gives an empty vector. The pointers are not owning.
std::vector<TExprWord *> TExprWordList::Find(std::string_view name) const {
    std::vector<TExprWord *> result;
    auto [from, to] = FWords.equal_range(UpperCase(name));
    for (auto it = from; it != to; ++it)
        result.push_back(it->second.get());
    return result;
}

// ---------------------------------------------------------------------------------------

struct TCustomExpressionParser::TToken {
    // Brackets and commas have neither Leaf nor Overloads; Kind alone tells them apart.
    TWordKind Kind = TWordKind::wkFunction;
    std::string Text;
    TExprWord *Leaf = nullptr;          // constants and variables
    std::vector<TExprWord *> Overloads; // functions and operators
    bool Unary = false;                 // a collapsed sign run

    bool IsLeaf() const { return Leaf != nullptr; }
    bool IsOperator() const {
        return Kind == TWordKind::wkFunction && !Overloads.empty() && Overloads.front()->IsOperator;
    }
    // Tells CheckSequence that an operand must follow, so a sign after it is a prefix: in a * -b
    // the minus belongs to b.
    bool IsTwoArgumentOperator() const {
        if (!IsOperator() || Unary)
            return false;
        for (const TExprWord *w : Overloads)
            if (!w->IsUnary && w->MaxArgs == 2)
                return true;
        return false;
    }
    bool IsSign() const { return IsOperator() && !Unary && (Text == "+" || Text == "-"); }
    // A minus can be both a unary and a two-operand word with different precedences, so the one
    // matching this token's use counts. Needs a non-empty Overloads, which IsOperator guarantees.
    int Precedence() const {
        for (const TExprWord *w : Overloads)
            if (w->IsUnary == Unary)
                return w->Precedence;
        return Overloads.front()->Precedence;
    }
    std::string MessageName() const {
        return Leaf && Leaf->Kind == TWordKind::wkVariable ? Leaf->Name : Text;
    }
};

// Tok points into FTokens, so that vector must not change once Build has started. Word stays null
// until Check.
struct TCustomExpressionParser::TNode {
    const TToken *Tok = nullptr;
    std::vector<std::unique_ptr<TNode>> Args;
    TExprWord *Word = nullptr; // the leaf word or the chosen overload

    bool IsLeaf() const {
        return Word && (Word->Kind == TWordKind::wkConstant || Word->Kind == TWordKind::wkVariable);
    }
};

// Call.Res points to this object's own Result and later steps read it there, so a step must never
// move in memory; FSteps holds it by pointer for that reason.
struct TCustomExpressionParser::TStep {
    TExprRoutine Routine = nullptr;
    TExprCall Call;
    TExprValue Result;
};

// One compilation; everything it builds stays local until the whole text has compiled.
class TCustomExpressionParser::TCompiler {
public:
    explicit TCompiler(TCustomExpressionParser &parser) : FParser(parser) {}

    void Run(std::string_view text) {
        // The order is fixed: Build relies on the settled token sequence and FMatch, Fold needs
        // the routines Check selected, and Flatten turns the final tree into steps.
        Tokenize(Trim(text));
        CheckSequence();
        MatchBrackets();
        std::unique_ptr<TNode> root = Build(0, FTokens.size(), 0);
        // Empty text and a bare () both end here.
        if (!root)
            throw EParserException(SOperatorMissing);
        Check(*root);
        if (FParser.FOptimize)
            Fold(*root);
        const TExprValue *result = Flatten(*root);

        // Reached only when nothing threw. Moving the vectors moves the owning pointers, not the
        // objects, so result and the addresses inside the steps stay valid.
        FParser.FConstants = std::move(FConstants);
        FParser.FSteps = std::move(FSteps);
        FParser.FReadsVariables = FReadsVariables;
        FParser.FResult = result;
    }

private:
    TExprWord *AddConstant(std::unique_ptr<TExprWord> word) {
        FConstants.push_back(std::move(word));
        return FConstants.back().get();
    }

    void PushConstant(std::string text, std::unique_ptr<TExprWord> word) {
        TToken t;
        t.Kind = TWordKind::wkConstant;
        t.Text = std::move(text);
        t.Leaf = AddConstant(std::move(word));
        FTokens.push_back(std::move(t));
    }

    void PushWord(const std::string &text) {
        TToken t;
        t.Text = text;
        if (text == "(" || text == ")" || text == ",") {
            t.Kind = text == "("   ? TWordKind::wkLeftBracket
                     : text == ")" ? TWordKind::wkRightBracket
                                   : TWordKind::wkComma;
            FTokens.push_back(std::move(t));
            return;
        }
        std::vector<TExprWord *> found = FParser.FWordList.Find(text);
        // The word list is asked before ResolveUnknownWord, so a listed word hides one that only
        // the derived class could resolve.
        if (found.empty()) {
            if (TExprWord *w = FParser.ResolveUnknownWord(text))
                found.push_back(w);
        }
        if (found.empty())
            throw EParserException("Unknown variable '" + text + "' found.");
        TExprWord *first = found.front();
        if (first->Kind == TWordKind::wkConstant || first->Kind == TWordKind::wkVariable) {
            t.Kind = first->Kind;
            t.Leaf = first;
        } else {
            t.Kind = TWordKind::wkFunction;
            t.Overloads = std::move(found);
        }
        FTokens.push_back(std::move(t));
    }

    size_t ScanNumber(const std::string &s, size_t i) {
        size_t j = i;
        bool isFloat = false;
        while (j < s.size() && IsDigit(s[j]))
            ++j;
        if (j < s.size() && s[j] == FParser.DecimalSeparator()) {
            isFloat = true;
            ++j;
            while (j < s.size() && IsDigit(s[j]))
                ++j;
        }
        // The exponent counts only when a digit follows: 12e3 is the float 12000, while 12e gives
        // 12 and then a word starting with e.
        if (j < s.size() && s[j] == 'e') {
            size_t k = j + 1;
            if (k < s.size() && (s[k] == '+' || s[k] == '-'))
                ++k;
            if (k < s.size() && IsDigit(s[k])) {
                isFloat = true; // an exponent makes a fraction possible
                j = k;
                while (j < s.size() && IsDigit(s[j]))
                    ++j;
            }
        }
        std::string text = s.substr(i, j - i);
        const char *first = text.data(), *last = text.data() + text.size();
        if (isFloat) {
            double v = 0;
            auto r = std::from_chars(first, last, v);
            if (r.ec != std::errc() || r.ptr != last)
                throw EConvertError(Format("'%s' is not a valid floating point value", text));
            PushConstant(text, std::make_unique<TFloatConstant>(text, v));
        } else {
            int64_t v = 0;
            auto r = std::from_chars(first, last, v);
            if (r.ec != std::errc() || r.ptr != last)
                throw EConvertError(Format("'%s' is not a valid integer value", text));
            // The scan takes no sign, so a minus is applied later as an operator: 2147483647 is a
            // 32-bit integer, 2147483648 a large one, also in -2147483648.
            if (v >= INT32_MIN && v <= INT32_MAX)
                PushConstant(text, std::make_unique<TIntegerConstant>(text, int32_t(v)));
            else
                PushConstant(text, std::make_unique<TLargeIntConstant>(text, v));
        }
        return j;
    }

    size_t ScanHexOrName(const std::string &s, size_t i) {
        size_t j = i + 1;
        while (j < s.size() && IsHexDigit(s[j]))
            ++j;
        // At least one hex digit makes it a number; otherwise the character starts a name or
        // stands alone as a word.
        if (j > i + 1) {
            std::string text = s.substr(i, j - i);
            if (j - i - 1 > 16)
                throw EConvertError(Format("'%s' is not a valid integer value", text));
            uint64_t v = 0;
            std::from_chars(text.data() + 1, text.data() + text.size(), v, 16);
            // Up to 32 bits the digits are a bit pattern: FFFFFFFF becomes -1, while 100000000
            // becomes the large integer 4294967296. The conversion above cannot overflow, as 16
            // hex digits fit in 64 bits.
            if (v <= 0xFFFFFFFFu)
                PushConstant(text, std::make_unique<TIntegerConstant>(text, int32_t(uint32_t(v))));
            else
                PushConstant(text, std::make_unique<TLargeIntConstant>(text, int64_t(v)));
            return j;
        }
        while (j < s.size() && IsNameChar(s[j]))
            ++j;
        PushWord(s.substr(i, j - i));
        return j;
    }

    size_t ScanString(const std::string &s, size_t i) {
        const char quote = s[i];
        std::string value;
        size_t j = i + 1;
        while (j < s.size()) {
            if (s[j] == quote) {
                // A doubled quote stands for one quote character, so 'it''s' reads as it's. The
                // other kind of quote is an ordinary character.
                if (j + 1 < s.size() && s[j + 1] == quote) {
                    value += quote;
                    j += 2;
                    continue;
                }
                ++j;
                break;
            }
            value += s[j++];
        }
        PushConstant(s.substr(i, j - i), std::make_unique<TStringConstant>("", value));
        return j;
    }

    size_t ScanOperator(const std::string &s, size_t i) {
        const char c = s[i];
        const char n = i + 1 < s.size() ? s[i + 1] : 0;
        bool pair = ((c == '<' || c == '>' || c == '=') && (n == '<' || n == '=' || n == '>')) ||
                    (c == '!' && n == '=') || (c == ':' && n == '=') || (c == '&' && n == '&') ||
                    (c == '|' && n == '|');
        // ++ and -- are one word only when the word list knows them. Otherwise a--b yields two
        // minus tokens, a subtraction and a sign, which CheckSequence sorts out.
        if ((c == '+' || c == '-') && n == c)
            pair = !FParser.FWordList.Find(std::string(2, c)).empty();
        size_t len = pair ? 2 : 1;
        PushWord(s.substr(i, len));
        return i + len;
    }

    // Each scanner returns the index after what it consumed, at least one character, so the loop
    // always advances. The hex character and digits are tested before ScanOperator, which would
    // otherwise take them as operators.
    void Tokenize(const std::string &s) {
        size_t i = 0;
        while (i < s.size()) {
            unsigned char c = s[i];
            if (IsBlank(c))
                ++i;
            else if (c == uint8_t(FParser.HexChar()))
                i = ScanHexOrName(s, i);
            else if (IsDigit(c) || c == uint8_t(FParser.DecimalSeparator()))
                i = ScanNumber(s, i);
            else if (c == '\'' || c == '"')
                i = ScanString(s, i);
            else if (IsNameStart(c)) {
                size_t j = i + 1;
                while (j < s.size() && IsNameChar(s[j]))
                    ++j;
                PushWord(s.substr(i, j - i));
                i = j;
            } else
                i = ScanOperator(s, i);
        }
    }

    TToken UnaryMinus() const {
        TToken t;
        t.Text = "-";
        t.Unary = true;
        for (TExprWord *w : FParser.FWordList.Find("-"))
            if (w->IsUnary)
                t.Overloads.push_back(w);
        if (t.Overloads.empty())
            throw EParserException(SOperatorMissing);
        return t;
    }

    // Collapses sign runs and rejects words that cannot stand next to each other.
    void CheckSequence() {
        std::vector<TToken> out;
        for (size_t i = 0; i < FTokens.size();) {
            // A sign is a prefix at the start, after an opening bracket or comma, and after a
            // two-operand operator; elsewhere it is the operator itself.
            bool signPlace = out.empty() || out.back().Kind == TWordKind::wkLeftBracket ||
                             out.back().Kind == TWordKind::wkComma ||
                             out.back().IsTwoArgumentOperator();
            if (signPlace && FTokens[i].IsSign()) {
                size_t j = i;
                int minus = 0;
                for (; j < FTokens.size() && FTokens[j].IsSign(); ++j)
                    minus += FTokens[j].Text == "-";
                // An odd number of minus signs equals one: - + - - 2 has three and becomes a
                // single unary minus.
                if (minus % 2 == 1)
                    out.push_back(UnaryMinus());
                else // a unary plus has no word: the run stays and fails to build
                    for (size_t k = i; k < j; ++k)
                        out.push_back(std::move(FTokens[k]));
                i = j;
                continue;
            }
            out.push_back(std::move(FTokens[i++]));
        }
        FTokens = std::move(out);

        // With the signs settled, neighbours are checked for a missing operator, as in a b,
        // (a)(b), (a) b or a (b).
        for (size_t i = 0; i < FTokens.size(); ++i) {
            const TToken &cur = FTokens[i];
            const TToken *next = i + 1 < FTokens.size() ? &FTokens[i + 1] : nullptr;
            bool nextLeaf = next && next->IsLeaf();
            bool nextOpen = next && next->Kind == TWordKind::wkLeftBracket;
            if (cur.IsLeaf() && nextLeaf)
                throw EParserException("Missing operator between '" + cur.MessageName() +
                                       "' and '" + next->MessageName() + "'");
            if (cur.Kind == TWordKind::wkLeftBracket && !next)
                throw EParserException(SMissingClosingBracket);
            if (cur.Kind == TWordKind::wkRightBracket && nextOpen)
                throw EParserException("Missing operator between )(");
            if (cur.Kind == TWordKind::wkRightBracket && nextLeaf)
                throw EParserException("Missing operator between ) and constant/variable");
            if (cur.IsLeaf() && nextOpen)
                throw EParserException("Missing operator between constant/variable and (");
        }
    }

    void MatchBrackets() {
        // Only opening brackets get an entry, the index of their partner. SIZE_MAX can equal no
        // token index, so the comparisons in Build fail for the rest.
        FMatch.assign(FTokens.size(), SIZE_MAX);
        std::vector<size_t> open;
        for (size_t i = 0; i < FTokens.size(); ++i) {
            if (FTokens[i].Kind == TWordKind::wkLeftBracket) {
                open.push_back(i);
                if (open.size() > size_t(cMaxTreeDepth))
                    throw EParserException(STooComplex);
            } else if (FTokens[i].Kind == TWordKind::wkRightBracket) {
                if (open.empty())
                    throw EParserException(SMissingClosingBracket);
                FMatch[open.back()] = i;
                open.pop_back();
            }
        }
        if (!open.empty())
            throw EParserException(SMissingClosingBracket);
    }

    // Builds the tree for tokens b up to but not including e; an empty range gives null, and the
    // caller decides whether that is an error.
    std::unique_ptr<TNode> Build(size_t b, size_t e, int depth) {
        if (depth > cMaxTreeDepth)
            throw EParserException(STooComplex);
        // Outer brackets are dropped only when they enclose the whole range: ((a)) loses both
        // pairs, but in (a)+(b) the first bracket closes early and stays.
        while (e - b >= 2 && FTokens[b].Kind == TWordKind::wkLeftBracket && FMatch[b] == e - 1) {
            ++b;
            --e;
        }
        if (b >= e)
            return nullptr;

        // The operator with the highest precedence number outside brackets becomes the root, being
        // applied last. If + has a higher number than *, a + b * c gets + as root and b * c as its
        // right operand.
        size_t root = SIZE_MAX;
        int rootPrecedence = INT_MIN;
        int level = 0;
        for (size_t i = b; i < e; ++i) {
            const TToken &t = FTokens[i];
            if (t.Kind == TWordKind::wkLeftBracket)
                ++level;
            else if (t.Kind == TWordKind::wkRightBracket)
                --level;
            else if (level == 0 && t.IsOperator() && t.Precedence() > rootPrecedence) {
                root = i;
                rootPrecedence = t.Precedence();
            }
        }

        auto node = std::make_unique<TNode>();
        if (root != SIZE_MAX) {
            node->Tok = &FTokens[root];
            // A missing side is just left out: a unary minus ends up with one argument, and a +
            // without its right operand fails the count in Check.
            if (auto left = Build(b, root, depth + 1))
                node->Args.push_back(std::move(left));
            if (auto right = Build(root + 1, e, depth + 1))
                node->Args.push_back(std::move(right));
            return node;
        }
        const TToken &first = FTokens[b];
        // A single function name without brackets is accepted as a call with no arguments.
        if (e - b == 1) {
            if (first.Kind != TWordKind::wkFunction && !first.IsLeaf())
                throw EParserException(SOperatorMissing);
            node->Tok = &first;
            return node;
        }
        if (first.Kind != TWordKind::wkFunction ||
            FTokens[b + 1].Kind != TWordKind::wkLeftBracket || FMatch[b + 1] != e - 1)
            throw EParserException(SOperatorMissing);
        node->Tok = &first;
        size_t argStart = b + 2, close = e - 1;
        bool anyComma = false;
        level = 0;
        // Only commas at this call's own level separate arguments: f(a, g(b, c)) has two.
        for (size_t i = argStart; i < close; ++i) {
            const TToken &t = FTokens[i];
            if (t.Kind == TWordKind::wkLeftBracket)
                ++level;
            else if (t.Kind == TWordKind::wkRightBracket)
                --level;
            else if (t.Kind == TWordKind::wkComma && level == 0) {
                AddArgument(*node, argStart, i, depth);
                argStart = i + 1;
                anyComma = true;
            }
        }
        // f() adds nothing, while f(a,) passes an empty last range and raises in AddArgument.
        if (anyComma || argStart < close)
            AddArgument(*node, argStart, close, depth);
        return node;
    }

    void AddArgument(TNode &node, size_t b, size_t e, int depth) {
        auto arg = Build(b, e, depth + 1);
        if (!arg)
            throw EParserException(SOperatorMissing);
        node.Args.push_back(std::move(arg));
    }

    // Resolves every node bottom-up to the overload its argument types select.
    void Check(TNode &node) {
        // Arguments come first, because their result types select the overload here.
        for (auto &arg : node.Args)
            Check(*arg);
        const TToken &t = *node.Tok;
        if (t.IsLeaf()) {
            node.Word = t.Leaf;
            return;
        }
        const int count = int(node.Args.size());
        bool countFits = false;
        int minimum = INT_MAX;
        for (TExprWord *w : t.Overloads) {
            if (w->IsUnary != t.Unary)
                continue;
            // Kept for the message below: fewer arguments than the smallest minimum are too few,
            // any other bad count is too many.
            minimum = std::min(minimum, w->MinArgs);
            if (count < w->MinArgs || count > w->MaxArgs)
                continue;
            countFits = true;
            bool match = true;
            // Types must match exactly, with no conversion from integer to float. Optional
            // arguments left out are not compared, and the first matching overload wins.
            for (int j = 0; j < count && match; ++j)
                match = TypeSpecLetter(node.Args[j]->Word->ResultType) == w->TypeSpec[j];
            if (match) {
                node.Word = w;
                return;
            }
        }
        if (countFits)
            throw EParserException("Argument type mismatch");
        throw EParserException(count < minimum ? STooFewArgs : STooManyArgs);
    }

    // Replaces every subtree without variables by the constant it evaluates to.
    bool Fold(TNode &node) {
        if (node.IsLeaf())
            return node.Word->Kind == TWordKind::wkConstant;
        // With no arguments this stays true, so such a function runs once, here, and its result is
        // kept.
        bool constant = true;
        // Fold stands on the left of && so that every argument is folded even after a variable was
        // met: in a + (2 * 3) the product still becomes 6.
        for (auto &arg : node.Args)
            constant = Fold(*arg) && constant;
        if (!constant)
            return false;
        TExprValue result;
        result.Type = node.Word->ResultType;
        TExprCall call;
        call.ArgCount = int(node.Args.size());
        for (int j = 0; j < call.ArgCount; ++j)
            call.Args[j] = &node.Args[j]->Word->Value;
        call.Res = &result;
        node.Word->Routine(call);
        node.Word = AddConstant(ConstantFromValue(result));
        node.Args.clear();
        return true;
    }

    const TExprValue *Flatten(TNode &node) {
        if (node.IsLeaf()) {
            if (node.Word->Kind == TWordKind::wkVariable)
                FReadsVariables = true;
            // The address of the word's live Value: refreshing a variable changes what the steps
            // read without a new compile.
            return &node.Word->Value;
        }
        auto step = std::make_unique<TStep>();
        step->Call.ArgCount = int(node.Args.size());
        // Arguments are flattened before their own step is stored, so a + (b * c) gives the
        // product first and the sum second, and a plain run through FSteps finds every input
        // ready.
        for (int j = 0; j < step->Call.ArgCount; ++j)
            step->Call.Args[j] = Flatten(*node.Args[j]);
        step->Routine = node.Word->Routine;
        step->Result.Type = node.Word->ResultType;
        step->Call.Res = &step->Result;
        FSteps.push_back(std::move(step));
        return &FSteps.back()->Result;
    }

    TCustomExpressionParser &FParser;
    std::vector<TToken> FTokens;
    std::vector<size_t> FMatch;
    std::vector<std::unique_ptr<TExprWord>> FConstants;
    std::vector<std::unique_ptr<TStep>> FSteps;
    bool FReadsVariables = false;
};

// ---------------------------------------------------------------------------------------

TCustomExpressionParser::TCustomExpressionParser() = default;
// Defined here because destroying the owned steps needs the complete TStep.
TCustomExpressionParser::~TCustomExpressionParser() = default;

void TCustomExpressionParser::CompileExpression(std::string_view text) {
    // Cleared first, so a failed compile leaves no expression rather than the previous one.
    ClearExpression();
    TCompiler(*this).Run(text);
}

void TCustomExpressionParser::ClearExpression() {
    // FResult may point into a step or constant freed below.
    FResult = nullptr;
    FSteps.clear();
    FConstants.clear();
    FReadsVariables = false;
}

// Runs every step in order; there is no short-circuit, so both sides of a logical operator are
// computed. The reference leads to storage that the next evaluation reuses. With nothing compiled
// it is one default value shared by all parsers.
const TExprValue &TCustomExpressionParser::Evaluate() {
    static const TExprValue cNone;
    if (!FResult)
        return cNone;
    for (auto &step : FSteps)
        step->Routine(step->Call);
    return *FResult;
}

TExpressionType TCustomExpressionParser::ExpressionType() const {
    return FResult ? FResult->Type : TExpressionType::etUnknown;
}

// Tells callers that no variable needs refreshing. Without folding, the steps of a constant still
// run in Evaluate.
bool TCustomExpressionParser::IsConstant() const {
    return FResult && !FReadsVariables;
}

// The default knows no further words; null makes PushWord raise.
TExprWord *TCustomExpressionParser::ResolveUnknownWord(const std::string &) {
    return nullptr;
}

} // namespace qx
