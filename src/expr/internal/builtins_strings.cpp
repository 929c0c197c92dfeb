// String built-ins. Positions and lengths count bytes of the UTF-8 text.
#include "expr/internal/stdbuiltins.h"

#include "core/strutils.h"
#include "expr/exprerror.h"

#include <algorithm>

namespace qx::exprinternal {

namespace {

using Args = const TExprParameterArray &;
using Res = TQXExpressionResult &;

void BuiltinLength(Res r, Args a) {
    // Counts bytes, so a character such as "é" encoded in two bytes adds 2.
    r.ResInteger = int64_t(a[0].ResString.size());
}

// Index below 1 counts as 1; a non-positive count or an index past the end gives "".
void BuiltinCopy(Res r, Args a) {
    const std::string &s = a[0].ResString;
    const int64_t index = std::max<int64_t>(a[1].ResInteger, 1);
    const int64_t count = a[2].ResInteger;
    const int64_t length = int64_t(s.size());
    // Once this test has passed, index lies within 1 to length, so the offset and the remaining
    // length below cannot go negative.
    if (count <= 0 || index > length) {
        r.ResString.clear();
        return;
    }
    // The count is cut to what remains: for "hello" with index 4 and count 10, min(10, 5 - 4 + 1)
    // = 2 gives "lo". Comparing with the remainder avoids computing index + count, which could
    // overflow.
    r.ResString = s.substr(size_t(index - 1), size_t(std::min(count, length - index + 1)));
}

// An index outside the text or a non-positive count leaves the text unchanged.
void BuiltinDelete(Res r, Args a) {
    std::string s = a[0].ResString;
    const int64_t index = a[1].ResInteger;
    const int64_t count = a[2].ResInteger;
    const int64_t length = int64_t(s.size());
    // Unlike in BuiltinCopy, an index below 1 is not raised to 1 but disables the deletion.
    // "hello" with index 2 and count 3 becomes "ho".
    if (index >= 1 && index <= length && count > 0)
        s.erase(size_t(index - 1), size_t(std::min(count, length - index + 1)));
    r.ResString = std::move(s);
}

void BuiltinPos(Res r, Args a) {
    // An empty first argument gives 0 without calling Pos.
    r.ResInteger = a[0].ResString.empty() ? 0 : int64_t(Pos(a[0].ResString, a[1].ResString));
}

void BuiltinLowercase(Res r, Args a) {
    r.ResString = LowerCase(a[0].ResString);
}
void BuiltinUppercase(Res r, Args a) {
    r.ResString = UpperCase(a[0].ResString);
}

// How many times StringReplace replaces `from` in `s`, counted without building the result.
size_t ReplacementCount(const std::string &s, const std::string &from, unsigned flags) {
    const bool ignoreCase = flags & rfIgnoreCase;
    // When case is ignored, both texts are upper-cased into copies; otherwise the references below
    // point at the originals and nothing large is copied.
    const std::string hay = ignoreCase ? UpperCase(s) : std::string();
    const std::string needle = ignoreCase ? UpperCase(from) : std::string();
    const std::string &text = ignoreCase ? hay : s;
    const std::string &pattern = ignoreCase ? needle : from;
    size_t count = 0;
    // The search resumes after the whole match, so matches do not overlap: "aa" in "aaaa" counts
    // 2. The pattern must not be empty, as the position would then never advance;
    // BuiltinStringReplace returns early in that case.
    for (size_t p = text.find(pattern); p != std::string::npos;
         p = text.find(pattern, p + pattern.size())) {
        ++count;
        // Without rfReplaceAll the first match ends the count, so the result is 0 or 1.
        if (!(flags & rfReplaceAll))
            break;
    }
    return count;
}

void BuiltinStringReplace(Res r, Args a) {
    const std::string &s = a[0].ResString;
    const std::string &from = a[1].ResString;
    const std::string &to = a[2].ResString;
    // Nothing to search for means the text is returned as it is. This return also keeps the empty
    // pattern away from ReplacementCount.
    if (from.empty()) {
        r.ResString = s;
        return;
    }
    unsigned flags = 0;
    if (a[3].ResBoolean)
        flags |= rfReplaceAll;
    if (a[4].ResBoolean)
        flags |= rfIgnoreCase;
    // Checked before building: nested calls multiply the text at every level.
    const size_t count = ReplacementCount(s, from, flags);
    // Computes the final length from the match count. Replacing "," by "--" in "a,b,c" gives 5 - 2
    // * 1 + 2 * 2 = 7. The removed bytes are subtracted before the new ones are added.
    CheckStringResultSize(s.size() - count * from.size() + count * to.size(), "stringreplace");
    r.ResString = StringReplace(s, from, to, flags);
}

void BuiltinCompareText(Res r, Args a) {
    r.ResInteger = CompareText(a[0].ResString, a[1].ResString);
}

} // namespace

// In "SSSBB" the two booleans are a[3], replace all matches, and a[4], ignore case; swapping them
// would compile and silently change the meaning.
void RegisterStringBuiltins(TExprBuiltInManager &m) {
    using enum TBuiltInCategory;
    m.AddFunction(bcStrings, "length", 'I', "S", BuiltinLength);
    m.AddFunction(bcStrings, "copy", 'S', "SII", BuiltinCopy);
    m.AddFunction(bcStrings, "delete", 'S', "SII", BuiltinDelete);
    m.AddFunction(bcStrings, "pos", 'I', "SS", BuiltinPos);
    m.AddFunction(bcStrings, "lowercase", 'S', "S", BuiltinLowercase);
    m.AddFunction(bcStrings, "uppercase", 'S', "S", BuiltinUppercase);
    m.AddFunction(bcStrings, "stringreplace", 'S', "SSSBB", BuiltinStringReplace);
    m.AddFunction(bcStrings, "comparetext", 'I', "SS", BuiltinCompareText);
}

} // namespace qx::exprinternal
