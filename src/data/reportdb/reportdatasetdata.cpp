/*
 * Supplies a report with a dataset's fields and the values of its current record. Initialising the
 * fields checks or builds the report's field list from the dataset's definitions, then indexes it
 * for the record loop. A value is read in two hops: the value slot of a report field gives the
 * field it reads, and the binding at that index gives the dataset's field object. Both tables
 * remember the generation of the list they were made from and are not used once it differs. The
 * dataset is referenced, not owned, and a free notification clears the pointer.
 */
#include "data/reportdb/reportdatasetdata.h"

#include "core/codepage.h"
#include "core/stream.h"
#include "data/dataset/dberror.h"
#include "report/model/element.h"

namespace qx {

namespace {

using K = TQXReportFieldKind;

// Indexed by the ordinal of TFieldType.
constexpr TQXReportFieldKind cFieldKinds[cFieldTypeCount] = {
    K::rfkString,   K::rfkString,   K::rfkInteger,  K::rfkInteger, K::rfkInteger, // .. ftWord
    K::rfkBoolean,  K::rfkFloat,    K::rfkCurrency, K::rfkFloat,                  // .. ftBCD
    K::rfkDateTime, K::rfkDateTime, K::rfkDateTime,                               // .. ftDateTime
    K::rfkStream,   K::rfkStream,   K::rfkInteger,                                // .. ftAutoInc
    K::rfkStream,   K::rfkStream,   K::rfkStream,                                 // .. ftGraphic
    K::rfkString,   K::rfkString,   K::rfkString,                                 // .. ftDBaseOle
    K::rfkStream,                                                                 // ftTypedBinary
    K::rfkString,   K::rfkString,   K::rfkString,                                 // .. ftWideString
    K::rfkInteger,                                                                // ftLargeint
    K::rfkString,   K::rfkString,   K::rfkString,   K::rfkString,                 // .. ftDataSet
    K::rfkStream,   K::rfkStream,                                                 // .. ftOraClob
    K::rfkString,   K::rfkString,   K::rfkString,   K::rfkString,                 // .. ftGuid
    K::rfkDateTime,                                                               // ftTimeStamp
    K::rfkString,   K::rfkString,   K::rfkString,                                 // .. ftWideMemo
};

// Callers use the pointer right after this call, so a null one has to leave through ReportError.
void RequireDataSet(const TDataSet *dataSet) {
    if (dataSet == nullptr)
        ReportError("No dataset has been assigned.");
}

} // namespace

TQXReportFieldKind DatasetFieldKind(TFieldType type) {
    // A value outside the table reads as a string field instead of indexing past the array. A type
    // inserted into TFieldType needs its entry at the same position here.
    const int index = int(type);
    return index >= 0 && index < cFieldTypeCount ? cFieldKinds[index] : K::rfkString;
}

TQXReportDatasetData::TQXReportDatasetData(TComponent *owner) : TQXReportData(owner) {}

TQXReportDatasetData::~TQXReportDatasetData() {
    // Withdraws the free notification, so that the dataset does not keep a reference to a
    // destroyed object.
    SetDataSet(nullptr);
}

void TQXReportDatasetData::SetDataSet(TDataSet *value) {
    if (FDataSet == value)
        return;
    if (FDataSet != nullptr)
        FDataSet->RemoveFreeNotification(this);
    FDataSet = value;
    if (FDataSet != nullptr)
        FDataSet->FreeNotification(this);
}

void TQXReportDatasetData::Notification(TComponent *component, TOperation operation) {
    TQXReportData::Notification(component, operation);
    // Only the pointer is dropped: the component is already going away. Reads, moves and the end
    // test check it for null.
    if (operation == TOperation::opRemove && component == FDataSet)
        FDataSet = nullptr;
}

bool TQXReportDatasetData::GetIsOpened() {
    // The dataset can be closed from outside, so its own state counts as well as the base class's.
    return TQXReportData::GetIsOpened() && FDataSet != nullptr && FDataSet->Active();
}

void TQXReportDatasetData::DoOpen() {
    RequireDataSet(FDataSet);
    FDataSet->Open();
}

void TQXReportDatasetData::DoFirst() {
    RequireDataSet(FDataSet);
    if (!FDataSet->Active())
        ReportError("Dataset has not been opened yet");
    FDataSet->First();
}

void TQXReportDatasetData::DoNext() {
    // Unlike opening and First, this ignores a missing dataset, in step with DoEOF, which then
    // reports the end.
    if (FDataSet != nullptr)
        FDataSet->Next();
}

void TQXReportDatasetData::DoClose() {
    if (FDataSet != nullptr)
        FDataSet->Close();
}

// Without a dataset there is nothing to walk: report the end so that loops stop.
bool TQXReportDatasetData::DoEOF() {
    return FDataSet == nullptr || FDataSet->Eof();
}

void TQXReportDatasetData::DoGetValue(const std::string &fieldName, TVariant &value) {
    TQXReportData::DoGetValue(fieldName, value);
    // GetFieldType, keeping the index: a name that is not a data field raises there.
    int index;
    const TQXReportDataField *reportField = DataFields()->FindField(fieldName, index);
    const TQXReportFieldKind kind = reportField ? reportField->FieldKind : GetFieldType(fieldName);
    std::string spare;
    ReadValue(index, fieldName, kind, value, spare);
}

void TQXReportDatasetData::DoGetFieldValue(const TQXReportDataField &field, int index,
                                           TVariant &value, std::string &spare) {
    // A field of another collection, or any after the field list changed, is looked up by
    // name.
    const TQXReportDataFields *fields = DataFields();
    // Slots are trusted only for this very collection at the generation they were built for.
    // Otherwise the base class takes over, and with it the lookup by name.
    if (field.Collection() != fields || fields->Generation() != FValueSlotsGeneration ||
        index < 0 || size_t(index) >= FValueSlots.size()) {
        TQXReportData::DoGetFieldValue(field, index, value, spare);
        return;
    }
    // With fields A, B, A the slots are 2, 1, 2: field 0 reads through field 2 and so must take
    // the kind of field 2 too.
    const int slot = FValueSlots[size_t(index)];
    const TQXReportFieldKind kind =
        slot == index ? field.FieldKind : fields->Items(slot)->FieldKind;
    ReadValue(slot, field.FieldName, kind, value, spare);
}

// Stream kinds become encoded text, string fields go through the code page step, and the rest try
// the scalar route before the general variant. A missing dataset or field returns early and leaves
// the value as it was passed in.
void TQXReportDatasetData::ReadValue(int index, const std::string &fieldName,
                                     TQXReportFieldKind kind, TVariant &value, std::string &spare) {
    if (FDataSet == nullptr)
        return;
    try {
        TField *field = BoundField(index, fieldName);
        if (field == nullptr)
            return;
        if (kind == TQXReportFieldKind::rfkStream) {
            TMemoryStream stream;
            field->SaveToStream(stream);
            value = QXReportStreamToMIMEEncodeString(&stream);
            return;
        }
        if (IsStringFieldType(field->DataType())) {
            spare.clear();
            if (field->ValueText(spare))
                StoreText(spare, value);
            return;
        }
        if (!field->IsBlob() && ReadScalar(*field, value))
            return;
        // Blobs whose report kind is not a stream also arrive here, and any string they give needs
        // the same conversion as a string field.
        value = field->Value();
        if (value.Type() == TVarType::vtString) {
            std::string text = value.TakeString();
            StoreText(text, value);
        }
    } catch (const EDatabaseError &) {
        // Drops whatever was half read. Exceptions of other types still reach the caller.
        value = TVariant();
    }
}

// A boolean, number or date-time straight from the dataset, without a tagged value in
// between; false when the dataset gives none that way.
bool TQXReportDatasetData::ReadScalar(const TField &field, TVariant &value) {
    TFieldScalar scalar;
    switch (FDataSet->GetFieldScalar(field, scalar)) {
    case TFieldScalarResult::fsUnsupported:
        return false;
    // Null is a complete answer, hence true: the caller must not go on to the general route.
    case TFieldScalarResult::fsNull:
        value = TVariant();
        return true;
    case TFieldScalarResult::fsValue:
        value = scalar.ToVariant();
        return true;
    }
    return false;
}

// The table's text to the host code page (UTF-8), then any byte that still does not decode
// becomes U+FFFD so that broken text never reaches the output.
void TQXReportDatasetData::StoreText(std::string &text, TVariant &value) {
    if (FDataSet->TranslateTextToHost(text) || IsWellFormedUtf8(text))
        value = TVariant(std::move(text));
    else
        value = TVariant(CodePageToUtf8(CP_UTF8, text));
}

TField *TQXReportDatasetData::BoundField(int index, const std::string &name) {
    if (index < 0)
        return FDataSet->FindField(name);
    // The name is compared as well, because a report field at the same index may have been renamed
    // since. Resolved lets a failed lookup be remembered: a null Field is then a valid answer and
    // is not searched for again.
    if (FBindingsGeneration == FDataSet->FieldsGeneration() && size_t(index) < FBindings.size()) {
        const TFieldBinding &binding = FBindings[size_t(index)];
        if (binding.Resolved && binding.Name == name)
            return binding.Field;
    }
    return BindField(index, name);
}

TField *TQXReportDatasetData::BindField(int index, const std::string &name) {
    // New field objects make every stored pointer stale, so the whole table goes, not just this
    // entry.
    if (FBindingsGeneration != FDataSet->FieldsGeneration()) {
        FBindings.clear();
        FBindingsGeneration = FDataSet->FieldsGeneration();
    }
    // Binding index 4 first makes five entries; 0 to 3 stay unresolved until they are read.
    if (size_t(index) >= FBindings.size())
        FBindings.resize(size_t(index) + 1);
    TFieldBinding &binding = FBindings[size_t(index)];
    binding.Field = FDataSet->FindField(name);
    binding.Name = name;
    binding.Resolved = true;
    return binding.Field;
}

void TQXReportDatasetData::DoInitDataFields() {
    // Emptied first, so that if anything below raises, reads find no slot and fall back to names.
    FValueSlots.clear();
    TQXReportData::DoInitDataFields();
    RequireDataSet(FDataSet);
    // A closed dataset may not have read its field definitions yet; an open one without any
    // has no fields.
    const bool openedHere = !FDataSet->Active() && FDataSet->FieldDefs().Count() == 0;
    if (openedHere)
        FDataSet->Open();
    try {
        TQXReportDataFields *fields = DataFields();
        const TFieldDefs &defs = FDataSet->FieldDefs();
        if (defs.Count() == 0)
            ReportError("%s: The dataset has no fields.", Name());
        // A different count discards the stored list and rebuilds it. With equal counts the list
        // is kept and each definition must match by name and kind, so three fields against three
        // with one renamed raises below.
        if (fields->Count() != 0 && fields->Count() != defs.Count())
            fields->Clear();
        // Taken before the loop, since the first added field already makes the count non-zero.
        const bool canAdd = fields->Count() == 0;
        for (int i = 0; i < defs.Count(); ++i) {
            const TFieldDef &def = defs[i];
            const TQXReportFieldKind kind = DatasetFieldKind(def.DataType());
            // While adding, a second definition of the same name finds the field just added: it is
            // not added again, and a different kind raises.
            TQXReportDataField *existing = fields->FindField(def.Name());
            if (existing != nullptr) {
                if (existing->FieldKind != kind)
                    ReportError("Field type for field \"%s\" changed. Expected \"%s\", got \"%s\"",
                                def.Name(), ReportFieldKindName(existing->FieldKind),
                                ReportFieldKindName(kind));
            } else if (canAdd) {
                fields->AddField(def.Name(), kind);
            } else {
                ReportError("Unexpected field in dataset: \"%s\"", def.Name());
            }
        }
    } catch (...) {
        // A dataset opened only to learn its fields is closed on failure too, before the error
        // goes on.
        if (openedHere)
            FDataSet->Close();
        throw;
    }
    if (openedHere)
        FDataSet->Close();
    // Comes last because it records the generation of the finished list.
    IndexValueSlots();
}

// The field whose value each field reads: the last one of its name, as a lookup by name finds.
void TQXReportDatasetData::IndexValueSlots() {
    const TQXReportDataFields *fields = DataFields();
    FValueSlots.resize(size_t(fields->Count()));
    FValueSlotsGeneration = fields->Generation();
    for (int i = 0; i < fields->Count(); ++i)
        FValueSlots[size_t(i)] = fields->IndexOfField(fields->Items(i)->FieldName);
}

void TQXReportDatasetData::StartDesigning() {
    TQXReportData::StartDesigning();
    if (FDataSet != nullptr)
        FDataSet->SetDesigning(true, true);
}

void TQXReportDatasetData::EndDesigning() {
    // Undoes StartDesigning in reverse order: the dataset first, then the base class.
    if (FDataSet != nullptr)
        FDataSet->SetDesigning(false, true);
    TQXReportData::EndDesigning();
}

} // namespace qx
