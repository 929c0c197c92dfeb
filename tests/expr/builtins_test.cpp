// The built-in function table: expression text -> result.
#include "expr_test_util.h"

#include "core/exception.h"
#include "core/sysutils.h"
#include "expr/exprerror.h"

#include <string>

namespace qx::exprtest {
namespace {

using BuiltinsTest = ExprTest;

// round goes to the even neighbour on a tie, so 2.5 gives 2 and 3.5 gives 4. int and trunc both
// cut towards zero, but int stays a float while trunc gives an integer. abs turns currency into
// float: c is 12.3456, so abs(c - 20) is F:7.6544.
TEST_F(BuiltinsTest, Math) {
    const EvalCase cases[] = {
        {"pi", "F:3.141592653589793"},
        {"cos(0)", "F:1"},
        {"sin(0)", "F:0"},
        {"arctan(1) * 4", "F:3.141592653589793"},
        {"abs(-2)", "F:2"},
        {"abs(c - 20)", "F:7.6544"},
        {"sqr(3)", "F:9"},
        {"sqrt(16)", "F:4"},
        {"exp(0)", "F:1"},
        {"ln(1)", "F:0"},
        {"log(100)", "F:2"},
        {"frac(-2.7)", "F:-0.7000000000000002"},
        {"frac(2.25)", "F:0.25"},
        {"int(-2.7)", "F:-2"},
        {"int(2.7)", "F:2"},
        {"round(2.5)", "I:2"},
        {"round(3.5)", "I:4"},
        {"round(-2.5)", "I:-2"},
        {"round(2.6)", "I:3"},
        {"round(c)", "I:12"},
        {"trunc(-2.7)", "I:-2"},
        {"trunc(2.7)", "I:2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Eval(c.Text), c.Expected);
    }
    // Domain errors raise different classes: ln reports zero as a division by zero but a negative
    // number as an invalid operation. round(1e300) has no 64-bit integer to return and must raise
    // too.
    EXPECT_THROW(Eval("ln(0)"), EZeroDivide);
    EXPECT_THROW(Eval("ln(-1)"), EInvalidOp);
    EXPECT_THROW(Eval("sqrt(-1)"), EInvalidOp);
    EXPECT_THROW(Eval("exp(1000)"), EOverflow);
    EXPECT_THROW(Eval("round(1e300)"), EInvalidOp);
}

// Positions start at 1 and count bytes, so the two-byte letter makes the first length 6. copy
// treats start 0 as 1, while delete with start 0 changes nothing; counts running past the end are
// cut. The two flags of stringreplace mean "replace all matches" and "ignore case", in that order,
// and an empty search text leaves the input as it is. Case conversion touches ASCII letters only.
TEST_F(BuiltinsTest, Strings) {
    const EvalCase cases[] = {
        {"length('h\xc3\xa9llo')", "I:6"}, // bytes
        {"length('')", "I:0"},
        {"copy('abcdef', 2, 3)", "S:bcd"},
        {"copy('abc', 0, 2)", "S:ab"},
        {"copy('abc', 2, 100)", "S:bc"},
        {"copy('abc', 4, 1)", "S:"},
        {"copy('abc', 1, -1)", "S:"},
        {"delete('abcdef', 2, 3)", "S:aef"},
        {"delete('abc', 0, 1)", "S:abc"},
        {"delete('abc', 3, 10)", "S:ab"},
        {"delete('abc', 4, 1)", "S:abc"},
        {"pos('b', 'abc')", "I:2"},
        {"pos('x', 'abc')", "I:0"},
        {"pos('', 'abc')", "I:0"},
        {"pos('bc', 'abcbc')", "I:2"},
        {"lowercase('AbC\xc3\x89')", "S:abc\xc3\x89"},
        {"uppercase('aBc')", "S:ABC"},
        {"stringreplace('aAa', 'a', 'x', true, false)", "S:xAx"},
        {"stringreplace('aAa', 'a', 'x', true, true)", "S:xxx"},
        {"stringreplace('aAa', 'a', 'x', false, false)", "S:xAa"},
        {"stringreplace('aAa', 'A', 'yy', false, true)", "S:yyAa"},
        {"stringreplace('abc', '', 'x', true, false)", "S:abc"},
        {"comparetext('abc', 'ABC')", "I:0"},
        {"comparetext('a', 'B') < 0", "B:True"},
        {"comparetext('b', 'A') > 0", "B:True"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Eval(c.Text), c.Expected);
    }
}

// Dates are day numbers with 1899-12-30 as 0, and the time is the fraction. Before day 0 the
// fraction is counted away from zero: noon on 1899-12-29 is day -1 with 0.5, stored as -1.5 and
// not -0.5. Weekdays run from 1 for Sunday to 7 for Saturday, and a day or month number outside
// the range gives an empty name.
TEST_F(BuiltinsTest, DateTime) {
    const EvalCase cases[] = {
        {"encodedate(1899, 12, 30)", "D:0"},
        {"encodedate(2024, 1, 2)", "D:45293"},
        {"encodetime(12, 0, 0, 0)", "D:0.5"},
        {"encodedatetime(2024, 1, 2, 12, 0, 0, 0)", "D:45293.5"},
        {"encodedatetime(1899, 12, 29, 12, 0, 0, 0)", "D:-1.5"},
        {"dayofweek(encodedate(2024, 1, 7))", "I:1"},
        {"dayofweek(encodedate(2024, 1, 13))", "I:7"},
        {"extractyear(encodedate(2024, 2, 29))", "I:2024"},
        {"extractmonth(encodedate(2024, 2, 29))", "I:2"},
        {"extractday(encodedate(2024, 2, 29))", "I:29"},
        {"extracthour(encodetime(13, 45, 30, 250))", "I:13"},
        {"extractmin(encodetime(13, 45, 30, 250))", "I:45"},
        {"extractsec(encodetime(13, 45, 30, 250))", "I:30"},
        {"extractmsec(encodetime(13, 45, 30, 250))", "I:250"},
        {"extractyear(45293)", "I:2024"}, // integer converted to date-time
        {"shortdayname(1)", "S:Sun"},
        {"longdayname(7)", "S:Saturday"},
        {"shortmonthname(1)", "S:Jan"},
        {"longmonthname(12)", "S:December"},
        {"shortmonthname(13)", "S:"},
        {"longdayname(0)", "S:"},
        {"extracthour(date)", "I:0"},
        {"date <= now", "B:True"},
        {"time < 1", "B:True"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Eval(c.Text), c.Expected);
    }
    EXPECT_THROW(Eval("encodedate(2023, 2, 29)"), EConvertError);
    EXPECT_THROW(Eval("encodetime(24, 0, 0, 0)"), EConvertError);
    // 4294967298 is 2^32 + 2, which would become the valid year 2 if it were narrowed to 32 bits
    // before the range check.
    EXPECT_THROW(Eval("encodedate(4294967298, 1, 1)"), EConvertError);
    EXPECT_THROW(Eval("extractyear(1e300)"), EConvertError);
    // The result depends on the clock, so the raw value is checked against a range of less than
    // one day instead of a fixed text.
    parser.SetExpression("now - date");
    const double fraction = parser.Evaluate().ResDateTime;
    EXPECT_GE(fraction, 0.0);
    EXPECT_LT(fraction, 1.0);
}

// Shift counts are taken modulo 64: 64 acts as 0, and 68 as 4, so 16 becomes 1. shr fills with
// zero bits, which leaves the top four bits of -1 as 15; a sign-keeping shift would give -1. IFF
// gives a float even when both choices are integers.
TEST_F(BuiltinsTest, BooleanGroup) {
    const EvalCase cases[] = {
        {"shl(1, 3)", "I:8"},
        {"shl(1, 64)", "I:1"},
        {"shl(1, 63)", "I:-9223372036854775808"},
        {"shr(-1, 60)", "I:15"},
        {"shr(16, 68)", "I:1"},
        {"IFS(false, 'a', 'b')", "S:b"},
        {"IFF(true, 1, 2)", "F:1"},
        {"IFI(b, 1, 2)", "I:1"},
        {"IFD(false, now, encodedate(2000, 1, 1))", "D:36526"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Eval(c.Text), c.Expected);
    }
}

TEST_F(BuiltinsTest, Conversion) {
    const EvalCase cases[] = {
        {"inttostr(-42)", "S:-42"},
        {"strtoint('12')", "I:12"},
        {"strtoint('-2147483648')", "I:-2147483648"},
        {"strtointdef('x', 5)", "I:5"},
        {"strtointdef('3000000000', 5)", "I:5"},
        {"strtointdef('7', 5)", "I:7"},
        {"floattostr(1.5)", "S:1.5"},
        {"floattostr(0.1 + 0.2)", "S:0.3"},
        {"floattostr(i)", "S:7"},
        {"strtofloat('2.5')", "F:2.5"},
        {"strtofloatdef('x', 1)", "F:1"},
        {"strtofloatdef('-0.25', 1)", "F:-0.25"},
        {"booltostr(true)", "S:-1"},
        {"booltostr(false)", "S:0"},
        {"strtobool('TRUE')", "B:True"},
        {"strtobool('False')", "B:False"},
        {"strtobool('0')", "B:False"},
        {"strtobool('2.5')", "B:True"},
        {"strtobooldef('maybe', false)", "B:False"},
        {"strtobooldef('maybe', true)", "B:True"},
        {"datetostr(encodedate(2024, 3, 5))", "S:2024-03-05"},
        {"timetostr(encodetime(1, 2, 3, 0))", "S:01:02:03"},
        {"strtodate('2024-03-05')", "D:45356"},
        {"strtodatedef('bad', 1)", "D:1"},
        {"strtotime('12:00:00')", "D:0.5"},
        {"strtotimedef('bad', 0.25)", "D:0.25"},
        {"strtodatetime('2024-03-05 12:00:00')", "D:45356.5"},
        {"strtodatetimedef('bad', d)", "D:45000.5"},
        {"formatfloat('0.00', 3.14159)", "S:3.14"},
        {"formatfloat('#,##0', 1234567)", "S:1,234,567"},
        {"formatfloat('0.0;(0.0)', -2)", "S:(2.0)"},
        {"formatdatetime('dd.mm.yyyy', encodedate(2024, 3, 5))", "S:05.03.2024"},
        {"formatdatetime('yyyy/mm/dd hh:nn', encodedatetime(2024, 3, 5, 7, 8, 0, 0))",
         "S:2024-03-05 07:08"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Eval(c.Text), c.Expected);
    }
    EXPECT_THROW(Eval("strtoint('x')"), EConvertError);
    EXPECT_THROW(Eval("strtoint('3000000000')"), EConvertError);
    // A comma is not accepted as the decimal separator.
    EXPECT_THROW(Eval("strtofloat('1,5')"), EConvertError);
    EXPECT_THROW_MSG(Eval("strtobool('maybe')"), EConvertError,
                     "'maybe' is not a valid boolean value");
    EXPECT_THROW(Eval("strtodate('2024-13-01')"), EConvertError);
}

// Ten nested calls that each make every character ten: without a cap the text grows to
// gigabytes. The first level past the cap fails before building its result.
TEST_F(BuiltinsTest, NestedStringReplaceStopsAtTheStringLimit) {
    // The innermost text has 10 characters and each level multiplies that by ten. Six levels reach
    // 10,000,000 bytes, below the cap; the seventh would need 100,000,000, the size named in the
    // message. All ten would ask for 10^11 bytes.
    std::string text = "'aaaaaaaaaa'";
    for (int level = 0; level < 10; ++level)
        text = "stringreplace(" + text + ", 'a', 'aaaaaaaaaa', true, false)";
    // Confirms that the loop really nested the calls; a short text would make the test pass or
    // fail for the wrong reason.
    ASSERT_GT(text.size(), 400u);
    // The messages below spell the cap out as 67108864, so changing the constant means changing
    // them too.
    ASSERT_EQ(cMaxStringResult, size_t(64) << 20);
    EXPECT_THROW_MSG(Eval(text), EExprParser,
                     "String result of stringreplace is 100000000 bytes long, more than the "
                     "limit of 67108864 bytes");
    // One level less stays below the cap; ignoring case counts the same matches.
    EXPECT_EQ(Eval("length(stringreplace(stringreplace('aaaaaaaaaa', 'a', 'aaaaaaaaaa', true, "
                   "false), 'A', '" +
                   std::string(640, 'x') + "', true, true))"),
              "I:64000");
}

// Pins the exact edge of the cap. Two halves add up to the limit itself and are accepted, so the
// limit is inclusive; one more byte fails.
TEST_F(BuiltinsTest, ConcatenationStopsAtTheStringLimit) {
    parser.Identifiers().AddStringVariable("half", std::string(cMaxStringResult / 2, 'x'));
    EXPECT_EQ(Eval("length(half + half)"), "I:" + std::to_string(cMaxStringResult));
    EXPECT_THROW_MSG(Eval("half + half + 'x'"), EExprParser,
                     "String result of concatenation is 67108865 bytes long, more than the "
                     "limit of 67108864 bytes");
    // Only the first x is doubled, so the replacement is one byte longer than half and well below
    // the cap. The sum with the other half is one byte too long, so the error must come from the
    // concatenation.
    EXPECT_THROW_MSG(Eval("stringreplace(half, 'x', 'xx', false, false) + half"), EExprParser,
                     "String result of concatenation is 67108865 bytes long, more than the "
                     "limit of 67108864 bytes");
}

} // namespace
} // namespace qx::exprtest
