/*
 * Splits expression text into tokens, one per GetToken call, and converts number tokens to values.
 * GetToken skips blanks and chooses a handler by the first character; the handler appends to
 * FToken and leaves FChar on the first character it did not use. FPos is the one-based position of
 * FChar, and NextPos moves the two together, with '\0' standing for the end. SetSource must come
 * first, and the token text lasts until the next call.
 */
#include "expr/scanner.h"

#include "core/strutils.h"
#include "expr/exprerror.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace qx {

namespace {

bool IsWhiteSpace(char c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool IsDelimiter(char c) {
    switch (c) {
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
    case '^':
        return true;
    default:
        return false;
    }
}

// Ends words and numbers. '%' is added here because it starts a binary number, so it splits
// "5%101" into 5 and %101 although it is no operator.
bool IsWordDelimiter(char c) {
    return IsWhiteSpace(c) || c == '%' || IsDelimiter(c);
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int DigitValue(char c) {
    if (IsDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Larger than any base in use, so the range test in TryParseBase rejects the character.
    return 99;
}

// Digits in a power-of-two base; accepts any bit pattern of at most 64 bits.
bool TryParseBase(std::string_view digits, unsigned bitsPerDigit, int64_t &value) {
    if (digits.empty())
        return false;
    const unsigned base = 1u << bitsPerDigit;
    uint64_t acc = 0;
    for (char c : digits) {
        unsigned d = unsigned(DigitValue(c));
        if (d >= base)
            return false;
        // Tests the bits that the next shift would push out. Leading zeros therefore do not count,
        // and 16 hex digits fit while a 17th after a nonzero first digit fails.
        if (acc >> (64 - bitsPerDigit) != 0)
            return false;
        acc = (acc << bitsPerDigit) | d;
    }
    // The bit pattern is kept, so "$FFFFFFFFFFFFFFFF" gives -1.
    value = int64_t(acc);
    return true;
}

} // namespace

// The first character selects the base: "$FF" is 255, "&17" is 15, "%101" is 5, and anything else
// is read as decimal. On failure `value` is left unchanged.
bool TryNumberTokenToInt64(std::string_view token, int64_t &value) {
    if (token.empty())
        return false;
    switch (token[0]) {
    case '$':
        return TryParseBase(token.substr(1), 4, value);
    case '&':
        return TryParseBase(token.substr(1), 3, value);
    case '%':
        return TryParseBase(token.substr(1), 1, value);
    default:
        break;
    }
    // from_chars would accept a leading minus, so the token must consist of digits alone. This
    // also turns away "1.5" and "1e3", which are left to the float conversion.
    for (char c : token)
        if (!IsDigit(c))
            return false;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    return ec == std::errc() && end == token.data() + token.size();
}

// Checks the form by hand first, since from_chars would also take words such as "inf" and could
// stop partway. ".5" and "5." pass; "." and "1e" do not. `value` is set only on success.
bool TryNumberTokenToFloat(std::string_view token, double &value) {
    // digits [. digits] [e [sign] digits], at least one mantissa digit
    size_t i = 0, n = token.size();
    size_t mantissaDigits = 0;
    while (i < n && IsDigit(token[i]))
        ++i, ++mantissaDigits;
    if (i < n && token[i] == '.') {
        ++i;
        while (i < n && IsDigit(token[i]))
            ++i, ++mantissaDigits;
    }
    if (mantissaDigits == 0)
        return false;
    if (i < n && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < n && (token[i] == '+' || token[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < n && IsDigit(token[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    double v = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + n, v);
    // A well-formed number can still be too large: "1e400" is rejected here.
    if (ec != std::errc() || end != token.data() + n || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

// Copies the text, so the caller's buffer may go away. No token is read yet; the type stays ttEOF
// until the first GetToken.
void TQXExpressionScanner::SetSource(std::string_view source) {
    FSource.assign(source);
    FPos = FSource.empty() ? 0 : 1;
    FChar = FSource.empty() ? '\0' : FSource[0];
    FToken.clear();
    FTokenType = TTokenType::ttEOF;
}

char TQXExpressionScanner::NextPos() {
    ++FPos;
    // Past the end this keeps giving '\0', so handlers can look one character ahead without a
    // length test.
    FChar = (FPos >= 1 && size_t(FPos) <= FSource.size()) ? FSource[FPos - 1] : '\0';
    return FChar;
}

void TQXExpressionScanner::SkipWhiteSpace() {
    while (FPos >= 1 && size_t(FPos) <= FSource.size() && IsWhiteSpace(FChar))
        NextPos();
}

// Operators are tested before numbers, so a leading sign is a token of its own and "-5" yields a
// minus and a 5. At the end of the text repeated calls go on returning ttEOF.
TTokenType TQXExpressionScanner::GetToken() {
    FToken.clear();
    SkipWhiteSpace();
    const char c = FChar;
    if (c == '\0')
        FTokenType = TTokenType::ttEOF;
    else if (IsDelimiter(c))
        FTokenType = DoDelimiter();
    else if (c == '\'')
        FTokenType = DoString();
    else if (c == '$')
        FTokenType = DoNumber(TNumberKind::nkHex);
    else if (c == '&')
        FTokenType = DoNumber(TNumberKind::nkOctal);
    else if (c == '%')
        FTokenType = DoNumber(TNumberKind::nkBinary);
    else if (c == '.' || IsDigit(c))
        FTokenType = DoNumber(TNumberKind::nkDecimal);
    else if (IsAsciiLetter(c) || c == '"')
        FTokenType = DoIdentifier();
    else
        RaiseScannerError("Unknown character at pos %d: \"%s\"", FPos, std::string(1, c));
    return FTokenType;
}

TTokenType TQXExpressionScanner::DoDelimiter() {
    const char first = FChar;
    FToken = first;
    NextPos();
    if ((first == '<' || first == '>') && (FChar == '=' || FChar == '>')) {
        const char second = FChar;
        FToken += second;
        NextPos();
        if (first == '>')
            return TTokenType::ttLargerThanEqual; // ">=" and ">>"
        return second == '>' ? TTokenType::ttUnequal : TTokenType::ttLessThanEqual;
    }
    switch (first) {
    case '+':
        return TTokenType::ttPlus;
    case '-':
        return TTokenType::ttMinus;
    case '<':
        return TTokenType::ttLessThan;
    case '>':
        return TTokenType::ttLargerThan;
    case '=':
        return TTokenType::ttEqual;
    case '/':
        return TTokenType::ttDiv;
    case '*':
        return TTokenType::ttMul;
    case '(':
        return TTokenType::ttLeft;
    case ')':
        return TTokenType::ttRight;
    case ',':
        return TTokenType::ttComma;
    // Only '^' is left of the characters IsDelimiter accepts; a new delimiter without its own case
    // would come out as ttPower.
    default:
        return TTokenType::ttPower;
    }
}

TTokenType TQXExpressionScanner::DoString() {
    NextPos(); // opening quote
    for (;;) {
        if (FChar == '\0')
            RaiseScannerError("Unterminated string");
        if (FChar == '\'') {
            NextPos();
            // A quote followed by another stands for one quote in the text: 'it''s' gives it's.
            // The second one falls through to the append below; a single one ends the string, so
            // '' is empty.
            if (FChar != '\'')
                break; // the closing quote is consumed
        }
        FToken += FChar;
        NextPos();
    }
    return TTokenType::ttString;
}

// Judges one character with little context, so "1.2.3" passes here and is refused by the
// conversion at the end of DoNumber. A base prefix is accepted only as the first character.
bool TQXExpressionScanner::ValidDigit(char c, TNumberKind kind, char previous) const {
    switch (kind) {
    case TNumberKind::nkDecimal:
        if (c == '.' || IsDigit(c))
            return true;
        if (c == 'e' || c == 'E')
            return !FToken.empty();
        if (c == '+' || c == '-')
            return previous == 'e' || previous == 'E';
        return false;
    case TNumberKind::nkHex:
        return DigitValue(c) < 16 || (c == '$' && FToken.empty());
    case TNumberKind::nkOctal:
        return (c >= '0' && c <= '7') || (c == '&' && FToken.empty());
    case TNumberKind::nkBinary:
        return c == '0' || c == '1' || (c == '%' && FToken.empty());
    }
    return false;
}

TTokenType TQXExpressionScanner::DoNumber(TNumberKind kind) {
    char previous = '\0';
    while (FChar != '\0') {
        const char c = FChar;
        if (IsWordDelimiter(c)) {
            // A sign directly after the exponent letter belongs to the number, so "1e+5" is one
            // token. In hex, E is a digit, so "$1E+2" is 30 plus 2.
            const bool exponentSign = kind == TNumberKind::nkDecimal && (c == '+' || c == '-') &&
                                      (previous == 'e' || previous == 'E');
            // '%' is a word delimiter, so without this exception a binary number would stop at its
            // own prefix.
            const bool binaryPrefix = kind == TNumberKind::nkBinary && c == '%' && FToken.empty();
            if (!exponentSign && !binaryPrefix)
                break;
        }
        // Letters touching a number are an error, not the start of a new token: "12ab" fails at
        // the a.
        if (!ValidDigit(c, kind, previous))
            RaiseScannerError("Unexpected character in number : %s", std::string(1, c));
        FToken += c;
        previous = c;
        NextPos();
    }
    int64_t asInt = 0;
    double asFloat = 0;
    // Decimals are tested as floats even when whole, so a number beyond 64 bits is still a valid
    // token; the prefixed forms must fit 64 bits. The values are dropped, as the parser converts
    // the token itself.
    const bool valid = kind == TNumberKind::nkDecimal ? TryNumberTokenToFloat(FToken, asFloat)
                                                      : TryNumberTokenToInt64(FToken, asInt);
    if (!valid)
        RaiseScannerError("Invalid numerical value : %s", FToken);
    return TTokenType::ttNumber;
}

TTokenType TQXExpressionScanner::DoIdentifier() {
    // The first character must be an ASCII letter or a double quote, but what follows may be
    // anything except a word delimiter, including digits, dots and underscores.
    while (FChar != '\0' && !IsWordDelimiter(FChar)) {
        // A quoted part may contain blanks and operators and can be joined to plain text:
        // Orders."Ship Date" gives the token Orders.Ship Date, without the quotes.
        if (FChar == '"') {
            NextPos();
            while (FChar != '"') {
                if (FChar == '\0')
                    RaiseScannerError("Unterminated quoted identifier: %s", FToken);
                FToken += FChar;
                NextPos();
            }
        } else {
            FToken += FChar;
        }
        // Steps over the closing quote or the plain character just added.
        NextPos();
    }
    // Keywords are compared in lower case, while FToken keeps the spelling of the text for error
    // messages.
    const std::string word = LowerCase(FToken);
    if (word == "or")
        return TTokenType::ttOr;
    if (word == "xor")
        return TTokenType::ttXOr;
    if (word == "and")
        return TTokenType::ttAnd;
    if (word == "true")
        return TTokenType::ttTrue;
    if (word == "false")
        return TTokenType::ttFalse;
    if (word == "not")
        return TTokenType::ttNot;
    if (word == "if")
        return TTokenType::ttIf;
    if (word == "case")
        return TTokenType::ttCase;
    if (word == "mod")
        return TTokenType::ttMod;
    return TTokenType::ttIdentifier;
}

} // namespace qx
