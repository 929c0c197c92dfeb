/*
 * Pins down the text helpers, the Base64 codec and the variant's conversions with small literal
 * cases. Failing input matters as much as good input here: bad integers throw with an exact
 * message, bad UTF-8 is repaired, and stray Base64 characters are skipped. The variant tests also
 * cover what a call leaves behind, in the variant itself or in a string passed for output.
 */
#include "core/base64.h"
#include "core/strutils.h"
#include "core/variant.h"

#include "core/exception.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

using namespace qx;

TEST(Strings, CaseAndSearch) {
    EXPECT_TRUE(SameText("DataBand", "DATABAND"));
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_EQ(Pos("b", "abcb"), 2u);
    // Positions count from 1 and 0 means not found. With a start of 3 the result is still counted
    // from the beginning of the string, giving 4.
    EXPECT_EQ(Pos("b", "abcb", 3), 4u);
    EXPECT_EQ(Pos("x", "abc"), 0u);
    EXPECT_EQ(StringReplace("[A] and [a]", "[a]", "1", rfReplaceAll | rfIgnoreCase), "1 and 1");
    EXPECT_EQ(StringReplace("aaa", "a", "b", 0), "baa");
    EXPECT_EQ(Trim("\t x \r\n"), "x");
}

TEST(Strings, IntegerConversion) {
    EXPECT_EQ(StrToInt("-42"), -42);
    EXPECT_EQ(StrToInt("$FF"), 255);
    EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
    // One more than the largest 32-bit integer must be refused, not wrapped to a negative number.
    EXPECT_THROW_MSG(StrToInt("2147483648"), EConvertError,
                     "'2147483648' is not a valid integer value");
    EXPECT_THROW_MSG(StrToInt("1x"), EConvertError, "'1x' is not a valid integer value");
    EXPECT_EQ(StrToIntDef("", 7), 7);
}

TEST(Strings, Utf8RoundTripAndRepair) {
    // The literal is split before the e because a hex escape takes every hex digit after it, and e
    // is one.
    const std::string text = "Gr\xC3\xBC\xC3\x9F"
                             "e \xF0\x9F\x98\x80";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    EXPECT_EQ(Utf8ToUtf16(text).size(), 8u); // the emoji takes a surrogate pair
    EXPECT_EQ(SanitizeUtf8("a\xFF"
                           "b\xC3"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    EXPECT_EQ(SanitizeUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD"); // overlong form
}

TEST(Base64, EncodesPaddedAndDecodesLeniently) {
    struct Case {
        const char *plain;
        const char *encoded;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plain);
        const std::string plain = c.plain;
        EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t *>(plain.data()), plain.size()),
                  c.encoded);
        const TBytes decoded = Base64Decode(c.encoded);
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), plain);
    }
    // Dropping the line break and the asterisk leaves Zm9vYmFy.
    const TBytes lenient = Base64Decode("Zm9v\r\nYm*Fy");
    EXPECT_EQ(std::string(lenient.begin(), lenient.end()), "foobar");
}

TEST(Variant, ConversionsBetweenTags) {
    EXPECT_EQ(TVariant(int32_t(5)).AsString(), "5");
    EXPECT_EQ(TVariant(2.5).AsString(), "2.5");
    // The raw currency value counts ten-thousandths, so 12500 is 1.25.
    EXPECT_EQ(TVariant(TCurrency{12500}).AsDouble(), 1.25);
    EXPECT_TRUE(TVariant("True").AsBoolean());
    EXPECT_EQ(TVariant("17").AsInt64(), 17);
    EXPECT_TRUE(TVariant().IsNull());
    EXPECT_EQ(TVariant().AsString(), "");
    EXPECT_THROW(TVariant().AsDouble(), EInvalidCast);
    EXPECT_THROW(TVariant("abc").AsDouble(), EConvertError);
}

TEST(Variant, TakeStringHandsOverTheHeldTextAndLeavesNull) {
    const std::string text = "a text too long for the string's own small buffer";
    TVariant held(text);
    EXPECT_EQ(held.TakeString(), text);
    EXPECT_TRUE(held.IsNull());
    // Values without text are not converted: 5 yields an empty string, not "5". The loop takes
    // copies because TakeString changes the variant and list elements are const.
    for (TVariant other : {TVariant(), TVariant(int32_t(5)), TVariant(2.5), TVariant(true)}) {
        EXPECT_EQ(other.TakeString(), "");
        EXPECT_TRUE(other.IsNull());
    }
}

TEST(Variant, AsStringIntoAStringReplacesItsText) {
    // The first value is null, so this text must be cleared, not kept.
    std::string out = "a longer text left from an earlier value";
    for (const TVariant &value : {TVariant(), TVariant(true), TVariant(int32_t(5)), TVariant(2.5),
                                  TVariant("short"), TVariant(TCurrency{12500})}) {
        value.AsString(out);
        EXPECT_EQ(out, value.AsString());
    }
}
