// Where the programs' outputs land: refused targets stay as they were, a link is written
// through, and a failed or interrupted run leaves the previous PDF and no temporary behind.
#include "cli_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace qx::test_support;

void WriteText(const fs::path &path, const std::string &text) {
    std::ofstream(path) << text;
}

// The temporaries of ours in a folder.
std::vector<std::string> Temporaries(const fs::path &dir) {
    std::vector<std::string> found;
    for (const auto &entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp") != std::string::npos)
            found.push_back(name);
    }
    return found;
}

// What identifies a file system object and its content, to see that it was left alone.
struct TObjectState {
    dev_t Device = 0;
    ino_t Inode = 0;
    mode_t Mode = 0;
    std::string Content; // regular files only
    bool operator==(const TObjectState &) const = default;
};

TObjectState StateOf(const fs::path &path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return {st.st_dev, st.st_ino, st.st_mode, S_ISREG(st.st_mode) ? ReadFile(path) : ""};
}

void MakeSocket(const fs::path &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(CliOutput, RefusedTargetsAreLeftUntouched) {
    struct Case {
        const char *name;
        std::string output; // relative to the job folder
        void (*make)(const fs::path &target);
        std::string reason;
    } cases[] = {
        {"device", "/dev/null", nullptr, "Is a character device"},
        {"fifo", "out.pdf", [](const fs::path &p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
         "Is a FIFO"},
        {"directory", "out.pdf",
         [](const fs::path &p) {
             fs::create_directory(p);
             WriteText(p / "inside", "x");
         },
         "Is a directory"},
        {"socket", "out.pdf", MakeSocket, "Is a socket"},
        {"link_to_fifo", "link.pdf",
         [](const fs::path &p) {
             ASSERT_EQ(::mkfifo((p.parent_path() / "fifo").c_str(), 0644), 0);
             fs::create_symlink("fifo", p);
         },
         "Is a FIFO"},
        {"design", "data/test.json", nullptr, "Is one of the job's inputs (\"data/test.json\")"},
        {"table", "data/master.dbf", nullptr, "Is one of the job's inputs (\"data/master.dbf\")"},
        {"memo", "data/master.dbt", nullptr, "Is one of the job's inputs (\"data/master.dbt\")"},
        {"index", "data/master.mdx", [](const fs::path &p) { WriteText(p, "an index"); },
         "Is one of the job's inputs (\"data/master.mdx\")"},
        {"index_other_case", "data/DETAIL.NDX", [](const fs::path &p) { WriteText(p, "index"); },
         "Is one of the job's inputs (\"data/DETAIL.NDX\")"},
        {"font", "fonts/LiberationSans-Bold.ttf", nullptr,
         "Is one of the job's inputs (\"fonts/LiberationSans-Bold.ttf\")"},
        // The same file under another name: compared as files, not as names.
        {"hard_link_to_table", "copy.pdf",
         [](const fs::path &p) { fs::create_hard_link(p.parent_path() / "data/detail.dbf", p); },
         "Is one of the job's inputs (\"data/detail.dbf\")"},
        {"link_to_design", "link.pdf",
         [](const fs::path &p) { fs::create_symlink("data/test.json", p); },
         "Is one of the job's inputs (\"data/test.json\")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = MakeJobDir(std::string("refused_") + c.name);
        const fs::path target = c.output[0] == '/' ? fs::path(c.output) : dir / c.output;
        if (c.make != nullptr)
            c.make(target);
        const TObjectState before = StateOf(target);
        const TRun run = Cli(dir, "--output " + c.output);
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err,
                  "qxreport-cli: Cannot create file \"" + c.output + "\". " + c.reason + "\n");
        EXPECT_TRUE(StateOf(target) == before);
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
        // Also as the prepared-report dump.
        const TRun dump = Cli(dir, "--output fine.pdf --dump-prepared " + c.output);
        EXPECT_EQ(dump.Status, 1);
        EXPECT_NE(dump.Err.find(c.reason), std::string::npos) << dump.Err;
        EXPECT_TRUE(StateOf(target) == before);
        EXPECT_FALSE(fs::exists(dir / "fine.pdf"));
    }
}

TEST(CliOutput, ALinkIsWrittenThroughToItsTarget) {
    const fs::path dir = MakeJobDir("link");
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "archive");
    WriteText(dir / "archive" / "report.pdf", "previous");
    fs::create_symlink("../archive/report.pdf", dir / "out" / "report.pdf");
    fs::create_symlink("../archive/new.pdf", dir / "out" / "dangling.pdf");
    for (const char *link : {"out/report.pdf", "out/dangling.pdf"}) {
        SCOPED_TRACE(link);
        const TRun run = Cli(dir, std::string("--output ") + link);
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_TRUE(fs::is_symlink(dir / link));
    }
    EXPECT_EQ(fs::read_symlink(dir / "out" / "report.pdf"), "../archive/report.pdf");
    EXPECT_EQ(ReadFile(dir / "archive" / "report.pdf").rfind("%PDF-1.3", 0), 0u);
    EXPECT_EQ(ReadFile(dir / "archive" / "new.pdf").rfind("%PDF-1.3", 0), 0u);
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

// A file size limit makes writes fail with EFBIG, as a full disk fails them with ENOSPC.
std::string LimitedFileSize(const std::string &command) {
    return "trap '' XFSZ; ulimit -f 64; exec " + command;
}

TEST(CliOutput, AFailedWriteKeepsThePreviousPdfAndNamesIt) {
    const fs::path dir = MakeJobDir("write_fails");
    WriteText(dir / "report.pdf", "previous");
    const TRun run = Shell(LimitedFileSize(Quote(QX_CLI_PATH) + " --output report.pdf"), dir);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "qxreport-cli: Cannot write file \"report.pdf\". File too large\n");
    EXPECT_EQ(ReadFile(dir / "report.pdf"), "previous");
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
}

TEST(CliOutput, CreateErrorsNameTheOutput) {
    const fs::path dir = MakeJobDir("create_fails");
    const TRun run = Cli(dir, "--output missing/report.pdf");
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(
        run.Err,
        "qxreport-cli: Cannot create file \"missing/report.pdf\". No such file or directory\n");
}

// The sample tables with the master records repeated: a report of some hundred pages, long
// enough to be interrupted while it is written.
void GrowMasterTable(const fs::path &dir, int copies) {
    WriteText(dir / "grow.py", "import dbf, sys\n"
                               "t = dbf.Table('data/master.dbf')\n"
                               "t.open(dbf.READ_WRITE)\n"
                               "rows = [tuple(r) for r in t if not dbf.is_deleted(r)]\n"
                               "for i in range(int(sys.argv[1])):\n"
                               "    t.append(rows[i % len(rows)])\n"
                               "t.close()\n");
    const TRun grow = Shell("/usr/bin/python3 grow.py " + std::to_string(copies), dir);
    ASSERT_EQ(grow.Status, 0) << grow.Err;
}

TEST(CliOutput, ASignalWhileWritingRemovesTheTemporary) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const fs::path dir = MakeJobDir("signal_" + std::to_string(signal));
        GrowMasterTable(dir, 3000);
        WriteText(dir / "report.pdf", "previous");
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(dir.c_str()) != 0)
                ::_exit(127);
            ::execl(QX_CLI_PATH, QX_CLI_PATH, "--quiet", "--output", "report.pdf", nullptr);
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        const fs::path temporary = dir / (".report.pdf.qxreport-" + std::to_string(pid) + ".tmp");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        bool ended = false;
        while (!fs::exists(temporary) && std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!ended) {
            ::kill(pid, signal);
            ::waitpid(pid, &status, 0);
        }
        ASSERT_FALSE(ended) << "the run ended before its temporary appeared";
        // Ended by the signal itself, so the caller sees why.
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, signal);
        EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
        EXPECT_EQ(ReadFile(dir / "report.pdf"), "previous");
    }
}

} // namespace
