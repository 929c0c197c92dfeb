// Replays the saved fuzz inputs of the dBase expression engine.
#include "../../fuzz/data_index/xbase_parser_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qx {
namespace {

TEST(XBaseParserFuzzReplayTest, RegressionInputs) {
    const std::filesystem::path dir =
        std::filesystem::path(QX_SOURCE_DIR) / "fuzz/regressions/xbase_parser";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int replayed = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        EXPECT_NO_THROW(
            fuzz::RunParserInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

} // namespace
} // namespace qx
