// Errors raised by the expression language.
#pragma once

#include "core/exception.h"

#include <cstddef>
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

// The longest string an evaluation may produce. Far above any text a report prints, and low
// enough that the arguments of every pending call, each up to this size, fit in memory when a
// hostile expression (nested stringreplace calls) multiplies its text at every level.
constexpr size_t cMaxStringResult = size_t(64) << 20;

// Raises EExprParser "String result of %s is %d bytes long, more than the limit of %d bytes"
// when `size` exceeds cMaxStringResult; `producer` names the function or operation.
void CheckStringResultSize(size_t size, const char *producer);

template <typename... Args>
[[noreturn]] void RaiseParserError(const std::string &format, Args &&...args) {
    throw EExprParser(Format(format, std::forward<Args>(args)...));
}

template <typename... Args>
[[noreturn]] void RaiseScannerError(const std::string &format, Args &&...args) {
    throw EExprScanner(Format(format, std::forward<Args>(args)...));
}

} // namespace qx
