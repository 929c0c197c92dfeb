// TrueType subsetting: reduce a font to the glyphs a document uses (plus the components of
// composite glyphs), renumber them and write a new font program.
#pragma once

#include "core/stream.h"
#include "fonts/textmapping.h"
#include "fonts/ttffileinfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qx {

struct TGIDItem {
    int32_t GID = -1; // glyph index in the source font
    std::unique_ptr<TMemoryStream> GlyphData;
    bool IsCompoundGlyph = false;
    int32_t NewGID = -1; // glyph index in the subset font
};

class TGIDList {
public:
    TGIDItem &Add(int32_t gid);
    bool Contains(int32_t gid) const;
    int32_t GetNewGlyphID(int32_t gid) const; // -1 when absent
    void Sort();                              // ascending by GID
    int Count() const { return int(FItems.size()); }
    TGIDItem &Items(int index) const; // EListError out of range

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    void Reindex();
    void Index(TGIDItem *item);
    const TGIDItem *Find(int32_t gid) const;
    std::vector<std::unique_ptr<TGIDItem>> FItems;
    std::vector<TGIDItem *> FByGID;                 // first item of each 16-bit glyph index
    std::unordered_map<int32_t, TGIDItem *> FOther; // first item of any other index
};

class TFontSubsetter {
public:
    // Raises ETTFSubsetter "FontInfo was not assigned" without font info, and ETTF
    // "Can't find the actual TTF font file." when the info has no file name.
    TFontSubsetter(TTFFileInfo *fontInfo, TTextMappingList *mappings);
    TFontSubsetter(const TFontSubsetter &) = delete;
    TFontSubsetter &operator=(const TFontSubsetter &) = delete;
    ~TFontSubsetter();

    // Writes the subset program and fills NewGlyphID of every mapping.
    void SaveToStream(TStream &stream);

    // A copy of a source table, or null when the font lacks it.
    std::unique_ptr<TMemoryStream> GetRawTable(const std::string &tag);
    std::unique_ptr<TMemoryStream> GetRawGlyphData(int32_t gid); // empty for an empty glyph
    void LoadLocations();
    const TGIDList &GlyphIDList() const { return FGlyphIDList; }

    static void WriteUInt16(TStream &stream, uint16_t value);
    static void WriteUInt32(TStream &stream, uint32_t value);
    static int32_t Int32HighestOneBit(int32_t value); // largest power of two <= value; 0 for 0
    static int32_t Int32Log2(int32_t value);          // "Illegal argument" for value <= 0
    static uint32_t ToUInt32(const std::string &tag);

private:
    TBytes ReadSource(uint64_t offset, uint64_t length, const char *prefix);
    void AddCompoundReferences();
    TBytes BuildGlyfTable(std::vector<uint32_t> &offsets);
    TBytes BuildLocaTable(const std::vector<uint32_t> &offsets);
    TBytes BuildHeadTable();
    TBytes BuildHheaTable();
    TBytes BuildHmtxTable();
    TBytes BuildMaxpTable();
    TBytes BuildCmapTable(const TTextMappingList &mappings);
    void PrefetchGlyphs(int first);
    void Prefetch(std::vector<std::pair<uint64_t, uint64_t>> ranges);

    TTFFileInfo *FFontInfo;
    TTextMappingList *FMappings;
    TGIDList FGlyphIDList;
    std::unique_ptr<TStream> FStream;
    uint64_t FStreamSize = 0;
    std::vector<uint32_t> FGlyphLocations;
    bool FHasAddedCompoundReferences = false;
    uint64_t FGlyphBytesRead = 0; // capped: overlapping glyphs must not multiply the work
    struct TSourceChunk {
        uint64_t Offset; // in the source file
        TBytes Data;
    };
    std::vector<TSourceChunk> FChunks; // source ranges read ahead
    uint64_t FPrefetched = 0;
};

} // namespace qx
