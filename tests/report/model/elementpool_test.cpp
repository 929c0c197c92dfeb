#include "report/model/internal/elementpool.h"

#include "report/memo/memo.h"
#include "report/model/bands.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace qx::test {
namespace {

using internal::AllocateElementBlock;
using internal::FreeElementBlock;

// A block freed after holding a small element serves the largest size of its 8-byte class,
// aligned as operator new aligns; sizes beyond the kept ones come from the heap as they are.
TEST(ElementPoolTest, RecycledBlocksFitEverySizeOfTheirClass) {
    for (size_t size : {size_t(0), size_t(1), size_t(8), size_t(9), sizeof(TQXReportMemo),
                        sizeof(TQXReportDataBand), size_t(2048), size_t(2049), size_t(5000)}) {
        SCOPED_TRACE(size);
        const size_t largest = size == 0 ? 8 : (size + 7) / 8 * 8;
        FreeElementBlock(AllocateElementBlock(size), size);
        void *block = AllocateElementBlock(largest);
        EXPECT_GE(malloc_usable_size(block), largest);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
        // The address sanitizer reports a block still held back or too small here.
        std::memset(block, 0xA5, largest);
        FreeElementBlock(block, largest);
    }
    FreeElementBlock(nullptr, 16);
}

// Blocks may be freed on another thread than the one that made them, and a thread that ends
// returns what it kept (the leak sanitizer checks the latter).
TEST(ElementPoolTest, BlocksCrossThreadsAndGoBackWhenTheThreadEnds) {
    std::vector<void *> blocks;
    std::thread([&blocks] {
        for (int i = 0; i < 100; ++i)
            blocks.push_back(AllocateElementBlock(sizeof(TQXReportMemo)));
    }).join();
    std::thread([&blocks] {
        for (void *block : blocks)
            FreeElementBlock(block, sizeof(TQXReportMemo));
        void *reused = AllocateElementBlock(sizeof(TQXReportMemo));
        std::memset(reused, 0, sizeof(TQXReportMemo));
        FreeElementBlock(reused, sizeof(TQXReportMemo));
    }).join();
}

#if defined(__SANITIZE_ADDRESS__)
// A use after free of an element is still reported while its block is kept for the next one.
TEST(ElementPoolDeathTest, KeptBlocksAreOffLimits) {
    EXPECT_DEATH(
        {
            void *block = AllocateElementBlock(sizeof(TQXReportMemo));
            FreeElementBlock(block, sizeof(TQXReportMemo));
            volatile char first = *static_cast<char *>(block);
            (void)first;
        },
        "use-after-poison");
}
#endif

} // namespace
} // namespace qx::test
