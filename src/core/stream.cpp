/*
 * Moves bytes through a growable memory block or a POSIX descriptor. The base class builds exact
 * transfers, copying and sizing on the virtual Read, Write and Seek, and turns a short count into
 * an exception. Reads and writes share one position per stream, so whole-stream operations rewind
 * first. Opening a file also settles its share lock, before the constructor returns.
 */
#include "core/stream.h"

#include "core/exception.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx {

// Finds the size by seeking to the end, then restores the position, so the stream must be
// seekable.
int64_t TStream::Size() {
    const int64_t pos = Position();
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void *buffer, int64_t count) {
    // A zero count never reaches Read. After a short read the position has already moved past the
    // bytes that were obtained.
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void *buffer, int64_t count) {
    if (count == 0)
        return;
    // Cleared so that a Write that stops short without a system error reports 0 and not a leftover
    // code.
    errno = 0;
    if (Write(buffer, count) != count)
        throw EStreamWriteError(errno);
}

int64_t TStream::CopyFrom(TStream &source, int64_t count) {
    // Zero rewinds the source; any other count starts at the source's current position. The
    // destination is written from wherever it stands.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    uint8_t buffer[65536];
    int64_t left = count;
    while (left > 0) {
        // 150000 bytes travel as 65536, 65536 and 18928. If the source runs out, ReadBuffer throws
        // with the earlier chunks already written.
        const int64_t chunk = std::min<int64_t>(left, sizeof buffer);
        source.ReadBuffer(buffer, chunk);
        WriteBuffer(buffer, chunk);
        left -= chunk;
    }
    return count;
}

TBytes TStream::ReadAll() {
    SetPosition(0);
    TBytes out(static_cast<size_t>(Size()));
    ReadBuffer(out.data(), int64_t(out.size()));
    return out;
}

int64_t TMemoryStream::Read(void *buffer, int64_t count) {
    if (count <= 0 || FPos >= int64_t(FData.size()))
        return 0;
    const int64_t n = std::min<int64_t>(count, int64_t(FData.size()) - FPos);
    std::memcpy(buffer, FData.data() + FPos, size_t(n));
    FPos += n;
    return n;
}

int64_t TMemoryStream::Write(const void *buffer, int64_t count) {
    if (count <= 0)
        return 0;
    // Writing 10 bytes at position 100 of a 50-byte stream grows it to 110; a write inside the
    // data overwrites in place.
    if (FPos + count > int64_t(FData.size()))
        FData.resize(size_t(FPos + count));
    std::memcpy(FData.data() + FPos, buffer, size_t(count));
    FPos += count;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent)
        base = FPos;
    if (origin == TSeekOrigin::soEnd)
        base = int64_t(FData.size());
    // Clamped at the start but not at the end: beyond the data Read returns 0 and Write extends
    // the stream.
    FPos = std::max<int64_t>(0, base + offset);
    return FPos;
}

void TMemoryStream::SetSize(int64_t size) {
    FData.resize(size_t(std::max<int64_t>(0, size)));
    FPos = std::min<int64_t>(FPos, int64_t(FData.size()));
}

void TMemoryStream::LoadFromFile(const std::string &fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    // Assigned only after the whole file has been read, so a failed load leaves the old contents
    // and position.
    FData = file.ReadAll();
    FPos = 0;
}

void TMemoryStream::SaveToFile(const std::string &fileName) const {
    TFileStream file(fileName, fmCreate);
    file.WriteBuffer(FData.data(), int64_t(FData.size()));
}

namespace {

// Repeats `transfer(done)` (a read or write of the rest) until `count` bytes have moved, it
// fails or it moves nothing; an interrupted call is repeated. errno stays as the failure left it.
template <typename Transfer> int64_t TransferAll(int64_t count, Transfer transfer) {
    if (count <= 0)
        return 0;
    int64_t total = 0;
    while (total < count) {
        const ssize_t n = transfer(total);
        // errno is tested before any other call can change it. An interrupted transfer restarts at
        // the same offset.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means end of file for a read. Bytes moved before a failure are still counted in the
        // result.
        if (n <= 0)
            break;
        total += n;
    }
    return total;
}

// l_len stays 0, which to fcntl means up to the end of the file however far it grows. F_SETLK
// fails at once instead of waiting. Such locks belong to the process, so two streams in one
// process do not exclude each other.
bool LockWhole(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &lock) == 0;
}

std::string ErrnoText() {
    return std::strerror(errno);
}

} // namespace

TFileStream::TFileStream(const std::string &fileName, uint32_t mode) : FFileName(fileName) {
    // fmCreate occupies the high byte alone, leaving the low byte for share bits. Its access bits
    // read as fmOpenRead, so creation must be tested first.
    const bool create = (mode & 0xFF00) == fmCreate;
    int flags = O_CLOEXEC;
    if (create)
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    else if ((mode & 3) == fmOpenWrite)
        flags |= O_WRONLY;
    else if ((mode & 3) == fmOpenReadWrite)
        flags |= O_RDWR;
    else
        flags |= O_RDONLY;
    FHandle = ::open(fileName.c_str(), flags, 0644);
    if (FHandle < 0) {
        if (create)
            throw EFCreateError(Format("Cannot create file \"%s\". %s", fileName, ErrnoText()));
        throw EFOpenError(Format("Cannot open file \"%s\". %s", fileName, ErrnoText()));
    }
    struct stat st {};
    // POSIX lets a directory be opened for reading, so it is refused here. The destructor does not
    // run when a constructor throws, hence the explicit close.
    if (fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        throw EFOpenError(Format("Cannot open file \"%s\". %s", fileName, "Is a directory"));
    }
    const uint32_t share = mode & 0xF0;
    const bool writable = create || (mode & 3) != fmOpenRead;
    bool locked = true;
    // fcntl grants a write lock only on a descriptor open for writing, so an exclusive read-only
    // open takes a read lock. Share values outside these two branches take no lock.
    if (share == fmShareExclusive)
        locked = LockWhole(FHandle, writable ? F_WRLCK : F_RDLCK);
    else if (share == fmShareDenyWrite)
        locked = LockWhole(FHandle, F_RDLCK);
    if (!locked) {
        ::close(FHandle);
        FHandle = -1;
        throw EFOpenError(Format(
            "Cannot open file \"%s\". %s", fileName,
            "The process cannot access the file because it is being used by another process"));
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0)
        ::close(FHandle);
}

// Each retry continues at buffer + done, so a result below count means end of file or an error.
int64_t TFileStream::Read(void *buffer, int64_t count) {
    return TransferAll(count, [&](int64_t done) {
        return ::read(FHandle, static_cast<char *>(buffer) + done, size_t(count - done));
    });
}

int64_t TFileStream::Write(const void *buffer, int64_t count) {
    return TransferAll(count, [&](int64_t done) {
        return ::write(FHandle, static_cast<const char *>(buffer) + done, size_t(count - done));
    });
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t r = ::lseek(FHandle, off_t(offset), whence);
    if (r < 0)
        throw EStreamError(Format("Stream seek error: %s", ErrnoText()));
    return int64_t(r);
}

// ftruncate leaves the file position alone, even when it now lies past the end, whereas
// TMemoryStream pulls its position back.
void TFileStream::SetSize(int64_t size) {
    if (::ftruncate(FHandle, off_t(size)) != 0)
        throw EStreamError(Format("Stream size error: %s", ErrnoText()));
}

// A length of 0 reaches to the end of the file. An exclusive lock needs a descriptor open for
// writing.
bool TFileStream::LockRange(int64_t offset, int64_t length, bool exclusive) {
    struct flock lock {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(offset);
    lock.l_len = off_t(length);
    return fcntl(FHandle, F_SETLK, &lock) == 0;
}

bool TFileStream::UnlockRange(int64_t offset, int64_t length) {
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = off_t(offset);
    lock.l_len = off_t(length);
    return fcntl(FHandle, F_SETLK, &lock) == 0;
}

} // namespace qx
