// Base of every error this system raises, and the platform errors shared by all modules.
#pragma once

#include <fmt/printf.h>

#include <stdexcept>
#include <string>
#include <utility>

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

// printf-like formatting of the system's messages (%s, %d, %6.3f, %.2d ...).
template <typename... Args> std::string Format(const std::string &format, Args &&...args) {
    return fmt::sprintf(format, std::forward<Args>(args)...);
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
