// The README's walk-through design, run as the README runs it: over the bundled customer table
// under the source name it binds, with the page count in the footer.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace qx::test_support {
namespace {

std::vector<std::string> NonEmptyLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find_first_not_of(" \f") != std::string::npos)
            lines.push_back(line.substr(line.find_first_not_of(" \f")));
    return lines;
}

TEST(ExampleDesign, ListsEveryCustomerUnderTheTitleWithThePageCount) {
    const fs::path dir = MakeJobDir("example_design");
    const TRun run =
        Cli(dir, "--design data/examples/listing.json --table customers=data/master.dbf"
                 " --output listing.pdf");
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(Shell("qpdf --check listing.pdf", dir).Status, 0);

    const std::string names =
        Shell("/usr/bin/python3 -c \"import dbfread\n"
              "for r in dbfread.DBF('data/master.dbf'): print(r['NAME'] + '|' + r['REGION'])\"",
              dir)
            .Out;
    std::vector<std::string> expected{"Our customers"};
    for (const std::string &line : NonEmptyLines(names)) {
        const size_t bar = line.find('|');
        expected.push_back(line.substr(0, bar));
        expected.push_back(line.substr(bar + 1));
    }
    expected.push_back("Page 1 of 1");
    EXPECT_EQ(NonEmptyLines(Shell("pdftotext listing.pdf -", dir).Out), expected);
}

} // namespace
} // namespace qx::test_support
