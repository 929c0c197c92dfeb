// The command-line program's conventions: exit statuses, where the engine's own lines go, and the
// progress line, which appears only on a terminal (a pseudo-terminal here).
#include "cli_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace qx::test_support;

void WriteText(const fs::path &path, const std::string &text) {
    std::ofstream(path) << text;
}

std::string Replaced(const std::string &text, const std::string &from, const std::string &to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.substr(0, at) + to + text.substr(at + from.size());
}

// The sample design with its check box condition broken: every record then raises an error in
// an expression, which the report prints and carries on.
void BreakCheckBoxExpression(const fs::path &dir) {
    const fs::path design = dir / "data" / "test.json";
    WriteText(design, Replaced(ReadFile(design), "\"Expression\": \"master.ACTIVE\"",
                               "\"Expression\": \"master.ACTIVE +* 1\""));
}

struct TTerminalRun {
    int Status = -1;
    std::string Terminal; // what the program wrote to its standard error, a pseudo-terminal
    std::string Out;
};

// Runs the program in dir with standard error on a pseudo-terminal and standard output in a file.
TTerminalRun RunOnTerminal(const fs::path &dir, const std::vector<std::string> &args) {
    const fs::path outFile = dir / "stdout.txt";
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::chdir(dir.c_str()) != 0)
            ::_exit(127);
        std::vector<char *> argv{const_cast<char *>(QX_CLI_PATH)};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(QX_CLI_PATH, argv.data());
        ::_exit(127);
    }
    TTerminalRun run;
    if (pid < 0) {
        ADD_FAILURE() << "forkpty failed";
        return run;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // EIO once the program has closed its side
        run.Terminal.append(buffer, size_t(n));
    }
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Out = ReadFile(outFile);
    return run;
}

TEST(CliConventions, ExitStatusTellsUsageErrorsFromFailedJobs) {
    struct Case {
        const char *name;
        std::string args;
        void (*prepare)(const fs::path &dir);
        int status;
        const char *err; // the whole of standard error, "" for none
    } cases[] = {
        {"success", "", nullptr, 0, ""},
        {"help", "--help", nullptr, 0, ""},
        {"unknown_option", "--bogus", nullptr, 2,
         "qxreport-cli: Unknown argument \"--bogus\" (see --help)\n"},
        {"missing_value", "--output", nullptr, 2, "qxreport-cli: Option --output needs a value\n"},
        {"bad_table_value", "--table master", nullptr, 2,
         "qxreport-cli: Option --table needs NAME=FILE, got \"master\"\n"},
        // Found while parsing, before the job could see that the table is missing.
        {"unknown_pdf_option", "--pdf-option poNoSuchThing",
         [](const fs::path &dir) { fs::remove(dir / "data" / "master.dbf"); }, 2,
         "qxreport-cli: Unknown PDF option \"poNoSuchThing\" (see --help)\n"},
        {"missing_table", "", [](const fs::path &dir) { fs::remove(dir / "data" / "detail.dbf"); },
         1, ""},
        {"bad_design", "", [](const fs::path &dir) { WriteText(dir / "data" / "test.json", "[]"); },
         1, "qxreport-cli: Invalid type cast\n"},
        {"refused_output", "--output data", nullptr, 1,
         "qxreport-cli: Cannot create file \"data\". Is a directory\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = MakeJobDir(std::string("status_") + c.name);
        if (c.prepare != nullptr)
            c.prepare(dir);
        const TRun run = Cli(dir, c.args);
        EXPECT_EQ(run.Status, c.status);
        EXPECT_EQ(run.Err, c.err);
        EXPECT_EQ(fs::exists(dir / "qxreport-cli.pdf"), c.status == 0 && c.args.empty());
    }
}

TEST(CliConventions, MissingTableMessageStaysOnStandardOutput) {
    const fs::path dir = MakeJobDir("status_missing_out");
    fs::remove(dir / "data" / "detail.dbf");
    const TRun run = Cli(dir);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "Unable to find database file <detail.dbf>!\n\n");
}

TEST(CliConventions, DeeplyNestedDesignIsRefusedByName) {
    const fs::path dir = MakeJobDir("deep_design");
    const int depth = 100000;
    // Deep inside a member the design reader copies: without a cap this overflows the stack.
    WriteText(dir / "deep.json",
              "{\"Report\":{\"Name\":" + std::string(depth, '[') + std::string(depth, ']') + "}}");
    const TRun run = Cli(dir, "--design deep.json");
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err,
              "qxreport-cli: Design file \"deep.json\" nests arrays or objects deeper than 512 "
              "levels\n");
}

TEST(CliConventions, TraceLinesOnlyWithTrace) {
    const fs::path dir = MakeJobDir("trace");
    const TRun quiet = Cli(dir);
    ASSERT_EQ(quiet.Status, 0) << quiet.Err;
    EXPECT_EQ(quiet.Out, "");
    const TRun traced = Cli(dir, "--trace");
    ASSERT_EQ(traced.Status, 0) << traced.Err;
    EXPECT_TRUE(
        std::regex_search(traced.Out, std::regex("^Aggregate RegionCredit \\(TRUE, rtGroup\\)")))
        << traced.Out;
    EXPECT_EQ(traced.Err, "");
}

TEST(CliConventions, ExpressionErrorsAreWarningsOnStandardError) {
    const fs::path dir = MakeJobDir("expression_warning");
    BreakCheckBoxExpression(dir);
    const TRun run = Cli(dir, "--trace");
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out.find("ERROR in expression"), std::string::npos);
    std::istringstream lines(run.Err);
    int warnings = 0;
    for (std::string line; std::getline(lines, line); ++warnings)
        EXPECT_EQ(line.rfind("qxreport-cli: warning: ERROR in expression: ", 0), 0u) << line;
    EXPECT_GE(warnings, 10); // one per master record at least
}

TEST(CliConventions, ProgressLineOnATerminalOnly) {
    const fs::path dir = MakeJobDir("progress");
    const TTerminalRun shown = RunOnTerminal(dir, {});
    ASSERT_EQ(shown.Status, 0) << shown.Terminal;
    // Rewritten in place: carriage return and clear to the end of the line, before each state;
    // the sample report runs two passes. The line ends once, when the job is done, with every
    // page laid out and written.
    const std::string rewrite = "\r\x1b[K";
    EXPECT_EQ(shown.Terminal.rfind(rewrite + "Laying out (pass 1 of 2): page 1", 0), 0u)
        << shown.Terminal;
    EXPECT_NE(shown.Terminal.find(rewrite + "Laying out (pass 2 of 2): page 1"), std::string::npos);
    EXPECT_TRUE(std::regex_search(
        shown.Terminal,
        std::regex("\r\x1b\\[KLaying out \\(pass 2 of 2\\): page (\\d+), writing: page \\1 of "
                   "\\1\r\n$")))
        << shown.Terminal;
    EXPECT_EQ(shown.Terminal.find('\n'), shown.Terminal.size() - 1);
    EXPECT_EQ(shown.Out, "");

    const TTerminalRun quiet = RunOnTerminal(dir, {"--quiet"});
    EXPECT_EQ(quiet.Status, 0);
    EXPECT_EQ(quiet.Terminal, "");

    const TRun piped = Cli(dir); // standard error is a file: no progress
    EXPECT_EQ(piped.Status, 0);
    EXPECT_EQ(piped.Err, "");
}

TEST(CliConventions, WarningClearsTheProgressLineFirst) {
    const fs::path dir = MakeJobDir("progress_warning");
    BreakCheckBoxExpression(dir);
    const TTerminalRun run = RunOnTerminal(dir, {});
    ASSERT_EQ(run.Status, 0) << run.Terminal;
    // Every warning starts on a cleared line, never after a progress text.
    std::istringstream lines(run.Terminal);
    int warnings = 0;
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("qxreport-cli: warning:");
        if (at == std::string::npos)
            continue;
        ++warnings;
        EXPECT_TRUE(at == 0 || (at >= 4 && line.compare(at - 4, 4, "\r\x1b[K") == 0)) << line;
    }
    EXPECT_GE(warnings, 10);
}

} // namespace
