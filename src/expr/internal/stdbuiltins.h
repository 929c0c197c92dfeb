// Registration of the standard built-in functions, one routine per group.
#pragma once

#include "expr/builtins.h"

namespace qx::exprinternal {

void RegisterMathBuiltins(TExprBuiltInManager &manager);
void RegisterStringBuiltins(TExprBuiltInManager &manager);
void RegisterDateTimeBuiltins(TExprBuiltInManager &manager);
void RegisterBooleanBuiltins(TExprBuiltInManager &manager);
void RegisterConversionBuiltins(TExprBuiltInManager &manager);

} // namespace qx::exprinternal
