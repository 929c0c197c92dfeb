/*
 * Runs one query through a server-side cursor and serves its rows by number out of the two batches
 * last received. Opening prepares the statements once, binds the parameters and sends declaration
 * and first fetch together; each full batch that arrives asks at once for the next. Reading a
 * record just advances a row number, and the value functions look that number up in the batch that
 * holds it. Datasets share the connection, so new commands go through its Command(), which first
 * hands a query in flight to its sender.
 */
#include "data/postgres/pgdataset.h"

#include "core/exception.h"
#include "data/dataset/dberror.h"
#include "data/postgres/internal/libpq_api.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <utility>

namespace qx {

namespace {

constexpr size_t cQuotedValueLimit = 40;

std::string Quoted(std::string_view text) {
    if (text.size() <= cQuotedValueLimit)
        return std::string(text);
    return std::string(text.substr(0, cQuotedValueLimit)) + "...";
}

// Without a result, or without a primary message in it, the connection's own message is used;
// libpq ends that one with a line break, which is cut so that more text can follow.
std::string ServerMessage(const TLibPQ &pq, const PGresult *result, PGconn *conn) {
    const char *primary = result ? pq.PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string message = primary ? primary : pq.PQerrorMessage(conn);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return message;
}

size_t LeadingSpaces(const std::string &text) {
    size_t n = 0;
    while (n < text.size() &&
           (text[n] == ' ' || text[n] == '\t' || text[n] == '\r' || text[n] == '\n'))
        ++n;
    return n;
}

} // namespace

TPGDataSet::TPGDataSet(TComponent *owner) : TDataSet(owner) {}

TPGDataSet::~TPGDataSet() {
    // An exception from Close stays inside, since one leaving a destructor ends the program.
    // Settle comes last because the callback of a prefetch holds this object's address and must
    // not outlive it.
    try {
        Close();
    } catch (...) {
    }
    ReleaseServerObjects();
    if (FConnection)
        FConnection->Settle(this);
}

void TPGDataSet::SetConnection(std::shared_ptr<TPGConnection> connection) {
    CheckInactive();
    ReleaseServerObjects();
    FConnection = std::move(connection);
}

void TPGDataSet::SetSQL(const std::string &sql) {
    CheckInactive();
    if (sql == FSQL)
        return;
    ReleaseServerObjects();
    FSQL = sql;
    FieldDefs().Clear();
}

void TPGDataSet::SetBatchSize(int rows) {
    CheckInactive();
    // The size is written into the text of the prepared fetch, so the statements must be made
    // again. It is at least 1 because a batch with fewer rows than the size counts as the last,
    // and with 0 none would.
    ReleaseServerObjects();
    FBatchSize = std::max(rows, 1);
}

void TPGDataSet::CheckConnection() const {
    if (!FConnection)
        DatabaseError("No PostgreSQL connection has been assigned.", this);
}

void TPGDataSet::QueryError(const pg_result *result) const {
    std::string message = "Query failed: " + ServerMessage(PQ(), result, FConnection->Handle());
    // The declaration wraps the query, so a query that returns no rows fails on its first word.
    const char *position =
        result ? PQ().PQresultErrorField(result, PG_DIAG_STATEMENT_POSITION) : nullptr;
    const size_t queryStart = FStatement.Text.size() ? LeadingSpaces(FStatement.Text) : 0;
    // The server counts the error position from 1 over the whole declaration. With an 11-character
    // cursor name the part before the query has 8 + 11 + 22 = 41 characters; if the query starts
    // with two blanks, its first word stands at 41 + 2 + 1 = 44, and an error there gets the hint.
    const size_t declared = std::string("DECLARE " + FCursorName + " NO SCROLL CURSOR FOR ").size();
    if (position && std::strtoul(position, nullptr, 10) == declared + queryStart + 1)
        message += " (the query must return rows, as SELECT, VALUES and TABLE do)";
    DatabaseError(message, this);
}

void TPGDataSet::PrepareStatement(const std::string &name, const std::string &sql, int params) {
    const TLibPQ &pq = PQ();
    TResultPtr result(
        pq.PQprepare(FConnection->Command(), name.c_str(), sql.c_str(), params, nullptr),
        pq.PQclear);
    if (pq.PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        QueryError(result.get());
}

// The query becomes a cursor declaration, prepared with the fetch and close that go with it.
void TPGDataSet::Prepare() {
    if (FPrepared)
        return;
    FStatement = RewritePlaceholders(FSQL, TSqlDialect::PostgreSQL);
    FCursorName = FConnection->NewObjectName("qx_cursor_");
    FDeclareName = FCursorName + "_declare";
    FFetchName = FCursorName + "_fetch";
    FCloseName = FCursorName + "_close";
    PrepareStatement(FDeclareName,
                     "DECLARE " + FCursorName + " NO SCROLL CURSOR FOR " + FStatement.Text,
                     int(FStatement.Names.size()));
    PrepareStatement(FFetchName,
                     "FETCH FORWARD " + std::to_string(FBatchSize) + " FROM " + FCursorName, 0);
    PrepareStatement(FCloseName, "CLOSE " + FCursorName, 0);
    // Set last, so that after a failure midway the next call starts over, under a fresh cursor
    // name that can't clash with statements already prepared.
    FPrepared = true;
}

void TPGDataSet::ReleaseServerObjects() {
    if (!FPrepared || !FConnection)
        return;
    std::string sql = FCursorPendingClose ? "CLOSE " + FCursorName + "; " : std::string();
    for (const std::string *name : {&FDeclareName, &FFetchName, &FCloseName})
        sql += "DEALLOCATE " + *name + "; ";
    // Command() may collect a prefetch of this dataset into FPrefetched, so that is dropped after
    // the call, not before. The result is freed unread: a failed statement raises no error here.
    PQ().PQclear(PQ().PQexec(FConnection->Command(), sql.c_str()));
    FPrefetched.reset();
    FPrepared = false;
    FCursorPendingClose = false;
}

void TPGDataSet::BindParams() {
    const size_t count = FStatement.Names.size();
    // FParamValues holds pointers into FParamTexts, so the texts get their full count here and are
    // not resized afterwards. A pointer left null sends an SQL NULL. InternalFirst relies on both
    // staying unchanged to repeat the query.
    FParamTexts.assign(count, std::string());
    FParamValues.assign(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
        const std::string &name = FStatement.Names[i];
        if (!FResolver)
            DatabaseError(Format("Unknown parameter \"%s\"", name), this);
        TVariant value;
        try {
            value = FResolver(name);
        } catch (const std::exception &e) {
            DatabaseError(Format("Cannot bind parameter \"%s\". %s", name, e.what()), this);
        }
        if (value.IsNull())
            continue;
        FParamTexts[i] = PGParamText(value);
        FParamValues[i] = FParamTexts[i].c_str();
    }
}

// Results of the statements sent in pipeline mode, in order, up to the pipeline's sync.
std::vector<TPGDataSet::TResultPtr> TPGDataSet::PipelineResults() {
    const TLibPQ &pq = PQ();
    PGconn *conn = FConnection->Handle();
    std::vector<TResultPtr> results;
    for (;;) {
        PGresult *result = pq.PQgetResult(conn);
        // In pipeline mode a null result ends the results of one statement, not of the pipeline,
        // so reading goes on to the sync. On a lost connection no sync comes, hence the status
        // check.
        if (!result) {
            if (pq.PQstatus(conn) == CONNECTION_BAD)
                break;
            continue;
        }
        if (pq.PQresultStatus(result) == PGRES_PIPELINE_SYNC) {
            pq.PQclear(result);
            break;
        }
        results.emplace_back(result, pq.PQclear);
    }
    pq.PQexitPipelineMode(conn);
    return results;
}

// Closing the previous cursor, declaring the new one and fetching its first batch take one
// round trip: a detail query runs again for every master record.
void TPGDataSet::Execute() {
    const TLibPQ &pq = PQ();
    PGconn *conn = FConnection->Command();
    // Command() may just have collected a batch of the previous run's cursor; if it were kept,
    // FetchBatch would deliver it as rows of the new one.
    FPrefetched.reset();
    // The cursor keeps its name from run to run, so the old one must be closed ahead of the
    // declaration.
    const bool closeFirst = FCursorPendingClose;
    if (pq.PQenterPipelineMode(conn) != 1)
        QueryError(nullptr);
    const bool sent =
        (!closeFirst ||
         pq.PQsendQueryPrepared(conn, FCloseName.c_str(), 0, nullptr, nullptr, nullptr, 0) == 1) &&
        pq.PQsendQueryPrepared(conn, FDeclareName.c_str(), int(FParamValues.size()),
                               FParamValues.data(), nullptr, nullptr, 0) == 1 &&
        pq.PQsendQueryPrepared(conn, FFetchName.c_str(), 0, nullptr, nullptr, nullptr, 0) == 1 &&
        pq.PQpipelineSync(conn) == 1;
    // Without the sync no end of the pipeline would come; the connection is lost then anyway.
    if (!sent)
        QueryError(nullptr);
    std::vector<TResultPtr> results = PipelineResults();
    FCursorPendingClose = false;
    const size_t expected = closeFirst ? 3 : 2;
    // With a close the expected statuses are command, command, tuples; without it command, tuples.
    // Going in order reports the statement that failed, as the server skips those after it. A
    // missing result counts as a fatal error.
    for (size_t i = 0; i < expected; ++i) {
        const ExecStatusType status =
            i < results.size() ? pq.PQresultStatus(results[i].get()) : PGRES_FATAL_ERROR;
        if (status != (i + 1 == expected ? PGRES_TUPLES_OK : PGRES_COMMAND_OK))
            QueryError(i < results.size() ? results[i].get() : nullptr);
    }
    FCursorOpen = true;
    // Both batches are emptied so that TakeBatch numbers the new rows from 0.
    FBatch = TBatch();
    FPreviousBatch = TBatch();
    FNextRow = 0;
    TakeBatch(std::move(results.back()));
}

void TPGDataSet::FetchBatch() {
    const TLibPQ &pq = PQ();
    if (FPrefetchInFlight)
        FConnection->Command();
    TResultPtr result =
        FPrefetched ? std::move(FPrefetched)
                    : TResultPtr(pq.PQexecPrepared(FConnection->Command(), FFetchName.c_str(), 0,
                                                   nullptr, nullptr, nullptr, 0),
                                 pq.PQclear);
    // An error of a prefetch is raised here, when its rows are needed, and not where it was
    // collected, which may be in another dataset's call.
    if (pq.PQresultStatus(result.get()) != PGRES_TUPLES_OK)
        QueryError(result.get());
    TakeBatch(std::move(result));
}

void TPGDataSet::TakeBatch(TResultPtr result) {
    const int64_t firstRow = FBatch.FirstRow + FBatch.Rows;
    FPreviousBatch = std::move(FBatch);
    FBatch.Rows = PQ().PQntuples(result.get());
    FBatch.FirstRow = firstRow;
    FBatch.Result = std::move(result);
    // With batches of 2000, a result of 3500 rows ends with a batch of 1500 and no further fetch
    // is sent. With exactly 4000 rows the second batch is full, and a third one without rows shows
    // the end.
    FCursorDrained = FBatch.Rows < FBatchSize;
    if (!FCursorDrained)
        SendPrefetch();
}

// When the query cannot be sent, the next fetch asks again and reports why.
void TPGDataSet::SendPrefetch() {
    PGconn *conn = FConnection->Command();
    if (PQ().PQsendQueryPrepared(conn, FFetchName.c_str(), 0, nullptr, nullptr, nullptr, 0) != 1)
        return;
    FPrefetchInFlight = true;
    FConnection->SetInFlight(this, [this] { CollectPrefetch(); });
}

void TPGDataSet::CollectPrefetch() {
    const TLibPQ &pq = PQ();
    PGconn *conn = FConnection->Handle();
    TResultPtr first(nullptr, pq.PQclear);
    // Reading goes on to the null result because libpq takes no new command before that. The first
    // result is kept whatever its status, which FetchBatch checks.
    while (PGresult *result = pq.PQgetResult(conn)) {
        if (first)
            pq.PQclear(result);
        else
            first.reset(result);
    }
    FPrefetched = std::move(first);
    FPrefetchInFlight = false;
}

// The server closes the cursor with the next declaration (or when the statements are released).
void TPGDataSet::CloseCursor() {
    // A second call finds FCursorOpen already false; the "or" keeps the close that the first one
    // left pending.
    FCursorPendingClose = FCursorPendingClose || FCursorOpen;
    FCursorOpen = false;
}

void TPGDataSet::PublishFieldDefs(const pg_result *result) {
    const TLibPQ &pq = PQ();
    FieldDefs().Clear();
    FColumns.clear();
    for (int i = 0; i < pq.PQnfields(result); ++i) {
        // FColumns runs parallel to the field definitions: field number n has its type at index n
        // - 1. A result without rows describes its columns too.
        const TPGColumnType type = PGColumnType(pq.PQftype(result, i), pq.PQfmod(result, i));
        FieldDefs()
            .Add(pq.PQfname(result, i), type.FieldType, type.Size)
            .SetPrecision(type.Precision);
        FColumns.push_back(type);
    }
}

void TPGDataSet::InternalInitFieldDefs() {
    if (FCursorOpen) {
        PublishFieldDefs(FBatch.Result.get());
        return;
    }
    // The columns are read from a result, so the query is really run and its rows are thrown away.
    // A prefetch still on its way is dropped by the next Execute or release.
    CheckConnection();
    Prepare();
    BindParams();
    Execute();
    PublishFieldDefs(FBatch.Result.get());
    CloseCursor();
    FBatch = TBatch();
    FPreviousBatch = TBatch();
}

void TPGDataSet::InternalOpen() {
    CheckConnection();
    Prepare();
    BindParams();
    Execute();
    PublishFieldDefs(FBatch.Result.get());
    CreateFields();
}

void TPGDataSet::InternalClose() {
    CloseCursor();
    FBatch = TBatch();
    FPreviousBatch = TBatch();
    FNextRow = 0;
    if (DefaultFields())
        DestroyFields();
}

// The first rows are usually still at hand (an open is followed by First); otherwise the
// query runs again with the values it was opened with.
void TPGDataSet::InternalFirst() {
    // With batches of 2000, row 0 stays at hand until the third batch arrives and FPreviousBatch
    // starts at 2000. Result is tested too because an emptied batch also has FirstRow 0.
    const bool firstRowAtHand = (FBatch.Result && FBatch.FirstRow == 0) ||
                                (FPreviousBatch.Result && FPreviousBatch.FirstRow == 0);
    if (FNextRow == 0 || firstRowAtHand) {
        FNextRow = 0;
        return;
    }
    // Marks the old cursor for closing; otherwise Execute would declare a name still in use.
    CloseCursor();
    Execute();
}

void TPGDataSet::InternalLast() {
    DatabaseError(SUnidirectional, this);
}

void TPGDataSet::InternalSetToRecord(const TRecordBuffer &buffer) {
    // A bookmark is the row's number from 0, and FNextRow stands one past the current row.
    FNextRow = buffer.Bookmark + 1;
}

TGetResult TPGDataSet::GetRecord(TRecordBuffer &buffer, TGetMode mode, bool doCheck) {
    (void)doCheck;
    if (!FCursorOpen || mode == TGetMode::gmPrior)
        return mode == TGetMode::gmPrior ? TGetResult::grBOF : TGetResult::grError;
    if (mode == TGetMode::gmCurrent) {
        const int64_t row = FNextRow - 1;
        // The two batches adjoin, so one range covers both. A row before it has been given up, and
        // asking for it is an error.
        const bool atHand = row >= FPreviousBatch.FirstRow && row < FBatch.FirstRow + FBatch.Rows;
        if (row < 0 || !atHand)
            return TGetResult::grError;
        buffer.Bookmark = row;
        return TGetResult::grOK;
    }
    if (FNextRow >= FBatch.FirstRow + FBatch.Rows) {
        if (FCursorDrained)
            return TGetResult::grEOF;
        FetchBatch();
        // The empty batch has moved the last full one to FPreviousBatch, so the last record can
        // still be read.
        if (FBatch.Rows == 0)
            return TGetResult::grEOF;
    }
    buffer.Bookmark = FNextRow++;
    return TGetResult::grOK;
}

int64_t TPGDataSet::GetRecNo() {
    const TRecordBuffer *buffer = ActiveBuffer();
    return buffer ? buffer->Bookmark + 1 : 0;
}

// Unknown until the cursor has been read to its end.
int64_t TPGDataSet::GetRecordCount() {
    return -1;
}

const char *TPGDataSet::ValueAt(const TField &field, int &length) const {
    const TRecordBuffer *buffer = ActiveBuffer();
    if (!buffer)
        return nullptr;
    const int64_t row = buffer->Bookmark;
    // Reading ahead may have replaced the current record's batch: with row 1999 current and FBatch
    // starting at 2000, the value is in FPreviousBatch. The pointer returned belongs to that
    // batch's result and is good until the batch is released; length is set only along with it.
    const TBatch &batch = row >= FBatch.FirstRow ? FBatch : FPreviousBatch;
    const int column = field.FieldNo() - 1;
    if (!batch.Result || row < batch.FirstRow || row >= batch.FirstRow + batch.Rows || column < 0 ||
        column >= int(FColumns.size()))
        return nullptr;
    const int r = int(row - batch.FirstRow);
    const TLibPQ &pq = PQ();
    if (pq.PQgetisnull(batch.Result.get(), r, column))
        return nullptr;
    length = pq.PQgetlength(batch.Result.get(), r, column);
    return pq.PQgetvalue(batch.Result.get(), r, column);
}

void TPGDataSet::DecodeValue(const TField &field, const char *text, int length,
                             TVariant &value) const {
    // The field number needs no check here because GetFieldData calls ValueAt first, which returns
    // null for one out of range.
    const TPGColumnType &column = FColumns[size_t(field.FieldNo() - 1)];
    const std::string_view view(text, size_t(length));
    if (!DecodePGValue(column.Kind, view, value))
        DatabaseError(Format("Value \"%s\" of field \"%s\" does not fit a %s field", Quoted(view),
                             field.FieldName(), FieldTypeName(column.FieldType)),
                      this);
}

bool TPGDataSet::GetFieldData(const TField &field, TVariant *value) {
    int length = 0;
    const char *text = ValueAt(field, length);
    if (!text)
        return false;
    // Without a value to fill, the call just tells whether the field is null.
    if (value)
        DecodeValue(field, text, length, *value);
    return true;
}

bool TPGDataSet::GetFieldText(const TField &field, std::string &text) {
    if (FColumns[size_t(field.FieldNo() - 1)].Kind != TPGValueKind::Text)
        return TDataSet::GetFieldText(field, text);
    int length = 0;
    const char *value = ValueAt(field, length);
    if (!value)
        return false;
    text.assign(value, size_t(length));
    return true;
}

std::shared_ptr<TStream> TPGDataSet::CreateBlobStream(const TField &field, TBlobStreamMode mode) {
    if (mode != TBlobStreamMode::bmRead)
        DatabaseError(Format("Field '%s' cannot be modified", field.FieldName()), this);
    auto stream = std::make_shared<TMemoryStream>();
    TVariant value;
    // A null field gives an empty stream, not a null pointer.
    if (!GetFieldData(field, &value))
        return stream;
    if (value.Type() == TVarType::vtBytes) {
        stream->Bytes() = value.AsBytes();
    } else {
        const std::string text = value.AsString();
        stream->Bytes().assign(text.begin(), text.end());
    }
    return stream;
}

} // namespace qx
