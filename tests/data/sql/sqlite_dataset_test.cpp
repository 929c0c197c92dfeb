// The SQLite dataset over fixtures written by the sqlite3 tool: field types and values, errors
// that name the source, re-execution with new parameter values, and a run that writes nothing.
#include "data/sqlite/sqlitedataset.h"

#include "core/sysutils.h"
#include "support/expect_throw_msg.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <map>

namespace qx {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TScratchDir;

// The connection is opened on the first call and then shared by the tests that pass no database of
// their own. Statements left alive by one test would therefore be visible to the next on the same
// handle.
std::shared_ptr<TSQLiteDatabase> Fixture() {
    static std::shared_ptr<TSQLiteDatabase> database = TSQLiteDatabase::Open(QX_SQLITE_FIXTURE);
    return database;
}

// Returns a closed dataset, so that a test can check what Open itself does. The name "q" set here
// is the prefix that the expected error messages start with. An empty resolver means that nothing
// supplies parameter values.
std::unique_ptr<TSQLiteDataSet> Query(const std::string &sql, TSqlParamResolver resolver = {},
                                      std::shared_ptr<TSQLiteDatabase> database = Fixture()) {
    auto dataSet = std::make_unique<TSQLiteDataSet>();
    dataSet->SetName("q");
    dataSet->SetDatabase(std::move(database));
    dataSet->SetSQL(sql);
    dataSet->SetParamResolver(std::move(resolver));
    return dataSet;
}

// Every row as "v1|v2|..." with null shown as "-".
std::vector<std::string> Rows(TSQLiteDataSet &dataSet) {
    std::vector<std::string> rows;
    // Reading starts at the current record, not at the first, and leaves the dataset at its end.
    // Call this right after Open or First to get the whole result.
    for (; !dataSet.Eof(); dataSet.Next()) {
        std::string row;
        // An empty string adds nothing between the bars, so "3|" is a row with an empty second
        // value, while "2|-" has a null there.
        for (int i = 0; i < dataSet.FieldCount(); ++i)
            row +=
                (i ? "|" : "") + (dataSet.Fields(i).IsNull() ? "-" : dataSet.Fields(i).AsString());
        rows.push_back(row);
    }
    return rows;
}

// Opening must fail both for a path that does not exist and for a file with other content, with a
// message that gives the path and the reason.
TEST(SQLiteDatabase, OpensOnlyExistingDatabaseFiles) {
    TScratchDir dir;
    const std::string missing = dir.Path() + "missing.db";
    EXPECT_THROW_MSG(TSQLiteDatabase::Open(missing), EDatabaseError,
                     "Cannot open database \"" + missing + "\". The file does not exist");
    // SQLite can create a missing file on opening, so the error alone is not enough: the path must
    // still be absent.
    EXPECT_FALSE(fs::exists(missing));
    const std::string text = dir.Write("notes.db", "just some text, no database\n");
    EXPECT_THROW_MSG(TSQLiteDatabase::Open(text), EDatabaseError,
                     "Cannot open database \"" + text + "\". The file is not an SQLite database");
}

TEST(SQLiteDataSet, FieldTypesComeFromTheDeclaredColumnTypes) {
    auto q = Query("SELECT * FROM typed");
    q->Open();
    const struct {
        const char *Name;
        TFieldType Type;
        int Size;
    } expected[] = {
        {"id", TFieldType::ftLargeint, 0},    {"small", TFieldType::ftInteger, 0},
        {"name", TFieldType::ftString, 40},   {"note", TFieldType::ftString, 255},
        {"amount", TFieldType::ftFloat, 0},   {"ratio", TFieldType::ftFloat, 0},
        {"flag", TFieldType::ftBoolean, 0},   {"day", TFieldType::ftDate, 0},
        {"stamp", TFieldType::ftDateTime, 0}, {"tod", TFieldType::ftTime, 0},
        {"picture", TFieldType::ftBlob, 0},   {"spot", TFieldType::ftLargeint, 0},
    };
    // The counts must match before the loop runs, since it indexes expected by the position of the
    // definition.
    ASSERT_EQ(q->FieldDefs().Count(), int(std::size(expected)));
    for (int i = 0; i < q->FieldDefs().Count(); ++i) {
        const TFieldDef &def = q->FieldDefs()[i];
        EXPECT_EQ(def.Name(), expected[i].Name);
        EXPECT_EQ(def.DataType(), expected[i].Type) << def.Name();
        EXPECT_EQ(def.Size(), expected[i].Size) << def.Name();
    }
    // Without opening: the definitions come from a run of the query, then it reads from row 1.
    auto closed = Query("SELECT id, name FROM typed ORDER BY id");
    // This has to deliver the definitions and still leave the dataset closed. The Open below must
    // then return all four rows, which would fail if the run for the definitions had used up the
    // first one.
    closed->UpdateFieldDefs();
    EXPECT_FALSE(closed->Active());
    ASSERT_EQ(closed->FieldDefs().Count(), 2);
    EXPECT_EQ(closed->FieldDefs()[1].Size(), 40);
    closed->Open();
    EXPECT_EQ(Rows(*closed), (std::vector<std::string>{"1|Zoë Müller", "2|-", "3|", "4|x"}));
}

// Walks the four rows of the fixture table in order of id, so each Next moves the checks to a row
// with a different kind of content: plain values, nulls, other storage forms and limits.
TEST(SQLiteDataSet, ValuesNullsDatesAndBlobs) {
    auto q = Query("SELECT * FROM typed ORDER BY id");
    q->Open();
    const TDateTime day = EncodeDate(2024, 1, 31);
    // A date-time is a day number plus a fraction of a day, so the time is simply added to the
    // date.
    const TDateTime noonish = day + EncodeTime(12, 30, 15, 0);

    EXPECT_EQ(q->FieldByName("id").Value(), TVariant(int64_t(1)));
    EXPECT_EQ(q->FieldByName("small").Value(), TVariant(int32_t(7)));
    EXPECT_EQ(q->FieldByName("name").Value(), TVariant("Zoë Müller"));
    EXPECT_EQ(q->FieldByName("amount").Value(), TVariant(1234.5));
    EXPECT_EQ(q->FieldByName("flag").Value(), TVariant(true));
    EXPECT_EQ(q->FieldByName("day").Value(), TVariant::DateTime(day));
    EXPECT_EQ(q->FieldByName("stamp").Value(), TVariant::DateTime(noonish));
    // A time alone is a fraction of a day: 0.25 is 6 hours, or 06:00.
    EXPECT_EQ(q->FieldByName("tod").Value(), TVariant::DateTime(0.25));
    EXPECT_EQ(q->FieldByName("picture").Value(),
              TVariant(TBytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}));
    // The stream must receive the same eight raw bytes that Value returned as a byte array.
    TMemoryStream picture;
    q->FieldByName("picture").SaveToStream(picture);
    EXPECT_EQ(picture.Bytes().size(), 8u);

    q->Next(); // every column null
    // Starts at 1 because column 0 is the id, which has a value in this row too.
    for (int i = 1; i < q->FieldCount(); ++i) {
        EXPECT_TRUE(q->Fields(i).IsNull()) << q->Fields(i).FieldName();
        EXPECT_TRUE(q->Fields(i).Value().IsNull()) << q->Fields(i).FieldName();
    }

    q->Next(); // integers in a NUMERIC column, dates stored as numbers, an empty blob
    EXPECT_EQ(q->FieldByName("small").AsInteger(), -7);
    // The empty string must stay distinct from null, both as a value and in IsNull.
    EXPECT_EQ(q->FieldByName("name").Value(), TVariant(""));
    EXPECT_FALSE(q->FieldByName("name").IsNull());
    EXPECT_EQ(q->FieldByName("note").AsString(), "O'Neill");
    EXPECT_EQ(q->FieldByName("amount").Value(), TVariant(10.0));
    EXPECT_EQ(q->FieldByName("flag").Value(), TVariant(false));
    EXPECT_EQ(q->FieldByName("day").Value(), TVariant::DateTime(day));
    // Going through a stored number can round the last digits, so these are compared with a
    // tolerance. 1e-9 of a day is less than a tenth of a millisecond, far below the 500 ms part
    // checked on the next line.
    EXPECT_NEAR(q->FieldByName("stamp").AsDateTime(), noonish, 1e-9);
    EXPECT_NEAR(q->FieldByName("tod").AsDateTime(), EncodeTime(23, 59, 59, 500), 1e-9);
    EXPECT_EQ(q->FieldByName("picture").Value(), TVariant(TBytes{}));
    EXPECT_EQ(q->FieldByName("spot").Value(), TVariant(int64_t(-4)));

    q->Next();
    EXPECT_EQ(q->FieldByName("small").AsInteger(), 32767);
    // Day numbers can be negative: -1.0 is the day before day 0.
    EXPECT_EQ(q->FieldByName("day").AsDateTime(), -1.0);
    EXPECT_EQ(q->FieldByName("stamp").AsDateTime(), day + EncodeTime(8, 0, 0, 0));
    EXPECT_EQ(q->FieldByName("picture").Value(), TVariant(TBytes{0x00, 0xFF}));
    q->Next();
    EXPECT_TRUE(q->Eof());
}

// Expressions have no declared type, so the type is taken from the value in the first row. A null
// there gives no hint and the column becomes a string.
TEST(SQLiteDataSet, UndeclaredColumnsTakeTheFirstRowsTypeElseString) {
    auto q = Query("SELECT 1 + 1 AS n, 'x' AS s, 2.5 AS f, NULL AS z, x'00ff' AS b");
    q->Open();
    const TFieldType types[] = {TFieldType::ftLargeint, TFieldType::ftString, TFieldType::ftFloat,
                                TFieldType::ftString, TFieldType::ftBlob};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(q->Fields(i).DataType(), types[i]) << q->Fields(i).FieldName();
    // The length is given explicitly because the blob puts a zero byte into the text, where a
    // plain C string would end. The ten characters up to the last bar plus the two blob bytes make
    // 12.
    EXPECT_EQ(Rows(*q), std::vector<std::string>{std::string("2|x|2.5|-|\0\xff", 12)});

    // Aggregates without GROUP BY return one row even when nothing matches. Here max is null, so
    // its column falls back to string, and the count is 0.
    auto empty = Query("SELECT max(id) AS top, count(*) + 0 AS n FROM typed WHERE id < 0");
    empty->Open();
    EXPECT_EQ(empty->FieldByName("top").DataType(), TFieldType::ftString); // no row: string
    EXPECT_EQ(Rows(*empty), std::vector<std::string>{"-|0"});
}

// A value that does not fit the type fixed for its column is refused, naming the source, the
// column and the row; nulls always fit, and so do numbers in text columns.
TEST(SQLiteDataSet, ValuesThatDoNotFitTheirColumnTypeAreRefused) {
    // Row counts within the result of the query, not within the table. With OFFSET 5 the sixth
    // table row is the first one returned, so both Row and the message say 1. The integer
    // 5000000000 is refused because ftInteger is a 32-bit type, whose largest value is 2147483647.
    const struct {
        const char *SQL;
        int Row; // where the refusal comes
        const char *Message;
    } cases[] = {
        {"SELECT v FROM loose", 3,
         "q: Column \"v\" at row 3 holds text, which does not fit its field type ftLargeint"},
        {"SELECT n FROM wrong", 2,
         "q: Column \"n\" at row 2 holds text, which does not fit its field type ftLargeint"},
        {"SELECT s FROM wrong", 3,
         "q: Column \"s\" at row 3 holds the integer 5000000000, which does not fit its field "
         "type ftInteger"},
        {"SELECT f FROM wrong", 4,
         "q: Column \"f\" at row 4 holds text, which does not fit its field type ftFloat"},
        {"SELECT d FROM wrong", 5,
         "q: Column \"d\" at row 5 holds the text \"yesterday\", which does not fit its field type "
         "ftDate"},
        {"SELECT d FROM wrong LIMIT 1 OFFSET 5", 1,
         "q: Column \"d\" at row 1 holds the text \"2024-02-30\", which does not fit its field "
         "type ftDate"},
        {"SELECT t FROM wrong", 7,
         "q: Column \"t\" at row 7 holds a blob, which does not fit its field type ftString"},
        {"SELECT n FROM wrong LIMIT 1 OFFSET 7", 1,
         "q: Column \"n\" at row 1 holds a real number, which does not fit its field type "
         "ftLargeint"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.SQL);
        auto q = Query(c.SQL);
        try {
            q->Open();
            // Open already reads row 1, so Row - 1 steps reach the refused value. For a case with
            // Row 1 the loop does not run and Open itself must throw.
            for (int row = 1; row < c.Row; ++row)
                q->Next();
            ADD_FAILURE() << "no refusal";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
    }
    // The first part of the union gives the column its string type, so 42 and 0.5 must come back
    // as text instead of being refused.
    auto numbers = Query("SELECT note FROM typed UNION ALL SELECT 42 UNION ALL SELECT 0.5");
    numbers->Open();
    EXPECT_EQ(Rows(*numbers),
              (std::vector<std::string>{"first note", "-", "O'Neill", "y", "42", "0.5"}));
}

TEST(SQLiteDataSet, ParametersAreBoundByTheirType) {
    const TDateTime day = EncodeDate(2024, 1, 31);
    // SQLite itself reports what it received: typeof gives the storage class and quote the value
    // as an SQL literal. A currency keeps four decimals, so raw 125000 is 12.5 and is bound as a
    // real. A date-time without a time part is bound as a date only, and day + 0.5 gets 12:00:00
    // appended. The string with DROP TABLE comes back unchanged as one value, with its quotes
    // doubled only by quote.
    const struct {
        TVariant Value;
        const char *Seen; // typeof and quote of the bound value
    } cases[] = {
        {TVariant(), "null|NULL"},
        {TVariant(true), "integer|1"},
        {TVariant(int32_t(-5)), "integer|-5"},
        {TVariant(int64_t(1) << 40), "integer|1099511627776"},
        {TVariant(0.5), "real|0.5"},
        {TVariant(TCurrency::FromRaw(125000)), "real|12.5"},
        {TVariant::DateTime(day), "text|'2024-01-31'"},
        {TVariant::DateTime(day + 0.5), "text|'2024-01-31 12:00:00'"},
        {TVariant("O'Neill'); DROP TABLE master; --"), "text|'O''Neill''); DROP TABLE master; --'"},
        {TVariant(TBytes{0x00, 0xFF}), "blob|X'00FF'"},
    };
    for (const auto &c : cases) {
        // The name occurs twice and both places must get the same value. Any other name would
        // resolve to null and show up in the result.
        auto q = Query("SELECT typeof(:v), quote(:v)",
                       [&](const std::string &name) { return name == "v" ? c.Value : TVariant(); });
        q->Open();
        EXPECT_EQ(Rows(*q), std::vector<std::string>{c.Seen}) << c.Seen;
    }
    // The comparison runs inside SQLite on the stored value. Row 3 reads as the same day through
    // the dataset, yet it is not expected here, because its stored form differs from the text that
    // is bound.
    auto dated = Query("SELECT id FROM typed WHERE day = :day",
                       [&](const std::string &) { return TVariant::DateTime(day); });
    dated->Open();
    EXPECT_EQ(Rows(*dated), std::vector<std::string>{"1"});
}

// The layout reopens a detail source for every master record: one prepared statement runs
// again with the master's current value each time.
TEST(SQLiteDataSet, DetailQueryRunsAgainWithEachMasterValue) {
    // The resolver captures this variable by reference, so changing it between Close and Open is
    // all that is needed to run the detail query for another master.
    int64_t masterId = 0;
    std::vector<std::string> asked;
    auto detail = Query("SELECT item, qty FROM detail WHERE master_id = :master.ID ORDER BY id",
                        [&](const std::string &name) {
                            asked.push_back(name);
                            return TVariant(masterId);
                        });
    std::map<int64_t, std::vector<std::string>> seen;
    // The second pass overwrites the results of the first in the map, so the checks below look at
    // what the re-executed query returned.
    for (int pass = 0; pass < 2; ++pass)
        for (masterId = 1; masterId <= 4; ++masterId) {
            detail->Open();
            seen[masterId] = Rows(*detail);
            detail->Close();
        }
    EXPECT_EQ(seen[1], (std::vector<std::string>{"bolt|5", "nut|7", "pin|2"}));
    EXPECT_TRUE(seen[2].empty());
    EXPECT_EQ(seen[3], std::vector<std::string>{"gear|1"});
    EXPECT_TRUE(seen[4].empty());
    // Two passes over four masters make 8 openings, and the resolver must be asked exactly once in
    // each, with the name as written in the query.
    EXPECT_EQ(asked, std::vector<std::string>(8, "master.ID"));
    // Still the one statement on the connection.
    sqlite3 *handle = detail->Database()->Handle();
    // Passing null asks for the first statement on the connection, and the next one after it must
    // not exist. The connection is the shared fixture, so this also relies on earlier tests having
    // released their datasets.
    sqlite3_stmt *first = sqlite3_next_stmt(handle, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(sqlite3_next_stmt(handle, first), nullptr);
}

TEST(SQLiteDataSet, FirstAfterMovingReadsFromTheStartAndLastIsRefused) {
    auto q = Query("SELECT id FROM master ORDER BY id");
    q->Open();
    q->First(); // still on the first row: not skipped
    EXPECT_EQ(q->Fields(0).AsInteger(), 1);
    q->Next();
    q->Next();
    EXPECT_EQ(q->Fields(0).AsInteger(), 3);
    EXPECT_EQ(q->RecNo(), 3);
    // A step past the third and last record sets Eof but must not clear the field values.
    q->Next();
    EXPECT_TRUE(q->Eof());
    EXPECT_EQ(q->Fields(0).AsInteger(), 3); // the last record stays readable at the end
    // From the end, First has to run the query again, as the rows are read in one direction only.
    // For the same reason Last is refused below.
    q->First();
    EXPECT_EQ(Rows(*q), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_THROW_MSG(q->Last(), EDatabaseError,
                     "q: Operation not allowed on a unidirectional dataset");
}

TEST(SQLiteDataSet, ErrorsNameTheSource) {
    // Stands for a resolver that does not know the name. Its exception must reach the caller with
    // the name of the dataset put in front.
    const auto unknown = [](const std::string &name) -> TVariant {
        throw EDatabaseError(Format("Unknown parameter \"%s\"", name));
    };
    // The cases fail at different stages: some when the statement is prepared, some when values
    // are bound, and the abs call only when the query runs. Its argument is the smallest 64-bit
    // integer, which has no positive counterpart. It is written as a subtraction because SQLite
    // reads the literal 9223372036854775808 as a real number.
    const struct {
        const char *SQL;
        TSqlParamResolver Resolver;
        const char *Message;
    } cases[] = {
        {"SELECT * FORM master", {}, "q: Cannot prepare the query. near \"FORM\": syntax error"},
        {"SELECT * FROM nowhere", {}, "q: Cannot prepare the query. no such table: nowhere"},
        {"SELECT abs(-9223372036854775807 - 1)", {}, "q: The query failed. integer overflow"},
        {"SELECT id FROM master WHERE id = :ID", unknown, "q: Unknown parameter \"ID\""},
        {"SELECT id FROM master WHERE id = :ID", {}, "q: No value for the parameter \"ID\""},
        {"SELECT 1; SELECT 2", {}, "q: The SQL text holds more than one statement."},
        {"-- nothing", {}, "q: The SQL text holds no statement."},
        {"SELECT id FROM master WHERE id = :b OR id = @a",
         {},
         "q: The query has parameters other than :NAME placeholders."},
        {"SELECT id FROM master WHERE id = :b OR id = ?",
         {},
         "q: The query has parameters other than :NAME placeholders."},
        {"DELETE FROM master", {}, "q: The SQL statement is not a query that only reads."},
        {"COMMIT", {}, "q: The SQL statement is not a query that only reads."},
        {"", {}, "q: No SQL query has been assigned."},
    };
    for (const auto &c : cases) {
        auto q = Query(c.SQL, c.Resolver);
        // The second attempt must give the same message, so a failed Open may not leave behind
        // state that changes the next one.
        for (int attempt = 0; attempt < 2; ++attempt) // a refused statement stays refused
            EXPECT_THROW_MSG(q->Open(), EDatabaseError, c.Message);
        EXPECT_FALSE(q->Active()) << c.SQL;
    }
    // Only a comment follows the semicolon, so this counts as a single statement and must be
    // accepted.
    auto trailing = Query("SELECT 1; -- done\n");
    trailing->Open();
    EXPECT_EQ(Rows(*trailing), std::vector<std::string>{"1"});
    // This dataset has no name, so the message comes without the "q: " prefix.
    TSQLiteDataSet noDatabase;
    noDatabase.SetSQL("SELECT 1");
    EXPECT_THROW_MSG(noDatabase.Open(), EDatabaseError, "No database has been assigned.");
}

// Takes a snapshot of the folder: file name, content and time of last change. Comparing two of
// them shows added, removed and changed files, and also a file rewritten with the same bytes.
std::map<std::string, std::pair<TBytes, fs::file_time_type>> FilesOf(const TScratchDir &dir) {
    std::map<std::string, std::pair<TBytes, fs::file_time_type>> files;
    for (const auto &entry : fs::directory_iterator(dir.Path()))
        files[entry.path().filename().string()] = {ReadFileBytes(entry.path().string()),
                                                   fs::last_write_time(entry.path())};
    return files;
}

TEST(SQLiteDatabase, ARunWritesNothing) {
    TScratchDir dir;
    // Works on a copy in a folder of its own, so that any extra file beside the database shows up
    // in the comparison.
    const std::string path = dir.Copy(QX_SQLITE_FIXTURE, "report.db");
    const auto before = FilesOf(dir);
    {
        // The block ends before the folder is compared, so the dataset and the connection are
        // closed by then and anything written on closing would be noticed.
        auto database = TSQLiteDatabase::Open(path);
        EXPECT_EQ(sqlite3_db_readonly(database->Handle(), "main"), 1);
        auto q = Query("SELECT * FROM typed", {}, database);
        for (int pass = 0; pass < 2; ++pass) {
            q->Open();
            EXPECT_EQ(Rows(*q).size(), 4u);
            q->Close();
        }
        char *error = nullptr;
        // The statements go straight to the handle, past the checks of the dataset, so the
        // connection itself has to refuse them. The temporary table is included although it would
        // not be stored in report.db.
        for (const char *write : {"DELETE FROM master", "CREATE TEMP TABLE t(x)",
                                  "PRAGMA user_version = 7", "VACUUM"}) {
            EXPECT_NE(sqlite3_exec(database->Handle(), write, nullptr, nullptr, &error), SQLITE_OK)
                << write;
            // SQLite allocates the message and the caller must release it with sqlite3_free. The
            // pointer is reset so that the next round starts without an old message.
            sqlite3_free(error);
            error = nullptr;
        }
    }
    EXPECT_EQ(FilesOf(dir), before);
}

// Plays the other process through a separate writable connection, and each statement is committed
// before it returns. A failed ASSERT leaves only this function, not the test that called it.
void Write(const std::string &path, const char *sql) {
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &handle), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(handle);
    sqlite3_close(handle);
}

// Another process commits while the run reads: every query of the run, re-executed or new,
// still sees the data as it was when the database was opened.
TEST(SQLiteDatabase, EveryQueryOfARunSeesOneSnapshot) {
    TScratchDir dir;
    const std::string path = dir.Copy(QX_SQLITE_FIXTURE, "report.db");
    // The mode is stored in the database file and stays after this connection closes. With a
    // write-ahead log a writer can commit while a reader keeps its older view, which the insert
    // below depends on.
    Write(path, "PRAGMA journal_mode = WAL");
    auto database = TSQLiteDatabase::Open(path);
    auto count = Query(
        "SELECT count(*) FROM detail WHERE master_id = :m",
        [](const std::string &) { return TVariant(int64_t(1)); }, database);
    count->Open();
    EXPECT_EQ(Rows(*count), std::vector<std::string>{"3"});
    // Closing the dataset ends the query but must not end the snapshot, which belongs to the
    // connection.
    count->Close();

    // The new row belongs to master 1, so a query that saw it would count 4 instead of 3.
    Write(path, "INSERT INTO detail VALUES (20, 1, 'late', 1)");
    count->Open();
    EXPECT_EQ(Rows(*count), std::vector<std::string>{"3"});
    auto other = Query("SELECT item FROM detail WHERE id = 20", {}, database);
    other->Open();
    EXPECT_TRUE(other->Eof());

    // A newly opened connection must see the row. This shows that the insert was really committed
    // and that the earlier results came from the snapshot.
    auto nextRun = Query("SELECT item FROM detail WHERE id = 20", {}, TSQLiteDatabase::Open(path));
    nextRun->Open();
    EXPECT_EQ(Rows(*nextRun), std::vector<std::string>{"late"});
}

} // namespace
} // namespace qx
