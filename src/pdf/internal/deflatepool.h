// Deflate on worker threads: buffers are compressed side by side, each one as its own zlib
// stream at the default level, so every result has the bytes a single thread would give.
// Results are taken in the order the buffers were handed in.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx {

// The machine's hardware threads, capped by the environment variable QX_THREADS (a positive
// number) when it is set.
unsigned DeflateThreadCount();

class TDeflatePool {
public:
    explicit TDeflatePool(unsigned threads);
    ~TDeflatePool();
    TDeflatePool(const TDeflatePool &) = delete;
    TDeflatePool &operator=(const TDeflatePool &) = delete;

    void Submit(std::string data);
    size_t Pending() const { return FOrder.size(); }
    bool OldestDone();
    // Waits for the oldest buffer and hands over its deflated bytes; a zlib failure is
    // raised here.
    std::string TakeOldest();

private:
    struct TJob {
        std::string Data;
        bool Done = false;
        std::exception_ptr Error;
    };
    void Work();

    std::vector<std::thread> FThreads;
    std::deque<std::shared_ptr<TJob>> FOrder;  // taken by the owner, oldest first
    std::deque<std::shared_ptr<TJob>> FQueued; // not started yet
    std::mutex FMutex;
    std::condition_variable FWork;
    std::condition_variable FDone;
    bool FStopping = false;
};

} // namespace qx
