/*
 * Cuts one line of markup into text runs and tags, and takes a tag apart into its name, attribute
 * values and colours. Exec walks the text once from left to right and hands the pieces to the two
 * callbacks in the order they stand, so text comes before the tag that follows it. The helpers
 * keep no state and work on a single tag as Exec reports it, brackets included.
 */
#include "report/memo/htmlparser.h"

#include "core/strutils.h"

namespace qx {

namespace {

// The cast matters where char is signed: without it the bytes of a UTF-8 character would be
// negative and count as blanks.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

bool IsWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// End (one past the ">") of the tag starting at `start`, or npos when it is not closed.
size_t TagEnd(const std::string &text, size_t start) {
    char quote = 0;
    for (size_t i = start + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string::npos;
}

// Value of an attribute whose "=" sits just before `pos`.
std::string AttributeValue(std::string_view tag, size_t pos) {
    while (pos < tag.size() && IsBlank(tag[pos]))
        ++pos;
    if (pos < tag.size() && (tag[pos] == '"' || tag[pos] == '\'')) {
        const size_t close = tag.find(tag[pos], pos + 1);
        // A quote that is not closed takes the rest of the tag as its value.
        const size_t end = close == std::string_view::npos ? tag.size() : close;
        return Trim(tag.substr(pos + 1, end - pos - 1));
    }
    size_t end = pos;
    while (end < tag.size() && !IsBlank(tag[end]) && tag[end] != '>')
        ++end;
    return Trim(tag.substr(pos, end - pos));
}

} // namespace

void THTMLParser::Exec() {
    size_t pos = 0;
    while (pos < FText.size()) {
        const size_t open = FText.find('<', pos);
        const size_t textEnd = open == std::string::npos ? FText.size() : open;
        if (textEnd > pos && OnFoundText)
            OnFoundText(FText.substr(pos, textEnd - pos));
        if (open == std::string::npos)
            return;
        const size_t close = TagEnd(FText, open);
        if (close == std::string::npos)
            return;
        const std::string tag = FText.substr(open, close - open);
        if (OnFoundTag)
            OnFoundTag(UpperCase(tag), tag);
        pos = close;
    }
}

std::string HTMLTagName(std::string_view tag) {
    size_t pos = 0;
    if (pos < tag.size() && tag[pos] == '<')
        ++pos;
    while (pos < tag.size() && IsBlank(tag[pos]))
        ++pos;
    size_t end = pos;
    while (end < tag.size() && !IsBlank(tag[end]) && tag[end] != '>')
        ++end;
    return std::string(tag.substr(pos, end - pos));
}

bool HTMLTagAttribute(std::string_view tag, std::string_view name, std::string &value) {
    if (name.empty())
        return false;
    size_t from = 1;
    while (true) {
        // PosText counts from 1 and gives 0 for no match, hence the conversion below. The search
        // resumes one character after each rejected match.
        const size_t found = PosText(name, tag, from);
        if (found == 0)
            return false;
        const size_t start = found - 1; // 0-based
        from = found + 1;
        const size_t after = start + name.size();
        // The blank in front keeps "color" from matching inside "bgcolor"; the word check after it
        // keeps "color" from matching "colors".
        if (start == 0 || !IsBlank(tag[start - 1]))
            continue;
        if (after < tag.size() && IsWordChar(tag[after]))
            continue;
        size_t pos = after;
        while (pos < tag.size() && IsBlank(tag[pos]))
            ++pos;
        if (pos >= tag.size() || tag[pos] != '=')
            continue;
        value = AttributeValue(tag, pos + 1);
        return true;
    }
}

uint32_t HtmlColorToQXReportColor(std::string_view value) {
    if (!value.empty() && value.front() == '#')
        value.remove_prefix(1);
    // The value ends at the first character that is no letter, digit or underscore, so "#ff0000;"
    // reads as "ff0000".
    size_t len = 0;
    while (len < value.size() && IsWordChar(value[len]))
        ++len;
    value = value.substr(0, len);
    int digits[6];
    for (size_t i = 0; i < value.size() && i < 6; ++i)
        if ((digits[i] = HexDigit(value[i])) < 0)
            return 0;
    // Red goes to the high byte: "ff8000" gives 0xFF8000.
    if (value.size() == 6)
        return uint32_t(digits[0] * 16 + digits[1]) << 16 |
               uint32_t(digits[2] * 16 + digits[3]) << 8 | uint32_t(digits[4] * 16 + digits[5]);
    // Multiplying by 17 doubles a hex digit: "f80" gives 255, 136 and 0, the same as "ff8800".
    if (value.size() == 3)
        return uint32_t(digits[0] * 17) << 16 | uint32_t(digits[1] * 17) << 8 |
               uint32_t(digits[2] * 17);
    return 0;
}

} // namespace qx
