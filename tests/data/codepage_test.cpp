#include "core/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx {
namespace {

TEST(CodePage, HostCodePages) {
    EXPECT_EQ(GetACP(), 65001);
    EXPECT_EQ(GetOEMCP(), 437);
    EXPECT_TRUE(IsCodePageInstalled(1252));
    EXPECT_TRUE(IsCodePageInstalled(866));
    EXPECT_FALSE(IsCodePageInstalled(620));
    EXPECT_FALSE(IsCodePageInstalled(0));
}

// ASCII runs are skipped eight bytes at a time: a sequence after runs of every length around
// that must still be judged.
TEST(CodePage, WellFormedUtf8AndAsciiAfterAsciiRunsOfAnyLength) {
    const struct {
        const char *Bytes;
        bool WellFormed;
    } sequences[] = {{"\xC3\xA9", true},  {"\xF0\x9F\x98\x80", true},
                     {"\xC0\x80", false}, {"\xED\xA0\x80", false},
                     {"\x80", false},     {"\xF4\x90\x80\x80", false}};
    for (size_t length = 0; length <= 17; ++length) {
        const std::string run(length, 'a');
        EXPECT_TRUE(IsAsciiText(run));
        EXPECT_TRUE(IsWellFormedUtf8(run));
        for (const auto &sequence : sequences)
            for (const std::string &text : {run + sequence.Bytes, run + sequence.Bytes + run}) {
                SCOPED_TRACE(testing::PrintToString(text));
                EXPECT_FALSE(IsAsciiText(text));
                EXPECT_EQ(IsWellFormedUtf8(text), sequence.WellFormed);
            }
        EXPECT_FALSE(IsWellFormedUtf8(run + "\xE2\x82")); // cut at the end
    }
}

TEST(CodePage, DecodesToUtf8WithReplacementForBadBytes) {
    struct Case {
        int CodePage;
        std::string Bytes, Utf8;
    } cases[] = {
        {1252, "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {437, "\x82\xE1", "\xC3\xA9\xC3\x9F"},
        {866, "\x80\xAF", "\xD0\x90\xD0\xBF"},
        {1251, "\xC0", "\xD0\x90"},
        {936, "\xC4\xE3", "\xE4\xBD\xA0"},
        {936, "ok\xC4", "ok\xEF\xBF\xBD"}, // cut multibyte character
        {65001,
         "a\xFF"
         "b\xC3\xA9",
         "a\xEF\xBF\xBD"
         "b\xC3\xA9"},                     // invalid UTF-8
        {620, "ab\xA5", "ab\xEF\xBF\xBD"}, // no converter: ASCII only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.CodePage);
        EXPECT_EQ(CodePageToUtf8(c.CodePage, c.Bytes), c.Utf8);
    }
    EXPECT_EQ(CodePageToUtf16(1252, "A\x80"), u"A\u20AC");
}

TEST(CodePage, EncodesAndConvertsBetweenCodePages) {
    EXPECT_EQ(Utf8ToCodePage(1252, "\xE2\x82\xAC"), "\x80");
    EXPECT_EQ(Utf8ToCodePage(437, "x\xE2\x82\xAC"), "x?");
    EXPECT_EQ(Utf16ToCodePage(866, u"\u0410"), "\x80");
    EXPECT_EQ(ConvertCodePage(437, 1252, "\x82"), "\xE9");
    EXPECT_EQ(OemToAnsi("\x82"), "\xC3\xA9");
    EXPECT_EQ(AnsiToOem("\xC3\xA9"), "\x82");
    EXPECT_EQ(CodePageCharset(1252), "CP1252");
    EXPECT_EQ(CodePageCharset(12345), "");
}

// The direct single-byte to UTF-8 conversion against the route through UTF-16, over every
// byte alone and over text mixing ASCII runs longer than eight bytes with other bytes.
TEST(CodePage, DirectUtf8ConversionMatchesTheRouteThroughUtf16) {
    std::string mixed;
    for (int i = 0; i < 600; ++i)
        mixed += i % 23 == 0 ? char(0x80 + i % 128) : char('a' + i % 26);
    for (int codePage :
         {437, 850, 852, 866, 1250, 1251, 1252, 1253, 1254, 1257, 10000, 20127, 28591, 28605}) {
        SCOPED_TRACE(codePage);
        std::vector<std::string> texts = {"", mixed, mixed.substr(3, 17)};
        for (int b = 0; b < 256; ++b)
            texts.push_back(std::string(1, char(b)));
        for (const std::string &text : texts) {
            const std::string expected = Utf16ToCodePage(CP_UTF8, CodePageToUtf16(codePage, text));
            ASSERT_EQ(CodePageToUtf8(codePage, text), expected);
            ASSERT_EQ(ConvertCodePage(codePage, CP_UTF8, text), expected);
        }
    }
    // Bytes the code page leaves undefined still become U+FFFD.
    EXPECT_EQ(CodePageToUtf8(20127, "abcdefgh\x80xyz"), "abcdefgh\xEF\xBF\xBDxyz");
}

} // namespace
} // namespace qx
