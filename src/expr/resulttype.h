// Result types of expressions and the value record that carries one result.
#pragma once

#include "core/set.h"
#include "core/types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

enum class TResultType { rtBoolean, rtInteger, rtFloat, rtDateTime, rtString, rtCurrency };
using TResultTypes = TSet<TResultType>;

// "rtBoolean", "rtInteger", ... (also the type names of error messages).
std::string ResultTypeName(TResultType type);
// The member names of the set in ordinal order, joined by ",".
std::string ResultTypeNames(TResultTypes types);
// Type letters B I F D S C (any case); EExprParser "\"%s\" is not a valid return type indicator".
TResultType CharToResultType(char letter);
char ResultTypeToChar(TResultType type);

// One value; only the field selected by ResultType is meaningful.
struct TQXExpressionResult {
    std::string ResString;
    TResultType ResultType = TResultType::rtBoolean;
    bool ResBoolean = false;
    int64_t ResInteger = 0;
    double ResFloat = 0.0;
    TDateTime ResDateTime = 0.0;
    TCurrency ResCurrency;

    static TQXExpressionResult Boolean(bool value);
    static TQXExpressionResult Integer(int64_t value);
    static TQXExpressionResult Float(double value);
    static TQXExpressionResult DateTime(TDateTime value);
    static TQXExpressionResult String(std::string value);
    static TQXExpressionResult Currency(TCurrency value);
    // The neutral value of a type: false, 0, 0.0, the zero date, "" or 0 currency.
    static TQXExpressionResult Zero(TResultType type);
};

using TExprParameterArray = std::vector<TQXExpressionResult>;

// The text a report prints for a value: "True"/"False", the platform's number and currency
// texts, date-times by `dateTimeFormat`.
std::string ExpressionResultText(const TQXExpressionResult &result,
                                 const std::string &dateTimeFormat);

// Text form of date-time values in constants and identifier values: the short date, then the
// long time when the time of day is not zero (the pattern "cccc"; a run of c reads as one).
inline constexpr const char *cDateTimeTextFormat = "c";

// Copies the type and the one field it selects; the other fields of `target` keep what they
// held. Cheaper than a whole-record copy, whose string member is the expensive part.
inline void CopyTypedValue(TQXExpressionResult &target, const TQXExpressionResult &source) {
    target.ResultType = source.ResultType;
    switch (source.ResultType) {
    case TResultType::rtBoolean:
        target.ResBoolean = source.ResBoolean;
        break;
    case TResultType::rtInteger:
        target.ResInteger = source.ResInteger;
        break;
    case TResultType::rtFloat:
        target.ResFloat = source.ResFloat;
        break;
    case TResultType::rtDateTime:
        target.ResDateTime = source.ResDateTime;
        break;
    case TResultType::rtString:
        target.ResString = source.ResString;
        break;
    case TResultType::rtCurrency:
        target.ResCurrency = source.ResCurrency;
        break;
    }
}

// ResetResult for a result whose string already holds the new value.
inline void ResetScalars(TQXExpressionResult &result, TResultType type) {
    result.ResultType = type;
    result.ResBoolean = false;
    result.ResInteger = 0;
    result.ResFloat = 0.0;
    result.ResDateTime = 0.0;
    result.ResCurrency = TCurrency();
}

// Makes `result` what Zero(type) makes, keeping the storage of its string: a result that serves
// evaluation after evaluation then allocates only when a value outgrows it.
inline void ResetResult(TQXExpressionResult &result, TResultType type = TResultType::rtBoolean) {
    result.ResString.clear();
    ResetScalars(result, type);
}

// A numeric argument as a double: integers as they are, currency amounts divided by 10000.
double ArgToFloat(const TQXExpressionResult &arg);

} // namespace qx
