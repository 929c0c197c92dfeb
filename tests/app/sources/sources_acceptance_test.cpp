// The same reports over every kind of data source: one set of rows as a dBase table, a CSV
// file, an SQLite file (made by the sqlite3 tool) and a PostgreSQL database (the test server,
// loaded by psql) must print the same text; totals, master/detail lines and parameter filters
// are checked against the databases' own results.
#include "app/cli_support.h"
#include "support/pg_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace qx::test_support;

const std::string cOrdersQuery =
    "SELECT id, region, customer, amount, odate FROM orders ORDER BY region, id";
// PostgreSQL gives numeric(10,2) as currency, and the design's float sums refuse a currency
// value, so the query reads the amounts as floats, as the dBase table holds them.
const std::string cFloatAmountColumns =
    "SELECT id, region, customer, CAST(amount AS double precision) AS amount, odate FROM orders";
const std::string cMastersQuery = "SELECT id, name FROM masters ORDER BY id";
const std::string cItemsQuery =
    "SELECT item, qty, price FROM items WHERE master_id = :master.ID ORDER BY item";
// What the reports must print, as the database itself computes it.
const std::string cRegionSums =
    "SELECT region, SUM(amount) FROM orders GROUP BY region ORDER BY region";
const std::string cMasterItemsJoin =
    "SELECT m.id, i.item, i.qty, i.price FROM masters m LEFT JOIN items i ON i.master_id = m.id "
    "ORDER BY m.id, i.item";

std::string Design(const std::string &file) {
    return Quote((fs::path(QX_SOURCE_DIR) / "tests/app/sources" / file).string());
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.starts_with('\f') ? line.substr(1) : line); // a page's first line
    return lines;
}

// A job folder with fonts and every form of the rows; the SQLite file is made by sqlite3.
fs::path MakeSourcesDir(const std::string &name) {
    const fs::path dir = MakeJobDir("sources_" + name);
    const std::string generator =
        (fs::path(QX_SOURCE_DIR) / "tests/app/sources/make_sources.py").string();
    const TRun made = Shell("/usr/bin/python3 " + Quote(generator) + " .", dir);
    EXPECT_EQ(made.Status, 0) << made.Err;
    const TRun loaded = Shell("sqlite3 -bail sources.sqlite < sources.sql", dir);
    EXPECT_EQ(loaded.Status, 0) << loaded.Err;
    return dir;
}

// The report's text as pdftotext lays it out; the run must succeed.
std::string RenderText(const fs::path &dir, const std::string &args, const std::string &pdf) {
    const TRun run = Cli(dir, args + " --fonts fonts --quiet --output " + pdf);
    EXPECT_EQ(run.Status, 0) << args << "\n" << run.Err;
    return Shell("pdftotext -layout " + pdf + " -", dir).Out;
}

std::string SqlSource(const std::string &name, const std::string &query) {
    return " --sql " + Quote(name + "=" + query);
}

// A database of its own on the test server for one test, loaded with the rows by psql.
class PostgresSources : public ::testing::Test {
protected:
    void SetUp() override {
        const std::optional<std::string> server = qx::test::TestServerConnInfo();
        if (!server)
            GTEST_SKIP() << qx::test::TestServerSkipReason();
        std::string database =
            "qx_sources_" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Unquoted, the server folds the name to lower case.
        std::transform(database.begin(), database.end(), database.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        for (const std::string &sql :
             {"DROP DATABASE IF EXISTS " + database, "CREATE DATABASE " + database}) {
            const qx::test::TCommandResult done = qx::test::RunPsqlCommand(*server, sql);
            ASSERT_EQ(done.Status, 0) << sql << "\n" << done.Output;
        }
        FConnInfo = *server + " dbname=" + database;
        FDir = MakeSourcesDir(database);
        const qx::test::TCommandResult loaded =
            qx::test::RunPsqlFile(FConnInfo, (FDir / "sources.sql").string());
        ASSERT_EQ(loaded.Status, 0) << loaded.Output;
    }

    std::vector<std::string> Psql(const std::string &query) const {
        const qx::test::TCommandResult result = qx::test::RunPsqlCommand(FConnInfo, query);
        EXPECT_EQ(result.Status, 0) << query << "\n" << result.Output;
        return Lines(result.Output);
    }

    std::string PgDatabase() const { return " --database " + Quote(FConnInfo); }

    std::string FConnInfo;
    fs::path FDir;
};

// Two report texts line by line; a difference is shown by its first line, not the whole text.
void ExpectSameText(const std::string &actual, const std::string &expected) {
    const std::vector<std::string> a = Lines(actual), e = Lines(expected);
    const size_t common = std::min(a.size(), e.size());
    for (size_t i = 0; i < common; ++i)
        if (a[i] != e[i]) {
            ADD_FAILURE() << "first difference in line " << i + 1 << ":\n  " << a[i] << "\n  "
                          << e[i] << "\n(expected)";
            return;
        }
    EXPECT_EQ(a.size(), e.size()) << "the texts differ in length";
}

// "REGION|sum" rows of a database must stand in the text as the region footers print them.
void ExpectRegionTotals(const std::string &text, const std::vector<std::string> &sums) {
    ASSERT_FALSE(sums.empty());
    for (const std::string &row : sums) {
        const size_t bar = row.find('|');
        ASSERT_NE(bar, std::string::npos) << row;
        const std::string footer =
            "Total of region " + row.substr(0, bar) + ": " + row.substr(bar + 1) + "\n";
        EXPECT_NE(text.find(footer), std::string::npos) << footer;
    }
}

// The order ids in print order.
std::vector<std::string> PrintedOrderIds(const std::string &text) {
    std::vector<std::string> ids;
    const std::regex id("^#(\\d+) ");
    for (const std::string &line : Lines(text)) {
        std::smatch m;
        if (std::regex_search(line, m, id))
            ids.push_back(m[1]);
    }
    return ids;
}

// Each page carries "Page N of M", M the page count.
void ExpectPageNumbers(const std::string &text) {
    std::vector<std::string> numbers;
    const std::regex page("Page (\\d+) of (\\d+)");
    for (const std::string &line : Lines(text)) {
        std::smatch m;
        if (std::regex_search(line, m, page))
            numbers.push_back(std::string(m[1]) + "/" + std::string(m[2]));
    }
    const size_t pages = size_t(std::count(text.begin(), text.end(), '\f'));
    ASSERT_GE(pages, 2u);
    ASSERT_EQ(numbers.size(), pages);
    for (size_t p = 0; p < pages; ++p)
        EXPECT_EQ(numbers[p], std::to_string(p + 1) + "/" + std::to_string(pages));
}

// The master/detail report as "id|item|qty|price" rows ("id|||" for a master without items).
std::vector<std::string> PrintedMasterItems(const std::string &text) {
    std::vector<std::string> rows;
    const std::regex master("^Master (\\d+): ");
    const std::regex item("^\\s+(Item \\d+-\\d+)\\s+x\\s*(\\d+)\\s+at\\s*(\\d+\\.\\d\\d)\\s*$");
    std::string current;
    bool hasItems = true;
    for (const std::string &line : Lines(text)) {
        std::smatch m;
        if (std::regex_search(line, m, master)) {
            if (!hasItems)
                rows.push_back(current + "|||");
            current = m[1];
            hasItems = false;
        } else if (std::regex_search(line, m, item)) {
            rows.push_back(current + "|" + std::string(m[1]) + "|" + std::string(m[2]) + "|" +
                           std::string(m[3]));
            hasItems = true;
        }
    }
    if (!hasItems)
        rows.push_back(current + "|||");
    return rows;
}

} // namespace

TEST(SourcesAcceptance, GroupedReportPrintsTheSameOverDbaseCsvAndSqlite) {
    const fs::path dir = MakeSourcesDir("files");
    const std::string design = "--design " + Design("orders.json");
    const std::string dbase = RenderText(dir, design + " --table orders=orders.dbf", "dbf.pdf");
    const std::string csv = RenderText(dir, design + " --table orders=orders.csv", "csv.pdf");
    const std::string csvWithSchema =
        RenderText(dir, design + " --table orders=orders_tab.csv", "csv_tab.pdf");
    const std::string sqlite = RenderText(
        dir, design + " --database sqlite:sources.sqlite" + SqlSource("orders", cOrdersQuery),
        "sqlite.pdf");
    ExpectSameText(csv, dbase);
    ExpectSameText(csvWithSchema, dbase);
    ExpectSameText(sqlite, dbase);

    // sqlite3's own totals, with the two decimals the footers print.
    const TRun sums = Shell("sqlite3 sources.sqlite \"SELECT region, printf('%.2f', SUM(amount)) "
                            "FROM orders GROUP BY region ORDER BY region\"",
                            dir);
    ASSERT_EQ(sums.Status, 0) << sums.Err;
    ExpectRegionTotals(dbase, Lines(sums.Out));
    EXPECT_EQ(PrintedOrderIds(dbase), Lines(Shell("sqlite3 sources.sqlite \"SELECT id FROM orders "
                                                  "ORDER BY region, id\"",
                                                  dir)
                                                .Out));
    ExpectPageNumbers(dbase);
    // Text that each source must carry unchanged.
    for (const char *name : {"O'Brien Ltd", "Smith, Jones & Co", "Müller & Söhne GmbH",
                             "Café \"Lumière\"", "Åkesson Trä AB", "no date"})
        EXPECT_NE(dbase.find(name), std::string::npos) << name;
}

TEST_F(PostgresSources, GroupedReportPrintsAsOverDbaseWithPsqlsTotals) {
    std::ofstream(FDir / "orders.sql") << cFloatAmountColumns << " ORDER BY region, id\n";
    const std::string design = "--design " + Design("orders.json");
    const std::string dbase = RenderText(FDir, design + " --table orders=orders.dbf", "dbf.pdf");
    const std::string pg =
        RenderText(FDir, design + PgDatabase() + " --sql orders=@orders.sql", "pg.pdf");
    ExpectSameText(pg, dbase);

    ExpectRegionTotals(pg, Psql(cRegionSums));
    const std::vector<std::string> grand = Psql("SELECT SUM(amount) FROM orders");
    ASSERT_EQ(grand.size(), 1u);
    EXPECT_NE(pg.find("Grand total: " + grand[0] + "\n"), std::string::npos) << grand[0];
    EXPECT_EQ(PrintedOrderIds(pg), Psql("SELECT id FROM orders ORDER BY region, id"));
    ExpectPageNumbers(pg);
}

TEST_F(PostgresSources, MasterDetailPrintsEachMastersItemsAsPsqlsJoin) {
    const std::vector<std::string> join = Psql(cMasterItemsJoin);
    ASSERT_GT(join.size(), 30u);
    ASSERT_TRUE(std::any_of(join.begin(), join.end(), [](const std::string &row) {
        return row.ends_with("|||");
    })) << "the fixture needs a master without items";
    struct Case {
        const char *name;
        std::string sources;
    } cases[] = {
        {"postgresql",
         PgDatabase() + SqlSource("master", cMastersQuery) + SqlSource("items", cItemsQuery)},
        {"sqlite", " --database sqlite:sources.sqlite" + SqlSource("master", cMastersQuery) +
                       SqlSource("items", cItemsQuery)},
        // The master a dBase table, its items a query bound to the table's current record.
        {"dbase_master",
         " --table master=masters.dbf" + PgDatabase() + SqlSource("items", cItemsQuery)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text =
            RenderText(FDir, "--design " + Design("masterdetail.json") + c.sources,
                       std::string(c.name) + ".pdf");
        EXPECT_EQ(PrintedMasterItems(text), join);
        ExpectPageNumbers(text);
    }
}

TEST_F(PostgresSources, ParameterFiltersTheQueryAndReachesTheReport) {
    const std::string query =
        cFloatAmountColumns + " WHERE amount >= :MINAMOUNT ORDER BY region, id";
    const std::string args = "--design " + Design("orders.json") + " --param MINAMOUNT=1500" +
                             SqlSource("orders", query);
    const std::vector<std::string> ids =
        Psql("SELECT id FROM orders WHERE amount >= 1500 ORDER BY region, id");
    ASSERT_GT(ids.size(), 10u);
    ASSERT_LT(ids.size(), Psql("SELECT id FROM orders").size());
    const std::vector<std::string> sums = Psql("SELECT region, SUM(amount) FROM orders WHERE "
                                               "amount >= 1500 GROUP BY region ORDER BY region");
    std::vector<std::string> texts;
    for (const auto &[name, database] :
         {std::pair<std::string, std::string>{"postgresql", PgDatabase()},
          {"sqlite", " --database sqlite:sources.sqlite"}}) {
        SCOPED_TRACE(name);
        texts.push_back(RenderText(FDir, args + database, name + ".pdf"));
        EXPECT_NE(texts.back().find("Orders of at least 1500.00"), std::string::npos);
        EXPECT_EQ(PrintedOrderIds(texts.back()), ids);
        ExpectRegionTotals(texts.back(), sums);
    }
    ExpectSameText(texts[1], texts[0]);
}
