// The text forms of PostgreSQL values decoded into tagged values, and parameters' text forms.
#include "core/sysutils.h"
#include "data/postgres/pgvalues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qx {
namespace {

// One text as the server would send it. Fits is the expected result of DecodePGValue, and Value is
// compared only when Fits is true.
struct TDecodeCase {
    TPGValueKind Kind;
    const char *Text;
    bool Fits;
    TVariant Value;
};

TEST(PGValues, DecodesTheServersTextForms) {
    const TDateTime leapDay = EncodeDate(2024, 2, 29);
    // Currency keeps four decimals and is refused, not rounded, at a fifth. There is no year zero,
    // so 0001-12-31 BC is day -693594, just before 0001-01-01 at -693593. A zone offset does not
    // shift the time: 18:00:00.5+05:30 stays 18:00:00.5. Before 1899-12-30 the time adds to the
    // magnitude, so 18:00 one day earlier is -1.75. Bytes need the \x prefix and an even number of
    // hex digits, in either case.
    const std::vector<TDecodeCase> cases = {
        {TPGValueKind::Integer, "-2147483648", true, TVariant(int32_t(-2147483648LL))},
        {TPGValueKind::Integer, "2147483648", false, TVariant()},
        {TPGValueKind::LargeInt, "9223372036854775807", true,
         TVariant(int64_t(9223372036854775807LL))},
        {TPGValueKind::Currency, "-0.5", true, TVariant(TCurrency::FromRaw(-5000))},
        {TPGValueKind::Currency, "12.3456", true, TVariant(TCurrency::FromRaw(123456))},
        {TPGValueKind::Currency, "7", true, TVariant(TCurrency::FromRaw(70000))},
        {TPGValueKind::Currency, "NaN", false, TVariant()},
        {TPGValueKind::Currency, "Infinity", false, TVariant()},
        {TPGValueKind::Currency, "1.23456", false, TVariant()},
        {TPGValueKind::Float, "1e+300", true, TVariant(1e300)},
        {TPGValueKind::Float, "-0.125", true, TVariant(-0.125)},
        {TPGValueKind::Boolean, "t", true, TVariant(true)},
        {TPGValueKind::Boolean, "f", true, TVariant(false)},
        {TPGValueKind::Date, "2024-02-29", true, TVariant::DateTime(leapDay)},
        {TPGValueKind::Date, "1899-12-30", true, TVariant::DateTime(0)},
        {TPGValueKind::Date, "0001-01-01", true, TVariant::DateTime(-693593)},
        {TPGValueKind::Date, "0001-12-31 BC", true, TVariant::DateTime(-693594)},
        {TPGValueKind::Date, "12345-01-01", true, TVariant::DateTime(3814960)},
        {TPGValueKind::Date, "infinity", false, TVariant()},
        {TPGValueKind::Date, "2024-13-01", false, TVariant()},
        {TPGValueKind::DateTime, "2024-02-29 18:00:00", true, TVariant::DateTime(leapDay + 0.75)},
        {TPGValueKind::DateTime, "2024-02-29 18:00:00.5+05:30", true,
         TVariant::DateTime(leapDay + 0.75 + 0.5 / 86400)},
        {TPGValueKind::DateTime, "1899-12-29 18:00:00", true, TVariant::DateTime(-1.75)},
        {TPGValueKind::DateTime, "2024-02-29", false, TVariant()},
        {TPGValueKind::DateTime, "-infinity", false, TVariant()},
        {TPGValueKind::Bytes, "\\x00fF", true, TVariant(TBytes{0x00, 0xff})},
        {TPGValueKind::Bytes, "\\x0", false, TVariant()},
        {TPGValueKind::Bytes, "abc", false, TVariant()},
    };
    for (const TDecodeCase &c : cases) {
        TVariant value;
        EXPECT_EQ(DecodePGValue(c.Kind, c.Text, value), c.Fits) << c.Text;
        if (c.Fits) {
            EXPECT_EQ(value, c.Value) << c.Text << " gave " << value.AsString();
        }
    }
}

// The same words that a currency refuses are valid for a float. NaN does not equal itself, so the
// test asks whether the result is finite instead of comparing values.
TEST(PGValues, NotANumberAndInfinitiesAreFloats) {
    for (const char *text : {"NaN", "Infinity", "-Infinity"}) {
        TVariant value;
        ASSERT_TRUE(DecodePGValue(TPGValueKind::Float, text, value)) << text;
        EXPECT_FALSE(std::isfinite(value.AsDouble())) << text;
    }
}

// A date-time at midnight is written as a bare date, any other with three digits of milliseconds,
// so 20 ms becomes .020. Currency is written from its raw count: -123456 gives -12.3456. The quote
// in the last text is not doubled, since the value is bound and not pasted into SQL.
TEST(PGValues, ParameterTexts) {
    const std::vector<std::pair<TVariant, std::string>> cases = {
        {TVariant(true), "true"},
        {TVariant(0.1), "0.1"},
        {TVariant(TCurrency::FromRaw(-123456)), "-12.3456"},
        {TVariant::DateTime(EncodeDate(2023, 7, 4)), "2023-07-04"},
        {TVariant::DateTime(EncodeDate(2023, 7, 4) + EncodeTime(9, 5, 3, 20)),
         "2023-07-04 09:05:03.020"},
        {TVariant(TBytes{0x0a, 0xff}), "\\x0aff"},
        {TVariant("it's"), "it's"},
    };
    for (const auto &[value, text] : cases)
        EXPECT_EQ(PGParamText(value), text);
}

} // namespace
} // namespace qx
