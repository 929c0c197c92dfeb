// Named identifiers of expressions: variables with a stored value or a value provider, and
// functions implemented by a routine, a handler or a node class; and the collection of them.
#pragma once

#include "core/set.h"
#include "expr/node.h"
#include "expr/resulttype.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

class TQXExprFunction;
class TQXExprIdentifierDef;
class TQXExprIdentifierDefs;

enum class TIdentifierType { itVariable, itFunctionCallBack, itFunctionHandler, itFunctionNode };

enum class TBuiltInCategory {
    bcStrings,
    bcDateTime,
    bcMath,
    bcBoolean,
    bcConversion,
    bcData,
    bcVaria,
    bcUser,
    bcAggregate
};
using TBuiltInCategories = TSet<TBuiltInCategory>;
inline constexpr TBuiltInCategories AllBuiltInCategories = TBuiltInCategories::FromBits(511);

// Variable value providers: fill the value record for the variable of that name. A plain
// routine, or a handler bound to an object; when both are set the handler is used.
using TExprVariableCallBack = void (*)(TQXExpressionResult &result, const std::string &name);
using TExprVariableEvent =
    std::function<void(TQXExpressionResult &result, const std::string &name)>;
// Function providers: compute the result from the evaluated arguments.
using TExprFunctionCallBack = void (*)(TQXExpressionResult &result,
                                       const TExprParameterArray &args);
using TExprFunctionEvent =
    std::function<void(TQXExpressionResult &result, const TExprParameterArray &args)>;

// A node class for functions that build their own node (the aggregates).
struct TQXExprFunctionClass {
    const char *ClassName;
    bool IsAggregate;
    std::unique_ptr<TQXExprFunction> (*Create)(TQXExprIdentifierDef *def, TExprArgumentArray args);
};

// Definitions are held by shared pointers: the collection owns them, and every tree node that
// refers to one shares it, so a tree taken out of a parser stays valid after the parser.
class TQXExprIdentifierDef : public std::enable_shared_from_this<TQXExprIdentifierDef> {
public:
    explicit TQXExprIdentifierDef(TQXExprIdentifierDefs *collection = nullptr)
        : FCollection(collection) {}
    virtual ~TQXExprIdentifierDef() = default;
    TQXExprIdentifierDef(const TQXExprIdentifierDef &) = delete;
    TQXExprIdentifierDef &operator=(const TQXExprIdentifierDef &) = delete;

    // The owning collection; none once the definition was removed from it or it was freed.
    TQXExprIdentifierDefs *Collection() const { return FCollection; }

    TIdentifierType IdentifierType() const { return FIdentifierType; }
    void SetIdentifierType(TIdentifierType value);

    const std::string &Name() const { return FName; }
    // EExprParser "An identifier with name \"%s\" already exists." when another item of the
    // collection has that name (ignoring case).
    void SetName(const std::string &value);

    TResultType ResultType() const { return FValue.ResultType; }
    // Changing the type converts the text last written through SetValue again.
    void SetResultType(TResultType value);

    // One type letter per argument; every letter is checked.
    const std::string &ParameterTypes() const { return FParameterTypes; }
    void SetParameterTypes(const std::string &value);
    int ArgumentCount() const { return int(FParameterTypes.size()); }
    TResultType ParameterType(int index) const;

    // Text form of the stored value ("True"/"False", decimal, float/currency text, date-time
    // by cDateTimeTextFormat, the string).
    std::string Value() const;
    // Converts by the current result type; an empty text stores the neutral value.
    void SetValue(const std::string &value);

    // The stored value record (its ResultType is the identifier's result type).
    const TQXExpressionResult &Result() const { return FValue; }
    void SetResult(const TQXExpressionResult &value) { FValue = value; }
    void SetAsBoolean(bool value) { FValue = TQXExpressionResult::Boolean(value); }
    void SetAsInteger(int64_t value) { FValue = TQXExpressionResult::Integer(value); }
    void SetAsFloat(double value) { FValue = TQXExpressionResult::Float(value); }
    void SetAsDateTime(TDateTime value) { FValue = TQXExpressionResult::DateTime(value); }
    void SetAsString(const std::string &value) { FValue = TQXExpressionResult::String(value); }
    void SetAsCurrency(TCurrency value) { FValue = TQXExpressionResult::Currency(value); }

    // Variable providers.
    TExprVariableCallBack OnGetVariableValueCB() const { return FOnGetVariableValueCB; }
    void SetOnGetVariableValueCB(TExprVariableCallBack value) { FOnGetVariableValueCB = value; }
    const TExprVariableEvent &OnGetVariableValue() const { return FOnGetVariableValue; }
    void SetOnGetVariableValue(TExprVariableEvent value) { FOnGetVariableValue = std::move(value); }
    bool HasValueProvider() const { return FOnGetVariableValue || FOnGetVariableValueCB; }

    // Function providers.
    TExprFunctionCallBack OnGetFunctionValueCB() const { return FOnGetFunctionValueCB; }
    void SetOnGetFunctionValueCB(TExprFunctionCallBack value) { FOnGetFunctionValueCB = value; }
    const TExprFunctionEvent &OnGetFunctionValue() const { return FOnGetFunctionValue; }
    void SetOnGetFunctionValue(TExprFunctionEvent value) { FOnGetFunctionValue = std::move(value); }
    const TQXExprFunctionClass *NodeType() const { return FNodeType; }
    void SetNodeType(const TQXExprFunctionClass *value) { FNodeType = value; }

    // The value of a variable: asks the provider first, when there is one. A float variable
    // given an integer takes it as a double; any other type change fails with EExprParser
    // "Value handler for variable %s returned wrong type, expected \"%s\", got \"%s\"".
    void FetchValue();
    TQXExpressionResult VariableValue();

private:
    friend class TQXExprIdentifierDefs;

    TQXExprIdentifierDefs *FCollection;
    TIdentifierType FIdentifierType = TIdentifierType::itVariable;
    std::string FName;
    std::string FStringValue;
    std::string FParameterTypes;
    TQXExpressionResult FValue;
    TExprVariableCallBack FOnGetVariableValueCB = nullptr;
    TExprVariableEvent FOnGetVariableValue;
    TExprFunctionCallBack FOnGetFunctionValueCB = nullptr;
    TExprFunctionEvent FOnGetFunctionValue;
    const TQXExprFunctionClass *FNodeType = nullptr;
};

// A definition of the process-wide built-in table, with its category.
class TQXBuiltInExprIdentifierDef : public TQXExprIdentifierDef {
public:
    using TQXExprIdentifierDef::TQXExprIdentifierDef;
    TBuiltInCategory Category() const { return FCategory; }
    void SetCategory(TBuiltInCategory value) { FCategory = value; }

private:
    TBuiltInCategory FCategory = TBuiltInCategory::bcUser;
};

// Owning, ordered collection of definitions. A change of membership or of a name is reported
// to the change handler (the parser uses it to rebuild its lookup list).
class TQXExprIdentifierDefs {
public:
    using TItemFactory =
        std::function<std::shared_ptr<TQXExprIdentifierDef>(TQXExprIdentifierDefs *)>;

    TQXExprIdentifierDefs();
    explicit TQXExprIdentifierDefs(TItemFactory factory);
    ~TQXExprIdentifierDefs();
    TQXExprIdentifierDefs(const TQXExprIdentifierDefs &) = delete;
    TQXExprIdentifierDefs &operator=(const TQXExprIdentifierDefs &) = delete;

    int Count() const { return int(FItems.size()); }
    // EListError on a bad index.
    TQXExprIdentifierDef *Identifiers(int index) const;
    TQXExprIdentifierDef *operator[](int index) const { return Identifiers(index); }

    // Last index whose name equals `name` ignoring case; -1 when absent.
    int IndexOfIdentifier(std::string_view name) const;
    TQXExprIdentifierDef *FindIdentifier(std::string_view name) const;

    // A new item of the collection's item class, not yet named (its name is set last, so a
    // refused name leaves the collection unchanged).
    TQXExprIdentifierDef &AddVariable(const std::string &name, TResultType type,
                                      TExprVariableCallBack callback = nullptr);
    TQXExprIdentifierDef &AddVariable(const std::string &name, TResultType type,
                                      TExprVariableEvent handler);
    TQXExprIdentifierDef &AddBooleanVariable(const std::string &name, bool value);
    TQXExprIdentifierDef &AddIntegerVariable(const std::string &name, int64_t value);
    TQXExprIdentifierDef &AddFloatVariable(const std::string &name, double value);
    TQXExprIdentifierDef &AddStringVariable(const std::string &name, const std::string &value);
    TQXExprIdentifierDef &AddDateTimeVariable(const std::string &name, TDateTime value);
    TQXExprIdentifierDef &AddCurrencyVariable(const std::string &name, TCurrency value);

    TQXExprIdentifierDef &AddFunction(const std::string &name, char resultType,
                                      const std::string &paramTypes,
                                      TExprFunctionCallBack callback);
    TQXExprIdentifierDef &AddFunction(const std::string &name, char resultType,
                                      const std::string &paramTypes, TExprFunctionEvent handler);
    TQXExprIdentifierDef &AddFunction(const std::string &name, char resultType,
                                      const std::string &paramTypes,
                                      const TQXExprFunctionClass &nodeClass);

    void Delete(int index);
    void Clear();

    void SetOnChange(std::function<void()> handler) { FOnChange = std::move(handler); }
    void Changed() const;

private:
    // Names the prepared item and appends it.
    TQXExprIdentifierDef &Append(std::shared_ptr<TQXExprIdentifierDef> item,
                                 const std::string &name);
    std::shared_ptr<TQXExprIdentifierDef> CreateItem();

    TItemFactory FFactory;
    std::vector<std::shared_ptr<TQXExprIdentifierDef>> FItems;
    std::function<void()> FOnChange;
};

} // namespace qx
