// The report data source over a dataset: field list from the dataset's field definitions,
// cursor moves forwarded, values fetched from the current record.
#pragma once

#include "data/dataset/dataset.h"
#include "data/dataset/field.h"
#include "report/model/reportdata.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// The report field kind a dataset field type is given.
TQXReportFieldKind DatasetFieldKind(TFieldType type);

class TQXReportDatasetData : public TQXReportData {
public:
    explicit TQXReportDatasetData(TComponent *owner);
    ~TQXReportDatasetData() override;
    std::string ClassName() const override { return "TQXReportDatasetData"; }

    TDataSet *DataSet() const { return FDataSet; }
    // Moves the free notification from the previous dataset to the new one.
    void SetDataSet(TDataSet *value);

    // Null by default; string values reach the report as UTF-8, memo and blob fields as
    // base64 of their raw bytes. Dataset errors leave the value null. Final: the record loop
    // reads the fields by index, past any override.
    void DoGetValue(const std::string &fieldName, TVariant &value) final;

    void StartDesigning() override;
    void EndDesigning() override;

protected:
    bool GetIsOpened() override;
    void DoInitDataFields() override;
    void DoOpen() override;
    void DoFirst() override;
    void DoNext() override;
    void DoClose() override;
    bool DoEOF() override;
    void Notification(TComponent *component, TOperation operation) override;
    void DoGetFieldValue(const TQXReportDataField &field, int index, TVariant &value,
                         std::string &spare) final;

private:
    // The dataset field that report field `index` (named `name`) reads, nullptr when the
    // dataset has none of that name; found by name once per set of field objects.
    TField *BoundField(int index, const std::string &name);
    TField *BindField(int index, const std::string &name);
    void ReadValue(int index, const std::string &fieldName, TQXReportFieldKind kind,
                   TVariant &value, std::string &spare);
    bool ReadScalar(const TField &field, TVariant &value);
    void StoreText(std::string &text, TVariant &value);
    void IndexValueSlots();

    struct TFieldBinding {
        std::string Name;
        TField *Field = nullptr;
        bool Resolved = false;
    };

    TDataSet *FDataSet = nullptr;
    std::vector<TFieldBinding> FBindings; // by report field index
    uint64_t FBindingsGeneration = 0;     // the dataset's FieldsGeneration they belong to
    std::vector<int> FValueSlots;         // by report field index, as of the last field list
    uint64_t FValueSlotsGeneration = 0;   // the field list's Generation they belong to
};

} // namespace qx
