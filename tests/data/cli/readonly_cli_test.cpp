// The command-line job over tables that may only be read: mode 0444 files, run as an
// unprivileged user (root ignores mode bits). The job must open them read-only.
#include "data/xbase_test_util.h"
#include "support/liberation_fonts.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace qx {
namespace {

using test::ReadFileBytes;
using test::TScratchDir;
namespace fs = std::filesystem;

std::map<std::string, TBytes> DataFiles(const fs::path &data) {
    std::map<std::string, TBytes> files;
    for (const auto &entry : fs::directory_iterator(data))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
    return files;
}

// A job folder that the unprivileged user can write into, holding read-only tables.
fs::path MakeReadOnlyJob(const TScratchDir &dir) {
    const fs::path job = fs::path(dir.Path()).parent_path();
    fs::copy(fs::path(QX_SOURCE_DIR) / "data", job / "data", fs::copy_options::recursive);
    fs::create_directories(job / "fonts");
    for (const auto &entry : fs::directory_iterator(qx::test::cLiberationFontDir))
        if (entry.path().filename().string().rfind("LiberationSans", 0) == 0)
            fs::copy(entry.path(), job / "fonts" / entry.path().filename());
    for (const auto &entry : fs::directory_iterator(job / "data"))
        if (entry.is_regular_file() && entry.path().extension() != ".json")
            fs::permissions(entry.path(),
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(job, fs::perms::all);
    fs::permissions(job.parent_path(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    return job;
}

// Runs the CLI in the job folder, as uid 65534 when this process is root.
int RunCli(const fs::path &job) {
    const std::string drop =
        geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string command =
        "cd '" + job.string() + "' && " + drop + "'" QX_CLI_PATH "' >stdout.txt 2>stderr.txt";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(ReadOnlyTablesCli, ReportIsWrittenAndTheTablesStayAsTheyWere) {
    TScratchDir dir;
    const fs::path job = MakeReadOnlyJob(dir);
    if (geteuid() == 0 &&
        std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true") != 0)
        GTEST_SKIP() << "cannot drop privileges to uid 65534";
    const auto before = DataFiles(job / "data");
    const int status = RunCli(job);
    const TBytes errors = ReadFileBytes((job / "stderr.txt").string());
    EXPECT_EQ(status, 0) << std::string(errors.begin(), errors.end());
    EXPECT_TRUE(fs::exists(job / "qxreport-cli.pdf"));
    EXPECT_EQ(DataFiles(job / "data"), before);
    for (const auto &entry : fs::directory_iterator(job / "data"))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
}

} // namespace
} // namespace qx
