/*
 * Checks how text is cut into lines for a given width, using a measuring function of ten units per
 * character so that a limit of 50 simply means five characters. Break passes the text, the limit
 * and that measure to BreakTextIntoLines and returns the collected lines. One test pins single
 * rules in a table, and the other checks that a long paragraph loses and repeats nothing.
 */
#include "report/memo/memowrap.h"

#include "core/strutils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx {
namespace {

// Ten device units per character (UTF-8 sequences count once).
double TenPerChar(std::string_view s) {
    // Counts code points and not bytes, so "é" is 10 wide although it takes two bytes in UTF-8.
    return 10.0 * double(Utf8ToUtf32(s).size());
}

std::vector<std::string> Break(const std::string &text, double available) {
    std::vector<std::string> lines;
    BreakTextIntoLines(
        text, TQXLineFit::UpTo(available),
        [](std::string_view ch) { return int64_t(TenPerChar(ch)); }, lines);
    return lines;
}

TEST(MemoWrap, LineBreakingRules) {
    struct Case {
        const char *name;
        std::string text;
        double available;
        std::vector<std::string> lines;
    };
    // Spaces stay at the end of the line they close, while line break characters are removed.
    // "hello world" is 110 wide, so at 100 only "hello worl" fits and the cut goes back to just
    // after the space. A word that has no space within the limit runs on to its next space or the
    // end of the text, so each line takes at least one character and the loop ends even for zero
    // or negative widths.
    const Case cases[] = {
        {"empty text", "", 100, {}},
        {"fits whole", "hello world ", 120, {"hello world "}},
        {"cut after the last space of the fitting prefix", "hello world", 100, {"hello ", "world"}},
        // "aa bb" fits but its space does not, so the line goes back to the first space.
        {"prefix shorter than the whole line", "aa bb cc dd", 50, {"aa ", "bb ", "cc dd"}},
        {"word wider than the memo stays whole", "abcdefghijkl mn", 50, {"abcdefghijkl ", "mn"}},
        {"long word at the end", "ab abcdefghijkl", 50, {"ab ", "abcdefghijkl"}},
        {"single character wider than the memo", "W", 5, {"W"}},
        {"CR LF breaks once", "ab\r\ncd", 100, {"ab", "cd"}},
        {"lone CR and lone LF", "ab\rcd\nef", 100, {"ab", "cd", "ef"}},
        {"LF CR is two breaks, empty lines dropped", "ab\n\rcd\n\nef", 100, {"ab", "cd", "ef"}},
        {"trailing line feed", "ab\r\n", 100, {"ab"}},
        {"break inside a line after a line feed", "x\nhello world", 100, {"x", "hello ", "world"}},
        {"zero width: one word per line", "ab cd ef", 0, {"ab ", "cd ", "ef"}},
        {"negative width: one word per line", "ab cd", -30, {"ab ", "cd"}},
        {"negative width, spaces only", "   ", -1, {" ", " ", " "}},
        {"multi-byte characters are never split", "ééé ééé", 40, {"ééé ", "ééé"}},
        {"multi-byte word wider than the memo", "ääääää ö", 30, {"ääääää ", "ö"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Break(c.text, c.available), c.lines);
    }
}

TEST(MemoWrap, LongParagraphKeepsEveryCharacterOnce) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "word" + std::to_string(i) + " ";
    // A limit of 155 holds 15 characters, and the longest word with its space, such as "word199 ",
    // has 8. No word needs the overlong exception, so the limit can be checked on each line.
    const std::vector<std::string> lines = Break(text, 155);
    std::string joined;
    for (const std::string &line : lines) {
        EXPECT_LE(TenPerChar(line), 155) << line;
        joined += line;
    }
    // Plain joining restores the text only because the spaces are kept and there are no line
    // breaks in it to drop.
    EXPECT_EQ(joined, text);
}

} // namespace
} // namespace qx
