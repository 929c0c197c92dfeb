/*
 * Copies byte strings into memory that never moves: small ones are packed end to end in shared 1
 * MiB blocks, large ones get a block each.
 */
#include "pdf/internal/contentstore.h"

#include <cstring>

namespace qx {

std::string_view TPDFContentStore::Keep(std::string_view bytes) {
    if (bytes.empty())
        return {};
    char *target;
    if (bytes.size() > cBlockSize / 4) {
        // Large content gets a block of its own; the current block keeps its free space.
        FLargeBlocks.push_back(std::make_unique_for_overwrite<char[]>(bytes.size()));
        target = FLargeBlocks.back().get();
    } else {
        // Content here is at most 256 KiB, so the tail given up in the old block is smaller than
        // that.
        if (bytes.size() > FFree) {
            FBlocks.push_back(std::make_unique_for_overwrite<char[]>(cBlockSize));
            FNext = FBlocks.back().get();
            FFree = cBlockSize;
        }
        target = FNext;
        FNext += bytes.size();
        FFree -= bytes.size();
    }
    std::memcpy(target, bytes.data(), bytes.size());
    return {target, bytes.size()};
}

void TPDFContentStore::Clear() {
    FBlocks.clear();
    FLargeBlocks.clear();
    // FNext points into a block just freed; zero free space makes the next small Keep allocate.
    FNext = nullptr;
    FFree = 0;
}

} // namespace qx
