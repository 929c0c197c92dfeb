// Cell text forms and the type a column of cells is given.
#include "data/csv/csvvalues.h"

#include "core/sysutils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace qx {
namespace {

// A column gets the narrowest type that fits all its cells. Empty cells do not count against a
// type, and a column with nothing but empty cells is a string. Integers widen to largeint or float
// and dates to date-time, while other mixtures, such as a boolean with a number, fall back to
// string. A number with a superfluous leading zero, such as 007, is text, so that its zeros are
// not lost.
TEST(CSVValues, ColumnInference) {
    using T = TFieldType;
    const struct {
        std::vector<std::string> Cells;
        TFieldType Type;
        // The longest run of digits after the point, whatever the exponent: 1.5E-3 counts as one
        // digit, so 0.75 sets the 2 in its column.
        int Decimals;
        // Counted in characters, not bytes: "Zoë" is 3 although it takes four bytes in UTF-8. The
        // sign counts as well, so -2147483648 is 11.
        int64_t MaxLength;
    } cases[] = {
        {{"1", "-22", "", "+3"}, T::ftInteger, 0, 3},
        {{"2147483647", "-2147483648"}, T::ftInteger, 0, 11},
        {{"1", "2147483648"}, T::ftLargeint, 0, 10},
        {{"9223372036854775807", "-9223372036854775808"}, T::ftLargeint, 0, 20},
        {{"1", "9223372036854775808"}, T::ftString, 0, 19}, // beyond 64 bits: text
        {{"1", "2.5", "-0.125", "3e2"}, T::ftFloat, 3, 6},
        {{".5", "0.75", "1.5E-3"}, T::ftFloat, 2, 6},
        {{"007", "12"}, T::ftString, 0, 3},
        {{"01.5"}, T::ftString, 0, 4},
        {{"0", "-0", "0.5"}, T::ftFloat, 1, 3},
        {{"inf"}, T::ftString, 0, 3},
        {{"2024-02-29", ""}, T::ftDate, 0, 10},
        {{"2024-02-29", "2024-03-01T10:00"}, T::ftDateTime, 0, 16},
        {{"2024-03-01 10:00:05.5"}, T::ftDateTime, 0, 21},
        {{"2023-02-29"}, T::ftString, 0, 10},
        {{"2024-01-01T24:00"}, T::ftString, 0, 16},
        {{"2024-01-01T10:00Z"}, T::ftString, 0, 17},
        {{"true", "FALSE", "True"}, T::ftBoolean, 0, 5},
        {{"true", "1"}, T::ftString, 0, 4},
        {{"1", "2024-01-01"}, T::ftString, 0, 10},
        {{"yes"}, T::ftString, 0, 3},
        {{"Zoë", "ab"}, T::ftString, 0, 3},
        {{"12", "Jürgen"}, T::ftString, 0, 6},
        {{"", ""}, T::ftString, 0, 0},
        // Cells after the first of their kind, some only the full parsers know.
        {{"5", "+7", "-0", "123456789", "1234567890"}, T::ftInteger, 0, 10},
        {{"12", "00"}, T::ftString, 0, 2},
        {{"12", "-2147483649"}, T::ftLargeint, 0, 11},
        {{"1.5", "-.5", "5.", "+2.25", "1e3"}, T::ftFloat, 2, 5},
        {{"1.5", "00.5"}, T::ftString, 0, 4},
        {{"1.5", "1234567890123456789.5"}, T::ftFloat, 1, 21},
        {{"0.5", "123456789012345678901"}, T::ftString, 0, 21},
        {{"2024-02-29", "2023-02-29"}, T::ftString, 0, 10},
        {{"true", "False", "TRUE", "fals"}, T::ftString, 0, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Cells));
        TCSVColumnGuess guess;
        for (const std::string &cell : c.Cells)
            guess.Add(cell);
        EXPECT_EQ(guess.Type(), c.Type);
        // Only a float column has a meaningful number of decimals; the 0 in the other rows is a
        // filler.
        if (c.Type == TFieldType::ftFloat) {
            EXPECT_EQ(guess.Decimals(), c.Decimals);
        }
        EXPECT_EQ(guess.MaxLength(), c.MaxLength);
        // Cells guessed apart (as chunks of a file are) and merged, either way round.
        for (size_t cut = 0; cut <= c.Cells.size(); ++cut) {
            // The cut runs from 0 to the number of cells, so at either end one guess has seen no
            // cell at all, and merging it must change nothing.
            TCSVColumnGuess head, tail;
            for (size_t i = 0; i < c.Cells.size(); ++i)
                (i < cut ? head : tail).Add(c.Cells[i]);
            // Both merges need their operands as first guessed. Merging into a copy of the tail,
            // before the head is changed, keeps either result from including cells that were
            // already merged.
            TCSVColumnGuess tailFirst = tail;
            tailFirst.Merge(head);
            head.Merge(tail);
            for (const TCSVColumnGuess *merged : {&head, &tailFirst}) {
                SCOPED_TRACE(cut);
                EXPECT_EQ(merged->Type(), c.Type);
                if (c.Type == TFieldType::ftFloat) {
                    EXPECT_EQ(merged->Decimals(), c.Decimals);
                }
                EXPECT_EQ(merged->MaxLength(), c.MaxLength);
            }
        }
    }
}

TEST(CSVValues, DecodedValues) {
    int64_t integer = 0;
    // The parser takes leading zeros that column inference treats as text: it answers whether the
    // cell can be read as an integer, not whether the column should be one.
    EXPECT_TRUE(ParseCSVInteger("+0042", integer));
    EXPECT_EQ(integer, 42);
    EXPECT_FALSE(ParseCSVInteger("+-1", integer));
    // The whole cell has to be a number; a trailing space is not skipped.
    EXPECT_FALSE(ParseCSVInteger("1 ", integer));

    double number = 0;
    int decimals = 0;
    EXPECT_TRUE(ParseCSVFloat("-1234.5678", number, decimals));
    EXPECT_EQ(number, -1234.5678);
    EXPECT_EQ(decimals, 4);
    EXPECT_TRUE(ParseCSVFloat("2.5e-3", number, decimals));
    EXPECT_EQ(number, 0.0025);
    for (const char *bad : {"1,5", "1e", "e5", ".", "1.2.3", "1e999", "0x10", "nan", ""})
        EXPECT_FALSE(ParseCSVFloat(bad, number, decimals)) << bad;
    // Past 19 digits, or a fraction past 22, the shortcut division would round wrongly.
    for (const char *text : {"12345678901234567890.5", "0000000000000000000001.25",
                             "9007199254740993", "-0.00000000000000000000000123", "1234567.125"}) {
        EXPECT_TRUE(ParseCSVFloat(text, number, decimals)) << text;
        // The C library's conversion serves as the reference, compared exactly. For example,
        // 9007199254740993 is 2^53 + 1, which no double can hold, so the parser must round it to
        // the same neighbour as strtod.
        EXPECT_EQ(number, std::strtod(text, nullptr)) << text;
    }

    TDateTime when = 0;
    // This is day 0 of TDateTime, so the value is exactly zero.
    EXPECT_TRUE(ParseCSVDate("1899-12-30", when));
    EXPECT_EQ(when, 0.0);
    EXPECT_TRUE(ParseCSVDateTime("2024-02-29T06:00:00.5", when));
    // The whole part is the day and the fraction the share of 86400 seconds, half a second
    // included.
    EXPECT_DOUBLE_EQ(when, EncodeDate(2024, 2, 29) + (6 * 3600 + 0.5) / 86400);
    // The date is day -1 and six hours are 0.25 of a day. The fraction is taken away from the
    // negative day, giving -1.25 and not -0.75.
    EXPECT_TRUE(ParseCSVDateTime("1899-12-29 06:00", when));
    EXPECT_DOUBLE_EQ(when, -1.25); // before the epoch the time of day stays a positive part
    EXPECT_FALSE(ParseCSVDateTime("2024-02-29", when));
    // Joining the two calls with "or" means that a text passes only when both parsers refuse it.
    for (const char *bad :
         {"2024-2-29", "2024-02-30", "0000-01-01", "2024-02-29T12", "2024-02-29T12:60",
          "2024-02-29T12:00:61", "2024-02-29T12:00:00.", "2024-02-29X12:00"})
        EXPECT_FALSE(ParseCSVDateTime(bad, when) || ParseCSVDate(bad, when)) << bad;

    bool flag = false;
    EXPECT_TRUE(ParseCSVBoolean("TRUE", flag));
    EXPECT_TRUE(flag);
    EXPECT_TRUE(ParseCSVBoolean("False", flag));
    EXPECT_FALSE(flag);
    for (const char *word : {"tRuE", "trUE", "fALSE", "falsE"}) {
        // The flag starts as the opposite of the expected value, so a parser that returned true
        // without storing a result would be caught.
        flag = word[0] == 'f';
        EXPECT_TRUE(ParseCSVBoolean(word, flag)) << word;
        EXPECT_EQ(flag, word[0] == 't') << word;
    }
    // Some of these differ from a right letter only in bits other than the case bit: '4' is 't'
    // less 0x40, and \x12 is 'r' less 0x60. A comparison that ignores more than the case bit would
    // accept them.
    for (const char *bad : {"1", "tru", "truee", "trum", "4rue", "t\x12ue", "fals", "falsf",
                            "fa\x0cse", "false ", " true", "yes", ""})
        EXPECT_FALSE(ParseCSVBoolean(bad, flag)) << bad;
}

TEST(CSVValues, RecordCellsDecodedByColumn) {
    using T = TFieldType;
    const std::vector<TFieldType> types = {T::ftInteger, T::ftString, T::ftFloat, T::ftBoolean};
    // Only the string column has a limit, of 3 characters; the zeros belong to types without a
    // size.
    const std::vector<int> sizes = {0, 3, 0, 0};
    const struct {
        std::string Text;
        // Offsets just past each cell's last character; the next cell starts one further on, after
        // the comma. In "7,abc,2.5,true" the text abc spans 2 to 5 and 2.5 spans 6 to 9.
        std::vector<uint32_t> Ends;
        // The index of the first cell that cannot be decoded, or -1 when all fit.
        int Failed;
    } cases[] = {
        {"7,abc,2.5,true", {1, 5, 9, 14}, -1},
        {",,,", {0, 1, 2, 3}, -1},              // empty cells are nulls in every type
        {"7,abcd,2.5,true", {1, 6, 10, 15}, 1}, // longer than the size
        {"7,ab,2.5,yes", {1, 4, 8, 12}, 3},
        {"x,ab,z,yes", {1, 4, 6, 10}, 0}, // the first cell that does not fit
    };
    for (const auto &c : cases) {
        // Filled with -1 so that the zeros expected for null cells must have been written by the
        // decoder.
        std::vector<int64_t> bits(types.size(), -1);
        EXPECT_EQ(DecodeCSVCells(c.Text.data(), c.Ends.data(), types.size(), types.data(),
                                 sizes.data(), bits.data()),
                  c.Failed)
            << c.Text;
        if (c.Failed < 0 && c.Text[0] == '7') {
            double amount;
            // A float cell is stored as the bit pattern of its double, so it is copied back and
            // not converted.
            std::memcpy(&amount, &bits[2], sizeof(amount));
            EXPECT_EQ(bits[0], 7);
            EXPECT_EQ(amount, 2.5);
            EXPECT_EQ(bits[3], 1);
        } else if (c.Failed < 0) {
            EXPECT_EQ(bits, std::vector<int64_t>(types.size(), 0)) << c.Text;
        }
    }
}

} // namespace
} // namespace qx
