// Errors raised by the expression language.
#pragma once

#include "core/exception.h"

#include <string>
#include <utility>

namespace qx {

// Parse, check and evaluation errors of expressions.
QX_DECLARE_EXCEPTION(EExprParser, Exception);
// Errors while cutting an expression text into tokens; a kind of parse error so that callers
// that handle bad expressions handle bad characters too.
QX_DECLARE_EXCEPTION(EExprScanner, EExprParser);

// Floating-point faults of evaluation (the platform's arithmetic errors besides EZeroDivide).
QX_DECLARE_EXCEPTION(EOverflow, Exception);  // "Floating point overflow"
QX_DECLARE_EXCEPTION(EInvalidOp, Exception); // "Invalid floating point operation"

template <typename... Args>
[[noreturn]] void RaiseParserError(const std::string &format, Args &&...args) {
    throw EExprParser(Format(format, std::forward<Args>(args)...));
}

template <typename... Args>
[[noreturn]] void RaiseScannerError(const std::string &format, Args &&...args) {
    throw EExprScanner(Format(format, std::forward<Args>(args)...));
}

} // namespace qx
