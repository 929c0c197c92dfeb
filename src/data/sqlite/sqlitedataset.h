// SQLite query results as datasets: a database file opened read-only for one report run, and
// a dataset that runs one prepared query on it, re-executed with fresh parameter values on
// every open and read step by step.
#pragma once

#include "data/dataset/dataset.h"
#include "data/sql/placeholders.h"

#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace qx {

// One read-only connection holding one read transaction, so that every query of a report run
// sees the same snapshot of the file. Nothing is ever written: the file is opened read-only
// and the connection refuses writes.
class TSQLiteDatabase {
public:
    // EDatabaseError "Cannot open database \"%s\". %s" when the file is missing (it is never
    // created) or is not an SQLite database.
    static std::shared_ptr<TSQLiteDatabase> Open(const std::string &path);
    ~TSQLiteDatabase();
    TSQLiteDatabase(const TSQLiteDatabase &) = delete;
    TSQLiteDatabase &operator=(const TSQLiteDatabase &) = delete;

    const std::string &Path() const { return FPath; }
    sqlite3 *Handle() const { return FHandle; }

private:
    TSQLiteDatabase(std::string path, sqlite3 *handle) : FPath(std::move(path)), FHandle(handle) {}

    std::string FPath;
    sqlite3 *FHandle;
};

// The result of one query, read a row at a time. Field types are fixed at the first open, from
// the declared column types, else from the first row's values, else string. A later value that
// does not fit its field's type is refused with the column and row: integer and boolean fields
// take integers, float fields numbers, string fields text or numbers (as SQLite writes them),
// blob fields blobs or text, date fields ISO 8601 text, a real (a Julian day) or an integer
// (Unix time); null fits every field. Forward only: First after moving runs the query again.
class TSQLiteDataSet : public TDataSet {
public:
    explicit TSQLiteDataSet(TComponent *owner = nullptr);
    ~TSQLiteDataSet() override;
    std::string ClassName() const override { return "TSQLiteDataSet"; }

    const std::shared_ptr<TSQLiteDatabase> &Database() const { return FDatabase; }
    void SetDatabase(std::shared_ptr<TSQLiteDatabase> value); // on a closed dataset
    const std::string &SQL() const { return FSQL; }
    void SetSQL(const std::string &value); // ":NAME" and ":SOURCE.FIELD" placeholders
    // Gives the placeholders' values each time the query runs.
    void SetParamResolver(TSqlParamResolver value) { FResolver = std::move(value); }

    bool GetFieldData(const TField &field, TVariant *value) override;
    bool GetFieldText(const TField &field, std::string &text) override;
    std::shared_ptr<TStream> CreateBlobStream(const TField &field, TBlobStreamMode mode) override;

protected:
    void InternalInitFieldDefs() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() const override { return FCursorOpen; }
    void InternalFirst() override;
    void InternalLast() override;
    void InternalSetToRecord(const TRecordBuffer &buffer) override { (void)buffer; }
    TGetResult GetRecord(TRecordBuffer &buffer, TGetMode mode, bool doCheck) override;
    int64_t GetRecNo() override;
    int64_t GetRecordCount() override { return -1; } // not known before the end

private:
    struct TColumn {
        std::string Name;
        TFieldType Type = TFieldType::ftString;
        int Size = 0;
    };

    void Prepare();
    void ForgetStatement();
    // Runs the query from the start; bind: with the resolver's current values.
    void Execute(bool bind);
    void BindParameters();
    TVariant Resolve(const std::string &name) const;
    void Bind(int position, const TVariant &value);
    bool Step();
    void FixColumns();
    void PublishFieldDefs();
    void StoreRow(TRecordBuffer &buffer);
    void StoreValue(TRecordBuffer &buffer, int column);
    TDateTime DateTimeValue(int column, int storageClass) const;
    [[noreturn]] void RefuseValue(int column, const std::string &what) const;
    [[noreturn]] void Fail(const std::string &what) const;

    std::shared_ptr<TSQLiteDatabase> FDatabase;
    std::string FSQL;
    TSqlParamResolver FResolver;
    std::vector<std::string> FParamNames;
    sqlite3_stmt *FStatement = nullptr;
    std::vector<TColumn> FColumns; // fixed at the first open
    bool FCursorOpen = false;
    // The first row, stepped and checked when the query ran, waiting to become a record.
    TRecordBuffer FPending;
    bool FRowPending = false;
    bool FDone = false;
    int64_t FRow = 0; // rows stepped since the query last ran
};

} // namespace qx
