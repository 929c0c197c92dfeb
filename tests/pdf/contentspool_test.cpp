// The content spool: what goes in comes back in pieces, the file has no name while it is used,
// and it is never created through a file or link that is already there.
#include "pdf/internal/contentspool.h"

#include "core/exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qx {
namespace {

namespace fs = std::filesystem;

fs::path ScratchFolder(const std::string &name) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("qx_spool_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(ContentSpool, GivesBackWhatWasAppendedAndLeavesNoFile) {
    const fs::path dir = ScratchFolder("roundtrip");
    const std::string name = (dir / "out.pdf.spool").string();
    TPDFContentSpool spool(name);
    EXPECT_FALSE(fs::exists(name));
    const std::string big(200000, 'x');
    const int64_t first = spool.Append("BT /F1 10 Tf ET");
    const int64_t second = spool.Append(big);
    TPDFOutput out;
    spool.CopyTo(second, int64_t(big.size()), out);
    spool.CopyTo(first + 3, 6, out);
    EXPECT_EQ(out.Buffer(), big + "/F1 10");
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(ContentSpool, RefusesANameThatIsAlreadyTaken) {
    const fs::path dir = ScratchFolder("taken");
    const fs::path victim = dir / "victim.txt";
    std::ofstream(victim) << "keep me";
    for (const bool asLink : {false, true}) {
        SCOPED_TRACE(asLink ? "link" : "file");
        const fs::path name = dir / (asLink ? "link.spool" : "victim.txt");
        if (asLink)
            fs::create_symlink(victim, name);
        EXPECT_THROW(TPDFContentSpool spool(name.string()), EFCreateError);
        std::ifstream in(victim);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
        EXPECT_TRUE(fs::exists(name));
    }
}

} // namespace
} // namespace qx
