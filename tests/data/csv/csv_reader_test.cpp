// The record splitter on inline text: quoting, line ends, rows, and records that cross the
// read buffer.
#include "data/csv/csvreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qx {
namespace {

// Records and Rows run in parallel: Rows[i] is the file row on which Records[i] starts.
struct TSplit {
    std::vector<std::vector<std::string>> Records;
    std::vector<int64_t> Rows;
};

// Reads the text to its end and collects the result. The cells are copied into strings because the
// same record object is filled anew by each ReadRecord. A syntax error is not caught here and
// reaches the caller, which loses the records read before it.
TSplit Split(const std::string &text, char delimiter = ',') {
    TMemoryStream stream(TBytes(text.begin(), text.end()));
    TCSVReader reader(stream, delimiter);
    TCSVRecord record;
    TSplit split;
    while (reader.ReadRecord(record)) {
        std::vector<std::string> cells;
        for (int i = 0; i < record.Count(); ++i)
            cells.emplace_back(record.Cell(i));
        split.Records.push_back(cells);
        split.Rows.push_back(record.Row);
    }
    return split;
}

using Records = std::vector<std::vector<std::string>>;

// In the case with line breaks inside quotes, the quoted cell starts on row 2 and holds two
// breaks, CR LF counting as one, so it covers rows 2 to 4 and "next" is on row 5. In the case with
// empty lines, rows 2, 3 and 4 end in LF, CR LF and a lone CR, which puts "b" on row 5.
TEST(CSVReader, SplitsRecordsAndCells) {
    const struct {
        const char *Name;
        std::string Text;
        char Delimiter;
        Records Expected;
        std::vector<int64_t> Rows;
    } cases[] = {
        {"LF", "a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"CR LF, no final line end", "a,b\r\n1,2", ',', {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"lone CR", "a,b\r1,2\r", ',', {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"quoted delimiter and doubled quotes",
         "\"x,y\",\"say \"\"hi\"\"\"\n",
         ',',
         {{"x,y", "say \"hi\""}},
         {1}},
        {"line breaks inside quotes count as rows",
         "h\n\"one\r\ntwo\nthree\"\nnext\n",
         ',',
         {{"h"}, {"one\r\ntwo\nthree"}, {"next"}},
         {1, 2, 5}},
        {"empty cells and a trailing delimiter", ",a,,\n", ',', {{"", "a", "", ""}}, {1}},
        {"quoted empty cell", "\"\",x\n", ',', {{"", "x"}}, {1}},
        {"empty lines are skipped but counted", "a\n\n\r\n\rb\n", ',', {{"a"}, {"b"}}, {1, 5}},
        {"byte order mark", "\xEF\xBB\xBFid,n\n1,2\n", ',', {{"id", "n"}, {"1", "2"}}, {1, 2}},
        {"a quote inside an unquoted cell is literal",
         "5\" disk,x\n",
         ',',
         {{"5\" disk", "x"}},
         {1}},
        {"semicolon; commas are text", "a;b,c\n", ';', {{"a", "b,c"}}, {1}},
        {"tab", "a\tb c\n", '\t', {{"a", "b c"}}, {1}},
        {"only a delimiter", ",\n", ',', {{"", ""}}, {1}},
        {"nothing", "", ',', {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TSplit split = Split(c.Text, c.Delimiter);
        EXPECT_EQ(split.Records, c.Expected);
        EXPECT_EQ(split.Rows, c.Rows);
    }
}

// The row named is the one where the record starts, not where the fault is found: in the last case
// the stray space is on row 3, but the record began on row 2.
TEST(CSVReader, MalformedRecordsNameTheirRow) {
    const struct {
        std::string Text;
        int64_t Row;
        const char *Reason;
    } cases[] = {
        {"a\nb\n\"open\nnever closed\n", 3, "unterminated quoted cell"},
        {"a\n\"x\"y,1\n", 2, "character \"y\" after a closing quote"},
        {"a,\"two\nlines\" z\n", 2, "character \" \" after a closing quote"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        try {
            Split(c.Text);
            ADD_FAILURE() << "no error";
        } catch (const ECSVSyntaxError &e) {
            EXPECT_EQ(e.Row(), c.Row);
            EXPECT_EQ(e.Reason(), c.Reason);
        }
    }
}

// The buffer holds 256 KiB: cells far longer than it, and quotes, doubled quotes and CR LF
// pairs split by its end, come out whole.
TEST(CSVReader, RecordsLongerThanTheBuffer) {
    const std::string longCell(700 * 1024, 'x');
    // The cell alternates CR LF with doubled quotes and ends in a doubled one, so three quotes
    // stand in a row before the final line break. The reader must take the first two as text and
    // the third as the end.
    std::string quoted;
    for (int i = 0; i < 100000; ++i)
        quoted += i % 2 ? "\"\"" : "\r\n";
    // Line breaks inside quotes are kept as they are, while each doubled quote becomes a single
    // one.
    std::string expectedQuoted;
    for (int i = 0; i < 100000; ++i)
        expectedQuoted += i % 2 ? "\"" : "\r\n";
    const std::string text = "a,b\r\n" + longCell + ",\"" + quoted + "\"\r\nlast,1\r\n";
    const TSplit split = Split(text);
    // Asserted, since the lines below index the second and third record.
    ASSERT_EQ(split.Records.size(), 3u);
    EXPECT_EQ(split.Records[1], (std::vector<std::string>{longCell, expectedQuoted}));
    EXPECT_EQ(split.Records[2], (std::vector<std::string>{"last", "1"}));
    // The long record starts on row 2 and has 50,000 line breaks inside its quotes, so the record
    // after it starts at 2 + 50000 + 1.
    EXPECT_EQ(split.Rows[2], 3 + 50000);
}

} // namespace
} // namespace qx
