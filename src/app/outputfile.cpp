#include "app/outputfile.h"

#include "core/exception.h"
#include "core/fileutils.h"
#include "core/stream.h"
#include "core/tempfile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qx {

namespace {

[[noreturn]] void CannotCreate(const std::string &fileName, const std::string &reason) {
    throw EFCreateError(Format("Cannot create file \"%s\". %s", fileName, reason));
}

[[noreturn]] void CannotWrite(const std::string &fileName, const std::string &reason) {
    throw EWriteError(Format("Cannot write file \"%s\". %s", fileName, reason));
}

// ---- stale temporaries of killed runs ----

// The start of a process in seconds since the epoch, from /proc; false when unknown.
bool ProcessStartTime(long pid, double &start) {
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(statFile, line) || line.rfind(')') == std::string::npos)
        return false;
    // After the command name: state is field 3, starttime (clock ticks since boot) field 22.
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field))
            return false;
    const double ticks = std::strtod(field.c_str(), nullptr);
    std::ifstream procStat("/proc/stat");
    for (std::string entry; std::getline(procStat, entry);)
        if (entry.rfind("btime ", 0) == 0) {
            start =
                std::strtod(entry.c_str() + 6, nullptr) + ticks / double(::sysconf(_SC_CLK_TCK));
            return true;
        }
    return false;
}

// A temporary is stale when the run that made it cannot still be writing it: its process is
// gone, or the process of that id started after the file was last written (the id was reused).
bool IsStaleTemporary(long pid, time_t modified) {
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return true;
    double start = 0;
    // Two seconds of slack: the boot time in /proc/stat is whole seconds.
    return ProcessStartTime(pid, start) && double(modified) + 2 < start;
}

// The process id in a name "PREFIX<digits>.tmp", or in a name made from one ("....tmp.spool");
// -1 for any other name.
long TemporaryPid(const std::string &name, const std::string &prefix) {
    if (name.rfind(prefix, 0) != 0)
        return -1;
    const size_t digits = name.find_first_not_of("0123456789", prefix.size());
    if (digits == prefix.size() || digits == std::string::npos || digits - prefix.size() > 9 ||
        name.compare(digits, 4, ".tmp") != 0)
        return -1;
    return std::stol(name.substr(prefix.size(), digits - prefix.size()));
}

void RemoveStaleTemporaries(const std::string &target) {
    const std::string dir = ExtractFilePath(target);
    const std::string prefix = "." + ExtractFileName(target) + ".qxreport-";
    DIR *folder = ::opendir(dir.empty() ? "." : dir.c_str());
    if (folder == nullptr)
        return;
    while (const dirent *entry = ::readdir(folder)) {
        const long pid = TemporaryPid(entry->d_name, prefix);
        struct stat st {};
        const std::string path = dir + entry->d_name;
        if (pid > 0 && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            IsStaleTemporary(pid, st.st_mtime))
            ::unlink(path.c_str());
    }
    ::closedir(folder);
}

// ---- the target ----

// The file a path finally names, following symbolic links (relative ones from their folder).
std::string FollowLinks(const std::string &fileName) {
    std::string path = fileName;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char link[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
        if (n < 0 || n == ssize_t(sizeof link))
            return path;
        const std::string to(link, size_t(n));
        path = to[0] == PathDelim ? to : ExtractFilePath(path) + to;
    }
    CannotCreate(fileName, std::strerror(ELOOP));
}

const char *NotRegularFileReason(mode_t mode) {
    if (S_ISDIR(mode))
        return "Is a directory";
    if (S_ISFIFO(mode))
        return "Is a FIFO";
    if (S_ISSOCK(mode))
        return "Is a socket";
    if (S_ISCHR(mode))
        return "Is a character device";
    if (S_ISBLK(mode))
        return "Is a block device";
    return "Is not a regular file";
}

// Device and inode, links followed.
struct TFileId {
    uint64_t Device = 0, Inode = 0;
    bool operator==(const TFileId &) const = default;
};

bool IdentityOf(const std::string &path, TFileId &id) {
    return FileIdentity(path, id.Device, id.Inode);
}

} // namespace

std::string OutputTemporaryName(const std::string &target, long pid) {
    return ExtractFilePath(target) + "." + ExtractFileName(target) + ".qxreport-" +
           std::to_string(pid) + ".tmp";
}

TOutputFile::TOutputFile(std::string fileName)
    : FFileName(std::move(fileName)), FTarget(ExpandFileName(FollowLinks(FFileName))) {
    struct stat st {};
    if (::lstat(FTarget.c_str(), &st) != 0) {
        if (errno != ENOENT)
            CannotCreate(FFileName, std::strerror(errno));
        return;
    }
    if (!S_ISREG(st.st_mode))
        CannotCreate(FFileName, NotRegularFileReason(st.st_mode));
    // Replacing goes by the folder's permissions; a file we may not write is left alone.
    if (::access(FTarget.c_str(), W_OK) != 0)
        CannotCreate(FFileName, std::strerror(errno));
    FTargetExists = true;
}

TOutputFile::~TOutputFile() {
    Discard();
}

void TOutputFile::RefuseInputs(const std::vector<std::string> &inputs) const {
    TFileId target;
    if (!FTargetExists || !IdentityOf(FTarget, target))
        return;
    for (const std::string &input : inputs) {
        TFileId id;
        if (IdentityOf(input, id) && id == target)
            CannotCreate(FFileName, Format("Is one of the job's inputs (\"%s\")", input));
    }
}

void TOutputFile::RefuseSameTarget(const TOutputFile &other) const {
    TFileId a, b;
    const bool same = FTarget == other.FTarget ||
                      (FTargetExists && other.FTargetExists && IdentityOf(FTarget, a) &&
                       IdentityOf(other.FTarget, b) && a == b);
    if (same)
        CannotCreate(FFileName, Format("Is also the output \"%s\"", other.FFileName));
}

void TOutputFile::CreateTemporary() {
    RemoveStaleTemporaries(FTarget);
    FTemporary = OutputTemporaryName(FTarget, long(::getpid()));
    FHandle = CreateTemporaryFile(FTemporary);
    if (FHandle < 0) {
        const int error = errno;
        FTemporary.clear();
        CannotCreate(FFileName, std::strerror(error));
    }
    struct stat st {};
    if (FTargetExists && ::stat(FTarget.c_str(), &st) == 0)
        ::fchmod(FHandle, st.st_mode & 0777); // the replaced file's permissions carry over
}

void TOutputFile::Write(const std::function<void(const std::string &temporaryName)> &write) {
    CreateTemporary();
    try {
        write(FTemporary);
    } catch (const EStreamWriteError &e) {
        Discard();
        CannotWrite(FFileName, e.ErrorCode() != 0 ? std::strerror(e.ErrorCode()) : e.what());
    } catch (const EWriteError &e) {
        Discard();
        CannotWrite(FFileName, e.what());
    } catch (...) {
        Discard();
        throw;
    }
    Commit();
}

// Late write errors (a full disk on a network file system, for one) surface at fsync or close.
void TOutputFile::Commit() {
    int error = ::fsync(FHandle) != 0 && errno != EINVAL ? errno : 0;
    if (::close(FHandle) != 0 && error == 0)
        error = errno;
    FHandle = -1;
    if (error != 0) {
        Discard();
        CannotWrite(FFileName, std::strerror(error));
    }
    if (::rename(FTemporary.c_str(), FTarget.c_str()) != 0) {
        error = errno;
        Discard();
        CannotCreate(FFileName, std::strerror(error));
    }
    ForgetTemporaryFile(FTemporary);
    FTemporary.clear();
}

void TOutputFile::Discard() {
    if (FHandle >= 0)
        ::close(FHandle);
    FHandle = -1;
    if (FTemporary.empty())
        return;
    ::unlink(FTemporary.c_str());
    ForgetTemporaryFile(FTemporary);
    FTemporary.clear();
}

} // namespace qx
