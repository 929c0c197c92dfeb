// FormatFloat: numbers through "#,##0.00"-style patterns with up to three sections.
#include "core/sysutils.h"

#include "core/internal/decimal.h"
#include "core/strutils.h"

#include <array>
#include <cmath>
#include <memory>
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

// One section made ready for any number of values: its digit layout, and its literal text with
// the place where the number goes (the first digit placeholder, point or comma; none when the
// section has no such character).
struct TPatternSection {
    TPatternInfo Info;
    std::string Literals;
    size_t NumberAt = std::string::npos;
};

TPatternSection PrepareSection(std::string_view pattern) {
    TPatternSection section;
    section.Info = AnalysePattern(pattern);
    char quote = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                section.Literals.push_back(c);
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '0' || c == '#' || c == '.' || c == ',') {
            if (section.NumberAt == std::string::npos)
                section.NumberAt = section.Literals.size();
        } else if ((c == 'E' || c == 'e') && i + 1 < pattern.size() &&
                   (pattern[i + 1] == '+' || pattern[i + 1] == '-')) {
            i += 2;
            while (i < pattern.size() && pattern[i] == '0')
                ++i;
            --i;
        } else {
            section.Literals.push_back(c);
        }
    }
    return section;
}

// A whole pattern: the positive section, and the negative and zero sections when present.
struct TFloatPattern {
    std::string Text;
    std::array<TPatternSection, 3> Sections;
    bool HasNegative = false;
    bool HasZero = false;
};

std::unique_ptr<TFloatPattern> PreparePattern(std::string_view format) {
    auto pattern = std::make_unique<TFloatPattern>();
    pattern->Text = format;
    const TFormatSections sections = FormatSections(format);
    pattern->HasNegative = sections.Count > 1 && !sections.Items[1].empty();
    pattern->HasZero = sections.Count > 2 && !sections.Items[2].empty();
    for (size_t i = 0; i < sections.Items.size(); ++i)
        pattern->Sections[i] = PrepareSection(sections.Items[i]);
    return pattern;
}

// Reports format their columns with a handful of patterns, value after value; the analysed
// patterns are kept so that only the first value of each pays for the analysis.
const TFloatPattern &CachedPattern(std::string_view format) {
    constexpr size_t cSlots = 8;
    thread_local std::array<std::unique_ptr<TFloatPattern>, cSlots> tSlots;
    thread_local size_t tNext = 0;
    for (const auto &slot : tSlots)
        if (slot && slot->Text == format)
            return *slot;
    std::unique_ptr<TFloatPattern> &slot = tSlots[tNext];
    tNext = (tNext + 1) % cSlots;
    slot = PreparePattern(format);
    return *slot;
}

char DigitAt(const internal::TDecimal &d, int position) {
    if (position < 0 || position >= int(d.Digits.size()))
        return '0';
    return d.Digits[size_t(position)];
}

// The fixed-point number of `d` (already rounded to the section's decimals): the whole part
// padded with the pattern's leading zeros and grouped when asked, then the decimals down to the
// pattern's required ones.
void AppendFixedNumber(std::string &out, const internal::TDecimal &d, const TPatternInfo &info,
                       const TFormatSettings &fs) {
    const int intLen = std::max(d.Exponent, 0);
    const int width = std::max(intLen, info.IntZeros);
    const int padding = width - intLen;
    for (int p = 0; p < width; ++p) {
        out.push_back(p < padding ? '0' : DigitAt(d, p - padding));
        const int left = width - 1 - p;
        if (info.Thousands && left > 0 && left % 3 == 0)
            out.push_back(fs.ThousandSeparator);
    }
    int fracLen = info.FracTotal;
    while (fracLen > info.FracZeros && DigitAt(d, d.Exponent + fracLen - 1) == '0')
        --fracLen;
    if (fracLen == 0)
        return;
    out.push_back(fs.DecimalSeparator);
    for (int i = 0; i < fracLen; ++i)
        out.push_back(DigitAt(d, d.Exponent + i));
}

void AppendScientificNumber(std::string &out, double v, const TPatternInfo &info,
                            const TFormatSettings &fs) {
    const int sig = std::max(1, info.IntDigitsTotal) + info.FracTotal;
    internal::TDecimal d = internal::ToDecimal(std::fabs(v), std::min(sig, 17));
    const int intCount = std::max(1, info.IntDigitsTotal);
    const int exponent = d.Digits.empty() ? 0 : d.Exponent - intCount;
    std::string digits = d.Digits;
    digits.resize(size_t(intCount + info.FracTotal), '0');
    std::string fracDigits = digits.substr(size_t(intCount));
    while (int(fracDigits.size()) > info.FracZeros && !fracDigits.empty() &&
           fracDigits.back() == '0')
        fracDigits.pop_back();
    out.append(digits, 0, size_t(intCount));
    if (!fracDigits.empty()) {
        out.push_back(fs.DecimalSeparator);
        out += fracDigits;
    }
    std::string e = std::to_string(std::abs(exponent));
    while (int(e.size()) < info.ExpDigits)
        e.insert(e.begin(), '0');
    out.push_back(info.ExpChar);
    if (exponent < 0)
        out.push_back('-');
    else if (info.ExpSign == '+')
        out.push_back('+');
    out += e;
}

// `rounded` is internal::ToDecimal(|v|, 15) rounded to the section's decimals, which the caller
// has at hand already.
void ApplySection(std::string &out, const TPatternSection &section, double v,
                  const internal::TDecimal &rounded, bool withSign) {
    const TFormatSettings &fs = FormatSettings();
    const TPatternInfo &info = section.Info;
    out.assign(section.Literals, 0, std::min(section.NumberAt, section.Literals.size()));
    if (section.NumberAt == std::string::npos)
        return;
    if (withSign)
        out.push_back('-');
    // A point or comma without digit placeholders stands for an empty number.
    if (info.HasDigits && info.Scientific) {
        AppendScientificNumber(out, v, info, fs);
    } else if (info.HasDigits) {
        AppendFixedNumber(out, rounded, info, fs);
    }
    out.append(section.Literals, section.NumberAt);
}

} // namespace

void FormatFloat(std::string_view format, double v, std::string &out) {
    if (std::isnan(v) || std::isinf(v) || format.empty()) {
        out = internal::GeneralText(v, 15);
        return;
    }
    const TFloatPattern &pattern = CachedPattern(format);
    const TPatternSection &positive = pattern.Sections[0];
    const TPatternSection *section = &positive;
    bool withSign = v < 0;
    if (v < 0 && pattern.HasNegative) {
        section = &pattern.Sections[1];
        withSign = false;
    }
    // Zero section: when the value rounds to zero under the first section.
    internal::TDecimal rounded = internal::ToDecimal(std::fabs(v), 15);
    const internal::TDecimal unrounded = section != &positive ? rounded : internal::TDecimal{};
    if (!positive.Info.Scientific)
        internal::RoundDecimal(rounded, positive.Info.FracTotal);
    if (rounded.Digits.empty()) {
        ApplySection(out, pattern.HasZero ? pattern.Sections[2] : positive, 0.0,
                     internal::TDecimal{}, false);
        return;
    }
    if (section != &positive) {
        rounded = unrounded;
        internal::RoundDecimal(rounded, section->Info.FracTotal);
    }
    ApplySection(out, *section, v, rounded, withSign);
}

std::string FormatFloat(std::string_view format, double v) {
    std::string out;
    FormatFloat(format, v, out);
    return out;
}

} // namespace qx
