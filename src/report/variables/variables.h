// Report variables: plain named values, and expression variables whose aggregates accumulate
// over a data source in the first pass and hand out each run's final value in the second.
#pragma once

#include "expr/node.h"
#include "expr/resulttype.h"
#include "report/model/enumnames.h"

#include <memory>
#include <string>
#include <vector>

namespace qx {

class TQXReportStreamer;

class TQXCustomReport;
class TQXExpressionParser;
class TQXReportData;
class TQXReportDataCollection;
class TQXReportVariables;

enum class TQXReportResetType { rtNone, rtGroup, rtPage, rtColumn };

inline constexpr TEnumName<TQXReportResetType> QXReportResetTypeNames[] = {
    {TQXReportResetType::rtNone, "rtNone"},
    {TQXReportResetType::rtGroup, "rtGroup"},
    {TQXReportResetType::rtPage, "rtPage"},
    {TQXReportResetType::rtColumn, "rtColumn"},
};

// The two one-character states of ResetValue besides a real reset text.
inline const std::string cResetNotStarted(1, '\0');
inline const std::string cResetClosed(1, '\xFF');

// Text of an expression result for reset values and trace lines.
std::string DefExpressionResultToString(const TQXExpressionResult &result);

class TQXReportVariable {
public:
    explicit TQXReportVariable(TQXReportVariables *collection);
    virtual ~TQXReportVariable();
    TQXReportVariable(const TQXReportVariable &) = delete;
    TQXReportVariable &operator=(const TQXReportVariable &) = delete;

    TQXReportVariables *Collection() const { return FCollection; }

    const std::string &Name() const { return FName; }
    // EReportError "Invalid variable name: \"%s\"" / "Duplicate variable name : %s".
    void SetName(const std::string &value);
    TResultType DataType() const { return FValue.ResultType; }
    void SetDataType(TResultType value);
    // The text form of the value; writing parses it by the current data type.
    std::string Value() const;
    void SetValue(const std::string &text);
    const TQXExpressionResult &ValueResult() const { return FValue; }
    const std::string &Expression() const { return FExpression; }
    void SetExpression(const std::string &value) { FExpression = value; }
    TQXReportResetType ResetType() const { return FResetType; }
    // rtPage and rtColumn also set ResetValueExpression to "PageNo" / "ColNo".
    void SetResetType(TQXReportResetType value);
    const std::string &ResetValueExpression() const { return FResetValueExpression; }
    void SetResetValueExpression(const std::string &value) { FResetValueExpression = value; }

    // Typed access; getters of another type raise EConvertError "Result type is %s, expected %s".
    bool AsBoolean() const;
    int64_t AsInteger() const;
    double AsFloat() const;
    TDateTime AsDateTime() const;
    std::string AsString() const;
    TCurrency AsCurrency() const;
    void SetAsBoolean(bool value);
    void SetAsInteger(int64_t value);
    void SetAsFloat(double value);
    void SetAsDateTime(TDateTime value);
    void SetAsString(const std::string &value);
    void SetAsCurrency(TCurrency value);

    virtual void Assign(const TQXReportVariable &source);
    virtual void SaveValue() { FSavedValue = FValue; }
    virtual void RestoreValue() { FValue = FSavedValue; }
    // Value routines of the identifiers the report registers for the variable.
    virtual void GetRTValue(TQXExpressionResult &result, const std::string &name);
    virtual void GetRTExpressionValue(TQXExpressionResult &result, const std::string &name);

    // The aggregate life cycle.
    void InitializeExpression(TQXExpressionParser &parser, TQXReportDataCollection *data,
                              bool isFirstPass);
    void InitExpressionValue(TQXReportData *data, bool isFirstPass);
    void UpdateExpressionValue(TQXReportData *data, bool isFirstPass);
    void DoneExpressionValue(TQXReportData *data, bool isFirstPass);
    void ExtractDataName(TQXReportDataCollection *data);
    void ClearAggregateValues() { FAggregateValues.clear(); }
    void ReleaseExpressionNodes();

    virtual void WriteElement(TQXReportStreamer &writer);
    virtual void ReadElement(TQXReportStreamer &reader);

    // Run state, for the report and for tests.
    const TQXExpressionResult &SavedValue() const { return FSavedValue; }
    const TQXExpressionResult &LastValue() const { return FLastValue; }
    const TQXExpressionResult &AggregateValue() const { return FAggregateValue; }
    const std::vector<TQXExpressionResult> &AggregateValues() const { return FAggregateValues; }
    int32_t AggregateValuesIndex() const { return FAggregateValuesIndex; }
    bool IsAggregate() const { return FIsAggregate; }
    const std::string &ResetValue() const { return FResetValue; }
    const std::string &DataName() const { return FDataName; }
    TQXExprNode *ExpressionNode() const { return FExpressionNode.get(); }

private:
    void CheckType(TResultType requested) const;
    bool DataMatches(const TQXReportData *data) const;
    TQXCustomReport *Report() const;
    std::string CurrentResetText();
    void Trace(const std::string &line) const;
    void TraceUpdate(const std::string &resetText, bool isFirstPass) const;
    void StoreValueRun(TQXReportData *data);
    TQXExpressionResult StoredValue(int32_t index) const;

    TQXReportVariables *FCollection;
    std::string FName;
    TQXExpressionResult FValue;
    TQXExpressionResult FSavedValue;
    TQXExpressionResult FLastValue;
    std::string FExpression;
    TQXExprNodePtr FExpressionNode;
    bool FIsAggregate = false;
    TQXExpressionResult FAggregateValue;
    std::vector<TQXExpressionResult> FAggregateValues;
    int32_t FAggregateValuesIndex = 0;
    TQXReportResetType FResetType = TQXReportResetType::rtNone;
    std::string FResetValue;
    std::string FResetValueExpression;
    TQXExprNodePtr FResetValueExpressionNode;
    std::string FDataName;
};

// The owning collection of a report's variables, in registration order.
class TQXReportVariables {
public:
    explicit TQXReportVariables(TQXCustomReport *report) : FReport(report) {}
    virtual ~TQXReportVariables() = default;
    TQXReportVariables(const TQXReportVariables &) = delete;
    TQXReportVariables &operator=(const TQXReportVariables &) = delete;

    TQXCustomReport *Report() const { return FReport; }
    TQXReportVariable *Add();
    int Count() const { return int(FItems.size()); }
    TQXReportVariable *Variable(int index) const; // EListError outside the range
    void Delete(int index);
    void Clear() { FItems.clear(); }
    // Last index whose name equals `name` ignoring case; -1 when absent.
    int IndexOfVariable(const std::string &name) const;
    TQXReportVariable *FindVariable(const std::string &name) const;

    void InitExpressionValues(TQXReportData *data, bool isFirstPass);
    void UpdateExpressionValues(TQXReportData *data, bool isFirstPass);
    void DoneExpressionValues(TQXReportData *data, bool isFirstPass);
    void ReleaseExpressionNodes();

private:
    TQXCustomReport *FReport;
    std::vector<std::unique_ptr<TQXReportVariable>> FItems;
};

} // namespace qx
