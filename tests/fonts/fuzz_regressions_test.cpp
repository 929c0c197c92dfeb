// Replays the kept fuzz inputs of the TrueType reader and subsetter.
#include "../../fuzz/fonts/ttf_input.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace qx;

TEST(TTFFuzzRegressions, ReplayKeptInputs) {
    const std::filesystem::path dir =
        std::filesystem::path(QX_SOURCE_DIR) / "fuzz" / "regressions" / "ttf";
    int replayed = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().string());
        TMemoryStream input;
        input.LoadFromFile(entry.path().string());
        EXPECT_NO_THROW(RunTTFInput(input.Bytes().data(), input.Bytes().size()));
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}
