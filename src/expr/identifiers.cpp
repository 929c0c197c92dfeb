/*
 * Keeps the named variables and functions that expressions refer to. The Add methods share one
 * path: CreateItem makes a definition that already points to its collection, the setters fill it,
 * and Append names it and puts it in the list. Each definition holds its type and value in one
 * record, FValue, which FetchValue refreshes from a provider if there is one. The collection
 * pointer is cleared when a definition leaves the list, since tree nodes can keep the definition
 * alive longer.
 */
#include "expr/identifiers.h"

#include "core/exception.h"
#include "core/strutils.h"
#include "core/sysutils.h"
#include "expr/exprerror.h"

namespace qx {

using enum TResultType;

void TQXExprIdentifierDef::SetIdentifierType(TIdentifierType value) {
    if (FIdentifierType == value)
        return;
    FIdentifierType = value;
    if (FCollection)
        FCollection->Changed();
}

void TQXExprIdentifierDef::SetName(const std::string &value) {
    if (FName == value)
        return;
    if (!value.empty() && FCollection) {
        const int index = FCollection->IndexOfIdentifier(value);
        // A hit on this same item is allowed, so "Total" can be renamed to "total". An item still
        // being added is not in the list yet, so for it every hit is a clash. Empty names skip the
        // test and may repeat.
        if (index >= 0 && FCollection->Identifiers(index) != this)
            RaiseParserError("An identifier with name \"%s\" already exists.", value);
    }
    FName = value;
    if (FCollection)
        FCollection->Changed();
}

void TQXExprIdentifierDef::SetResultType(TResultType value) {
    if (FValue.ResultType == value)
        return;
    // SetValue converts by the type in FValue, so the type is switched first and the whole record
    // put back if the text does not fit. With the text "12", a change from integer to float stores
    // 12.0. FStringValue needs no restoring, as SetValue writes it only after success.
    const TQXExpressionResult saved = FValue;
    FValue.ResultType = value;
    try {
        SetValue(FStringValue);
    } catch (...) {
        FValue = saved;
        throw;
    }
}

void TQXExprIdentifierDef::SetParameterTypes(const std::string &value) {
    // Called only for its check; a bad letter raises before the old list is replaced.
    for (char letter : value)
        CharToResultType(letter);
    FParameterTypes = value;
}

TResultType TQXExprIdentifierDef::ParameterType(int index) const {
    CheckListIndex(index, ArgumentCount());
    return CharToResultType(FParameterTypes[size_t(index)]);
}

std::string TQXExprIdentifierDef::Value() const {
    switch (FValue.ResultType) {
    case rtBoolean:
        return FValue.ResBoolean ? "True" : "False";
    case rtInteger:
        return IntToStr(FValue.ResInteger);
    case rtFloat:
        return FloatToStr(FValue.ResFloat);
    case rtDateTime:
        return FormatDateTime(cDateTimeTextFormat, FValue.ResDateTime);
    case rtString:
        return FValue.ResString;
    case rtCurrency:
        return CurrToStr(FValue.ResCurrency);
    }
    return "";
}

void TQXExprIdentifierDef::SetValue(const std::string &value) {
    // Built aside, so a failed conversion leaves both the old value and the old text.
    TQXExpressionResult result = TQXExpressionResult::Zero(FValue.ResultType);
    if (!value.empty()) {
        switch (result.ResultType) {
        case rtBoolean:
            // Only the exact text "True" counts; "true" or "1" stores false without an error.
            result.ResBoolean = value == "True";
            break;
        case rtInteger:
            result.ResInteger = StrToInt(value);
            break;
        case rtFloat:
            result.ResFloat = StrToFloat(value);
            break;
        case rtDateTime:
            result.ResDateTime = StrToDateTime(value);
            break;
        case rtString:
            result.ResString = value;
            break;
        case rtCurrency:
            result.ResCurrency = StrToCurr(value);
            break;
        }
    }
    FValue = std::move(result);
    // Kept for SetResultType. SetResult and the typed setters leave it alone: after
    // AddIntegerVariable with 5, a change to float converts the empty text and gives 0.0, not 5.0.
    FStringValue = value;
}

void TQXExprIdentifierDef::FetchValue() {
    if (!HasValueProvider())
        return;
    // Saved because the provider writes straight into FValue and can change its type.
    const TResultType declared = FValue.ResultType;
    if (FOnGetVariableValue)
        FOnGetVariableValue(FValue, FName);
    else
        FOnGetVariableValueCB(FValue, FName);
    const TResultType returned = FValue.ResultType;
    if (returned == declared)
        return;
    if (declared == rtFloat && returned == rtInteger) {
        FValue.ResFloat = double(FValue.ResInteger);
        FValue.ResultType = rtFloat;
        return;
    }
    // Put back before raising, so the definition keeps its declared type and the next fetch
    // compares against the right one.
    FValue.ResultType = declared;
    RaiseParserError("Value handler for variable %s returned wrong type, expected \"%s\", got "
                     "\"%s\"",
                     FName, ResultTypeName(declared), ResultTypeName(returned));
}

TQXExpressionResult TQXExprIdentifierDef::VariableValue() {
    FetchValue();
    return FValue;
}

TQXExprIdentifierDefs::TQXExprIdentifierDefs()
    : FFactory([](TQXExprIdentifierDefs *owner) {
          return std::make_shared<TQXExprIdentifierDef>(owner);
      }) {}

TQXExprIdentifierDefs::TQXExprIdentifierDefs(TItemFactory factory) : FFactory(std::move(factory)) {}

TQXExprIdentifierDefs::~TQXExprIdentifierDefs() {
    // Nodes may still share these definitions; a later SetName on one would otherwise call a
    // destroyed collection.
    for (auto &item : FItems)
        item->FCollection = nullptr;
}

TQXExprIdentifierDef *TQXExprIdentifierDefs::Identifiers(int index) const {
    CheckListIndex(index, Count());
    return FItems[size_t(index)].get();
}

int TQXExprIdentifierDefs::IndexOfIdentifier(std::string_view name) const {
    for (int i = Count() - 1; i >= 0; --i)
        if (SameText(FItems[size_t(i)]->Name(), name))
            return i;
    return -1;
}

TQXExprIdentifierDef *TQXExprIdentifierDefs::FindIdentifier(std::string_view name) const {
    const int index = IndexOfIdentifier(name);
    return index < 0 ? nullptr : FItems[size_t(index)].get();
}

std::shared_ptr<TQXExprIdentifierDef> TQXExprIdentifierDefs::CreateItem() {
    return FFactory(this);
}

TQXExprIdentifierDef &TQXExprIdentifierDefs::Append(std::shared_ptr<TQXExprIdentifierDef> item,
                                                    const std::string &name) {
    item->SetName(name);
    FItems.push_back(std::move(item));
    // SetName has already notified, but before the item was in the list; this second call lets a
    // handler that rebuilds its lookup see it.
    Changed();
    // The reference stays valid while the list grows, since only the shared pointers move, not the
    // definitions.
    return *FItems.back();
}

TQXExprIdentifierDef &TQXExprIdentifierDefs::AddVariable(const std::string &name, TResultType type,
                                                         TExprVariableCallBack callback) {
    auto item = CreateItem();
    item->SetIdentifierType(TIdentifierType::itVariable);
    // Sets type and value together, without the text conversion SetResultType would run.
    item->SetResult(TQXExpressionResult::Zero(type));
    item->SetOnGetVariableValueCB(callback);
    return Append(std::move(item), name);
}

TQXExprIdentifierDef &TQXExprIdentifierDefs::AddVariable(const std::string &name, TResultType type,
                                                         TExprVariableEvent handler) {
    auto item = CreateItem();
    item->SetIdentifierType(TIdentifierType::itVariable);
    item->SetResult(TQXExpressionResult::Zero(type));
    item->SetOnGetVariableValue(std::move(handler));
    return Append(std::move(item), name);
}

#define QX_ADD_TYPED_VARIABLE(Method, ValueType, Maker)                                            \
    TQXExprIdentifierDef &TQXExprIdentifierDefs::Method(const std::string &name,                   \
                                                        ValueType value) {                         \
        auto item = CreateItem();                                                                  \
        item->SetIdentifierType(TIdentifierType::itVariable);                                      \
        item->SetResult(TQXExpressionResult::Maker(value));                                        \
        return Append(std::move(item), name);                                                      \
    }

QX_ADD_TYPED_VARIABLE(AddBooleanVariable, bool, Boolean)
QX_ADD_TYPED_VARIABLE(AddIntegerVariable, int64_t, Integer)
QX_ADD_TYPED_VARIABLE(AddFloatVariable, double, Float)
QX_ADD_TYPED_VARIABLE(AddStringVariable, const std::string &, String)
QX_ADD_TYPED_VARIABLE(AddDateTimeVariable, TDateTime, DateTime)
QX_ADD_TYPED_VARIABLE(AddCurrencyVariable, TCurrency, Currency)

#undef QX_ADD_TYPED_VARIABLE

namespace {

// Runs before Append, so a bad type letter raises while the item is still outside the list. The
// change handler may already have been called by then, for the identifier kind.
std::shared_ptr<TQXExprIdentifierDef> &PrepareFunction(std::shared_ptr<TQXExprIdentifierDef> &item,
                                                       TIdentifierType kind, char resultType,
                                                       const std::string &paramTypes) {
    item->SetIdentifierType(kind);
    item->SetResult(TQXExpressionResult::Zero(CharToResultType(resultType)));
    item->SetParameterTypes(paramTypes);
    return item;
}

} // namespace

TQXExprIdentifierDef &TQXExprIdentifierDefs::AddFunction(const std::string &name, char resultType,
                                                         const std::string &paramTypes,
                                                         TExprFunctionCallBack callback) {
    auto item = CreateItem();
    PrepareFunction(item, TIdentifierType::itFunctionCallBack, resultType, paramTypes);
    item->SetOnGetFunctionValueCB(callback);
    return Append(std::move(item), name);
}

TQXExprIdentifierDef &TQXExprIdentifierDefs::AddFunction(const std::string &name, char resultType,
                                                         const std::string &paramTypes,
                                                         TExprFunctionEvent handler) {
    auto item = CreateItem();
    PrepareFunction(item, TIdentifierType::itFunctionHandler, resultType, paramTypes);
    item->SetOnGetFunctionValue(std::move(handler));
    return Append(std::move(item), name);
}

TQXExprIdentifierDef &TQXExprIdentifierDefs::AddFunction(const std::string &name, char resultType,
                                                         const std::string &paramTypes,
                                                         const TQXExprFunctionClass &nodeClass) {
    auto item = CreateItem();
    PrepareFunction(item, TIdentifierType::itFunctionNode, resultType, paramTypes);
    // Only the address is stored, so nodeClass must outlive the definition; FunctionClassOf
    // returns a reference to a static object.
    item->SetNodeType(&nodeClass);
    return Append(std::move(item), name);
}

void TQXExprIdentifierDefs::Delete(int index) {
    CheckListIndex(index, Count());
    // Cleared before the erase, which destroys the definition if nothing else shares it. Later
    // indexes move down by one.
    FItems[size_t(index)]->FCollection = nullptr;
    FItems.erase(FItems.begin() + index);
    Changed();
}

void TQXExprIdentifierDefs::Clear() {
    for (auto &item : FItems)
        item->FCollection = nullptr;
    FItems.clear();
    Changed();
}

void TQXExprIdentifierDefs::Changed() const {
    if (FOnChange)
        FOnChange();
}

} // namespace qx
