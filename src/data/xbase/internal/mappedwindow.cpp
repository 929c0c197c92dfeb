#include "data/xbase/internal/mappedwindow.h"

#include <cstdlib>
#include <cstring>

// Without QX_MMAP, or where mmap or SIGBUS do not exist, every read goes to the file.
#if defined(QX_MMAP) && __has_include(<sys/mman.h>) && __has_include(<signal.h>)
#include <signal.h>
#if defined(SIGBUS) && defined(SA_SIGINFO)
#define QX_MAPPED_READS 1
#endif
#endif

#if QX_MAPPED_READS
#include <setjmp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if __has_include(<linux/magic.h>) && __has_include(<sys/vfs.h>)
#include <linux/magic.h>
#include <sys/vfs.h>
#define QX_KNOWS_FILE_SYSTEM 1
#endif

#include <algorithm>
#include <atomic>
#include <mutex>
#endif

namespace qx {

bool TMappedWindow::Enabled() {
    const char *off = std::getenv("QX_NO_MMAP");
    return Available() && !(off && *off && std::strcmp(off, "0") != 0);
}

#if QX_MAPPED_READS

bool TMappedWindow::Available() {
    return true;
}

namespace {

// Small enough that a full scan's resident memory does not grow with the file, large enough
// that moving the window costs next to nothing per record.
constexpr int64_t cWindowSize = 1024 * 1024;

// Touching a mapped page wholly past the end of a file that another process truncated raises
// SIGBUS. A copy from a window runs under a guard: a fault inside the guarded range jumps back
// to the copy, which then reports failure; any other SIGBUS goes to the previous disposition.
struct TFaultGuard {
    sigjmp_buf Jump;
    const uint8_t *From;
    const uint8_t *To;
};

thread_local TFaultGuard *tGuard = nullptr;
struct sigaction gPreviousAction;
std::once_flag gHandlerInstalled;

void OnBusError(int sig, siginfo_t *info, void *context) {
    TFaultGuard *guard = tGuard;
    const auto *address = static_cast<const uint8_t *>(info->si_addr);
    if (guard && address >= guard->From && address < guard->To) {
        tGuard = nullptr;
        siglongjmp(guard->Jump, 1);
    }
    if (gPreviousAction.sa_flags & SA_SIGINFO) {
        gPreviousAction.sa_sigaction(sig, info, context);
        return;
    }
    if (gPreviousAction.sa_handler != SIG_DFL && gPreviousAction.sa_handler != SIG_IGN) {
        gPreviousAction.sa_handler(sig);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
    raise(SIGBUS);
}

void InstallFaultHandler() {
    std::call_once(gHandlerInstalled, [] {
        struct sigaction action {};
        action.sa_sigaction = OnBusError;
        // No deferral: the jump out of the handler leaves the signal mask as it was, so the
        // guard needs no mask saved per copy.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, nullptr, &gPreviousAction);
        sigaction(SIGBUS, &action, nullptr);
    });
}

// A network file system revalidates its cache on reads but not on accesses to pages already
// mapped, so other hosts' writes could stay unseen; only local file systems are mapped.
#if QX_KNOWS_FILE_SYSTEM
bool OnLocalFileSystem(int fd) {
    constexpr long cZfsMagic = 0x2FC12FC1;
    struct statfs info {};
    if (fstatfs(fd, &info) != 0)
        return false;
    switch (long(info.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case cZfsMagic:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}
#else
bool OnLocalFileSystem(int) {
    return false; // no way to tell a network file system here
}
#endif

int64_t PageSize() {
    static const int64_t size = std::max<long>(sysconf(_SC_PAGESIZE), 4096);
    return size;
}

enum class TCopyResult { crFaulted, crExact, crUnsure };

// Past the end of the file the rest of its last page maps as zeros (where a read stops short)
// and later pages fault. A copy ending in a zero byte is exact when the file reached past that
// byte after the copy: a nonzero byte follows in the same page, or the next page maps.
bool FileReachesPast(const uint8_t *last, const uint8_t *windowBegin, const uint8_t *windowEnd) {
    if (*last != 0)
        return true;
    const int64_t page = PageSize();
    const uint8_t *pageEnd = windowBegin + ((last - windowBegin) / page + 1) * page;
    for (const uint8_t *p = last + 1; p < pageEnd; ++p)
        if (*p != 0)
            return true;
    if (pageEnd >= windowEnd)
        return false;
    (void)*static_cast<const volatile uint8_t *>(pageEnd);
    return true;
}

TCopyResult GuardedCopy(void *dest, const uint8_t *src, size_t count, const uint8_t *windowBegin,
                        const uint8_t *windowEnd) {
    TFaultGuard guard;
    guard.From = windowBegin;
    guard.To = windowEnd;
    volatile bool checking = false;
    if (sigsetjmp(guard.Jump, 0) != 0)
        return checking ? TCopyResult::crUnsure : TCopyResult::crFaulted;
    tGuard = &guard;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(dest, src, count);
    checking = true;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const bool exact = FileReachesPast(src + count - 1, windowBegin, windowEnd);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tGuard = nullptr;
    return exact ? TCopyResult::crExact : TCopyResult::crUnsure;
}

} // namespace

TMappedWindow::~TMappedWindow() {
    Unmap();
}

void TMappedWindow::Unmap() {
    if (FBase)
        munmap(const_cast<uint8_t *>(FBase), size_t(FLength));
    FBase = nullptr;
    FStart = 0;
    FLength = 0;
}

bool TMappedWindow::Read(int fd, int64_t offset, void *buffer, int64_t count, bool mayMap) {
    if (FSuspended || count <= 0 || offset < 0)
        return false;
    if (!Covers(offset, count) && !(mayMap && MapAround(fd, offset, count)))
        return false;
    const TCopyResult result =
        GuardedCopy(buffer, FBase + (offset - FStart), size_t(count), FBase, FBase + FLength);
    if (result == TCopyResult::crFaulted) {
        // The file shrank, or the read starts past its end: the rest of this walk reads the
        // file.
        Unmap();
        FSuspended = true;
    }
    if (result != TCopyResult::crExact)
        return false;
    ++FServedReads;
    return true;
}

bool TMappedWindow::MapAround(int fd, int64_t offset, int64_t count) {
    if (FUnusable || count > cWindowSize / 2)
        return false;
    if (!FChecked) {
        FChecked = true;
        struct stat info {};
        FUnusable = fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !OnLocalFileSystem(fd);
        if (FUnusable)
            return false;
        InstallFaultHandler();
    }
    Unmap();
    const int64_t page = PageSize();
    const int64_t start = offset / page * page;
    void *base = mmap(nullptr, size_t(cWindowSize), PROT_READ, MAP_SHARED, fd, off_t(start));
    if (base == MAP_FAILED) {
        FUnusable = true;
        return false;
    }
    FBase = static_cast<const uint8_t *>(base);
    FStart = start;
    FLength = cWindowSize;
    return true;
}

#else

bool TMappedWindow::Available() {
    return false;
}

TMappedWindow::~TMappedWindow() = default;

void TMappedWindow::Unmap() {}

bool TMappedWindow::Read(int, int64_t, void *, int64_t, bool) {
    return false;
}

#endif

} // namespace qx
