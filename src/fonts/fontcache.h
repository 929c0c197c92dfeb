// The font cache: every .ttf/.otf file under a set of directories, loaded lazily, and the
// name lookups that map report font names to font files.
#pragma once

#include "core/set.h"
#include "fonts/ttffileinfo.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qx {

enum class TTrueTypeFontStyle {
    fsRegular,
    fsItalic,
    fsBold,
    fsCondensed,
    fsExtraLight,
    fsLight,
    fsSemibold,
    fsMedium,
    fsBlack,
    fsFixedWidth
};
using TTrueTypeFontStyles = TSet<TTrueTypeFontStyle>;

class TQXFontCacheList;

class TQXFontCacheItem {
public:
    // Raises ETTF "The FileName property is empty, so we can't load font data." for "".
    explicit TQXFontCacheItem(const std::string &fileName);
    TQXFontCacheItem(const TQXFontCacheItem &) = delete;
    TQXFontCacheItem &operator=(const TQXFontCacheItem &) = delete;

    // Reading any of these loads the font file first (once; a failed load is not retried).
    const std::string &FamilyName();
    const std::string &PostScriptName();
    const std::string &HumanFriendlyName();
    TTrueTypeFontStyles StyleFlags();
    bool IsBold();
    bool IsItalic();
    TTFFileInfo *FileInfo();

    const std::string &FileName() const { return FFileName; }
    TQXFontCacheList *Owner() const { return FOwner; }
    bool Loaded() const { return FFileInfo != nullptr; }

    // Pixels at the owner's DPI, or font units when pointSize is 0. No kerning.
    float TextWidth(const std::string &text, float pointSize);
    // Cap height in pixels at the process-wide cache's DPI; descender (positive) likewise.
    float TextHeight(const std::string &text, float pointSize, float &descender);
    // The advance of every UTF-16 code unit as TextWidth looks it up (glyph, then its metric),
    // made once and kept with the item (65536 entries; all 0 without font metrics).
    const uint16_t *AdvanceTable();

private:
    friend class TQXFontCacheList;
    void LoadFileInfo();
    void BuildStyleFlags();

    std::string FFileName;
    std::string FFamilyName;
    std::string FPostScriptName;
    std::string FHumanFriendlyName;
    TTrueTypeFontStyles FStyleFlags{TTrueTypeFontStyle::fsRegular};
    std::unique_ptr<TTFFileInfo> FFileInfo;
    TQXFontCacheList *FOwner = nullptr;
    std::unique_ptr<uint16_t[]> FAdvances;
};

using TQXFontCacheItemArray = std::vector<TQXFontCacheItem *>;

class TQXFontCacheList {
public:
    TQXFontCacheList() = default;
    TQXFontCacheList(const TQXFontCacheList &) = delete;
    TQXFontCacheList &operator=(const TQXFontCacheList &) = delete;

    // Appends an entry per .ttf/.otf file below the search path (never clears first).
    // Raises ETTF "No search path was defined" for an empty search path.
    void BuildFontCache();
    int Add(std::unique_ptr<TQXFontCacheItem> item); // sets the item's Owner
    int Count() const { return int(FItems.size()); }
    TQXFontCacheItem *Items(int index) const; // EListError out of range

    // Lookups compare names ignoring ASCII case; the first match in list order wins.
    // When a name is not found, a metric-compatible substitute is tried last
    // (ArialMT -> LiberationSans, TimesNewRomanPSMT -> LiberationSerif, ...).
    TQXFontCacheItem *Find(const std::string &postScriptName);
    TQXFontCacheItem *Find(const std::string &familyName, bool bold, bool italic);
    TQXFontCacheItem *FindHumanFriendly(const std::string &name);
    TQXFontCacheItemArray FindFamily(const std::string &familyName);
    // PostScript name, regular family member, full name, any family member; then substitute.
    TQXFontCacheItem *FindFont(const std::string &name);
    std::string FindPostScriptFontName(const std::string &name, bool bold, bool italic);

    std::vector<std::string> &SearchPath() { return FSearchPath; }
    int32_t DPI() const { return FDPI; }
    void SetDPI(int32_t dpi) { FDPI = dpi; }
    bool BuildFontCacheIgnoresErrors() const { return FBuildFontCacheIgnoresErrors; }
    void SetBuildFontCacheIgnoresErrors(bool value) { FBuildFontCacheIgnoresErrors = value; }

private:
    using TDirectoryId = std::pair<uint64_t, uint64_t>; // device, inode
    void SearchForFonts(const std::string &dir, int depth, std::set<TDirectoryId> &visited);
    TQXFontCacheItem *FindByPostScriptName(const std::string &name);
    TQXFontCacheItem *FindByFamily(const std::string &familyName, bool bold, bool italic);
    TQXFontCacheItem *FindDocumented(const std::string &name);

    std::vector<std::unique_ptr<TQXFontCacheItem>> FItems;
    std::vector<std::string> FSearchPath;
    int32_t FDPI = 96;
    bool FBuildFontCacheIgnoresErrors = false;
};

// The process-wide cache, created with defaults on first use.
TQXFontCacheList &gTTFontCache();

} // namespace qx
