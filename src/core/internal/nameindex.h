// The names of one owner's components, for look-up without scanning them all: a case-insensitive
// hash map from name to component, and for each name stem that a caller asked about the numbers
// already taken after it ("Memo1", "Memo3"), as runs, so that the lowest free one is found at once.
// Only named components are held; names are compared ASCII case-insensitively.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qx {
class TComponent;
}

namespace qx::internal {

struct TCaseInsensitiveHash {
    size_t operator()(std::string_view s) const;
};
struct TCaseInsensitiveEqual {
    bool operator()(std::string_view a, std::string_view b) const;
};

// The numbers n >= 1 after one stem that some component's name carries.
class TStemNumbers {
public:
    void Take(int n);
    void Release(int n);
    int LowestFree() const;

private:
    std::unordered_map<int, int> FHolders; // number -> how many names carry it
    std::map<int, int> FRuns;              // first -> last number of each run of taken numbers
};

class TNameIndex {
public:
    // `name` must stay the component's name (the index keeps a view of it) until Remove.
    void Add(TComponent *component, std::string_view name, uint64_t order);
    void Remove(TComponent *component, std::string_view name);
    // The component that comes first in the owner's order among those named `name`.
    TComponent *Find(std::string_view name) const;
    // The lowest n >= 1 for which stem + n is free; the name `self` holds counts as free.
    int LowestFreeNumber(const std::string &stem, const TComponent *self,
                         std::string_view selfName);

private:
    struct TEntry {
        TComponent *Component;
        uint64_t Order; // position among the owner's components: lower comes first
    };
    TStemNumbers &Stem(const std::string &stem);

    std::unordered_multimap<std::string_view, TEntry, TCaseInsensitiveHash, TCaseInsensitiveEqual>
        FByName;
    std::vector<std::pair<std::string, std::unique_ptr<TStemNumbers>>> FStems;
};

// n when `name` is `stem` (ignoring case) followed by n >= 1 in decimal without leading zeros,
// else 0.
int NumberAfterStem(std::string_view name, std::string_view stem);

} // namespace qx::internal
