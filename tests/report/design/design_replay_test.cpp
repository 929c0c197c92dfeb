// Replays the kept fuzz inputs of design loading, each of which must also write back stably.
#include "../../../fuzz/report_design/design_input.h"

#include "core/stream.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qx {
namespace {

TEST(DesignFuzzRegressions, KeptInputsLoadAndWriteBackStably) {
    const std::filesystem::path dir =
        std::filesystem::path(QX_SOURCE_DIR) / "fuzz" / "regressions" / "report_design";
    int replayed = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        SCOPED_TRACE(entry.path().string());
        TMemoryStream input;
        input.LoadFromFile(entry.path().string());
        EXPECT_NO_THROW(RunDesignInput(input.Bytes().data(), input.Bytes().size()));
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}

} // namespace
} // namespace qx
