/*
 * Finds font files on disk, reads their names and metrics on demand, and resolves a requested font
 * name to one of them. BuildFontCache walks the search path and creates one unloaded item per font
 * file; the first accessor that needs the contents runs LoadFileInfo, which parses the file,
 * copies its names and derives the style flags. Lookups go through the items in list order and
 * load each one they compare, so the first search can be slow and can raise for a damaged file. A
 * name with no match is looked up once more under its Liberation substitute. The list owns the
 * items; the pointers it hands out live as long as the list.
 */
#include "fonts/fontcache.h"

#include "core/fileutils.h"
#include "core/strutils.h"
#include "core/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qx {

namespace {

using enum TTrueTypeFontStyle;

// Bounds the recursion; real font trees are a few levels deep.
constexpr int cMaxScanDepth = 32;

// A word looked for in a PostScript name and the flag it sets. BuildStyleFlags tries the table
// from top to bottom, so the order of the entries matters.
struct StyleWord {
    const char *Word;
    TTrueTypeFontStyle Flag;
};

// "ExtraLight" comes before "Light" so that an extra-light font does not also count as light.
constexpr StyleWord cStyleWords[] = {
    {"Bold", fsBold},   {"Condensed", fsCondensed}, {"ExtraLight", fsExtraLight},
    {"Light", fsLight}, {"Semibold", fsSemibold},   {"Medium", fsMedium},
    {"Black", fsBlack}, {"Oblique", fsItalic},
};

struct Substitute {
    const char *Name;
    const char *Replacement;
};

// Metric-compatible stand-ins for the core Windows fonts, by PostScript name.
constexpr Substitute cPostScriptSubstitutes[] = {
    {"ArialMT", "LiberationSans"},
    {"Arial-BoldMT", "LiberationSans-Bold"},
    {"Arial-ItalicMT", "LiberationSans-Italic"},
    {"Arial-BoldItalicMT", "LiberationSans-BoldItalic"},
    {"TimesNewRomanPSMT", "LiberationSerif"},
    {"TimesNewRomanPS-BoldMT", "LiberationSerif-Bold"},
    {"TimesNewRomanPS-ItalicMT", "LiberationSerif-Italic"},
    {"TimesNewRomanPS-BoldItalicMT", "LiberationSerif-BoldItalic"},
    {"CourierNewPSMT", "LiberationMono"},
    {"CourierNewPS-BoldMT", "LiberationMono-Bold"},
    {"CourierNewPS-ItalicMT", "LiberationMono-Italic"},
    {"CourierNewPS-BoldItalicMT", "LiberationMono-BoldItalic"},
};

// ... and by family, also as the start of a full name ("Arial Bold").
constexpr Substitute cFamilySubstitutes[] = {
    {"Arial", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
};

// An empty result means that there is no substitute; callers test for that before they search
// again.
std::string SubstitutePostScriptName(const std::string &name) {
    for (const Substitute &s : cPostScriptSubstitutes)
        if (SameText(name, s.Name))
            return s.Replacement;
    return {};
}

// Keeps whatever follows the family: "Arial" gives "Liberation Sans" and "Arial Bold" gives
// "Liberation Sans Bold".
std::string SubstituteFamilyName(const std::string &name) {
    for (const Substitute &s : cFamilySubstitutes) {
        const std::string_view family = s.Name;
        if (name.size() < family.size() ||
            !SameText(std::string_view(name).substr(0, family.size()), family))
            continue;
        if (name.size() == family.size())
            return s.Replacement;
        // The space makes sure a whole family name was matched; a name such as "Arialish" is not
        // taken for Arial.
        if (name[family.size()] == ' ')
            return s.Replacement + name.substr(family.size());
    }
    return {};
}

bool IsFontFile(const std::string &name) {
    // Lower-cased first, so "A.TTF" counts as well.
    const std::string ext = LowerCase(ExtractFileExt(name));
    return ext == ".ttf" || ext == ".otf";
}

} // namespace

// --- TQXFontCacheItem ---------------------------------------------------------------------

TQXFontCacheItem::TQXFontCacheItem(const std::string &fileName) : FFileName(fileName) {
    if (fileName.empty())
        throw ETTF("The FileName property is empty, so we can't load font data.");
}

void TQXFontCacheItem::LoadFileInfo() {
    // Also taken after a failed parse: the item then keeps empty names and the fsRegular flag, and
    // no longer raises.
    if (FFileInfo)
        return;
    // This check and the next come before FFileInfo is set, so unlike a failed parse they are
    // repeated on the next access.
    if (!FileExists(FFileName))
        throw ETTF(Format("The font file <%s> can't be found.", FFileName));
    // Opening a FIFO would wait for a writer forever.
    if (!IsRegularFile(FFileName))
        throw ETTF(Format("The font file <%s> is not a regular file.", FFileName));
    // Attached before loading: a file that fails to load is not retried on later accesses.
    FFileInfo = std::make_unique<TTFFileInfo>();
    // Among hundreds of fonts, the message must tell which file is damaged.
    try {
        FFileInfo->LoadFromFile(FFileName);
    } catch (const ETTF &e) {
        // Thrown again as the same class, so that handlers for ETTF or EReadError still match.
        throw ETTF(FFileName + ": " + e.what());
    } catch (const EReadError &e) {
        throw EReadError(FFileName + ": " + e.what());
    }
    FPostScriptName = FFileInfo->PostScriptName;
    FFamilyName = FFileInfo->FamilyName;
    FHumanFriendlyName = FFileInfo->HumanFriendlyName;
    BuildStyleFlags();
}

// Combines the font's numeric fields with the words in its PostScript name. For family "Arial" and
// name "Arial-BoldItalicMT", "-BoldItalicMT" is left to search and "Bold" sets fsBold; "Italic" is
// not in the table, so fsItalic has to come from the italic angle.
void TQXFontCacheItem::BuildStyleFlags() {
    std::string style = FPostScriptName;
    // The family is cut off so that its own letters do not count as style: a family "Lightning"
    // would otherwise be light. A family written with spaces does not match a name without them,
    // and then the whole name is searched.
    if (style.compare(0, FFamilyName.size(), FFamilyName) == 0)
        style.erase(0, FFamilyName.size());

    // fsRegular is a starting value and is not removed when a style is added: a bold font has
    // fsRegular and fsBold, a bold fixed-pitch one fsFixedWidth and fsBold.
    FStyleFlags = {fsRegular};
    if (FFileInfo->PostScript.IsFixedPitch != 0)
        FStyleFlags = {fsFixedWidth};
    if (FFileInfo->PostScript.ItalicAngle != 0)
        FStyleFlags.Include(fsItalic);
    for (const StyleWord &w : cStyleWords) {
        // The search is case-sensitive, so "Semibold" does not also match "Bold".
        const size_t at = style.find(w.Word);
        if (at == std::string::npos)
            continue;
        FStyleFlags.Include(w.Flag);
        style.erase(at, std::char_traits<char>::length(w.Word));
    }
}

const std::string &TQXFontCacheItem::FamilyName() {
    LoadFileInfo();
    return FFamilyName;
}

const std::string &TQXFontCacheItem::PostScriptName() {
    LoadFileInfo();
    return FPostScriptName;
}

const std::string &TQXFontCacheItem::HumanFriendlyName() {
    LoadFileInfo();
    return FHumanFriendlyName;
}

TTrueTypeFontStyles TQXFontCacheItem::StyleFlags() {
    LoadFileInfo();
    return FStyleFlags;
}

// True for the word "Bold" alone; semibold and black fonts have flags of their own and count as
// not bold here.
bool TQXFontCacheItem::IsBold() {
    return StyleFlags().Contains(fsBold);
}

bool TQXFontCacheItem::IsItalic() {
    return StyleFlags().Contains(fsItalic);
}

// Filled in a local table and stored when complete, so an exception on the way leaves nothing half
// made and the next call starts again. The item owns the returned array.
const uint16_t *TQXFontCacheItem::AdvanceTable() {
    if (!FAdvances) {
        constexpr uint32_t codeUnits = 0x10000;
        const TTFFileInfo *info = FileInfo(); // load errors propagate before anything is kept
        auto table = std::make_unique<uint16_t[]>(codeUnits); // value-initialised: all 0
        if (info != nullptr)
            for (uint32_t unit = 0; unit < codeUnits; ++unit)
                table[unit] = info->GetAdvanceWidth(info->GetGlyphIndex(unit));
        FAdvances = std::move(table);
    }
    return FAdvances.get();
}

TTFFileInfo *TQXFontCacheItem::FileInfo() {
    LoadFileInfo();
    return FFileInfo.get();
}

// Adds up the advances in font units, then scales them by pointSize * DPI / (72 * UnitsPerEm).
// With 2048 units per em, 4096 units at 12 points and 96 DPI are 4096 * 12 * 96 / (72 * 2048) = 32
// pixels.
float TQXFontCacheItem::TextWidth(const std::string &text, float pointSize) {
    if (text.empty())
        return 0;
    const TTFFileInfo *info = FileInfo();
    if (!info)
        return 0;
    // Summed in 64 bits: a long text must not overflow into a negative width. The glyph and
    // metric tables are read directly: this runs for every string a report lays out.
    const uint16_t *chars = info->Chars.data();
    const size_t charCount = info->Chars.size();
    const TLongHorMetric *metrics = info->Widths.data();
    const size_t metricCount = info->Widths.size();
    if (metricCount == 0)
        return 0;
    // Glyphs beyond the end of the metrics share the last advance, as in the hmtx table, where a
    // run of equal widths at the end is stored once.
    const uint16_t lastAdvance = metrics[metricCount - 1].AdvanceWidth;
    int64_t w = 0;
    ForEachUtf16Unit(text, [&](char16_t unit) {
        // Units outside the character table fall back to glyph 0, so unknown characters are
        // measured with that glyph's width.
        const uint16_t glyph = unit < charCount ? chars[unit] : 0;
        w += glyph < metricCount ? metrics[glyph].AdvanceWidth : lastAdvance;
    });
    if (pointSize == 0)
        return float(w);
    if (info->Head.UnitsPerEm == 0)
        return 0;
    // An item that was never added to a list has no owner and takes the DPI of the process-wide
    // cache.
    const int32_t dpi = FOwner ? FOwner->DPI() : gTTFontCache().DPI();
    return float(double(w) * pointSize * dpi / (72.0 * info->Head.UnitsPerEm));
}

// The text has no influence on the result, which depends on the font and the size alone. With a
// cap height of 700 and 1000 units per em, 10 points at 96 DPI give 700 * 10 * 96 / 72000, about
// 9.33 pixels.
float TQXFontCacheItem::TextHeight(const std::string &, float pointSize, float &descender) {
    descender = 0;
    const TTFFileInfo *info = FileInfo();
    if (!info || info->Head.UnitsPerEm == 0)
        return 0;
    const double scale = double(gTTFontCache().DPI()) / (72.0 * info->Head.UnitsPerEm);
    const float cap = float(info->CapHeight()) * pointSize;
    // Widened before abs, because -32768 has no positive counterpart in 16 bits.
    const float desc = float(std::abs(int32_t(info->Descender()))) * pointSize;
    descender = float(desc * scale);
    return float(cap * scale);
}

// --- TQXFontCacheList ---------------------------------------------------------------------

void TQXFontCacheList::BuildFontCache() {
    if (FSearchPath.empty())
        throw ETTF("No search path was defined");
    // Changes the stored paths themselves, so SearchPath() shows the platform's separators
    // afterwards.
    for (std::string &dir : FSearchPath)
        std::replace_if(
            dir.begin(), dir.end(), [](char c) { return c == '/' || c == '\\'; }, PathDelim);
    for (const std::string &dir : FSearchPath) {
        // Starts afresh for each search directory: files reachable from two of them get an item
        // for each.
        std::set<TDirectoryId> visited;
        TDirectoryId root;
        // A directory that does not exist is passed over without an error.
        if (DirectoryExists(dir) && FileIdentity(dir, root.first, root.second)) {
            visited.insert(root);
            SearchForFonts(IncludeTrailingPathDelimiter(dir), 0, visited);
        }
    }
}

// Expects dir to end with a path delimiter, since entry names are appended to it directly. The
// search directory itself has depth 0.
void TQXFontCacheList::SearchForFonts(const std::string &dir, int depth,
                                      std::set<TDirectoryId> &visited) {
    if (depth > cMaxScanDepth)
        return;
    // Sorted: directory listings come in no fixed order, and the cache must be the same on
    // every run.
    for (const TDirectoryEntry &entry : ListDirectory(dir)) {
        if (entry.Name.empty())
            continue;
        const std::string path = dir + entry.Name;
        if (entry.Kind == TFileKind::fkDirectory) {
            // Links back into the tree would make the scan endless.
            if (visited.insert({entry.Device, entry.Inode}).second)
                SearchForFonts(path + PathDelim, depth + 1, visited);
        } else if (entry.Kind == TFileKind::fkRegular && IsFontFile(entry.Name)) {
            // Only regular files: opening a FIFO or a device would block or never end.
            try {
                // The constructor does not open the file, so a damaged font still gets its entry
                // here and raises when something first reads it.
                Add(std::make_unique<TQXFontCacheItem>(path));
            } catch (const Exception &) {
                if (!FBuildFontCacheIgnoresErrors)
                    throw;
            }
        }
    }
}

// Takes ownership and returns the index of the new entry. The items are allocated one by one, so
// pointers to earlier ones stay valid while the list grows.
int TQXFontCacheList::Add(std::unique_ptr<TQXFontCacheItem> item) {
    item->FOwner = this;
    FItems.push_back(std::move(item));
    return int(FItems.size()) - 1;
}

TQXFontCacheItem *TQXFontCacheList::Items(int index) const {
    CheckListIndex(index, Count());
    return FItems[size_t(index)].get();
}

TQXFontCacheItem *TQXFontCacheList::FindByPostScriptName(const std::string &name) {
    // PostScriptName() loads each item up to the match, so a damaged file earlier in the list can
    // raise here.
    for (auto &item : FItems)
        if (SameText(item->PostScriptName(), name))
            return item.get();
    return nullptr;
}

TQXFontCacheItem *TQXFontCacheList::FindByFamily(const std::string &familyName, bool bold,
                                                 bool italic) {
    // Both styles must agree exactly: asking for neither bold nor italic does not return a bold
    // member.
    for (auto &item : FItems)
        if (SameText(item->FamilyName(), familyName) && item->IsItalic() == italic &&
            item->IsBold() == bold)
            return item.get();
    return nullptr;
}

TQXFontCacheItem *TQXFontCacheList::Find(const std::string &postScriptName) {
    if (TQXFontCacheItem *item = FindByPostScriptName(postScriptName))
        return item;
    const std::string substitute = SubstitutePostScriptName(postScriptName);
    return substitute.empty() ? nullptr : FindByPostScriptName(substitute);
}

TQXFontCacheItem *TQXFontCacheList::Find(const std::string &familyName, bool bold, bool italic) {
    if (TQXFontCacheItem *item = FindByFamily(familyName, bold, italic))
        return item;
    // Also reached when the family exists but has no member in the requested style.
    const std::string substitute = SubstituteFamilyName(familyName);
    return substitute.empty() ? nullptr : FindByFamily(substitute, bold, italic);
}

TQXFontCacheItem *TQXFontCacheList::FindHumanFriendly(const std::string &name) {
    for (auto &item : FItems)
        if (SameText(item->HumanFriendlyName(), name))
            return item.get();
    return nullptr;
}

TQXFontCacheItemArray TQXFontCacheList::FindFamily(const std::string &familyName) {
    TQXFontCacheItemArray result;
    for (auto &item : FItems)
        if (SameText(item->FamilyName(), familyName))
            result.push_back(item.get());
    return result;
}

TQXFontCacheItem *TQXFontCacheList::FindDocumented(const std::string &name) {
    if (TQXFontCacheItem *item = FindByPostScriptName(name))
        return item;
    if (TQXFontCacheItem *item = FindByFamily(name, false, false))
        return item;
    if (TQXFontCacheItem *item = FindHumanFriendly(name))
        return item;
    // Reached when the family has no regular member, for example when it was installed in bold
    // alone; the first member in list order is used.
    const TQXFontCacheItemArray family = FindFamily(name);
    return family.empty() ? nullptr : family.front();
}

TQXFontCacheItem *TQXFontCacheList::FindFont(const std::string &name) {
    if (TQXFontCacheItem *item = FindDocumented(name))
        return item;
    std::string substitute = SubstitutePostScriptName(name);
    if (substitute.empty())
        substitute = SubstituteFamilyName(name);
    // The substitute goes through the whole sequence again, because it may be any kind of name:
    // "Arial Bold" becomes "Liberation Sans Bold", which can match as a full name.
    return substitute.empty() ? nullptr : FindDocumented(substitute);
}

// Resolves the name to a font, then looks in that font's family for the requested style. If just
// the Liberation fonts are present, "ArialMT" with bold leads to LiberationSans, its family and
// then "LiberationSans-Bold". If either step fails, the name comes back unchanged.
std::string TQXFontCacheList::FindPostScriptFontName(const std::string &name, bool bold,
                                                     bool italic) {
    if (TQXFontCacheItem *font = FindFont(name))
        if (TQXFontCacheItem *styled = Find(font->FamilyName(), bold, italic))
            return styled->PostScriptName();
    return name;
}

// Its DPI also matters to items of other lists, as TextHeight reads it from here.
TQXFontCacheList &gTTFontCache() {
    static TQXFontCacheList cache;
    return cache;
}

} // namespace qx
