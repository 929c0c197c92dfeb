/*
 * Tests the tag parser behind the memo markup together with its helper functions. Parse runs one
 * line and writes each callback down as a short text, so a case is an input and the ordered list
 * of events it must give. The other tests call the helpers directly, to take a name or an
 * attribute out of a tag and to turn a colour text into a number.
 */
#include "report/memo/htmlparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx {
namespace {

// Events of one parse as "T:text" and "G:upper|actual".
std::vector<std::string> Parse(const std::string &line) {
    std::vector<std::string> events;
    THTMLParser parser(line);
    // Both callbacks append to one list, so the order of text and tags is checked as well. They
    // must be set before Exec, which calls them as it walks the line.
    parser.OnFoundText = [&](const std::string &text) { events.push_back("T:" + text); };
    parser.OnFoundTag = [&](const std::string &upper, const std::string &actual) {
        events.push_back("G:" + upper + "|" + actual);
    };
    parser.Exec();
    return events;
}

TEST(HTMLParser, SplitsTextAndTags) {
    struct Case {
        const char *line;
        std::vector<std::string> events;
    };
    // The first form of a tag is in upper case throughout, quoted values included, so a value
    // whose case matters has to be read from the second form.
    const Case cases[] = {
        {"", {}},
        {"plain text", {"T:plain text"}},
        {"Hello <b>bold</b> world", {"T:Hello ", "G:<B>|<b>", "T:bold", "G:</B>|</b>", "T: world"}},
        {"<i><B>x", {"G:<I>|<i>", "G:<B>|<B>", "T:x"}},
        // A ">" inside quotes does not end the tag.
        {"<a href=\"x>y\">link</a>",
         {"G:<A HREF=\"X>Y\">|<a href=\"x>y\">", "T:link", "G:</A>|</a>"}},
        {"<font color='a>b'>c", {"G:<FONT COLOR='A>B'>|<font color='a>b'>", "T:c"}},
        // An unclosed tag is dropped with the rest of the line.
        {"before <b unclosed", {"T:before "}},
        {"a > b", {"T:a > b"}},
        {"<>", {"G:<>|<>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Parse(c.line), c.events);
    }
}

TEST(HTMLParser, TagNames) {
    // The name keeps its case and a closing slash, and blanks after "<" are skipped: "<  FONT
    // color=red>" gives "FONT".
    const std::pair<const char *, const char *> cases[] = {
        {"<B>", "B"},          {"</B>", "/B"}, {"<  FONT color=red>", "FONT"},
        {"<a href='x'>", "a"}, {"<>", ""},     {"</font >", "/font"},
    };
    for (const auto &[tag, name] : cases) {
        SCOPED_TRACE(tag);
        EXPECT_EQ(HTMLTagName(tag), name);
    }
}

TEST(HTMLParser, Attributes) {
    struct Case {
        const char *tag;
        const char *name;
        bool found;
        const char *value;
    };
    // The name is found in either case, while the value keeps its own. Blanks around "=" and
    // inside the quotes are dropped, and a value without quotes ends at the next blank.
    const Case cases[] = {
        {"<A href=\"http://x.org/a b\">", "href", true, "http://x.org/a b"},
        {"<A HREF='Mixed/Case'>", "href", true, "Mixed/Case"},
        {"<a href = plain next=1>", "href", true, "plain"},
        {"<a href=last>", "href", true, "last"},
        {"<a href=\"  padded  \">", "href", true, "padded"},
        // bgcolor is not color: the name must follow a blank and be a whole word.
        {"<font bgcolor=#ff0000>", "color", false, ""},
        {"<font bgcolor=#ff0000 color=#00ff00>", "color", true, "#00ff00"},
        {"<font colorx=1>", "color", false, ""},
        {"<font color>", "color", false, ""},
        {"<a>", "href", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        std::string value;
        EXPECT_EQ(HTMLTagAttribute(c.tag, c.name, value), c.found);
        // The value is checked for a found attribute only; what it holds after a miss is left
        // open.
        if (c.found) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(HTMLParser, ColorValues) {
    // Three digits are doubled one by one, so #abc becomes AABBCC. The hash may be missing and
    // text after the digits is ignored, but a run that is neither three nor six digits long gives
    // 0, the same number as black.
    const std::pair<const char *, uint32_t> cases[] = {
        {"#ff8000", 0xFF8000},  {"ff8000", 0xFF8000},
        {"#abc", 0xAABBCC},     {"#ABC", 0xAABBCC},
        {"#00ff00;", 0x00FF00}, {"#12", 0},
        {"#1234", 0},           {"red", 0},
        {"#gggggg", 0},         {"", 0},
        {"#abc def", 0xAABBCC}, {"#a_b", 0},
    };
    for (const auto &[text, color] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(HtmlColorToQXReportColor(text), color);
    }
}

} // namespace
} // namespace qx
