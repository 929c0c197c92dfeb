/*
 * Builds the table of built-in functions and variables that expressions can name. Definitions live
 * in FDefs; the manager adds a category to each one it registers and counts table changes, so a
 * caller can compare ChangeCount with a value it kept and see that its own lookup data is stale.
 * BuiltinIdentifiers creates the shared table and fills it through RegisterStdBuiltins before
 * handing it out.
 */
#include "expr/builtins.h"

#include "expr/aggregates.h"
#include "expr/internal/stdbuiltins.h"

namespace qx {

using enum TBuiltInCategory;

TExprBuiltInManager::TExprBuiltInManager(TComponent *owner)
    : TComponent(owner), FDefs([](TQXExprIdentifierDefs *defs) {
          // Every item FDefs creates has this class, and the static_casts below depend on it; a
          // factory making plain definitions would turn them into undefined behaviour.
          return std::make_shared<TQXBuiltInExprIdentifierDef>(defs);
      }) {
    // Counts notifications, not definitions: adding a named function raises it by three, for its
    // kind, its name and the append. Compare it for equality only.
    FDefs.SetOnChange([this] { ++FChangeCount; });
}

TQXBuiltInExprIdentifierDef *TExprBuiltInManager::Identifiers(int index) const {
    return static_cast<TQXBuiltInExprIdentifierDef *>(FDefs.Identifiers(index));
}

TQXBuiltInExprIdentifierDef *TExprBuiltInManager::FindIdentifier(std::string_view name) const {
    return static_cast<TQXBuiltInExprIdentifierDef *>(FDefs.FindIdentifier(name));
}

namespace {

TQXBuiltInExprIdentifierDef &WithCategory(TQXExprIdentifierDef &def, TBuiltInCategory category) {
    auto &builtin = static_cast<TQXBuiltInExprIdentifierDef &>(def);
    builtin.SetCategory(category);
    return builtin;
}

} // namespace

TQXBuiltInExprIdentifierDef &TExprBuiltInManager::AddFunction(TBuiltInCategory category,
                                                              const std::string &name,
                                                              char resultType,
                                                              const std::string &paramTypes,
                                                              TExprFunctionCallBack callback) {
    return WithCategory(FDefs.AddFunction(name, resultType, paramTypes, callback), category);
}

TQXBuiltInExprIdentifierDef &
TExprBuiltInManager::AddFunction(TBuiltInCategory category, const std::string &name,
                                 char resultType, const std::string &paramTypes,
                                 const TQXExprFunctionClass &nodeClass) {
    return WithCategory(FDefs.AddFunction(name, resultType, paramTypes, nodeClass), category);
}

TQXBuiltInExprIdentifierDef &TExprBuiltInManager::AddFloatVariable(TBuiltInCategory category,
                                                                   const std::string &name,
                                                                   double value) {
    return WithCategory(FDefs.AddFloatVariable(name, value), category);
}

TExprBuiltInManager &BuiltinIdentifiers() {
    static TExprBuiltInManager instance;
    // Runs the registration once, after instance exists; concurrent first callers wait here until
    // the table is full.
    [[maybe_unused]] static const bool registered = (RegisterStdBuiltins(instance), true);
    return instance;
}

void RegisterStdBuiltins(TExprBuiltInManager &manager) {
    exprinternal::RegisterMathBuiltins(manager);
    exprinternal::RegisterStringBuiltins(manager);
    exprinternal::RegisterDateTimeBuiltins(manager);
    exprinternal::RegisterBooleanBuiltins(manager);
    exprinternal::RegisterConversionBuiltins(manager);
    // The empty parameter list means count takes no arguments, so Check refuses a call that passes
    // one. The other aggregates take exactly one.
    manager.AddFunction(bcAggregate, "count", 'I', "",
                        FunctionClassOf<TAggregateCount>("TAggregateCount"));
    manager.AddFunction(bcAggregate, "sum", 'F', "F",
                        FunctionClassOf<TAggregateSum>("TAggregateSum"));
    manager.AddFunction(bcAggregate, "avg", 'F', "F",
                        FunctionClassOf<TAggregateAvg>("TAggregateAvg"));
    manager.AddFunction(bcAggregate, "min", 'F', "F",
                        FunctionClassOf<TAggregateMin>("TAggregateMin"));
    manager.AddFunction(bcAggregate, "max", 'F', "F",
                        FunctionClassOf<TAggregateMax>("TAggregateMax"));
}

} // namespace qx
