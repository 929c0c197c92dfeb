/*
 * Answers questions about paths, files and directories through POSIX calls and std::filesystem.
 * The Extract and Change functions are pure string work around the last '/' and never touch the
 * disk, so they accept paths that do not exist. The lookups call the system afresh each time and
 * report its failures as false, an empty string or a shorter list. Listings are sorted before they
 * are returned, because the system gives directory entries in no set order.
 */
#include "core/fileutils.h"

#include "core/strutils.h"

#include <algorithm>
#include <climits>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qx {

namespace fs = std::filesystem;

// Devices, pipes and sockets count as files here; IsRegularFile is the stricter test.
bool FileExists(const std::string &path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string &path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string &path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExtractFilePath(const std::string &path) {
    const size_t p = path.rfind(PathDelim);
    return p == std::string::npos ? "" : path.substr(0, p + 1);
}

std::string ExtractFileDir(const std::string &path) {
    const size_t p = path.rfind(PathDelim);
    if (p == std::string::npos)
        return "";
    // The root keeps its delimiter: "/etc" gives "/", where cutting at position 0 would leave
    // nothing.
    return p == 0 ? "/" : path.substr(0, p);
}

std::string ExtractFileName(const std::string &path) {
    const size_t p = path.rfind(PathDelim);
    return p == std::string::npos ? path : path.substr(p + 1);
}

// The dot is sought in the name alone, so "a.d/file" has no extension. A name such as ".profile"
// is all extension.
std::string ExtractFileExt(const std::string &path) {
    const std::string name = ExtractFileName(path);
    const size_t p = name.rfind('.');
    return p == std::string::npos ? "" : name.substr(p);
}

// The new extension must bring its own dot: "/a/b.txt" with ".pdf" gives "/a/b.pdf". An empty one
// strips the old extension, and a name without a dot just gets it appended.
std::string ChangeFileExt(const std::string &path, const std::string &ext) {
    const std::string name = ExtractFileName(path);
    const size_t p = name.rfind('.');
    const std::string dir = ExtractFilePath(path);
    return dir + (p == std::string::npos ? name : name.substr(0, p)) + ext;
}

std::string IncludeTrailingPathDelimiter(const std::string &path) {
    if (!path.empty() && path.back() == PathDelim)
        return path;
    return path + PathDelim;
}

std::string ExcludeTrailingPathDelimiter(const std::string &path) {
    // The size test keeps "/" whole. One delimiter is removed, so "a//" becomes "a/".
    if (path.size() > 1 && path.back() == PathDelim)
        return path.substr(0, path.size() - 1);
    return path;
}

std::string ExpandFileName(const std::string &path) {
    if (path.empty())
        return GetCurrentDir();
    fs::path p(path);
    if (p.is_relative())
        p = fs::path(GetCurrentDir()) / p;
    // Folding works on the text alone: "/a/link/../b" becomes "/a/b" even when link points to
    // another directory.
    std::string r = p.lexically_normal().string();
    // Normalizing "/a/b/.." leaves "/a/". The delimiter is dropped unless the caller's own path
    // ended with one.
    if (r.size() > 1 && r.back() == PathDelim && path.back() != PathDelim)
        r.pop_back();
    return r;
}

std::string GetCurrentDir() {
    std::error_code ec;
    const fs::path p = fs::current_path(ec);
    return ec ? std::string() : p.string();
}

std::string NormalizePathDelimiters(const std::string &path) {
    std::string r = path;
    std::replace(r.begin(), r.end(), '\\', PathDelim);
    return r;
}

std::string ExecutablePath() {
    char buf[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "";
    return std::string(buf, size_t(n));
}

std::string ExecutableDir() {
    return ExtractFilePath(ExecutablePath());
}

std::string ApplicationTitle() {
    const std::string name = ExtractFileName(ExecutablePath());
    const size_t p = name.rfind('.');
    // A dot in first place is part of the name, so ".tool" stays whole instead of becoming empty.
    return p == std::string::npos || p == 0 ? name : name.substr(0, p);
}

std::vector<std::string> ListFilesRecursive(const std::string &dir,
                                            const std::vector<std::string> &exts) {
    std::vector<std::string> files;
    std::error_code ec;
    // Links to directories are not followed, so the walk cannot run in circles. Directories
    // without read permission are passed over.
    fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    if (ec)
        return files;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        // An entry whose type cannot be read is skipped; its error stays apart from the one that
        // tells how the walk went.
        std::error_code fec;
        if (!it->is_regular_file(fec))
            continue;
        const std::string path = it->path().string();
        const std::string ext = ExtractFileExt(path);
        for (const std::string &e : exts)
            if (SameText(ext, e)) {
                files.push_back(path);
                // Stops at the first match, so a file is listed once even if exts repeats an
                // extension.
                break;
            }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<TDirectoryEntry> ListDirectory(const std::string &dir) {
    std::vector<TDirectoryEntry> entries;
    // The handle closes the directory on every way out, exceptions included.
    const std::unique_ptr<DIR, int (*)(DIR *)> handle(::opendir(dir.c_str()), ::closedir);
    if (!handle)
        return entries;
    const std::string prefix = IncludeTrailingPathDelimiter(dir);
    while (const dirent *d = ::readdir(handle.get())) {
        TDirectoryEntry entry;
        entry.Name = d->d_name;
        if (entry.Name == "." || entry.Name == "..")
            continue;
        struct stat st {};
        // An entry that cannot be looked at is still listed, with the default kind and zero device
        // and inode.
        if (::stat((prefix + entry.Name).c_str(), &st) == 0) {
            entry.Kind = S_ISDIR(st.st_mode)   ? TFileKind::fkDirectory
                         : S_ISREG(st.st_mode) ? TFileKind::fkRegular
                                               : TFileKind::fkOther;
            entry.Device = uint64_t(st.st_dev);
            entry.Inode = uint64_t(st.st_ino);
        }
        entries.push_back(std::move(entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const TDirectoryEntry &a, const TDirectoryEntry &b) { return a.Name < b.Name; });
    return entries;
}

// On failure device and inode keep the caller's values.
bool FileIdentity(const std::string &path, uint64_t &device, uint64_t &inode) {
    TFileStamp stamp;
    if (!FileStampOf(path, stamp))
        return false;
    device = stamp.Device;
    inode = stamp.Inode;
    return true;
}

bool FileStampOf(const std::string &path, TFileStamp &stamp) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    stamp.Device = uint64_t(st.st_dev);
    stamp.Inode = uint64_t(st.st_ino);
    stamp.Size = int64_t(st.st_size);
    stamp.ModifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // The change time also moves when only the permissions or the modification time are set, so a
    // file rewritten and given its old modification time still gets a different stamp.
    stamp.ChangedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

// Removes a symbolic link itself and not its target; fails for directories.
bool DeleteFile(const std::string &path) {
    return ::unlink(path.c_str()) == 0;
}

std::string ComputerName() {
    // The zeroed buffer and the byte held back keep the name terminated even when it is cut.
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return "";
    return buf;
}

} // namespace qx
