// Errors of the report engine.
#pragma once

#include "core/exception.h"

#include <string>
#include <utility>

namespace qx {

QX_DECLARE_EXCEPTION(EReportError, Exception);
QX_DECLARE_EXCEPTION(EInvalidReportError, EReportError);

// Raises EReportError with the formatted message.
template <typename... Args>
[[noreturn]] void ReportError(const std::string &format, Args &&...args) {
    throw EReportError(Format(format, std::forward<Args>(args)...));
}

} // namespace qx
