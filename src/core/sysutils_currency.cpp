// Currency values as text and back.
#include "core/sysutils.h"

#include "core/exception.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace qx {

// Writes and reads currency amounts, which are held as an integer count of ten-thousandths.
// CurrToStr splits that integer into whole units and a four-digit remainder, so 500 becomes 0500,
// loses its trailing zeros and prints as 0.05. Parsing and pattern formatting go through a double
// instead.
std::string CurrToStr(TCurrency c) {
    const bool negative = c.Value < 0;
    const uint64_t abs = negative ? uint64_t(0) - uint64_t(c.Value) : uint64_t(c.Value);
    std::string out = negative ? "-" : "";
    out += std::to_string(abs / 10000);
    std::string frac = std::to_string(abs % 10000);
    while (frac.size() < 4)
        frac.insert(frac.begin(), '0');
    while (!frac.empty() && frac.back() == '0')
        frac.pop_back();
    if (!frac.empty()) {
        out.push_back(FormatSettings().DecimalSeparator);
        out += frac;
    }
    return out;
}

TCurrency StrToCurr(std::string_view s) {
    double v;
    // TryStrToFloat reports bad text by its result; the magnitude limit then rejects amounts too
    // large for a scaled 64-bit integer.
    if (!TryStrToFloat(s, v) || std::fabs(v) > 922337203685477.5807)
        throw EConvertError(Format("'%s' is not a valid floating point value", std::string(s)));
    return TCurrency::FromDouble(v);
}

std::string FormatCurr(std::string_view format, TCurrency c) {
    return FormatFloat(format, c.ToDouble());
}

} // namespace qx
