// One fuzz input for the memo markup: the first byte picks the available width (also zero and
// negative), the rest is a memo text that is broken into lines and read as markup.
#pragma once

#include "report/memo/htmlparser.h"
#include "report/memo/memowrap.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qx {

inline void RunMarkupInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return;
    const double available = double(int(data[0]) - 32) * 3;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    std::vector<std::string> lines;
    BreakTextIntoLines(
        text, TQXLineFit::UpTo(available),
        [](std::string_view ch) { return int64_t(ch.size()) * 7; }, lines);
    size_t total = 0;
    for (const std::string &line : lines)
        total += line.size();
    if (total > text.size())
        throw std::logic_error("line breaking invented characters");
    for (const std::string &line : lines) {
        THTMLParser parser(line);
        parser.OnFoundTag = [](const std::string &upper, const std::string &actual) {
            std::string value;
            HTMLTagName(upper);
            if (HTMLTagAttribute(actual, "color", value))
                HtmlColorToQXReportColor(value);
            HTMLTagAttribute(actual, "href", value);
        };
        parser.OnFoundText = [](const std::string &) {};
        parser.Exec();
    }
}

} // namespace qx
