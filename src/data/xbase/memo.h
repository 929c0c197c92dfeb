// Memo files beside a table: .dbt (dBase dialects) and .fpt (FoxPro dialects), and the
// per-field stream through which a memo reaches the dataset.
#pragma once

#include "core/stream.h"
#include "data/dataset/dataset.h"
#include "data/xbase/common.h"
#include "data/xbase/pagedfile.h"

#include <cstdint>
#include <memory>

namespace qx {

constexpr int cMemoHeaderSize = 512;

// A file of fixed-size blocks; block n starts at n x block length; the first 512 bytes are
// the header. A memo occupies consecutive blocks.
class TMemoFile : public TPagedFile {
public:
    explicit TMemoFile(TXBaseVersion version);
    TXBaseVersion DbfVersion() const { return FDbfVersion; }
    // Block length requested for a new file; 0 takes the format's default.
    int MemoRecordSize() const { return FMemoRecordSize; }
    void SetMemoRecordSize(int value) { FMemoRecordSize = value; }
    int BlockLen() const { return FBlockLen; }
    uint8_t EmptySpaceFiller() const { return FFiller; }

    // Opens (creating an empty file when allowed and missing) and reads the header.
    void Open() override;
    void Close() override;
    // Replaces dest's content with memo block's bytes; empty when block <= 0 or unreadable.
    virtual void ReadMemo(int64_t block, TStream &dest);
    // Stores source as a memo: block is the old block number (0: none) on entry and the new
    // one on exit; oldSize is the old memo's length.
    virtual void WriteMemo(int64_t &block, int64_t oldSize, TStream &source);

    virtual int GetBlockLen() = 0;
    // Memo length from the first block's bytes (at least 8 readable); -1 when unknown.
    virtual int64_t GetMemoSize(const uint8_t *block) = 0;
    virtual int64_t GetNextFreeBlock() = 0;
    virtual void SetNextFreeBlock(int64_t value) = 0;
    virtual void SetBlockLen(int value) = 0;

protected:
    // Size of the block header before the memo bytes (0 or 8) and of the terminator.
    virtual int BlockHeaderSize() const = 0;
    virtual int TerminatorCount() const = 0;
    virtual void WriteBlockHeader(uint8_t *block, int64_t memoLength) = 0;
    // Adjusts the header just read, before anything else looks at it.
    virtual void HeaderRead() {}
    int64_t FirstDataBlock() const;

private:
    void ScanToTerminator(int64_t block, int64_t firstGot, TStream &dest);

    TXBaseVersion FDbfVersion;
    TBytes FBlock; // the memo block being looked at (block length + 2 bytes, at least 10)
    uint8_t FFiller;
    int FMemoRecordSize = 0;
    int FBlockLen = 0;
};

// .dbt: dBase III blocks end with 1A 1A; dBase IV/VII blocks start FF FF 08 00 + length.
class TDbaseMemoFile : public TMemoFile {
public:
    using TMemoFile::TMemoFile;
    int GetBlockLen() override;
    int64_t GetMemoSize(const uint8_t *block) override;
    int64_t GetNextFreeBlock() override;
    void SetNextFreeBlock(int64_t value) override;
    void SetBlockLen(int value) override;

protected:
    int BlockHeaderSize() const override;
    int TerminatorCount() const override;
    void WriteBlockHeader(uint8_t *block, int64_t memoLength) override;
    void HeaderRead() override;
};

// .fpt: big-endian header words; blocks start with a type and a length.
class TFoxProMemoFile : public TMemoFile {
public:
    using TMemoFile::TMemoFile;
    int GetBlockLen() override;
    int64_t GetMemoSize(const uint8_t *block) override;
    int64_t GetNextFreeBlock() override;
    void SetNextFreeBlock(int64_t value) override;
    void SetBlockLen(int value) override;

protected:
    int BlockHeaderSize() const override { return 8; }
    int TerminatorCount() const override { return 0; }
    void WriteBlockHeader(uint8_t *block, int64_t memoLength) override;
};

// Stands in for a missing memo file of a read-only table: every memo is empty.
class TNullMemoFile : public TMemoFile {
public:
    using TMemoFile::TMemoFile;
    void Open() override {}
    void Close() override {}
    void ReadMemo(int64_t block, TStream &dest) override;
    void WriteMemo(int64_t &block, int64_t oldSize, TStream &source) override;
    int GetBlockLen() override { return 0; }
    int64_t GetMemoSize(const uint8_t *) override { return 0; }
    int64_t GetNextFreeBlock() override { return 0; }
    void SetNextFreeBlock(int64_t) override {}
    void SetBlockLen(int) override {}

protected:
    int BlockHeaderSize() const override { return 0; }
    int TerminatorCount() const override { return 0; }
    void WriteBlockHeader(uint8_t *, int64_t) override {}
};

// The in-memory copy of one field's memo, kept by the table per field while it is open.
class TXBaseBlobStream : public TMemoryStream {
public:
    TBlobStreamMode Mode = TBlobStreamMode::bmRead;
    bool Dirty = false;
    int64_t BlockNo = 0;  // block of the memo held, 0 when none
    int64_t MemoSize = 0; // size read from the memo file
};

} // namespace qx
