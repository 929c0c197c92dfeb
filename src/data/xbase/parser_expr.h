// The general compiler of the dBase expression language: words, word lists, the scanner,
// the tree builder with overload resolution and constant folding, and the flat evaluator.
// It knows no tables; TXBaseParser (parser.h) binds names to the fields of one.
#pragma once

#include "core/exception.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Compile errors of the expression language (a general error, not a dataset error).
QX_DECLARE_EXCEPTION(EParserException, Exception);

enum class TExpressionType {
    etInteger,
    etString,
    etBoolean,
    etLargeInt,
    etFloat,
    etDateTime,
    etLeftBracket,
    etRightBracket,
    etComma,
    etUnknown
};

// The letter of a value type in argument specifications: I, S, B, L, F, D; 0 for the others.
char TypeSpecLetter(TExpressionType type);

// A value produced by a word. Only the member of its type is meaningful; date-times use Float.
struct TExprValue {
    TExpressionType Type = TExpressionType::etUnknown;
    int32_t Int = 0;
    int64_t Large = 0;
    double Float = 0;
    bool Bool = false;
    std::string Str;
};

constexpr int cMaxExprArgs = 6;

// The arguments and the result slot of one routine call.
struct TExprCall {
    const TExprValue *Args[cMaxExprArgs] = {};
    int ArgCount = 0;
    TExprValue *Res = nullptr;
};
using TExprRoutine = void (*)(TExprCall &call);

enum class TWordKind { wkConstant, wkVariable, wkFunction, wkLeftBracket, wkRightBracket, wkComma };

// One word of the language: a constant, a variable (whose Value its owner refreshes before
// each evaluation) or a function/operator with its overload's argument specification.
class TExprWord {
public:
    TExprWord(TWordKind kind, std::string name, TExpressionType resultType);
    virtual ~TExprWord() = default;

    // A function: spec has one letter per argument (at most 6, else EParserException
    // "Too many arguments"); minArgs of them are required.
    static std::shared_ptr<TExprWord> Function(std::string name, std::string shortName,
                                               TExpressionType resultType, std::string spec,
                                               int minArgs, TExprRoutine routine);
    // An operator: every argument of spec is required. A unary operator is marked so that a
    // sign run can pick it apart from the two-argument word of the same name.
    static std::shared_ptr<TExprWord> Operator(std::string name, TExpressionType resultType,
                                               std::string spec, int precedence,
                                               TExprRoutine routine, bool unary = false);

    TWordKind Kind;
    std::string Name;
    std::string ShortName; // an alias the word is also found by
    TExpressionType ResultType;
    std::string TypeSpec;
    int MinArgs = 0;
    int MaxArgs = 0;
    bool IsOperator = false;
    bool IsUnary = false;
    int Precedence = 0;
    TExprRoutine Routine = nullptr;
    TExprValue Value; // constants: their value; variables: the slot refreshed by the owner
};

class TIntegerConstant : public TExprWord {
public:
    TIntegerConstant(std::string name, int32_t value);
};
class TLargeIntConstant : public TExprWord {
public:
    TLargeIntConstant(std::string name, int64_t value);
};
class TFloatConstant : public TExprWord {
public:
    TFloatConstant(std::string name, double value);
};
class TStringConstant : public TExprWord {
public:
    TStringConstant(std::string name, std::string value);
};
class TBooleanConstant : public TExprWord {
public:
    TBooleanConstant(std::string name, bool value);
};
// Also used for date-time results folded at compile time.
class TDateTimeConstant : public TExprWord {
public:
    TDateTimeConstant(std::string name, double value);
};

// A variable of one of the six value types (TIntegerVariable ... TBooleanVariable).
class TExprVariable : public TExprWord {
public:
    TExprVariable(std::string name, TExpressionType type);
};

// Words by name, ignoring letter case; a name may carry several overloads, kept in the
// order they were added.
class TExprWordList {
public:
    void Add(std::shared_ptr<TExprWord> word); // under its name and its short name
    void AddAll(const TExprWordList &other);
    std::vector<TExprWord *> Find(std::string_view name) const; // empty when unknown
    void Clear() { FWords.clear(); }

private:
    std::multimap<std::string, std::shared_ptr<TExprWord>> FWords; // upper-case key
};

// Compiles one expression text into a list of evaluation steps and evaluates it.
class TCustomExpressionParser {
public:
    TCustomExpressionParser();
    virtual ~TCustomExpressionParser();
    TCustomExpressionParser(const TCustomExpressionParser &) = delete;
    TCustomExpressionParser &operator=(const TCustomExpressionParser &) = delete;

    // Replaces the compiled expression; on failure nothing stays compiled.
    void CompileExpression(std::string_view text);
    void ClearExpression();
    bool HasExpression() const { return FResult != nullptr; }
    // Runs the steps over the current variable values.
    const TExprValue &Evaluate();
    TExpressionType ExpressionType() const;
    // The compiled expression reads no variable (it was folded to a constant).
    bool IsConstant() const;

    // Constant folding; on by default.
    bool Optimize() const { return FOptimize; }
    void SetOptimize(bool value) { FOptimize = value; }
    char HexChar() const { return '$'; }
    char DecimalSeparator() const { return '.'; }
    char ArgSeparator() const { return ','; }

protected:
    TExprWordList &WordList() { return FWordList; }
    // Offered every name the word list does not know; a word found there, or nullptr.
    virtual TExprWord *ResolveUnknownWord(const std::string &name);

private:
    struct TToken;
    struct TNode;
    struct TStep;
    class TCompiler;

    TExprWordList FWordList;
    bool FOptimize = true;
    std::vector<std::unique_ptr<TExprWord>> FConstants;
    std::vector<std::unique_ptr<TStep>> FSteps;
    const TExprValue *FResult = nullptr;
    bool FReadsVariables = false;
};

} // namespace qx
