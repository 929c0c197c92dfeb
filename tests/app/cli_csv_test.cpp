// --table NAME=FILE.csv: CSV files written by Python's csv module, with and without their
// schema file, read back by the same module as the oracle.
#include "cli_jobs.h"

#include <gtest/gtest.h>

namespace qx::test_support {
namespace {

// people.csv with commas and quotes inside cells and an empty one, and semi.csv: the same rows
// with ';' as delimiter, for a schema file to name.
const char *const cWrite = R"(import csv
rows = [['ID', 'NAME', 'REGION', 'CREDIT'],
        [1, 'Alder, Sons', 'East', '150.5'], [2, 'The "Oak" Co', 'West', '90'],
        [3, 'Birch', 'East', ''], [4, 'Cedar', 'North', '120.25']]
with open('people.csv', 'w', newline='') as f:
    csv.writer(f).writerows(rows)
with open('semi.csv', 'w', newline='') as f:
    csv.writer(f, delimiter=';').writerows(rows)
)";

// NAME|REGION|CREDIT with two decimals (0.00 for an empty cell), from csv's reading.
const char *const cRead = R"(import csv, sys
with open(sys.argv[1], newline='') as f:
    rows = list(csv.DictReader(f, delimiter=sys.argv[2]))
for r in rows:
    print(r['NAME'], r['REGION'], '%.2f' % float(r['CREDIT'] or 0), sep='|')
)";

// Gives each test its own directory with the CSV files, the Python reader and a listing design.
// Tests run the program through Listing and compare the dumped rows with what PythonRows reads
// from the same file.
class CliCsv : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name keeps the tests' directories apart, so one test's schema or dump
        // cannot affect another.
        FDir = MakeJobDir(std::string("csv_") +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        WriteText(FDir / "write.py", cWrite);
        WriteText(FDir / "read.py", cRead);
        const TRun made = Shell("/usr/bin/python3 write.py", FDir);
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on
        // missing CSV files.
        ASSERT_EQ(made.Status, 0) << made.Err;
        // The columns and the two-decimal format must match what read.py prints: 150.5 is 150.50
        // on both sides and the empty credit 0.00.
        WriteText(FDir / "listing.json",
                  ListingDesign("people", {"[people.NAME]", "[people.REGION]",
                                           "[formatfloat('0.00', people.CREDIT)]"}));
    }
    std::vector<std::string> PythonRows(const std::string &file, const std::string &delimiter) {
        // Unquoted, the ';' delimiter would end the shell command.
        const TRun run =
            Shell("/usr/bin/python3 read.py " + file + " " + ShellQuote(delimiter), FDir);
        // Not ASSERT_EQ, which can only be used in functions returning void.
        EXPECT_EQ(run.Status, 0) << run.Err;
        return Lines(run.Out);
    }
    TRun Listing(const std::string &file, const std::string &more = "") {
        return Cli(FDir, "--design listing.json --table people=" + file +
                             " --output out.pdf --dump-prepared out.json " + more);
    }
    fs::path FDir;
};

// The comma in "Alder, Sons" and the quotes in the "Oak" name must stay inside their cells, giving
// rows such as "Alder, Sons|East|150.50".
TEST_F(CliCsv, RowsReadAsPythonsCsvModuleReadsThem) {
    const TRun run = Listing("people.csv");
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(PrintedRows(FDir / "out.json"), PythonRows("people.csv", ","));
    // The schema gives the delimiter; its types hold for the named fields.
    WriteText(FDir / "semi.csv.json",
              R"({"delimiter": ";", "fields": {"CREDIT": {"type": "float", "decimals": 2}}})");
    const TRun semi = Listing("semi.csv");
    // Must stop here on failure: semi.csv holds the same rows as people.csv, so the dump left by
    // the first run would satisfy the comparison below.
    ASSERT_EQ(semi.Status, 0) << semi.Err;
    EXPECT_EQ(PrintedRows(FDir / "out.json"), PythonRows("semi.csv", ";"));
}

TEST_F(CliCsv, TheCsvFileAndItsSchemaAreInputs) {
    WriteText(FDir / "semi.csv.json", R"({"delimiter": ";"})");
    // The command line names only semi.csv; its schema file is found by name and must be refused
    // as output all the same.
    for (const char *input : {"semi.csv", "semi.csv.json"}) {
        SCOPED_TRACE(input);
        const std::string before = ReadFile(FDir / input);
        const TRun run = Cli(FDir, std::string("--design listing.json --table people=semi.csv "
                                               "--output ") +
                                       input);
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, std::string("qxreport-cli: Cannot create file \"") + input +
                               "\". Is one of the job's inputs (\"" + input + "\")\n");
        // Shows that the refusal comes before the output is opened, which would have emptied the
        // input.
        EXPECT_EQ(ReadFile(FDir / input), before);
    }
}

TEST_F(CliCsv, BadRowsAndValuesNameTheSourceRowAndColumn) {
    struct Case {
        const char *content;
        const char *schema; // nullptr: none
        // Rows count from the header as row 1, so Birch, the second record, is in row 3. The
        // expected text is only the start of the message.
        const char *message;
    } cases[] = {
        {"NAME,REGION,CREDIT\nAlder,East,1\nBirch,West\n", nullptr,
         "people: File \"bad.csv\", row 3: 2 cells, but the header has 3"},
        {"NAME,REGION,CREDIT\nAlder,East,1\nBirch,West,lots\n",
         R"({"fields": {"CREDIT": {"type": "float"}}})",
         "people: File \"bad.csv\", row 3, column 3 (CREDIT): \"lots\" is not a number"},
        {"NAME,REGION,CREDIT\nAlder,East,1\n", R"({"fields": {"CREDIT": {"type": "int"}}})",
         "people: Schema file \"bad.csv.json\": field \"CREDIT\": unknown type \"int\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        WriteText(FDir / "bad.csv", c.content);
        // The cases share one directory, so a schema left by the previous case would apply to this
        // one. Removing a file that is not there is no error.
        fs::remove(FDir / "bad.csv.json");
        if (c.schema != nullptr)
            WriteText(FDir / "bad.csv.json", c.schema);
        const TRun run = Listing("bad.csv");
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err.rfind(std::string("qxreport-cli: ") + c.message, 0), 0u) << run.Err;
        EXPECT_TRUE(NoPdfIn(FDir));
        // No earlier run in this test succeeds, so a dump here could only come from a failed job.
        EXPECT_FALSE(fs::exists(FDir / "out.json"));
    }
    // A missing CSV file is a missing table, as for dBase tables.
    const TRun missing = Listing("gone.csv");
    // Unlike the bad rows above, the message is expected on standard output.
    EXPECT_EQ(missing.Status, 1);
    EXPECT_EQ(missing.Out, "Unable to find database file <gone.csv>!\n\n");
    EXPECT_TRUE(NoPdfIn(FDir));
}

TEST_F(CliCsv, ACsvMasterBindsItsSQLiteDetailQuery) {
    // Rows of different customers are interleaved, so the right items appear only if the query
    // filters by the current master. Customer 3 has none, which covers a master without details.
    WriteText(FDir / "orders.sql", "CREATE TABLE orders(customer INTEGER, item TEXT);\n"
                                   "INSERT INTO orders VALUES (4, 'Shelf'), (1, 'Desk'), "
                                   "(4, 'Rug'), (1, 'Lamp'), (2, 'Chair');\n");
    ASSERT_EQ(Shell("/usr/bin/sqlite3 orders.db < orders.sql", FDir).Status, 0);
    nlohmann::json masters = RowsBand("master", {"[master.NAME]"});
    // The detail design refers to its master by this name, and the dump is later searched by both
    // band names.
    masters["DataBand"]["Name"] = "Masters";
    nlohmann::json details = RowsBand("detail", {"[detail.item]"});
    details["DataBand"]["Name"] = "Details";
    details["DataBand"]["MasterBand"] = "Masters";
    WriteText(FDir / "md.json", Design({masters, details}));
    const TRun run = Cli(FDir, "--design md.json --table master=people.csv --database "
                               "sqlite:orders.db --sql 'detail=SELECT item FROM orders WHERE "
                               "customer = :master.ID ORDER BY rowid' --output out.pdf "
                               "--dump-prepared out.json");
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The oracle: the CSV's names by python, each with sqlite3's items for its ID.
    std::vector<std::string> expected;
    // The newline inside the -c argument is needed: Python does not accept a for statement after
    // "import csv;" on one line.
    const std::vector<std::string> ids = Lines(
        Shell("/usr/bin/python3 -c \"import csv\nfor r in csv.DictReader(open('people.csv')): "
              "print(r['ID'] + '|' + r['NAME'])\"",
              FDir)
            .Out);
    for (const std::string &line : ids) {
        // Splits at the first '|', which no name contains: "1|Alder, Sons" gives the ID 1 and the
        // name "Alder, Sons".
        const std::string id = line.substr(0, line.find('|'));
        expected.push_back("Masters:" + line.substr(line.find('|') + 1));
        for (const std::string &item :
             Lines(Shell("/usr/bin/sqlite3 orders.db 'SELECT item FROM orders WHERE customer = " +
                             id + " ORDER BY rowid'",
                         FDir)
                       .Out))
            expected.push_back("Details:" + item);
    }
    // Four masters and five items: two for customer 1, one for 2, none for 3, two for 4. The count
    // also catches an oracle that printed nothing.
    ASSERT_EQ(expected.size(), 9u);
    EXPECT_EQ(PrintedBands(FDir / "out.json", {"Masters", "Details"}), expected);
}

} // namespace
} // namespace qx::test_support
