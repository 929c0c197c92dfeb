/*
 * Converts a tagged value to the type the caller asks for, switching on the alternative it holds.
 * The switches depend on TVarType listing its members in the order of the variant's alternatives,
 * since Type() is a cast of the index. Currency and date conversions handle their special cases
 * and pass the rest to AsDouble, so its rules and exceptions apply there too. Null converts to an
 * empty string but makes the numeric, boolean and date conversions throw. Only TakeString changes
 * the value.
 */
#include "core/variant.h"

#include "core/exception.h"
#include "core/strutils.h"
#include "core/sysutils.h"

#include <cmath>

namespace qx {

namespace {
// Being noreturn, it can end a default branch that has no value to return.
[[noreturn]] void InvalidCast(const char *target) {
    throw EInvalidCast(Format("Invalid variant type conversion to %s", target));
}
} // namespace

// Text is tried as a word first and then as a number, where nonzero means true. Dates, bytes and
// null throw.
bool TVariant::AsBoolean() const {
    switch (Type()) {
    case TVarType::vtBoolean:
        return std::get<bool>(FValue);
    case TVarType::vtInteger:
        return std::get<int32_t>(FValue) != 0;
    case TVarType::vtInt64:
        return std::get<int64_t>(FValue) != 0;
    case TVarType::vtDouble:
        return std::get<double>(FValue) != 0;
    case TVarType::vtCurrency:
        return std::get<TCurrency>(FValue).Value != 0;
    case TVarType::vtString: {
        const std::string &s = std::get<std::string>(FValue);
        if (SameText(s, "True"))
            return true;
        if (SameText(s, "False"))
            return false;
        double d;
        if (TryStrToFloat(s, d))
            return d != 0;
        throw EInvalidCast(
            Format("Could not convert variant of type (String) into type (Boolean)"));
    }
    default:
        InvalidCast("Boolean");
    }
}

int64_t TVariant::AsInt64() const {
    switch (Type()) {
    case TVarType::vtBoolean:
        // True is -1, not 1. AsDouble does the same, so AsCurrency, which goes through it, yields
        // -1 as well, stored as -10000.
        return std::get<bool>(FValue) ? -1 : 0;
    case TVarType::vtInteger:
        return std::get<int32_t>(FValue);
    case TVarType::vtInt64:
        return std::get<int64_t>(FValue);
    case TVarType::vtDouble:
        // Rounded before the cast, which alone would drop the fraction.
        return int64_t(RoundHalfEven(std::get<double>(FValue)));
    case TVarType::vtCurrency:
        return int64_t(RoundHalfEven(std::get<TCurrency>(FValue).ToDouble()));
    case TVarType::vtDateTime:
        return int64_t(RoundHalfEven(std::get<TVarDateTime>(FValue).Value));
    case TVarType::vtString:
        return StrToInt64(std::get<std::string>(FValue));
    default:
        InvalidCast("Int64");
    }
}

double TVariant::AsDouble() const {
    switch (Type()) {
    case TVarType::vtBoolean:
        return std::get<bool>(FValue) ? -1 : 0;
    case TVarType::vtInteger:
        return std::get<int32_t>(FValue);
    case TVarType::vtInt64:
        return double(std::get<int64_t>(FValue));
    case TVarType::vtDouble:
        return std::get<double>(FValue);
    case TVarType::vtCurrency:
        return std::get<TCurrency>(FValue).ToDouble();
    case TVarType::vtDateTime:
        return std::get<TVarDateTime>(FValue).Value;
    case TVarType::vtString:
        return StrToFloat(std::get<std::string>(FValue));
    default:
        InvalidCast("Double");
    }
}

TCurrency TVariant::AsCurrency() const {
    switch (Type()) {
    case TVarType::vtCurrency:
        return std::get<TCurrency>(FValue);
    case TVarType::vtInteger:
    case TVarType::vtInt64:
        // Whole numbers are scaled as integers, 5 becoming 50000, because a double cannot hold
        // every integer above 2^53 exactly.
        return TCurrency{AsInt64() * TCurrency::Scale};
    case TVarType::vtString:
        return StrToCurr(std::get<std::string>(FValue));
    default:
        return TCurrency::FromDouble(AsDouble());
    }
}

TDateTime TVariant::AsDateTime() const {
    switch (Type()) {
    case TVarType::vtDateTime:
        return std::get<TVarDateTime>(FValue).Value;
    case TVarType::vtString:
        return StrToDateTime(std::get<std::string>(FValue));
    // Refused here because the default branch would turn true into -1, the date 1899-12-29.
    case TVarType::vtBoolean:
        InvalidCast("Date");
    default:
        // Numbers are taken as day counts: 25569 is 1970-01-01. Null and bytes throw inside
        // AsDouble, so the message names Double.
        return AsDouble();
    }
}

std::string TVariant::AsString() const {
    switch (Type()) {
    case TVarType::vtNull:
        return "";
    case TVarType::vtBoolean:
        return std::get<bool>(FValue) ? "True" : "False";
    case TVarType::vtInteger:
        return IntToStr(std::get<int32_t>(FValue));
    case TVarType::vtInt64:
        return IntToStr(std::get<int64_t>(FValue));
    case TVarType::vtDouble:
        return FloatToStr(std::get<double>(FValue));
    case TVarType::vtCurrency:
        return CurrToStr(std::get<TCurrency>(FValue));
    case TVarType::vtDateTime:
        return DateTimeToStr(std::get<TVarDateTime>(FValue).Value);
    case TVarType::vtString:
        return std::get<std::string>(FValue);
    case TVarType::vtBytes: {
        const TBytes &b = std::get<TBytes>(FValue);
        // The bytes are copied one for one into the string, with no decoding.
        return std::string(b.begin(), b.end());
    }
    }
    // Each TVarType member returns above; this only gives the function an end.
    return "";
}

void TVariant::AsString(std::string &out) const {
    if (const auto *text = std::get_if<std::string>(&FValue))
        out.assign(*text);
    else
        out = AsString();
}

std::string TVariant::TakeString() {
    std::string text;
    if (auto *held = std::get_if<std::string>(&FValue))
        text.swap(*held);
    // Runs for other types too: a held number is discarded and the caller gets an empty string.
    FValue = std::monostate();
    return text;
}

// Strings are not converted. The reference points into the variant and ends with the next
// assignment or TakeString.
const TBytes &TVariant::AsBytes() const {
    if (Type() != TVarType::vtBytes)
        InvalidCast("Bytes");
    return std::get<TBytes>(FValue);
}

} // namespace qx
