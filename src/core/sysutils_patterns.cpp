// FormatFloat: numbers through "#,##0.00"-style patterns with up to three sections.
#include "core/sysutils.h"

#include "core/internal/decimal.h"
#include "core/strutils.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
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

// A value rounded for a fixed-point section: significant digits without leading zeros (trailing
// zeros may follow), the value being 0.Digits x 10^Exponent; no digits for zero.
struct TRoundedNumber {
    std::array<char, 24> Buffer{};
    size_t Count = 0;
    int Exponent = 0;

    char DigitAt(int position) const {
        return position < 0 || position >= int(Count) ? '0' : Buffer[size_t(position)];
    }
};

constexpr std::array<uint64_t, 16> cPowersOfTen = [] {
    std::array<uint64_t, 16> powers{};
    uint64_t power = 1;
    for (uint64_t &p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// |v| rounded to 15 significant digits once, then to the decimals of each section that asks:
// half away from zero on those 15 digits, as the text of the value would round.
class TFifteenDigits {
public:
    explicit TFifteenDigits(double magnitude)
        : FScaled(internal::ScaleToDigits(magnitude, cPrecision, FScaledDigits)) {
        if (!FScaled)
            FDecimal = internal::ToDecimal(magnitude, cPrecision);
    }

    TRoundedNumber RoundedTo(int decimals) const {
        return FScaled ? RoundScaled(decimals) : RoundDecimal(decimals);
    }

private:
    static constexpr int cPrecision = 15;

    // Digits x 10^-Scale with Digits below 10^15 (or equal to it after a carry).
    TRoundedNumber RoundScaled(int decimals) const {
        uint64_t digits = FScaledDigits.Digits;
        int scale = FScaledDigits.Scale;
        if (scale > decimals) {
            const int dropped = scale - decimals;
            if (dropped >= int(cPowersOfTen.size()))
                return {};
            const uint64_t unit = cPowersOfTen[size_t(dropped)];
            const uint64_t kept = digits / unit;
            digits = kept + (digits - kept * unit >= unit / 2 ? 1 : 0);
            scale = decimals;
        }
        TRoundedNumber rounded;
        if (digits == 0)
            return rounded;
        const auto printed = std::to_chars(rounded.Buffer.data(),
                                           rounded.Buffer.data() + rounded.Buffer.size(), digits);
        rounded.Count = size_t(printed.ptr - rounded.Buffer.data());
        rounded.Exponent = int(rounded.Count) - scale;
        return rounded;
    }

    TRoundedNumber RoundDecimal(int decimals) const {
        internal::TDecimal d = FDecimal;
        internal::RoundDecimal(d, decimals);
        TRoundedNumber rounded;
        rounded.Count = std::min(d.Digits.size(), rounded.Buffer.size());
        std::copy_n(d.Digits.begin(), rounded.Count, rounded.Buffer.begin());
        rounded.Exponent = d.Exponent;
        return rounded;
    }

    internal::TScaledDigits FScaledDigits;
    bool FScaled;
    internal::TDecimal FDecimal;
};

// Where the characters of a fixed-point number go: the whole part padded with the pattern's
// leading zeros and grouped when asked, then the decimals down to the pattern's required ones.
struct TFixedLayout {
    int Width = 0;
    int Padding = 0;
    int Separators = 0;
    int FracLen = 0;

    size_t Length() const { return size_t(Width + Separators + (FracLen > 0 ? FracLen + 1 : 0)); }
};

TFixedLayout FixedLayout(const TRoundedNumber &d, const TPatternInfo &info) {
    TFixedLayout layout;
    const int intLen = std::max(d.Exponent, 0);
    layout.Width = std::max(intLen, info.IntZeros);
    layout.Padding = layout.Width - intLen;
    layout.Separators = info.Thousands && layout.Width > 0 ? (layout.Width - 1) / 3 : 0;
    layout.FracLen = info.FracTotal;
    while (layout.FracLen > info.FracZeros && d.DigitAt(d.Exponent + layout.FracLen - 1) == '0')
        --layout.FracLen;
    return layout;
}

// Writes the number of `d` (already rounded to the section's decimals) at `p`; returns the end.
char *WriteFixedNumber(char *p, const TRoundedNumber &d, const TFixedLayout &layout,
                       const TFormatSettings &fs) {
    for (int i = 0; i < layout.Width; ++i) {
        *p++ = i < layout.Padding ? '0' : d.DigitAt(i - layout.Padding);
        const int left = layout.Width - 1 - i;
        if (layout.Separators > 0 && left > 0 && left % 3 == 0)
            *p++ = fs.ThousandSeparator;
    }
    if (layout.FracLen == 0)
        return p;
    *p++ = fs.DecimalSeparator;
    for (int i = 0; i < layout.FracLen; ++i)
        *p++ = d.DigitAt(d.Exponent + i);
    return p;
}

// The whole text of a fixed-point section, written once: a column's values are short, so they
// are put together on the stack.
void AssignFixedSection(std::string &out, const TPatternSection &section,
                        const TRoundedNumber &rounded, bool withSign, const TFormatSettings &fs) {
    const TFixedLayout layout = FixedLayout(rounded, section.Info);
    const std::string_view literals = section.Literals;
    const size_t total = literals.size() + (withSign ? 1 : 0) + layout.Length();
    std::array<char, 96> local;
    std::string large;
    char *begin = local.data();
    if (total > local.size()) {
        large.resize(total);
        begin = large.data();
    }
    char *p = std::copy_n(literals.data(), section.NumberAt, begin);
    if (withSign)
        *p++ = '-';
    p = WriteFixedNumber(p, rounded, layout, fs);
    std::copy(literals.begin() + std::ptrdiff_t(section.NumberAt), literals.end(), p);
    out.assign(begin, total);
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

// `rounded` is |v| rounded to the section's decimals, which the caller has at hand already.
void ApplySection(std::string &out, const TPatternSection &section, double v,
                  const TRoundedNumber &rounded, bool withSign) {
    const TFormatSettings &fs = FormatSettings();
    const TPatternInfo &info = section.Info;
    if (section.NumberAt == std::string::npos) {
        out = section.Literals;
        return;
    }
    // A point or comma without digit placeholders stands for an empty number.
    if (info.HasDigits && !info.Scientific) {
        AssignFixedSection(out, section, rounded, withSign, fs);
        return;
    }
    out.assign(section.Literals, 0, section.NumberAt);
    if (withSign)
        out.push_back('-');
    if (info.HasDigits)
        AppendScientificNumber(out, v, info, fs);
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
    // Zero section: when the value rounds to zero under the first section (a scientific one
    // does not round).
    const TFifteenDigits digits(std::fabs(v));
    TRoundedNumber rounded;
    const bool zero = positive.Info.Scientific
                          ? v == 0
                          : (rounded = digits.RoundedTo(positive.Info.FracTotal)).Count == 0;
    if (zero) {
        ApplySection(out, pattern.HasZero ? pattern.Sections[2] : positive, 0.0, TRoundedNumber{},
                     false);
        return;
    }
    if (section != &positive)
        rounded = digits.RoundedTo(section->Info.FracTotal);
    ApplySection(out, *section, v, rounded, withSign);
}

std::string FormatFloat(std::string_view format, double v) {
    std::string out;
    FormatFloat(format, v, out);
    return out;
}

} // namespace qx
