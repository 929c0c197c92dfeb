#include "core/codepage.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace qx
