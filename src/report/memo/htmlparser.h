// The small HTML-like markup of memo lines: a reader that splits a line into text runs and
// tags, plus the helpers that take tags apart (name, attributes, colour values).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qx {

// Splits one line into text and tags. Text up to the next "<" is reported (when not empty);
// a tag runs from "<" to the next ">" outside single or double quotes and is reported with
// its upper-case form and its form as written. A tag still open at the end is dropped.
class THTMLParser {
public:
    using TFoundTextEvent = std::function<void(const std::string &text)>;
    using TFoundTagEvent =
        std::function<void(const std::string &upperTag, const std::string &actualTag)>;

    explicit THTMLParser(std::string text) : FText(std::move(text)) {}

    const std::string &Text() const { return FText; }
    TFoundTextEvent OnFoundText;
    TFoundTagEvent OnFoundTag;

    void Exec();

private:
    std::string FText;
};

// The tag name: the first word after "<" and any leading blanks ("</B>" gives "/B").
std::string HTMLTagName(std::string_view tag);

// Looks up attribute `name` (ignoring case, as a word preceded by a blank) in a tag. Its value
// follows "=" and is quoted (single or double) or runs to the next blank or the tag's end;
// surrounding blanks are trimmed. False when the tag has no such attribute.
bool HTMLTagAttribute(std::string_view tag, std::string_view name, std::string &value);

// "#rrggbb" or "#rgb" (the "#" optional) as a report colour; anything else gives black (0).
uint32_t HtmlColorToQXReportColor(std::string_view value);

} // namespace qx
