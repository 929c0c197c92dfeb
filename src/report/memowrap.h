// Line breaking of memo text over a width-measuring callback (device units).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Width of a text in device units. Must not decrease when characters are appended.
using TQXTextWidthFunc = std::function<double(std::string_view text)>;

// Breaks `text` into lines no wider than `available` device units and appends them to `lines`.
// Carriage returns and line feeds end a line (a CR LF pair once); a line that is too wide is
// cut after the last space of its longest fitting prefix and keeps that space; a word wider
// than the width stays whole and overflows. Empty lines are not kept. Lines are cut only at
// UTF-8 character boundaries, and every line holds at least one word, so the breaking ends
// even when `available` is zero or negative.
void BreakTextIntoLines(std::string_view text, double available, const TQXTextWidthFunc &width,
                        std::vector<std::string> &lines);

} // namespace qx
