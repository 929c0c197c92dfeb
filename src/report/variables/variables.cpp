/*
 * Keeps a report's named values and evaluates its expression variables over two passes through the
 * data. InitializeExpression starts each pass; the init, update and done steps then follow the
 * data, passed on by the collection to its variables. In the first pass an aggregate with a reset
 * stores the final value of each run of records sharing a reset text; in the second pass an index
 * walks that list, so the first record of a run already sees its final value. FResetValue links
 * the steps: it holds the current run's reset text or a marker for not started or closed.
 */
#include "report/variables/variables.h"

#include "core/exception.h"
#include "core/strutils.h"
#include "core/sysutils.h"
#include "expr/functions.h"
#include "expr/parser.h"
#include "report/design/streamer.h"
#include "report/model/report.h"
#include "report/model/reportdata.h"
#include "report/model/textsinks.h"

#include <cmath>

namespace qx {

// Date-times are written down to the second, so two reset values within the same second give the
// same text and do not start a new run.
std::string DefExpressionResultToString(const TQXExpressionResult &result) {
    return ExpressionResultText(result, "yyyy-mm-dd\"T\"hh:nn:ss");
}

namespace {

// Letters or "_" first, then letters, digits and "_"; "." only between two such parts.
bool IsValidVariableName(const std::string &name) {
    if (name.empty())
        return false;
    for (const std::string &part : SplitString(name, '.'))
        if (!TComponent::IsValidIdent(part))
            return false;
    return true;
}

double FloatFromText(const std::string &text) {
    double v;
    if (!TryStrToFloat(text, v))
        throw EConvertError(Format("%s is not a valid floating point value", text));
    return v;
}

// Accepts True and False in any case, then any number: "0" is false and "2.5" is true.
bool BooleanFromText(const std::string &text) {
    if (SameText(text, "True"))
        return true;
    if (SameText(text, "False"))
        return false;
    double v;
    if (TryStrToFloat(text, v))
        return v != 0;
    throw EConvertError(Format("'%s' is not a valid boolean value", text));
}

// Reads fixed positions, skipping the character at index 8: "20240315T143000" gives 2024, 03, 15
// and 14, 30, 00. Blank text is 0.
TDateTime DateTimeFromText(const std::string &text) {
    if (Trim(text).empty())
        return 0;
    auto part = [&](size_t start, size_t length) {
        int32_t v;
        // The start is tested first because substr throws when it lies past the end. The digit
        // test refuses signs and blanks that an integer conversion might accept.
        if (start >= text.size() || !TryStrToInt(text.substr(start, length), v) ||
            text.substr(start, length).find_first_not_of("0123456789") != std::string::npos)
            throw EConvertError(Format("%s is an invalid ISO datetime value", text));
        return v;
    };
    const int year = part(0, 4), month = part(4, 2), day = part(6, 2);
    const int hour = part(9, 2), minute = part(11, 2), second = part(13, 2);
    const TDateTime time = EncodeTime(hour, minute, second, 0);
    // A zero year, month or day means there is no date, so "00000000T143000" yields just the time
    // 14:30.
    if (year != 0 && month != 0 && day != 0)
        return EncodeDate(year, month, day) + time;
    return time;
}

// Tries the values from 0 through rtCurrency, so a type placed after rtCurrency would not be
// recognised. An unknown name falls back to rtString.
TResultType ResultTypeFromName(const std::string &name) {
    for (int t = 0; t <= int(TResultType::rtCurrency); ++t)
        if (SameText(name, ResultTypeName(TResultType(t))))
            return TResultType(t);
    return TResultType::rtString;
}

TQXReportResetType ResetTypeFromName(const std::string &name) {
    for (const auto &entry : QXReportResetTypeNames)
        if (SameText(name, entry.Name))
            return entry.Value;
    return TQXReportResetType::rtNone;
}

// Parses `text` with the run's parser and takes the tree out of it.
TQXExprNodePtr ParseTree(TQXExpressionParser &parser, const std::string &text) {
    // Clearing first makes the next call a change of text even when the same non-empty expression
    // was parsed last, as happens when two variables share one.
    parser.SetExpression("");
    parser.SetExpression(text);
    TQXExprNodePtr node;
    parser.ExtractNode(node);
    return node;
}

// Depth first: variable nodes name a data source by the part before their first ".".
bool FindDataName(const TQXExprNode *node, TQXReportDataCollection *data, std::string &dataName) {
    if (node == nullptr)
        return false;
    if (auto *variable = dynamic_cast<const TQXExprVariable *>(node)) {
        const std::string &name = variable->IdentifierDef()->Name();
        // "Orders.Amount" is looked up as "Orders". Without a "." find returns npos, and the whole
        // name is looked up.
        const std::string prefix = name.substr(0, name.find('.'));
        if (data != nullptr && data->FindReportData(prefix) != nullptr)
            dataName = prefix;
        // dataName must come in empty: if it were already filled, the first variable node would
        // end the search whether or not it named a data source.
        return !dataName.empty();
    }
    if (auto *function = dynamic_cast<const TQXExprFunction *>(node)) {
        for (const TQXExprNodePtr &arg : function->Arguments())
            if (FindDataName(arg.get(), data, dataName))
                return true;
        return false;
    }
    if (auto *binary = dynamic_cast<const TQXBinaryOperation *>(node))
        return FindDataName(binary->Left(), data, dataName) ||
               FindDataName(binary->Right(), data, dataName);
    if (auto *unary = dynamic_cast<const TQXUnaryOperation *>(node))
        return FindDataName(unary->Operand(), data, dataName);
    return false;
}

const char *BoolText(bool value) {
    return value ? "TRUE" : "FALSE";
}

} // namespace

TQXReportVariable::TQXReportVariable(TQXReportVariables *collection) : FCollection(collection) {}

TQXReportVariable::~TQXReportVariable() {
    ClearAggregateValues();
    ReleaseExpressionNodes();
}

void TQXReportVariable::SetName(const std::string &value) {
    if (value == FName)
        return;
    if (!IsValidVariableName(value))
        ReportError("Invalid variable name: \"%s\"", value);
    // The search ignores case and may find this variable itself, so changing "total" to "Total" is
    // allowed. Without a collection only the form of the name is checked.
    if (FCollection != nullptr) {
        const int index = FCollection->IndexOfVariable(value);
        if (index >= 0 && FCollection->Variable(index) != this)
            ReportError("Duplicate variable name : %s", value);
    }
    FName = value;
}

// Switches the type without converting the value; callers that need a matching value set it
// afterwards.
void TQXReportVariable::SetDataType(TResultType value) {
    if (value == FValue.ResultType)
        return;
    if (FValue.ResultType == TResultType::rtString)
        FValue.ResString.clear();
    FValue.ResultType = value;
}

std::string TQXReportVariable::Value() const {
    switch (FValue.ResultType) {
    case TResultType::rtBoolean:
        return FValue.ResBoolean ? "True" : "False";
    case TResultType::rtInteger:
        return IntToStr(FValue.ResInteger);
    case TResultType::rtFloat:
        return FloatToStrExp(FValue.ResFloat);
    case TResultType::rtDateTime:
        return DesignDateTimeText(FValue.ResDateTime);
    case TResultType::rtString:
        return FValue.ResString;
    case TResultType::rtCurrency:
        return FloatToStrExp(FValue.ResCurrency.ToDouble());
    }
    return "";
}

// Empty text and text equal to the current value change nothing. Other text is parsed by the
// current data type, so the type has to be set first, and text that does not fit raises from the
// conversion.
void TQXReportVariable::SetValue(const std::string &text) {
    if (text.empty() || text == Value())
        return;
    switch (FValue.ResultType) {
    case TResultType::rtBoolean:
        SetAsBoolean(BooleanFromText(text));
        break;
    case TResultType::rtInteger:
        SetAsInteger(StrToInt(text));
        break;
    case TResultType::rtFloat:
        SetAsFloat(FloatFromText(text));
        break;
    case TResultType::rtDateTime:
        SetAsDateTime(DateTimeFromText(text));
        break;
    case TResultType::rtString:
        SetAsString(text);
        break;
    case TResultType::rtCurrency:
        // Currency is held as a whole number of ten-thousandths: "1.23456" becomes 12345.6, rounds
        // to 12346 and so stands for 1.2346.
        SetAsCurrency(TCurrency{int64_t(std::nearbyint(FloatFromText(text) * 10000.0))});
        break;
    }
}

// Setting the type it already has returns early and leaves a custom reset expression alone.
// Changing to rtGroup or rtNone also keeps the expression as it was.
void TQXReportVariable::SetResetType(TQXReportResetType value) {
    if (value == FResetType)
        return;
    FResetType = value;
    if (value == TQXReportResetType::rtPage)
        FResetValueExpression = "PageNo";
    if (value == TQXReportResetType::rtColumn)
        FResetValueExpression = "ColNo";
}

// The match must be exact, with no widening: AsFloat on an integer variable raises.
void TQXReportVariable::CheckType(TResultType requested) const {
    if (FValue.ResultType != requested)
        throw EConvertError(Format("Result type is %s, expected %s",
                                   ResultTypeName(FValue.ResultType), ResultTypeName(requested)));
}

bool TQXReportVariable::AsBoolean() const {
    CheckType(TResultType::rtBoolean);
    return FValue.ResBoolean;
}
int64_t TQXReportVariable::AsInteger() const {
    CheckType(TResultType::rtInteger);
    return FValue.ResInteger;
}
double TQXReportVariable::AsFloat() const {
    CheckType(TResultType::rtFloat);
    return FValue.ResFloat;
}
TDateTime TQXReportVariable::AsDateTime() const {
    CheckType(TResultType::rtDateTime);
    return FValue.ResDateTime;
}
std::string TQXReportVariable::AsString() const {
    CheckType(TResultType::rtString);
    return FValue.ResString;
}
TCurrency TQXReportVariable::AsCurrency() const {
    CheckType(TResultType::rtCurrency);
    return FValue.ResCurrency;
}

// This and the setters below replace the whole result, type included, so SetAsInteger on a string
// variable turns it into an integer one.
void TQXReportVariable::SetAsBoolean(bool value) {
    FValue = TQXExpressionResult::Boolean(value);
}
void TQXReportVariable::SetAsInteger(int64_t value) {
    FValue = TQXExpressionResult::Integer(value);
}
void TQXReportVariable::SetAsFloat(double value) {
    FValue = TQXExpressionResult::Float(value);
}
void TQXReportVariable::SetAsDateTime(TDateTime value) {
    FValue = TQXExpressionResult::DateTime(value);
}
void TQXReportVariable::SetAsString(const std::string &value) {
    FValue = TQXExpressionResult::String(value);
}
void TQXReportVariable::SetAsCurrency(TCurrency value) {
    FValue = TQXExpressionResult::Currency(value);
}

// Copies the definition and the plain value, but not the parsed trees, stored runs or data source
// name. The name is taken over without the checks of SetName.
void TQXReportVariable::Assign(const TQXReportVariable &source) {
    FName = source.FName;
    FValue = source.FValue;
    FExpression = source.FExpression;
    FResetType = source.FResetType;
    FResetValueExpression = source.FResetValueExpression;
    FResetValue = source.FResetValue;
}

// The caller presets result.ResultType to the type it expects; on a mismatch the result is left
// untouched.
void TQXReportVariable::GetRTValue(TQXExpressionResult &result, const std::string &) {
    if (FValue.ResultType == result.ResultType)
        result = FValue;
}

// Raises instead of returning null, so callers can use the result directly.
TQXCustomReport *TQXReportVariable::Report() const {
    TQXCustomReport *report = FCollection != nullptr ? FCollection->Report() : nullptr;
    if (report == nullptr)
        ReportError("Variable %s does not belong to a report", FName);
    return report;
}

// While the report asks for previous values, this yields the value from before the latest update,
// not the current one.
void TQXReportVariable::GetRTExpressionValue(TQXExpressionResult &result, const std::string &) {
    result = Report()->RTUsePrevVariableValues() ? FLastValue : FAggregateValue;
}

// FIsAggregate stays set. Clearing FResetValue makes a first-pass InitExpressionValue return
// before it would use the released tree, and UpdateExpressionValue stops at the null node.
void TQXReportVariable::ReleaseExpressionNodes() {
    FExpressionNode.reset();
    FResetValueExpressionNode.reset();
    FResetValue.clear();
}

void TQXReportVariable::ExtractDataName(TQXReportDataCollection *data) {
    std::string name;
    if (FindDataName(FExpressionNode.get(), data, name))
        FDataName = name;
}

void TQXReportVariable::InitializeExpression(TQXExpressionParser &parser,
                                             TQXReportDataCollection *data, bool isFirstPass) {
    // Both passes start with no run open and the index at the first stored run. The second pass
    // returns before the clearing below, because it needs the trees and the run values left by the
    // first.
    FResetValue = cResetNotStarted;
    FAggregateValuesIndex = 0;
    if (!isFirstPass)
        return;
    ClearAggregateValues();
    FExpressionNode = ParseTree(parser, FExpression);
    FIsAggregate = FExpressionNode != nullptr && FExpressionNode->IsAggregate();
    // InitAggregate and UpdateAggregate are called on the root node, so an aggregate nested under
    // a root that is not one itself is refused.
    if (FExpressionNode != nullptr && FExpressionNode->HasAggregate() && !FIsAggregate)
        ReportError("ExprVariable has Aggregate but not on highest level: %s",
                    FExpressionNode->AsString());
    if (FIsAggregate) {
        if (FDataName.empty())
            ExtractDataName(data);
        if (FDataName.empty())
            ReportError("ExprVariable has Aggregate but cannot determine data source: %s",
                        FExpressionNode->AsString());
        FExpressionNode->InitAggregate();
    } else {
        // A plain expression is evaluated afresh at each update and has no runs. Its reset
        // settings are dropped from the definition itself, not just for this pass.
        FResetType = TQXReportResetType::rtNone;
        FResetValueExpression.clear();
    }
    FResetValueExpressionNode.reset();
    if (!FResetValueExpression.empty())
        FResetValueExpressionNode = ParseTree(parser, FResetValueExpression);
}

// Sources are matched by name, ignoring case, and a null source matches nothing.
bool TQXReportVariable::DataMatches(const TQXReportData *data) const {
    return data != nullptr && SameText(data->Name(), FDataName);
}

void TQXReportVariable::InitExpressionValue(TQXReportData *data, bool isFirstPass) {
    if (!FIsAggregate || !DataMatches(data))
        return;
    // FAggregateValue is kept here, so an aggregate without a reset shows its first-pass total
    // throughout the second pass.
    if (!isFirstPass) {
        FLastValue = TQXExpressionResult::Float(0);
        return;
    }
    // Only the first call after InitializeExpression zeroes the values; if the same source is
    // initialised again within the pass, accumulation goes on.
    if (FResetValue != cResetNotStarted)
        return;
    // Closed means that no run is open yet, so the first record starts one without storing a
    // value.
    FResetValue = cResetClosed;
    FLastValue = TQXExpressionResult::Float(0);
    FAggregateValue = TQXExpressionResult::Float(0);
    FExpressionNode->InitAggregate();
}

std::string TQXReportVariable::CurrentResetText() {
    if (FResetType == TQXReportResetType::rtNone || FResetValueExpressionNode == nullptr)
        return "";
    return DefExpressionResultToString(FResetValueExpressionNode->NodeValue());
}

void TQXReportVariable::Trace(const std::string &line) const {
    WriteReportTraceLine(line);
}

// Called before the update touches FResetValue, so the line shows the two texts about to be
// compared.
void TQXReportVariable::TraceUpdate(const std::string &resetText, bool isFirstPass) const {
    std::string line = "Aggregate " + FName + " (" + BoolText(isFirstPass) + ", " +
                       EnumName(FResetType, QXReportResetTypeNames) + "): xp: " + FExpression +
                       " reset: \"" + FResetValueExpression + "\"";
    if (!FResetValueExpression.empty())
        line += " Current reset:" + resetText + ", saved reset: " + FResetValue + ") ";
    Trace(line);
}

// The value of the run with the given index; a second pass that sees more runs than the
// first keeps the last value of the first pass rather than reading past the stored list.
TQXExpressionResult TQXReportVariable::StoredValue(int32_t index) const {
    if (FAggregateValues.empty())
        return TQXExpressionResult::Float(0);
    if (index < 0)
        index = 0;
    // With two stored runs, index 2 is brought back to 1.
    if (size_t(index) >= FAggregateValues.size())
        index = int32_t(FAggregateValues.size() - 1);
    return FAggregateValues[size_t(index)];
}

// Takes one record into account. For a sum with reset texts A, A, B and amounts 1, 2, 5, the first
// pass computes 1, 3, 5; it stores 3 on reaching B, and DoneExpressionValue stores 5 at the end.
// The second pass then shows 3, 3, 5.
void TQXReportVariable::UpdateExpressionValue(TQXReportData *data, bool isFirstPass) {
    if (FExpression.empty() || FExpressionNode == nullptr)
        return;
    // A plain expression follows updates of any data source, so data must not be null here. At the
    // end of the data it is not evaluated again, and the last value stays current.
    if (!FIsAggregate) {
        FLastValue = FAggregateValue;
        if (!data->Eof())
            FAggregateValue = FExpressionNode->NodeValue();
        return;
    }
    if (!DataMatches(data))
        return;
    const bool resets = FResetType != TQXReportResetType::rtNone;
    const std::string resetText = CurrentResetText();
    // The markers differ from ordinary reset text, so the first record of a pass counts as
    // changed, while running stays false and nothing is stored or skipped for it.
    const bool changed = resets && resetText != FResetValue;
    const bool running = FResetValue != cResetClosed && FResetValue != cResetNotStarted;
    TraceUpdate(resetText, isFirstPass);
    if (isFirstPass) {
        if (changed) {
            Trace("Aggregate" + FName + "Reset changed");
            if (running) {
                Trace("Aggregate " + FName + "pushing to stack.");
                // The finished run has to be stored before the aggregate restarts, while
                // FAggregateValue still holds its final value.
                DoneExpressionValue(data, isFirstPass);
            }
            FExpressionNode->InitAggregate();
            // This also replaces the closed marker that storing the run has just left.
            FResetValue = resetText;
        }
        FExpressionNode->UpdateAggregate();
        // On the first record of a new run this is the final value of the run before it.
        FLastValue = FAggregateValue;
        FAggregateValue = FExpressionNode->NodeValue();
    } else if (resets) {
        if (changed) {
            Trace("Aggregate " + FName + "Reset changed");
            if (running) {
                Trace("Aggregate " + FName + "Retrieving next value " +
                      IntToStr(FAggregateValuesIndex));
                // The index moves only when a run that was open ends, so the first run reads entry
                // 0 and the second entry 1.
                ++FAggregateValuesIndex;
            }
            FResetValue = resetText;
            FAggregateValue = StoredValue(FAggregateValuesIndex);
            FLastValue = FAggregateValue;
        } else {
            FLastValue = FAggregateValue;
            FAggregateValue = StoredValue(FAggregateValuesIndex);
        }
    }
    Trace("Aggregate " + FName +
          "---> current value: " + DefExpressionResultToString(FAggregateValue));
}

// Stores the run still open when the data ends; UpdateExpressionValue also calls it at each change
// of reset text. A source without records leaves the state closed, so nothing is stored.
void TQXReportVariable::DoneExpressionValue(TQXReportData *data, bool isFirstPass) {
    if (!FIsAggregate || FResetType == TQXReportResetType::rtNone || !isFirstPass ||
        !DataMatches(data) || FResetValue == cResetClosed)
        return;
    StoreValueRun(data);
}

void TQXReportVariable::StoreValueRun(TQXReportData *data) {
    FAggregateValues.push_back(FAggregateValue);
    Trace("Variable : " + FName + ", Pushing value on stack " +
          DefExpressionResultToString(FAggregateValue) + "aData: " + data->Name());
    // Marks the run as stored, so a repeated DoneExpressionValue cannot push it twice.
    FResetValue = cResetClosed;
}

// Writes the definition and the plain value under the names ReadElement expects; the results of a
// run are not saved.
void TQXReportVariable::WriteElement(TQXReportStreamer &writer) {
    writer.WriteString("Name", FName);
    writer.WriteString("DataType", ResultTypeName(DataType()));
    writer.WriteString("Value", Value());
    writer.WriteString("Expression", FExpression);
    writer.WriteString("ResetValueExpression", FResetValueExpression);
    writer.WriteString("ResetType", EnumName(FResetType, QXReportResetTypeNames));
}

// The order matters: DataType precedes Value because the text is parsed by the current type, and
// ResetType comes last, so a change to rtPage or rtColumn overrides the reset expression just
// read. A bad name raises before anything else is changed.
void TQXReportVariable::ReadElement(TQXReportStreamer &reader) {
    SetName(reader.ReadString("Name", FName));
    SetDataType(ResultTypeFromName(reader.ReadString("DataType", "")));
    SetValue(reader.ReadString("Value", ""));
    FExpression = reader.ReadString("Expression", FExpression);
    FResetValueExpression = reader.ReadString("ResetValueExpression", FResetValueExpression);
    SetResetType(ResetTypeFromName(reader.ReadString("ResetType", "")));
}

// The collection owns the new variable, which starts without a name. Each one is allocated
// separately, so the pointer stays valid while the list grows, until Delete or Clear.
TQXReportVariable *TQXReportVariables::Add() {
    FItems.push_back(std::make_unique<TQXReportVariable>(this));
    return FItems.back().get();
}

TQXReportVariable *TQXReportVariables::Variable(int index) const {
    CheckListIndex(index, Count());
    return FItems[size_t(index)].get();
}

// Destroys the variable and moves the indexes of those after it down by one.
void TQXReportVariables::Delete(int index) {
    CheckListIndex(index, Count());
    FItems.erase(FItems.begin() + index);
}

int TQXReportVariables::IndexOfVariable(const std::string &name) const {
    for (int i = Count() - 1; i >= 0; --i)
        if (SameText(FItems[size_t(i)]->Name(), name))
            return i;
    return -1;
}

// Returns null for an unknown name, where Variable raises for a bad index.
TQXReportVariable *TQXReportVariables::FindVariable(const std::string &name) const {
    const int index = IndexOfVariable(name);
    return index < 0 ? nullptr : FItems[size_t(index)].get();
}

// Every variable gets the call, in the order of the list, and decides for itself whether the data
// source concerns it; the same holds for the two methods below.
void TQXReportVariables::InitExpressionValues(TQXReportData *data, bool isFirstPass) {
    for (auto &v : FItems)
        v->InitExpressionValue(data, isFirstPass);
}

void TQXReportVariables::UpdateExpressionValues(TQXReportData *data, bool isFirstPass) {
    for (auto &v : FItems)
        v->UpdateExpressionValue(data, isFirstPass);
}

void TQXReportVariables::DoneExpressionValues(TQXReportData *data, bool isFirstPass) {
    for (auto &v : FItems)
        v->DoneExpressionValue(data, isFirstPass);
}

// The variables and their stored run values remain; a new first pass parses the expressions again.
void TQXReportVariables::ReleaseExpressionNodes() {
    for (auto &v : FItems)
        v->ReleaseExpressionNodes();
}

} // namespace qx
