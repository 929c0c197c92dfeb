// --database with a PostgreSQL connection (keyword string or URI) on the tests' own server;
// psql is the oracle for what the queries and their join yield.
#include "cli_jobs.h"
#include "support/pg_server.h"

#include <gtest/gtest.h>

#include <map>

namespace qx::test_support {
namespace {

using qx::test::RunPsqlCommand;
using qx::test::TestServerConnInfo;

std::map<std::string, std::string> Keywords(const std::string &conninfo) {
    std::map<std::string, std::string> keywords;
    std::istringstream in(conninfo);
    for (std::string pair; in >> pair;)
        keywords[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
    return keywords;
}

class CliPostgres : public ::testing::Test {
protected:
    void SetUp() override {
        const std::optional<std::string> conninfo = TestServerConnInfo();
        if (!conninfo)
            GTEST_SKIP() << qx::test::TestServerSkipReason();
        FConnInfo = *conninfo;
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        FSchema = "cli_" + test;
        FDir = MakeJobDir("pg_" + test);
        Psql("DROP SCHEMA IF EXISTS " + FSchema + " CASCADE; CREATE SCHEMA " + FSchema + ";" +
             "SET search_path = " + FSchema + ";" +
             "CREATE TABLE customers(id int PRIMARY KEY, name text, credit numeric(10,2));"
             "INSERT INTO customers VALUES (1, 'Alder', 150.50), (2, 'O''Brien', 90),"
             " (3, 'Birch', NULL), (4, 'Cedar', 120.25);"
             "CREATE TABLE orders(id int PRIMARY KEY, customer int, item text);"
             "INSERT INTO orders VALUES (1, 4, 'Shelf'), (2, 1, 'Desk'), (3, 2, 'Chair'),"
             " (4, 4, 'Rug'), (5, 1, 'Lamp');");
    }
    void TearDown() override {
        if (!FSchema.empty())
            RunPsqlCommand(FConnInfo, "DROP SCHEMA IF EXISTS " + FSchema + " CASCADE");
    }
    std::vector<std::string> Psql(const std::string &sql) {
        const qx::test::TCommandResult result =
            RunPsqlCommand(FConnInfo, "SET search_path = " + FSchema + "; " + sql);
        EXPECT_EQ(result.Status, 0) << result.Output;
        return Lines(result.Output);
    }
    std::string Table(const std::string &name) const { return FSchema + "." + name; }

    std::string FConnInfo, FSchema;
    fs::path FDir;
};

TEST_F(CliPostgres, EveryConnectionFormReadsTheQuery) {
    const auto k = Keywords(FConnInfo);
    const std::string uriTail =
        k.at("user") + "@/" + k.at("dbname") + "?host=" + k.at("host") + "&port=" + k.at("port");
    nlohmann::json vars = {{"0", {{"Name", "Min"}, {"DataType", "rtCurrency"}, {"Value", "0"}}}};
    WriteText(
        FDir / "listing.json",
        Design({RowsBand("rows", {"[rows.name]", "[formatfloat('0.00', rows.credit)]"})}, vars));
    const std::string query = "rows=SELECT name, credit FROM " + Table("customers") +
                              " WHERE credit >= :Min ORDER BY name";
    for (const std::string &database :
         {FConnInfo, "postgresql://" + uriTail, "postgres://" + uriTail}) {
        SCOPED_TRACE(database);
        const TRun run = Cli(FDir, "--design listing.json --database " + ShellQuote(database) +
                                       " --sql " + ShellQuote(query) +
                                       " --param Min=100.5 --output out.pdf "
                                       "--dump-prepared out.json");
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(PrintedRows(FDir / "out.json"),
                  Psql("SELECT name || '|' || to_char(credit, 'FM999990.00') FROM customers"
                       " WHERE credit >= 100.5 ORDER BY name"));
    }
}

TEST_F(CliPostgres, DetailQueryRunsForEveryMasterRecord) {
    nlohmann::json masters = RowsBand("master", {"[master.name]"});
    masters["DataBand"]["Name"] = "Masters";
    nlohmann::json details = RowsBand("detail", {"[detail.item]"});
    details["DataBand"]["Name"] = "Details";
    details["DataBand"]["MasterBand"] = "Masters";
    nlohmann::json design = nlohmann::json::parse(Design({masters, details}));
    design["Report"]["TwoPass"] = true;
    WriteText(FDir / "md.json", design.dump());
    // The detail first: opened before its master, then again for every master record.
    const TRun run = Cli(
        FDir, "--design md.json --database " + ShellQuote(FConnInfo) + " --sql " +
                  ShellQuote("detail=SELECT item FROM " + Table("orders") +
                             " WHERE customer = :master.id ORDER BY id") +
                  " --sql " +
                  ShellQuote("master=SELECT id, name FROM " + Table("customers") + " ORDER BY id") +
                  " --output out.pdf --dump-prepared out.json");
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(PrintedBands(FDir / "out.json", {"Masters", "Details"}),
              Psql("SELECT kind || ':' || text FROM ("
                   " SELECT c.id AS cid, 0 AS seq, 'Masters' AS kind, c.name AS text"
                   "  FROM customers c"
                   " UNION ALL SELECT o.customer, o.id, 'Details', o.item FROM orders o) AS rows"
                   " ORDER BY cid, seq"));
}

TEST_F(CliPostgres, FailuresNameTheSourceAndWriteNoPdf) {
    WriteText(FDir / "listing.json", ListingDesign("rows", {"[rows.name]"}));
    struct Case {
        std::string query;
        std::string reason; // in the message, after the source's name
    } cases[] = {
        {"SELECT name FROM " + Table("nowhere"), "does not exist"},
        {"SELECT name FROM " + Table("customers") + " WHERE id = :Nope",
         "Unknown placeholder \":Nope\": no --param Nope is given\n"},
        {"SELECT 1 / (id - 3) AS name FROM " + Table("customers") + " ORDER BY id",
         "division by zero"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.query);
        const TRun run =
            Cli(FDir, "--design listing.json --database " + ShellQuote(FConnInfo) + " --sql " +
                          ShellQuote("rows=" + c.query) + " --output out.pdf");
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err.rfind("qxreport-cli: rows: ", 0), 0u) << run.Err;
        EXPECT_NE(run.Err.find(c.reason), std::string::npos) << run.Err;
        EXPECT_TRUE(NoPdfIn(FDir));
    }
}

TEST_F(CliPostgres, ARefusedConnectionNeverShowsThePassword) {
    // Nothing listens on port 1.
    for (const std::string database :
         {"host=127.0.0.1 port=1 dbname=shop user=report password=Sw0rdfish!",
          "postgresql://report:Sw0rdfish!@127.0.0.1:1/shop",
          "postgresql://report@127.0.0.1:1/shop?password=Sw0rdfish!"}) {
        SCOPED_TRACE(database);
        const TRun run = Cli(FDir, "--database " + ShellQuote(database) +
                                       " --sql 'rows=SELECT 1' --output out.pdf");
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err.rfind("qxreport-cli: Cannot connect to PostgreSQL database \"", 0), 0u)
            << run.Err;
        EXPECT_EQ((run.Out + run.Err).find("Sw0rdfish"), std::string::npos) << run.Err;
        EXPECT_TRUE(NoPdfIn(FDir));
    }
}

} // namespace
} // namespace qx::test_support
