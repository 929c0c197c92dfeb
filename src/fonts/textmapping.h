// The characters one PDF font uses: code unit -> glyph in the font file -> glyph in the subset.
#pragma once

#include "core/stream.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qx {

struct TTextMapping {
    uint32_t CharID = 0;     // UTF-16 code unit
    uint32_t GlyphID = 0;    // glyph index in the font file; also the CID
    uint32_t NewGlyphID = 0; // glyph index in the subset font
    std::unique_ptr<TMemoryStream> GlyphData;
    bool IsCompoundGlyph = false;
};

// Owning list without duplicate characters.
class TTextMappingList {
public:
    // Index of the added mapping, or -1 (mapping discarded) when its CharID is already present.
    int Add(std::unique_ptr<TTextMapping> mapping);
    int Add(uint32_t charID, uint32_t glyphID);
    int Count() const { return int(FItems.size()); }
    // Raises EListError for an index out of range.
    TTextMapping &Items(int index);
    const TTextMapping &Items(int index) const;
    // The mapping of a character, or null.
    TTextMapping *Find(uint32_t charID) const;
    uint32_t GetMaxGlyphID() const; // 0 for an empty list
    void Sort();                    // ascending by CharID

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<std::unique_ptr<TTextMapping>> FItems;
    std::unordered_map<uint32_t, TTextMapping *> FByChar;
};

} // namespace qx
