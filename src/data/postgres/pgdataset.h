// The result of one PostgreSQL query as a forward-only dataset. The query is prepared once as a
// cursor declaration and re-executed on every open with the parameter resolver's current
// values bound as statement parameters; rows arrive in batches through the cursor, so that
// memory does not grow with the row count and several datasets (a master half read and its
// detail re-executed for each master record) read on one connection at the same time.
#pragma once

#include "data/dataset/dataset.h"
#include "data/postgres/pgconnection.h"
#include "data/postgres/pgvalues.h"
#include "data/sql/placeholders.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct pg_result;

namespace qx {

class TPGDataSet : public TDataSet {
public:
    explicit TPGDataSet(TComponent *owner = nullptr);
    ~TPGDataSet() override;
    std::string ClassName() const override { return "TPGDataSet"; }

    void SetConnection(std::shared_ptr<TPGConnection> connection);
    const std::string &SQL() const { return FSQL; }
    // ":NAME" and ":SOURCE.FIELD" placeholders are resolved on every open.
    void SetSQL(const std::string &sql);
    void SetParamResolver(TSqlParamResolver resolver) { FResolver = std::move(resolver); }
    // Rows fetched per round trip.
    void SetBatchSize(int rows);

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
    void InternalSetToRecord(const TRecordBuffer &buffer) override;
    TGetResult GetRecord(TRecordBuffer &buffer, TGetMode mode, bool doCheck) override;
    int64_t GetRecNo() override;
    int64_t GetRecordCount() override;

private:
    using TResultPtr = std::unique_ptr<pg_result, void (*)(pg_result *)>;
    struct TBatch {
        TResultPtr Result{nullptr, nullptr};
        int64_t FirstRow = 0; // number of the batch's first row in the whole result
        int64_t Rows = 0;
    };

    const TLibPQ &PQ() const { return FConnection->PQ(); }
    void CheckConnection() const;
    void Prepare();
    void PrepareStatement(const std::string &name, const std::string &sql, int params);
    void BindParams();
    void Execute();
    void CloseCursor();
    std::vector<TResultPtr> PipelineResults();
    void FetchBatch();
    void TakeBatch(TResultPtr result);
    void SendPrefetch();
    void CollectPrefetch();
    void PublishFieldDefs(const pg_result *result);
    [[noreturn]] void QueryError(const pg_result *result) const;
    // The current record's value text; nullptr when there is no record or the value is null.
    const char *ValueAt(const TField &field, int &length) const;
    void DecodeValue(const TField &field, const char *text, int length, TVariant &value) const;
    void ReleaseServerObjects();

    std::shared_ptr<TPGConnection> FConnection;
    std::string FSQL;
    TSqlParamResolver FResolver;
    int FBatchSize = 2000;

    // Server-side objects, made on the first open and kept until the SQL or connection changes.
    TSqlStatementText FStatement;
    bool FPrepared = false;
    std::string FCursorName, FDeclareName, FFetchName, FCloseName;

    std::vector<std::string> FParamTexts;
    std::vector<const char *> FParamValues;

    std::vector<TPGColumnType> FColumns;
    bool FCursorOpen = false;
    bool FCursorPendingClose = false; // closed for the dataset, not yet on the server
    bool FCursorDrained = false;      // a short batch came: no more rows on the server
    // The row read last (the dataset's current record) may lie in the previous batch.
    TBatch FBatch, FPreviousBatch;
    // The next batch, asked for as soon as the last one arrived, so that the server works on it
    // while this side reads.
    bool FPrefetchInFlight = false;
    TResultPtr FPrefetched{nullptr, nullptr};
    int64_t FNextRow = 0; // number of the row the next forward move delivers
};

} // namespace qx
