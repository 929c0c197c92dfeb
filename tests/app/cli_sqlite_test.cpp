// --database sqlite:PATH with --sql sources over a database made by the sqlite3 tool, which is
// also the oracle for what the queries and their join yield.
#include "cli_jobs.h"

#include <gtest/gtest.h>

namespace qx::test_support {
namespace {

// The rows are picked for their edge cases. O'Brien carries a quote, Birch has a NULL credit and
// no orders, and Cedar alone is in the North, so skipping that region drops a master that has
// three orders. SQLite keeps 'two' as text even in an INTEGER column, which leaves the table odd
// with a number and a string in one column.
const char *const cSchema = R"(
CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT, region TEXT, credit REAL);
INSERT INTO customers VALUES (1, 'Alder', 'East', 150.5), (2, 'O''Brien', 'West', 90),
  (3, 'Birch', 'East', NULL), (4, 'Cedar', 'North', 120), (5, 'Dogwood', 'West', 75);
CREATE TABLE visits(customer INTEGER, day DATE);
INSERT INTO visits VALUES (1, '2024-01-05'), (2, '2024-02-29'), (3, '2024-03-01'),
  (4, '2023-12-31'), (5, '2024-02-29');
CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER, item TEXT, amount REAL);
INSERT INTO orders VALUES (1, 4, 'Shelf', 60), (2, 1, 'Desk', 200), (3, 2, 'Chair', 80),
  (4, 4, 'Rug', 45), (5, 1, 'Lamp', 35.5), (6, 4, 'Vase', 12), (7, 5, 'Mat', 9);
CREATE TABLE odd(n INTEGER);
INSERT INTO odd VALUES (1), ('two');
)";

// The master query takes its parameter from --param Skip, while the detail query reads the current
// master record through :master.ID. That placeholder is in capitals although the column is
// selected as id, so the pair works only if field names match without regard to case.
const char *const cMasters = "SELECT id, name FROM customers WHERE region <> :Skip ORDER BY id";
const char *const cDetails =
    "SELECT item, amount FROM orders WHERE customer = :master.ID ORDER BY id";

// What sqlite3 itself gives for the master/detail pair: each master's name, then its items.
const char *const cJoin =
    "SELECT kind || ':' || text FROM ("
    " SELECT c.id AS cid, 0 AS seq, 'Masters' AS kind, c.name AS text FROM customers c"
    "  WHERE c.region <> 'North'"
    " UNION ALL SELECT c.id, o.id, 'Details', o.item FROM customers c"
    "  JOIN orders o ON o.customer = c.id WHERE c.region <> 'North')"
    " ORDER BY cid, seq;";

// A braced list of pairs that each start with a string becomes a JSON object in nlohmann::json,
// not an array. Value stays empty because the tests supply the real one with --param.
nlohmann::json StringVariable(const std::string &name) {
    return {{"Name", name}, {"DataType", "rtString"}, {"Value", ""}};
}

// Builds two bands over the sources master and detail and links them by band name through
// MasterBand. The names Masters and Details must stay equal to the kind column of cJoin, since the
// printed bands are compared with its "kind:text" lines.
std::string MasterDetailDesign(bool twoPass) {
    nlohmann::json masters = RowsBand("master", {"[master.name]"});
    masters["DataBand"]["Name"] = "Masters";
    nlohmann::json details = RowsBand("detail", {"[detail.item]"});
    details["DataBand"]["Name"] = "Details";
    details["DataBand"]["MasterBand"] = "Masters";
    // Design returns JSON text, so it is parsed again to reach the Report object and set TwoPass
    // before it is written back as text.
    nlohmann::json design =
        nlohmann::json::parse(Design({masters, details}, {{"0", StringVariable("Skip")}}));
    design["Report"]["TwoPass"] = twoPass;
    return design.dump(1);
}

// Gives each test its own job folder holding a fresh shop.db, along with helpers that run the
// program and the oracle over that same database.
class CliSQLite : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the folder's name because MakeJobDir first deletes whatever
        // is there; with a shared name, tests running side by side would wipe each other's files.
        FDir = MakeJobDir(std::string("sqlite_") +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        WriteText(FDir / "schema.sql", cSchema);
        // Shell changes into the job folder first, so shop.db and schema.sql are relative to it. A
        // failed ASSERT in SetUp also keeps the test body from running against a half-made
        // database.
        const TRun made = Shell("/usr/bin/sqlite3 shop.db < schema.sql", FDir);
        ASSERT_EQ(made.Status, 0) << made.Err;
    }
    // Returns the oracle's output as lines, one per row for the single-column queries used here.
    // The query goes through ShellQuote because it holds single quotes of its own, which would end
    // a plainly quoted shell word. A failing query is reported but still returns its lines, so the
    // caller's comparison runs as well.
    std::vector<std::string> Sqlite(const std::string &query) {
        const TRun run = Shell("/usr/bin/sqlite3 shop.db " + ShellQuote(query), FDir);
        EXPECT_EQ(run.Status, 0) << run.Err;
        return Lines(run.Out);
    }
    // A listing of rows.name, with string variables for the parameters.
    TRun Listing(const std::string &options, const std::vector<std::string> &variables = {}) {
        // Starts as an explicit empty object because a default-made json value is null, and that
        // is what Design would get when a test declares no variables.
        nlohmann::json vars = nlohmann::json::object();
        for (size_t i = 0; i < variables.size(); ++i)
            vars[std::to_string(i)] = StringVariable(variables[i]);
        WriteText(FDir / "listing.json", Design({RowsBand("rows", {"[rows.name]"})}, vars));
        // The options are appended to the shell command as they are, so the caller must quote
        // them. Each --sql passed here has to be named rows, the source the band reads; a query
        // that is to print also has to yield a column called name.
        return Cli(FDir, "--design listing.json --database sqlite:shop.db --output out.pdf "
                         "--dump-prepared out.json " +
                             options);
    }
    fs::path FDir;
};

TEST_F(CliSQLite, DetailQueryRunsForEveryMasterRecord) {
    // The detail listed first is opened before its master; a two-pass report opens it again
    // with the master at its end: either way each master prints its own items.
    for (const bool twoPass : {false, true})
        for (const bool detailFirst : {false, true}) {
            SCOPED_TRACE(std::string(twoPass ? "two passes" : "one pass") +
                         (detailFirst ? ", detail first" : ""));
            // All four combinations write to the same folder, so each run replaces the design, the
            // PDF and the dump of the run before.
            WriteText(FDir / "md.json", MasterDetailDesign(twoPass));
            const std::string master = "--sql " + ShellQuote(std::string("master=") + cMasters);
            const std::string detail = "--sql " + ShellQuote(std::string("detail=") + cDetails);
            const TRun run =
                Cli(FDir, "--design md.json --database sqlite:shop.db --param Skip=North "
                          "--output out.pdf --dump-prepared out.json " +
                              (detailFirst ? detail + " " + master : master + " " + detail));
            ASSERT_EQ(run.Status, 0) << run.Err;
            // Expected are Masters:Alder, Details:Desk, Details:Lamp, Masters:O'Brien,
            // Details:Chair, Masters:Birch, Masters:Dogwood, Details:Mat. Birch shows that a
            // master without details still prints. In cJoin a master has seq 0 and its items have
            // their order ids, which start at 1, so the master sorts first.
            EXPECT_EQ(PrintedBands(FDir / "out.json", {"Masters", "Details"}), Sqlite(cJoin));
        }
}

TEST_F(CliSQLite, ParametersAreBoundNeverSpliced) {
    // With O'Brien and North this yields O'Brien and Cedar. The value x' OR '1'='1 pasted into the
    // text would make the condition true for all five customers; as a bound value it equals no
    // name and yields no rows. An empty Who still counts as given and matches no name, which
    // leaves Alder and Birch from the East.
    const char *query = "SELECT name FROM customers WHERE name = :Who OR region = :Region "
                        "ORDER BY id";
    struct Case {
        const char *who;
        const char *region;
        const char *oracle; // the same query with the values as literals
    } cases[] = {
        {"O'Brien", "North",
         "SELECT name FROM customers WHERE name = 'O''Brien' OR region = 'North' ORDER BY id"},
        {"x' OR '1'='1", "Nowhere", "SELECT name FROM customers WHERE 0"},
        {"", "East", "SELECT name FROM customers WHERE region = 'East' ORDER BY id"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        // The parameter is given as region while the variable and the placeholder are spelled
        // Region, so this also covers matching without regard to case.
        const TRun run = Listing("--sql " + ShellQuote(std::string("rows=") + query) + " --param " +
                                     ShellQuote(std::string("Who=") + c.who) + " --param " +
                                     ShellQuote(std::string("region=") + c.region),
                                 {"Who", "Region"});
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(PrintedRows(FDir / "out.json"), Sqlite(c.oracle));
    }
}

TEST_F(CliSQLite, ParametersKeepTheirVariablesTypes) {
    // One variable of each type: date, integer and float. The command line delivers every value as
    // text, and the declared DataType tells what it stands for.
    nlohmann::json vars = {{"0", {{"Name", "Since"}, {"DataType", "rtDateTime"}, {"Value", ""}}},
                           {"1", {{"Name", "Skip"}, {"DataType", "rtInteger"}, {"Value", "0"}}},
                           {"2", {{"Name", "Limit"}, {"DataType", "rtFloat"}, {"Value", "0"}}}};
    WriteText(FDir / "listing.json", Design({RowsBand("rows", {"[rows.name]"})}, vars));
    const TRun run = Cli(
        FDir, "--design listing.json --database sqlite:shop.db --param Since=2024-02-29 "
              "--param Skip=5 --param Limit=100 --output out.pdf --dump-prepared out.json --sql " +
                  ShellQuote("rows=SELECT c.name FROM customers c JOIN visits v ON v.customer = "
                             "c.id WHERE v.day >= :Since AND c.id <> :Skip AND "
                             "coalesce(c.credit, 0) < :Limit ORDER BY c.id"));
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(PrintedRows(FDir / "out.json"),
              Sqlite("SELECT c.name FROM customers c JOIN visits v ON v.customer = c.id WHERE "
                     "v.day >= '2024-02-29' AND c.id <> 5 AND coalesce(c.credit, 0) < 100 "
                     "ORDER BY c.id"));
    // Since keeps customers 2, 3 and 5, Skip drops 5, and Limit passes O'Brien with 90 and Birch,
    // whose NULL counts as 0. O'Brien's visit is on the very day of Since; days are stored as
    // text, so a bound value with a time after the date would compare greater and lose him. The
    // fixed count also rules out two empty lists comparing equal.
    EXPECT_EQ(PrintedRows(FDir / "out.json").size(), 2u);
}

TEST_F(CliSQLite, QueryFromAFileAndTheInputsItReads) {
    // No parameter x is given, so the run would fail with an unknown placeholder if the scan
    // looked inside SQL comments. Min=80.5 leaves Alder, Cedar and O'Brien; Birch's NULL credit is
    // not greater than anything.
    WriteText(FDir / "rows.sql", "-- customers with some credit, ':x' is no placeholder here\n"
                                 "SELECT name FROM customers WHERE credit > :Min ORDER BY name");
    nlohmann::json vars = {{"0", {{"Name", "Min"}, {"DataType", "rtFloat"}, {"Value", "0"}}}};
    WriteText(FDir / "listing.json", Design({RowsBand("rows", {"[rows.name]"})}, vars));
    // Shared by the good run and the refused ones, so that they differ in their outputs and not in
    // their sources.
    const std::string args = "--design listing.json --database sqlite:shop.db --sql rows=@rows.sql "
                             "--param Min=80.5 ";
    const TRun run = Cli(FDir, args + "--output out.pdf --dump-prepared out.json");
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(PrintedRows(FDir / "out.json"),
              Sqlite("SELECT name FROM customers WHERE credit > 80.5 ORDER BY name"));
    for (const char *input : {"rows.sql", "shop.db"}) {
        SCOPED_TRACE(input);
        // The bytes are compared before and after, because the refusal has to come before the
        // output is opened: creating the file would already have emptied the input.
        const std::string before = ReadFile(FDir / input);
        const TRun refused = Cli(FDir, args + "--output " + input);
        EXPECT_EQ(refused.Status, 1);
        EXPECT_EQ(refused.Err, std::string("qxreport-cli: Cannot create file \"") + input +
                                   "\". Is one of the job's inputs (\"" + input + "\")\n");
        EXPECT_EQ(ReadFile(FDir / input), before);
    }
}

TEST_F(CliSQLite, FailuresNameTheSourceAndWriteNoPdf) {
    struct Case {
        std::string options;
        std::string message; // what standard error starts with
    } cases[] = {
        {"--sql 'rows=SELEC name FROM customers'",
         "qxreport-cli: rows: Cannot prepare the query. near \"SELEC\": syntax error"},
        {"--sql 'rows=SELECT name FROM nowhere'", "qxreport-cli: rows: Cannot prepare the query."},
        {"--sql 'rows=SELECT name FROM customers WHERE region = :Nope'",
         "qxreport-cli: rows: Unknown placeholder \":Nope\": no --param Nope is given\n"},
        {"--sql 'rows=SELECT name FROM customers WHERE id = :other.ID'",
         "qxreport-cli: rows: Unknown placeholder \":other.ID\": there is no source other\n"},
        {"--sql 'rows=SELECT name, id FROM customers WHERE id > :rows.id'",
         "qxreport-cli: rows: Unknown placeholder \":rows.id\": a query cannot read its own "
         "fields\n"},
        {"--sql 'rows=SELECT n AS name FROM odd'", "qxreport-cli: rows: "},
        {"--sql rows=@missing.sql",
         "qxreport-cli: rows: Cannot open file \"missing.sql\". No such file or directory\n"},
    };
    // The cases share one folder, so a PDF left by one of them would fail the checks of those
    // after it. In the odd case the second row holds text where the first holds a number, and only
    // the source's name is checked in the message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        const TRun run = Listing(c.options);
        EXPECT_EQ(run.Status, 1);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. Whatever follows the expected text is left open.
        EXPECT_EQ(run.Err.rfind(c.message, 0), 0u) << run.Err;
        EXPECT_TRUE(NoPdfIn(FDir));
        EXPECT_FALSE(fs::exists(FDir / "out.json"));
    }
    // A detail query naming a field its master does not have.
    WriteText(FDir / "md.json", MasterDetailDesign(false));
    // The table customers does have an id, but this master query selects only name. A placeholder
    // is thus checked against the columns the query yields, not those of its table.
    const TRun run = Cli(FDir, "--design md.json --database sqlite:shop.db --param Skip=North "
                               "--sql 'master=SELECT name FROM customers' --sql 'detail=SELECT "
                               "item FROM orders WHERE customer = :master.ID' --output out.pdf");
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err,
              "qxreport-cli: detail: Unknown placeholder \":master.ID\": source master has no "
              "field ID\n");
    EXPECT_TRUE(NoPdfIn(FDir));
    // A database file that is not there is not created.
    const TRun missing = Cli(FDir, "--database sqlite:none.db --sql 'rows=SELECT 1 AS name'");
    EXPECT_EQ(missing.Status, 1);
    EXPECT_EQ(missing.Err.rfind("qxreport-cli: Cannot open database \"none.db\".", 0), 0u)
        << missing.Err;
    // SQLite's plain open call creates a missing file, so a mistyped path could otherwise leave an
    // empty database behind.
    EXPECT_FALSE(fs::exists(FDir / "none.db"));
}

// These mistakes show in the options alone and end with status 2, whereas a job that fails while
// running ends with 1.
TEST_F(CliSQLite, SourceOptionsThatDoNotFitAreUsageErrors) {
    struct Case {
        std::string options;
        std::string message;
    } cases[] = {
        {"--sql 'rows=SELECT 1'", "Option --sql needs --database"},
        {"--database sqlite:shop.db", "Option --database needs at least one --sql"},
        {"--database shop.db --sql 'rows=SELECT 1'",
         "Option --database needs sqlite:PATH, a postgresql:// URI or a libpq keyword string"},
        {"--database sqlite:shop.db --sql rows=", "Option --sql needs NAME=QUERY or NAME=@FILE, "
                                                  "got \"rows=\""},
        {"--table rows=data/master.dbf --database sqlite:shop.db --sql 'ROWS=SELECT 1'",
         "Two sources are named ROWS"},
        {"--database sqlite:shop.db --sql 'rows=SELECT 1' --index rows=NAME",
         "Option --index names rows, which is no dBase table of the job"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        // Calls Cli directly because Listing adds a --database of its own, which would hide the
        // cases about a missing or malformed one. The ROWS case shows that source names clash
        // regardless of case, across dBase tables and queries alike.
        const TRun run = Cli(FDir, c.options);
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(run.Err, "qxreport-cli: " + c.message + "\n");
    }
}

} // namespace
} // namespace qx::test_support
