/*
 * Runs jobs on a fixed set of worker threads and hands the results back to the submitting side. A
 * job enters FQueued, a worker takes it from the front, runs it outside the lock, stores its
 * result or exception and signals FDone, for which Take waits. FMutex guards FQueued, FStopping
 * and the outcome of each job; FOrder is changed without it, so Submit and TakeOldest belong to
 * one thread.
 */
#include "pdf/internal/deflatepool.h"

#include "pdf/internal/compress.h"

#include <algorithm>
#include <cstdlib>

namespace qx {

unsigned DeflateThreadCount() {
    unsigned count = std::max(1u, std::thread::hardware_concurrency());
    if (const char *cap = std::getenv("QX_THREADS")) {
        // The variable can only lower the count: with 8 hardware threads "4" gives 4 and "16"
        // gives 8. Text that is not a number parses as 0 and is ignored.
        const long value = std::strtol(cap, nullptr, 10);
        if (value > 0)
            count = std::min(count, unsigned(value));
    }
    return count;
}

TDeflater &TLazyDeflater::Get() {
    if (!FDeflater)
        FDeflater = std::make_unique<TDeflater>();
    return *FDeflater;
}

TLazyDeflater::TLazyDeflater() = default;
TLazyDeflater::~TLazyDeflater() = default;

TDeflatePool::TDeflatePool(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i)
        FThreads.emplace_back([this] { Work(); });
}

TDeflatePool::~TDeflatePool() {
    {
        std::lock_guard lock(FMutex);
        // A dropped job never becomes done, so no ticket may still be waited for here; a job
        // already running is finished before its thread joins.
        FQueued.clear(); // nobody takes them any more
        FStopping = true;
    }
    FWork.notify_all();
    for (std::thread &thread : FThreads)
        thread.join();
}

void TDeflatePool::Submit(std::string data) {
    FOrder.push_back(SubmitWork([data = std::move(data)](TLazyDeflater &deflater) {
        return std::string(deflater.Get().Deflate(data));
    }));
}

TDeflateTicket TDeflatePool::SubmitWork(std::function<std::string(TLazyDeflater &)> work) {
    auto job = std::make_shared<TDeflateJob>();
    job->Work = std::move(work);
    {
        std::lock_guard lock(FMutex);
        FQueued.push_back(job);
    }
    FWork.notify_one();
    return job;
}

bool TDeflatePool::OldestDone() {
    std::lock_guard lock(FMutex);
    return !FOrder.empty() && FOrder.front()->Done;
}

std::string TDeflatePool::TakeOldest() {
    // FOrder must not be empty.
    const TDeflateTicket job = std::move(FOrder.front());
    FOrder.pop_front();
    return Take(job);
}

std::string TDeflatePool::Take(const TDeflateTicket &job) {
    std::unique_lock lock(FMutex);
    FDone.wait(lock, [&] { return job->Done; });
    if (job->Error)
        std::rethrow_exception(job->Error);
    // The result is moved out, so a ticket yields it only once.
    return std::move(job->Result);
}

void TDeflatePool::Work() {
    // Made by the first job that deflates: a zlib state is a quarter of a megabyte.
    TLazyDeflater deflater;
    std::unique_lock lock(FMutex);
    for (;;) {
        FWork.wait(lock, [this] { return FStopping || !FQueued.empty(); });
        // An empty queue after the wait means FStopping is set.
        if (FQueued.empty())
            return;
        TDeflateTicket job = std::move(FQueued.front());
        FQueued.pop_front();
        lock.unlock();
        std::string result;
        std::exception_ptr error;
        try {
            result = job->Work(deflater);
        } catch (...) {
            error = std::current_exception();
        }
        job->Work = nullptr; // frees what the work held, off the report thread
        lock.lock();
        job->Result = std::move(result);
        job->Error = error;
        job->Done = true;
        FDone.notify_all();
    }
}

} // namespace qx
