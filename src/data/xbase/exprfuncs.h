// The built-in words of the dBase expression language: arithmetic, numeric comparisons,
// logic and the string functions, plus the string comparison lists a parser picks from by
// its case and partial-match modes. The lists are process-wide and never change.
#pragma once

#include "data/xbase/parser_expr.h"

namespace qx {

// Operators, numeric comparisons and functions.
const TExprWordList &XBaseGeneralWords();
// The string comparisons <, >, <=, >= and <>.
const TExprWordList &XBaseStringCompareWords(bool caseInsensitive);
// The string equality =: exact, or with '*' wildcards at either end when partial.
const TExprWordList &XBaseStringEqualWords(bool caseInsensitive, bool partial);

// The partial equality rule on its own: pattern '*x*' finds x anywhere, '*x' at the end,
// 'x*' at the start; any other pattern must equal the text.
bool PartialStringEqual(std::string_view text, std::string_view pattern);

} // namespace qx
