/*
 * Converts result types to and from their names and letters, builds records holding one typed
 * value, and turns such a record into a double or into text. The conversions branch on the type
 * tag and read the field it selects, while the factories start from a default record and set the
 * tag with its field. Two functions depend on the order of the enumerators as well, so a new type
 * affects more than the switches.
 */
#include "expr/resulttype.h"

#include "core/strutils.h"
#include "core/sysutils.h"
#include "expr/exprerror.h"

#include <utility>

namespace qx {

std::string ResultTypeName(TResultType type) {
    switch (type) {
    case TResultType::rtBoolean:
        return "rtBoolean";
    case TResultType::rtInteger:
        return "rtInteger";
    case TResultType::rtFloat:
        return "rtFloat";
    case TResultType::rtDateTime:
        return "rtDateTime";
    case TResultType::rtString:
        return "rtString";
    case TResultType::rtCurrency:
        return "rtCurrency";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "";
}

std::string ResultTypeNames(TResultTypes types) {
    std::string result;
    // Walks the ordinals up to rtCurrency, the last enumerator; a type added after it would be
    // left out until this bound is moved.
    for (int i = 0; i <= int(TResultType::rtCurrency); ++i) {
        auto type = TResultType(i);
        if (!types.Contains(type))
            continue;
        if (!result.empty())
            result += ',';
        result += ResultTypeName(type);
    }
    return result;
}

// Inverse of ResultTypeToChar apart from case: 'd' gives rtDateTime, which converts back to 'D'.
TResultType CharToResultType(char letter) {
    switch (letter) {
    case 'B':
    case 'b':
        return TResultType::rtBoolean;
    case 'I':
    case 'i':
        return TResultType::rtInteger;
    case 'F':
    case 'f':
        return TResultType::rtFloat;
    case 'D':
    case 'd':
        return TResultType::rtDateTime;
    case 'S':
    case 's':
        return TResultType::rtString;
    case 'C':
    case 'c':
        return TResultType::rtCurrency;
    default:
        RaiseParserError("\"%s\" is not a valid return type indicator", std::string(1, letter));
    }
}

char ResultTypeToChar(TResultType type) {
    // The letters stand in enumerator order because the ordinal is the index: rtDateTime is 3 and
    // selects 'D'. The argument must be one of the six enumerators, as the index is not checked.
    static const char letters[] = "BIFDSC";
    return letters[int(type)];
}

// As in the factories below, the fields not selected keep their defaults, so no leftovers travel
// with the value.
TQXExpressionResult TQXExpressionResult::Boolean(bool value) {
    TQXExpressionResult r;
    r.ResultType = TResultType::rtBoolean;
    r.ResBoolean = value;
    return r;
}

TQXExpressionResult TQXExpressionResult::Integer(int64_t value) {
    TQXExpressionResult r;
    r.ResultType = TResultType::rtInteger;
    r.ResInteger = value;
    return r;
}

TQXExpressionResult TQXExpressionResult::Float(double value) {
    TQXExpressionResult r;
    r.ResultType = TResultType::rtFloat;
    r.ResFloat = value;
    return r;
}

TQXExpressionResult TQXExpressionResult::DateTime(TDateTime value) {
    TQXExpressionResult r;
    r.ResultType = TResultType::rtDateTime;
    r.ResDateTime = value;
    return r;
}

TQXExpressionResult TQXExpressionResult::String(std::string value) {
    TQXExpressionResult r;
    r.ResultType = TResultType::rtString;
    // The parameter is taken by value and moved, so a temporary string is not copied again.
    r.ResString = std::move(value);
    return r;
}

TQXExpressionResult TQXExpressionResult::Currency(TCurrency value) {
    TQXExpressionResult r;
    r.ResultType = TResultType::rtCurrency;
    r.ResCurrency = value;
    return r;
}

// Setting the tag is enough, because the default member values are already the neutral ones.
TQXExpressionResult TQXExpressionResult::Zero(TResultType type) {
    TQXExpressionResult r;
    r.ResultType = type;
    return r;
}

double ArgToFloat(const TQXExpressionResult &arg) {
    switch (arg.ResultType) {
    case TResultType::rtInteger:
        // A double holds integers exactly up to 2^53; beyond that the result is rounded, so
        // 9007199254740993 becomes 9007199254740992.
        return double(arg.ResInteger);
    case TResultType::rtCurrency:
        return arg.ResCurrency.ToDouble();
    case TResultType::rtDateTime:
        return arg.ResDateTime;
    default:
        // Meant for rtFloat. A boolean or string lands here too and yields whatever ResFloat
        // holds, so callers should pass numeric or date-time values.
        return arg.ResFloat;
    }
}

// The format matters for date-times alone; the other types ignore it.
std::string ExpressionResultText(const TQXExpressionResult &result,
                                 const std::string &dateTimeFormat) {
    switch (result.ResultType) {
    case TResultType::rtBoolean:
        return result.ResBoolean ? "True" : "False";
    case TResultType::rtInteger:
        return IntToStr(result.ResInteger);
    case TResultType::rtFloat:
        return FloatToStr(result.ResFloat);
    case TResultType::rtDateTime:
        return FormatDateTime(dateTimeFormat, result.ResDateTime);
    case TResultType::rtString:
        return result.ResString;
    case TResultType::rtCurrency:
        return CurrToStr(result.ResCurrency);
    }
    return "";
}

} // namespace qx
