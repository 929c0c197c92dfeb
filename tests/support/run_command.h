// A shell command run by a test, with its exit status and its output (standard output and
// standard error together).
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace qx::test {

struct TCommandResult {
    int Status = -1;
    std::string Output;
};

inline TCommandResult RunCommand(const std::string &command) {
    TCommandResult result;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        result.Output.append(buffer.data(), n);
    const int status = pclose(pipe);
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline bool ToolAvailable(const std::string &tool) {
    return RunCommand("command -v " + tool + " >/dev/null").Status == 0;
}

} // namespace qx::test
