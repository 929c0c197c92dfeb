#include "pdf/internal/deflatepool.h"

#include "pdf/internal/compress.h"

#include <algorithm>
#include <cstdlib>

namespace qx {

unsigned DeflateThreadCount() {
    unsigned count = std::max(1u, std::thread::hardware_concurrency());
    if (const char *cap = std::getenv("QX_THREADS")) {
        const long value = std::strtol(cap, nullptr, 10);
        if (value > 0)
            count = std::min(count, unsigned(value));
    }
    return count;
}

TDeflatePool::TDeflatePool(unsigned threads) {
    for (unsigned i = 0; i < threads; ++i)
        FThreads.emplace_back([this] { Work(); });
}

TDeflatePool::~TDeflatePool() {
    {
        std::lock_guard lock(FMutex);
        FQueued.clear(); // nobody takes them any more
        FStopping = true;
    }
    FWork.notify_all();
    for (std::thread &thread : FThreads)
        thread.join();
}

void TDeflatePool::Submit(std::string data) {
    auto job = std::make_shared<TJob>();
    job->Data = std::move(data);
    FOrder.push_back(job);
    {
        std::lock_guard lock(FMutex);
        FQueued.push_back(std::move(job));
    }
    FWork.notify_one();
}

bool TDeflatePool::OldestDone() {
    std::lock_guard lock(FMutex);
    return !FOrder.empty() && FOrder.front()->Done;
}

std::string TDeflatePool::TakeOldest() {
    std::shared_ptr<TJob> job = std::move(FOrder.front());
    FOrder.pop_front();
    std::unique_lock lock(FMutex);
    FDone.wait(lock, [&] { return job->Done; });
    if (job->Error)
        std::rethrow_exception(job->Error);
    return std::move(job->Data);
}

void TDeflatePool::Work() {
    TDeflater deflater;
    std::unique_lock lock(FMutex);
    for (;;) {
        FWork.wait(lock, [this] { return FStopping || !FQueued.empty(); });
        if (FQueued.empty())
            return;
        std::shared_ptr<TJob> job = std::move(FQueued.front());
        FQueued.pop_front();
        lock.unlock();
        std::string result;
        std::exception_ptr error;
        try {
            result = std::string(deflater.Deflate(job->Data));
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        job->Data = std::move(result);
        job->Error = error;
        job->Done = true;
        FDone.notify_all();
    }
}

} // namespace qx
