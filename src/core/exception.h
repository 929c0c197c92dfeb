// Base of every error this system raises, and the platform errors shared by all modules.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace qx {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string &message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// Declares an exception class deriving from Base with the same constructors.
#define QX_DECLARE_EXCEPTION(Name, Base)                                                           \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
    }

// One argument of Format, kept with its printf kind (int, 64-bit, unsigned, char, ...) so that
// every conversion reads it exactly as printf formatting of the original type would; a float
// is promoted to double, as printf promotes it.
class TFormatArg {
public:
    enum class TKind { Bool, Char, Int, UInt, Int64, UInt64, Double, String };

    template <typename T>
    requires std::is_integral_v<T> TFormatArg(T value) {
        if constexpr (std::is_same_v<T, bool>)
            Set(TKind::Bool, value);
        else if constexpr (std::is_same_v<T, char>)
            Set(TKind::Char, value);
        else if constexpr (sizeof(T) <= sizeof(int))
            Set(std::is_signed_v<T> ? TKind::Int : TKind::UInt, value);
        else
            Set(std::is_signed_v<T> ? TKind::Int64 : TKind::UInt64, value);
    }
    TFormatArg(double value) : FKind(TKind::Double), FDouble(value) {}
    TFormatArg(const char *value) : FKind(TKind::String), FText(value) {}
    TFormatArg(const std::string &value) : FKind(TKind::String), FText(value) {}
    TFormatArg(std::string_view value) : FKind(TKind::String), FText(value) {}

    TKind Kind() const { return FKind; }
    long long Signed() const { return FSigned; }
    unsigned long long Unsigned() const { return FUnsigned; }
    double Floating() const { return FDouble; }
    std::string_view Text() const { return FText; }

private:
    template <typename T> void Set(TKind kind, T value) {
        FKind = kind;
        if constexpr (std::is_signed_v<T>)
            FSigned = value;
        else
            FUnsigned = value;
    }

    TKind FKind = TKind::Int;
    long long FSigned = 0;
    unsigned long long FUnsigned = 0;
    double FDouble = 0;
    std::string_view FText;
};

// The formatting itself, kept out of line: instantiating the printf machinery in every unit
// that raises an error made up much of the build time.
std::string FormatArgs(const std::string &format, const TFormatArg *args, size_t count);

// printf-like formatting of the system's messages (%s, %d, %6.3f, %.2d ...).
template <typename... Args> std::string Format(const std::string &format, const Args &...args) {
    if constexpr (sizeof...(Args) == 0) {
        return FormatArgs(format, nullptr, 0);
    } else {
        const TFormatArg list[] = {TFormatArg(args)...};
        return FormatArgs(format, list, sizeof...(Args));
    }
}

// Platform errors.
QX_DECLARE_EXCEPTION(EConvertError, Exception);    // text-to-value conversions
QX_DECLARE_EXCEPTION(EInvalidCast, Exception);     // type-cast errors ("Invalid type cast" etc.)
QX_DECLARE_EXCEPTION(EListError, Exception);       // "List index (%d) out of bounds"
QX_DECLARE_EXCEPTION(EZeroDivide, Exception);      // floating-point division by zero
QX_DECLARE_EXCEPTION(EDivByZero, Exception);       // integer division by zero
QX_DECLARE_EXCEPTION(EInOutError, Exception);      // failed standard-output writes
QX_DECLARE_EXCEPTION(EStreamError, Exception);     // stream reads/writes/seeks
QX_DECLARE_EXCEPTION(EFOpenError, EStreamError);   // "Cannot open file \"%s\". %s"
QX_DECLARE_EXCEPTION(EFCreateError, EStreamError); // "Cannot create file \"%s\". %s"
QX_DECLARE_EXCEPTION(EReadError, EStreamError);    // "Stream read error"
QX_DECLARE_EXCEPTION(EWriteError, EStreamError);   // "Stream write error"
QX_DECLARE_EXCEPTION(EComponentError, Exception);  // refused component names
QX_DECLARE_EXCEPTION(EAssignError, Exception);     // "Cannot assign a %s to a %s"
QX_DECLARE_EXCEPTION(EArgumentError, Exception);   // invalid arguments to platform routines

// Raises EListError "List index (%d) out of bounds".
[[noreturn]] void RaiseListIndexError(long long index);

// Raises EListError "List index (%d) out of bounds" unless 0 <= index < count. Inline: every
// indexed access of the engine's lists passes here.
inline void CheckListIndex(long long index, long long count) {
    if (index < 0 || index >= count)
        RaiseListIndexError(index);
}

} // namespace qx
