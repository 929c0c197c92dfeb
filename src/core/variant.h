// Tagged value: what a dataset field yields and what the report receives.
#pragma once

#include "core/types.h"

#include <cstdint>
#include <string>
#include <variant>

namespace qx {

enum class TVarType {
    vtNull,
    vtBoolean,
    vtInteger,
    vtInt64,
    vtDouble,
    vtCurrency,
    vtDateTime,
    vtString,
    vtBytes
};

struct TVarDateTime {
    TDateTime Value = 0;
    bool operator==(const TVarDateTime &) const = default;
};

class TVariant {
public:
    TVariant() = default;
    TVariant(bool v) : FValue(v) {}
    TVariant(int32_t v) : FValue(v) {}
    TVariant(int64_t v) : FValue(v) {}
    TVariant(double v) : FValue(v) {}
    TVariant(TCurrency v) : FValue(v) {}
    TVariant(TVarDateTime v) : FValue(v) {}
    TVariant(std::string v) : FValue(std::move(v)) {}
    TVariant(const char *v) : FValue(std::string(v)) {}
    TVariant(TBytes v) : FValue(std::move(v)) {}
    static TVariant DateTime(TDateTime d) { return TVariant(TVarDateTime{d}); }

    TVarType Type() const { return static_cast<TVarType>(FValue.index()); }
    bool IsNull() const { return Type() == TVarType::vtNull; }

    bool AsBoolean() const;  // EInvalidCast when not convertible
    int64_t AsInt64() const; // EInvalidCast / EConvertError
    double AsDouble() const;
    TCurrency AsCurrency() const;
    TDateTime AsDateTime() const;
    std::string AsString() const; // null gives ""; numbers in the platform's text forms
    // AsString into `out`, whose storage a held string is copied into.
    void AsString(std::string &out) const;
    const TBytes &AsBytes() const;
    // The held string with its storage, leaving the variant null; "" when it holds none.
    std::string TakeString();

    bool operator==(const TVariant &) const = default;

private:
    std::variant<std::monostate, bool, int32_t, int64_t, double, TCurrency, TVarDateTime,
                 std::string, TBytes>
        FValue;
};

} // namespace qx
