// --index and --filter over a dBase table written by python3-dbf, with a production index made
// by the tests' own index builder. The expected orders and selections come from dbfread's
// reading of the same table.
#include "cli_jobs.h"
#include "core/strutils.h"
#include "data/xbase_index_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <tuple>

namespace qx::test_support {
namespace {

using xbasetest::IndexBuilder;

// ID is the record's physical number; record 3 is deleted, Bates has no credit.
const char *const cMakeTable = R"(import dbf
t = dbf.Table('people.dbf', 'id N(3,0); name C(10); region C(8); credit N(8,2)', dbf_type='db3')
t.open(dbf.READ_WRITE)
for row in [(1, 'Clark', 'East', 150), (2, 'Adams', 'West', 90), (3, 'Evans', 'East', 300),
            (4, 'Baker', 'North', 120), (5, 'Young', 'East', 80), (6, 'Bates', 'East', None),
            (7, 'Moore', 'West', 500), (8, 'Allen', 'East', 101), (9, 'Baird', 'North', 100)]:
    t.append(row)
with t[2] as r:
    dbf.delete(r)
t.close()
with open('people.dbf', 'r+b') as f:  # the table owns a production index
    f.seek(28)
    f.write(b'\x01')
)";

// Every record in physical order as ID|NAME|REGION|DELETED, field widths first.
const char *const cReadTable = R"(import dbfread
t = dbfread.DBF('people.dbf', load=True)
print('WIDTHS', *[f.length for f in t.fields])
rows = [(r, 0) for r in t.records] + [(r, 1) for r in t.deleted]
for r, deleted in sorted(rows, key=lambda x: x[0]['ID']):
    print(r['ID'], r['NAME'], r['REGION'], deleted, sep='|')
)";

// The NAMEs of the live records for which the Python condition on r holds, in the order of
// the key field (ties by record number) or in physical order without one.
const char *const cExpected = R"(import dbfread, sys
t = dbfread.DBF('people.dbf')
widths = {f.name: f.length for f in t.fields}
rows = [r for r in t if eval(sys.argv[2])]
if sys.argv[1] != '-':
    rows.sort(key=lambda r: (r[sys.argv[1]].ljust(widths[sys.argv[1]]), r['ID']))
for r in rows:
    print(r['NAME'])
)";

// RecNo is the physical record number an index entry points to; it is taken from ID, which the
// table script keeps equal to it. Values is keyed by field name.
struct TRecord {
    uint32_t RecNo;
    std::map<std::string, std::string> Values;
};

// Empty parts between separators are kept, but one after the last separator is dropped: "a||b"
// gives three parts, "a|" one. The reader script puts the deleted flag last, which is not empty,
// so an empty name or region still leaves four cells.
std::vector<std::string> Split(const std::string &line, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// A tag over one character field, its entries in key order as an index holds them.
void AddTag(IndexBuilder &b, const std::string &field, int width,
            const std::vector<TRecord> &records) {
    std::vector<std::pair<uint32_t, std::string>> entries;
    for (const TRecord &r : records) {
        // dbfread strips the trailing spaces, while index keys have the full field width, so
        // "Clark" is padded to ten characters.
        std::string key = r.Values.at(field);
        key.resize(size_t(width), ' ');
        entries.emplace_back(r.RecNo, key);
    }
    // Sorts by key, then by record number. The pairs' own order would compare record numbers
    // first. The second step matters for REGION, where records 1, 3, 5, 6 and 8 all have the key
    // East.
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return std::tie(a.second, a.first) < std::tie(b.second, b.first);
    });
    // All entries go into one leaf that is also the root, so this suits only a table small enough
    // for a single leaf.
    IndexBuilder::Tag tag = b.AddTag(field, field, width);
    b.SetRoot(tag, b.Leaf(tag, entries));
}

// SetUp makes the table without its index; WriteIndex adds that on request, because one failure
// case needs the table alone. Expected asks Python for the names a run should print, and Listing
// does the run.
class CliIndexFilter : public ::testing::Test {
protected:
    void SetUp() override {
        FDir = MakeJobDir(std::string("index_") +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        WriteText(FDir / "make.py", cMakeTable);
        WriteText(FDir / "read.py", cReadTable);
        WriteText(FDir / "expected.py", cExpected);
        const TRun made = Shell("/usr/bin/python3 make.py", FDir);
        ASSERT_EQ(made.Status, 0) << made.Err;
        // The name alone identifies a record here, since no two records share one.
        WriteText(FDir / "listing.json", ListingDesign("people", {"[people.NAME]"}));
    }

    // The production index with the tags NAME and REGION, from dbfread's reading.
    void WriteIndex() {
        const TRun read = Shell("/usr/bin/python3 read.py", FDir);
        ASSERT_EQ(read.Status, 0) << read.Err;
        const std::vector<std::string> lines = Lines(read.Out);
        ASSERT_GT(lines.size(), 1u);
        // The first line reads "WIDTHS 3 10 8 8", so index 0 is the word itself, 2 the width of
        // NAME and 3 that of REGION.
        const std::vector<std::string> widths = Split(lines[0], ' ');
        std::vector<TRecord> records;
        for (size_t i = 1; i < lines.size(); ++i) {
            const std::vector<std::string> cells = Split(lines[i], '|');
            ASSERT_EQ(cells.size(), 4u) << lines[i];
            // The deleted flag in the last cell is not used: record 3 gets its index entries like
            // the others, and the program has to skip it when it follows the index.
            records.push_back(TRecord{uint32_t(std::stoul(cells[0])),
                                      {{"NAME", cells[1]}, {"REGION", cells[2]}}});
        }
        const std::string table = ReadFile(FDir / "people.dbf");
        // The header byte is a plain char, possibly negative; the cast restores its value from 0
        // to 255.
        IndexBuilder b(true, 2, uint8_t(table.at(29))); // the table's language driver
        AddTag(b, "NAME", std::stoi(widths.at(2)), records);
        AddTag(b, "REGION", std::stoi(widths.at(3)), records);
        // Has the table's base name, as a production index does. The string is built from
        // iterators because the bytes may include zeros.
        WriteText(FDir / "people.mdx", std::string(b.Bytes.begin(), b.Bytes.end()));
    }

    // keyField is a field name in capitals, or "-" for physical order. The condition is evaluated
    // in Python with r as the record, and is quoted because it holds spaces and quotes.
    std::vector<std::string> Expected(const std::string &keyField, const std::string &condition) {
        const TRun run =
            Shell("/usr/bin/python3 expected.py " + keyField + " " + ShellQuote(condition), FDir);
        EXPECT_EQ(run.Status, 0) << run.Err;
        return Lines(run.Out);
    }

    // The options come last, so a case can add further tables, filters and indexes to the fixed
    // people.dbf job.
    TRun Listing(const std::string &options) {
        return Cli(FDir, "--design listing.json --table people=people.dbf --output out.pdf "
                         "--dump-prepared out.json " +
                             options);
    }

    fs::path FDir;
};

TEST_F(CliIndexFilter, IndexTagsGiveTheKeyOrder) {
    WriteIndex();
    // The second tag is in lower case to show that case does not matter to the option. Python's
    // field names are exact, so the oracle gets it in capitals. By REGION the order is Clark,
    // Young, Bates, Allen (East), Baker, Baird (North), Adams, Moore (West).
    for (const char *tag : {"NAME", "region"}) {
        SCOPED_TRACE(tag);
        const TRun run = Listing(std::string("--index people=") + tag);
        ASSERT_EQ(run.Status, 0) << run.Err;
        const std::vector<std::string> expected = Expected(UpperCase(tag), "True");
        // Nine records less the deleted Evans.
        ASSERT_EQ(expected.size(), 8u);
        EXPECT_EQ(PrintedRows(FDir / "out.json"), expected);
    }
    // Without --index the physical order, which differs from both.
    ASSERT_EQ(Listing("").Status, 0);
    EXPECT_EQ(PrintedRows(FDir / "out.json"), Expected("-", "True"));
    // Checks the data rather than the program: if physical and key order were equal, the
    // comparisons above would prove nothing. The first starts with Clark, the second with Adams.
    EXPECT_NE(PrintedRows(FDir / "out.json"), Expected("NAME", "True"));
}

TEST_F(CliIndexFilter, FiltersKeepTheRecordsForWhichTheExpressionHolds) {
    WriteIndex();
    struct Case {
        // An empty credit counts as zero: the first filter leaves only Clark and Allen, while
        // "credit <= 100" in the second also takes in Bates, who has none.
        const char *filter;
        const char *python; // the same condition on dbfread's record r
        // Names the key field for Expected as well as the tag for --index, so both sides sort
        // alike. In the last case the ".OR." in quotes must stay text; the selection is Adams,
        // Baker, Clark, Moore.
        const char *tag;    // "-": physical order
    } cases[] = {
        {"REGION = 'East' AND CREDIT > 100", "r['REGION'] == 'East' and (r['CREDIT'] or 0) > 100",
         "-"},
        {"credit <= 100 or region = 'North'", "(r['CREDIT'] or 0) <= 100 or r['REGION'] == 'North'",
         "-"},
        {"NAME = 'Ba*'", "r['NAME'].startswith('Ba')", "NAME"},
        {"NOT (REGION = 'East')", "r['REGION'] != 'East'", "REGION"},
        {"UPPER(NAME) = 'MOORE'", "r['NAME'].upper() == 'MOORE'", "-"},
        {"CREDIT > 1000", "False", "-"},
        // dBase's dotted operators, outside string constants only.
        {"REGION = 'East' .AND. CREDIT > 100", "r['REGION'] == 'East' and (r['CREDIT'] or 0) > 100",
         "-"},
        {".not. NAME = '.OR.' .and. (REGION = 'West'.Or.CREDIT>=120)",
         "r['REGION'] == 'West' or (r['CREDIT'] or 0) >= 120", "NAME"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filter);
        const std::string index = c.tag[0] == '-' ? "" : std::string(" --index people=") + c.tag;
        // Quoted because the filters contain quotes, parentheses, '*' and '>', which the shell
        // would act on.
        const TRun run =
            Listing("--filter " + ShellQuote(std::string("people=") + c.filter) + index);
        // Holds for the filter that selects nothing, too: an empty listing is a success.
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(PrintedRows(FDir / "out.json"), Expected(c.tag, c.python));
    }
}

TEST_F(CliIndexFilter, WhereTheTableWouldFallBackQuietlyTheJobFails) {
    struct Case {
        // The name ends at the first '=': "people=CITY = 1" filters by "CITY = 1", and
        // "people=NAME" by the bare field NAME, which is no condition.
        const char *options;
        bool withIndex;
        const char *message;
    } cases[] = {
        {"--index people=CITY", true, "Unknown index tag \"CITY\" for table people"},
        {"--index people=NAME", false, "Table people has no production index"},
        {"--filter 'people=CITY = 1'", true,
         "Bad filter for table people: Index based on unknown field \"CITY\"."},
        {"--filter 'people=NAME REGION'", true,
         "Bad filter for table people: Missing operator between 'NAME' and 'REGION'"},
        {"--filter 'people=SUBSTR(NAME, 2)'", true,
         "Bad filter for table people: Function or operand has too few arguments"},
        {"--filter people=NAME", true,
         "Bad filter for table people: the expression is not a condition"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        // Both branches are needed because the cases share a directory: the index written for the
        // first case would otherwise still be there for the second. The table's header goes on
        // claiming an index even when the file is gone.
        if (c.withIndex)
            WriteIndex();
        else
            fs::remove(FDir / "people.mdx");
        const TRun run = Listing(c.options);
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, std::string("qxreport-cli: ") + c.message + "\n");
        EXPECT_TRUE(NoPdfIn(FDir));
        // No run in this test succeeds, so a dump here would come from a job that failed.
        EXPECT_FALSE(fs::exists(FDir / "out.json"));
    }
}

TEST_F(CliIndexFilter, IndexAndFilterNameADBaseSource) {
    // Gives the job a source that exists but is no dBase table, which must be refused just like
    // the unknown name "nobody".
    WriteText(FDir / "people.csv", "NAME\nAdams\n");
    struct Case {
        const char *options;
        // The third case repeats the table in different case: source names match regardless of
        // case, and the message quotes the later spelling.
        const char *message;
    } cases[] = {
        {"--index nobody=NAME", "Option --index names nobody, which is no dBase table of the job"},
        {"--table rows=people.csv --filter rows=NAME",
         "Option --filter names rows, which is no dBase table of the job"},
        {"--index people=NAME --index PEOPLE=REGION", "Option --index is given twice for PEOPLE"},
        {"--filter people", "Option --filter needs NAME=EXPR, got \"people\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.options);
        const TRun run = Listing(c.options);
        // Status 2 marks a usage error, while the bad tags and filters in the previous test end
        // with 1.
        EXPECT_EQ(run.Status, 2);
        EXPECT_EQ(run.Err, std::string("qxreport-cli: ") + c.message + "\n");
    }
    // The default tables are dBase sources too.
    const TRun run = Cli(FDir, "--filter \"master=REGION = 'East'\" --output out.pdf");
    EXPECT_EQ(run.Status, 0) << run.Err;
}

} // namespace
} // namespace qx::test_support
