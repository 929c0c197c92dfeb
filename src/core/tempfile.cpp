/*
 * Creates files exclusively and keeps their paths in a fixed table, from which a signal handler
 * unlinks those still recorded. The first creation installs the handlers; each one then opens its
 * file and fills a slot with the signals blocked in the calling thread. A slot is freed by
 * forgetting the path, after which the handler leaves that file alone.
 */
#include "core/tempfile.h"

#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace qx {

namespace {

// The handler only reads what is stored here; slots change with the signals blocked. A path that
// does not fit, or a ninth file at once, is created but not removed on a signal.
struct TPendingFile {
    volatile sig_atomic_t Used = 0;
    char Path[PATH_MAX] = {};
};

constexpr int cCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int cSignalCount = int(sizeof cCleanupSignals / sizeof cCleanupSignals[0]);
TPendingFile gPending[8];
struct sigaction gPreviousActions[cSignalCount];

// Uses only calls that POSIX permits inside a signal handler. The signal is blocked while its
// handler runs, so the raise stays pending until the return.
extern "C" void RemovePendingFiles(int signal) {
    for (const TPendingFile &slot : gPending)
        if (slot.Used)
            ::unlink(slot.Path);
    for (int i = 0; i < cSignalCount; ++i)
        if (cCleanupSignals[i] == signal)
            ::sigaction(signal, &gPreviousActions[i], nullptr);
    ::raise(signal); // delivered with the previous action once this handler returns
}

void InstallCleanupHandlers() {
    // A second installation would save this handler as its own previous action, and the raised
    // signal would come back here instead of ending the process.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int i = 0; i < cSignalCount; ++i) {
        struct sigaction action {};
        action.sa_handler = RemovePendingFiles;
        sigemptyset(&action.sa_mask);
        ::sigaction(cCleanupSignals[i], nullptr, &gPreviousActions[i]);
        if (gPreviousActions[i].sa_handler != SIG_IGN)
            ::sigaction(cCleanupSignals[i], &action, nullptr);
    }
}

class TSignalBlock {
public:
    TSignalBlock() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : cCleanupSignals)
            sigaddset(&set, signal);
        ::pthread_sigmask(SIG_BLOCK, &set, &FPrevious);
    }
    ~TSignalBlock() { ::pthread_sigmask(SIG_SETMASK, &FPrevious, nullptr); }
    TSignalBlock(const TSignalBlock &) = delete;
    TSignalBlock &operator=(const TSignalBlock &) = delete;

private:
    sigset_t FPrevious;
};

} // namespace

int CreateTemporaryFile(const std::string &path) {
    InstallCleanupHandlers();
    TSignalBlock block;
    // O_EXCL makes the open fail on an existing path, so a file made by someone else is not
    // recorded for deletion.
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle < 0 || path.size() >= PATH_MAX)
        return handle;
    for (TPendingFile &slot : gPending)
        if (!slot.Used) {
            std::memcpy(slot.Path, path.c_str(), path.size() + 1);
            // Set after the copy, because the handler takes Used as leave to unlink Path.
            slot.Used = 1;
            break;
        }
    return handle;
}

void ForgetTemporaryFile(const std::string &path) {
    TSignalBlock block;
    for (TPendingFile &slot : gPending)
        if (slot.Used && path == slot.Path)
            slot.Used = 0;
}

// Unlinks first: a signal between the two steps still finds the path recorded, whereas the other
// order could leave the file behind.
void RemoveTemporaryFile(const std::string &path) {
    ::unlink(path.c_str());
    ForgetTemporaryFile(path);
}

} // namespace qx
