/*
 * Checks number and date text against literal tables, recorded texts and two references: printf,
 * and a digit-by-digit formatter written here. The random tests seed their generators with
 * constants, so every run covers the same values. They gather short decimals, neighbouring doubles
 * and raw bit patterns in one list, then compare each value under several precisions or patterns,
 * stopping at the first mismatch. Date values count days from 1899-12-30, with the time of day as
 * the fraction.
 */
#include "core/sysutils.h"

#include "core/exception.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace qx;

// Fifteen digits hide binary noise: 0.1 + 0.2 is stored slightly above 0.3 but prints as 0.3. A
// fifteen-digit integer is still written out while 1e15 takes an exponent, and at the small end
// 0.0001 stays plain while 0.00001 does not.
TEST(FloatText, GeneralFormUsesFifteenDigitsAndSwitchesToExponent) {
    struct Case {
        double value;
        const char *text;
    } cases[] = {
        {0, "0"},
        {1.5, "1.5"},
        {-2.25, "-2.25"},
        {0.1 + 0.2, "0.3"},
        {1e15, "1E15"},
        {123456789012345.0, "123456789012345"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.0 / 3, "0.333333333333333"},
        {1.5e100, "1.5E100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToStr(c.value), c.text);
    }
}

// The digits of the 'e' form are the value rounded to the precision, as printf rounds the exact
// binary value. Short decimals (prices, quantities), their neighbours one step away, and
// arbitrary doubles take different ways to those digits.
TEST(FloatText, DigitsAreTheExactValueRounded) {
    std::mt19937_64 random(20261221);
    std::vector<double> values;
    for (int i = 0; i < 20000; ++i) {
        // One to fifteen digits and up to nine decimals; the whole number stays below 1e15, which
        // a double holds exactly.
        const int digits = int(random() % 15) + 1;
        const int scale = int(random() % 10);
        const double whole = double(random() % uint64_t(std::pow(10.0, digits)));
        const double value = whole / std::pow(10.0, scale);
        values.insert(values.end(), {value, std::nextafter(value, 0.0),
                                     std::nextafter(value, HUGE_VAL), value * 7, -value});
        // Raw bits reach all magnitudes, including subnormals, but can also form NaN or infinity,
        // which are filtered out below.
        uint64_t bits = random();
        double any;
        std::memcpy(&any, &bits, sizeof any);
        if (std::isfinite(any))
            values.push_back(any);
    }
    // Exact halves at the fifteenth digit go to the even neighbour; 1e-8 and 1e15 bound the
    // integer path.
    for (double value :
         {0.125, 1.005, 2.675, 0.1 + 0.2, 1e15 - 1, 999999999999999.5, 5e-324, 1234567890123.125,
          1234567890123.375, 1e-8, std::nextafter(1e-8, 0.0), std::nextafter(1e15, 0.0)})
        values.push_back(value);
    for (double value : values)
        for (int precision : {2, 6, 15, 17}) {
            if (value == 0 && std::signbit(value))
                continue; // printed without its sign, unlike printf

            char reference[64];
            // printf counts the digits after the point, while the precision given to FloatToStrF
            // counts all significant digits, hence the minus one.
            std::snprintf(reference, sizeof reference, "%.*E", precision - 1, value);
            // printf writes the exponent with at least two digits, FloatToStrF with three.
            std::string expected = reference;
            // The exponent is cut off and written again with a sign and three digits, so 1.5E+00
            // becomes 1.5E+000.
            const size_t e = expected.find('E');
            const int exponent = std::atoi(expected.c_str() + e + 1);
            char tail[16];
            std::snprintf(tail, sizeof tail, "E%c%03d", exponent < 0 ? '-' : '+',
                          std::abs(exponent));
            expected = expected.substr(0, e) + tail;
            ASSERT_EQ(FloatToStrF(value, 'e', precision, 3), expected)
                << std::hexfloat << value << " precision " << precision;
        }
    // The general form, where printf's %g writes it without an exponent too.
    for (double value : values) {
        char reference[64];
        // %g turns to an exponent below 1e-4 or once the rounded value needs more than fifteen
        // integer digits. Those texts are skipped because its exponent is written differently, as
        // 1e-05 against 1E-5.
        std::snprintf(reference, sizeof reference, "%.15g", value);
        if (std::strchr(reference, 'e') == nullptr && !(value == 0 && std::signbit(value))) {
            ASSERT_EQ(FloatToStr(value), reference) << std::hexfloat << value;
        }
    }
}

TEST(FloatText, ExponentFormHasSeventeenDigits) {
    // A value that is not negative gets a blank in the sign's place, so texts of both signs line
    // up.
    EXPECT_EQ(FloatToStrExp(12), " 1.2000000000000000E+001");
    EXPECT_EQ(FloatToStrExp(-0.5), "-5.0000000000000000E-001");
    EXPECT_EQ(FloatToStrExp(0), " 0.0000000000000000E+000");
    EXPECT_EQ(FloatToStrF(1234.5, 'n', 15, 2), "1,234.50");
}

// 1.005 is stored slightly below that decimal, yet gives 1.01 because rounding starts from its
// fifteen-digit text. Sections separated by semicolons serve positive, negative and zero values:
// the negative one brings its own marks instead of a minus, and 0.001 takes the third because it
// rounds to zero under the first. A result that rounds to zero loses its sign, as -0.4 does.
TEST(FloatText, FormatFloatPatterns) {
    struct Case {
        const char *pattern;
        double value;
        const char *text;
    } cases[] = {
        {"0.00", 1.005, "1.01"},
        {"0.00", 2, "2.00"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#.##", 1.5, "1.5"},
        {"0.00;(0.00)", -3.5, "(3.50)"},
        {"0.00;(0.00);zero", 0.001, "zero"},
        {"000", 7, "007"},
        {"0.0E+00", 12345, "1.2E+04"},
        {"\"$\"0.00", 3.1, "$3.10"},
        {"0", -0.4, "0"},
        {"0.00", -1.239, "-1.24"},
    };
    // More patterns than are kept analysed, each followed by the first one again, and written
    // over a used string.
    std::string out = "previous text";
    for (int round = 0; round < 2; ++round)
        for (const Case &c : cases) {
            SCOPED_TRACE(c.pattern);
            EXPECT_EQ(FormatFloat(c.pattern, c.value), c.text);
            FormatFloat(cases[0].pattern, cases[0].value, out);
            EXPECT_EQ(out, cases[0].text);
        }
}

// Texts the pattern formatting wrote for these patterns and values (stored by their bits) before
// its fixed-point path was rewritten; every one must stay as it was.
TEST(FloatText, FormatFloatKeepsItsRecordedTexts) {
    std::ifstream file(std::string(QX_SOURCE_DIR) + "/tests/core/data/formatfloat_cases.tsv");
    ASSERT_TRUE(file.is_open());
    std::string line;
    std::string out;
    size_t cases = 0;
    while (std::getline(file, line)) {
        // Each line holds the pattern, the value's 64 bits in hex and the expected text, separated
        // by tabs. With no tab at all, tab1 + 1 wraps to 0 and the second search fails too, so the
        // one check on tab2 catches both kinds of malformed line.
        const size_t tab1 = line.find('\t');
        const size_t tab2 = line.find('\t', tab1 + 1);
        ASSERT_NE(tab2, std::string::npos) << line;
        const std::string pattern = line.substr(0, tab1);
        const double value =
            std::bit_cast<double>(std::stoull(line.substr(tab1 + 1, tab2 - tab1 - 1), nullptr, 16));
        FormatFloat(pattern, value, out);
        ASSERT_EQ(out, line.substr(tab2 + 1)) << pattern << " " << std::hexfloat << value;
        ++cases;
    }
    // Without this, an empty file would pass with nothing compared.
    ASSERT_GT(cases, 0u);
}

// Fixed-point patterns against a reference: printf's 15 significant digits (the exact binary
// value rounded), then half away from zero on those digits to the pattern's decimals.
struct FixedLayout {
    const char *pattern;
    // Least number of integer digits; shorter numbers are padded with zeros. At 0, a value below
    // one starts with the point.
    int intZeros;
    bool thousands;
    // Decimals written even when they are zero.
    int fracZeros;
    // Most decimals written, and so the place where rounding happens. For 0.0# the pair is 1 and
    // 2.
    int fracTotal;
};

// Builds the expected text from a decimal digit string and an exponent, so no binary arithmetic
// can disturb the rounding. The steps depend on their order: rounding may lengthen the number, and
// only the rounded digits tell whether the value counts as zero.
std::string ReferenceFixedText(double v, const FixedLayout &layout) {
    char printed[40];
    std::snprintf(printed, sizeof printed, "%.14e", std::fabs(v));
    // Joins the digit before the point with the fourteen after it. 1234.5 gives 123450000000000
    // with exponent 4.
    std::string digits = std::string(1, printed[0]) + std::string(printed + 2, 14);
    int exponent = std::atoi(std::strchr(printed, 'e') + 1) + 1; // value = 0.digits x 10^exponent
    if (v == 0)
        digits.clear();
    // Number of leading digits that survive. For 1.005 at two decimals it is 1 + 2 = 3, the next
    // digit is 5, and 100 becomes 101, read as 1.01. At 0 no digit survives but the first still
    // decides: 0.005 rounds up to 0.01.
    const int keep = exponent + layout.fracTotal;
    // The value is below a tenth of the last decimal place, so it cannot round up.
    if (keep < 0) {
        digits.clear();
    } else if (keep < int(digits.size())) {
        const bool up = digits[size_t(keep)] >= '5';
        digits.resize(size_t(keep));
        // Carries leftwards through nines. 9.99 at one decimal turns 99 into 00, then runs off the
        // front, where the inserted 1 and the larger exponent give 10.0.
        for (int i = keep - 1; up; --i) {
            if (i < 0) {
                digits.insert(digits.begin(), '1');
                ++exponent;
                break;
            }
            if (digits[size_t(i)] != '9') {
                ++digits[size_t(i)];
                break;
            }
            digits[size_t(i)] = '0';
        }
    }
    // True for an empty string as well. Zero arrives with exponent 1, which would put a digit
    // before the point even under #.##, so the exponent is reset; the sign is dropped at the end
    // for the same values.
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    if (zero)
        exponent = 0;
    // Places outside the stored digits read as zero: those before the first digit in 0.05, and
    // those after the fifteenth in very large numbers.
    auto digitAt = [&](int p) {
        return p >= 0 && p < int(digits.size()) ? digits[size_t(p)] : '0';
    };
    std::string whole;
    for (int p = 0; p < exponent; ++p)
        whole.push_back(digitAt(p));
    if (int(whole.size()) < layout.intZeros)
        whole.insert(0, size_t(layout.intZeros) - whole.size(), '0');
    // Commas go in from the right so that the positions still to come stay valid: 1234567 is cut
    // at 4, then at 1.
    if (layout.thousands)
        for (int at = int(whole.size()) - 3; at > 0; at -= 3)
            whole.insert(size_t(at), ",");
    std::string fraction;
    for (int i = 0; i < layout.fracTotal; ++i)
        fraction.push_back(digitAt(exponent + i));
    // Drops zeros only from the optional places, so under 0.0# the value 2 keeps one and reads
    // 2.0.
    while (int(fraction.size()) > layout.fracZeros && fraction.back() == '0')
        fraction.pop_back();
    return (v < 0 && !zero ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
}

TEST(FloatText, FixedPatternsRoundTheFifteenDigitValue) {
    const FixedLayout layouts[] = {
        {"0.00", 1, false, 2, 2},
        {"#,##0.00", 1, true, 2, 2},
        {"#.##", 0, false, 0, 2},
        {"0.0#", 1, false, 1, 2},
        {"000.000", 3, false, 3, 3},
        {"#,##0", 1, true, 0, 0},
        {"0", 1, false, 0, 0},
        {"#.0000", 0, false, 4, 4},
        {"0.##########", 1, false, 0, 10},
        {"#,##0.000000", 1, true, 6, 6},
        {"0.000000000000000000", 1, false, 18, 18},
    };
    std::mt19937_64 random(20261222);
    std::vector<double> values;
    for (int i = 0; i < 8000; ++i) {
        const int digits = int(random() % 16) + 1;
        const int scale = int(random() % 12);
        const double whole = double(random() % uint64_t(std::pow(10.0, digits)));
        const double value = whole / std::pow(10.0, scale);
        // Halves at the pattern's last decimal, and their neighbours.
        const double half = (std::floor(value) * 1000 + 5) / 10000;
        // A value of 12.7 makes half 12005 / 10000 = 1.2005, a tie at three decimals. Its lower
        // neighbour has the same fifteen digits, so it must round up as well.
        values.insert(values.end(), {value, -value, std::nextafter(value, HUGE_VAL), value * 7,
                                     half, std::nextafter(half, 0.0), value * 1e-9});
        const uint64_t bits = random();
        const double any = std::bit_cast<double>(bits);
        if (std::isfinite(any))
            values.push_back(any);
    }
    for (double value : {1e-8, std::nextafter(1e-8, 0.0), std::nextafter(1e15, 0.0), 1e15,
                         999999999999999.5, 0.0049999999999999999, 0.005, 5e-324})
        values.push_back(value);
    std::string out;
    for (const FixedLayout &layout : layouts)
        for (double value : values) {
            FormatFloat(layout.pattern, value, out);
            ASSERT_EQ(out, ReferenceFixedText(value, layout))
                << layout.pattern << " " << std::hexfloat << value;
        }
}

TEST(FloatText, StrToFloatAcceptsPlainNumbersOnly) {
    // Surrounding blanks are accepted, but trailing letters, empty text and a decimal comma are
    // errors.
    EXPECT_DOUBLE_EQ(StrToFloat(" 12.5 "), 12.5);
    EXPECT_DOUBLE_EQ(StrToFloat("-1e3"), -1000);
    EXPECT_THROW_MSG(StrToFloat("12a"), EConvertError, "'12a' is not a valid floating point value");
    EXPECT_THROW(StrToFloat(""), EConvertError);
    EXPECT_THROW(StrToFloat("1,5"), EConvertError);
}

TEST(Currency, TextHasAtMostFourDecimals) {
    EXPECT_EQ(CurrToStr(TCurrency{15000}), "1.5");
    EXPECT_EQ(CurrToStr(TCurrency{-12345}), "-1.2345");
    EXPECT_EQ(CurrToStr(TCurrency{20000}), "2");
    // 3.14159 is 31415.9 ten-thousandths, which rounds to 31416.
    EXPECT_EQ(StrToCurr("3.14159").Value, 31416);
}

// Doubles beyond the currency range saturate at its ends; NaN gives zero.
TEST(Currency, FromDoubleSaturates) {
    constexpr int64_t maxRaw = std::numeric_limits<int64_t>::max();
    constexpr int64_t minRaw = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(TCurrency::FromDouble(1.23456).Value, 12346);
    EXPECT_EQ(TCurrency::FromDouble(-0.00005).Value, 0); // half to even
    EXPECT_EQ(TCurrency::FromDouble(std::nan("")).Value, 0);
    EXPECT_EQ(TCurrency::FromDouble(1e300).Value, maxRaw);
    EXPECT_EQ(TCurrency::FromDouble(-1e300).Value, minRaw);
    EXPECT_EQ(StrToCurr("922337203685477.5807").Value, maxRaw);
    EXPECT_EQ(StrToCurr("-922337203685477.5807").Value, minRaw); // the nearest double
}

TEST(Dates, EncodeDecodeAndWeekday) {
    // Day 0 is 1899-12-30, and earlier dates are negative.
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(EncodeDate(2024, 1, 31), 45322);
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 29), -1);
    int y, m, d;
    DecodeDate(45322.75, y, m, d);
    // Packing the three parts into one number checks them together: 2024, 1 and 31 make 20240131.
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240131);
    int hh, nn, ss, ms;
    DecodeTime(45322.75, hh, nn, ss, ms);
    // The fraction 0.75 is three quarters of a day, 18 hours.
    EXPECT_EQ(hh, 18);
    EXPECT_EQ(DayOfWeek(0), 7);                       // Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 1, 31)), 4); // Wednesday
    EXPECT_THROW_MSG(EncodeDate(2023, 2, 29), EConvertError, "Invalid argument to date encode");
    EXPECT_THROW_MSG(EncodeTime(24, 0, 0, 0), EConvertError, "Invalid argument to time encode");
}

// Stored date-times can hold any double: NaN reads as day 0, huge values as a date far in the
// future or past (the day count saturates instead of overflowing).
TEST(Dates, ValuesBeyondTheCalendarDecodeWithoutOverflow) {
    int y, m, d;
    DecodeDate(std::nan(""), y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991230);
    const double inf = std::numeric_limits<double>::infinity();
    for (double huge : {3.4e43, -3.4e43, 1e300, -1e300, inf, -inf}) {
        SCOPED_TRACE(huge);
        DecodeDate(huge, y, m, d);
        EXPECT_TRUE(huge > 0 ? y > 9999 : y < 1) << y;
        EXPECT_TRUE(m >= 1 && m <= 12 && d >= 1 && d <= 31) << m << "/" << d;
        // A plain C++ remainder of a negative day number is negative or zero, so the lower bound
        // matters for dates before day 0.
        const int dow = DayOfWeek(huge);
        EXPECT_TRUE(dow >= 1 && dow <= 7) << dow;
        EXPECT_FALSE(FormatDateTime("yyyy-mm-dd hh:nn", huge).empty());
    }
}

TEST(Dates, FormatDateTimePatterns) {
    // In the patterns below, mm is the month except after an hour, where it means minutes: 03 in
    // yyyy-mm-dd but 07 in h:mm. The slash comes out as the date separator, a dash here, and
    // quoted text is copied as it stands.
    const TDateTime t = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
    struct Case {
        const char *pattern;
        const char *text;
    } cases[] = {
        {"yyyy-mm-dd", "2024-03-05"},
        {"d/m/yy", "5-3-24"},
        {"dddd, mmmm d", "Tuesday, March 5"},
        {"ddd mmm", "Tue Mar"},
        {"hh:nn:ss.zzz", "14:07:09.045"},
        {"h:mm am/pm", "2:07 pm"},
        {"yyyymmdd\"T\"hhnnss", "20240305T140709"},
        {"c", "2024-03-05 14:07:09"},
        {"cccc", "2024-03-05 14:07:09"},
        {"'at' t", "at 14:07"},
        {"hh:mm", "14:07"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(FormatDateTime(c.pattern, t), c.text);
    }
}

TEST(Dates, ParsingDatesAndTimes) {
    EXPECT_DOUBLE_EQ(StrToDate("2024-01-31"), EncodeDate(2024, 1, 31));
    // Half a day plus 30 of its 1440 minutes is 12:30.
    EXPECT_DOUBLE_EQ(StrToDateTime("2024-01-31 12:30:00"),
                     EncodeDate(2024, 1, 31) + 0.5 + 30.0 / 1440);
    EXPECT_DOUBLE_EQ(StrToTime("2:00 PM"), 14.0 / 24);
    EXPECT_THROW_MSG(StrToDate("2024-13-01"), EConvertError, "'2024-13-01' is not a valid date");
}
