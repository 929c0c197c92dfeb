// Cuts an expression text into tokens.
#pragma once

#include <string>
#include <string_view>

namespace qx {

// Token kinds; the order is fixed.
enum class TTokenType {
    ttPlus,
    ttMinus,
    ttLessThan,
    ttLargerThan,
    ttEqual,
    ttDiv,
    ttMod,
    ttMul,
    ttLeft,
    ttRight,
    ttLessThanEqual,
    ttLargerThanEqual,
    ttUnequal,
    ttNumber,
    ttString,
    ttIdentifier,
    ttComma,
    ttAnd,
    ttOr,
    ttXOr,
    ttTrue,
    ttFalse,
    ttNot,
    ttIf,
    ttCase,
    ttPower,
    ttEOF
};

class TQXExpressionScanner {
public:
    const std::string &Source() const { return FSource; }
    // Restarts at the beginning of the new text; the token becomes empty, the kind end of input.
    void SetSource(std::string_view source);

    // Reads the next token and returns its kind; raises EExprScanner on bad input.
    TTokenType GetToken();

    const std::string &Token() const { return FToken; }
    TTokenType TokenType() const { return FTokenType; }
    // 1-based position of the current character (0 for an empty source).
    int Pos() const { return FPos; }
    // The current character; NUL at the end.
    char CurrentChar() const { return FChar; }

private:
    enum class TNumberKind { nkDecimal, nkHex, nkOctal, nkBinary };

    char NextPos();
    void SkipWhiteSpace();
    TTokenType DoDelimiter();
    TTokenType DoString();
    TTokenType DoNumber(TNumberKind kind);
    TTokenType DoIdentifier();
    bool ValidDigit(char c, TNumberKind kind, char previous) const;

    std::string FSource;
    int FPos = 0;
    char FChar = '\0';
    std::string FToken;
    TTokenType FTokenType = TTokenType::ttEOF;
};

// Converts a number token as the scanner accepted it: "$", "&" and "%" prefixes give a 64-bit
// integer in base 16, 8 or 2 (bit patterns up to 64 bits); plain digits give an integer when
// they fit. False when the text is not such an integer.
bool TryNumberTokenToInt64(std::string_view token, int64_t &value);
// A decimal number token ("." separator, optional exponent) as a double.
bool TryNumberTokenToFloat(std::string_view token, double &value);

} // namespace qx
