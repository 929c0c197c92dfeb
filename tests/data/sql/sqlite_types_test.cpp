// Declared SQLite types to field types, and SQLite's date conventions to date-times.
#include "data/sqlite/sqlitetypes.h"

#include "core/sysutils.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace qx::sqlite {
namespace {

// Names match by substring and without regard to case, so the order of the rules decides: SMALLINT
// and INT2 have to be caught before the general INT rule turns them into ftLargeint. An empty
// declaration gives no type at all, while MONEY, which fits none of the other names here, still
// gives ftFloat.
TEST(SQLiteTypes, DeclaredTypesFollowTheAffinityRules) {
    const struct {
        const char *Declared;
        std::optional<TFieldType> Type;
    } cases[] = {
        {"", std::nullopt},
        {"INTEGER", TFieldType::ftLargeint},
        {"bigint", TFieldType::ftLargeint},
        {"UNSIGNED BIG INT", TFieldType::ftLargeint},
        {"INT8", TFieldType::ftLargeint},
        {"SMALLINT", TFieldType::ftInteger},
        {"tinyint", TFieldType::ftInteger},
        {"MEDIUMINT", TFieldType::ftInteger},
        {"INT2", TFieldType::ftInteger},
        {"POINT", TFieldType::ftLargeint}, // "INT" inside, as SQLite reads it
        {"VARCHAR(40)", TFieldType::ftString},
        {"NATIVE CHARACTER(70)", TFieldType::ftString},
        {"CLOB", TFieldType::ftString},
        {"text", TFieldType::ftString},
        {"BLOB", TFieldType::ftBlob},
        {"REAL", TFieldType::ftFloat},
        {"FLOAT", TFieldType::ftFloat},
        {"DOUBLE PRECISION", TFieldType::ftFloat},
        {"NUMERIC(12,2)", TFieldType::ftFloat},
        {"DECIMAL(10,5)", TFieldType::ftFloat},
        {"BOOLEAN", TFieldType::ftBoolean},
        {"DATE", TFieldType::ftDate},
        {"DATETIME", TFieldType::ftDateTime},
        {"TIMESTAMP", TFieldType::ftDateTime},
        {"TIME", TFieldType::ftTime},
        {"DATETEXT", TFieldType::ftString}, // text affinity comes first
        {"MONEY", TFieldType::ftFloat},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FieldTypeOfDeclared(c.Declared), c.Type) << c.Declared;
}

TEST(SQLiteTypes, DeclaredLengthAndStorageClasses) {
    // The length is the first number in the parentheses, so the scale of NUMERIC(12, 2) is ignored
    // and a blank before the bracket does no harm. No brackets, or a number too large for a 32-bit
    // int such as 99999999999, gives 0.
    EXPECT_EQ(DeclaredLength("VARCHAR(40)"), 40);
    EXPECT_EQ(DeclaredLength("CHAR (8)"), 8);
    EXPECT_EQ(DeclaredLength("NUMERIC(12, 2)"), 12);
    EXPECT_EQ(DeclaredLength("TEXT"), 0);
    EXPECT_EQ(DeclaredLength("VARCHAR(99999999999)"), 0);
    EXPECT_EQ(FieldTypeOfStorage(SQLITE_INTEGER), TFieldType::ftLargeint);
    EXPECT_EQ(FieldTypeOfStorage(SQLITE_FLOAT), TFieldType::ftFloat);
    EXPECT_EQ(FieldTypeOfStorage(SQLITE_TEXT), TFieldType::ftString);
    EXPECT_EQ(FieldTypeOfStorage(SQLITE_BLOB), TFieldType::ftBlob);
    // A NULL value says nothing about its column, and text is the type given for it.
    EXPECT_EQ(FieldTypeOfStorage(SQLITE_NULL), TFieldType::ftString);
}

TEST(SQLiteTypes, IsoTextReadsAsSQLiteWritesIt) {
    const TDateTime day = EncodeDate(2024, 1, 31);
    // Parts must have their full two digits, and a zone other than Z is refused. Fraction digits
    // past milliseconds are cut, so .123456 reads as 123 ms. Before day zero the time counts away
    // from zero: 1899-12-29 is day -1, and 06:00 on it is -1 - 0.25 = -1.25, not -0.75.
    const struct {
        const char *Text;
        std::optional<TDateTime> Value;
    } cases[] = {
        {"2024-01-31", day},
        {"2024-01-31 12:30", day + EncodeTime(12, 30, 0, 0)},
        {"2024-01-31 12:30:15", day + EncodeTime(12, 30, 15, 0)},
        {"2024-01-31T12:30:15.25", day + EncodeTime(12, 30, 15, 250)},
        {"2024-01-31 12:30:15.123456", day + EncodeTime(12, 30, 15, 123)},
        {"2024-01-31Z", day},
        {"2024-01-31 08:00:00Z", day + EncodeTime(8, 0, 0, 0)},
        {"06:00", EncodeTime(6, 0, 0, 0)},
        {"1899-12-29 06:00", -1.25},
        {"2024-02-30", std::nullopt},
        {"2024-1-31", std::nullopt},
        {"2024-01-31 25:00", std::nullopt},
        {"2024-01-31 12:30:15.", std::nullopt},
        {"2024-01-31 12:30+02:00", std::nullopt},
        {"2024-01-31x", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<TDateTime> value = ParseIsoDateTime(c.Text);
        // Stops the test before either optional is read when one side is empty. The tolerance
        // below, 1e-9 of a day, is about 0.09 ms, tight enough to notice a wrong millisecond.
        ASSERT_EQ(value.has_value(), c.Value.has_value()) << c.Text;
        if (value) {
            EXPECT_NEAR(*value, *c.Value, 1e-9) << c.Text;
        }
    }
}

TEST(SQLiteTypes, NumbersAreJulianDaysOrUnixTimeAndParametersIsoText) {
    // Julian days begin at noon, so a midnight ends in .5 and day zero is 2415018.5.
    EXPECT_DOUBLE_EQ(DateTimeOfJulianDay(2460340.5), EncodeDate(2024, 1, 31));
    EXPECT_DOUBLE_EQ(DateTimeOfJulianDay(2415019.0), 0.5); // noon of 1899-12-30
    EXPECT_DOUBLE_EQ(DateTimeOfUnixTime(0), EncodeDate(1970, 1, 1));
    // 1706704215 is 19753 whole days of 86400 seconds plus 45015 seconds, which is 12:30:15.
    EXPECT_NEAR(DateTimeOfUnixTime(1706704215), EncodeDate(2024, 1, 31) + EncodeTime(12, 30, 15, 0),
                1e-9);
    const TDateTime day = EncodeDate(2024, 1, 31);
    // The text is only as long as the value needs: midnight drops the time, and milliseconds
    // appear, padded to three digits, when they are not zero.
    EXPECT_EQ(IsoDateTimeText(day), "2024-01-31");
    EXPECT_EQ(IsoDateTimeText(day + EncodeTime(12, 30, 15, 0)), "2024-01-31 12:30:15");
    EXPECT_EQ(IsoDateTimeText(day + EncodeTime(0, 0, 0, 5)), "2024-01-31 00:00:00.005");
}

} // namespace
} // namespace qx::sqlite
