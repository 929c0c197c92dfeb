/*
 * Reads and writes memos as runs of fixed-size blocks, with the base class doing the work and the
 * dialect classes supplying the header layout, block header and terminators. Open settles the
 * block length, on which every later offset depends. ReadMemo asks GetMemoSize for a length and
 * falls back to a terminator scan when there is none. WriteMemo overwrites the old blocks if the
 * new memo fits, and otherwise appends at the header's next free block under a lock on page 0.
 */
#include "data/xbase/memo.h"

#include "core/bytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qx {

namespace {

constexpr uint8_t cTerminator = 0x1A;
constexpr int64_t cCopyChunk = 65536;

} // namespace

// Page offsets leave out the header because block numbers count from the start of the file, so
// page 0 is where the header lies. The filler pads the unused tail of a memo's last block.
TMemoFile::TMemoFile(TXBaseVersion version)
    : FDbfVersion(version), FFiller(IsFoxProDialect(version) ? 0 : 0x20) {
    SetPageOffsetByHeader(false);
}

// The first block number behind the 512-byte header: 8 for 64-byte blocks, 1 for blocks of 512
// bytes or more.
int64_t TMemoFile::FirstDataBlock() const {
    return FBlockLen > 0 && FBlockLen <= cMemoHeaderSize ? cMemoHeaderSize / FBlockLen : 1;
}

// Order matters: auto-create must be set before the base Open looks for the file, the header size
// before ReadHeader fills the buffer, and HeaderRead must run before the block length is taken
// from it.
void TMemoFile::Open() {
    SetAutoCreate(!IsReadOnly());
    TPagedFile::Open();
    SetHeaderSize(cMemoHeaderSize);
    ReadHeader();
    HeaderRead();
    // An existing file of zero bytes is set up like a new one.
    const bool created = FileCreated() || FileSize() == 0;
    if (created)
        SetBlockLen(FMemoRecordSize);
    FBlockLen = GetBlockLen();
    bool rewrite = created;
    // Reached when no block length was requested for a new file or the header stores 0. The
    // default is put into the header as well, so that later opens compute the same offsets.
    if (FBlockLen <= 0) {
        FBlockLen = IsFoxProDialect(FDbfVersion) ? 64 : 512;
        SetBlockLen(FBlockLen);
        rewrite = true;
    }
    // The next free block of a new file follows the header at the final block length.
    if (created)
        SetNextFreeBlock(FirstDataBlock());
    SetRecordSize(FBlockLen);
    if (rewrite)
        WriteHeader();
}

void TMemoFile::Close() {
    TPagedFile::Close();
}

void TMemoFile::ReadMemo(int64_t block, TStream &dest) {
    dest.SetSize(0);
    dest.SetPosition(0);
    // The upper bound keeps block * FBlockLen from overflowing on a damaged block number.
    if (block <= 0 || FBlockLen <= 0 || block > INT64_MAX / 4 / FBlockLen)
        return;
    const int64_t offset = block * FBlockLen;
    // A block at or past the end of the file reads nothing; bytes past its end read as 0.
    FBlock.resize(size_t(std::max(FBlockLen, 8)) + 2);
    const int64_t got = ReadAt(offset, FBlock.data(), int64_t(FBlock.size()) - 2);
    if (got <= 0)
        return;
    std::fill(FBlock.begin() + std::ptrdiff_t(got), FBlock.end(), uint8_t(0));
    // Three cases follow: no stored length, a memo wholly inside the bytes just read, and a longer
    // one read in chunks.
    const int64_t length = GetMemoSize(FBlock.data());
    if (length < 0) {
        ScanToTerminator(block, std::min<int64_t>(got, FBlockLen), dest);
    } else if (length <= got - 8) {
        dest.WriteBuffer(FBlock.data() + 8, length);
    } else {
        // Known length: the memo follows the 8-byte block header; it stops at the end of the
        // file.
        const int64_t start = offset + 8;
        // The chunk is capped at 64 KB, so a damaged length cannot demand a huge buffer.
        TBytes chunk(size_t(std::min(length, cCopyChunk)));
        for (int64_t done = 0; done < length;) {
            const int64_t want = std::min<int64_t>(length - done, cCopyChunk);
            const int64_t n = ReadAt(start + done, chunk.data(), want);
            if (n <= 0)
                break;
            dest.WriteBuffer(chunk.data(), n);
            done += n;
            if (n < want)
                break;
        }
    }
    dest.SetPosition(0);
}

// Memos without a stored length end at 1A 1A (or 1A 00), possibly split across two blocks.
// FBlock holds the first block's bytes (firstGot of them, zeros after).
void TMemoFile::ScanToTerminator(int64_t block, int64_t firstGot, TStream &dest) {
    TBytes &buffer = FBlock;
    std::fill(buffer.begin() + std::ptrdiff_t(firstGot), buffer.end(), uint8_t(0));
    bool lastWasTerminator = false;
    for (int64_t n = block;; ++n) {
        int64_t got = firstGot;
        if (n != block) {
            got = ReadAt(n * FBlockLen, buffer.data(), FBlockLen);
            if (got <= 0)
                return;
            // Bytes past the end of the file read as 0.
            std::fill(buffer.begin() + std::ptrdiff_t(got), buffer.end(), uint8_t(0));
        }
        // The 1A that ended the previous block is already in dest as text; now that it proves to
        // be half of a terminator, it is cut off again.
        if (lastWasTerminator && (buffer[0] == cTerminator || buffer[0] == 0)) {
            dest.SetSize(dest.Size() - 1);
            return;
        }
        // In a full block the last byte is left out, since its successor is in the next block;
        // lastWasTerminator carries it over. In a block cut by the end of the file, the zero after
        // the last byte serves as successor.
        const int64_t limit = std::min<int64_t>(got, FBlockLen - 1);
        for (int64_t p = 0; p < limit; ++p) {
            const void *hit = std::memchr(buffer.data() + p, cTerminator, size_t(limit - p));
            if (!hit)
                break;
            // A lone 1A is memo text and the search goes on behind it. In 41 1A 42 1A 1A the hit
            // at 1 is passed over and the hit at 3 ends the memo with 3 bytes.
            p = static_cast<const uint8_t *>(hit) - buffer.data();
            if (buffer[size_t(p) + 1] == cTerminator || buffer[size_t(p) + 1] == 0) {
                if (p > 0)
                    dest.WriteBuffer(buffer.data(), p);
                return;
            }
        }
        dest.WriteBuffer(buffer.data(), got);
        if (got < FBlockLen)
            return; // end of file without a terminator
        lastWasTerminator = buffer[size_t(FBlockLen) - 1] == cTerminator;
        dest.Seek(0, TSeekOrigin::soEnd);
    }
}

void TMemoFile::WriteMemo(int64_t &block, int64_t oldSize, TStream &source) {
    const int64_t length = source.Size();
    // An empty memo is stored as block 0 and the file is not touched, so the old blocks stay as
    // they are.
    if (length <= 0) {
        block = 0;
        return;
    }
    const int64_t headerSize = BlockHeaderSize();
    const int64_t terminators = TerminatorCount();
    // Both counts round up. With 512-byte blocks and an 8-byte header, 600 bytes need (600 + 8 +
    // 511) / 512 = 2 blocks. held leaves out header and terminators, so it can only come out too
    // low, which costs an append but does not overrun the next memo.
    const int64_t needed = (length + terminators + headerSize + FBlockLen - 1) / FBlockLen;
    const int64_t held = (oldSize + FBlockLen - 1) / FBlockLen;
    const bool append = block <= 0 || needed > held;
    if (append) {
        // Held until the new next free block is in place, so that two writers sharing the file
        // cannot claim the same blocks.
        LockPage(0, true);
        // Another writer may have appended since the header was read (the exclusive modes
        // keep the header in memory until Close).
        if (IsSharedAccess()) {
            ReadHeader();
            HeaderRead();
        }
        // A next free block inside the header or past the end of the file is damage: append
        // right after the last block instead.
        const int64_t endBlock = (FileSize() + FBlockLen - 1) / FBlockLen;
        block =
            std::clamp(GetNextFreeBlock(), FirstDataBlock(), std::max(endBlock, FirstDataBlock()));
    }
    try {
        std::vector<uint8_t> data(size_t(needed * FBlockLen), FFiller);
        if (headerSize > 0)
            WriteBlockHeader(data.data(), length);
        source.SetPosition(0);
        source.ReadBuffer(data.data() + headerSize, length);
        for (int64_t i = 0; i < terminators; ++i)
            data[size_t(headerSize + length + i)] = cTerminator;
        // The data goes out before the next free block moves, so a failed write leaves the header
        // pointing at the same free block.
        WriteAt(block * FBlockLen, data.data(), int64_t(data.size()));
        if (append) {
            SetNextFreeBlock(block + needed);
            WriteHeader();
            UnlockPage(0);
        }
    } catch (...) {
        if (append)
            UnlockPage(0);
        throw;
    }
}

void TDbaseMemoFile::HeaderRead() {
    if (DbfVersion() == TXBaseVersion::xBaseIII)
        Header()[16] = 3;
}

int TDbaseMemoFile::GetBlockLen() {
    if (DbfVersion() == TXBaseVersion::xBaseIII)
        return cMemoHeaderSize;
    return U16LEAt(Header(), 20);
}

// The stored length includes the 8-byte block header, so 13 means a 5-byte memo. -1 sends ReadMemo
// to the terminator scan.
int64_t TDbaseMemoFile::GetMemoSize(const uint8_t *block) {
    if (DbfVersion() == TXBaseVersion::xBaseIII)
        return -1;
    if (block[0] != 0xFF || block[1] != 0xFF || block[2] != 0x08 || block[3] != 0x00)
        return -1;
    const uint32_t stored = U32LEAt({block, 8}, 4);
    return stored < 8 ? 0 : int64_t(stored) - 8;
}

int64_t TDbaseMemoFile::GetNextFreeBlock() {
    return U32LEAt(Header(), 0);
}

void TDbaseMemoFile::SetNextFreeBlock(int64_t value) {
    StoreU32LE(Header().data(), uint32_t(value));
}

void TDbaseMemoFile::SetBlockLen(int value) {
    if (DbfVersion() == TXBaseVersion::xBaseIII)
        return;
    Header()[20] = uint8_t(value);
    Header()[21] = uint8_t(value >> 8);
}

int TDbaseMemoFile::BlockHeaderSize() const {
    return DbfVersion() == TXBaseVersion::xBaseIII ? 0 : 8;
}

// xClipper and xUnknown blocks get both the length header and two terminators; xBaseIII blocks
// have the terminators alone.
int TDbaseMemoFile::TerminatorCount() const {
    TXBaseVersion v = DbfVersion();
    return v == TXBaseVersion::xBaseIII || v == TXBaseVersion::xClipper ||
                   v == TXBaseVersion::xUnknown
               ? 2
               : 0;
}

void TDbaseMemoFile::WriteBlockHeader(uint8_t *block, int64_t memoLength) {
    block[0] = 0xFF;
    block[1] = 0xFF;
    block[2] = 0x08;
    block[3] = 0x00;
    StoreU32LE(block + 4, uint32_t(memoLength + 8));
}

int TFoxProMemoFile::GetBlockLen() {
    return U16BEAt(Header(), 6);
}

// Unlike the .dbt length, this one does not count the block header. It is never negative, so these
// memos are not scanned for a terminator.
int64_t TFoxProMemoFile::GetMemoSize(const uint8_t *block) {
    return int64_t(U32BEAt({block, 8}, 4));
}

int64_t TFoxProMemoFile::GetNextFreeBlock() {
    return U32BEAt(Header(), 0);
}

void TFoxProMemoFile::SetNextFreeBlock(int64_t value) {
    StoreU32BE(Header().data(), uint32_t(value));
}

void TFoxProMemoFile::SetBlockLen(int value) {
    Header()[6] = uint8_t(value >> 8);
    Header()[7] = uint8_t(value);
}

void TFoxProMemoFile::WriteBlockHeader(uint8_t *block, int64_t memoLength) {
    StoreU32BE(block, 1);
    StoreU32BE(block + 4, uint32_t(memoLength));
}

void TNullMemoFile::ReadMemo(int64_t, TStream &dest) {
    dest.SetSize(0);
    dest.SetPosition(0);
}

void TNullMemoFile::WriteMemo(int64_t &block, int64_t, TStream &) {
    block = 0;
}

} // namespace qx
