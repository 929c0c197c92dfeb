// Report data sources: the forward-only, named record cursor that the layouter drives and
// whose fields the expression language reads, plus the report's collection of them.
#pragma once

#include "core/variant.h"
#include "report/model/element.h"
#include "report/model/reporterror.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class TQXExprIdentifierDef;
struct TQXExpressionResult;

enum class TQXReportFieldKind {
    rfkString,
    rfkBoolean,
    rfkInteger,
    rfkFloat,
    rfkDateTime,
    rfkStream,
    rfkCurrency
};

// Display names of the field kinds, indexed by kind; used in messages only.
extern const char *const ReportFieldKindNames[7];
const char *ReportFieldKindName(TQXReportFieldKind kind);

class TQXReportData;
class TQXReportDataFields;

using TQXGetUsePrevValueEvent = std::function<bool()>;
using TQXReportDataEvent = std::function<void(TQXReportData *sender)>;
using TQXReportGetEOFEvent = std::function<void(TQXReportData *sender, bool &isEOF)>;

// One typed field of a data source with the values of the current and the previous record.
class TQXReportDataField {
public:
    explicit TQXReportDataField(TQXReportDataFields *collection = nullptr);
    virtual ~TQXReportDataField() = default;
    TQXReportDataField(const TQXReportDataField &) = delete;
    TQXReportDataField &operator=(const TQXReportDataField &) = delete;

    // Copies the definition (kind, name, width, callback, identifier), not the values.
    virtual void Assign(const TQXReportDataField &source);
    // PrevValue := Value (keepPrevious) or null; then Value := GetValue().
    virtual void InitValue(bool keepPrevious);
    // Fetches the current record's value from the owning data source (null without one).
    virtual TVariant GetValue();

    // Value of the field's expression identifier: the current (or previous) value converted
    // to the identifier's result type; null becomes the type's neutral value.
    void GetRTValue(TQXExpressionResult &result, const std::string &name);

    TQXReportDataFields *Collection() const { return FCollection; }
    int Index() const;

    int DisplayWidth = 0;
    TQXReportFieldKind FieldKind = TQXReportFieldKind::rfkString;
    std::string FieldName;
    TVariant Value;
    TVariant PrevValue;
    TQXGetUsePrevValueEvent OnGetUsePrevValue;
    TQXExprIdentifierDef *ExprIdentierDef = nullptr;

private:
    friend class TQXReportDataFields;
    friend class TQXReportData;
    // InitValue for a field of this exact class, at `index` of its collection: the values'
    // string storage passes on to the next record's value.
    void RefreshValue(bool keepPrevious, int index);

    TQXReportDataFields *FCollection;
    bool FRefreshesInPlace = false; // of this exact class, so RefreshValue applies
};

// Owning collection of the fields of one data source.
class TQXReportDataFields {
public:
    explicit TQXReportDataFields(TQXReportData *reportData);
    virtual ~TQXReportDataFields() = default;
    TQXReportDataFields(const TQXReportDataFields &) = delete;
    TQXReportDataFields &operator=(const TQXReportDataFields &) = delete;

    TQXReportData *ReportData() const { return FReportData; }

    TQXReportDataField *AddField(const std::string &name, TQXReportFieldKind kind);
    // Searches from the last field to the first, ignoring ASCII case; -1 when absent.
    int IndexOfField(const std::string &name) const;
    TQXReportDataField *FindField(const std::string &name) const;
    // FindField that also gives the field's index (-1 when absent).
    TQXReportDataField *FindField(const std::string &name, int &index) const;
    // EReportError "%s: No such field : \"%s\"" when absent.
    TQXReportDataField *FieldByName(const std::string &name) const;

    int Count() const { return int(FItems.size()); }
    TQXReportDataField *Items(int index) const; // EListError outside the range
    TQXReportDataField *operator[](int index) const { return Items(index); }
    void Clear();
    void Delete(int index);
    int IndexOf(const TQXReportDataField *field) const;
    // Changes whenever a field is added or removed.
    uint64_t Generation() const { return FGeneration; }

protected:
    // Makes one new item; descendants may create a field class of their own.
    virtual std::unique_ptr<TQXReportDataField> CreateItem();

private:
    friend class TQXReportData;
    TQXReportData *FReportData;
    std::vector<std::unique_ptr<TQXReportDataField>> FItems;
    uint64_t FGeneration = 0;
};

// The data-source interface: a named forward-only cursor with a typed field list.
// Concrete sources override the Do* hooks; the public cursor operations are not virtual.
class TQXReportData : public TQXReportComponent {
public:
    explicit TQXReportData(TComponent *owner);
    ~TQXReportData() override;
    std::string ClassName() const override { return "TQXReportData"; }

    void Open();
    void First();
    void Next();
    void Close();
    bool Eof(); // end of data (EOF is a C library macro)

    void InitFieldDefs();
    void InitFieldValues(bool keepPrevious);

    TQXReportFieldKind GetFieldType(const std::string &name) const;
    // Fetched afresh through DoGetValue, not the cached Value.
    TVariant GetFieldValue(const std::string &name);
    int IndexOfField(const std::string &name) const;

    // Helpers without a use in the engine itself.
    int GetFieldCount() const;
    std::string GetFieldName(int index) const;
    int GetFieldWidth(const std::string &name) const;
    TVariant GetLastFieldValue(const std::string &name) const;
    void GetFieldList(std::vector<std::string> &list) const;
    bool HasField(const std::string &name) const;

    int RecNo() const { return FRecNo; }
    bool IsOpened() { return GetIsOpened(); }
    TQXReportDataFields *DataFields() const { return FDataFields.get(); }
    // Replaces the field definitions by a copy of `fields` (definitions only).
    void SetDataFields(const TQXReportDataFields &fields);

    TQXReportDataEvent OnClose;
    TQXReportDataEvent OnFirst;
    TQXReportDataEvent OnNext;
    TQXReportDataEvent OnOpen;
    TQXReportGetEOFEvent OnGetEOF;

    // Called by the fields; value starts as null.
    virtual void DoGetValue(const std::string &fieldName, TVariant &value);

protected:
    // The record's value of `field`, at `index` of its collection, into `value` (null on
    // entry); a text value may take over the storage of `spare`. DoGetValue by default.
    virtual void DoGetFieldValue(const TQXReportDataField &field, int index, TVariant &value,
                                 std::string &spare);
    virtual std::unique_ptr<TQXReportDataFields> CreateDataFields();
    virtual bool GetIsOpened();
    virtual void DoInitDataFields() {}
    virtual void DoOpen() {}
    virtual void DoFirst() {}
    virtual void DoNext() {}
    virtual void DoClose() {}
    virtual bool DoEOF() { return false; }

    bool FIsOpened = false;

private:
    friend class TQXReportDataField;
    std::unique_ptr<TQXReportDataFields> FDataFields;
    int FRecNo = 0;
};

// One entry of the report's data collection; refers to a data source it does not own.
class TQXReportDataItem {
public:
    TQXReportDataItem() = default;
    virtual ~TQXReportDataItem() = default;
    virtual void Assign(const TQXReportDataItem &source) { Data = source.Data; }
    // The data source's Name, or the item's class name when there is no data source.
    std::string DisplayName() const;

    TQXReportData *Data = nullptr;
};

// The data sources a report uses (references only), each held once.
class TQXReportDataCollection {
public:
    TQXReportDataCollection() = default;
    TQXReportDataCollection(const TQXReportDataCollection &) = delete;
    TQXReportDataCollection &operator=(const TQXReportDataCollection &) = delete;

    TQXReportDataItem *AddReportData(TQXReportData *data);
    // Both search from the last item to the first; by identity / by Name ignoring case.
    int IndexOfReportData(const TQXReportData *data) const;
    int IndexOfReportData(const std::string &name) const;
    TQXReportDataItem *FindReportDataItem(const TQXReportData *data) const;
    TQXReportDataItem *FindReportDataItem(const std::string &name) const;
    TQXReportData *FindReportData(const std::string &name) const;
    // Drops every item referring to `data` (used when a data source is freed).
    void RemoveReportData(const TQXReportData *data);

    int Count() const { return int(FItems.size()); }
    TQXReportDataItem *Items(int index) const; // EListError outside the range
    TQXReportDataItem *operator[](int index) const { return Items(index); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TQXReportDataItem>> FItems;
};

} // namespace qx
