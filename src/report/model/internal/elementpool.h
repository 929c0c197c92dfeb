// Storage of report elements. Run-time copies are made and freed by the hundred thousand, a
// page at a time, in a few sizes; the blocks of freed elements are kept per thread by size and
// handed to the next element of that size instead of going back to the heap each time.
#pragma once

#include <cstddef>

namespace qx::internal {

// A block of at least `size` bytes, aligned as ::operator new aligns.
void *AllocateElementBlock(std::size_t size);
// Takes back a block that AllocateElementBlock(size) gave, on any thread.
void FreeElementBlock(void *block, std::size_t size) noexcept;

} // namespace qx::internal
