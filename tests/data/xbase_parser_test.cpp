/*
 * Compiles dBase expressions against an in-memory table and checks the value, the result type and
 * the error of each. Text passes through ParseExpression, the compiled form is run on a record by
 * ExtractFromBuffer, and Show turns the result into a string that carries its type. A parser keeps
 * its compiled expression, so some tests change a mode and extract again without parsing. The last
 * tests cover the bare base parser and the index parser, which adds a limit on key length.
 */
#include "data/xbase/parser.h"

#include "core/codepage.h"
#include "data/xbase/common.h"
#include "data/xbase/parser_source.h"
#include "support/expect_throw_msg.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace qx {
namespace {

using ET = TExpressionType;

// A value as text: T/F for booleans, numbers in shortest form, strings in brackets.
std::string Show(const TExprValue &v) {
    // The prefix separates types that print alike: "2 * -PRICE" must give F:25, and I:25 would
    // fail although the number is the same.
    switch (v.Type) {
    case ET::etInteger:
        return "I:" + std::to_string(v.Int);
    case ET::etLargeInt:
        return "L:" + std::to_string(v.Large);
    case ET::etFloat:
        return fmt::format("F:{}", v.Float);
    // Dates are held in Float as a count of days from 1899-12-30, so 29 February 1980 shows as
    // D:29280.
    case ET::etDateTime:
        return fmt::format("D:{}", v.Float);
    case ET::etBoolean:
        return v.Bool ? "B:T" : "B:F";
    case ET::etString:
        return "S:[" + v.Str + "]";
    default:
        return "?";
    }
}

// A new fixture is made for each test, so a test may replace Record or change the table's code
// page without affecting the others.
class XBaseParserTest : public ::testing::Test {
protected:
    XBaseParserTest() {
        Table.AddField("NAME", 'C', 10);
        Table.AddField("first", 'C', 8);
        // Width and decimals decide the type a numeric field is read as: AGE gives a 32-bit
        // integer, BIG with 12 digits a 64-bit one, and PRICE with 2 decimals a float.
        Table.AddField("AGE", 'N', 3);
        Table.AddField("PRICE", 'N', 8, 2);
        Table.AddField("BIG", 'N', 12);
        Table.AddField("BORN", 'D', 8);
        Table.AddField("OK", 'L', 1);
        Table.AddField("NOTES", 'M', 10);
        Table.AddField("AMOUNT", 'Y', 8);
        // Seven values are given for nine fields. NOTES and AMOUNT get none, as they are used only
        // in expressions that must be refused.
        Record =
            Table.MakeRecord({"SMITH", "John", "42", "-12.50", "12345678901", "19800229", "T"});
    }

    // The parser comes from the caller and keeps the compiled text, so a test can change a mode
    // afterwards and extract again.
    std::string Eval(TXBaseParser &parser, const std::string &text) {
        parser.ParseExpression(text);
        return Show(parser.ExtractFromBuffer(Record));
    }

    TXBaseMemoryExprSource Table;
    std::vector<uint8_t> Record;
};

TEST_F(XBaseParserTest, EvaluatesExpressions) {
    struct Case {
        const char *Text;
        const char *Expected;
    };
    // Right grouping makes 10 - 4 - 3 equal 10 - (4 - 3) = 9 and 2 * 3 + 4 equal 2 * (3 + 4) = 14.
    // Integer division drops the fraction. STR pads on the left; a float too wide for its field is
    // cut, as 123456.8 becomes 1234 at width 4, while an integer keeps all its digits. For
    // integers, decimals are added after padding, so STR(42, 5, 2) is 8 characters long.
    // STR(2.675, 6, 2) gives 2.67 because the nearest double lies just below 2.675.
    const Case cases[] = {
        {"7 / 2", "I:3"},
        {"-7 / 2", "I:-3"},
        {"7.0 / 2", "F:3.5"},
        {"10 - 4 - 3", "I:9"}, // operators of one level group to the right
        {"2 * 3 + 4", "I:14"},
        {"(2 * 3) + 4", "I:10"},
        {"AGE + 1.5", "F:43.5"},
        {"AGE * 2", "I:84"},
        {"BIG + 1", "L:12345678902"},
        {"BIG / AGE", "L:293944735"},
        {"3000000000 + 1", "L:3000000001"},
        {"$FF + $10", "I:271"},
        {"1e3", "F:1000"},
        {".5 + 1", "F:1.5"},
        {"-AGE", "I:-42"},
        {"---AGE", "I:-42"},
        {"3 - -2", "I:5"},
        {"2 * -PRICE", "F:25"},
        {"-PRICE < 0", "B:F"},
        {"STR(3.14159, 8, 2)", "S:[    3.14]"},
        {"STR(42, 5)", "S:[   42]"},
        {"STR(42)", "S:[42]"},
        {"STR(42, 5, 2)", "S:[   42.00]"},
        {"STR(PRICE, 8, 1)", "S:[   -12.5]"},
        {"STR(PRICE)", "S:[-13]"}, // halves round away from zero
        {"STR(2.675, 6, 2)", "S:[  2.67]"},
        {"STR(123456.789, 4, 1)", "S:[1234]"},
        {"STR(BIG, 3)", "S:[12345678901]"},
        {"'it''s'", "S:[it's]"},
        {"\"say \"\"hi\"\"\"", "S:[say \"hi\"]"},
        {"LEFT(NAME, 3)", "S:[SMI]"},
        {"LEFT(NAME, 30)", "S:[SMITH]"},
        {"LEFT(NAME, -1)", "S:[]"},
        {"SUBSTR(NAME, 2, 3)", "S:[MIT]"},
        {"subs(NAME, 4, 10)", "S:[TH]"},
        {"SUBSTR(NAME, 9, 2)", "S:[]"},
        {"UPPER(first) + LOWERCASE(NAME)", "S:[JOHNsmith]"},
        {"DTOS(BORN)", "S:[19800229]"},
        {"NAME + FIRST", "S:[SMITHJohn]"},
        {"name", "S:[SMITH]"},
        {"AGE", "I:42"},
        {"BORN", "D:29280"},
        {"name = 'SMITH' and AGE > 40", "B:T"},
        {"NOT (AGE = 42) Or OK", "B:T"},
        {"NOT OK AND AGE = 42", "B:F"},
        {"AGE >= 42 AND AGE <= 42 AND AGE <> 41", "B:T"},
        {"'a' < 'b' AND 'B' < 'a'", "B:T"},
        {"NAME = 'SM*'", "B:F"}, // partial matching is off by default
        {"PRICE = -12.5", "B:T"},
        {"BIG > AGE", "B:T"},
    };
    // One parser serves all the cases, so each parse must fully replace the expression before it.
    // Trimming is switched on first; otherwise NAME would come back padded to 10 characters.
    TXBaseParser parser(Table);
    parser.SetStringFieldMode(TStringFieldMode::smAnsiTrim);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Eval(parser, c.Text), c.Expected);
    }
}

TEST_F(XBaseParserTest, ComparesStringsByMode) {
    struct Case {
        const char *Text;
        bool CaseInsensitive, Partial, Expected;
    };
    // An asterisk is a wildcard only with partial matching on; otherwise it is an ordinary
    // character. Even then, a pattern without one, such as 'SMI', must match the whole value. The
    // ordering cases turn on byte values: 'S' sorts before 'a', but 's' sorts after it once case
    // is ignored.
    const Case cases[] = {
        {"NAME = 'SM*'", false, true, true},   {"NAME = 'SM*'", false, false, false},
        {"NAME = '*TH'", false, true, true},   {"NAME = '*MIT*'", false, true, true},
        {"NAME = '*XY*'", false, true, false}, {"NAME = 'SMITHS*'", false, true, false},
        {"NAME = 'SMI'", false, true, false},  {"NAME = 'smith'", false, false, false},
        {"NAME = 'smith'", true, false, true}, {"NAME = 'sm*'", true, true, true},
        {"NAME = 'sm*'", false, true, false},  {"NAME < 'abc'", false, false, true},
        {"NAME < 'abc'", true, false, false},  {"NAME <> 'Smith'", true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        TXBaseParser parser(Table);
        parser.SetStringFieldMode(TStringFieldMode::smAnsiTrim);
        parser.SetCaseInsensitive(c.CaseInsensitive);
        parser.SetPartialMatch(c.Partial);
        EXPECT_EQ(Eval(parser, c.Text), c.Expected ? "B:T" : "B:F");
    }
}

TEST_F(XBaseParserTest, ChangingModesRecompilesTheExpression) {
    TXBaseParser parser(Table);
    parser.SetStringFieldMode(TStringFieldMode::smAnsiTrim);
    EXPECT_EQ(Eval(parser, "NAME = 'smi*'"), "B:F");
    parser.SetCaseInsensitive(true);
    parser.SetPartialMatch(true);
    // There is no second parse here: both setters have to affect the expression that is already
    // compiled.
    EXPECT_EQ(Show(parser.ExtractFromBuffer(Record)), "B:T");
}

TEST_F(XBaseParserTest, StringFieldModes) {
    TXBaseParser parser(Table);
    EXPECT_EQ(Eval(parser, "NAME + FIRST"), "S:[SMITH     John    ]"); // raw by default
    // A joined string reports -1 as its length, whereas a single field reports its width.
    EXPECT_EQ(parser.ResultLen(), -1);
    parser.SetStringFieldMode(TStringFieldMode::smAnsiTrim);
    EXPECT_EQ(Show(parser.ExtractFromBuffer(Record)), "S:[SMITHJohn]");
    // smAnsi converts the text but keeps the padding. SMITH and John are plain ASCII, so the
    // result equals the raw one.
    parser.SetStringFieldMode(TStringFieldMode::smAnsi);
    EXPECT_EQ(Show(parser.ExtractFromBuffer(Record)), "S:[SMITH     John    ]");
}

TEST_F(XBaseParserTest, AnsiModesConvertFromTheTableCodePage) {
    if (!IsCodePageInstalled(1252))
        GTEST_SKIP() << "code page 1252 is not installed";
    Table.SetCodePage(1252);
    Record = Table.MakeRecord({"CAF\xC9"});
    TXBaseParser parser(Table);
    // The raw mode passes the byte C9 through and keeps six blanks of padding. The trimmed mode
    // below turns it into the two UTF-8 bytes C3 89.
    EXPECT_EQ(Eval(parser, "NAME"), "S:[CAF\xC9      ]");
    parser.SetStringFieldMode(TStringFieldMode::smAnsiTrim);
    EXPECT_EQ(Show(parser.ExtractFromBuffer(Record)), "S:[CAF\xC3\x89]");
}

TEST_F(XBaseParserTest, NullFieldsReadAsZeroValues) {
    TXBaseParser parser(Table);
    // With no values given, every field is blank. The zero still has the type of the expression,
    // and a blank date counts as day 0, which DTOS writes as 18991230.
    Record = Table.MakeRecord({});
    EXPECT_EQ(Eval(parser, "AGE + PRICE"), "F:0");
    EXPECT_EQ(Eval(parser, "BIG + 0"), "L:0");
    EXPECT_EQ(Eval(parser, "OK"), "B:F");
    EXPECT_EQ(Eval(parser, "DTOS(BORN)"), "S:[18991230]");
}

TEST_F(XBaseParserTest, ShortRecordsReadAsBlank) {
    TXBaseParser parser(Table);
    // The record starts with one byte ahead of the first field, so four bytes leave "SMI" of NAME.
    // The missing part reads as blanks up to the field width, and AGE, which lies wholly past the
    // end, reads as 0.
    Record.resize(4);
    EXPECT_EQ(Eval(parser, "NAME + '|'"), "S:[SMI       |]");
    EXPECT_EQ(Eval(parser, "AGE"), "I:0");
}

TEST_F(XBaseParserTest, FoldsConstantExpressions) {
    TXBaseParser parser(Table);
    parser.ParseExpression("STR(1 + 2 * 3, 3) + UPPER('x')");
    EXPECT_TRUE(parser.IsConstant());
    // The empty record shows that the value was computed at compile time. 1 + 2 * 3 is 7, padded
    // to width 3.
    EXPECT_EQ(Show(parser.ExtractFromBuffer({})), "S:[  7X]"); // no record needed
    parser.ParseExpression("AGE + 1");
    EXPECT_FALSE(parser.IsConstant());

    // With folding off, the constant must still evaluate without a record; only the moment of
    // calculation may differ.
    parser.SetOptimize(false);
    parser.ParseExpression("1 + 2");
    EXPECT_EQ(Show(parser.ExtractFromBuffer({})), "I:3");
}

TEST_F(XBaseParserTest, SingleFieldExpressions) {
    TXBaseParser parser(Table);
    parser.ParseExpression(" first ");
    EXPECT_TRUE(parser.IsSingleField());
    EXPECT_EQ(parser.ResultType(), ET::etString);
    EXPECT_EQ(parser.ResultLen(), 8);
    // The text is returned as it was given, blanks included, although the field lookup ignores
    // them.
    EXPECT_EQ(parser.CurrentExpression(), " first ");
    parser.ParseExpression("PRICE");
    EXPECT_EQ(parser.ResultType(), ET::etFloat);
    EXPECT_EQ(parser.ResultLen(), 8);
    parser.ClearExpressions();
    EXPECT_FALSE(parser.IsSingleField());
    EXPECT_EQ(parser.CurrentExpression(), "");
}

TEST_F(XBaseParserTest, RefusesBadExpressions) {
    // Nesting is limited with and without brackets. Because operators group to the right, the 300
    // subtractions of longChain nest as deeply as written brackets would.
    const std::string deepBrackets = std::string(300, '(') + "1" + std::string(300, ')');
    std::string longChain = "1";
    for (int i = 0; i < 300; ++i)
        longChain += "-1";
    struct Case {
        const char *Text;
        const char *Message;
    };
    const Case cases[] = {
        {"SUBSTR('ABCDEF', 2)", "Function or operand has too few arguments"},
        {"LEFT('a', 1, 2)", "Function or operand has too many arguments"},
        {"UPPER", "Function or operand has too few arguments"},
        {"UPPER(AGE)", "Argument type mismatch"},
        {"NAME + AGE", "Argument type mismatch"},
        {"OK AND 1", "Argument type mismatch"},
        {"NAME FIRST", "Missing operator between 'NAME' and 'FIRST'"},
        {"1 2", "Missing operator between '1' and '2'"},
        {"AGE + (", "Missing closing bracket"},
        {"(AGE + 1", "Missing closing bracket"},
        {"AGE + 1)", "Missing closing bracket"},
        {"(AGE)(1)", "Missing operator between )("},
        {"(AGE) 1", "Missing operator between ) and constant/variable"},
        {"AGE(1)", "Missing operator between constant/variable and ("},
        {"--AGE", "Function or operand has too few arguments"}, // a unary plus
        {"+AGE", "Function or operand has too few arguments"},
        {"AGE +", "Function or operand has too few arguments"},
        {"AGE NOT OK", "Function or operand has too many arguments"},
        {"1, 2", "Operator/function missing"},
        {"LEFT(NAME,, 1)", "Operator/function missing"},
        {"", "Operator/function missing"},
        {"()", "Operator/function missing"},
        {deepBrackets.c_str(), "Expression too complex"},
        {longChain.c_str(), "Expression too complex"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        TXBaseParser parser(Table);
        EXPECT_THROW_MSG(parser.ParseExpression(c.Text), EParserException, c.Message);
        // A failed parse must leave no half-built expression that a later extraction could run.
        EXPECT_FALSE(parser.HasExpression());
    }
}

TEST_F(XBaseParserTest, RefusesUnknownAndUnusableFields) {
    struct Case {
        const char *Text;
        const char *Message;
    };
    // Field errors are EXBaseError, unlike the syntax errors above. "!=" is not an operator here,
    // so it is looked up as a field name. NOTES and AMOUNT do exist, but their types M and Y
    // cannot be used.
    const Case cases[] = {
        {"NOSUCH + 1", "Index based on unknown field \"NOSUCH\"."},
        {"AGE != 1", "Index based on unknown field \"!=\"."},
        {"NOTES", "Field \"NOTES\" is an invalid field type to base index on."},
        {"AMOUNT > 1", "Field \"AMOUNT\" is an invalid field type to base index on."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text);
        TXBaseParser parser(Table);
        EXPECT_THROW_MSG(parser.ParseExpression(c.Text), EXBaseError, c.Message);
    }
}

TEST_F(XBaseParserTest, ArithmeticFaultsAreErrors) {
    TXBaseParser parser(Table);
    EXPECT_THROW(parser.ParseExpression("1 / 0"), EDivByZero); // folded while compiling
    // AGE - 42 is known to be zero only once a record is read, so parsing succeeds and extraction
    // fails. A float division raises EZeroDivide, an integer one EDivByZero.
    parser.ParseExpression("1.5 / (AGE - 42)");
    EXPECT_THROW(parser.ExtractFromBuffer(Record), EZeroDivide);
    // The literal 2147483690 does not fit 32 bits, so the sum is done in 64 bits: 42 - 2147483690
    // is -2147483648, and its negation fits. The next line stays in 32 bits, where the same
    // quotient does not fit.
    EXPECT_EQ(Eval(parser, "(AGE - 2147483690) / -1"), "L:2147483648");
    EXPECT_EQ(Eval(parser, "(-2147483647 - 1) / -1"), "I:-2147483648"); // wraps
    EXPECT_THROW(parser.ParseExpression("99999999999999999999"), EConvertError);
}

TEST(XBaseExprWordTest, DefinitionLimits) {
    // Each letter of the type string declares one argument, and seven are more than a word may
    // have.
    EXPECT_THROW_MSG(TExprWord::Function("F", "", ET::etString, "SSSSSSS", 1, nullptr),
                     EParserException, "Too many arguments");
    TCustomExpressionParser bare; // knows no words and no table
    EXPECT_THROW_MSG(bare.CompileExpression("x"), EParserException, "Unknown variable 'x' found.");
}

TEST_F(XBaseParserTest, IndexKeysReadRawAndAreLimitedTo100Bytes) {
    TXBaseIndexParser key(Table);
    key.ParseExpression("NAME+FIRST");
    // The key length is the sum of the fixed widths: 10 + 8 = 18 here, and 8 + 8 + 5 = 21 for the
    // next key.
    EXPECT_EQ(key.KeyLength(), 18);
    EXPECT_EQ(Show(key.ExtractFromBuffer(Record)), "S:[SMITH     John    ]");
    key.ParseExpression("UPPER(FIRST) + DTOS(BORN) + STR(AGE, 5)");
    EXPECT_EQ(key.KeyLength(), 21);
    key.ParseExpression("AGE");
    EXPECT_EQ(key.ResultType(), ET::etInteger);

    TXBaseMemoryExprSource wide;
    for (const char *name : {"A", "B", "C", "D"})
        wide.AddField(name, 'C', 30);
    TXBaseIndexParser wideKey(wide);
    wideKey.ParseExpression("A+B+C");
    EXPECT_EQ(wideKey.KeyLength(), 90);
    EXPECT_THROW_MSG(wideKey.ParseExpression("A+B+C+D"), EXBaseError,
                     "Index result for \"A+B+C+D\" too long, >100 characters (120).");
    // The failed parse also discards "A+B+C", which had compiled before it.
    EXPECT_FALSE(wideKey.HasExpression());
}

} // namespace
} // namespace qx
