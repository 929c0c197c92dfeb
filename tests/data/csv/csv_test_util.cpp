#include "data/csv/csv_test_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qx::test {

CsvScratchDir::CsvScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qx_csv_XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        ADD_FAILURE() << "cannot create a scratch folder";
    FPath = pattern + "/";
}

CsvScratchDir::~CsvScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
}

std::string CsvScratchDir::Write(const std::string &name, const std::string &text) const {
    const std::string path = FPath + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
    return path;
}

std::string CsvFixture(const std::string &name) {
    return std::string(QX_CSV_FIXTURES) + "/" + name;
}

} // namespace qx::test
