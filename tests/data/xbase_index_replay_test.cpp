// Replays the saved fuzz inputs of the index reader.
#include "../../fuzz/data_index/xbase_mdx_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qx {
namespace {

TEST(XBaseIndexFuzzReplayTest, RegressionInputs) {
    const std::filesystem::path dir =
        std::filesystem::path(QX_SOURCE_DIR) / "fuzz/regressions/xbase_mdx";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int replayed = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        EXPECT_NO_THROW(
            fuzz::RunMdxInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

} // namespace
} // namespace qx
