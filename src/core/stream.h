// Byte streams used by the dBase, TrueType and PDF code alike.
#pragma once

#include "core/exception.h"
#include "core/types.h"

#include <cstdint>
#include <string>

namespace qx {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// The "Stream write error" of a write that stopped short, with the errno that stopped it (0 when
// the system gave none), so that a caller who knows which file it was can say why.
class EStreamWriteError : public EWriteError {
public:
    explicit EStreamWriteError(int errorCode)
        : EWriteError("Stream write error"), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to count bytes; returns the number read.
    virtual int64_t Read(void *buffer, int64_t count) = 0;
    // Writes count bytes; returns the number written.
    virtual int64_t Write(const void *buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size();
    virtual void SetSize(int64_t size) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
    // Exact reads/writes: raise EReadError "Stream read error" / EStreamWriteError "Stream write
    // error".
    void ReadBuffer(void *buffer, int64_t count);
    void WriteBuffer(const void *buffer, int64_t count);
    void WriteString(const std::string &s) { WriteBuffer(s.data(), int64_t(s.size())); }
    // Copies count bytes from source (count 0: the whole source from position 0).
    int64_t CopyFrom(TStream &source, int64_t count);
    TBytes ReadAll(); // from position 0 to the end
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(TBytes data) : FData(std::move(data)) {}
    int64_t Read(void *buffer, int64_t count) override;
    int64_t Write(const void *buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return int64_t(FData.size()); }
    void SetSize(int64_t size) override;
    const TBytes &Bytes() const { return FData; }
    TBytes &Bytes() { return FData; }
    void Clear() {
        FData.clear();
        FPos = 0;
    }
    void LoadFromFile(const std::string &fileName);
    void SaveToFile(const std::string &fileName) const;

private:
    TBytes FData;
    int64_t FPos = 0;
};

// Open modes and share modes combine by bitwise or, as on the platform the design came from.
constexpr uint32_t fmCreate = 0xFF00;
constexpr uint32_t fmOpenRead = 0x0000;
constexpr uint32_t fmOpenWrite = 0x0001;
constexpr uint32_t fmOpenReadWrite = 0x0002;
constexpr uint32_t fmShareCompat = 0x0000;
constexpr uint32_t fmShareExclusive = 0x0010;
constexpr uint32_t fmShareDenyWrite = 0x0020;
constexpr uint32_t fmShareDenyRead = 0x0030;
constexpr uint32_t fmShareDenyNone = 0x0040;

// A file stream over a POSIX descriptor. Share modes map onto whole-file fcntl locks
// (exclusive: write lock; deny-write: read lock) taken without waiting; byte-range locks
// are available to table writers through LockRange/UnlockRange.
class TFileStream : public TStream {
public:
    // Raises EFOpenError "Cannot open file \"%s\". %s" / EFCreateError "Cannot create file \"%s\".
    // %s".
    TFileStream(const std::string &fileName, uint32_t mode);
    // Takes over a file already opened (for reading and writing) under fileName.
    TFileStream(int handle, const std::string &fileName) : FFileName(fileName), FHandle(handle) {}
    ~TFileStream() override;
    TFileStream(const TFileStream &) = delete;
    TFileStream &operator=(const TFileStream &) = delete;

    int64_t Read(void *buffer, int64_t count) override;
    int64_t Write(const void *buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    const std::string &FileName() const { return FFileName; }
    int Handle() const { return FHandle; }
    // Non-blocking byte-range locks; return false when another process holds the range.
    bool LockRange(int64_t offset, int64_t length, bool exclusive);
    bool UnlockRange(int64_t offset, int64_t length);

private:
    std::string FFileName;
    int FHandle = -1;
};

} // namespace qx
