// Kept fuzz inputs (fuzz/regressions/<target>/) for the replay tests: each test runs the same
// input function as the libFuzzer target over every file of its folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qx::test_support {

inline std::filesystem::path RegressionDir(const std::string &target) {
    return std::filesystem::path(QX_SOURCE_DIR) / "fuzz" / "regressions" / target;
}

// The regular files of the target's folder, sorted so that every run replays them in the same
// order; empty when the folder is missing.
inline std::vector<std::filesystem::path> RegressionInputs(const std::string &target) {
    std::vector<std::filesystem::path> inputs;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(RegressionDir(target), ec))
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// The whole file as bytes; a file that cannot be opened fails the current test and gives "".
inline std::string ReadBinaryFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot open " << path;
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The input function a fuzz target and its replay share.
using FuzzInputFunction = void (*)(const uint8_t *data, size_t size);

// Runs `run(data, size)` on every kept input of the target, each under its file name, expecting
// none to throw; an empty or missing folder fails, since a replay of nothing proves nothing.
inline void ReplayRegressionInputs(const std::string &target, FuzzInputFunction run) {
    const std::vector<std::filesystem::path> inputs = RegressionInputs(target);
    ASSERT_FALSE(inputs.empty()) << "no kept inputs in " << RegressionDir(target);
    for (const std::filesystem::path &path : inputs) {
        SCOPED_TRACE(path.string());
        const std::string bytes = ReadBinaryFile(path);
        EXPECT_NO_THROW(run(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
    }
}

} // namespace qx::test_support
