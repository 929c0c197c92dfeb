// The file layer shared by tables, memo files and index files: a header followed by pages
// (records or blocks) of a fixed size, opened in one of the engine's access modes.
#pragma once

#include "core/stream.h"
#include "core/types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qx {

class TMappedWindow;

enum class TPagedFileMode {
    pfNone,
    pfMemoryCreate,
    pfMemoryOpen,
    pfExclusiveCreate,
    pfExclusiveOpen,
    pfReadWriteCreate,
    pfReadWriteOpen,
    pfReadOnly
};

class TPagedFile {
public:
    TPagedFile();
    virtual ~TPagedFile();
    TPagedFile(const TPagedFile &) = delete;
    TPagedFile &operator=(const TPagedFile &) = delete;

    const std::string &FileName() const { return FFileName; }
    void SetFileName(const std::string &value) { FFileName = value; }
    TPagedFileMode Mode() const { return FMode; }
    void SetMode(TPagedFileMode value) { FMode = value; }
    // Create the file when it is missing on open (never in pfReadOnly).
    bool AutoCreate() const { return FAutoCreate; }
    void SetAutoCreate(bool value) { FAutoCreate = value; }
    // For the memory modes: the stream to use instead of a file (owned).
    void SetMemoryStream(std::unique_ptr<TStream> stream) { FStream = std::move(stream); }

    // Opens the file in Mode. A missing file raises Exception "Open: file not found: \"%s\".";
    // host refusals propagate as EFOpenError.
    virtual void Open();
    // Writes a pending header (exclusive modes) and closes the file.
    virtual void Close();
    bool Active() const { return FActive; }
    bool FileCreated() const { return FFileCreated; }
    bool IsSharedAccess() const;
    bool IsReadOnly() const { return FMode == TPagedFileMode::pfReadOnly; }
    bool IsExclusive() const;

    // Header: the first HeaderSize bytes of the file, held in memory.
    int HeaderSize() const { return FHeaderSize; }
    void SetHeaderSize(int value);
    TBytes &Header() { return FHeader; }
    const TBytes &Header() const { return FHeader; }
    // Reads the header; bytes beyond the end of the file read as 0. Returns the bytes read.
    int64_t ReadHeader();
    // Writes the header at once in the shared modes, at Close in the exclusive modes, never
    // in pfReadOnly.
    void WriteHeader();
    void MarkHeaderChanged() { FHeaderChanged = true; }
    // Forgets a header write still pending (an open that failed writes nothing at Close).
    void DiscardHeaderChange() { FHeaderChanged = false; }
    // For a header that the file already holds as it is: what WriteHeader does, without the
    // write (shared modes; the exclusive ones write at Close).
    void HeaderMatchesFile();
    bool HeaderChanged() const { return FHeaderChanged; }

    // Pages of RecordSize bytes, counted after the header (PageOffsetByHeader) or from the
    // start of the file.
    int RecordSize() const { return FRecordSize; }
    void SetRecordSize(int value) { FRecordSize = value; }
    bool PageOffsetByHeader() const { return FPageOffsetByHeader; }
    void SetPageOffsetByHeader(bool value) { FPageOffsetByHeader = value; }
    int64_t PageOffset(int64_t index) const;
    // Reads page index (0-based) into buffer (RecordSize bytes); returns the bytes read.
    int64_t ReadRecord(int64_t index, void *buffer);
    void WriteRecord(int64_t index, const void *buffer);
    // Number of whole pages in the file.
    int64_t PageCount();

    // Positioned I/O. Reads that fail with a lock violation are retried every millisecond.
    // In the exclusive modes, reads that move forward through a file on disk are served from a
    // read-ahead block, which this object's own writes keep current; locking a page or
    // DropReadAhead discards it. In the shared modes every read gives the file's current
    // bytes: forward runs copy them from a shared mapping of the file (no system call per
    // read), everything else reads the file. QX_NO_MMAP=1 in the environment at Open, or a
    // build with QX_MMAP off, sends every read to the file.
    int64_t ReadAt(int64_t offset, void *buffer, int64_t count);
    // Reads served from the mapping since Open.
    int64_t MappedReads() const;
    // Raises EXBaseWriteError "Error while writing occurred. (Disk full?)" on a short write.
    void WriteAt(int64_t offset, const void *buffer, int64_t count);
    int64_t FileSize();

    // Byte-range lock of one page; with wait, retries every 10 ms until it is granted.
    // Always succeeds on memory storage.
    bool LockPage(int64_t index, bool wait);
    void UnlockPage(int64_t index);
    // The same lock over the header's bytes, taken by whoever updates the header.
    bool LockHeader(bool wait);
    void UnlockHeader();
    void DropReadAhead();
    // For a file kept open across a close and taken back into use: fails as an open would
    // when another process has opened it exclusively in the meantime.
    void CheckStillShareable();

protected:
    // Called by WriteHeader/Close to put the header on disk; tables add their end marker.
    virtual void FlushHeader();
    TStream *Stream() const { return FStream.get(); }

private:
    void OpenFileStream();
    void CheckForeignExclusive();
    int64_t ReadFile(int64_t offset, void *buffer, int64_t count);
    int64_t ReadShared(int64_t offset, void *buffer, int64_t count);
    bool FollowsLastRead(int64_t offset) const;
    void FillReadAhead(int64_t offset, int64_t atLeast);
    void PatchReadAhead(int64_t offset, const void *buffer, int64_t count);
    bool LockBytes(int64_t offset, int64_t length, bool wait);
    void UnlockBytes(int64_t offset, int64_t length);

    std::string FFileName;
    TPagedFileMode FMode = TPagedFileMode::pfNone;
    bool FAutoCreate = false;
    bool FActive = false;
    bool FFileCreated = false;
    std::unique_ptr<TStream> FStream;
    TFileStream *FFileStream = nullptr;
    int FHeaderSize = 0;
    TBytes FHeader;
    bool FHeaderChanged = false;
    int FRecordSize = 0;
    bool FPageOffsetByHeader = true;
    // Read-ahead block: FAheadLen bytes of the file from FAheadOffset (FAheadLen 0: empty).
    TBytes FAhead;
    int64_t FAheadOffset = 0;
    int64_t FAheadLen = 0;
    int64_t FAheadSize = 0;    // bytes the next fill asks for; grows while reads run forward
    int64_t FLastReadEnd = -1; // end of the previous read, to tell forward runs from jumps
    std::unique_ptr<TMappedWindow> FMapping; // shared modes on a file
};

} // namespace qx
