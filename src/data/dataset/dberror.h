// Errors of the dataset framework and of every dataset built on it.
#pragma once

#include "core/exception.h"

#include <string>

namespace qx {

QX_DECLARE_EXCEPTION(EDatabaseError, Exception);

class TComponent;

// Raises EDatabaseError; the message is prefixed with "<name>: " when component has a name.
[[noreturn]] void DatabaseError(const std::string &message, const TComponent *component = nullptr);

} // namespace qx
