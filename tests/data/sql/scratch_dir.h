// A temporary folder for tests that need files of their own, removed with its content.
#pragma once

#include "core/types.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qx::test {

class TScratchDir {
public:
    TScratchDir() {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable string
        // and holds the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "qx-sql-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        FPath = pattern + "/";
    }
    ~TScratchDir() {
        // With an error code, a failed removal is reported there instead of thrown, which matters
        // in a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    TScratchDir(const TScratchDir &) = delete;
    TScratchDir &operator=(const TScratchDir &) = delete;

    const std::string &Path() const { return FPath; } // with the trailing '/'
    std::string Write(const std::string &name, const std::string &content) const {
        // The temporary stream closes at the end of this statement, so the content is written out
        // before the path is returned.
        std::ofstream(FPath + name, std::ios::binary) << content;
        return FPath + name;
    }
    std::string Copy(const std::string &source, const std::string &name) const {
        std::filesystem::copy_file(source, FPath + name);
        return FPath + name;
    }

private:
    std::string FPath;
};

inline TBytes ReadFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace qx::test
