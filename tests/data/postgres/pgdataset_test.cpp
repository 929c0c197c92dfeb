// The PostgreSQL dataset against a real server: field types and values, NULLs, batched and
// interleaved reading, the run's snapshot, read-only reading, parameters and errors.
#include "core/exception.h"
#include "core/sysutils.h"
#include "data/postgres/pgdataset.h"
#include "pg_test_util.h"
#include "support/expect_throw_msg.h"

#include <map>
#include <vector>

namespace qx {
namespace {

using test::MakeQuery;
using test::PGServerTest;

using PGDataSetTest = PGServerTest;

// Reads the field through SaveToStream, the one way these tests take a blob's raw bytes. A NULL
// blob is expected to write nothing, so the result is then an empty array.
TBytes BlobBytes(TField &field) {
    TMemoryStream stream;
    field.SaveToStream(stream);
    return stream.Bytes();
}

// One column of the test table. Literal is pasted into the INSERT as SQL, so text carries its own
// quotes, with inner ones doubled. Size is the expected TFieldDef size: the declared length or
// numeric precision, such as 30 for varchar(30) and 12 for numeric(12,2), and 0 where the type
// declares neither.
struct TTypeCase {
    const char *Column;
    const char *SqlType;
    const char *Literal;
    TFieldType FieldType;
    int Size;
    TVariant Value;
};

// Builds one table with a column per case, then reads a row of values and a row of NULLs through a
// single query. A new type needs only a new entry in the list, as the DDL, the inserts and the
// checks are all derived from it.
TEST_F(PGDataSetTest, ColumnTypesGiveFieldTypesAndValues) {
    // Numerics with at most 18 digits and 4 decimals are expected as currency, held as an integer
    // count of 1/10000: -1234.5 is raw -12345000. One digit more (19,4), a finer scale (10,6) or
    // no declared scale gives a float. Dates count days from 1899-12-30 with the time of day as a
    // fraction added to the magnitude, so 06:00 on the day before is -1.25, not -0.75. The
    // timestamptz is expected in UTC: 13:45:30.5 at +02 becomes 11:45:30.500. char(5) keeps its
    // padding blanks.
    const std::vector<TTypeCase> cases = {
        {"c_int2", "int2", "-12", TFieldType::ftSmallint, 0, TVariant(int32_t(-12))},
        {"c_int4", "int4", "2147483647", TFieldType::ftInteger, 0, TVariant(int32_t(2147483647))},
        {"c_int8", "int8", "-9000000000", TFieldType::ftLargeint, 0,
         TVariant(int64_t(-9000000000))},
        {"c_money", "numeric(12,2)", "-1234.5", TFieldType::ftCurrency, 12,
         TVariant(TCurrency::FromRaw(-12345000))},
        {"c_money4", "numeric(18,4)", "99999999999999.9999", TFieldType::ftCurrency, 18,
         TVariant(TCurrency::FromRaw(999999999999999999))},
        {"c_wide", "numeric(19,4)", "1.25", TFieldType::ftFloat, 19, TVariant(1.25)},
        {"c_fine", "numeric(10,6)", "0.123456", TFieldType::ftFloat, 10, TVariant(0.123456)},
        {"c_free", "numeric", "2.5", TFieldType::ftFloat, 0, TVariant(2.5)},
        {"c_float4", "float4", "1.5", TFieldType::ftFloat, 0, TVariant(1.5)},
        {"c_float8", "float8", "-0.1", TFieldType::ftFloat, 0, TVariant(-0.1)},
        {"c_text", "text", "'Zoë Weiß'", TFieldType::ftString, 0, TVariant("Zoë Weiß")},
        {"c_varchar", "varchar(30)", "'O''Neill'", TFieldType::ftString, 30, TVariant("O'Neill")},
        {"c_char", "char(5)", "'ab'", TFieldType::ftString, 5, TVariant("ab   ")},
        {"c_bool", "bool", "true", TFieldType::ftBoolean, 0, TVariant(true)},
        {"c_date", "date", "'2024-02-29'", TFieldType::ftDate, 0,
         TVariant::DateTime(EncodeDate(2024, 2, 29))},
        {"c_ts", "timestamp", "'1899-12-29 06:00:00'", TFieldType::ftDateTime, 0,
         TVariant::DateTime(-1.25)},
        {"c_tstz", "timestamptz", "'2024-02-29 13:45:30.5+02'", TFieldType::ftDateTime, 0,
         TVariant::DateTime(EncodeDate(2024, 2, 29) + EncodeTime(11, 45, 30, 500))},
        {"c_bytea", "bytea", "'\\x00ff10'", TFieldType::ftBlob, 0,
         TVariant(TBytes{0x00, 0xff, 0x10})},
        {"c_uuid", "uuid", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", TFieldType::ftString, 0,
         TVariant("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11")},
        {"c_interval", "interval", "'1 day 2 hours'", TFieldType::ftString, 0,
         TVariant("1 day 02:00:00")},
    };
    // The three lists grow in step, so the position of a case is also its column number, which the
    // check by index below depends on.
    std::string columns, values, nulls;
    for (const TTypeCase &c : cases) {
        columns += std::string(columns.empty() ? "" : ", ") + c.Column + " " + c.SqlType;
        values += std::string(values.empty() ? "" : ", ") + c.Literal;
        nulls += std::string(nulls.empty() ? "" : ", ") + "NULL";
    }
    Psql("CREATE TABLE t (" + columns + "); INSERT INTO t VALUES (" + values +
         "); INSERT INTO t VALUES (" + nulls + ")");

    // The row of values must come first. Its c_int2 is -12 and that of the other row is NULL, so
    // NULLS LAST fixes the order.
    auto data = MakeQuery(Connect(), "SELECT * FROM t ORDER BY c_int2 NULLS LAST");
    data->Open();
    // An assertion that stops the test, since the loop below indexes the field definitions up to
    // cases.size().
    ASSERT_EQ(data->FieldDefs().Count(), int(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const TTypeCase &c = cases[i];
        SCOPED_TRACE(c.SqlType);
        const TFieldDef &def = data->FieldDefs()[int(i)];
        EXPECT_EQ(def.Name(), c.Column);
        EXPECT_EQ(def.DataType(), c.FieldType) << FieldTypeName(def.DataType());
        EXPECT_EQ(def.Size(), c.Size);
        TField &field = data->FieldByName(c.Column);
        // Blobs are compared as bytes read through a stream, other types as tagged values, where
        // the variant's type counts as well as its content.
        if (c.FieldType == TFieldType::ftBlob)
            EXPECT_EQ(BlobBytes(field), c.Value.AsBytes());
        else
            EXPECT_EQ(field.Value(), c.Value) << field.AsString();
    }
    // Moves to the row of NULLs. Each type must report NULL through IsNull and through its
    // variant, and give empty text.
    data->Next();
    ASSERT_FALSE(data->Eof());
    for (const TTypeCase &c : cases) {
        SCOPED_TRACE(c.SqlType);
        TField &field = data->FieldByName(c.Column);
        EXPECT_TRUE(field.IsNull());
        EXPECT_TRUE(field.Value().IsNull());
        EXPECT_EQ(field.AsString(), "");
    }
    // A NULL bytea still has to be readable as a stream, one that holds no bytes.
    EXPECT_TRUE(BlobBytes(data->FieldByName("c_bytea")).empty());
    data->Next();
    EXPECT_TRUE(data->Eof());
}

// sum() over numeric(12,2) yields a plain numeric without precision or scale, so the column cannot
// be mapped to currency even though its source could. count(*) is a bigint in PostgreSQL, hence
// ftLargeint. The sum 1.25 + 2.5 = 3.75 is exact in binary, so plain equality holds.
TEST_F(PGDataSetTest, AggregatesWithoutDeclaredScaleAreFloats) {
    Psql("CREATE TABLE t (amount numeric(12,2)); INSERT INTO t VALUES (1.25), (2.5)");
    auto data = MakeQuery(Connect(), "SELECT sum(amount) AS total, count(*) AS n FROM t");
    data->Open();
    EXPECT_EQ(data->FieldDefs()[0].DataType(), TFieldType::ftFloat);
    EXPECT_EQ(data->FieldDefs()[1].DataType(), TFieldType::ftLargeint);
    EXPECT_EQ(data->FieldByName("total").Value(), TVariant(3.75));
    EXPECT_EQ(data->FieldByName("n").Value(), TVariant(int64_t(2)));
}

// A result size and the number of rows fetched at a time. The pairs are chosen for where the last
// batch ends.
struct TBatchCase {
    int Rows;
    int BatchSize;
};

// Combines the server fixture with a parameter, so every batch case runs as a test of its own.
class PGBatchTest : public PGServerTest, public ::testing::WithParamInterface<TBatchCase> {};

// Exact multiples of the batch size end on an empty fetch; First after the first batch is gone
// runs the query again.
TEST_P(PGBatchTest, ReadsEveryRowInOrderAndRewinds) {
    // The series gives n the values 1 to Rows, so the expected field value and the expected RecNo
    // are the same number in each row, and a lost, repeated or misplaced row shows at once.
    const TBatchCase c = GetParam();
    auto data = MakeQuery(Connect(), "SELECT n FROM generate_series(1, " + std::to_string(c.Rows) +
                                         ") AS n ORDER BY n");
    // The batch size is set before Open, so it already applies to the first fetch.
    data->SetBatchSize(c.BatchSize);
    data->Open();
    // The second pass starts from the end of the result, so its First has to bring back rows that
    // later batches have replaced.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        data->First();
        int64_t expected = 1;
        for (; !data->Eof(); data->Next(), ++expected) {
            ASSERT_EQ(data->FieldByName("n").AsLargeInt(), expected);
            ASSERT_EQ(data->RecNo(), expected);
        }
        // expected is one past the last row read. With 0 rows the loop body never runs and it
        // stays 1, which gives 0.
        EXPECT_EQ(expected - 1, c.Rows);
        // Next at the end must be harmless: Eof stays true and the record does not move.
        data->Next();
        EXPECT_TRUE(data->Eof());
        // Past the end the last row stays the current record, also after an empty fetch.
        if (c.Rows > 0) {
            EXPECT_EQ(data->FieldByName("n").AsLargeInt(), c.Rows);
        }
    }
    // Checked after both passes: IsEmpty speaks of the result as a whole, not of the position at
    // its end.
    EXPECT_EQ(data->IsEmpty(), c.Rows == 0);
}

// With batches of 7, 0 rows is an empty first fetch, 1 a short one, 7 and 21 end exactly on a
// batch boundary, and 100 leaves 2 rows after 14 full batches. 5000 by 2000 ends with a half batch
// of 1000.
INSTANTIATE_TEST_SUITE_P(Batches, PGBatchTest,
                         ::testing::Values(TBatchCase{0, 7}, TBatchCase{1, 7}, TBatchCase{7, 7},
                                           TBatchCase{21, 7}, TBatchCase{100, 7},
                                           TBatchCase{5000, 2000}),
                         [](const ::testing::TestParamInfo<TBatchCase> &info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique, hence forms like 21RowsBy7.
                             return std::to_string(info.param.Rows) + "RowsBy" +
                                    std::to_string(info.param.BatchSize);
                         });

// A master half read while its detail runs again for each master record, on one connection;
// the rows must be those of the join psql computes.
TEST_F(PGDataSetTest, MasterAndDetailInterleaveOnOneConnection) {
    // Master m gets m % 4 detail lines, so masters 1 to 9 have 1, 2, 3, 0, 1, 2, 3, 0 and 1 of
    // them, 13 in all. Masters 4 and 8 have none, which covers an empty detail between two filled
    // ones.
    Psql("CREATE TABLE master (id int, name text);"
         "INSERT INTO master SELECT i, 'm' || i FROM generate_series(1, 9) AS i;"
         "CREATE TABLE detail (master_id int, line int);"
         "INSERT INTO detail SELECT m, l FROM generate_series(1, 9) AS m,"
         "  generate_series(1, m % 4) AS l");
    // psql's output has one line per row with the columns parted by a bar. The loop below builds
    // its text in the same form, so the two can be compared as strings.
    const std::string oracle =
        Psql("SELECT m.id, d.line FROM master m JOIN detail d ON d.master_id = m.id"
             " ORDER BY m.id, d.line");

    auto connection = Connect();
    auto master = MakeQuery(connection, "SELECT id, name FROM master ORDER BY id", "master");
    auto detail = MakeQuery(
        connection, "SELECT line FROM detail WHERE master_id = :master.id ORDER BY line", "detail");
    // Small batches force the fetches to alternate: the master has to go back to the server after
    // every second row while details have been opened and closed in between.
    master->SetBatchSize(2);
    detail->SetBatchSize(1);
    // The resolver gets the dotted name as written after the colon and reads the master's current
    // record when it is called. It captures by reference, so master has to outlive the detail's
    // opens.
    detail->SetParamResolver([&](const std::string &name) {
        EXPECT_EQ(name, "master.id");
        return master->FieldByName("id").Value();
    });
    std::string joined;
    int masters = 0;
    // The detail is closed before the master moves on, so that the next Open binds the new id and
    // runs the query again.
    for (master->Open(); !master->Eof(); master->Next(), ++masters) {
        detail->Open();
        for (detail->First(); !detail->Eof(); detail->Next())
            joined += master->FieldByName("id").AsString() + "|" +
                      detail->FieldByName("line").AsString() + "\n";
        detail->Close();
    }
    // Counts the masters without details too, which the joined text cannot show.
    EXPECT_EQ(masters, 9);
    EXPECT_EQ(joined, oracle);
}

// Reads a table before and after a row is added through Psql. What matters is the connection, not
// the dataset: reopening a query or opening another one on the same connection still sees the old
// rows.
TEST_F(PGDataSetTest, EveryOpenOfARunSeesTheSnapshotOfItsConnection) {
    Psql("CREATE TABLE t (n int); INSERT INTO t VALUES (1), (2)");
    auto connection = Connect();
    auto data = MakeQuery(connection, "SELECT count(*) AS n FROM t");
    // This first read has to come before the INSERT below, as it shows the state the connection
    // must then hold on to.
    data->Open();
    EXPECT_EQ(data->FieldByName("n").AsInteger(), 2);
    data->Close();
    Psql("INSERT INTO t VALUES (3)");
    data->Open();
    EXPECT_EQ(data->FieldByName("n").AsInteger(), 2);
    // A different dataset with a different query on the same connection: max(n) is 2, where the
    // new row would make it 3.
    auto other = MakeQuery(connection, "SELECT max(n) AS n FROM t");
    other->Open();
    EXPECT_EQ(other->FieldByName("n").AsInteger(), 2);

    // A new connection sees the third row, which shows that the INSERT took effect and that the
    // counts above came from the snapshot.
    auto later = MakeQuery(Connect(), "SELECT count(*) AS n FROM t");
    later->Open();
    EXPECT_EQ(later->FieldByName("n").AsInteger(), 3);
}

// Tries three ways to write. A bare INSERT is a syntax error because the text is run as the query
// of a cursor declaration, a data-modifying WITH is refused by DECLARE CURSOR itself, and a
// function that inserts is valid as a SELECT and is stopped only by the read-only transaction.
TEST_F(PGDataSetTest, QueriesCannotWrite) {
    Psql("CREATE TABLE t (n int);"
         "CREATE FUNCTION add_row() RETURNS int LANGUAGE sql AS"
         " 'INSERT INTO t VALUES (1) RETURNING n'");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"INSERT INTO t VALUES (1)",
         "src: Query failed: syntax error at or near \"INSERT\" (the query must return rows, as "
         "SELECT, VALUES and TABLE do)"},
        {"SELECT add_row()", "src: Query failed: cannot execute INSERT in a read-only transaction"},
        {"WITH w AS (INSERT INTO t VALUES (1) RETURNING n) SELECT * FROM w",
         "src: Query failed: DECLARE CURSOR must not contain data-modifying statements in WITH"},
    };
    for (const auto &[sql, message] : cases) {
        SCOPED_TRACE(sql);
        // Each case has its own connection, because PostgreSQL refuses further statements in a
        // transaction once one has failed, and the next case would then report that instead of its
        // own error.
        auto data = MakeQuery(Connect(), sql);
        try {
            data->Open();
            ADD_FAILURE() << "the query ran";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        // A failed Open must leave the dataset closed.
        EXPECT_FALSE(data->Active());
    }
    // Counted outside the datasets' connections: none of the three attempts left a row behind.
    EXPECT_EQ(Psql("SELECT count(*) FROM t"), "0\n");
}

// Each message must start with the dataset's name, here "master", whether the failure comes from
// parsing, from a missing table, from running the query or from a parameter that no resolver
// supplies.
TEST_F(PGDataSetTest, FailuresNameTheSource) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SELEC 1", "master: Query failed: syntax error at or near \"SELEC\" (the query must "
                    "return rows, as SELECT, VALUES and TABLE do)"},
        {"SELECT * FROM missing_table",
         "master: Query failed: relation \"missing_table\" does not exist"},
        {"SELECT 1 / (n - 3) FROM generate_series(1, 5) AS n",
         "master: Query failed: division by zero"},
        {"SELECT 1 / (n - 3000) FROM generate_series(1, 5000) AS n", // in a later batch
         "master: Query failed: division by zero"},
        {"SELECT :unknown AS v", "master: Unknown parameter \"unknown\""},
    };
    for (const auto &[sql, message] : cases) {
        SCOPED_TRACE(sql);
        auto data = MakeQuery(Connect(), sql, "master");
        // The walk belongs inside the try along with Open: a division by zero at n = 3000 is met
        // only when the batch holding that row is fetched, after Open and many rows have
        // succeeded.
        try {
            data->Open();
            for (; !data->Eof(); data->Next())
                data->Fields(0).Value();
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

// Covers two failures on the client's side: a resolver that throws, and a server value that the
// field's type cannot hold. Both must come out as EDatabaseError with the source's name in front.
TEST_F(PGDataSetTest, ResolverFailuresAndValuesThatDoNotFitNameTheSource) {
    auto connection = Connect();
    auto data = MakeQuery(connection, "SELECT :region AS v", "master");
    // The resolver's own text is kept at the end of the message, after the dataset's name and the
    // parameter that could not be bound.
    data->SetParamResolver([](const std::string &name) -> TVariant {
        throw EDatabaseError("No variable named \"" + name + "\"");
    });
    EXPECT_THROW_MSG(data->Open(), EDatabaseError,
                     "master: Cannot bind parameter \"region\". No variable named \"region\"");

    // PostgreSQL allows NaN in numeric and infinity in dates and timestamps, for which currency
    // and date fields have no value. 1e400 is beyond a double's range. The server writes it as 1
    // and 400 zeros, and the message quotes the first 40 characters (the 1 and 39 zeros) followed
    // by dots.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SELECT 'NaN'::numeric(10,2) AS v",
         "master: Value \"NaN\" of field \"v\" does not fit a ftCurrency field"},
        {"SELECT 'infinity'::date AS v",
         "master: Value \"infinity\" of field \"v\" does not fit a ftDate field"},
        {"SELECT '-infinity'::timestamp AS v",
         "master: Value \"-infinity\" of field \"v\" does not fit a ftDateTime field"},
        {"SELECT 1e400::numeric AS v", "master: Value \"1" + std::string(39, '0') +
                                           "...\" of field \"v\" does not fit a ftFloat field"},
    };
    for (const auto &[sql, message] : cases) {
        SCOPED_TRACE(sql);
        auto query = MakeQuery(Connect(), sql, "master");
        // Open stands outside the try on purpose: it has to succeed, since the value is converted
        // only when the field is read.
        query->Open();
        try {
            query->Fields(0).Value();
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

// Values reach the server as statement parameters: text that looks like SQL stays text, each
// open binds the resolver's current values, and the statement is prepared only once.
TEST_F(PGDataSetTest, ParametersAreBoundOnEveryOpenAndNeverSpliced) {
    Psql("CREATE TABLE t (id int, name text);"
         "INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three')");
    auto connection = Connect();
    // The text value holds a quote, a closing bracket and a DROP TABLE, so pasting it into the
    // statement would either break the query or remove the table.
    std::map<std::string, TVariant> values = {{"id", TVariant(int32_t(2))},
                                              {"text", TVariant("x'); DROP TABLE t; --")}};
    // Only :text and the :id after the equals sign are parameters. The ':id' in quotes, the one in
    // the comment and the double colon of the cast must be left alone. Had int2 been taken for a
    // name, values.at would throw, as the map has no such entry.
    auto data =
        MakeQuery(connection, "SELECT name, :text AS echo, ':id' AS literal, 5::int2 AS cast"
                              " FROM t WHERE id = :id /* :id */");
    // The map is captured by reference, so a change made to it between opens is what the next Open
    // binds.
    data->SetParamResolver([&](const std::string &name) { return values.at(name); });
    // Id 2 comes back after 3 and 1, so a value left over from an earlier open would give the
    // wrong name.
    for (int32_t id : {2, 3, 1, 2}) {
        values["id"] = TVariant(id);
        data->Open();
        ASSERT_FALSE(data->Eof());
        // Indexed by id. The empty entry at 0 only shifts the names so that id 1 finds "one".
        const std::vector<std::string> names = {"", "one", "two", "three"};
        EXPECT_EQ(data->FieldByName("name").AsString(), names[size_t(id)]);
        EXPECT_EQ(data->FieldByName("echo").AsString(), "x'); DROP TABLE t; --");
        EXPECT_EQ(data->FieldByName("literal").AsString(), ":id");
        EXPECT_EQ(data->FieldByName("cast").AsInteger(), 5);
        data->Close();
    }
    // An empty variant is bound as NULL. The comparison id = NULL is never true, so the query runs
    // without error and returns no rows.
    values["id"] = TVariant();
    data->Open();
    EXPECT_TRUE(data->Eof());
    data->Close();

    // pg_prepared_statements lists the statements of the current session only, so this has to run
    // on the same connection. The query also counts its own three. The five opens of data add just
    // three more, not three each.
    auto prepared = MakeQuery(connection, "SELECT count(*) AS n FROM pg_prepared_statements");
    prepared->Open();
    // declaration, fetch and close of each of the two datasets
    EXPECT_EQ(prepared->FieldByName("n").AsInteger(), 6);
    // The table still exists with its three rows, so the DROP TABLE text never ran.
    EXPECT_EQ(Psql("SELECT count(*) FROM t"), "3\n");
}

// Sends one value of each variant type to the server and reads it back. The casts in the query fix
// both the type the server gives each parameter and the type of the field that returns.
TEST_F(PGDataSetTest, ParameterTypesReachTheServer) {
    auto data = MakeQuery(Connect(), "SELECT :b::bool AS b, :i::int8 AS i, :f::float8 AS f,"
                                     " :c::numeric(12,4) AS c, :d::date AS d, :ts::timestamp AS ts,"
                                     " :bytes::bytea AS bytes");
    const TDateTime day = EncodeDate(2023, 7, 14);
    const TDateTime moment = day + EncodeTime(8, 30, 15, 250);
    // The keys are both the parameter names and the column aliases, so this map feeds the resolver
    // and also holds the expected results. Raw -123456 is -12.3456, which fits numeric(12,4)
    // without rounding.
    const std::map<std::string, TVariant> values = {{"b", TVariant(true)},
                                                    {"i", TVariant(int64_t(-5000000000))},
                                                    {"f", TVariant(0.1)},
                                                    {"c", TVariant(TCurrency::FromRaw(-123456))},
                                                    {"d", TVariant::DateTime(day)},
                                                    {"ts", TVariant::DateTime(moment)},
                                                    {"bytes", TVariant(TBytes{1, 0, 255})}};
    data->SetParamResolver([&](const std::string &name) { return values.at(name); });
    data->Open();
    for (const auto &[name, value] : values) {
        SCOPED_TRACE(name);
        TField &field = data->FieldByName(name);
        // Date-times are compared with a tolerance, since day plus time is a rounded double and
        // the trip through text may change its last bits. 1e-9 of a day is about 0.09
        // milliseconds, well below the one millisecond step of the values used.
        if (field.IsBlob())
            EXPECT_EQ(BlobBytes(field), value.AsBytes());
        else if (value.Type() == TVarType::vtDateTime)
            EXPECT_NEAR(field.AsDateTime(), value.AsDateTime(), 1e-9);
        else
            EXPECT_EQ(field.Value(), value);
    }
}

TEST_F(PGDataSetTest, RefusedConnectionsHideThePassword) {
    // The socket directory does not exist, so no server is needed for the attempt to fail. The
    // list has the keyword form, plain and quoted, and the URI form with the password before the
    // host and in the query part. The last two are malformed: an unquoted blank that cuts the
    // password in two, and a misspelt keyword.
    const std::vector<std::string> cases = {
        "host=/nonexistent/socket port=5999 dbname=x user=u password=s3cr3t",
        "host=/nonexistent/socket password = 's3 cr3t' dbname=x",
        "postgresql://u:s3cr3t@/x?host=/nonexistent/socket",
        "postgresql:///x?host=/nonexistent/socket&password=s3cr3t",
        "host=/nonexistent/socket password=s3 cr3t",
        "host=/nonexistent/socket passwort=s3cr3t password=s3cr3t",
    };
    for (const std::string &conninfo : cases) {
        SCOPED_TRACE(conninfo);
        try {
            TPGConnection::Connect(conninfo);
            ADD_FAILURE() << "connected";
        } catch (const EDatabaseError &e) {
            const std::string message = e.what();
            // rfind with position 0 can match only at the start, so this tests that the message
            // begins with the given text.
            EXPECT_EQ(message.rfind("Cannot connect to PostgreSQL database \"", 0), 0u) << message;
            // The two halves of the password are searched for separately, because a blank in it
            // may leave either half standing alone in the message.
            EXPECT_EQ(message.find("s3"), std::string::npos) << message;
            EXPECT_EQ(message.find("cr3t"), std::string::npos) << message;
            // The mask must be present, which shows that the connection string was quoted with the
            // password replaced and not simply left out.
            EXPECT_NE(message.find("****"), std::string::npos) << message;
        }
    }
}

} // namespace
} // namespace qx
