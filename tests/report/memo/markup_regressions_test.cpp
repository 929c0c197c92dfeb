// Replays the kept fuzz inputs of the memo markup.
#include "../../../fuzz/report_markup/markup_input.h"

#include "core/stream.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qx {
namespace {

TEST(MarkupRegressions, ReplayKeptInputs) {
    const std::filesystem::path dir =
        std::filesystem::path(QX_SOURCE_DIR) / "fuzz" / "regressions" / "report_markup";
    int replayed = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().string());
        TMemoryStream input;
        input.LoadFromFile(entry.path().string());
        EXPECT_NO_THROW(RunMarkupInput(input.Bytes().data(), input.Bytes().size()));
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

} // namespace
} // namespace qx
