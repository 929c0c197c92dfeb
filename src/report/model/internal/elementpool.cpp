#include "report/model/internal/elementpool.h"

#include <array>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace qx::internal {

namespace {

// Element sizes are multiples of 8: a block is as large as the element asks for and so costs
// the heap what the element alone would.
constexpr std::size_t cGranule = 8;
constexpr std::size_t cSizeClasses = 256; // blocks of up to 2 KB are recycled
// What a thread keeps at most: a few pages' worth of elements (a listing page holds about
// half a megabyte of them), which is what a streaming run frees and makes again. A report that
// keeps its pages frees far more at its end; the rest goes back to the heap.
constexpr std::size_t cMaxKeptBytes = std::size_t(4) << 20;

struct TFreeBlock {
    TFreeBlock *Next;
};

// A kept block is off limits to the address sanitizer, so that a use after free of an element
// is still reported while its block waits for the next element.
void Poison(void *block, std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

void Unpoison(void *block, std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

// Trivially destructible, so that an element freed after the thread's destructors have run
// (a static report freed at exit) still finds the lists, closed, and frees its block directly.
struct TBlockLists {
    std::array<TFreeBlock *, cSizeClasses + 1> Heads;
    std::size_t KeptBytes;
    bool Open;
    bool Closed;
};
thread_local TBlockLists tLists{};

// Every block holds at least the link of the list it may wait in.
std::size_t SizeClass(std::size_t size) {
    return size == 0 ? 1 : (size + cGranule - 1) / cGranule;
}

// Returns the kept blocks to the heap when the thread ends.
struct TBlockListsCloser {
    TBlockListsCloser() { tLists.Open = true; }
    ~TBlockListsCloser() {
        for (std::size_t sizeClass = 0; sizeClass <= cSizeClasses; ++sizeClass) {
            TFreeBlock *&head = tLists.Heads[sizeClass];
            while (head != nullptr) {
                TFreeBlock *block = head;
                Unpoison(block, sizeClass * cGranule);
                head = block->Next;
                ::operator delete(block);
            }
        }
        tLists.KeptBytes = 0;
        tLists.Closed = true;
    }
};

// The lists once they serve this thread; nullptr after its end.
TBlockLists *Lists() {
    if (!tLists.Open && !tLists.Closed) {
        thread_local TBlockListsCloser closer;
    }
    return tLists.Closed ? nullptr : &tLists;
}

} // namespace

void *AllocateElementBlock(std::size_t size) {
    const std::size_t sizeClass = SizeClass(size);
    if (sizeClass > cSizeClasses)
        return ::operator new(size);
    TBlockLists *lists = Lists();
    if (lists != nullptr && lists->Heads[sizeClass] != nullptr) {
        TFreeBlock *block = lists->Heads[sizeClass];
        Unpoison(block, sizeClass * cGranule);
        lists->Heads[sizeClass] = block->Next;
        lists->KeptBytes -= sizeClass * cGranule;
        return block;
    }
    return ::operator new(sizeClass *cGranule);
}

void FreeElementBlock(void *block, std::size_t size) noexcept {
    if (block == nullptr)
        return;
    const std::size_t sizeClass = SizeClass(size);
    const std::size_t bytes = sizeClass * cGranule;
    TBlockLists *lists = tLists.Closed ? nullptr : &tLists;
    if (sizeClass > cSizeClasses || lists == nullptr || !lists->Open ||
        lists->KeptBytes + bytes > cMaxKeptBytes) {
        ::operator delete(block);
        return;
    }
    auto *free = static_cast<TFreeBlock *>(block);
    free->Next = lists->Heads[sizeClass];
    lists->Heads[sizeClass] = free;
    lists->KeptBytes += bytes;
    Poison(block, bytes);
}

} // namespace qx::internal
