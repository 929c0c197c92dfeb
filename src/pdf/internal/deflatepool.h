// Deflate on worker threads: buffers are compressed side by side, each one as its own zlib
// stream at the default level, so every result has the bytes a single thread would give.
// Results are taken in the order the buffers were handed in.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx {

class TDeflater;

// A worker thread's zlib state, made when a job first asks for it.
class TLazyDeflater {
public:
    TLazyDeflater();
    ~TLazyDeflater();
    TDeflater &Get();

private:
    std::unique_ptr<TDeflater> FDeflater;
};

// A piece of work handed to the pool.
struct TDeflateJob {
    std::function<std::string(TLazyDeflater &)> Work;
    std::string Result;
    bool Done = false;
    std::exception_ptr Error;
};
using TDeflateTicket = std::shared_ptr<TDeflateJob>;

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
    // Other pure work (it may use the thread's zlib state), taken by its ticket.
    TDeflateTicket SubmitWork(std::function<std::string(TLazyDeflater &)> work);
    // Waits for the work and hands over its result; what it raised is raised here.
    std::string Take(const TDeflateTicket &ticket);

private:
    void Work();

    std::vector<std::thread> FThreads;
    std::deque<TDeflateTicket> FOrder;  // taken by the owner, oldest first
    std::deque<TDeflateTicket> FQueued; // not started yet
    std::mutex FMutex;
    std::condition_variable FWork;
    std::condition_variable FDone;
    bool FStopping = false;
};

} // namespace qx
