/*
 * Gives access by record, header or byte offset to a file or memory stream, with the open mode
 * deciding how reads, header writes and locks behave. Reads pass through ReadAt: memory streams
 * are read directly, exclusive files through a read-ahead block, and shared files through a mapped
 * window or straight from the file. Writes go through WriteAt, which keeps the read-ahead block in
 * step. A changed header is written at once, except in the exclusive modes, where it waits for
 * Close. The header size must be set before ReadHeader, and the record size before records or
 * pages are addressed.
 */
#include "data/xbase/pagedfile.h"

#include "core/exception.h"
#include "core/fileutils.h"
#include "data/xbase/common.h"
#include "data/xbase/internal/mappedwindow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace qx {

namespace {

// Exclusive openers hold a whole-file read lock; writers (shared or exclusive) probe this far
// offset, where no page or record lock ever sits, to find out whether another process holds
// such a lock. Readers only mind write locks.
constexpr off_t cExclusiveProbeOffset = off_t(1) << 40;

// A forward run of reads fills the read-ahead block at the first size, doubling per fill up
// to the last; reads at least that large, and reads that jump back or far ahead, go
// straight to the file.
constexpr int64_t cFirstReadAhead = 4 * 1024;
constexpr int64_t cMaxReadAhead = 256 * 1024;

// The exclusive modes deny writing to others and the rest deny nothing. Memory modes do not get
// here, so the default serves pfReadOnly.
uint32_t StreamModeOf(TPagedFileMode mode) {
    switch (mode) {
    case TPagedFileMode::pfExclusiveCreate:
        return fmCreate | fmShareDenyWrite;
    case TPagedFileMode::pfExclusiveOpen:
        return fmOpenReadWrite | fmShareDenyWrite;
    case TPagedFileMode::pfReadWriteCreate:
        return fmCreate | fmShareDenyNone;
    case TPagedFileMode::pfReadWriteOpen:
        return fmOpenReadWrite | fmShareDenyNone;
    default:
        return fmOpenRead | fmShareDenyNone;
    }
}

bool IsCreateMode(TPagedFileMode mode) {
    return mode == TPagedFileMode::pfMemoryCreate || mode == TPagedFileMode::pfExclusiveCreate ||
           mode == TPagedFileMode::pfReadWriteCreate;
}

} // namespace

TPagedFile::TPagedFile() = default;

// An exception must not leave a destructor, so a failed header write is lost here; call Close
// directly to learn of it.
TPagedFile::~TPagedFile() {
    try {
        Close();
    } catch (...) {
    }
}

bool TPagedFile::IsSharedAccess() const {
    return FMode == TPagedFileMode::pfReadWriteCreate || FMode == TPagedFileMode::pfReadWriteOpen ||
           FMode == TPagedFileMode::pfReadOnly;
}

bool TPagedFile::IsExclusive() const {
    return FMode == TPagedFileMode::pfExclusiveCreate || FMode == TPagedFileMode::pfExclusiveOpen;
}

void TPagedFile::Open() {
    if (FActive)
        return;
    FFileCreated = false;
    FHeaderChanged = false;
    if (FMode == TPagedFileMode::pfMemoryCreate || FMode == TPagedFileMode::pfMemoryOpen) {
        // pfMemoryOpen goes on with the stream left by an earlier Close, while pfMemoryCreate
        // starts an empty one.
        if (!FStream || FMode == TPagedFileMode::pfMemoryCreate)
            FStream = std::make_unique<TMemoryStream>();
        FFileCreated = FMode == TPagedFileMode::pfMemoryCreate;
    } else {
        OpenFileStream();
    }
    DropReadAhead();
    // Set last, so that an Open that throws leaves the object inactive and can be tried again.
    FActive = true;
}

void TPagedFile::OpenFileStream() {
    TPagedFileMode mode = FMode;
    if (!IsCreateMode(mode) && !FileExists(FFileName)) {
        if (!FAutoCreate || mode == TPagedFileMode::pfReadOnly)
            throw Exception(Format(SFileNotFound, FFileName));
        // Only the local mode changes to a creating one. FMode stays as requested, and
        // FFileCreated below is taken from the local mode.
        mode = mode == TPagedFileMode::pfExclusiveOpen ? TPagedFileMode::pfExclusiveCreate
                                                       : TPagedFileMode::pfReadWriteCreate;
    }
    auto stream = std::make_unique<TFileStream>(FFileName, StreamModeOf(mode));
    // FFileStream is a second, non-owning pointer to the stream that FStream owns, and null for
    // memory streams. Both must be cleared together.
    FFileStream = stream.get();
    FStream = std::move(stream);
    FFileCreated = IsCreateMode(mode);
    CheckForeignExclusive();
    if (IsSharedAccess() && TMappedWindow::Enabled())
        FMapping = std::make_unique<TMappedWindow>();
}

// F_GETLK only asks whether the lock could be placed and sets l_type to F_UNLCK if so; it takes
// nothing. A read probe collides with write locks alone, a write probe with read locks too, which
// is how a writer notices an exclusive opener. Locks of this process do not show up.
void TPagedFile::CheckForeignExclusive() {
    struct flock probe {};
    probe.l_type = IsReadOnly() ? F_RDLCK : F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = cExclusiveProbeOffset;
    probe.l_len = 1;
    if (fcntl(FFileStream->Handle(), F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
        FStream.reset();
        FFileStream = nullptr;
        throw EFOpenError(Format(
            "Cannot open file \"%s\". %s", FFileName,
            "The process cannot access the file because it is being used by another process"));
    }
}

void TPagedFile::CheckStillShareable() {
    if (FActive && FFileStream)
        CheckForeignExclusive();
}

void TPagedFile::Close() {
    if (!FActive)
        return;
    try {
        // The exclusive modes put off header writes until here. If the write fails, everything is
        // released before the rethrow, so a second Close does nothing.
        if (FHeaderChanged && IsExclusive())
            FlushHeader();
    } catch (...) {
        FActive = false;
        FMapping.reset();
        FFileStream = nullptr;
        FStream.reset();
        throw;
    }
    FActive = false;
    FHeaderChanged = false;
    DropReadAhead();
    FAhead = TBytes();
    FMapping.reset();
    // A memory stream is kept, since its contents exist nowhere else and a later pfMemoryOpen
    // expects them.
    if (FFileStream) {
        FFileStream = nullptr;
        FStream.reset();
    }
}

// Also clears the header bytes, so a header already read must be read again after this call.
void TPagedFile::SetHeaderSize(int value) {
    FHeaderSize = value < 0 ? 0 : value;
    FHeader.assign(size_t(FHeaderSize), 0);
}

int64_t TPagedFile::ReadHeader() {
    // Zeroed first, so that a file shorter than the header leaves zeros and no bytes of an earlier
    // read.
    std::fill(FHeader.begin(), FHeader.end(), uint8_t(0));
    if (FHeader.empty())
        return 0;
    return ReadAt(0, FHeader.data(), int64_t(FHeader.size()));
}

void TPagedFile::WriteHeader() {
    FHeaderChanged = true;
    if (IsReadOnly())
        return;
    if (IsExclusive())
        return; // written when the file closes
    FlushHeader();
    FHeaderChanged = false;
}

// The exclusive modes still mark the header for writing at Close; the others drop the mark without
// writing.
void TPagedFile::HeaderMatchesFile() {
    if (IsExclusive())
        WriteHeader();
    else
        FHeaderChanged = false;
}

void TPagedFile::FlushHeader() {
    if (IsReadOnly() || !FStream || FHeader.empty())
        return;
    WriteAt(0, FHeader.data(), int64_t(FHeader.size()));
}

// With a 100-byte header and 20-byte records, index 3 lies at 160, or at 60 when offsets leave out
// the header.
int64_t TPagedFile::PageOffset(int64_t index) const {
    return (FPageOffsetByHeader ? FHeaderSize : 0) + index * int64_t(FRecordSize);
}

int64_t TPagedFile::ReadRecord(int64_t index, void *buffer) {
    if (index < 0 || FRecordSize <= 0)
        return 0;
    return ReadAt(PageOffset(index), buffer, FRecordSize);
}

void TPagedFile::WriteRecord(int64_t index, const void *buffer) {
    WriteAt(PageOffset(index), buffer, FRecordSize);
}

// A partial record at the end is not counted: 155 bytes with a 100-byte header and 20-byte records
// make 55 / 20 = 2.
int64_t TPagedFile::PageCount() {
    if (FRecordSize <= 0)
        return 0;
    int64_t data = FileSize() - (FPageOffsetByHeader ? FHeaderSize : 0);
    return data <= 0 ? 0 : data / FRecordSize;
}

int64_t TPagedFile::FileSize() {
    // One status call instead of the stream's three seeks; a regular file's size is the same.
    struct stat info {};
    if (FFileStream && fstat(FFileStream->Handle(), &info) == 0 && S_ISREG(info.st_mode))
        return int64_t(info.st_size);
    return FStream ? FStream->Size() : 0;
}

// Returns the number of bytes read, which falls short of count at the end of the file and is 0 for
// a closed file or invalid arguments.
int64_t TPagedFile::ReadAt(int64_t offset, void *buffer, int64_t count) {
    if (!FStream || count <= 0 || offset < 0)
        return 0;
    if (!FFileStream) {
        FStream->Seek(offset, TSeekOrigin::soBeginning);
        return FStream->Read(buffer, count);
    }
    // In the shared modes other processes may change any record at any time, so no copy of
    // the file is kept; only a file that no one else can write is read ahead.
    if (!IsExclusive())
        return ReadShared(offset, buffer, count);
    // Must be worked out before FLastReadEnd changes, because it compares offset with the end of
    // the previous read.
    const bool forward = FollowsLastRead(offset);
    FLastReadEnd = offset + count;
    auto *out = static_cast<uint8_t *>(buffer);
    int64_t total = 0;
    bool filled = false;
    // Takes what the block holds, then fills it at most once for the rest. If the block ends at
    // 4096, a forward read of 100 bytes at 4000 copies 96 bytes, refills from 4096 and copies the
    // last 4.
    while (total < count) {
        const int64_t at = offset + total;
        if (at >= FAheadOffset && at < FAheadOffset + FAheadLen) {
            const int64_t n = std::min(count - total, FAheadOffset + FAheadLen - at);
            std::memcpy(out + total, FAhead.data() + (at - FAheadOffset), size_t(n));
            total += n;
            continue;
        }
        if (filled)
            break; // the block just filled, large enough for the rest, ends at the end of the file
        if (!forward || count - total >= cMaxReadAhead) {
            if (total == 0)
                FAheadSize = 0; // a jump: the next forward run starts small again
            return total + ReadFile(at, out + total, count - total);
        }
        FillReadAhead(at, count - total);
        filled = true;
    }
    return total;
}

// Only a forward run may move the mapped window; a jump outside it costs one plain read and leaves
// the window in place. When the window does not serve the bytes, the file is read instead.
int64_t TPagedFile::ReadShared(int64_t offset, void *buffer, int64_t count) {
    const bool forward = FollowsLastRead(offset);
    FLastReadEnd = offset + count;
    if (FMapping && FMapping->Read(FFileStream->Handle(), offset, buffer, count, forward))
        return count;
    return ReadFile(offset, buffer, count);
}

int64_t TPagedFile::MappedReads() const {
    return FMapping ? FMapping->ServedReads() : 0;
}

// Small gaps still count as forward: after a read ending at 1000, offsets 1000 to 263144 follow it
// and 999 does not. -1 means there is no earlier read, so the first one is a jump.
bool TPagedFile::FollowsLastRead(int64_t offset) const {
    return FLastReadEnd >= 0 && offset >= FLastReadEnd && offset - FLastReadEnd <= cMaxReadAhead;
}

void TPagedFile::FillReadAhead(int64_t offset, int64_t atLeast) {
    // Starting from 0, fills grow through 4 KB, 8 KB, 16 KB up to 256 KB. ReadAt passes atLeast
    // below the maximum, so the clamp never makes the block too small for the rest of the read.
    const int64_t size = std::clamp(std::max(FAheadSize, atLeast), cFirstReadAhead, cMaxReadAhead);
    if (int64_t(FAhead.size()) < size)
        FAhead.resize(size_t(size));
    // Emptied before the read, so that if ReadFile throws, the block does not offer old bytes
    // under the new offset.
    FAheadLen = 0;
    FAheadOffset = offset;
    FAheadLen = ReadFile(offset, FAhead.data(), size);
    FAheadSize = std::min(size * 2, cMaxReadAhead);
}

// Copies only the overlap. For a block covering 4096 to 8191, a write of 100 bytes at 4050 changes
// the first 54 block bytes, taken from position 46 of the source. Bytes appended behind the block
// do not lengthen it and are read from the file later.
void TPagedFile::PatchReadAhead(int64_t offset, const void *buffer, int64_t count) {
    const int64_t from = std::max(offset, FAheadOffset);
    const int64_t to = std::min(offset + count, FAheadOffset + FAheadLen);
    if (from < to)
        std::memcpy(FAhead.data() + (from - FAheadOffset),
                    static_cast<const uint8_t *>(buffer) + (from - offset), size_t(to - from));
}

// Besides emptying the block, this makes the next read count as a jump and lets a mapping
// suspended by a fault be tried again.
void TPagedFile::DropReadAhead() {
    FAheadLen = 0;
    FAheadSize = 0;
    FLastReadEnd = -1;
    if (FMapping)
        FMapping->Resume();
}

// pread takes its own offset, so the stream's position is neither used nor moved. An interrupted
// call is repeated at once, EAGAIN and EDEADLK after 1 ms and without limit; 0 bytes means the end
// of the file, and the short total is returned.
int64_t TPagedFile::ReadFile(int64_t offset, void *buffer, int64_t count) {
    int64_t total = 0;
    while (total < count) {
        ssize_t n = ::pread(FFileStream->Handle(), static_cast<char *>(buffer) + total,
                            size_t(count - total), off_t(offset + total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EDEADLK) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            throw EReadError(Format("Stream read error: %s", std::strerror(errno)));
        }
        if (n == 0)
            break;
        total += n;
    }
    return total;
}

void TPagedFile::WriteAt(int64_t offset, const void *buffer, int64_t count) {
    // A write to a read-only or closed file is dropped without an error.
    if (IsReadOnly() || !FStream || count <= 0)
        return;
    int64_t written = 0;
    if (!FFileStream) {
        FStream->Seek(offset, TSeekOrigin::soBeginning);
        written = FStream->Write(buffer, count);
    } else {
        while (written < count) {
            ssize_t n = ::pwrite(FFileStream->Handle(), static_cast<const char *>(buffer) + written,
                                 size_t(count - written), off_t(offset + written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += n;
        }
        // Done before the check below can throw, and for the bytes that really went out, so the
        // block matches the file even after a partial write.
        PatchReadAhead(offset, buffer, written);
    }
    if (written != count)
        throw EXBaseWriteError(SWriteError);
}

// Without a record size one byte is locked. UnlockPage computes the same range, so the record size
// must not change between the two calls.
bool TPagedFile::LockPage(int64_t index, bool wait) {
    return LockBytes(PageOffset(index), FRecordSize > 0 ? FRecordSize : 1, wait);
}

void TPagedFile::UnlockPage(int64_t index) {
    UnlockBytes(PageOffset(index), FRecordSize > 0 ? FRecordSize : 1);
}

bool TPagedFile::LockHeader(bool wait) {
    return LockBytes(0, FHeaderSize > 0 ? FHeaderSize : 1, wait);
}

void TPagedFile::UnlockHeader() {
    UnlockBytes(0, FHeaderSize > 0 ? FHeaderSize : 1);
}

bool TPagedFile::LockBytes(int64_t offset, int64_t length, bool wait) {
    // Bytes read before the lock may be out of date by the time it is held, so the first read
    // after it starts afresh.
    DropReadAhead();
    // Memory streams and read-only files take no lock and report success; UnlockBytes skips the
    // same cases.
    if (!FFileStream || IsReadOnly())
        return true;
    // With wait set, tries again every 10 ms until the range is free, with no time limit; false is
    // returned only without wait.
    for (;;) {
        if (FFileStream->LockRange(offset, length, true))
            return true;
        if (!wait)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TPagedFile::UnlockBytes(int64_t offset, int64_t length) {
    if (FFileStream && !IsReadOnly())
        FFileStream->UnlockRange(offset, length);
}

} // namespace qx
