/*
 * Keeps a cursor over records that a derived class supplies through its Internal hooks and
 * GetRecord. SetActive drives opening and closing, and a successful open ends by fetching the
 * first record. The move methods position the derived cursor, fetch into a separate buffer and
 * replace the current record only when the fetch succeeds, so a failed move leaves the old record
 * in place and just sets EOF or BOF. Filter changes on an open dataset lead to FilterChanged, and
 * rebuilding the field objects gives the dataset a new generation number.
 */
#include "data/dataset/dataset.h"

#include "core/exception.h"
#include "core/strutils.h"

#include <atomic>
#include <utility>

namespace qx {

TDataSet::TDataSet(TComponent *owner) : TComponent(owner) {
    NewFieldsGeneration();
}

void TDataSet::NewFieldsGeneration() {
    // One counter serves all datasets, and it is atomic so that datasets in different threads
    // still draw distinct numbers. The first number given is 1.
    static std::atomic<uint64_t> last{0};
    FFieldsGeneration = ++last;
}

// A derived dataset closes itself in its own destructor (its hooks are gone by now).
TDataSet::~TDataSet() = default;

void TDataSet::SetActive(bool value) {
    if (value == Active())
        return;
    if (value) {
        if (BeforeOpen)
            BeforeOpen(*this);
        // Active() is already true in this state, so a nested Open from within InternalOpen
        // returns at once.
        FState = TDataSetState::dsOpening;
        // A failed first fetch leaves the dataset closed too, not active without a record.
        try {
            InternalOpen();
            FState = TDataSetState::dsBrowse;
            FetchFirst();
        } catch (...) {
            // InternalClose also runs after an InternalOpen that failed halfway, so it must cope
            // with a partial open. Its own exceptions are dropped so that the caller gets the
            // error that stopped the open.
            FState = TDataSetState::dsInactive;
            try {
                InternalClose();
            } catch (...) {
            }
            ClearBuffers();
            throw;
        }
        if (AfterOpen)
            AfterOpen(*this);
    } else {
        if (BeforeClose)
            BeforeClose(*this);
        FState = TDataSetState::dsInactive;
        // The buffers go first because they may view storage that belongs to the derived dataset.
        ClearBuffers();
        InternalClose();
        if (AfterClose)
            AfterClose(*this);
    }
}

void TDataSet::ClearBuffers() {
    FActive = TRecordBuffer();
    FSpare = TRecordBuffer();
    FHasRecord = false;
    FEOF = true;
    FBOF = true;
}

void TDataSet::FetchFirst() {
    InternalFirst();
    TRecordBuffer buffer;
    AllocRecordBuffer(buffer);
    FHasRecord = GetRecord(buffer, TGetMode::gmNext, true) == TGetResult::grOK;
    if (FHasRecord)
        FActive = std::move(buffer);
    FEOF = !FHasRecord;
    // BOF is set even when a record was found, so on a non-empty dataset Prior does nothing until
    // a Next has succeeded.
    FBOF = true;
}

void TDataSet::First() {
    CheckActive();
    FetchFirst();
}

void TDataSet::Last() {
    CheckActive();
    InternalLast();
    TRecordBuffer buffer;
    AllocRecordBuffer(buffer);
    FHasRecord = GetRecord(buffer, TGetMode::gmPrior, true) == TGetResult::grOK;
    if (FHasRecord)
        FActive = std::move(buffer);
    FEOF = true;
    FBOF = !FHasRecord;
}

void TDataSet::Next() {
    CheckActive();
    if (FEOF)
        return;
    if (!FHasRecord) {
        FEOF = true;
        return;
    }
    // An earlier fetch that failed may have left the cursor off the current record.
    InternalSetToRecord(FActive);
    // The spare buffer keeps its storage from record to record.
    TRecordBuffer &buffer = FSpare;
    AllocRecordBuffer(buffer);
    if (GetRecord(buffer, TGetMode::gmNext, true) == TGetResult::grOK) {
        // The old record becomes the spare. With three records, the third Next after First fails,
        // sets EOF and leaves record 3 current.
        std::swap(FActive, buffer);
        FBOF = false;
    } else {
        FEOF = true;
    }
}

void TDataSet::Prior() {
    CheckActive();
    if (FBOF)
        return;
    if (!FHasRecord) {
        FBOF = true;
        return;
    }
    InternalSetToRecord(FActive);
    TRecordBuffer &buffer = FSpare;
    AllocRecordBuffer(buffer);
    if (GetRecord(buffer, TGetMode::gmPrior, true) == TGetResult::grOK) {
        std::swap(FActive, buffer);
        FEOF = false;
    } else {
        FBOF = true;
    }
}

void TDataSet::Refresh() {
    if (!Active())
        return;
    if (!FHasRecord) {
        FetchFirst();
        return;
    }
    // Tries the same record, then a later one, then an earlier one. The cursor is set back before
    // each try, since the failed fetch may have moved it.
    for (TGetMode mode : {TGetMode::gmCurrent, TGetMode::gmNext, TGetMode::gmPrior}) {
        InternalSetToRecord(FActive);
        TRecordBuffer buffer;
        AllocRecordBuffer(buffer);
        if (GetRecord(buffer, mode, false) == TGetResult::grOK) {
            FActive = std::move(buffer);
            FEOF = false;
            FBOF = false;
            return;
        }
    }
    FHasRecord = false;
    FEOF = true;
    FBOF = true;
}

bool TDataSet::GetFieldText(const TField &field, std::string &text) {
    TVariant value;
    if (!GetFieldData(field, &value))
        return false;
    if (value.Type() == TVarType::vtBytes)
        text.assign(value.AsBytes().begin(), value.AsBytes().end());
    else
        text = value.AsString();
    return true;
}

void TDataSet::UpdateFieldDefs() {
    InternalInitFieldDefs();
    FFieldDefs.SetUpdated(true);
}

TField &TDataSet::Fields(int index) const {
    CheckListIndex(index, FieldCount());
    return *FFields[size_t(index)];
}

TField *TDataSet::FindField(const std::string &name) const {
    for (const auto &field : FFields)
        if (SameText(field->FieldName(), name))
            return field.get();
    return nullptr;
}

TField &TDataSet::FieldByName(const std::string &name) const {
    TField *field = FindField(name);
    if (!field)
        DatabaseError(Format(SFieldNotFound, name), this);
    return *field;
}

void TDataSet::SetFilter(const std::string &value) {
    FFilter = value;
    if (Active() && FFiltered)
        FilterChanged();
}

void TDataSet::SetFiltered(bool value) {
    if (FFiltered == value)
        return;
    FFiltered = value;
    if (Active())
        FilterChanged();
}

void TDataSet::SetFilterOptions(TFilterOptions value) {
    if (FFilterOptions == value)
        return;
    FFilterOptions = value;
    if (Active() && FFiltered)
        FilterChanged();
}

void TDataSet::CheckInactive() const {
    if (Active())
        DatabaseError(SDataSetOpen, this);
}

void TDataSet::CheckActive() const {
    if (!Active())
        DatabaseError(SDataSetClosed, this);
}

bool TDataSet::AcceptByFilterEvent() {
    bool accept = true;
    // Without filtering or a handler every record is accepted.
    if (FFiltered && OnFilterRecord)
        OnFilterRecord(*this, accept);
    return accept;
}

void TDataSet::CreateFields() {
    // Destroys the old field objects, so pointers from FindField dangle from here on; the new
    // generation number tells their holders.
    FFields.clear();
    for (int i = 0; i < FFieldDefs.Count(); ++i)
        FFields.push_back(std::make_unique<TField>(*this, FFieldDefs[i], i));
    FDefaultFields = true;
    NewFieldsGeneration();
}

void TDataSet::DestroyFields() {
    FFields.clear();
    FDefaultFields = false;
    NewFieldsGeneration();
}

} // namespace qx
