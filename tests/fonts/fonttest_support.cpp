/*
 * Makes the inputs of the font tests: fixture fonts generated by a Python script, results of
 * Python programs used as an oracle, and temporary folders. Run carries out the commands for both
 * Python uses, and Unique gives each process and call its own path, which lets test processes run
 * side by side.
 */
#include "fonts/fonttest_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace qx::test {

namespace {

std::string Run(const std::string &command) {
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = pclose(pipe);
    // A failing command marks the test as failed but doesn't stop it; the caller still gets
    // whatever was printed.
    EXPECT_EQ(status, 0) << command;
    return out;
}

std::string Unique(const std::string &stem) {
    static int counter = 0;
    return stem + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

} // namespace

std::string FixtureFont(const std::string &name) {
    const fs::path dir = fs::current_path() / "font-fixtures";
    const fs::path script = fs::path(QX_SOURCE_DIR) / "tests/fixtures/fonts/make_fonts.py";
    const auto fresh = [&] {
        std::error_code ec;
        const auto stamp = fs::last_write_time(dir / "stamp", ec);
        // A missing stamp counts as stale, and so does one older than the script, so editing the
        // script rebuilds the fonts.
        return !ec && stamp >= fs::last_write_time(script);
    };
    if (!fresh()) {
        // Built aside and renamed into place, so parallel test processes never see half a set.
        const fs::path tmp = fs::current_path() / Unique("font-fixtures.tmp");
        Run("/usr/bin/python3 '" + script.string() + "' '" + tmp.string() + "'");
        std::ofstream(tmp / "stamp") << "ok";
        std::error_code ec;
        // Checked again, since another process may have put a fresh set in place during the build.
        if (fs::exists(dir) && !fresh())
            fs::remove_all(dir, ec); // made by an older script
        // Fails when a filled folder is already there, and the set just built is then thrown away.
        fs::rename(tmp, dir, ec);
        if (ec)
            fs::remove_all(tmp, ec); // another process was first
    }
    return (dir / name).string();
}

nlohmann::json RunPython(const std::string &program, const std::string &args) {
    const fs::path file = fs::temp_directory_path() / (Unique("qx-oracle") + ".py");
    std::ofstream(file) << program;
    // args goes to the shell as it stands, so callers quote it. Output that isn't JSON makes parse
    // throw.
    const std::string out = Run("/usr/bin/python3 '" + file.string() + "' " + args);
    fs::remove(file);
    return nlohmann::json::parse(out);
}

std::string MakeTempDir(const std::string &stem) {
    // Removed when the test process ends.
    static struct Owned {
        std::vector<fs::path> Dirs;
        ~Owned() {
            std::error_code ec;
            for (const fs::path &d : Dirs)
                fs::remove_all(d, ec);
        }
    } owned;
    const fs::path dir = fs::temp_directory_path() / Unique("qx-fonts-" + stem);
    fs::remove_all(dir);
    fs::create_directories(dir);
    owned.Dirs.push_back(dir);
    return dir.string();
}

} // namespace qx::test
