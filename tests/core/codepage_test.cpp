/*
 * Converts short samples between code pages, UTF-8 and UTF-16 and compares the exact bytes. Two
 * kinds of loss are kept apart: a byte that cannot be decoded becomes U+FFFD, while a character
 * the target code page lacks becomes a question mark. Longer inputs check that length does not
 * change the result.
 */
#include "core/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace qx {
namespace {

struct TCase {
    int CodePage;
    std::string Bytes;
    std::string Utf8;
};

// Single-byte code pages (converted through tables), a multi-byte one and undefined bytes.
TEST(CodePage, ConvertsBytesToUtf8AndBack) {
    const TCase cases[] = {
        {1252, "Caf\xE9 \x80 5", "Café € 5"},
        {1252, "\x81", "\xEF\xBF\xBD"}, // undefined in 1252: U+FFFD
        {437, "\x82\x9B", "é¢"},
        {850, "\x9D", "Ø"},
        {1251, "\xC4\xE0", "Да"},
        {28591, "\xFF", "ÿ"},
        {932, "\x93\xFA\x96\x7B", "日本"},
    };
    for (const TCase &c : cases) {
        EXPECT_EQ(CodePageToUtf8(c.CodePage, c.Bytes), c.Utf8) << c.CodePage;
        // U+FFFD stands for a byte that was lost, so there is no way back to \x81 and the return
        // trip is left out.
        if (c.Utf8 != "\xEF\xBF\xBD") {
            EXPECT_EQ(Utf8ToCodePage(c.CodePage, c.Utf8), c.Bytes) << c.CodePage;
        }
    }
}

TEST(CodePage, CharactersTheCodePageLacksBecomeQuestionMarks) {
    // The two UTF-8 bytes of Omega give one question mark; the second one in the result was in the
    // input.
    EXPECT_EQ(Utf8ToCodePage(1252, "a\xCE\xA9?b"), "a??b"); // Omega is not in 1252
    EXPECT_EQ(Utf8ToCodePage(437, "\xE2\x82\xAC"), "?");
    EXPECT_EQ(ConvertCodePage(1252, 437, "\xE9\x80"), "\x82?");
}

TEST(CodePage, Utf16AndLongInput) {
    EXPECT_EQ(CodePageToUtf16(1252, "\x80"), u"\u20AC");
    EXPECT_EQ(Utf16ToCodePage(1252, u"\u00E9\u20AC"), "\xE9\x80");
    std::string all;
    for (int b = 0x20; b < 0x7F; ++b)
        all += char(b);
    std::string longText;
    for (int i = 0; i < 200; ++i)
        longText += all;
    EXPECT_EQ(CodePageToUtf8(1252, longText), longText);
    // Each \xE9 takes two bytes in UTF-8, so the output is twice as long as the input.
    EXPECT_EQ(ConvertCodePage(1252, CP_UTF8, std::string(5000, '\xE9')).size(), 10000u);
}

// Well-formed UTF-8 passes through; each byte of a broken sequence becomes U+FFFD.
TEST(CodePage, Utf8IsCheckedByteByByte) {
    const std::string r = "\xEF\xBF\xBD";
    // One literal is split after \xFF because the b that follows is a hex digit and would be read
    // as part of the escape.
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xC0\xAF", r + r},                 // overlong '/'
        {"\xED\xA0\x80x", r + r + r + "x"},  // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r}, // past U+10FFFF
        {"ok\xE2\x82", "ok" + r + r},        // cut at the end
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(CodePageToUtf8(CP_UTF8, in), out) << in;
}

} // namespace
} // namespace qx
