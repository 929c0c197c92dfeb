// The output file on its own: the temporary beside the target, exclusive creation, stale
// temporaries of killed runs, and the messages of a failed write.
#include "app/outputfile.h"

#include "core/exception.h"
#include "core/stream.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

namespace qx {
namespace {

namespace fs = std::filesystem;

fs::path ScratchDir(const std::string &name) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("qx_outputfile_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string ReadText(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const fs::path &path, const std::string &text) {
    std::ofstream(path) << text;
}

std::vector<std::string> Entries(const fs::path &dir) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The id of a process that has ended.
long DeadPid() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return long(child);
}

TEST(OutputFile, WritesBesideTheTargetAndRenamesWhenComplete) {
    const fs::path dir = ScratchDir("rename");
    const std::string target = (dir / "report.pdf").string();
    WriteText(target, "previous");
    ::chmod(target.c_str(), 0640);
    TOutputFile output(target);
    std::string seen;
    output.Write([&](const std::string &temporary) {
        seen = temporary;
        // Ours, empty, beside the target; the target is still the previous file.
        EXPECT_EQ(fs::file_size(temporary), 0u);
        EXPECT_EQ(ReadText(target), "previous");
        WriteText(temporary, "new");
    });
    EXPECT_EQ(seen,
              (dir / (".report.pdf.qxreport-" + std::to_string(::getpid()) + ".tmp")).string());
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"report.pdf"});
}

TEST(OutputFile, FailedWriteKeepsThePreviousFileAndNamesTheOutput) {
    struct Case {
        const char *name;
        void (*fail)();
        const char *message;
    } cases[] = {
        {"no_space", [] { throw EStreamWriteError(ENOSPC); },
         "Cannot write file \"report.pdf\". No space left on device"},
        {"no_errno", [] { throw EStreamWriteError(0); },
         "Cannot write file \"report.pdf\". Stream write error"},
        {"other_error", [] { throw EConvertError("not a number"); }, "not a number"},
    };
    const fs::path dir = ScratchDir("failed");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir); // the output named as the user gives it, relative
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteText("report.pdf", "previous");
        TOutputFile output("report.pdf");
        try {
            output.Write([&](const std::string &temporary) {
                WriteText(temporary, "half a PD");
                c.fail();
            });
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(ReadText("report.pdf"), "previous");
        EXPECT_EQ(Entries("."), std::vector<std::string>{"report.pdf"});
    }
    fs::current_path(cwd);
}

TEST(OutputFile, TemporaryIsCreatedExclusively) {
    const fs::path dir = ScratchDir("exclusive");
    const fs::path victim = dir / "victim";
    WriteText(victim, "keep");
    // Someone else's link at our temporary's name is neither followed nor removed.
    const fs::path planted = OutputTemporaryName((dir / "out.pdf").string(), long(::getpid()));
    fs::create_symlink(victim, planted);
    TOutputFile output((dir / "out.pdf").string());
    EXPECT_THROW_MSG(output.Write([](const std::string &) { ADD_FAILURE() << "written"; }),
                     EFCreateError,
                     "Cannot create file \"" + (dir / "out.pdf").string() + "\". File exists");
    EXPECT_EQ(ReadText(victim), "keep");
    EXPECT_TRUE(fs::is_symlink(planted));
    EXPECT_FALSE(fs::exists(dir / "out.pdf"));
}

TEST(OutputFile, StaleTemporariesOfOurRunsAreRemoved) {
    const fs::path dir = ScratchDir("stale");
    const std::string target = (dir / "report.pdf").string();
    const long dead = DeadPid();
    struct Case {
        std::string name;
        bool old; // last written in 2000, before any running process started
        bool removed;
    } cases[] = {
        {".report.pdf.qxreport-" + std::to_string(dead) + ".tmp", false, true}, // process gone
        // A file made from a temporary's name, such as a spool beside it.
        {".report.pdf.qxreport-" + std::to_string(dead) + ".tmp.spool", false, true},
        // The id is in use, by a process started after the file was written: reused.
        {".report.pdf.qxreport-1.tmp", true, true},
        // A live run, started before it wrote the file.
        {".report.pdf.qxreport-" + std::to_string(::getppid()) + ".tmp", false, false},
        // Not ours, or not this target's.
        {".other.pdf.qxreport-" + std::to_string(dead) + ".tmp", false, false},
        {"report.pdf." + std::to_string(dead) + ".tmp", false, false},
        {".report.pdf.qxreport-x" + std::to_string(dead) + ".tmp", true, false},
    };
    for (const Case &c : cases) {
        WriteText(dir / c.name, "left over");
        if (c.old) {
            const utimbuf y2000{946684800, 946684800};
            ::utime((dir / c.name).c_str(), &y2000);
        }
    }
    TOutputFile output(target);
    output.Write([](const std::string &temporary) { WriteText(temporary, "new"); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fs::exists(dir / c.name), !c.removed);
    }
}

TEST(OutputFile, AnOutputIsNotAlsoAnotherOutput) {
    const fs::path dir = ScratchDir("twice");
    const TOutputFile pdf((dir / "a.json").string());
    const TOutputFile dump((dir / "." / "a.json").string());
    EXPECT_THROW_MSG(dump.RefuseSameTarget(pdf), EFCreateError,
                     "Cannot create file \"" + (dir / "." / "a.json").string() +
                         "\". Is also the output \"" + (dir / "a.json").string() + "\"");
}

} // namespace
} // namespace qx
