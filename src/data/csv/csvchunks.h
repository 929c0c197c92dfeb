// TCSVChunkPipeline: reads CSV text from a stream in chunks of whole records and has worker
// threads turn each chunk into a result (split, convert, classify), handed back in file order.
// Only pure work runs on the workers; the caller meets every result, and the stream's read
// error, in the order of the text, so that an error late in a file is still raised when the
// caller gets there. Memory holds a few chunks, whatever the length of the file.
//
// A chunk starts where a record starts and ends after a record's line break (or at the end of
// the text), its first line being the line after the previous chunk's last; the first chunk
// starts after a UTF-8 byte order mark and holds the first record (the header row), if any. A chunk
// read by TCSVReader(text) therefore splits into the records, cells and (chunk-relative) rows that
// the whole text gives.
#pragma once

#include "core/stream.h"
#include "data/csv/csvreader.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace qx {

struct TCSVChunk {
    std::unique_ptr<char[]> Bytes;
    size_t Size = 0;
    int64_t Index = 0; // 0 for the chunk holding the header row

    std::string_view Text() const { return std::string_view(Bytes.get(), Size); }
};

// The end of the last whole record of text, which starts where a record starts: 0 when no
// record ends in it. A CR at the very end may yet be followed by its LF, so it ends no record.
size_t EndOfWholeRecords(std::string_view text, char delimiter);

template <typename TResult> class TCSVChunkPipeline {
public:
    using TWork = std::function<void(const TCSVChunk &, TResult &)>;

    // Reads stream from its position, blockSize bytes at a time; with 0 workers the caller's
    // thread reads and works each chunk when it asks for it. The stream must outlive the
    // pipeline and is read by one thread at a time.
    TCSVChunkPipeline(TStream &stream, char delimiter, size_t blockSize, int workers, TWork work)
        : FStream(stream), FDelimiter(delimiter), FBlockSize(std::max<size_t>(blockSize, 4)),
          FWork(std::move(work)), FLimit(size_t(workers) + 2) {
        // Fewer threads than asked for (none: the caller's) still read the whole text.
        try {
            for (int i = 0; i < workers; ++i)
                FThreads.emplace_back([this] { WorkerLoop(); });
        } catch (const std::system_error &) {
        }
    }
    ~TCSVChunkPipeline() {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FStop = true;
        }
        FWorkReady.notify_all();
        for (std::thread &thread : FThreads)
            thread.join();
    }
    TCSVChunkPipeline(const TCSVChunkPipeline &) = delete;
    TCSVChunkPipeline &operator=(const TCSVChunkPipeline &) = delete;

    // The next chunk's result; false after the last. Rethrows the stream's read error after
    // the results of the text read before it, and whatever a work raised.
    bool Next(TResult &result) {
        std::shared_ptr<TSlot> slot;
        if (FThreads.empty()) {
            slot = InlineSlot();
        } else {
            std::unique_lock<std::mutex> lock(FMutex);
            FResultReady.wait(lock, [this] {
                return (!FSlots.empty() && FSlots.front()->Done) ||
                       (FSlots.empty() && FFed && !FFeeding);
            });
            if (!FSlots.empty()) {
                slot = std::move(FSlots.front());
                FSlots.pop_front();
            }
            lock.unlock();
            FWorkReady.notify_all();
        }
        if (!slot) {
            if (FReadError)
                std::rethrow_exception(std::exchange(FReadError, nullptr));
            return false;
        }
        if (slot->Error)
            std::rethrow_exception(slot->Error);
        // The caller's previous result goes back with the slot, to be worked into again.
        std::swap(result, slot->Result);
        std::lock_guard<std::mutex> lock(FMutex);
        FSpare.push_back(std::move(slot));
        return true;
    }

private:
    struct TSlot {
        TCSVChunk Chunk;
        size_t Capacity = 0; // of Chunk.Bytes
        TResult Result;
        std::exception_ptr Error;
        bool Done = false;
    };

    std::shared_ptr<TSlot> InlineSlot() {
        if (FFed)
            return nullptr;
        std::shared_ptr<TSlot> slot = Feed(FFed);
        if (slot)
            RunWork(*slot);
        return slot;
    }

    void RunWork(TSlot &slot) {
        try {
            FWork(slot.Chunk, slot.Result);
        } catch (...) {
            slot.Error = std::current_exception();
        }
    }

    void WorkerLoop() {
        std::unique_lock<std::mutex> lock(FMutex);
        for (;;) {
            if (FStop)
                return;
            if (!FQueue.empty()) {
                std::shared_ptr<TSlot> slot = std::move(FQueue.front());
                FQueue.pop_front();
                lock.unlock();
                RunWork(*slot);
                lock.lock();
                slot->Done = true;
                FResultReady.notify_one();
            } else if (!FFeeding && !FFed && FSlots.size() < FLimit) {
                FFeeding = true;
                lock.unlock();
                bool ended = false;
                std::shared_ptr<TSlot> slot = Feed(ended);
                lock.lock();
                FFeeding = false;
                FFed = ended;
                if (slot) {
                    FSlots.push_back(slot);
                    FQueue.push_back(std::move(slot));
                    FWorkReady.notify_all();
                }
                if (ended)
                    FResultReady.notify_one();
            } else {
                FWorkReady.wait(lock);
            }
        }
    }

    // Reads until a whole record ends (or the text ends) and makes the chunk of all the whole
    // records read; nullptr at the end of the text or after a read error. Sets ended when the
    // text has been read to its end. A record longer than a block is read in ever larger
    // reads, so that the search for its end stays linear.
    std::shared_ptr<TSlot> Feed(bool &ended) {
        size_t want = FBlockSize;
        for (;;) {
            size_t cut = 0;
            try {
                ended = !ReadBlock(want);
                cut = ended ? FPendingSize : EndOfWholeRecords(PendingText(), FDelimiter);
                if (cut == 0 && FPendingSize > cCSVMaxRecordBytes) {
                    ended = true; // the reader refuses the record
                    cut = FPendingSize;
                }
            } catch (...) {
                FReadError = std::current_exception();
                ended = true;
                return nullptr;
            }
            if (cut > 0 && (FChunks > 0 || ended || HoldsRecord(cut)))
                return MakeSlot(cut);
            if (ended)
                return nullptr;
            want = std::max(FBlockSize, FPendingSize);
        }
    }

    // Whether the text before cut is more than empty lines: the first chunk holds the header.
    bool HoldsRecord(size_t cut) const {
        return std::any_of(FPending.get(), FPending.get() + cut,
                           [](char c) { return c != '\n' && c != '\r'; });
    }

    std::string_view PendingText() const { return std::string_view(FPending.get(), FPendingSize); }

    // Appends up to want bytes to the pending text; false at the end of the stream.
    bool ReadBlock(size_t want) {
        if (FPendingCapacity - FPendingSize < want) {
            const size_t capacity = std::max(FPendingSize + want, FPendingCapacity * 2);
            std::unique_ptr<char[]> grown(new char[capacity]);
            if (FPendingSize)
                std::memcpy(grown.get(), FPending.get(), FPendingSize);
            FPending = std::move(grown);
            FPendingCapacity = capacity;
        }
        char *const end = FPending.get() + FPendingSize;
        const size_t read = size_t(FStream.Read(end, int64_t(want)));
        size_t skipped = 0;
        if (!FStarted) {
            FStarted = true;
            if (read >= 3 && std::memcmp(end, "\xEF\xBB\xBF", 3) == 0) {
                skipped = 3;
                std::memmove(end, end + skipped, read - skipped);
            }
        }
        FPendingSize += read - skipped;
        return read > 0;
    }

    // Slots, their buffers and results are used again: fresh memory for every chunk would be
    // paid for in page faults.
    std::shared_ptr<TSlot> SpareSlot() {
        std::lock_guard<std::mutex> lock(FMutex);
        if (FSpare.empty())
            return std::make_shared<TSlot>();
        std::shared_ptr<TSlot> slot = std::move(FSpare.back());
        FSpare.pop_back();
        return slot;
    }

    // The pending text up to cut becomes the chunk; the rest moves to the slot's old buffer.
    std::shared_ptr<TSlot> MakeSlot(size_t cut) {
        std::shared_ptr<TSlot> slot = SpareSlot();
        const size_t rest = FPendingSize - cut;
        std::unique_ptr<char[]> next = std::move(slot->Chunk.Bytes);
        size_t capacity = slot->Capacity;
        if (capacity < rest + FBlockSize) {
            capacity = rest + FBlockSize + FBlockSize / 8;
            next.reset(new char[capacity]);
        }
        if (rest)
            std::memcpy(next.get(), FPending.get() + cut, rest);
        slot->Chunk.Bytes = std::move(FPending);
        slot->Capacity = FPendingCapacity;
        slot->Chunk.Size = cut;
        slot->Chunk.Index = FChunks++;
        slot->Error = nullptr;
        slot->Done = false;
        FPending = std::move(next);
        FPendingCapacity = capacity;
        FPendingSize = rest;
        return slot;
    }

    TStream &FStream;
    const char FDelimiter;
    const size_t FBlockSize;
    const TWork FWork;
    const size_t FLimit; // chunks read and not yet taken by the caller

    // The feeder's own state: used by one thread at a time (FFeeding).
    std::unique_ptr<char[]> FPending;
    size_t FPendingSize = 0;
    size_t FPendingCapacity = 0;
    bool FStarted = false;
    int64_t FChunks = 0;

    std::mutex FMutex;
    std::condition_variable FWorkReady, FResultReady;
    std::deque<std::shared_ptr<TSlot>> FSlots; // in file order, until the caller takes them
    std::deque<std::shared_ptr<TSlot>> FQueue; // not yet taken by a worker
    std::vector<std::shared_ptr<TSlot>> FSpare;
    bool FFeeding = false;
    bool FFed = false; // the text has been read to its end (or failed)
    bool FStop = false;
    std::exception_ptr FReadError; // set with FFed, taken by the caller after the last result
    std::vector<std::thread> FThreads;
};

} // namespace qx
