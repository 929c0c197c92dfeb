// Replays the saved fuzz inputs of the table and memo readers.
#include "../../fuzz/data/xbase_memo_input.h"
#include "../../fuzz/data/xbase_table_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qx {
namespace {

void Replay(const char *target, void (*run)(const uint8_t *, size_t)) {
    const std::filesystem::path dir =
        std::filesystem::path(QX_SOURCE_DIR) / "fuzz/regressions" / target;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int replayed = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        EXPECT_NO_THROW(run(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

TEST(XBaseFuzzReplay, TableInputs) {
    Replay("xbase_table", fuzz::RunTableInput);
}
TEST(XBaseFuzzReplay, MemoInputs) {
    Replay("xbase_memo", fuzz::RunMemoInput);
}

} // namespace
} // namespace qx
