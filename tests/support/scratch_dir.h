// A fresh temporary folder for tests that need files of their own, removed with its content.
#pragma once

#include "core/types.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace qx::test {

class TScratchDir {
public:
    TScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qx-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a scratch folder");
        FPath = pattern + "/";
    }
    ~TScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    TScratchDir(const TScratchDir &) = delete;
    TScratchDir &operator=(const TScratchDir &) = delete;

    const std::string &Path() const { return FPath; } // with the trailing '/'
    std::string PathOf(const std::string &name) const { return FPath + name; }

    // Writes the file `name` in the folder and returns its path.
    std::string Write(const std::string &name, const std::string &content) const {
        return WriteBytes(name, content.data(), content.size());
    }
    std::string Write(const std::string &name, const TBytes &bytes) const {
        return WriteBytes(name, reinterpret_cast<const char *>(bytes.data()), bytes.size());
    }
    // A copy of `source` as `name`, writable by its owner whatever the source's mode.
    std::string Copy(const std::string &source, const std::string &name) const {
        namespace fs = std::filesystem;
        const std::string path = PathOf(name);
        fs::copy_file(source, path, fs::copy_options::overwrite_existing);
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add);
        return path;
    }

private:
    std::string WriteBytes(const std::string &name, const char *data, size_t size) const {
        const std::string path = PathOf(name);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(data, std::streamsize(size));
        if (!out)
            throw std::runtime_error("cannot write " + path);
        return path;
    }

    std::string FPath;
};

inline TBytes ReadFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace qx::test
