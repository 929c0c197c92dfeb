// Errors of the TrueType side: reading, caching and subsetting fonts.
#pragma once

#include "core/exception.h"

namespace qx {

QX_DECLARE_EXCEPTION(ETTF, Exception);
QX_DECLARE_EXCEPTION(ETTFSubsetter, Exception);

} // namespace qx
