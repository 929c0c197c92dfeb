// The command-line program over the sample data, checked with independent tools: qpdf,
// poppler's pdfinfo/pdffonts/pdftotext, and python3-dbfread for the expected totals.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace qx::test_support;

// Builds a pdftotext command whose "-" sends the text to standard output. An empty range means the
// whole document; "-f 2 -l 2" limits it to page 2. Both strings go into the command as they are,
// so pdf must be a plain name without spaces. The exit status is dropped: a failed run shows up as
// text the caller cannot find.
std::string PdfText(const fs::path &dir, const std::string &pdf, const std::string &range = "") {
    return Shell("pdftotext " + range + " " + pdf + " -", dir).Out;
}

// Takes N from pdfinfo's "Pages:   N" line. Without such a line the result is -1, which fails the
// caller's check for at least two pages.
int PageCount(const fs::path &dir, const std::string &pdf) {
    // The match keeps iterators into this string, so it has to be a named variable that outlives
    // m.
    const std::string info = Shell("pdfinfo " + pdf, dir).Out;
    std::smatch m;
    return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

// Independent figures from the tables: "REGION<TAB>total" lines in table order, then the
// master names and the detail items in table order (deleted records skipped).
std::string ExpectedFromTables(const fs::path &dir) {
    // A dict keeps insertion order, so regions print in the order they first occur. "or 0.0"
    // counts an empty credit as zero, and the format gives 1234.5 as 1,234.50, the form the report
    // is searched for.
    const std::string script =
        "import dbfread\n"
        "totals = {}\n"
        "for r in dbfread.DBF('data/master.dbf'):\n"
        "    totals.setdefault(r['REGION'], 0.0)\n"
        "    totals[r['REGION']] += r['CREDIT'] or 0.0\n"
        "for k, v in totals.items(): print('TOTAL', k, '{:,.2f}'.format(v))\n"
        "print('GRAND', '{:,.2f}'.format(sum(totals.values())))\n"
        "for r in dbfread.DBF('data/master.dbf'): print('MASTER', r['NAME'])\n"
        "for r in dbfread.DBF('data/detail.dbf'): print('DETAIL', r['ITEM'])\n";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before Python opens it.
    std::ofstream(dir / "expected.py") << script;
    return Shell("/usr/bin/python3 expected.py", dir).Out;
}

// Keeps the order of the text and strips the prefix: with "TOTAL", the line "TOTAL East 1,234.50"
// gives "East 1,234.50". Searching backwards from position 0 can match only at the start of the
// line.
std::vector<std::string> LinesWith(const std::string &text, const std::string &prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix + " ", 0) == 0)
            lines.push_back(line.substr(prefix.size() + 1));
    return lines;
}

} // namespace

TEST(CliAcceptance, SampleReportIsAValidPdfWithEveryRecordAndTotal) {
    const fs::path dir = MakeJobDir("sample");
    const TRun run = Cli(dir);
    // Fatal, because all later steps read the PDF this run writes.
    ASSERT_EQ(run.Status, 0) << run.Err;
    ASSERT_TRUE(fs::exists(dir / "qxreport-cli.pdf"));

    const TRun check = Shell("qpdf --check qxreport-cli.pdf", dir);
    EXPECT_EQ(check.Status, 0) << check.Out << check.Err;
    const std::string info = Shell("pdfinfo qxreport-cli.pdf", dir).Out;
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    const std::string fonts = Shell("pdffonts qxreport-cli.pdf", dir).Out;
    EXPECT_NE(fonts.find("LiberationSans"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("LiberationSans-Bold"), std::string::npos) << fonts;

    const std::string text = PdfText(dir, "qxreport-cli.pdf");
    const std::string expected = ExpectedFromTables(dir);
    const std::vector<std::string> masters = LinesWith(expected, "MASTER");
    const std::vector<std::string> details = LinesWith(expected, "DETAIL");
    // The exact counts guard the loops below: if the script had failed and printed nothing, they
    // would run zero times and pass.
    ASSERT_EQ(masters.size(), 10u) << expected;
    ASSERT_EQ(details.size(), 4u);
    // Every master record, in order, each followed by all detail records.
    size_t at = 0;
    // The position carries over from one search to the next, so the names must come in this order.
    // The same four items are expected under each of the ten masters, 50 searches in all; starting
    // from the top each time would keep finding the first master's items.
    for (const std::string &master : masters) {
        SCOPED_TRACE(master);
        at = text.find(master, at);
        ASSERT_NE(at, std::string::npos);
        for (const std::string &detail : details) {
            SCOPED_TRACE(detail);
            at = text.find(detail, at);
            ASSERT_NE(at, std::string::npos);
        }
    }
    EXPECT_EQ(text.find("Removed Customer"), std::string::npos); // the deleted record
    for (const std::string &line : LinesWith(expected, "TOTAL")) {
        // The cut is at the first space, so a region has to be a single word: "East 1,234.50"
        // gives "East" and "1,234.50".
        const std::string region = line.substr(0, line.find(' '));
        const std::string total = line.substr(line.find(' ') + 1);
        EXPECT_NE(text.find("Credit in region " + region + ": " + total), std::string::npos)
            << line;
    }
    // Throws, and so fails the test, if the script printed no grand total. The same figure must
    // appear under two different labels.
    const std::string grand = LinesWith(expected, "GRAND").at(0);
    EXPECT_NE(text.find("Total credit: " + grand), std::string::npos) << grand;
    EXPECT_NE(text.find("Credit of all customers: " + grand), std::string::npos) << grand;

    const int pages = PageCount(dir, "qxreport-cli.pdf");
    // Two pages or more, so that the page number and the page count are seen to differ on at least
    // one page.
    ASSERT_GE(pages, 2);
    for (int p = 1; p <= pages; ++p) {
        // Extracting one page at a time ties each footer to its own page: of three pages, the
        // second must itself hold "Page 2 of 3".
        const std::string range = "-f " + std::to_string(p) + " -l " + std::to_string(p);
        EXPECT_NE(PdfText(dir, "qxreport-cli.pdf", range)
                      .find("Page " + std::to_string(p) + " of " + std::to_string(pages)),
                  std::string::npos)
            << "page " << p;
    }
}

TEST(CliAcceptance, SubsetFontsAndPreparedDump) {
    const fs::path dir = MakeJobDir("subset");
    const TRun run =
        Cli(dir, "--pdf-option poSubsetFont --output out.pdf --dump-prepared prepared.json");
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string fonts = Shell("pdffonts out.pdf", dir).Out;
    // A subset font's name in a PDF starts with a tag of six capitals and a plus sign, as in
    // ABCDEF+LiberationSans; a fully embedded font has none.
    EXPECT_TRUE(std::regex_search(fonts, std::regex("[A-Z]{6}\\+LiberationSans"))) << fonts;
    EXPECT_EQ(Shell("qpdf --check out.pdf", dir).Status, 0);
    const std::string dump = ReadFile(dir / "prepared.json");
    EXPECT_NE(dump.find("\"pages\""), std::string::npos);
    // No space after the colon: the search relies on the dump being compact JSON.
    EXPECT_NE(dump.find("\"source\":\"DataBandMaster\""), std::string::npos);
    EXPECT_NE(dump.find("Alder & Sons"), std::string::npos);
}

TEST(CliAcceptance, MissingTablePrintsTheMessageAndWritesNothing) {
    const fs::path dir = MakeJobDir("missing");
    fs::remove(dir / "data" / "master.dbf");
    const TRun run = Cli(dir);
    EXPECT_EQ(run.Status, 1);
    // The whole of standard output is compared, including the empty line after the message. The
    // other failures, tested below, report on standard error instead.
    EXPECT_EQ(run.Out, "Unable to find database file <master.dbf>!\n\n");
    EXPECT_FALSE(fs::exists(dir / "qxreport-cli.pdf"));
}

TEST(CliAcceptance, FailuresExitNonZeroWithTheirMessageAndLeaveNoPdf) {
    struct Case {
        const char *name;
        // A plain function pointer, so the lambdas capture nothing and must return exactly
        // std::string; a bare "" would make the conversion fail to compile.
        std::string (*prepare)(const fs::path &dir); // returns extra arguments
        const char *message;
    } cases[] = {
        {"not_json",
         [](const fs::path &dir) {
             std::ofstream(dir / "data" / "test.json") << "{ not json";
             return std::string();
         },
         "is not valid JSON"},
        {"unknown_element",
         [](const fs::path &dir) {
             std::ofstream(dir / "bad.json")
                 << R"({"Report":{"Pages":{"0":{"Children":{"0":{"Bogus":{}}}}}}})";
             return std::string("--design bad.json");
         },
         "Unable to find registered report element <Bogus>."},
        {"missing_font",
         [](const fs::path &dir) {
             // Read first: opening the same path for writing below empties the file.
             std::string design = ReadFile(dir / "data" / "test.json");
             design =
                 std::regex_replace(design, std::regex("LiberationSans-Bold"), "NoSuchFont-Bold");
             std::ofstream(dir / "data" / "test.json") << design;
             return std::string();
         },
         "NoSuchFont-Bold"},
        {"not_a_table",
         [](const fs::path &dir) {
             std::ofstream(dir / "data" / "detail.dbf") << "this is not a dBase table";
             return std::string();
         },
         "Invalid DBF file."},
        {"band_missing",
         [](const fs::path &dir) {
             std::string design = ReadFile(dir / "data" / "test.json");
             // The quotes in the pattern limit the renaming to whole strings; a longer string that
             // merely contains the name stays as it is.
             design = std::regex_replace(design, std::regex("\"DataBandDetail\""), "\"Details\"");
             std::ofstream(dir / "data" / "test.json") << design;
             return std::string();
         },
         "The report design has no band named \"DataBandDetail\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = MakeJobDir(c.name);
        // The argument is evaluated before the call, so the case's files are changed before the
        // program starts.
        const TRun run = Cli(dir, c.prepare(dir));
        EXPECT_EQ(run.Status, 1);
        EXPECT_FALSE(run.Err.empty());
        EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
        // Looks for a PDF of any name in the top level of the job directory, not just for the
        // default output.
        for (const auto &entry : fs::directory_iterator(dir))
            EXPECT_NE(entry.path().extension(), ".pdf") << entry.path();
        // The searched path includes the job directory's own, so that must not contain ".tmp"
        // either.
        for (const auto &entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
}
