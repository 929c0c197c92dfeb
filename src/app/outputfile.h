// An output file that appears only when it is complete: written beside its target under a
// temporary name of ours and renamed over the target on success. The target must be a regular
// file or absent (a symbolic link is followed to its target, which is replaced while the link
// stays); it must not be one of the job's inputs. A failed or interrupted write leaves the
// previous file as it was and no temporary behind.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qx {

class TOutputFile {
public:
    // Checks the target. Raises EFCreateError "Cannot create file \"%s\". %s" naming the file
    // as given, with the reason ("Is a directory", "Is a FIFO", ...).
    explicit TOutputFile(std::string fileName);
    ~TOutputFile(); // removes a temporary that was not committed
    TOutputFile(const TOutputFile &) = delete;
    TOutputFile &operator=(const TOutputFile &) = delete;

    const std::string &FileName() const { return FFileName; }

    // Raises EFCreateError "... Is one of the job's inputs (\"%s\")" when the target exists
    // and is the same file (device and inode) as one of inputs.
    void RefuseInputs(const std::vector<std::string> &inputs) const;
    // Raises EFCreateError "... Is also the output \"%s\"" when both name the same file.
    void RefuseSameTarget(const TOutputFile &other) const;

    // Creates the temporary, runs write(temporary name), and renames the temporary over the
    // target. Any failure removes the temporary; a write error is raised again as EWriteError
    // "Cannot write file \"%s\". %s" naming the output and the system's reason. Stale
    // temporaries of this target (their run was killed) are removed first, and the temporary
    // is removed if SIGINT, SIGTERM or SIGHUP ends the process while it is written.
    void Write(const std::function<void(const std::string &temporaryName)> &write);

private:
    void CreateTemporary();
    void Commit();
    void Discard();

    std::string FFileName;
    std::string FTarget; // FileName with symbolic links followed: the file that is replaced
    std::string FTemporary;
    int FHandle = -1; // the temporary, kept open to make sure it is still ours at the rename
    bool FTargetExists = false;
};

// The temporary name of a target: ".NAME.qxreport-PID.tmp" in the target's folder.
std::string OutputTemporaryName(const std::string &target, long pid);

} // namespace qx
