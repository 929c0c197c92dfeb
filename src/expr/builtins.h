// The process-wide table of built-in identifiers, grouped in categories.
#pragma once

#include "core/component.h"
#include "expr/identifiers.h"

#include <cstdint>

namespace qx {

class TExprBuiltInManager : public TComponent {
public:
    explicit TExprBuiltInManager(TComponent *owner = nullptr);
    std::string ClassName() const override { return "TExprBuiltInManager"; }

    TQXBuiltInExprIdentifierDef &AddFunction(TBuiltInCategory category, const std::string &name,
                                             char resultType, const std::string &paramTypes,
                                             TExprFunctionCallBack callback);
    TQXBuiltInExprIdentifierDef &AddFunction(TBuiltInCategory category, const std::string &name,
                                             char resultType, const std::string &paramTypes,
                                             const TQXExprFunctionClass &nodeClass);
    TQXBuiltInExprIdentifierDef &AddFloatVariable(TBuiltInCategory category,
                                                  const std::string &name, double value);

    int IdentifierCount() const { return FDefs.Count(); }
    TQXBuiltInExprIdentifierDef *Identifiers(int index) const;
    int IndexOfIdentifier(std::string_view name) const { return FDefs.IndexOfIdentifier(name); }
    TQXBuiltInExprIdentifierDef *FindIdentifier(std::string_view name) const;
    const TQXExprIdentifierDefs &Defs() const { return FDefs; }

    // Increases with every change of the table, so that lookup lists built from it can tell
    // they are out of date.
    uint64_t ChangeCount() const { return FChangeCount; }

private:
    TQXExprIdentifierDefs FDefs;
    uint64_t FChangeCount = 0;
};

// The process-wide instance, filled with every category on first use.
TExprBuiltInManager &BuiltinIdentifiers();

// Registers the standard built-ins (math, strings, date-time, boolean, conversion, aggregate).
void RegisterStdBuiltins(TExprBuiltInManager &manager);

} // namespace qx
