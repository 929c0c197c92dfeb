// Storage of report elements. Run-time copies are made and freed by the hundred thousand, a
// page at a time, in a few sizes; the blocks of freed elements are kept per thread by size and
// handed to the next element of that size instead of going back to the heap each time.
#pragma once

#include <cstddef>
#include <new>

namespace qx::internal {

// A block of at least `size` bytes, aligned as ::operator new aligns.
void *AllocateElementBlock(std::size_t size);
// Takes back a block that AllocateElementBlock(size) gave, on any thread.
void FreeElementBlock(void *block, std::size_t size) noexcept;

// Allocator of element-owned buffers (children lists) from the same recycled blocks.
template <typename T> struct TElementPoolAllocator {
    using value_type = T;
    TElementPoolAllocator() = default;
    template <typename U> TElementPoolAllocator(const TElementPoolAllocator<U> &) noexcept {}
    T *allocate(std::size_t count) {
        if (count > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T *>(AllocateElementBlock(count * sizeof(T)));
    }
    void deallocate(T *block, std::size_t count) noexcept {
        FreeElementBlock(block, count * sizeof(T));
    }
    template <typename U> bool operator==(const TElementPoolAllocator<U> &) const noexcept {
        return true;
    }
};

} // namespace qx::internal
