// An in-memory data source for tests: named columns of a fixed kind and rows of values.
#pragma once

#include "core/strutils.h"
#include "report/model/reportdata.h"

#include <string>
#include <utility>
#include <vector>

namespace qx::test {

// The cursor is the plain index FPos: -1 while closed, 0 to the row count while open, where the
// row count itself means past the last row.
class TMemoryData : public TQXReportData {
public:
    struct TColumn {
        std::string Name;
        TQXReportFieldKind Kind;
    };

    TMemoryData(TComponent *owner, const std::string &name, std::vector<TColumn> columns,
                std::vector<std::vector<TVariant>> rows = {})
        : TQXReportData(owner), FColumns(std::move(columns)), FRows(std::move(rows)) {
        SetName(name);
    }
    std::string ClassName() const override { return "TMemoryData"; }

    // FPos is left alone, so rows replaced while open are read from the same index until the next
    // move.
    void SetRows(std::vector<std::vector<TVariant>> rows) { FRows = std::move(rows); }
    int Position() const { return FPos; }
    int OpenCount() const { return FOpenCount; }
    int CloseCount() const { return FCloseCount; }
    // Moving on from this row (0-based) fails.
    int FailAfter = -1;

    void DoGetValue(const std::string &fieldName, TVariant &value) override {
        // Clearing first makes null the answer for a position outside the rows, an unknown column
        // or a row shorter than the column list.
        value = TVariant();
        if (FPos < 0 || FPos >= int(FRows.size()))
            return;
        for (size_t i = 0; i < FColumns.size(); ++i)
            if (SameText(FColumns[i].Name, fieldName) && i < FRows[size_t(FPos)].size()) {
                value = FRows[size_t(FPos)][i];
                return;
            }
    }

protected:
    void DoInitDataFields() override {
        // A field list that already has entries is kept, so reopening adds no duplicates.
        if (DataFields()->Count() != 0)
            return;
        for (const TColumn &column : FColumns)
            DataFields()->AddField(column.Name, column.Kind);
    }
    void DoOpen() override {
        ++FOpenCount;
        FPos = 0;
    }
    void DoFirst() override { FPos = 0; }
    void DoNext() override {
        // The check comes before the move, so a failing step leaves the cursor in place. With
        // FailAfter = 1, rows 0 and 1 can be read and the step to row 2 throws.
        if (FPos == FailAfter)
            throw EReportError("data source failed");
        // Stops one past the last row, however often it is called.
        if (FPos < int(FRows.size()))
            ++FPos;
    }
    void DoClose() override {
        ++FCloseCount;
        FPos = -1;
    }
    bool DoEOF() override { return FPos < 0 || FPos >= int(FRows.size()); }

private:
    std::vector<TColumn> FColumns;
    std::vector<std::vector<TVariant>> FRows;
    int FPos = -1;
    int FOpenCount = 0;
    int FCloseCount = 0;
};

} // namespace qx::test
