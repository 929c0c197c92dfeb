/*
 * Writes a smaller TrueType font that holds the glyphs a text uses, the glyphs those are composed
 * of, and glyph 0. The constructor collects the glyph indices from the mappings and opens the font
 * file; SaveToStream then completes the list, renumbers it, builds the tables and writes them with
 * their directory and checksums. FGlyphIDList ties the steps together: its order decides the new
 * glyph numbers, and the glyf, loca, hmtx and cmap tables must all follow it. File data passes
 * through ReadSource, which uses chunks that Prefetch has read ahead when they cover the request.
 */
#include "fonts/subsetter.h"

#include "core/bytes.h"

#include <algorithm>
#include <set>
#include <string>

namespace qx {

namespace {

// Composite glyph record flags.
constexpr uint16_t cArg1And2AreWords = 0x0001;
constexpr uint16_t cWeHaveAScale = 0x0008;
constexpr uint16_t cMoreComponents = 0x0020;
constexpr uint16_t cWeHaveAnXAndYScale = 0x0040;
constexpr uint16_t cWeHaveATwoByTwo = 0x0080;

constexpr size_t cGlyphHeaderSize = 10; // numberOfContours and the bounding box
// With the adjustment stored in head, the 32-bit words of the finished file add up to this value.
constexpr uint32_t cChecksumMagic = 0xB1B0AFBA;
// How far the glyph bytes read may exceed the length of glyf before GetRawGlyphData gives up.
constexpr uint64_t cGlyphReadSlack = 65536;
constexpr uint64_t cPrefetchGap = 16384; // ranges nearer than this are read together
constexpr const char *cReadFailure = "Failed to read from file stream";

// A table version: major, then minor.
void WriteVersion(ByteWriter &w, const TFixedVersionRec &v) {
    w.U16BE(v.Major);
    w.U16BE(v.Minor);
}

// Rounds up to a multiple of four, the alignment of tables and of glyphs: 5 becomes 8, and 8 stays
// 8.
size_t Padded(size_t length) {
    return (length + 3) & ~size_t(3);
}

// Adds the table up as big-endian 32-bit words, wrapping on overflow. Missing bytes of the last
// word count as zero, so the result equals that of the padded table: a rest of 12 34 (hex) adds
// 0x12340000.
uint32_t TableChecksum(const TBytes &table) {
    uint32_t sum = 0;
    const size_t whole = table.size() & ~size_t(3);
    for (size_t i = 0; i < whole; i += 4)
        sum += uint32_t(table[i]) << 24 | uint32_t(table[i + 1]) << 16 |
               uint32_t(table[i + 2]) << 8 | uint32_t(table[i + 3]);
    uint32_t word = 0;
    for (size_t k = 0; k < 4 && whole < table.size(); ++k)
        word = (word << 8) | (whole + k < table.size() ? table[whole + k] : 0);
    return sum + word;
}

// Visits the component records of a composite glyph: fn(offset of the glyph index, index).
// Stops quietly at the end of truncated data.
template <typename Fn> void ForEachComponent(const TBytes &glyph, Fn fn) {
    ByteCursor c(glyph.data(), glyph.size());
    if (!c.Skip(cGlyphHeaderSize))
        return;
    uint16_t flags = 0;
    do {
        uint16_t index;
        if (!c.ReadU16BE(flags))
            return;
        // Offsets count from the start of the glyph, header included, so BuildGlyfTable can use
        // them to patch its copy.
        const size_t at = c.Offset();
        if (!c.ReadU16BE(index))
            return;
        fn(at, index);
        // The two arguments are words or bytes, and the optional transform takes one, two or four
        // 16-bit values. Both are skipped to reach the flags of the next record.
        const size_t args = (flags & cArg1And2AreWords) ? 4 : 2;
        const size_t transform = (flags & cWeHaveATwoByTwo)      ? 8
                                 : (flags & cWeHaveAnXAndYScale) ? 4
                                 : (flags & cWeHaveAScale)       ? 2
                                                                 : 0;
        if (!c.Skip(args + transform))
            return;
    } while (flags & cMoreComponents);
}

// Data too short to hold the contour count, as in an empty glyph, is not composite.
bool IsComposite(const TBytes &glyph) {
    ByteCursor c(glyph.data(), glyph.size());
    int16_t contours;
    return c.ReadI16BE(contours) && contours == -1;
}

} // namespace

// --- TGIDList -----------------------------------------------------------------------------

TGIDItem &TGIDList::Add(int32_t gid) {
    auto item = std::make_unique<TGIDItem>();
    item->GID = gid;
    Index(item.get());
    FItems.push_back(std::move(item));
    return *FItems.back();
}

// Glyph indices of a font fit in 16 bits and are looked up for every glyph and component, so
// they index a table directly; anything else (damaged input) goes to the map.
void TGIDList::Index(TGIDItem *item) {
    const int32_t gid = item->GID;
    if (gid >= 0 && gid <= 0xFFFF) {
        if (size_t(gid) >= FByGID.size())
            FByGID.resize(size_t(gid) + 1, nullptr);
        // The first item with a given index keeps the slot; a later duplicate is in the list but
        // is not found by Find.
        if (!FByGID[size_t(gid)])
            FByGID[size_t(gid)] = item;
    } else {
        FOther.emplace(gid, item);
    }
}

const TGIDItem *TGIDList::Find(int32_t gid) const {
    if (gid >= 0 && gid <= 0xFFFF)
        return size_t(gid) < FByGID.size() ? FByGID[size_t(gid)] : nullptr;
    auto it = FOther.find(gid);
    return it == FOther.end() ? nullptr : it->second;
}

bool TGIDList::Contains(int32_t gid) const {
    return Find(gid) != nullptr;
}

// Gives -1 for a glyph that is not in the list. The numbers mean something only after
// BuildGlyfTable has assigned them.
int32_t TGIDList::GetNewGlyphID(int32_t gid) const {
    const TGIDItem *item = Find(gid);
    return item ? item->NewGID : -1;
}

void TGIDList::Sort() {
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const auto &a, const auto &b) { return a->GID < b->GID; });
    Reindex();
}

void TGIDList::Reindex() {
    // Emptied first, because Index does not overwrite a slot that is taken.
    std::fill(FByGID.begin(), FByGID.end(), nullptr);
    FOther.clear();
    for (const auto &item : FItems)
        Index(item.get());
}

TGIDItem &TGIDList::Items(int index) const {
    CheckListIndex(index, Count());
    return *FItems[size_t(index)];
}

// --- TFontSubsetter -----------------------------------------------------------------------

TFontSubsetter::TFontSubsetter(TTFFileInfo *fontInfo, TTextMappingList *mappings)
    : FFontInfo(fontInfo), FMappings(mappings) {
    if (!fontInfo)
        throw ETTFSubsetter("FontInfo was not assigned");
    // Glyph 0, the one shown for missing characters, is part of the subset even if no text uses
    // it.
    FGlyphIDList.Add(0);
    if (mappings) {
        // Sorts the caller's own list; SaveToStream later adds an entry to it and fills in the new
        // glyph numbers.
        mappings->Sort();
        for (const auto &m : *mappings)
            if (!FGlyphIDList.Contains(int32_t(m->GlyphID)))
                FGlyphIDList.Add(int32_t(m->GlyphID));
    }
    // The tables are copied from the file itself, so font information without a file name is not
    // enough.
    if (fontInfo->FileName.empty())
        throw ETTF("Can't find the actual TTF font file.");
    FStream = std::make_unique<TFileStream>(fontInfo->FileName, fmOpenRead | fmShareDenyNone);
    FStreamSize = uint64_t(FStream->Size());
}

TFontSubsetter::~TFontSubsetter() = default;

// Reads length bytes at offset; short data raises ETTF with the caller's prefix.
TBytes TFontSubsetter::ReadSource(uint64_t offset, uint64_t length, const char *prefix) {
    // Compared by subtraction, since offset + length could wrap around for damaged values.
    if (offset > FStreamSize || length > FStreamSize - offset)
        throw ETTF(std::string(prefix) + cReadFailure);
    // A chunk serves the request only if it covers all of it; otherwise the file is read directly.
    for (const TSourceChunk &chunk : FChunks)
        if (offset >= chunk.Offset && offset + length <= chunk.Offset + chunk.Data.size()) {
            const auto first = chunk.Data.begin() + std::ptrdiff_t(offset - chunk.Offset);
            return TBytes(first, first + std::ptrdiff_t(length));
        }
    TBytes bytes(length);
    FStream->Seek(int64_t(offset), TSeekOrigin::soBeginning);
    if (length && FStream->Read(bytes.data(), int64_t(length)) != int64_t(length))
        throw ETTF(std::string(prefix) + cReadFailure);
    return bytes;
}

// Fills FGlyphLocations with byte offsets into glyf, where glyph g runs from entry g to entry g +
// 1. Without a loca table the list stays as it is, and GetRawGlyphData raises if it holds fewer
// than two entries.
void TFontSubsetter::LoadLocations() {
    TTableDirectoryEntry loca;
    if (!FFontInfo->GetTableDirEntry("loca", loca))
        return;
    // The other tables copied as they are come along with the locations.
    std::vector<std::pair<uint64_t, uint64_t>> tables;
    for (const char *tag : {"loca", "cvt ", "fpgm", "prep"}) {
        TTableDirectoryEntry entry;
        if (FFontInfo->GetTableDirEntry(tag, entry))
            tables.emplace_back(entry.Offset, uint64_t(entry.Offset) + entry.Length);
    }
    Prefetch(std::move(tables));
    const TBytes bytes = ReadSource(loca.Offset, loca.Length, "LoadLocations: ");
    ByteCursor c(bytes);
    FGlyphLocations.clear();
    if (FFontInfo->Head.IndexToLocFormat != 0) {
        FGlyphLocations.resize(bytes.size() / 4);
        for (uint32_t &v : FGlyphLocations)
            c.ReadU32BE(v);
    } else {
        FGlyphLocations.resize(bytes.size() / 2);
        for (uint32_t &v : FGlyphLocations) {
            uint16_t half = 0;
            c.ReadU16BE(half);
            // The short format stores half of each offset: a stored 100 means byte 200.
            v = uint32_t(half) * 2;
        }
    }
}

// Returns null for a table the font does not have; SaveToStream then leaves it out of the subset.
std::unique_ptr<TMemoryStream> TFontSubsetter::GetRawTable(const std::string &tag) {
    TTableDirectoryEntry entry;
    if (!FFontInfo->GetTableDirEntry(tag, entry))
        return nullptr;
    return std::make_unique<TMemoryStream>(ReadSource(entry.Offset, entry.Length, "GetRawTable: "));
}

std::unique_ptr<TMemoryStream> TFontSubsetter::GetRawGlyphData(int32_t gid) {
    if (FGlyphLocations.size() < 2)
        throw ETTF("Glyph Location data has not been loaded yet.");
    auto result = std::make_unique<TMemoryStream>();
    // A glyph index the locations do not cover (a damaged font) is an empty glyph.
    if (gid < 0 || size_t(gid) + 1 >= FGlyphLocations.size())
        return result;
    const uint32_t start = FGlyphLocations[size_t(gid)];
    const uint32_t end = FGlyphLocations[size_t(gid) + 1];
    // Equal offsets mark a glyph without an outline, such as a space.
    if (end == start)
        return result;
    if (end < start)
        throw ETTF(std::string("GetRawGlyphData: ") + cReadFailure);
    TTableDirectoryEntry glyf;
    FFontInfo->GetTableDirEntry("glyf", glyf);
    // Distinct glyphs of a sound font never overlap, so together they fit in 'glyf'; a
    // damaged loca pointing every glyph at the same large range would otherwise be read
    // once per glyph.
    FGlyphBytesRead += end - start;
    if (FGlyphBytesRead > uint64_t(glyf.Length) + cGlyphReadSlack)
        throw ETTF("GetRawGlyphData: glyph data exceeds the glyf table");
    result->Bytes() = ReadSource(uint64_t(glyf.Offset) + start, end - start, "GetRawGlyphData: ");
    return result;
}

// The glyph data of the items from `first` on, read ahead.
void TFontSubsetter::PrefetchGlyphs(int first) {
    TTableDirectoryEntry glyf;
    if (FGlyphLocations.size() < 2 || !FFontInfo->GetTableDirEntry("glyf", glyf))
        return;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    // Empty or reversed ranges are passed on as they are, as Prefetch drops them.
    for (int i = first; i < FGlyphIDList.Count(); ++i) {
        const int32_t gid = FGlyphIDList.Items(i).GID;
        if (gid >= 0 && size_t(gid) + 1 < FGlyphLocations.size())
            ranges.emplace_back(uint64_t(glyf.Offset) + FGlyphLocations[size_t(gid)],
                                uint64_t(glyf.Offset) + FGlyphLocations[size_t(gid) + 1]);
    }
    Prefetch(std::move(ranges));
}

// Reads the given file ranges in a few reads, ranges close together in one: a read costs two
// system calls, which is most of the time of a small subset when done glyph by glyph, and the
// glyph table can be large. ReadSource then serves from these chunks. Ranges already held, or
// that the file does not have, are skipped (ReadSource reports those); what is read ahead in
// all stays below twice the file size.
void TFontSubsetter::Prefetch(std::vector<std::pair<uint64_t, uint64_t>> ranges) {
    std::erase_if(ranges, [&](const auto &r) {
        if (r.second <= r.first || r.second > FStreamSize)
            return true;
        for (const TSourceChunk &chunk : FChunks)
            if (r.first >= chunk.Offset && r.second <= chunk.Offset + chunk.Data.size())
                return true;
        return false;
    });
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 0; i < ranges.size();) {
        // Joins ranges while the gap to the next is small enough. Given 0-100, 5000-5200 and
        // 30000-30100, the first two become one read of 0-5200; the third starts beyond 5200 +
        // 16384 = 21584 and gets its own.
        const uint64_t start = ranges[i].first;
        uint64_t end = ranges[i].second;
        for (++i; i < ranges.size() && ranges[i].first <= end + cPrefetchGap; ++i)
            end = std::max(end, ranges[i].second);
        // Giving up here loses speed but no data, since ReadSource falls back to the file.
        if (FPrefetched + (end - start) > 2 * FStreamSize)
            return;
        FPrefetched += end - start;
        TBytes data = ReadSource(start, end - start, "Prefetch: ");
        FChunks.push_back({start, std::move(data)});
    }
}

// Adds the glyphs that composite glyphs refer to, pass by pass, because a component can itself be
// composite. A glyph already in the list is not added again, so references in a circle end too. It
// also loads the glyph data and sets IsCompoundGlyph, which BuildGlyfTable relies on.
void TFontSubsetter::AddCompoundReferences() {
    if (FHasAddedCompoundReferences)
        return;
    FHasAddedCompoundReferences = true;
    LoadLocations();
    // Glyphs examined in an earlier pass had all their components appended then, so each
    // pass only needs to look at the glyphs the previous pass added.
    int scanFrom = 0;
    while (true) {
        // The set drops repeated references, and its order decides the new numbers of the added
        // glyphs: "10" sorts before "9". Another order would give a different font file.
        std::set<std::string> collected; // ordered as decimal text
        const int count = FGlyphIDList.Count();
        PrefetchGlyphs(scanFrom);
        for (int i = scanFrom; i < count; ++i) {
            // Nothing is added to the list inside this loop; new indices wait in the set until the
            // scan is over.
            TGIDItem &item = FGlyphIDList.Items(i);
            if (!item.GlyphData)
                item.GlyphData = GetRawGlyphData(item.GID);
            const TBytes &glyph = item.GlyphData->Bytes();
            if (glyph.empty() || !IsComposite(glyph))
                continue;
            item.IsCompoundGlyph = true;
            ForEachComponent(glyph, [&](size_t, uint16_t index) {
                if (!FGlyphIDList.Contains(index))
                    collected.insert(std::to_string(index));
            });
        }
        scanFrom = count;
        if (collected.empty())
            break;
        // Appended behind the existing items, so the next pass starts at the first of them.
        for (const std::string &gid : collected)
            FGlyphIDList.Add(std::stoi(gid));
    }
}

// Joins the glyphs in list order and records where each one starts. Needs the complete list, so
// AddCompoundReferences has to run first.
TBytes TFontSubsetter::BuildGlyfTable(std::vector<uint32_t> &offsets) {
    // All numbers are assigned before any glyph is copied, since a component may stand later in
    // the list than the glyph that uses it. Glyphs 0, 36 and 72 become 0, 1 and 2.
    for (int i = 0; i < FGlyphIDList.Count(); ++i)
        FGlyphIDList.Items(i).NewGID = i;
    size_t total = 0;
    for (const auto &item : FGlyphIDList) {
        if (!item->GlyphData)
            item->GlyphData = GetRawGlyphData(item->GID);
        total += Padded(item->GlyphData->Bytes().size());
    }
    TBytes table;
    table.reserve(total);
    offsets.clear();
    offsets.reserve(size_t(FGlyphIDList.Count()) + 1);
    for (const auto &item : FGlyphIDList) {
        offsets.push_back(uint32_t(table.size()));
        const TBytes &glyph = item->GlyphData->Bytes();
        const size_t at0 = table.size();
        table.insert(table.end(), glyph.begin(), glyph.end());
        table.resize(at0 + Padded(glyph.size()), 0);
        // Component indices are renumbered in the copy, so the source data stays intact.
        if (item->IsCompoundGlyph)
            ForEachComponent(glyph, [&](size_t at, uint16_t index) {
                // Each component was added to the list by AddCompoundReferences, so a new number
                // exists. If glyph 36 has become 1, the two bytes turn into 00 01.
                const uint16_t newIndex = uint16_t(FGlyphIDList.GetNewGlyphID(index));
                table[at0 + at] = uint8_t(newIndex >> 8);
                table[at0 + at + 1] = uint8_t(newIndex);
            });
    }
    // One entry more than there are glyphs: it marks the end of the last one.
    offsets.push_back(uint32_t(table.size()));
    return table;
}

// Writes the offsets in the long format, which must agree with the indexToLocFormat of 1 in
// BuildHeadTable.
TBytes TFontSubsetter::BuildLocaTable(const std::vector<uint32_t> &offsets) {
    ByteWriter w;
    for (uint32_t offset : offsets)
        w.U32BE(offset);
    return w.Take();
}

TBytes TFontSubsetter::BuildHeadTable() {
    const THead &h = FFontInfo->Head;
    ByteWriter w;
    // The two versions take eight bytes, which puts the checksum adjustment at byte 8, where
    // SaveToStream fills it in.
    WriteVersion(w, h.FileVersion);
    WriteVersion(w, h.FontRevision);
    w.U32BE(0); // checkSumAdjustment, filled in once the whole file is summed
    w.U32BE(h.MagicNumber);
    w.U16BE(h.Flags);
    w.U16BE(h.UnitsPerEm);
    w.I64BE(h.Created);
    w.I64BE(h.Modified);
    for (int16_t v : h.BBox)
        w.I16BE(v);
    w.U16BE(h.MacStyle);
    w.U16BE(h.LowestRecPPEM);
    w.I16BE(h.FontDirectionHint);
    w.I16BE(1); // indexToLocFormat: the subset's loca is always long
    w.I16BE(h.GlyphDataFormat);
    return w.Take();
}

TBytes TFontSubsetter::BuildHheaTable() {
    const THHead &h = FFontInfo->HHead;
    ByteWriter w;
    WriteVersion(w, h.TableVersion);
    w.I16BE(h.Ascender);
    w.I16BE(h.Descender);
    w.I16BE(h.LineGap);
    w.U16BE(h.AdvanceWidthMax);
    w.I16BE(h.MinLeftSideBearing);
    w.I16BE(h.MinRightSideBearing);
    w.I16BE(h.XMaxExtent);
    w.I16BE(h.CaretSlopeRise);
    w.I16BE(h.CaretSlopeRun);
    w.I16BE(h.CaretOffset);
    // Four reserved 16-bit fields.
    w.Zeros(8);
    w.I16BE(h.MetricDataFormat);
    // The number of full metric records; it equals the glyph count because BuildHmtxTable writes
    // one for each glyph.
    w.U16BE(uint16_t(FGlyphIDList.Count()));
    return w.Take();
}

TBytes TFontSubsetter::BuildHmtxTable() {
    const std::vector<TLongHorMetric> &widths = FFontInfo->Widths;
    ByteWriter w;
    for (const auto &item : FGlyphIDList) {
        TLongHorMetric m;
        // Glyphs past the end of the metrics take the last entry, the same rule TextWidth uses for
        // advances.
        if (!widths.empty())
            m = size_t(item->GID) < widths.size() ? widths[size_t(item->GID)] : widths.back();
        w.U16BE(m.AdvanceWidth);
        w.I16BE(m.LSB);
    }
    return w.Take();
}

TBytes TFontSubsetter::BuildMaxpTable() {
    const TMaxP &m = FFontInfo->MaxP;
    ByteWriter w;
    WriteVersion(w, m.VersionNumber);
    w.U16BE(uint16_t(FGlyphIDList.Count()));
    // The source's limits are kept: they are upper bounds, and leaving glyphs out cannot exceed
    // them.
    for (uint16_t v :
         {m.MaxPoints, m.MaxContours, m.MaxCompositePoints, m.MaxCompositeContours, m.MaxZones,
          m.MaxTwilightPoints, m.MaxStorage, m.MaxFunctionDefs, m.MaxInstructionDefs,
          m.MaxStackElements, m.MaxSizeOfInstructions, m.MaxComponentElements, m.MaxComponentDepth})
        w.U16BE(v);
    return w.Take();
}

// Builds a format 4 character map. Needs the mappings sorted by character and the new glyph
// numbers already assigned. Characters that follow one another and whose glyphs do too share a
// segment, which stores just the difference: characters 65-67 on glyphs 5-7 give start 65, end 67
// and delta -60.
TBytes TFontSubsetter::BuildCmapTable(const TTextMappingList &mappings) {
    struct Segment {
        uint32_t Start, End;
        int32_t Delta;
    };
    std::vector<Segment> segments;

    uint32_t start = 0, previous = 0;
    int32_t g0 = 0;
    for (int i = 0; i < mappings.Count(); ++i) {
        const TTextMapping &m = mappings.Items(i);
        if (m.CharID > 0xFFFF)
            throw Exception("non-BMP Unicode character");
        const int32_t g = FGlyphIDList.GetNewGlyphID(int32_t(m.GlyphID));
        if (i > 0) {
            // Both the character and its glyph must continue the run; a gap in either starts a new
            // segment.
            if (m.CharID == previous + 1 && int64_t(g) - g0 == int64_t(m.CharID) - start) {
                previous = m.CharID;
                continue;
            }
            // Runs that map to glyph 0 are left out: unmapped characters show .notdef anyway.
            if (g0 != 0)
                segments.push_back({start, previous, g0 - int32_t(start)});
            else if (previous > start)
                segments.push_back({start + 1, previous, g0 - int32_t(start)});
        }
        start = previous = m.CharID;
        g0 = g;
    }
    segments.push_back({start, previous, g0 - int32_t(start)});
    // The format requires a last segment that ends at 0xFFFF. With delta 1 it maps that code to
    // glyph 0, as the sum wraps at 16 bits.
    segments.push_back({0xFFFF, 0xFFFF, 1});

    const int32_t segCount = int32_t(segments.size());
    // Sixteen bytes of fixed fields, pad included, and four 16-bit values per segment. The length
    // field has 16 bits, so 8189 segments are the most that fit.
    const uint32_t length = 16 + 8 * uint32_t(segCount);
    if (length > 0xFFFF)
        throw ETTFSubsetter("Too many character ranges for one format 4 cmap subtable");
    // Values for a binary search over the segments: five segments give a searchRange of 8, an
    // entrySelector of 2 and a rangeShift of 10 - 8 = 2.
    const int32_t searchRange = 2 * Int32HighestOneBit(segCount);

    ByteWriter w;
    w.U16BE(0); // version
    w.U16BE(1); // one subtable
    w.U16BE(3); // Windows
    w.U16BE(1); // Unicode BMP
    // The subtable follows the 4-byte header and its single 8-byte record.
    w.U32BE(12);
    w.U16BE(4);
    w.U16BE(uint16_t(length));
    w.U16BE(0); // language
    w.U16BE(uint16_t(2 * segCount));
    w.U16BE(uint16_t(searchRange));
    w.U16BE(uint16_t(Int32Log2(searchRange / 2)));
    w.U16BE(uint16_t(2 * segCount - searchRange));
    for (const Segment &s : segments)
        w.U16BE(uint16_t(s.End));
    w.U16BE(0); // reserved pad
    for (const Segment &s : segments)
        w.U16BE(uint16_t(s.Start));
    // Readers add the delta modulo 65536, so cutting it to 16 bits does no harm: character 40000
    // on glyph 5 has delta -39995, stored as 25541, and 40000 + 25541 wraps to 5.
    for (const Segment &s : segments)
        w.I16BE(int16_t(s.Delta));
    // Zero offsets tell the reader to use the delta alone, without a glyph array.
    w.Zeros(2 * size_t(segCount)); // idRangeOffsets
    return w.Take();
}

// Runs the whole build. The mapped glyphs are sorted before the components are appended, so they
// get their new numbers in the order of the old ones, with the components behind them.
void TFontSubsetter::SaveToStream(TStream &stream) {
    TTextMappingList ownMappings;
    TTextMappingList &mappings = FMappings ? *FMappings : ownMappings;

    FGlyphIDList.Sort();
    AddCompoundReferences();
    // Guarantees that the character map has an entry to start from, also when no mappings were
    // given.
    mappings.Add(0, 0);
    mappings.Sort();

    struct Table {
        const char *Tag;
        TBytes Data;
    };
    std::vector<uint32_t> offsets;
    // Comes before the other tables: it assigns the new glyph numbers that the character map needs
    // and yields the offsets for loca.
    TBytes glyf = BuildGlyfTable(offsets);
    std::vector<Table> tables;
    // Tables are added in ascending order of their tags, as the directory must be sorted for
    // readers that search it.
    tables.push_back({"cmap", BuildCmapTable(mappings)});
    for (const char *tag : {"cvt ", "fpgm"})
        if (auto raw = GetRawTable(tag))
            tables.push_back({tag, std::move(raw->Bytes())});
    tables.push_back({"glyf", std::move(glyf)});
    tables.push_back({"head", BuildHeadTable()});
    tables.push_back({"hhea", BuildHheaTable()});
    tables.push_back({"hmtx", BuildHmtxTable()});
    tables.push_back({"loca", BuildLocaTable(offsets)});
    tables.push_back({"maxp", BuildMaxpTable()});
    if (auto raw = GetRawTable("prep"))
        tables.push_back({"prep", std::move(raw->Bytes())});

    const int32_t n = int32_t(tables.size());
    // Search values for the directory, with 16 bytes per entry: nine tables give a searchRange of
    // 128, an entrySelector of 3 and a rangeShift of 144 - 128 = 16.
    const int32_t searchRange = Int32HighestOneBit(n) * 16;
    const int32_t entrySelector = Int32Log2(Int32HighestOneBit(n));
    const int32_t rangeShift = n * 16 - searchRange;
    WriteUInt32(stream, 0x00010000);
    WriteUInt16(stream, uint16_t(n));
    WriteUInt16(stream, uint16_t(searchRange));
    WriteUInt16(stream, uint16_t(entrySelector));
    WriteUInt16(stream, uint16_t(rangeShift));
    // The same twelve header bytes as three 32-bit words. The checksum of the whole file is added
    // up from its parts, so nothing has to be read back from the stream.
    uint32_t checksum = 0x00010000u + (uint32_t(n) * 65536u + uint32_t(searchRange)) +
                        (uint32_t(entrySelector) * 65536u + uint32_t(rangeShift));

    // Table data starts after the 12-byte header and the directory, at 156 for nine tables.
    // Offsets count from the start of the font, not of the stream.
    uint32_t offset = 12 + 16 * uint32_t(n);
    for (const Table &t : tables) {
        const uint32_t sum = TableChecksum(t.Data);
        const uint32_t length = uint32_t(t.Data.size());
        WriteUInt32(stream, ToUInt32(t.Tag));
        WriteUInt32(stream, sum);
        WriteUInt32(stream, offset);
        WriteUInt32(stream, length);
        // The table's sum goes in twice: once as a field of the directory entry and once for the
        // contents of the table.
        checksum += ToUInt32(t.Tag) + sum + offset + length + sum;
        offset += uint32_t(Padded(length));
    }

    // Computed while the field in head is still zero. The directory entry of head also keeps the
    // sum taken with the zero, as the format prescribes.
    const uint32_t adjustment = cChecksumMagic - checksum;
    for (Table &t : tables)
        if (std::string_view(t.Tag) == "head")
            for (int k = 0; k < 4; ++k)
                t.Data[8 + size_t(k)] = uint8_t(adjustment >> (24 - 8 * k));

    // The table data goes out in one write.
    TBytes body;
    body.reserve(offset);
    for (const Table &t : tables) {
        body.insert(body.end(), t.Data.begin(), t.Data.end());
        body.resize(body.size() + Padded(t.Data.size()) - t.Data.size(), 0);
    }
    stream.WriteBuffer(body.data(), int64_t(body.size()));

    for (int i = 0; i < mappings.Count(); ++i) {
        TTextMapping &m = mappings.Items(i);
        // Reports the new numbers back through the mappings; a glyph missing from the subset, for
        // which the lookup gives -1, becomes 0.
        m.NewGlyphID = uint32_t(std::max(0, FGlyphIDList.GetNewGlyphID(int32_t(m.GlyphID))));
    }
}

void TFontSubsetter::WriteUInt16(TStream &stream, uint16_t value) {
    const uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
    stream.WriteBuffer(b, 2);
}

void TFontSubsetter::WriteUInt32(TStream &stream, uint32_t value) {
    const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
                          uint8_t(value)};
    stream.WriteBuffer(b, 4);
}

// The largest power of two not above value: 9 gives 8, and zero or less gives 0.
int32_t TFontSubsetter::Int32HighestOneBit(int32_t value) {
    if (value <= 0)
        return 0;
    int32_t bit = 1;
    // Compared with half the value, so that the shift cannot overflow for large numbers.
    while (bit <= value / 2)
        bit <<= 1;
    return bit;
}

// Rounds down: 8 and 9 both give 3.
int32_t TFontSubsetter::Int32Log2(int32_t value) {
    if (value <= 0)
        throw Exception("Illegal argument");
    int32_t result = 0;
    while (value > 1) {
        value >>= 1;
        ++result;
    }
    return result;
}

// Packs a tag with its first character in the highest byte, so "glyf" becomes 0x676C7966. Short
// tags are filled up with spaces, and characters after the fourth are ignored.
uint32_t TFontSubsetter::ToUInt32(const std::string &tag) {
    uint32_t result = 0;
    for (size_t i = 0; i < 4; ++i)
        result = (result << 8) | uint8_t(i < tag.size() ? tag[i] : ' ');
    return result;
}

} // namespace qx
