/*
 * Feeds text to the expression scanner and checks the tokens, positions and errors that come out.
 * Valid input goes through Scan, which collects tokens up to the end of the text and lets a whole
 * token list be compared at once. Faulty input is scanned in a loop inside the exception check,
 * because the error may come after several good tokens. Number conversion is tested apart from the
 * scanner, by calling the conversion functions directly on token text.
 */
#include "expr/scanner.h"

#include "expr/exprerror.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qx {
namespace {

using enum TTokenType;
using Tokens = std::vector<std::pair<TTokenType, std::string>>;

// Pairs each token's kind with its text. The end marker is not stored, so an empty or blank source
// gives an empty list.
Tokens Scan(const std::string &text) {
    TQXExpressionScanner scanner;
    scanner.SetSource(text);
    Tokens tokens;
    while (scanner.GetToken() != ttEOF)
        tokens.emplace_back(scanner.TokenType(), scanner.Token());
    return tokens;
}

// Some rows pin uneven rules. ">>" is one token meaning greater-or-equal, but "<<" is two
// less-than tokens. Quotes around a name are dropped and the name goes on after them, so
// master."A+B"x becomes master.A+Bx, yet a quoted "and" is still the keyword. In "$1E+2" the E is
// a hexadecimal digit and the plus an operator, while in "2e+5" the sign belongs to the exponent.
TEST(ScannerTest, Tokens) {
    struct Case {
        const char *Text;
        Tokens Expected;
    } cases[] = {
        {"1 + 2", {{ttNumber, "1"}, {ttPlus, "+"}, {ttNumber, "2"}}},
        {"<= >= <> >> < > = <<",
         {{ttLessThanEqual, "<="},
          {ttLargerThanEqual, ">="},
          {ttUnequal, "<>"},
          {ttLargerThanEqual, ">>"},
          {ttLessThan, "<"},
          {ttLargerThan, ">"},
          {ttEqual, "="},
          {ttLessThan, "<"},
          {ttLessThan, "<"}}},
        {"-*/^(),",
         {{ttMinus, "-"},
          {ttMul, "*"},
          {ttDiv, "/"},
          {ttPower, "^"},
          {ttLeft, "("},
          {ttRight, ")"},
          {ttComma, ","}}},
        {"AND Or xOr TRUE false NoT If CASE MOD",
         {{ttAnd, "AND"},
          {ttOr, "Or"},
          {ttXOr, "xOr"},
          {ttTrue, "TRUE"},
          {ttFalse, "false"},
          {ttNot, "NoT"},
          {ttIf, "If"},
          {ttCase, "CASE"},
          {ttMod, "MOD"}}},
        {"'it''s' ''", {{ttString, "it's"}, {ttString, ""}}},
        {"'a b,(c)'", {{ttString, "a b,(c)"}}},
        {"$FF &17 %101 .5",
         {{ttNumber, "$FF"}, {ttNumber, "&17"}, {ttNumber, "%101"}, {ttNumber, ".5"}}},
        {"1.5E-3*2e+5-1",
         {{ttNumber, "1.5E-3"}, {ttMul, "*"}, {ttNumber, "2e+5"}, {ttMinus, "-"}, {ttNumber, "1"}}},
        // "%" ends a decimal number and starts a binary one
        {"5%10", {{ttNumber, "5"}, {ttNumber, "%10"}}},
        {"$1E+2", {{ttNumber, "$1E"}, {ttPlus, "+"}, {ttNumber, "2"}}},
        {"master.NAME x_1", {{ttIdentifier, "master.NAME"}, {ttIdentifier, "x_1"}}},
        {"\"first name\" master.\"A+B\"x",
         {{ttIdentifier, "first name"}, {ttIdentifier, "master.A+Bx"}}},
        {"\"and\"", {{ttAnd, "and"}}},
        {"a'b", {{ttIdentifier, "a'b"}}},
        {"x^-2", {{ttIdentifier, "x"}, {ttPower, "^"}, {ttMinus, "-"}, {ttNumber, "2"}}},
        {"\t\r\n 1 \n", {{ttNumber, "1"}}},
        {"", {}},
        {"   ", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Scan(c.Text), c.Expected);
    }
}

TEST(ScannerTest, PositionAndReset) {
    TQXExpressionScanner scanner;
    // Before a source is set the scanner already reports the end of the text.
    EXPECT_EQ(scanner.TokenType(), ttEOF);
    scanner.SetSource("ab + 'x'");
    EXPECT_EQ(scanner.Pos(), 1);
    EXPECT_EQ(scanner.GetToken(), ttIdentifier);
    // Pos is the 1-based place of the next unread character: "ab" fills 1 and 2, so it is 3 now.
    EXPECT_EQ(scanner.Pos(), 3);
    scanner.GetToken();
    EXPECT_EQ(scanner.Pos(), 5);
    EXPECT_EQ(scanner.GetToken(), ttString);
    EXPECT_EQ(scanner.Pos(), 9); // closing quote consumed
    EXPECT_EQ(scanner.GetToken(), ttEOF);
    EXPECT_EQ(scanner.Token(), "");

    scanner.SetSource("");
    // An empty source starts at 0, unlike a non-empty one, which starts at 1. The token of the
    // earlier text must be gone as well.
    EXPECT_EQ(scanner.Pos(), 0);
    EXPECT_EQ(scanner.Token(), "");
    EXPECT_EQ(scanner.GetToken(), ttEOF);
}

// Number errors come in two kinds. A character that cannot belong to the number is reported at
// once, such as the 8 in "&18". Permitted characters in a bad arrangement or out of range, such as
// "1e5e3" or "1e400", are reported with the whole text. "$10000000000000000" is 2 to the power 64,
// one more than 64 bits can hold. In "'ab''" the doubled quote stands for a quote character, so
// the string is still open at the end.
TEST(ScannerTest, Errors) {
    struct Case {
        const char *Text;
        const char *Message;
    } cases[] = {
        {"1 # 2", "Unknown character at pos 3: \"#\""},
        {"_x", "Unknown character at pos 1: \"_\""},
        {"'abc", "Unterminated string"},
        {"'ab''", "Unterminated string"},
        {"12abc", "Unexpected character in number : a"},
        {"$FG", "Unexpected character in number : G"},
        {"$1$", "Unexpected character in number : $"},
        {"&18", "Unexpected character in number : 8"},
        {"%102", "Unexpected character in number : 2"},
        {"1.5.", "Invalid numerical value : 1.5."},
        {"1E", "Invalid numerical value : 1E"},
        {"1e5e3", "Invalid numerical value : 1e5e3"},
        {"1e-", "Invalid numerical value : 1e-"},
        {".", "Invalid numerical value : ."},
        {"$", "Invalid numerical value : $"},
        {"%", "Invalid numerical value : %"},
        {"$10000000000000000", "Invalid numerical value : $10000000000000000"},
        {"1e400", "Invalid numerical value : 1e400"},
        {"\"abc", "Unterminated quoted identifier: abc"},
        {"a\"b c", "Unterminated quoted identifier: ab c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        // A new scanner for each row keeps the state left by a failed scan out of the next one.
        TQXExpressionScanner scanner;
        scanner.SetSource(c.Text);
        // Scanning has to continue to the end, since in "1 # 2" the first token is good and the
        // error comes with the second.
        EXPECT_THROW_MSG(while (scanner.GetToken() != ttEOF){}, EExprScanner, c.Message);
    }
}

// A false result means that the text is not a 64-bit integer, which covers "1.0" and a bare "$" as
// well as 9223372036854775808, one above the maximum. Hexadecimal digits may be lower case.
TEST(ScannerTest, NumberTokenConversion) {
    struct Case {
        const char *Token;
        bool IsInt;
        int64_t Value;
    } cases[] = {
        {"$FF", true, 255},
        {"$ffffffffffffffff", true, -1},
        {"&17", true, 15},
        {"%101", true, 5},
        {"9223372036854775807", true, INT64_MAX},
        {"9223372036854775808", false, 0},
        {"1.0", false, 0},
        {"$", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Token);
        int64_t v = 0;
        EXPECT_EQ(TryNumberTokenToInt64(c.Token, v), c.IsInt);
        // Value is a mere placeholder in the rows that fail, so it is compared on success alone.
        if (c.IsInt) {
            EXPECT_EQ(v, c.Value);
        }
    }
    double d = 0;
    EXPECT_TRUE(TryNumberTokenToFloat("1.5E-3", d));
    EXPECT_DOUBLE_EQ(d, 0.0015);
    // The whole text has to form the number; stopping at the second point and accepting 1.2 would
    // be wrong.
    EXPECT_FALSE(TryNumberTokenToFloat("1.2.3", d));
}

} // namespace
} // namespace qx
