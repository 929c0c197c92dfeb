/*
 * Converts the texts of the --param options to the types of the report variables they name and
 * stores them there. Apply finds the variable, ParamValue converts the text through Convert and
 * the parser for the type, and SetVariable writes the result. The parsers return nullopt for a
 * text they cannot read to its end, and ParamValue turns that into one error naming the expected
 * form. The converted values also stay in FValues, where Find looks them up without regard to
 * case.
 */
#include "app/jobparams.h"

#include "core/exception.h"
#include "core/strutils.h"
#include "core/sysutils.h"
#include "report/model/reporterror.h"
#include "report/variables/variables.h"

#include <charconv>
#include <cmath>
#include <optional>

namespace qx {

namespace {

const char *TypeDescription(TResultType type) {
    switch (type) {
    case TResultType::rtBoolean:
        return "a boolean (true or false)";
    case TResultType::rtInteger:
        return "an integer";
    case TResultType::rtFloat:
        return "a number";
    case TResultType::rtDateTime:
        return "a date (YYYY-MM-DD, optionally followed by HH:MM or HH:MM:SS)";
    case TResultType::rtString:
        return "a string";
    case TResultType::rtCurrency:
        return "a currency amount";
    }
    return "a value";
}

// std::from_chars accepts a leading '-' but no '+', so "+5" is passed on as "5". "+-5" keeps its
// plus and is refused by from_chars; without the test for '-' it would be read as -5.
std::string_view WithoutPlus(std::string_view text) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-')
        text.remove_prefix(1);
    return text;
}

std::optional<bool> ParseBoolean(std::string_view text) {
    if (SameText(text, "true") || text == "1")
        return true;
    if (SameText(text, "false") || text == "0")
        return false;
    return std::nullopt;
}

std::optional<int64_t> ParseInteger(std::string_view text) {
    text = WithoutPlus(text);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Requiring end to be the end of the text refuses "12x", where from_chars stops at the x. A
    // number too large for int64_t is reported through ec.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> ParseFloat(std::string_view text) {
    text = WithoutPlus(text);
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also reads "inf" and "nan", which the finite test refuses.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Digits at [at, at + count) as a number, or -1.
int DigitsAt(std::string_view text, size_t at, size_t count) {
    // The digit test comes before stoi because stoi would accept a sign or leading blanks: "+1"
    // gives -1 here, not 1.
    if (at + count > text.size() || !AllDigits(text.substr(at, count)))
        return -1;
    return std::stoi(std::string(text.substr(at, count)));
}

std::optional<TDateTime> ParseDateTime(std::string_view text) {
    // The lengths stand for the date alone, with HH:MM and with HH:MM:SS. Fixing them first makes
    // the index accesses below valid without further bounds checks.
    if (text.size() != 10 && text.size() != 16 && text.size() != 19)
        return std::nullopt;
    if (text[4] != '-' || text[7] != '-')
        return std::nullopt;
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(DigitsAt(text, 0, 4), DigitsAt(text, 5, 2), DigitsAt(text, 8, 2), date))
        return std::nullopt;
    if (text.size() == 10)
        return date;
    if ((text[10] != 'T' && text[10] != ' ') || text[13] != ':' ||
        (text.size() == 19 && text[16] != ':'))
        return std::nullopt;
    const int second = text.size() == 19 ? DigitsAt(text, 17, 2) : 0;
    if (!TryEncodeTime(DigitsAt(text, 11, 2), DigitsAt(text, 14, 2), second, 0, time))
        return std::nullopt;
    return date + time;
}

// A decimal amount in ten-thousandths, the digits beyond the fourth rounded half to even.
std::optional<TCurrency> ParseCurrency(std::string_view text) {
    // The sign is taken off first, so rounding works on the magnitude and comes out alike for
    // positive and negative amounts.
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // "5." and ".5" are accepted, a lone "." is not. At most 15 whole digits plus 4 decimals keep
    // raw within 19 digits; leading zeros count towards the 15.
    if ((whole.empty() && fraction.empty()) || (!whole.empty() && !AllDigits(whole)) ||
        (!fraction.empty() && !AllDigits(fraction)) || whole.size() > 15)
        return std::nullopt;
    __int128 raw = 0;
    for (const char c : whole)
        raw = raw * 10 + (c - '0');
    // Missing decimals are filled with zeros: "12.5" becomes 125000.
    for (size_t i = 0; i < 4; ++i)
        raw = raw * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    if (fraction.size() > 4) {
        const std::string_view rest = fraction.substr(4);
        // A 5 followed by another nonzero digit is above half, a 5 with nothing or only zeros
        // behind it is exactly half. "1.00005" stays at the even 10000, "1.00015" goes from 10001
        // to 10002, and "1.000051" goes up to 10001.
        const bool aboveHalf =
            rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != rest.npos);
        const bool half = rest[0] == '5' && !aboveHalf;
        if (aboveHalf || (half && raw % 2 != 0))
            ++raw;
    }
    if (negative)
        raw = -raw;
    // Still needed after the digit limit: 999999999999999 gives 9999999999999990000, which exceeds
    // INT64_MAX but fits the 128-bit raw.
    if (raw > INT64_MAX || raw < INT64_MIN)
        return std::nullopt;
    return TCurrency::FromRaw(int64_t(raw));
}

std::optional<TVariant> Convert(const std::string &text, TResultType type) {
    switch (type) {
    case TResultType::rtBoolean:
        if (auto v = ParseBoolean(text))
            return TVariant(*v);
        break;
    case TResultType::rtInteger:
        if (auto v = ParseInteger(text))
            return TVariant(*v);
        break;
    case TResultType::rtFloat:
        if (auto v = ParseFloat(text))
            return TVariant(*v);
        break;
    case TResultType::rtDateTime:
        if (auto v = ParseDateTime(text))
            return TVariant::DateTime(*v);
        break;
    case TResultType::rtString:
        // Taken as it stands, so an empty value is valid for a string variable, while the parsers
        // of the other types refuse it.
        return TVariant(text);
    case TResultType::rtCurrency:
        if (auto v = ParseCurrency(text))
            return TVariant(*v);
        break;
    }
    return std::nullopt;
}

void SetVariable(TQXReportVariable &variable, const TVariant &value) {
    // Without this a variable with an expression would go on being computed and not hold the given
    // value.
    variable.SetExpression("");
    // The value was converted for this same DataType, so each accessor matches the kind it holds.
    switch (variable.DataType()) {
    case TResultType::rtBoolean:
        variable.SetAsBoolean(value.AsBoolean());
        break;
    case TResultType::rtInteger:
        variable.SetAsInteger(value.AsInt64());
        break;
    case TResultType::rtFloat:
        variable.SetAsFloat(value.AsDouble());
        break;
    case TResultType::rtDateTime:
        variable.SetAsDateTime(value.AsDateTime());
        break;
    case TResultType::rtString:
        variable.SetAsString(value.AsString());
        break;
    case TResultType::rtCurrency:
        variable.SetAsCurrency(value.AsCurrency());
        break;
    }
}

} // namespace

TVariant ParamValue(const std::string &name, const std::string &text, TResultType type) {
    if (std::optional<TVariant> value = Convert(text, type))
        return *value;
    throw EConvertError(Format("Parameter %s takes %s (its report variable is %s), got \"%s\"",
                               name, TypeDescription(type), ResultTypeName(type), text));
}

void TJobParams::Apply(TQXReportVariables &variables,
                       const std::vector<std::pair<std::string, std::string>> &params) {
    for (const auto &[name, text] : params) {
        TQXReportVariable *variable = variables.FindVariable(name);
        if (variable == nullptr)
            ReportError("Parameter %s: the report design has no variable of that name", name);
        // Converted before the variable is touched, so a bad text leaves this variable as it was;
        // parameters earlier in the list are already applied by then.
        const TVariant value = ParamValue(name, text, variable->DataType());
        SetVariable(*variable, value);
        // The upper-case key matches the one Find builds; a repeated name replaces the earlier
        // value.
        FValues[UpperCase(name)] = value;
    }
}

// Null means that no such parameter was given, which differs from one given as an empty string.
// The pointer refers to the stored value and must not outlive this object.
const TVariant *TJobParams::Find(const std::string &name) const {
    const auto found = FValues.find(UpperCase(name));
    return found == FValues.end() ? nullptr : &found->second;
}

} // namespace qx
