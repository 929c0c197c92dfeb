// TrueType font file reader: table directory and the metric tables that text measurement and
// PDF embedding need. Outlines and hinting tables are left to the subsetter, which reads them
// raw through the table directory kept here.
#pragma once

#include "core/bytes.h"
#include "core/stream.h"
#include "fonts/ttfencodings.h"
#include "fonts/ttferror.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// A 16.16 version number. After reading, Minor holds round(minor / 65536 * 10000),
// so version 1.5 (0x00018000) is kept as Major 1, Minor 5000.
struct TFixedVersionRec {
    uint16_t Minor = 0;
    uint16_t Major = 0;
    uint32_t Version() const { return (uint32_t(Major) << 16) | Minor; }
};

enum class TTTFTableType {
    ttUnknown,
    ttHead,
    tthhea,
    ttmaxp,
    tthmtx,
    ttcmap,
    ttname,
    ttOS2,
    ttpost,
    ttglyf,
    ttloca,
    ttcvt,
    ttprep,
    ttfpgm
};

// Case-insensitive tag to table type; ttUnknown for any other tag.
TTTFTableType GetTableType(std::string_view tag);

// Offset table.
struct TTableDirectory {
    TFixedVersionRec FontVersion;
    uint16_t NumTables = 0;
    uint16_t SearchRange = 0;
    uint16_t EntrySelector = 0;
    uint16_t RangeShift = 0;
};

struct TTableDirectoryEntry {
    std::array<char, 4> Tag{};
    uint32_t CheckSum = 0;
    uint32_t Offset = 0;
    uint32_t Length = 0;
    std::string TagString() const { return std::string(Tag.data(), Tag.size()); }
};

// 'maxp' table.
struct TMaxP {
    TFixedVersionRec VersionNumber;
    uint16_t NumGlyphs = 0;
    uint16_t MaxPoints = 0;
    uint16_t MaxContours = 0;
    uint16_t MaxCompositePoints = 0;
    uint16_t MaxCompositeContours = 0;
    uint16_t MaxZones = 0;
    uint16_t MaxTwilightPoints = 0;
    uint16_t MaxStorage = 0;
    uint16_t MaxFunctionDefs = 0;
    uint16_t MaxInstructionDefs = 0;
    uint16_t MaxStackElements = 0;
    uint16_t MaxSizeOfInstructions = 0;
    uint16_t MaxComponentElements = 0;
    uint16_t MaxComponentDepth = 0;
};

// 'cmap' header and its encoding records.
struct TCmapHeader {
    uint16_t Version = 0;
    uint16_t SubTableCount = 0;
};

struct TCmapSubTableEntry {
    uint16_t PlatformID = 0;
    uint16_t EncodingID = 0;
    uint32_t Offset = 0;
};

// Header of the format-4 subtable chosen for Unicode.
struct TCmapFmt4 {
    uint16_t Format = 0;
    uint16_t Length = 0;
    uint16_t LanguageID = 0;
    uint16_t SegmentCount2 = 0;
    uint16_t SearchRange = 0;
    uint16_t EntrySelector = 0;
    uint16_t RangeShift = 0;
};

struct TUnicodeMapSegment {
    uint16_t StartCode = 0;
    uint16_t EndCode = 0;
    int16_t IdDelta = 0;
    uint16_t IdRangeOffset = 0;
};

// 'head' table.
struct THead {
    TFixedVersionRec FileVersion;
    TFixedVersionRec FontRevision;
    uint32_t CheckSumAdjustment = 0;
    uint32_t MagicNumber = 0;
    uint16_t Flags = 0;
    uint16_t UnitsPerEm = 0;
    int64_t Created = 0;
    int64_t Modified = 0;
    std::array<int16_t, 4> BBox{}; // xMin, yMin, xMax, yMax
    uint16_t MacStyle = 0;
    uint16_t LowestRecPPEM = 0;
    int16_t FontDirectionHint = 0;
    int16_t IndexToLocFormat = 0;
    int16_t GlyphDataFormat = 0;
};

// 'hhea' table.
struct THHead {
    TFixedVersionRec TableVersion;
    int16_t Ascender = 0;
    int16_t Descender = 0;
    int16_t LineGap = 0;
    uint16_t AdvanceWidthMax = 0;
    int16_t MinLeftSideBearing = 0;
    int16_t MinRightSideBearing = 0;
    int16_t XMaxExtent = 0;
    int16_t CaretSlopeRise = 0;
    int16_t CaretSlopeRun = 0;
    int16_t CaretOffset = 0;
    std::array<uint8_t, 8> Reserved{};
    int16_t MetricDataFormat = 0;
    uint16_t NumberOfHMetrics = 0;
};

// 'OS/2' table up to usMaxContext; fields beyond the table's version stay 0.
struct TOS2Data {
    uint16_t version = 0;
    int16_t xAvgCharWidth = 0;
    uint16_t usWeightClass = 0;
    uint16_t usWidthClass = 0;
    uint16_t fsType = 0;
    int16_t ySubscriptXSize = 0;
    int16_t ySubscriptYSize = 0;
    int16_t ySubscriptXOffset = 0;
    int16_t ySubscriptYOffset = 0;
    int16_t ySuperscriptXSize = 0;
    int16_t ySuperscriptYSize = 0;
    int16_t ySuperscriptXOffset = 0;
    int16_t ySuperscriptYOffset = 0;
    int16_t yStrikeoutSize = 0;
    int16_t yStrikeoutPosition = 0;
    int16_t sFamilyClass = 0;
    std::array<uint8_t, 10> panose{};
    uint32_t ulUnicodeRange1 = 0;
    uint32_t ulUnicodeRange2 = 0;
    uint32_t ulUnicodeRange3 = 0;
    uint32_t ulUnicodeRange4 = 0;
    std::array<char, 4> achVendID{};
    uint16_t fsSelection = 0;
    uint16_t usFirstCharIndex = 0;
    uint16_t usLastCharIndex = 0;
    int16_t sTypoAscender = 0;
    int16_t sTypoDescender = 0;
    int16_t sTypoLineGap = 0;
    uint16_t usWinAscent = 0;
    uint16_t usWinDescent = 0;
    uint32_t ulCodePageRange1 = 0;
    uint32_t ulCodePageRange2 = 0;
    int16_t sxHeight = 0;
    int16_t sCapHeight = 0;
    uint16_t usDefaultChar = 0;
    uint16_t usBreakChar = 0;
    uint16_t usMaxContext = 0;
};

// 'post' table header.
struct TPostScript {
    TFixedVersionRec Format;
    int32_t ItalicAngle = 0; // 16.16 fixed point
    int16_t UnderlinePosition = 0;
    int16_t UnderlineThickness = 0;
    uint32_t IsFixedPitch = 0;
    uint32_t MinMemType42 = 0;
    uint32_t MaxMemType42 = 0;
    uint32_t MinMemType1 = 0;
    uint32_t MaxMemType1 = 0;
};

// One 'hmtx' entry.
struct TLongHorMetric {
    uint16_t AdvanceWidth = 0;
    int16_t LSB = 0;
};

class TTFFileInfo {
public:
    TTFFileInfo() = default;
    virtual ~TTFFileInfo() = default;

    // Table parsers; the cursor is positioned at the table's offset in the whole file.
    virtual void ParseHead(ByteCursor &data);
    virtual void ParseHhea(ByteCursor &data);
    virtual void ParseMaxp(ByteCursor &data);
    virtual void ParseHmtx(ByteCursor &data);
    virtual void ParseCmap(ByteCursor &data);
    virtual void ParseName(ByteCursor &data);
    virtual void ParseOS2(ByteCursor &data);
    virtual void ParsePost(ByteCursor &data);
    // Reads the whole font; damaged or truncated data raises ETTF.
    virtual void LoadFromStream(TStream &stream);
    // Opens read-only (sharing allowed), records FileName, then LoadFromStream.
    void LoadFromFile(const std::string &fileName);
    // Same as LoadFromStream over bytes already in memory.
    void LoadFromBytes(const TBytes &bytes);

    uint16_t GetGlyphIndex(uint32_t code) const;    // glyph 0 beyond Chars
    uint16_t GetAdvanceWidth(uint32_t glyph) const; // last metric beyond NumberOfHMetrics
    // Exact, case-sensitive tag; false and a zeroed entry when absent.
    bool GetTableDirEntry(std::string_view tag, TTableDirectoryEntry &entry) const;
    // Raises ETTF "Font licence does not allow embedding" when embed is requested but refused.
    void PrepareFontDefinition(std::string_view encoding, bool embed);
    void PrepareEncoding(std::string_view encoding);
    int32_t GetMissingWidth();

    // Derived values: font units unless noted; natural units are thousandths of an em.
    bool Bold() const;
    int32_t StemV() const;
    bool Embeddable() const;
    int16_t Ascender() const;
    int16_t Descender() const;
    int16_t CapHeight() const;
    float ItalicAngle() const;
    std::string BBox() const; // natural units, "xMin yMin xMax yMax"
    int16_t ToNatural(int32_t value) const;

    std::string FileName;
    TTableDirectory TableDir;
    std::vector<TTableDirectoryEntry> Tables;
    TMaxP MaxP;
    TCmapHeader CmapH;
    std::vector<TCmapSubTableEntry> Subtables;
    TCmapFmt4 UnicodeMap;
    std::vector<TUnicodeMapSegment> UnicodeMapSegments;
    THead Head;
    THHead HHead;
    TOS2Data OS2Data;
    TPostScript PostScript;
    std::vector<TLongHorMetric> Widths;
    uint32_t OriginalSize = 0;
    int32_t MissingWidth = 0;
    std::vector<uint16_t> Chars;
    std::array<int32_t, 256> CharWidth{};
    const TTTFEncodingNames *CharNames = nullptr;
    const TTTFEncodingCodes *CharCodes = nullptr;
    const TTTFEncodingNames *CharBase = nullptr;
    std::string PostScriptName;
    std::string FamilyName;
    std::string HumanFriendlyName;
};

} // namespace qx
