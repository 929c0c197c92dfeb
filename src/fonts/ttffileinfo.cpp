/*
 * Parses a TrueType file into plain fields and derives character widths and font descriptor values
 * from them. LoadFromStream reads the table directory, then hands each recognised metadata table
 * to its Parse method in directory order; field reads go through TableReader, which turns short
 * data into an ETTF. ParseCmap fills Chars (code to glyph) and ParseHmtx fills Widths (glyph to
 * advance), and PrepareFontDefinition combines the two. A font has to be loaded before the other
 * methods give useful results. Outline tables are listed in the directory but not parsed.
 */
#include "fonts/ttffileinfo.h"

#include "core/strutils.h"

#include <cmath>

namespace qx {

namespace {

// Overlapping cmap segments could otherwise make a tiny hostile file cost billions of steps;
// a conforming font maps each of the 65536 code units at most once.
constexpr size_t cMaxCmapCodes = size_t(16) * 65536;

[[noreturn]] void Damaged(const char *where) {
    throw ETTF(Format("The font data is truncated or damaged (%s)", where));
}

// Big-endian reads that raise ETTF naming the table when the data ends early.
class TableReader {
public:
    // Keeps a reference to the caller's cursor, so readers made on the same cursor continue from
    // one another's position, and the cursor must outlive the reader.
    TableReader(ByteCursor &cursor, const char *table) : FCursor(cursor), FTable(table) {}
    uint16_t U16() {
        uint16_t v;
        if (!FCursor.ReadU16BE(v))
            Damaged(FTable);
        return v;
    }
    int16_t I16() {
        int16_t v;
        if (!FCursor.ReadI16BE(v))
            Damaged(FTable);
        return v;
    }
    uint32_t U32() {
        uint32_t v;
        if (!FCursor.ReadU32BE(v))
            Damaged(FTable);
        return v;
    }
    int32_t I32() {
        int32_t v;
        if (!FCursor.ReadI32BE(v))
            Damaged(FTable);
        return v;
    }
    int64_t I64() {
        uint64_t v;
        if (!FCursor.ReadU64BE(v))
            Damaged(FTable);
        return int64_t(v);
    }
    template <size_t N, typename T> void Bytes(std::array<T, N> &out) {
        if (!FCursor.ReadBytes(out.data(), N))
            Damaged(FTable);
    }
    // Version numbers keep their minor half in ten-thousandths.
    TFixedVersionRec Version() {
        // The raw value is 16.16 fixed point: 0x00028000 gives Major 2 and Minor 5000, since
        // 0x8000 / 65536 is one half.
        uint32_t raw = U32();
        TFixedVersionRec v;
        v.Major = uint16_t(raw >> 16);
        v.Minor = uint16_t(std::nearbyint(double(raw & 0xFFFF) / 65536.0 * 10000.0));
        return v;
    }

private:
    ByteCursor &FCursor;
    const char *FTable;
};

struct TagName {
    const char *Tag;
    TTTFTableType Type;
};

constexpr TagName cTableTags[] = {
    {"head", TTTFTableType::ttHead}, {"hhea", TTTFTableType::tthhea},
    {"maxp", TTTFTableType::ttmaxp}, {"hmtx", TTTFTableType::tthmtx},
    {"cmap", TTTFTableType::ttcmap}, {"name", TTTFTableType::ttname},
    {"OS/2", TTTFTableType::ttOS2},  {"post", TTTFTableType::ttpost},
    {"glyf", TTTFTableType::ttglyf}, {"loca", TTTFTableType::ttloca},
    {"cvt ", TTTFTableType::ttcvt},  {"prep", TTTFTableType::ttprep},
    {"fpgm", TTTFTableType::ttfpgm},
};

constexpr uint16_t cLanguageEnglishUS = 1033;

} // namespace

TTTFTableType GetTableType(std::string_view tag) {
    for (const TagName &t : cTableTags)
        if (SameText(tag, t.Tag))
            return t.Type;
    return TTTFTableType::ttUnknown;
}

// Records the name for later use: TFontSubsetter raises ETTF without one, and LoadFromBytes leaves
// FileName as it was.
void TTFFileInfo::LoadFromFile(const std::string &fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
    FileName = fileName;
    LoadFromStream(stream);
}

void TTFFileInfo::LoadFromBytes(const TBytes &bytes) {
    TMemoryStream stream(bytes);
    LoadFromStream(stream);
}

void TTFFileInfo::LoadFromStream(TStream &stream) {
    const TBytes bytes = stream.ReadAll();
    OriginalSize = uint32_t(bytes.size());
    ByteCursor file(bytes);

    TableReader dir(file, "offset table");
    TableDir.FontVersion = dir.Version();
    TableDir.NumTables = dir.U16();
    TableDir.SearchRange = dir.U16();
    TableDir.EntrySelector = dir.U16();
    TableDir.RangeShift = dir.U16();

    Tables.assign(TableDir.NumTables, TTableDirectoryEntry{});
    TableReader entries(file, "table directory");
    for (TTableDirectoryEntry &e : Tables) {
        entries.Bytes(e.Tag);
        e.CheckSum = entries.U32();
        e.Offset = entries.U32();
        e.Length = entries.U32();
    }

    for (const TTableDirectoryEntry &e : Tables) {
        const TTTFTableType type = GetTableType(std::string_view(e.Tag.data(), e.Tag.size()));
        // The second test relies on enumerator order: ttglyf and whatever follows it must stay
        // behind the types parsed in the switch.
        if (type == TTTFTableType::ttUnknown || type >= TTTFTableType::ttglyf)
            continue;
        ByteCursor table(bytes);
        if (!table.Seek(e.Offset))
            Damaged("table offset");
        switch (type) {
        case TTTFTableType::ttHead:
            ParseHead(table);
            break;
        case TTTFTableType::tthhea:
            ParseHhea(table);
            break;
        case TTTFTableType::ttmaxp:
            ParseMaxp(table);
            break;
        case TTTFTableType::tthmtx:
            ParseHmtx(table);
            break;
        case TTTFTableType::ttcmap:
            ParseCmap(table);
            break;
        case TTTFTableType::ttname:
            ParseName(table);
            break;
        case TTTFTableType::ttOS2:
            ParseOS2(table);
            break;
        case TTTFTableType::ttpost:
            ParsePost(table);
            break;
        default:
            break;
        }
    }
}

void TTFFileInfo::ParseHead(ByteCursor &data) {
    TableReader r(data, "head");
    Head.FileVersion = r.Version();
    Head.FontRevision = r.Version();
    Head.CheckSumAdjustment = r.U32();
    Head.MagicNumber = r.U32();
    Head.Flags = r.U16();
    Head.UnitsPerEm = r.U16();
    Head.Created = r.I64();
    Head.Modified = r.I64();
    for (int16_t &v : Head.BBox)
        v = r.I16();
    Head.MacStyle = r.U16();
    Head.LowestRecPPEM = r.U16();
    Head.FontDirectionHint = r.I16();
    Head.IndexToLocFormat = r.I16();
    Head.GlyphDataFormat = r.I16();
}

void TTFFileInfo::ParseHhea(ByteCursor &data) {
    TableReader r(data, "hhea");
    HHead.TableVersion = r.Version();
    HHead.Ascender = r.I16();
    HHead.Descender = r.I16();
    HHead.LineGap = r.I16();
    HHead.AdvanceWidthMax = r.U16();
    HHead.MinLeftSideBearing = r.I16();
    HHead.MinRightSideBearing = r.I16();
    HHead.XMaxExtent = r.I16();
    HHead.CaretSlopeRise = r.I16();
    HHead.CaretSlopeRun = r.I16();
    HHead.CaretOffset = r.I16();
    r.Bytes(HHead.Reserved);
    HHead.MetricDataFormat = r.I16();
    HHead.NumberOfHMetrics = r.U16();
}

void TTFFileInfo::ParseMaxp(ByteCursor &data) {
    TableReader r(data, "maxp");
    MaxP.VersionNumber = r.Version();
    for (uint16_t *f :
         {&MaxP.NumGlyphs, &MaxP.MaxPoints, &MaxP.MaxContours, &MaxP.MaxCompositePoints,
          &MaxP.MaxCompositeContours, &MaxP.MaxZones, &MaxP.MaxTwilightPoints, &MaxP.MaxStorage,
          &MaxP.MaxFunctionDefs, &MaxP.MaxInstructionDefs, &MaxP.MaxStackElements,
          &MaxP.MaxSizeOfInstructions, &MaxP.MaxComponentElements, &MaxP.MaxComponentDepth})
        *f = r.U16();
}

void TTFFileInfo::ParseHmtx(ByteCursor &data) {
    TableReader r(data, "hmtx");
    // The row count comes from hhea, so that table has to be parsed first; directories sorted by
    // tag list hhea before hmtx.
    Widths.assign(HHead.NumberOfHMetrics, TLongHorMetric{});
    for (TLongHorMetric &m : Widths) {
        m.AdvanceWidth = r.U16();
        m.LSB = r.I16();
    }
}

void TTFFileInfo::ParseCmap(ByteCursor &data) {
    const size_t start = data.Offset();
    TableReader r(data, "cmap");
    CmapH.Version = r.U16();
    CmapH.SubTableCount = r.U16();
    Subtables.assign(CmapH.SubTableCount, TCmapSubTableEntry{});
    for (TCmapSubTableEntry &s : Subtables) {
        s.PlatformID = r.U16();
        s.EncodingID = r.U16();
        s.Offset = r.U32();
    }

    const TCmapSubTableEntry *unicode = nullptr;
    // Looks for the Windows Unicode BMP subtable (platform 3, encoding 1); scanning backwards
    // picks the last one if several exist.
    for (size_t i = Subtables.size(); i-- > 0;)
        if (Subtables[i].PlatformID == 3 && Subtables[i].EncodingID == 1) {
            unicode = &Subtables[i];
            break;
        }
    if (!unicode)
        return;

    if (!data.Seek(start + unicode->Offset))
        Damaged("cmap");
    UnicodeMap = TCmapFmt4{};
    UnicodeMap.Format = r.U16();
    if (UnicodeMap.Format != 4)
        throw ETTF(Format("Unexpected unicode subtable format, expected 4, got %s",
                          std::to_string(UnicodeMap.Format)));
    UnicodeMap.Length = r.U16();
    ByteCursor body;
    // Length counts the whole subtable, including the Format and Length fields already read, hence
    // the 4 bytes taken off. Confining body to the rest keeps the glyph id array below from
    // reaching into neighbouring data.
    if (UnicodeMap.Length < 4 || !data.Sub(data.Offset(), UnicodeMap.Length - 4u, body))
        Damaged("cmap");

    TableReader b(body, "cmap");
    UnicodeMap.LanguageID = b.U16();
    UnicodeMap.SegmentCount2 = b.U16();
    UnicodeMap.SearchRange = b.U16();
    UnicodeMap.EntrySelector = b.U16();
    UnicodeMap.RangeShift = b.U16();
    const size_t segCount = UnicodeMap.SegmentCount2 / 2;
    UnicodeMapSegments.assign(segCount, TUnicodeMapSegment{});
    for (TUnicodeMapSegment &s : UnicodeMapSegments)
        s.EndCode = b.U16();
    b.U16(); // reserved pad
    for (TUnicodeMapSegment &s : UnicodeMapSegments)
        s.StartCode = b.U16();
    for (TUnicodeMapSegment &s : UnicodeMapSegments)
        s.IdDelta = b.I16();
    for (TUnicodeMapSegment &s : UnicodeMapSegments)
        s.IdRangeOffset = b.U16();
    std::vector<uint16_t> glyphIds(body.Remaining() / 2);
    for (uint16_t &g : glyphIds)
        g = b.U16();

    // Starting at -1 makes Chars empty when there are no segments, while a segment ending at
    // 0xFFFF gives 65536 entries. Taking the maximum over all segments keeps Chars[c] below in
    // range even if the segments are unsorted.
    int32_t highest = -1;
    for (const TUnicodeMapSegment &s : UnicodeMapSegments)
        highest = std::max<int32_t>(highest, s.EndCode);
    Chars.assign(size_t(highest + 1), 0);

    size_t work = 0;
    for (size_t i = 0; i < segCount; ++i) {
        const TUnicodeMapSegment &s = UnicodeMapSegments[i];
        if (s.EndCode < s.StartCode)
            continue;
        // Counted before the segment is walked, so an excessive one is never expanded: sixteen
        // segments covering 0 to 0xFFFF reach the limit of 1048576 exactly and pass, and one more
        // code raises ETTF.
        work += size_t(s.EndCode - s.StartCode) + 1;
        if (work > cMaxCmapCodes)
            Damaged("cmap segments overlap");
        // c is 32 bits wide because a 16-bit counter would wrap and never get past an EndCode of
        // 0xFFFF.
        for (uint32_t c = s.StartCode; c <= s.EndCode; ++c) {
            // 0xFFFF belongs to the closing segment that format 4 requires and stands for no
            // character, so its entry stays 0.
            if (c == 0xFFFF)
                continue;
            int64_t g;
            if (s.IdRangeOffset == 0) {
                g = int64_t(c) + s.IdDelta;
            } else {
                // IdRangeOffset counts bytes from its own slot in the file, and glyphIds starts
                // segCount - i slots after that. With segCount 3, i 1, IdRangeOffset 8 and c two
                // past StartCode, index is 4 + 1 - 3 + 2 = 4. An index outside the array gives
                // glyph 0.
                const int64_t index = int64_t(s.IdRangeOffset / 2) + int64_t(i) -
                                      int64_t(segCount) + int64_t(c - s.StartCode);
                g = (index >= 0 && size_t(index) < glyphIds.size()) ? glyphIds[size_t(index)] : 0;
                if (g > 0)
                    g += s.IdDelta;
            }
            // Sums past 16 bits wrap: code 40000 with delta 30000 gives 70000, which becomes glyph
            // 4464.
            if (g >= 65536)
                g -= 65536;
            Chars[c] = g > 0 ? uint16_t(g) : 0;
        }
    }
}

// The first usable record for each name wins, because a target is chosen only while it is empty.
// The PostScript name (6) is taken in any language, the family (1) and full name (4) only in US
// English.
void TTFFileInfo::ParseName(ByteCursor &data) {
    const size_t start = data.Offset();
    TableReader r(data, "name");
    r.U16(); // format
    const uint16_t count = r.U16();
    const uint16_t storage = r.U16();
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t platformID = r.U16();
        const uint16_t encodingID = r.U16();
        const uint16_t languageID = r.U16();
        const uint16_t nameID = r.U16();
        const uint16_t length = r.U16();
        const uint16_t offset = r.U16();
        (void)platformID;

        std::string *target = nullptr;
        if (encodingID == 1) {
            if (nameID == 6 && PostScriptName.empty())
                target = &PostScriptName;
            else if (languageID == cLanguageEnglishUS && nameID == 1 && FamilyName.empty())
                target = &FamilyName;
            else if (languageID == cLanguageEnglishUS && nameID == 4 && HumanFriendlyName.empty())
                target = &HumanFriendlyName;
        }
        if (!target)
            continue;

        ByteCursor text;
        if (!data.Sub(start + storage + offset, length, text))
            Damaged("name");
        std::u16string units(length / 2, u'\0');
        TableReader t(text, "name");
        for (char16_t &u : units)
            u = char16_t(t.U16());
        *target = Utf16ToUtf8(units);
    }
}

void TTFFileInfo::ParseOS2(ByteCursor &data) {
    // Clearing first leaves the fields of later versions at their defaults when the table is too
    // old to hold them.
    OS2Data = TOS2Data{};
    TableReader r(data, "OS/2");
    TOS2Data &o = OS2Data;
    o.version = r.U16();
    o.xAvgCharWidth = r.I16();
    o.usWeightClass = r.U16();
    o.usWidthClass = r.U16();
    o.fsType = r.U16();
    for (int16_t *f :
         {&o.ySubscriptXSize, &o.ySubscriptYSize, &o.ySubscriptXOffset, &o.ySubscriptYOffset,
          &o.ySuperscriptXSize, &o.ySuperscriptYSize, &o.ySuperscriptXOffset,
          &o.ySuperscriptYOffset, &o.yStrikeoutSize, &o.yStrikeoutPosition, &o.sFamilyClass})
        *f = r.I16();
    r.Bytes(o.panose);
    o.ulUnicodeRange1 = r.U32();
    o.ulUnicodeRange2 = r.U32();
    o.ulUnicodeRange3 = r.U32();
    o.ulUnicodeRange4 = r.U32();
    r.Bytes(o.achVendID);
    o.fsSelection = r.U16();
    o.usFirstCharIndex = r.U16();
    o.usLastCharIndex = r.U16();
    o.sTypoAscender = r.I16();
    o.sTypoDescender = r.I16();
    o.sTypoLineGap = r.I16();
    o.usWinAscent = r.U16();
    o.usWinDescent = r.U16();
    if (o.version >= 1) {
        o.ulCodePageRange1 = r.U32();
        o.ulCodePageRange2 = r.U32();
    }
    if (o.version >= 2) {
        o.sxHeight = r.I16();
        o.sCapHeight = r.I16();
        o.usDefaultChar = r.U16();
        o.usBreakChar = r.U16();
        o.usMaxContext = r.U16();
    }
}

void TTFFileInfo::ParsePost(ByteCursor &data) {
    TableReader r(data, "post");
    PostScript.Format = r.Version();
    // Kept as raw 16.16 fixed point; ItalicAngle() converts it, so -786432 becomes -12 degrees.
    PostScript.ItalicAngle = r.I32();
    PostScript.UnderlinePosition = r.I16();
    PostScript.UnderlineThickness = r.I16();
    PostScript.IsFixedPitch = r.U32();
    PostScript.MinMemType42 = r.U32();
    PostScript.MaxMemType42 = r.U32();
    PostScript.MinMemType1 = r.U32();
    PostScript.MaxMemType1 = r.U32();
}

uint16_t TTFFileInfo::GetGlyphIndex(uint32_t code) const {
    return code < Chars.size() ? Chars[code] : 0;
}

uint16_t TTFFileInfo::GetAdvanceWidth(uint32_t glyph) const {
    if (Widths.empty())
        return 0;
    // Monospaced fonts may store a single row, so glyphs past the table take the last advance.
    return glyph < Widths.size() ? Widths[glyph].AdvanceWidth : Widths.back().AdvanceWidth;
}

// Matches the tag exactly, case included, unlike GetTableType, and returns the first entry if a
// tag repeats. On failure entry is cleared, so no old offset survives in it.
bool TTFFileInfo::GetTableDirEntry(std::string_view tag, TTableDirectoryEntry &entry) const {
    for (const TTableDirectoryEntry &e : Tables)
        if (std::string_view(e.Tag.data(), e.Tag.size()) == tag) {
            entry = e;
            return true;
        }
    entry = TTableDirectoryEntry{};
    return false;
}

// An unknown name leaves CharNames and CharCodes from an earlier call in place, while CharBase
// becomes null.
void TTFFileInfo::PrepareEncoding(std::string_view encoding) {
    const TTTFEncodingNames *names = nullptr;
    const TTTFEncodingCodes *codes = nullptr;
    if (GetEncodingTables(GetEncoding(encoding), names, codes)) {
        CharNames = names;
        CharCodes = codes;
    }
    CharBase = names;
}

// The font must already be loaded. The licence check comes first, so a refused font keeps its
// previous encoding and widths.
void TTFFileInfo::PrepareFontDefinition(std::string_view encoding, bool embed) {
    if (embed && !Embeddable())
        throw ETTF("Font licence does not allow embedding");
    PrepareEncoding(encoding);
    // Without an encoding the byte value itself serves as the code point. A table entry of -1
    // marks an unassigned byte, which is why results are tested for being negative before use.
    const auto codeOf = [this](int b) { return CharCodes ? (*CharCodes)[size_t(b)] : b; };
    const int32_t space = codeOf(32);
    // Takes the advance of the space, or of glyph 0 when the encoding has no space, and keeps it
    // in font units.
    MissingWidth = GetAdvanceWidth(space >= 0 ? GetGlyphIndex(uint32_t(space)) : 0);
    // CharWidth is in thousandths of an em throughout, the missing width included.
    const int32_t missing = ToNatural(MissingWidth);
    for (int b = 0; b < 256; ++b) {
        const int32_t u = codeOf(b);
        const bool named = !CharNames || std::string_view((*CharNames)[size_t(b)]) != ".notdef";
        uint16_t width = 0;
        if (u >= 0 && size_t(u) < Chars.size())
            width = GetAdvanceWidth(Chars[size_t(u)]);
        // A byte gets the fallback width when it is unassigned, outside Chars, named .notdef, or
        // mapped to a glyph with zero advance. With 2048 units per em, an advance of 1139 is
        // stored as 556.
        CharWidth[size_t(b)] = (width != 0 && named) ? ToNatural(width) : missing;
    }
}

int32_t TTFFileInfo::GetMissingWidth() {
    // Zero doubles as the mark for not yet computed, so a font whose space has no advance repeats
    // the lookup on each call.
    if (MissingWidth == 0) {
        const int32_t space = CharCodes ? (*CharCodes)[32] : 32;
        MissingWidth = GetAdvanceWidth(space >= 0 ? GetGlyphIndex(uint32_t(space)) : 0);
    }
    return MissingWidth;
}

bool TTFFileInfo::Bold() const {
    return (OS2Data.fsSelection & 32) != 0;
}

int32_t TTFFileInfo::StemV() const {
    return Bold() ? 120 : 70;
}

bool TTFFileInfo::Embeddable() const {
    // A value of exactly 2 means restricted-licence embedding, and 0x0200 allows bitmaps only.
    // Since the first test compares the whole value, 2 combined with a more permissive bit, such
    // as 6, passes.
    return OS2Data.fsType != 2 && (OS2Data.fsType & 0x0200) == 0;
}

int16_t TTFFileInfo::Ascender() const {
    return OS2Data.sTypoAscender;
}

int16_t TTFFileInfo::Descender() const {
    return OS2Data.sTypoDescender;
}

int16_t TTFFileInfo::CapHeight() const {
    // sCapHeight is read only from version 2 on; older tables fall back to the typographic
    // ascender.
    return OS2Data.version >= 2 ? OS2Data.sCapHeight : Ascender();
}

float TTFFileInfo::ItalicAngle() const {
    return float(double(PostScript.ItalicAngle) / 65536.0);
}

std::string TTFFileInfo::BBox() const {
    return Format("%d %d %d %d", ToNatural(Head.BBox[0]), ToNatural(Head.BBox[1]),
                  ToNatural(Head.BBox[2]), ToNatural(Head.BBox[3]));
}

int16_t TTFFileInfo::ToNatural(int32_t value) const {
    // Guards the division below when units per em is zero; scaled widths and box corners then
    // become 0.
    if (Head.UnitsPerEm == 0)
        return 0;
    // Rounded through 64 bits so that hostile values wrap to 16 bits instead of overflowing.
    return int16_t(int64_t(std::nearbyint(double(value) * 1000.0 / Head.UnitsPerEm)));
}

} // namespace qx
