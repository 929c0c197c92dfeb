// A window of a shared read-only mapping of a file that other processes may change, serving
// reads without a system call each. The page cache is coherent with the mapping, so a copy
// from it gives the file's current bytes, as a read would.
#pragma once

#include <cstdint>

namespace qx {

class TMappedWindow {
public:
    TMappedWindow() = default;
    ~TMappedWindow();
    TMappedWindow(const TMappedWindow &) = delete;
    TMappedWindow &operator=(const TMappedWindow &) = delete;

    // False in a build without the mapped path (QX_MMAP off, or no mmap or SIGBUS).
    static bool Available();
    // Available, and not switched off for this process with QX_NO_MMAP=1.
    static bool Enabled();

    // Copies count bytes at offset of the file behind fd from the window; with mayMap a read
    // outside the window moves the window there first. False when the bytes were not served
    // (no window, a file that cannot be mapped, a read cut by the end of the file): the caller
    // reads the file instead, which gives the exact result.
    bool Read(int fd, int64_t offset, void *buffer, int64_t count, bool mayMap);
    // After the file shrank under a window, reads stay off the mapping until this is called.
    void Resume() { FSuspended = false; }
    void Unmap();
    int64_t ServedReads() const { return FServedReads; }

private:
    bool MapAround(int fd, int64_t offset, int64_t count);
    bool Covers(int64_t offset, int64_t count) const {
        return FBase && offset >= FStart && offset + count <= FStart + FLength;
    }

    const uint8_t *FBase = nullptr;
    int64_t FStart = 0;  // file offset of FBase
    int64_t FLength = 0; // bytes mapped, possibly beyond the end of the file
    bool FChecked = false;
    bool FUnusable = false; // not a regular file, or mapping failed
    bool FSuspended = false;
    int64_t FServedReads = 0;
};

} // namespace qx
