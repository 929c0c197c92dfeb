// The generic dataset: a cursor over records with typed fields. A concrete dataset supplies
// the hooks (open, close, fetch a record, field data, blob streams); this class keeps the
// current record, the EOF/BOF state and the field objects.
#pragma once

#include "core/component.h"
#include "core/set.h"
#include "core/stream.h"
#include "data/dataset/dberror.h"
#include "data/dataset/field.h"

#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

enum class TDataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsOpening
};
enum class TGetMode { gmCurrent, gmNext, gmPrior };
enum class TGetResult { grOK, grBOF, grEOF, grError };
enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
enum class TFilterOption { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = TSet<TFilterOption>;

// One fetched record: the raw bytes and the dataset's own position of it. A dataset may leave
// the bytes where it keeps them (View, ViewSize bytes) instead of copying them into Data; it
// calls Own on every buffer that may still be read before it reuses that storage.
struct TRecordBuffer {
    TBytes Data;
    int64_t Bookmark = 0;
    const uint8_t *View = nullptr;
    size_t ViewSize = 0;

    const uint8_t *Bytes() const { return View ? View : Data.data(); }
    // Copies the viewed bytes into Data.
    void Own() {
        if (!View)
            return;
        Data.assign(View, View + ViewSize);
        View = nullptr;
        ViewSize = 0;
    }
};

class TDataSet;
using TDataSetNotifyEvent = std::function<void(TDataSet &)>;
using TFilterRecordEvent = std::function<void(TDataSet &, bool &accept)>;

constexpr const char *SDataSetOpen = "Operation cannot be performed on an active dataset";
constexpr const char *SDataSetClosed = "Cannot perform this operation on a closed dataset";
constexpr const char *SFieldNotFound = "Field '%s' not found";
constexpr const char *SNotEditing = "Dataset not in edit or insert mode";
// Raised by datasets that read forward only (query results, text files) for Last and Prior.
constexpr const char *SUnidirectional = "Operation not allowed on a unidirectional dataset";

class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent *owner);
    ~TDataSet() override;
    std::string ClassName() const override { return "TDataSet"; }

    bool Active() const { return FState != TDataSetState::dsInactive; }
    void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return FState; }

    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return FEOF; }
    bool Bof() const { return FBOF; }
    bool IsEmpty() const { return !FHasRecord; }
    int64_t RecNo() { return Active() ? GetRecNo() : 0; }
    int64_t RecordCount() { return Active() ? GetRecordCount() : 0; }
    // Re-fetches the current record (or the nearest acceptable one) after a setting changed.
    void Refresh();

    // Field definitions: filled by the dataset when it opens, or by UpdateFieldDefs.
    TFieldDefs &FieldDefs() { return FFieldDefs; }
    void UpdateFieldDefs();

    int FieldCount() const { return int(FFields.size()); }
    // Changes whenever the field objects are made or freed, so that whoever keeps a field
    // found by name knows when to look it up again. Unique across datasets.
    uint64_t FieldsGeneration() const { return FFieldsGeneration; }
    TField &Fields(int index) const;
    TField *FindField(const std::string &name) const;   // ignoring ASCII case
    TField &FieldByName(const std::string &name) const; // EDatabaseError "Field '%s' not found"

    const std::string &Filter() const { return FFilter; }
    void SetFilter(const std::string &value);
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool value);
    TFilterOptions FilterOptions() const { return FFilterOptions; }
    void SetFilterOptions(TFilterOptions value);

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TFilterRecordEvent OnFilterRecord;

    // The dataset's side of field access, used by TField.
    // Returns whether the field has a value at the current record; fills value when given.
    virtual bool GetFieldData(const TField &field, TVariant *value) = 0;
    // The value of a string-typed field as its text, untranslated (what GetFieldData's
    // string holds); false when null. Datasets that can skip the tagged value override it.
    virtual bool GetFieldText(const TField &field, std::string &text);
    // A boolean, number or date-time field's value without a tagged value, for TField's typed
    // getters: what GetFieldData would give, held in value. The default, fsUnsupported, sends
    // them through GetFieldData.
    virtual TFieldScalarResult GetFieldScalar(const TField &field, TFieldScalar &value) {
        (void)field;
        (void)value;
        return TFieldScalarResult::fsUnsupported;
    }
    // A string-typed field's untranslated text as the current record holds it, for AsString to
    // copy once: valid until the dataset moves. The default, fsUnsupported, sends AsString
    // through GetFieldText.
    virtual TFieldScalarResult GetFieldChars(const TField &field, std::string_view &chars) {
        (void)field;
        (void)chars;
        return TFieldScalarResult::fsUnsupported;
    }
    virtual std::shared_ptr<TStream> CreateBlobStream(const TField &field,
                                                      TBlobStreamMode mode) = 0;
    // Converts text between the dataset's code page and the host's (toOem: towards the dataset).
    virtual std::string Translate(const std::string &source, bool toOem) {
        (void)toOem;
        return source;
    }
    // text := Translate(text, toOem); datasets that can tell when the text stays as it is
    // override it to skip the copy.
    virtual void TranslateText(std::string &text, bool toOem) { text = Translate(text, toOem); }
    // TranslateText(text, false); true when the text is then known to be well-formed UTF-8
    // (false: not known). Datasets that can tell in the same pass override it.
    virtual bool TranslateTextToHost(std::string &text) {
        TranslateText(text, false);
        return false;
    }
    virtual bool CanModify() { return GetCanModify(); }

    // The current record buffer; nullptr when there is none (closed or empty).
    const TRecordBuffer *ActiveBuffer() const { return FHasRecord ? &FActive : nullptr; }

protected:
    virtual void InternalInitFieldDefs() = 0;
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    // Positions the cursor on the record held in buffer (after a failed move left it elsewhere).
    virtual void InternalSetToRecord(const TRecordBuffer &buffer) = 0;
    virtual TGetResult GetRecord(TRecordBuffer &buffer, TGetMode mode, bool doCheck) = 0;
    virtual int64_t GetRecNo() = 0;
    virtual int64_t GetRecordCount() = 0;
    virtual bool GetCanModify() { return false; }
    virtual void AllocRecordBuffer(TRecordBuffer &buffer) { (void)buffer; }
    // Called when Filter, Filtered or FilterOptions change while the dataset is open.
    virtual void FilterChanged() { Refresh(); }

    void
    CheckInactive() const;    // EDatabaseError "Operation cannot be performed on an active dataset"
    void CheckActive() const; // EDatabaseError "Cannot perform this operation on a closed dataset"
    // The framework's record filter: OnFilterRecord, when assigned.
    bool AcceptByFilterEvent();
    // Field objects for every field definition (the default fields); freed by DestroyFields.
    void CreateFields();
    void DestroyFields();
    bool DefaultFields() const { return FDefaultFields; }
    // The current record's Own, for a dataset about to reuse the storage it views.
    void OwnActiveRecord() { FActive.Own(); }
    void SetState(TDataSetState value) { FState = value; }

private:
    void FetchFirst();
    void ClearBuffers();
    void NewFieldsGeneration();

    TDataSetState FState = TDataSetState::dsInactive;
    TFieldDefs FFieldDefs;
    std::vector<std::unique_ptr<TField>> FFields;
    uint64_t FFieldsGeneration = 0;
    bool FDefaultFields = false;
    TRecordBuffer FActive;
    TRecordBuffer FSpare; // fetched into by Next and Prior
    bool FHasRecord = false;
    bool FEOF = true;
    bool FBOF = true;
    std::string FFilter;
    bool FFiltered = false;
    TFilterOptions FFilterOptions;
};

// Each typed getter reads the field's slot in place when it has one of the getter's own type,
// takes the scalar as it is when it already has the getter's type, and otherwise converts it
// exactly as the tagged value would.
TFieldScalarResult TField::Scalar(TFieldScalar &scalar) const {
    return FIsBlob ? TFieldScalarResult::fsUnsupported : FDataSet.GetFieldScalar(*this, scalar);
}

const uint8_t *TField::CurrentSlot(TFieldSlot &slot) const {
    const TRecordBuffer *buffer = FDataSet.ActiveBuffer();
    if (!buffer)
        return nullptr;
    const uint8_t *const data = buffer->Bytes();
    std::memcpy(&slot, data + size_t(FSlotIndex) * sizeof(TFieldSlot), sizeof(TFieldSlot));
    return slot.Length == cFieldSlotNull ? nullptr : data;
}

int32_t TField::AsInteger() const {
    return int32_t(AsLargeInt());
}

int64_t TField::AsLargeInt() const {
    if (FSlotType == TVarType::vtInteger || FSlotType == TVarType::vtInt64) {
        TFieldSlot slot;
        return CurrentSlot(slot) ? slot.Bits : 0;
    }
    TFieldScalar s;
    const TFieldScalarResult result = Scalar(s);
    if (result == TFieldScalarResult::fsValue &&
        (s.Type == TVarType::vtInteger || s.Type == TVarType::vtInt64))
        return s.Integer;
    return result == TFieldScalarResult::fsNull ? 0 : ConvertedLargeInt(result, s);
}

double TField::AsFloat() const {
    if (FSlotType == TVarType::vtDouble || FSlotType == TVarType::vtDateTime) {
        TFieldSlot slot;
        return CurrentSlot(slot) ? std::bit_cast<double>(slot.Bits) : 0.0;
    }
    TFieldScalar s;
    const TFieldScalarResult result = Scalar(s);
    if (result == TFieldScalarResult::fsValue &&
        (s.Type == TVarType::vtDouble || s.Type == TVarType::vtDateTime))
        return s.Double;
    return result == TFieldScalarResult::fsNull ? 0.0 : ConvertedFloat(result, s);
}

bool TField::AsBoolean() const {
    if (FSlotType == TVarType::vtBoolean) {
        TFieldSlot slot;
        return CurrentSlot(slot) && slot.Bits != 0;
    }
    TFieldScalar s;
    const TFieldScalarResult result = Scalar(s);
    if (result == TFieldScalarResult::fsValue && s.Type == TVarType::vtBoolean)
        return s.Integer != 0;
    return result == TFieldScalarResult::fsNull ? false : ConvertedBoolean(result, s);
}

TDateTime TField::AsDateTime() const {
    if (FSlotType == TVarType::vtDateTime) {
        TFieldSlot slot;
        return CurrentSlot(slot) ? std::bit_cast<double>(slot.Bits) : 0.0;
    }
    TFieldScalar s;
    const TFieldScalarResult result = Scalar(s);
    if (result == TFieldScalarResult::fsValue && s.Type == TVarType::vtDateTime)
        return s.Double;
    return result == TFieldScalarResult::fsNull ? 0.0 : ConvertedDateTime(result, s);
}

} // namespace qx
