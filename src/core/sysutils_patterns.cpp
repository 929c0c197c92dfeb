// FormatFloat: numbers through "#,##0.00"-style patterns with up to three sections.
#include "core/sysutils.h"

#include "core/internal/decimal.h"
#include "core/strutils.h"

#include <array>
#include <cmath>
#include <string>
#include <string_view>

namespace qx {

namespace {

// The sections of a pattern, split at ';' outside quotes (only the first three are used).
struct TFormatSections {
    std::array<std::string_view, 3> Items;
    size_t Count = 1;
};

TFormatSections FormatSections(std::string_view format) {
    TFormatSections sections;
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            if (sections.Count <= sections.Items.size())
                sections.Items[sections.Count - 1] = format.substr(start, i - start);
            ++sections.Count;
            start = i + 1;
        }
    }
    if (sections.Count <= sections.Items.size())
        sections.Items[sections.Count - 1] = format.substr(start);
    return sections;
}

struct TPatternInfo {
    int IntZeros = 0; // '0' before the point
    int IntDigitsTotal = 0;
    int FracZeros = 0; // '0' after the point
    int FracTotal = 0; // '0' and '#' after the point
    bool Thousands = false;
    bool Scientific = false;
    char ExpSign = '+';
    char ExpChar = 'E';
    int ExpDigits = 0;
    bool HasDigits = false;
};

TPatternInfo AnalysePattern(std::string_view p) {
    TPatternInfo info;
    bool afterPoint = false;
    char quote = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '0' || c == '#') {
            info.HasDigits = true;
            if (afterPoint) {
                info.FracTotal++;
                if (c == '0')
                    info.FracZeros = info.FracTotal;
            } else {
                info.IntDigitsTotal++;
                if (c == '0' || info.IntZeros > 0)
                    info.IntZeros += (c == '0') ? 1 : 0;
            }
        } else if (c == '.') {
            afterPoint = true;
        } else if (c == ',') {
            info.Thousands = true;
        } else if ((c == 'E' || c == 'e') && i + 1 < p.size() &&
                   (p[i + 1] == '+' || p[i + 1] == '-')) {
            info.Scientific = true;
            info.ExpChar = c;
            info.ExpSign = p[i + 1];
            size_t j = i + 2;
            while (j < p.size() && p[j] == '0') {
                info.ExpDigits++;
                ++j;
            }
            break;
        }
    }
    return info;
}

// `info` is AnalysePattern(pattern) and `decimal` internal::ToDecimal(|v|, 15), which the caller
// has at hand already.
std::string ApplyPattern(std::string_view pattern, const TPatternInfo &info, double v,
                         const internal::TDecimal &decimal, bool withSign) {
    const TFormatSettings &fs = FormatSettings();
    std::string number;
    if (info.HasDigits) {
        std::string intDigits, fracDigits, expText;
        if (info.Scientific) {
            const int sig = std::max(1, info.IntDigitsTotal) + info.FracTotal;
            internal::TDecimal d = internal::ToDecimal(std::fabs(v), std::min(sig, 17));
            const int intCount = std::max(1, info.IntDigitsTotal);
            int exponent = d.Digits.empty() ? 0 : d.Exponent - intCount;
            std::string digits = d.Digits;
            digits.resize(size_t(intCount + info.FracTotal), '0');
            intDigits = digits.substr(0, size_t(intCount));
            fracDigits = digits.substr(size_t(intCount));
            while (int(fracDigits.size()) > info.FracZeros && !fracDigits.empty() &&
                   fracDigits.back() == '0')
                fracDigits.pop_back();
            std::string e = std::to_string(std::abs(exponent));
            while (int(e.size()) < info.ExpDigits)
                e.insert(e.begin(), '0');
            expText.push_back(info.ExpChar);
            if (exponent < 0)
                expText.push_back('-');
            else if (info.ExpSign == '+')
                expText.push_back('+');
            expText += e;
        } else {
            internal::TDecimal d = decimal;
            internal::RoundDecimal(d, info.FracTotal);
            intDigits = d.Exponent > 0 ? internal::IntegerPart(d) : "";
            while (int(intDigits.size()) < info.IntZeros)
                intDigits.insert(intDigits.begin(), '0');
            fracDigits = internal::FractionPart(d, info.FracTotal);
            while (int(fracDigits.size()) > info.FracZeros && fracDigits.back() == '0')
                fracDigits.pop_back();
            if (info.Thousands)
                intDigits = internal::GroupThousands(intDigits, fs.ThousandSeparator);
        }
        number = intDigits;
        if (!fracDigits.empty()) {
            number.push_back(fs.DecimalSeparator);
            number += fracDigits;
        }
        number += expText;
    }
    // Emit literals around the first digit group; the number replaces the digit placeholders.
    std::string out;
    bool numberWritten = false;
    char quote = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out.push_back(c);
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '0' || c == '#' || c == '.' || c == ',') {
            if (!numberWritten) {
                if (withSign)
                    out.push_back('-');
                out += number;
                numberWritten = true;
            }
        } else if ((c == 'E' || c == 'e') && i + 1 < pattern.size() &&
                   (pattern[i + 1] == '+' || pattern[i + 1] == '-')) {
            i += 2;
            while (i < pattern.size() && pattern[i] == '0')
                ++i;
            --i;
        } else {
            out.push_back(c);
        }
    }
    if (!numberWritten && info.HasDigits)
        out = (withSign ? "-" : "") + number + out;
    return out;
}

} // namespace

std::string FormatFloat(std::string_view format, double v) {
    if (std::isnan(v) || std::isinf(v) || format.empty())
        return internal::GeneralText(v, 15);
    const TFormatSections sections = FormatSections(format);
    const std::string_view positive = sections.Items[0];
    std::string_view section = positive;
    bool withSign = v < 0;
    if (v < 0 && sections.Count > 1 && !sections.Items[1].empty()) {
        section = sections.Items[1];
        withSign = false;
    }
    // Zero section: when the value rounds to zero under the first section.
    const TPatternInfo first = AnalysePattern(positive);
    const internal::TDecimal decimal = internal::ToDecimal(std::fabs(v), 15);
    internal::TDecimal rounded = decimal;
    if (!first.Scientific)
        internal::RoundDecimal(rounded, first.FracTotal);
    const bool zero = rounded.Digits.empty();
    if (zero)
        section = sections.Count > 2 && !sections.Items[2].empty() ? sections.Items[2] : positive;
    const TPatternInfo info = section.data() == positive.data() ? first : AnalysePattern(section);
    return zero ? ApplyPattern(section, info, 0.0, internal::TDecimal{}, false)
                : ApplyPattern(section, info, v, decimal, withSign);
}

} // namespace qx
