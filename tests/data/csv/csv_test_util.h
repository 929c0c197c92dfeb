// Shared by the CSV dataset tests: a scratch folder for inline files and the generated fixtures.
#pragma once

#include <string>

namespace qx::test {

class CsvScratchDir {
public:
    CsvScratchDir();
    ~CsvScratchDir();
    CsvScratchDir(const CsvScratchDir &) = delete;
    CsvScratchDir &operator=(const CsvScratchDir &) = delete;
    // Writes text as the file name in the folder and returns its path.
    std::string Write(const std::string &name, const std::string &text) const;
    std::string PathOf(const std::string &name) const { return FPath + name; }

private:
    std::string FPath; // with the trailing '/'
};

// A file written by tests/fixtures/make_csv.py.
std::string CsvFixture(const std::string &name);

} // namespace qx::test
