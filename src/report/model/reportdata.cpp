/*
 * Keeps a forward-only record cursor with cached field values, and the list of such cursors that a
 * report refers to. Open, First and Next call the event handler, then the matching Do hook, and
 * then InitFieldValues, which settles each field's PrevValue and fetches its new Value.
 * Expressions read those cached values through GetRTValue and do not go back to the source. The
 * field list is set up inside Open, before the cursor counts as open, and its generation number
 * changes whenever a field is added or removed.
 */
#include "report/model/reportdata.h"

#include "core/exception.h"
#include "core/strutils.h"
#include "expr/identifiers.h"
#include "expr/resulttype.h"

#include <typeinfo>
#include <utility>

namespace qx {

// The order must match TQXReportFieldKind, because the enumerator's number is the index: rfkFloat
// is 3 and gives "Float".
const char *const ReportFieldKindNames[7] = {"String",   "Boolean", "Integer", "Float",
                                             "DateTime", "Stream",  "Currency"};

const char *ReportFieldKindName(TQXReportFieldKind kind) {
    // A kind cast from a number outside 0 to 6 gives an empty name instead of a read past the
    // table.
    const int index = int(kind);
    return index >= 0 && index < 7 ? ReportFieldKindNames[index] : "";
}

// ---- TQXReportDataField ----

TQXReportDataField::TQXReportDataField(TQXReportDataFields *collection) : FCollection(collection) {}

// The owning collection and FRefreshesInPlace are left alone, since they belong to the place the
// field lives in. ExprIdentierDef is copied as a pointer, so both fields then refer to the same
// identifier.
void TQXReportDataField::Assign(const TQXReportDataField &source) {
    DisplayWidth = source.DisplayWidth;
    FieldKind = source.FieldKind;
    FieldName = source.FieldName;
    OnGetUsePrevValue = source.OnGetUsePrevValue;
    ExprIdentierDef = source.ExprIdentierDef;
}

// PrevValue is settled before the fetch, because GetValue supplies the new record and the old
// Value would be lost otherwise.
void TQXReportDataField::InitValue(bool keepPrevious) {
    if (keepPrevious)
        PrevValue = std::move(Value);
    else
        PrevValue = TVariant();
    Value = GetValue();
}

void TQXReportDataField::RefreshValue(bool keepPrevious, int index) {
    // The string storage of the value that is dropped serves the next record's read.
    TVariant &dropped = keepPrevious ? PrevValue : Value;
    // Must come before the moves below, which overwrite the dropped value. With keepPrevious,
    // values "A" (previous) and "B" (current) end as previous "B", and the storage of "A" is
    // offered to the new record's text.
    std::string spare = dropped.Type() == TVarType::vtString ? dropped.TakeString() : std::string();
    if (keepPrevious)
        PrevValue = std::move(Value);
    else if (!PrevValue.IsNull())
        PrevValue = TVariant();
    // A moved-from variant need not be null, and DoGetFieldValue expects null on entry. A field
    // without a data source also ends up null this way.
    if (!Value.IsNull())
        Value = TVariant();
    if (FCollection != nullptr && FCollection->ReportData() != nullptr)
        FCollection->ReportData()->DoGetFieldValue(*this, index, Value, spare);
}

TVariant TQXReportDataField::GetValue() {
    TVariant result;
    if (FCollection != nullptr && FCollection->ReportData() != nullptr)
        FCollection->ReportData()->DoGetValue(FieldName, result);
    return result;
}

// The name argument is ignored, as the field already knows its identifier. Without an identifier
// definition there is no result type to convert to, so the result stays untouched.
void TQXReportDataField::GetRTValue(TQXExpressionResult &result, const std::string &) {
    // The callback is asked on each evaluation, so the same field can give the previous record's
    // value at one moment and the current one at the next.
    const TVariant &value = OnGetUsePrevValue && OnGetUsePrevValue() ? PrevValue : Value;
    if (ExprIdentierDef == nullptr)
        return;
    const TResultType type = ExprIdentierDef->ResultType();
    if (value.IsNull()) {
        ResetResult(result, type);
        return;
    }
    // Each conversion comes before the reset, so that one that fails leaves the result as it
    // was.
    switch (type) {
    case TResultType::rtBoolean: {
        const bool converted = value.AsBoolean();
        ResetResult(result, type);
        result.ResBoolean = converted;
        break;
    }
    case TResultType::rtInteger: {
        const int64_t converted = value.AsInt64();
        ResetResult(result, type);
        result.ResInteger = converted;
        break;
    }
    case TResultType::rtFloat: {
        const double converted = value.AsDouble();
        ResetResult(result, type);
        result.ResFloat = converted;
        break;
    }
    case TResultType::rtDateTime: {
        const TDateTime converted = value.AsDateTime();
        ResetResult(result, type);
        result.ResDateTime = converted;
        break;
    }
    case TResultType::rtString:
        // Into the result's own string, whose storage then serves record after record.
        value.AsString(result.ResString);
        // Only the scalar parts are reset here, after the conversion, because ResString already
        // holds the new text.
        ResetScalars(result, type);
        break;
    case TResultType::rtCurrency: {
        const TCurrency converted = value.AsCurrency();
        ResetResult(result, type);
        result.ResCurrency = converted;
        break;
    }
    }
}

// Searched for on each call and not stored, so it stays right after Delete shifts the later fields
// down. A field without a collection gives -1.
int TQXReportDataField::Index() const {
    return FCollection == nullptr ? -1 : FCollection->IndexOf(this);
}

// ---- TQXReportDataFields ----

TQXReportDataFields::TQXReportDataFields(TQXReportData *reportData) : FReportData(reportData) {}

std::unique_ptr<TQXReportDataField> TQXReportDataFields::CreateItem() {
    return std::make_unique<TQXReportDataField>(this);
}

TQXReportDataField *TQXReportDataFields::AddField(const std::string &name,
                                                  TQXReportFieldKind kind) {
    std::unique_ptr<TQXReportDataField> field = CreateItem();
    // Set again because an overridden CreateItem may build the field without a collection, and the
    // value fetch goes through this pointer.
    field->FCollection = this;
    field->FieldName = name;
    field->FieldKind = kind;
    // A field class of its own keeps its InitValue / GetValue overrides.
    field->FRefreshesInPlace = typeid(*field) == typeid(TQXReportDataField);
    FItems.push_back(std::move(field));
    ++FGeneration;
    // The list holds pointers to the fields, so the returned address stays valid while the list
    // grows; Delete or Clear of the field ends it.
    return FItems.back().get();
}

int TQXReportDataFields::IndexOfField(const std::string &name) const {
    // With duplicate names the field added last wins: for "Id" at 0 and "ID" at 2, a search for
    // "id" gives 2.
    for (int i = Count() - 1; i >= 0; --i)
        if (SameText(FItems[size_t(i)]->FieldName, name))
            return i;
    return -1;
}

TQXReportDataField *TQXReportDataFields::FindField(const std::string &name) const {
    int index;
    return FindField(name, index);
}

TQXReportDataField *TQXReportDataFields::FindField(const std::string &name, int &index) const {
    index = IndexOfField(name);
    return index < 0 ? nullptr : FItems[size_t(index)].get();
}

// For callers that cannot go on without the field; FindField is the variant that returns null.
TQXReportDataField *TQXReportDataFields::FieldByName(const std::string &name) const {
    TQXReportDataField *field = FindField(name);
    if (field == nullptr)
        ReportError("%s: No such field : \"%s\"",
                    FReportData == nullptr ? std::string() : FReportData->Name(), name);
    return field;
}

TQXReportDataField *TQXReportDataFields::Items(int index) const {
    CheckListIndex(index, Count());
    return FItems[size_t(index)].get();
}

void TQXReportDataFields::Clear() {
    FItems.clear();
    // Increased even if the list was already empty, so a changed generation does not prove that
    // the fields differ.
    ++FGeneration;
}

void TQXReportDataFields::Delete(int index) {
    CheckListIndex(index, Count());
    FItems.erase(FItems.begin() + index);
    ++FGeneration;
}

int TQXReportDataFields::IndexOf(const TQXReportDataField *field) const {
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == field)
            return i;
    return -1;
}

// ---- TQXReportData ----

TQXReportData::TQXReportData(TComponent *owner) : TQXReportComponent(owner) {
    FDataFields = CreateDataFields();
}

TQXReportData::~TQXReportData() = default;

std::unique_ptr<TQXReportDataFields> TQXReportData::CreateDataFields() {
    return std::make_unique<TQXReportDataFields>(this);
}

bool TQXReportData::GetIsOpened() {
    return FIsOpened;
}

void TQXReportData::DoGetValue(const std::string &, TVariant &value) {
    value = TVariant();
}

// The default looks the field up by name and ignores the index and the spare string; a source that
// can use them overrides this.
void TQXReportData::DoGetFieldValue(const TQXReportDataField &field, int, TVariant &value,
                                    std::string &) {
    DoGetValue(field.FieldName, value);
}

void TQXReportData::Open() {
    if (GetIsOpened())
        return;
    // A source can be closed behind its back (its dataset closed): the stale flag would make
    // the field-list step below refuse to run.
    FIsOpened = false;
    if (OnOpen)
        OnOpen(this);
    DoOpen();
    // Must run while FIsOpened is still false, since InitFieldDefs raises an error on an open
    // source. It follows DoOpen, so a source can derive its fields from what it has just opened.
    InitFieldDefs();
    FIsOpened = true;
    // Set to 1 even when the source is empty; Eof, not the record number, tells whether there is a
    // record.
    FRecNo = 1;
    if (!Eof())
        InitFieldValues(false);
}

void TQXReportData::First() {
    FRecNo = 1;
    if (OnFirst)
        OnFirst(this);
    DoFirst();
    // There is no previous record at the start, so PrevValue is cleared instead of keeping a value
    // from an earlier pass.
    InitFieldValues(false);
}

void TQXReportData::Next() {
    // Counts the step past the end too: with three records the third Next leaves the number at 4,
    // while the fields keep the third record's values because nothing is fetched at the end.
    ++FRecNo;
    if (OnNext)
        OnNext(this);
    DoNext();
    if (!Eof())
        InitFieldValues(true);
}

void TQXReportData::Close() {
    if (OnClose)
        OnClose(this);
    // Cleared before DoClose, so the hook already sees the flag as closed. The cached field values
    // are not cleared by closing.
    FIsOpened = false;
    DoClose();
    FRecNo = -1;
}

// Either side can end the data. A handler that reports the end skips DoEOF, but one that reports
// false cannot overrule a DoEOF that returns true.
bool TQXReportData::Eof() {
    bool isEOF = false;
    if (OnGetEOF)
        OnGetEOF(this, isEOF);
    return isEOF || DoEOF();
}

void TQXReportData::InitFieldDefs() {
    if (GetIsOpened())
        ReportError(
            "Calling InitDataFields to change the Datafields collection after Open() is not "
            "allowed.");
    DoInitDataFields();
}

void TQXReportData::InitFieldValues(bool keepPrevious) {
    // Count is read each time: an InitValue override may change the list.
    for (int i = 0; i < FDataFields->Count(); ++i) {
        TQXReportDataField *field = FDataFields->FItems[size_t(i)].get();
        if (field->FRefreshesInPlace)
            field->RefreshValue(keepPrevious, i);
        else
            field->InitValue(keepPrevious);
    }
}

TQXReportFieldKind TQXReportData::GetFieldType(const std::string &name) const {
    return FDataFields->FieldByName(name)->FieldKind;
}

// The name goes straight to DoGetValue without a look at the field list, so FieldByName's error
// for unknown names does not apply here.
TVariant TQXReportData::GetFieldValue(const std::string &name) {
    TVariant value;
    DoGetValue(name, value);
    return value;
}

int TQXReportData::IndexOfField(const std::string &name) const {
    return FDataFields->IndexOfField(name);
}

int TQXReportData::GetFieldCount() const {
    return FDataFields->Count();
}

std::string TQXReportData::GetFieldName(int index) const {
    return FDataFields->Items(index)->FieldName;
}

int TQXReportData::GetFieldWidth(const std::string &name) const {
    return FDataFields->FieldByName(name)->DisplayWidth;
}

// Null on the first record, and from the second on the value of the record before.
TVariant TQXReportData::GetLastFieldValue(const std::string &name) const {
    return FDataFields->FieldByName(name)->PrevValue;
}

void TQXReportData::GetFieldList(std::vector<std::string> &list) const {
    list.clear();
    for (int i = 0; i < FDataFields->Count(); ++i)
        list.push_back(FDataFields->Items(i)->FieldName);
}

bool TQXReportData::HasField(const std::string &name) const {
    return IndexOfField(name) >= 0;
}

void TQXReportData::SetDataFields(const TQXReportDataFields &fields) {
    // Destroys the old fields, so pointers to them held elsewhere end here.
    FDataFields->Clear();
    for (int i = 0; i < fields.Count(); ++i) {
        const TQXReportDataField *source = fields.Items(i);
        // AddField makes the item through this collection's own CreateItem and links it; Assign
        // then brings over the width, callback and identifier.
        FDataFields->AddField(source->FieldName, source->FieldKind)->Assign(*source);
    }
}

// ---- TQXReportDataItem / TQXReportDataCollection ----

std::string TQXReportDataItem::DisplayName() const {
    return Data != nullptr ? Data->Name() : std::string("TQXReportDataItem");
}

// The item is owned by the collection, but the data source is not, so it has to be removed here
// before it is freed.
TQXReportDataItem *TQXReportDataCollection::AddReportData(TQXReportData *data) {
    auto item = std::make_unique<TQXReportDataItem>();
    item->Data = data;
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

// Compares addresses only and never reads the source. A null argument finds an item that has no
// data source.
int TQXReportDataCollection::IndexOfReportData(const TQXReportData *data) const {
    for (int i = Count() - 1; i >= 0; --i)
        if (FItems[size_t(i)]->Data == data)
            return i;
    return -1;
}

int TQXReportDataCollection::IndexOfReportData(const std::string &name) const {
    for (int i = Count() - 1; i >= 0; --i) {
        const TQXReportData *data = FItems[size_t(i)]->Data;
        // Items without a data source have no name to compare and are passed over.
        if (data != nullptr && SameText(data->Name(), name))
            return i;
    }
    return -1;
}

TQXReportDataItem *TQXReportDataCollection::FindReportDataItem(const TQXReportData *data) const {
    const int index = IndexOfReportData(data);
    return index < 0 ? nullptr : FItems[size_t(index)].get();
}

TQXReportDataItem *TQXReportDataCollection::FindReportDataItem(const std::string &name) const {
    const int index = IndexOfReportData(name);
    return index < 0 ? nullptr : FItems[size_t(index)].get();
}

TQXReportData *TQXReportDataCollection::FindReportData(const std::string &name) const {
    TQXReportDataItem *item = FindReportDataItem(name);
    // An item found by name has a data source, so null here means that no source bears the name.
    return item == nullptr ? nullptr : item->Data;
}

void TQXReportDataCollection::RemoveReportData(const TQXReportData *data) {
    // Compares the pointers without using the source, so this also works while the source is being
    // destroyed. The items are freed, and later ones move down to lower indexes.
    std::erase_if(FItems, [data](const auto &item) { return item->Data == data; });
}

TQXReportDataItem *TQXReportDataCollection::Items(int index) const {
    CheckListIndex(index, Count());
    return FItems[size_t(index)].get();
}

} // namespace qx
