// Files, directories and paths (POSIX; '/' is the path delimiter).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

constexpr char PathDelim = '/';

bool FileExists(const std::string &path); // follows symbolic links; false for directories
bool DirectoryExists(const std::string &path);
bool IsRegularFile(const std::string &path);          // follows symbolic links
std::string ExtractFilePath(const std::string &path); // with the trailing delimiter
std::string ExtractFileDir(const std::string &path);  // without it
std::string ExtractFileName(const std::string &path);
std::string ExtractFileExt(const std::string &path); // from the last '.', with the dot
std::string ChangeFileExt(const std::string &path, const std::string &ext);
std::string IncludeTrailingPathDelimiter(const std::string &path);
std::string ExcludeTrailingPathDelimiter(const std::string &path);
std::string ExpandFileName(const std::string &path); // absolute, '.' and '..' folded
std::string GetCurrentDir();
// Backslashes of designs written on another platform become '/'.
std::string NormalizePathDelimiters(const std::string &path);
std::string ExecutablePath();   // absolute path of the running program
std::string ExecutableDir();    // with the trailing delimiter
std::string ApplicationTitle(); // executable name without folder and extension
// Every regular file below dir (recursively) whose extension is one of exts (ignoring case),
// in a stable sorted order.
std::vector<std::string> ListFilesRecursive(const std::string &dir,
                                            const std::vector<std::string> &exts);

enum class TFileKind { fkOther, fkRegular, fkDirectory };

// One entry of a directory listing, symbolic links followed (a dangling link is fkOther).
// Device and inode tell whether two paths are the same directory.
struct TDirectoryEntry {
    std::string Name;
    TFileKind Kind = TFileKind::fkOther;
    uint64_t Device = 0;
    uint64_t Inode = 0;
};
// The entries of dir except "." and "..", sorted by name; empty when dir cannot be read.
std::vector<TDirectoryEntry> ListDirectory(const std::string &dir);
// Device and inode of path (links followed); false when it cannot be looked at.
bool FileIdentity(const std::string &path, uint64_t &device, uint64_t &inode);
// Tells whether a file on disk is still the one seen before, without reading it.
struct TFileStamp {
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = -1;
    int64_t ModifiedNs = 0;
    int64_t ChangedNs = 0;
    bool operator==(const TFileStamp &) const = default;
};
// False when path cannot be looked at (links followed).
bool FileStampOf(const std::string &path, TFileStamp &stamp);

bool DeleteFile(const std::string &path);
std::string ComputerName();

} // namespace qx
