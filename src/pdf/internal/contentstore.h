// Finished page content, packed into large blocks: thousands of pages cost their bytes and
// little more, and nothing moves once kept.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace qx {

class TPDFContentStore {
public:
    // A copy of `bytes` that stays in place until Clear.
    std::string_view Keep(std::string_view bytes);
    void Clear();

private:
    static constexpr size_t cBlockSize = size_t(1) << 20;
    std::vector<std::unique_ptr<char[]>> FBlocks;
    std::vector<std::unique_ptr<char[]>> FLargeBlocks;
    char *FNext = nullptr; // free space of the last ordinary block
    size_t FFree = 0;
};

} // namespace qx
