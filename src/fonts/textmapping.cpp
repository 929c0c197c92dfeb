/*
 * Holds a list of mappings that owns its entries, alongside a hash index from CharID to the same
 * heap objects. Adding writes both, lookups by character go through the hash, and access by
 * position goes through the vector, whose order is insertion order until Sort runs.
 */
#include "fonts/textmapping.h"

#include "core/exception.h"

#include <algorithm>

namespace qx {

int TTextMappingList::Add(std::unique_ptr<TTextMapping> mapping) {
    if (FByChar.count(mapping->CharID))
        return -1;
    FByChar.emplace(mapping->CharID, mapping.get());
    FItems.push_back(std::move(mapping));
    return int(FItems.size()) - 1;
}

int TTextMappingList::Add(uint32_t charID, uint32_t glyphID) {
    auto mapping = std::make_unique<TTextMapping>();
    mapping->CharID = charID;
    mapping->GlyphID = glyphID;
    return Add(std::move(mapping));
}

TTextMapping &TTextMappingList::Items(int index) {
    CheckListIndex(index, Count());
    return *FItems[size_t(index)];
}

const TTextMapping &TTextMappingList::Items(int index) const {
    CheckListIndex(index, Count());
    return *FItems[size_t(index)];
}

TTextMapping *TTextMappingList::Find(uint32_t charID) const {
    auto it = FByChar.find(charID);
    return it == FByChar.end() ? nullptr : it->second;
}

uint32_t TTextMappingList::GetMaxGlyphID() const {
    uint32_t result = 0;
    for (const auto &m : FItems)
        result = std::max(result, m->GlyphID);
    return result;
}

void TTextMappingList::Sort() {
    // Sorting moves the owning pointers and not the mappings, so the raw pointers in FByChar stay
    // valid.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const auto &a, const auto &b) { return a->CharID < b->CharID; });
}

} // namespace qx
