// The command-line program as a process, for the tests of its behaviour: a scratch job folder
// with the sample data and fonts, and runs of the program in it through the shell.
#pragma once

#include "support/liberation_fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace qx::test_support {

namespace fs = std::filesystem;

struct TRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

inline std::string ReadFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string Quote(const std::string &s) {
    return "'" + s + "'";
}

inline TRun Shell(const std::string &command, const fs::path &dir) {
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const std::string full = "cd " + Quote(dir.string()) + " && " + command + " >" +
                             Quote(out.string()) + " 2>" + Quote(err.string());
    TRun run;
    const int raw = std::system(full.c_str());
    run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.Out = ReadFile(out);
    run.Err = ReadFile(err);
    return run;
}

// A scratch job folder: the sample data and the Liberation Sans fonts.
inline fs::path MakeJobDir(const std::string &name) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("qx_cli_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "fonts");
    fs::copy(fs::path(QX_SOURCE_DIR) / "data", dir / "data", fs::copy_options::recursive);
    for (const auto &entry : fs::directory_iterator(qx::test::cLiberationFontDir))
        if (entry.path().filename().string().rfind("LiberationSans", 0) == 0)
            fs::copy(entry.path(), dir / "fonts" / entry.path().filename());
    return dir;
}

inline TRun Cli(const fs::path &dir, const std::string &args = "") {
    return Shell(Quote(QX_CLI_PATH) + " " + args, dir);
}

} // namespace qx::test_support
