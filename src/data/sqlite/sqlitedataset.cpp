/*
 * Runs one SQLite query as a dataset that is read forward only. The database object holds a
 * read-only connection with an open read transaction, so datasets sharing it see one snapshot. A
 * dataset rewrites, prepares and checks its SQL once, then binds and steps it on each execution.
 * The first row is stepped during execution and kept pending, because a column without a declared
 * type takes its type from it. Rows are copied into record buffers, from which fields are read
 * without touching the statement. Changing the SQL or the database requires a closed dataset and
 * forgets the statement and its columns.
 */
#include "data/sqlite/sqlitedataset.h"

#include "core/exception.h"
#include "data/sqlite/sqlitetypes.h"

#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace qx {

namespace {

constexpr int cDefaultStringSize = 255; // a text column that declares no length
constexpr int cBusyTimeoutMs = 5000;    // how long a read waits for a writer's commit

[[noreturn]] void CannotOpen(const std::string &path, const std::string &reason) {
    throw EDatabaseError(Format("Cannot open database \"%s\". %s", path, reason));
}

// For use while opening, when no object owns the handle yet: on failure it closes the handle
// itself before throwing.
void Exec(sqlite3 *handle, const std::string &path, const char *sql) {
    const int rc = sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return;
    // Extended result codes keep the primary code in the low byte; 517, for one, is 5 with a
    // detail of 2 above it. The message is copied into a string here because closing the handle
    // invalidates it.
    const std::string reason = (rc & 0xff) == SQLITE_NOTADB ? "The file is not an SQLite database"
                                                            : sqlite3_errmsg(handle);
    sqlite3_close_v2(handle);
    CannotOpen(path, reason);
}

// A record holds one 16-byte slot per column, then the bytes of its text and blob values.
enum class TSlotKind : uint8_t { skNull, skInteger, skFloat, skBytes };

// Kind tells which union member is valid. Length and Offset serve only skBytes, and Offset counts
// from the start of the buffer's data, slots included.
struct TSlot {
    TSlotKind Kind = TSlotKind::skNull;
    uint32_t Length = 0;
    union {
        int64_t Integer;
        double Float;
        uint64_t Offset;
    };
};
static_assert(sizeof(TSlot) == 16);

TSlot ReadSlot(const TRecordBuffer &buffer, int column) {
    TSlot slot;
    const size_t at = size_t(column) * sizeof(TSlot);
    // A column outside the buffer, such as -1 from a field number of 0, reads as null.
    if (column >= 0 && at + sizeof(TSlot) <= buffer.Data.size())
        std::memcpy(&slot, buffer.Data.data() + at, sizeof(TSlot));
    return slot;
}

void WriteSlot(TRecordBuffer &buffer, int column, const TSlot &slot) {
    // There is no range check here: StoreRow must have sized the buffer for all slots first.
    std::memcpy(buffer.Data.data() + size_t(column) * sizeof(TSlot), &slot, sizeof(TSlot));
}

const char *StorageClassName(int storageClass) {
    switch (storageClass) {
    case SQLITE_INTEGER:
        return "an integer";
    case SQLITE_FLOAT:
        return "a real number";
    case SQLITE_BLOB:
        return "a blob";
    default:
        return "text";
    }
}

bool IsIntegerType(TFieldType type) {
    return type == TFieldType::ftInteger || type == TFieldType::ftLargeint;
}

bool IsDateType(TFieldType type) {
    return type == TFieldType::ftDate || type == TFieldType::ftDateTime ||
           type == TFieldType::ftTime;
}

// Every parameter is one of the "?1".."?n" the placeholders became: no "?", "@x" or "$x" of the
// driver's own that would silently be bound to null.
bool OnlyRewrittenParameters(sqlite3_stmt *statement, size_t count) {
    // The count is the highest parameter number. "a = :X and b = ?" becomes "a = ?1 and b = ?",
    // which has two parameters for one name and is refused.
    if (sqlite3_bind_parameter_count(statement) != int(count))
        return false;
    for (size_t i = 1; i <= count; ++i) {
        // A bare "?" has no name at all, so the pointer may be null.
        const char *name = sqlite3_bind_parameter_name(statement, int(i));
        if (!name || name != "?" + std::to_string(i))
            return false;
    }
    return true;
}

} // namespace

std::shared_ptr<TSQLiteDatabase> TSQLiteDatabase::Open(const std::string &path) {
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined counts as missing.
    if (!std::filesystem::exists(path, error))
        CannotOpen(path, "The file does not exist");
    sqlite3 *handle = nullptr;
    // One thread drives a report run: the connection needs no mutex of its own.
    const int rc =
        sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must be closed. It is
        // null only when memory ran out; the text then comes from the code alone, and closing null
        // does nothing.
        const std::string reason = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        sqlite3_close_v2(handle);
        CannotOpen(path, reason);
    }
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, cBusyTimeoutMs);
    Exec(handle, path, "PRAGMA query_only = ON");
    // The read of the schema starts the read transaction, and with it the run's snapshot;
    // it also tells a file that is no database.
    Exec(handle, path, "BEGIN");
    // BEGIN by itself is deferred and takes no snapshot until something is read.
    Exec(handle, path, "SELECT count(*) FROM sqlite_master");
    return std::shared_ptr<TSQLiteDatabase>(new TSQLiteDatabase(path, handle));
}

// Closing ends the read transaction; nothing was written that could be lost.
TSQLiteDatabase::~TSQLiteDatabase() {
    sqlite3_close_v2(FHandle);
}

TSQLiteDataSet::TSQLiteDataSet(TComponent *owner) : TDataSet(owner) {}

TSQLiteDataSet::~TSQLiteDataSet() {
    // An exception must not leave a destructor, and the statement has to be finalized even when
    // closing fails.
    try {
        Close();
    } catch (...) {
    }
    ForgetStatement();
}

void TSQLiteDataSet::SetDatabase(std::shared_ptr<TSQLiteDatabase> value) {
    CheckInactive();
    // The statement belongs to the old connection, so it is finalized before the reference to that
    // connection is given up.
    ForgetStatement();
    FDatabase = std::move(value);
}

void TSQLiteDataSet::SetSQL(const std::string &value) {
    CheckInactive();
    // Setting the same text again keeps the prepared statement and the column types already found.
    if (value == FSQL)
        return;
    ForgetStatement();
    FSQL = value;
}

// Finalizing null does nothing, so this may run at any time. The columns go with the statement,
// since an empty list is what makes Execute work out the types again.
void TSQLiteDataSet::ForgetStatement() {
    sqlite3_finalize(FStatement);
    FStatement = nullptr;
    FParamNames.clear();
    FColumns.clear();
    FieldDefs().Clear();
}

void TSQLiteDataSet::Fail(const std::string &what) const {
    DatabaseError(what, this);
}

// The statement is kept only once every check passed, so that a refused one is never run.
void TSQLiteDataSet::Prepare() {
    if (!FDatabase)
        Fail("No database has been assigned.");
    if (FSQL.empty())
        Fail("No SQL query has been assigned.");
    const TSqlStatementText rewritten = RewritePlaceholders(FSQL, TSqlDialect::SQLite);
    sqlite3 *handle = FDatabase->Handle();
    sqlite3_stmt *prepared = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v3(handle, rewritten.Text.data(), int(rewritten.Text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &prepared, &tail);
    // Owns the statement until the end, so each Fail below finalizes it.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(prepared, sqlite3_finalize);
    if (rc != SQLITE_OK)
        Fail(Format("Cannot prepare the query. %s", sqlite3_errmsg(handle)));
    // Text that is empty apart from blanks or comments prepares without error but yields no
    // statement.
    if (!statement)
        Fail("The SQL text holds no statement.");
    // A second statement would be ignored by the driver: refuse it rather than run half the text.
    sqlite3_stmt *next = nullptr;
    const char *end = rewritten.Text.data() + rewritten.Text.size();
    // Compiles what follows the first statement. "select 1; -- done" leaves nothing and passes;
    // "select 1; select 2" yields a second statement, and unparsable text yields an error. The
    // result is finalized before the test, so refusing leaks nothing.
    const int rcNext = sqlite3_prepare_v2(handle, tail, int(end - tail), &next, nullptr);
    sqlite3_finalize(next);
    if (rcNext != SQLITE_OK || next)
        Fail("The SQL text holds more than one statement.");
    // Both tests are needed: BEGIN counts as read-only but has no columns, while INSERT with
    // RETURNING has columns but writes.
    if (sqlite3_column_count(prepared) == 0 || !sqlite3_stmt_readonly(prepared))
        Fail("The SQL statement is not a query that only reads.");
    if (!OnlyRewrittenParameters(prepared, rewritten.Names.size()))
        Fail("The query has parameters other than :NAME placeholders.");
    FParamNames = rewritten.Names;
    FStatement = statement.release();
}

void TSQLiteDataSet::Execute(bool bind) {
    // SQLite refuses to bind to a running statement, so the reset comes first. A reset keeps the
    // bound values, which lets a rewind pass false and repeat the query with the same parameters.
    sqlite3_reset(FStatement);
    if (bind)
        BindParameters();
    FRow = 0;
    FDone = false;
    FRowPending = Step();
    // Types are settled once, after the first step and before the first row is stored by them.
    // Later executions keep them, even if their first row holds another kind of value.
    if (FColumns.empty())
        FixColumns();
    if (FRowPending)
        StoreRow(FPending);
}

void TSQLiteDataSet::BindParameters() {
    // Names are indexed from 0, SQLite's parameters from 1.
    for (size_t i = 0; i < FParamNames.size(); ++i)
        Bind(int(i) + 1, Resolve(FParamNames[i]));
}

TVariant TSQLiteDataSet::Resolve(const std::string &name) const {
    if (!FResolver)
        Fail(Format("No value for the parameter \"%s\"", name));
    try {
        return FResolver(name);
    } catch (const std::exception &e) {
        // Turns the resolver's error into one raised by this dataset.
        Fail(e.what());
    }
}

void TSQLiteDataSet::Bind(int position, const TVariant &value) {
    sqlite3_stmt *s = FStatement;
    int rc = SQLITE_OK;
    switch (value.Type()) {
    case TVarType::vtNull:
        rc = sqlite3_bind_null(s, position);
        break;
    case TVarType::vtBoolean:
        rc = sqlite3_bind_int(s, position, value.AsBoolean() ? 1 : 0);
        break;
    case TVarType::vtInteger:
    case TVarType::vtInt64:
        rc = sqlite3_bind_int64(s, position, value.AsInt64());
        break;
    case TVarType::vtDouble:
    case TVarType::vtCurrency:
        rc = sqlite3_bind_double(s, position, value.AsDouble());
        break;
    case TVarType::vtDateTime: {
        const std::string text = sqlite::IsoDateTimeText(value.AsDateTime());
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once; the local text is gone before the
        // statement is stepped.
        rc = sqlite3_bind_text(s, position, text.data(), int(text.size()), SQLITE_TRANSIENT);
        break;
    }
    case TVarType::vtString: {
        std::string text;
        value.AsString(text);
        rc = sqlite3_bind_text64(s, position, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
    }
    case TVarType::vtBytes: {
        const TBytes &bytes = value.AsBytes();
        rc = sqlite3_bind_blob64(s, position, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        break;
    }
    }
    if (rc != SQLITE_OK)
        Fail(Format("Cannot bind the parameter \"%s\". %s", FParamNames[size_t(position - 1)],
                    sqlite3_errstr(rc)));
}

bool TSQLiteDataSet::Step() {
    const int rc = sqlite3_step(FStatement);
    if (rc == SQLITE_ROW) {
        ++FRow;
        return true;
    }
    if (rc == SQLITE_DONE) {
        // The flag keeps GetRecord from stepping again. After the end, SQLite would restart the
        // query and deliver the first row once more.
        FDone = true;
        return false;
    }
    FDone = true;
    Fail(Format("The query failed. %s", sqlite3_errmsg(FDatabase->Handle())));
}

// From the declared type, else the first row's value, else string.
void TSQLiteDataSet::FixColumns() {
    const int count = sqlite3_column_count(FStatement);
    for (int i = 0; i < count; ++i) {
        TColumn column;
        column.Name = sqlite3_column_name(FStatement, i);
        // Null for an expression such as count(*), which then takes its type from the first row.
        const char *declared = sqlite3_column_decltype(FStatement, i);
        const std::string_view declaredText = declared ? declared : "";
        if (std::optional<TFieldType> type = sqlite::FieldTypeOfDeclared(declaredText))
            column.Type = *type;
        else if (FRowPending)
            column.Type = sqlite::FieldTypeOfStorage(sqlite3_column_type(FStatement, i));
        if (column.Type == TFieldType::ftString) {
            const int length = sqlite::DeclaredLength(declaredText);
            // A declared length of 40 gives size 40; none gives 255.
            column.Size = length > 0 ? length : cDefaultStringSize;
        }
        FColumns.push_back(std::move(column));
    }
}

void TSQLiteDataSet::PublishFieldDefs() {
    FieldDefs().Clear();
    for (const TColumn &column : FColumns)
        FieldDefs().Add(column.Name, column.Type, column.Size);
    FieldDefs().SetUpdated(true);
}

void TSQLiteDataSet::InternalInitFieldDefs() {
    // Definitions may be asked for before opening. The query then runs just to find the types, and
    // its row is discarded; InternalOpen executes afresh.
    if (FColumns.empty()) {
        if (!FStatement)
            Prepare();
        Execute(true);
        sqlite3_reset(FStatement);
        FRowPending = false;
    }
    PublishFieldDefs();
}

void TSQLiteDataSet::InternalOpen() {
    if (!FStatement)
        Prepare();
    // Parameters are resolved again at each opening, so a detail query follows the current values.
    // The steps below build on each other: definitions need the columns, and fields need the
    // definitions.
    Execute(true);
    PublishFieldDefs();
    CreateFields();
    FCursorOpen = true;
}

void TSQLiteDataSet::InternalClose() {
    FCursorOpen = false;
    FRowPending = false;
    FPending = TRecordBuffer();
    if (DefaultFields())
        DestroyFields();
    // The statement is reset, not finalized, so the next opening can skip preparing it.
    if (FStatement)
        sqlite3_reset(FStatement);
}

// The first row stepped at open is still waiting: nothing to do; else the query runs again
// with the values it was bound to.
void TSQLiteDataSet::InternalFirst() {
    // An empty result has no pending row, so it is executed again as well.
    if (FRowPending && FRow == 1)
        return;
    if (FStatement)
        Execute(false);
}

void TSQLiteDataSet::InternalLast() {
    Fail(SUnidirectional);
}

TGetResult TSQLiteDataSet::GetRecord(TRecordBuffer &buffer, TGetMode mode, bool doCheck) {
    (void)doCheck;
    if (mode == TGetMode::gmPrior)
        Fail(SUnidirectional);
    if (mode == TGetMode::gmCurrent) {
        const TRecordBuffer *active = ActiveBuffer();
        if (!active)
            return TGetResult::grError;
        buffer = *active;
        return TGetResult::grOK;
    }
    if (FRowPending) {
        // Hands the row over without copying it; FPending gets the caller's old buffer in
        // exchange.
        std::swap(buffer, FPending);
        FRowPending = false;
    } else {
        if (FDone || !FStatement || !Step())
            return TGetResult::grEOF;
        StoreRow(buffer);
    }
    // Also right for the pending row, since nothing has been stepped after it and FRow is still 1.
    buffer.Bookmark = FRow;
    return TGetResult::grOK;
}

int64_t TSQLiteDataSet::GetRecNo() {
    const TRecordBuffer *buffer = ActiveBuffer();
    return buffer ? buffer->Bookmark : 0;
}

void TSQLiteDataSet::StoreRow(TRecordBuffer &buffer) {
    // Cuts a reused buffer back to its slots, dropping the previous row's text. Old slot contents
    // do no harm, as StoreValue writes every slot.
    buffer.Data.resize(FColumns.size() * sizeof(TSlot));
    for (int i = 0; i < int(FColumns.size()); ++i)
        StoreValue(buffer, i);
}

void TSQLiteDataSet::StoreValue(TRecordBuffer &buffer, int column) {
    sqlite3_stmt *s = FStatement;
    // Asked before any value is fetched, because fetching may convert the value and leave its type
    // undefined.
    const int storage = sqlite3_column_type(s, column);
    TSlot slot;
    if (storage == SQLITE_NULL) {
        WriteSlot(buffer, column, slot);
        return;
    }
    const TFieldType type = FColumns[size_t(column)].Type;
    if (IsIntegerType(type) || type == TFieldType::ftBoolean) {
        // SQLite can store any kind of value in most columns. A mismatch raises instead of being
        // converted silently.
        if (storage != SQLITE_INTEGER)
            RefuseValue(column, StorageClassName(storage));
        slot.Kind = TSlotKind::skInteger;
        slot.Integer = sqlite3_column_int64(s, column);
        // Checks the 32-bit range by a round trip: 3000000000 comes back as -1294967296 and is
        // refused.
        if (type == TFieldType::ftInteger && int64_t(int32_t(slot.Integer)) != slot.Integer)
            RefuseValue(column, Format("the integer %d", slot.Integer));
    } else if (type == TFieldType::ftFloat) {
        if (storage != SQLITE_INTEGER && storage != SQLITE_FLOAT)
            RefuseValue(column, StorageClassName(storage));
        slot.Kind = TSlotKind::skFloat;
        slot.Float = sqlite3_column_double(s, column);
    } else if (IsDateType(type)) {
        slot.Kind = TSlotKind::skFloat;
        slot.Float = DateTimeValue(column, storage);
    } else {
        // Text (numbers in a text column as SQLite writes them) or, for blobs, the raw bytes.
        const bool blob = type == TFieldType::ftBlob;
        if (storage == SQLITE_BLOB && !blob)
            RefuseValue(column, StorageClassName(storage));
        // The pointer is fetched before the length, since fetching text may convert the value and
        // change its byte count.
        const void *bytes = blob ? sqlite3_column_blob(s, column) : sqlite3_column_text(s, column);
        const int length = sqlite3_column_bytes(s, column);
        slot.Kind = TSlotKind::skBytes;
        // Bytes are appended in column order. With three columns the slots take 48 bytes, so a
        // first text of 5 bytes lies at offset 48 and the next one at 53.
        slot.Offset = buffer.Data.size();
        slot.Length = uint32_t(length);
        const uint8_t *first = static_cast<const uint8_t *>(bytes);
        buffer.Data.insert(buffer.Data.end(), first, first + length);
    }
    // Written last and addressed afresh, because appending bytes may have moved the buffer.
    WriteSlot(buffer, column, slot);
}

// The storage class of each value picks the reading, so one column may mix Julian days, Unix times
// and ISO text. Blobs and text that does not parse are refused.
TDateTime TSQLiteDataSet::DateTimeValue(int column, int storage) const {
    sqlite3_stmt *s = FStatement;
    if (storage == SQLITE_FLOAT)
        return sqlite::DateTimeOfJulianDay(sqlite3_column_double(s, column));
    if (storage == SQLITE_INTEGER)
        return sqlite::DateTimeOfUnixTime(sqlite3_column_int64(s, column));
    if (storage != SQLITE_TEXT)
        RefuseValue(column, StorageClassName(storage));
    const char *text = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    const std::string_view view(text, size_t(sqlite3_column_bytes(s, column)));
    if (std::optional<TDateTime> value = sqlite::ParseIsoDateTime(view))
        return *value;
    constexpr size_t cShown = 40;
    RefuseValue(column, Format("the text \"%s\"", view.substr(0, cShown)));
}

void TSQLiteDataSet::RefuseValue(int column, const std::string &what) const {
    // FRow is the row just stepped, so the message names the offending record.
    const TColumn &c = FColumns[size_t(column)];
    Fail(Format("Column \"%s\" at row %d holds %s, which does not fit its field type %s", c.Name,
                FRow, what, FieldTypeName(c.Type)));
}

bool TSQLiteDataSet::GetFieldData(const TField &field, TVariant *value) {
    const TRecordBuffer *buffer = ActiveBuffer();
    if (!buffer)
        return false;
    const TSlot slot = ReadSlot(*buffer, field.FieldNo() - 1);
    if (slot.Kind == TSlotKind::skNull)
        return false;
    // A null pointer only asks whether the field holds a value.
    if (!value)
        return true;
    // The field's type must lead to the same union member that StoreValue filled by the column's
    // type: Integer for integers and booleans, Float for numbers and dates, Offset for the rest.
    switch (field.DataType()) {
    case TFieldType::ftInteger:
        *value = TVariant(int32_t(slot.Integer));
        break;
    case TFieldType::ftLargeint:
        *value = TVariant(slot.Integer);
        break;
    case TFieldType::ftBoolean:
        *value = TVariant(slot.Integer != 0);
        break;
    case TFieldType::ftFloat:
        *value = TVariant(slot.Float);
        break;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
    case TFieldType::ftTime:
        *value = TVariant::DateTime(slot.Float);
        break;
    case TFieldType::ftBlob: {
        const uint8_t *first = buffer->Data.data() + slot.Offset;
        *value = TVariant(TBytes(first, first + slot.Length));
        break;
    }
    default:
        *value = TVariant(std::string(
            reinterpret_cast<const char *>(buffer->Data.data() + slot.Offset), slot.Length));
        break;
    }
    return true;
}

bool TSQLiteDataSet::GetFieldText(const TField &field, std::string &text) {
    // Only string fields are copied straight from the buffer into the caller's string, without a
    // variant in between.
    if (!IsStringFieldType(field.DataType()))
        return TDataSet::GetFieldText(field, text);
    const TRecordBuffer *buffer = ActiveBuffer();
    if (!buffer)
        return false;
    const TSlot slot = ReadSlot(*buffer, field.FieldNo() - 1);
    if (slot.Kind != TSlotKind::skBytes)
        return false;
    text.assign(reinterpret_cast<const char *>(buffer->Data.data() + slot.Offset), slot.Length);
    return true;
}

std::shared_ptr<TStream> TSQLiteDataSet::CreateBlobStream(const TField &field,
                                                          TBlobStreamMode mode) {
    if (mode != TBlobStreamMode::bmRead)
        throw EDatabaseError(SNotEditing);
    CheckActive();
    TVariant value;
    // A null value, or a field that is not a blob, gives an empty stream, so callers do not get a
    // null pointer.
    if (!GetFieldData(field, &value) || value.Type() != TVarType::vtBytes)
        return std::make_shared<TMemoryStream>();
    return std::make_shared<TMemoryStream>(value.AsBytes());
}

} // namespace qx
