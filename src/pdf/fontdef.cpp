/*
 * Keeps, for each font, the link from UTF-16 code units to glyph indices and writes text as the
 * hex digits of those indices. SetFontFilename must come first, since without a loaded font the
 * mapping methods do nothing. The mapping list records the characters in use, and two tables
 * indexed by code unit repeat its results for speed. GenerateSubsetFont builds from that list, so
 * it belongs after all text has been mapped.
 */
#include "pdf/fontdef.h"

#include "fonts/subsetter.h"

#include "core/exception.h"
#include "core/utf8.h"

#include <cstring>

namespace qx {

void TPDFFont::SetFontFilename(const std::string &fileName) {
    if (fileName == FFontFile)
        return;
    // Loaded into a local first: if loading or preparation throws, the previous file name, font
    // and mappings remain in place.
    auto info = std::make_unique<TTFFileInfo>();
    info->LoadFromFile(fileName);
    info->PrepareFontDefinition("cp1252", true);
    FFontFile = fileName;
    FFontInfo = std::move(info);
    FTextMapping = std::make_unique<TTextMappingList>();
    FSubsetFont.reset();
    // One slot for each of the 65536 char16_t values, so lookups by code unit need no range check.
    FGlyphOfChar.assign(0x10000, -1);
    FHexOfChar.assign(0x10000, THexDigits{});
}

namespace {

constexpr char cHex[] = "0123456789ABCDEF";

// Highest digit first: 0x01A4 gives 0, 1, A, 4. The digits are characters, never zero bytes, so a
// zero first byte can mark an empty table slot.
TPDFFont::THexDigits HexDigitsOf(uint16_t g) {
    return {cHex[(g >> 12) & 15], cHex[(g >> 8) & 15], cHex[(g >> 4) & 15], cHex[g & 15]};
}

void AppendGlyphHex(std::string &out, uint32_t g) {
    if (g > 0xFFFF) {
        out += Format("%.4X", g);
        return;
    }
    out.append(HexDigitsOf(uint16_t(g)).data(), 4);
}

} // namespace

void TPDFFont::MapCodeUnit(char16_t u) {
    if (FGlyphOfChar[u] >= 0)
        return;
    const uint16_t glyph = FFontInfo->GetGlyphIndex(u);
    // A refused mapping leaves both tables unset; GlyphOf then searches the list itself.
    if (FTextMapping->Add(u, glyph) < 0)
        return;
    FGlyphOfChar[u] = glyph;
    FHexOfChar[u] = HexDigitsOf(glyph);
}

void TPDFFont::AddTextToMappingList(const std::u16string &text) {
    if (!FTextMapping || !FFontInfo)
        return;
    for (char16_t u : text)
        MapCodeUnit(u);
}

bool TPDFFont::GlyphOf(char16_t u, uint32_t &glyph) const {
    if (FGlyphOfChar[u] >= 0) {
        glyph = uint32_t(FGlyphOfChar[u]);
        return true;
    }
    const TTextMapping *m = FTextMapping->Find(u);
    if (!m)
        return false;
    glyph = m->GlyphID;
    return true;
}

std::string TPDFFont::GetGlyphIndices(const std::u16string &text) const {
    std::string out;
    if (!FTextMapping)
        return out;
    out.reserve(text.size() * 4);
    uint32_t g;
    // Code units without a mapping are left out of the result; unlike MapAndEncode, this method
    // adds none.
    for (char16_t u : text)
        if (GlyphOf(u, g))
            AppendGlyphHex(out, g);
    return out;
}

void TPDFFont::MapAndEncode(std::string_view utf8, std::string &hex) {
    if (!FTextMapping || !FFontInfo)
        return;
    // A UTF-8 text has no more UTF-16 units than bytes; four digits each, the rare glyph
    // index beyond 16 bits is appended after the written part.
    size_t used = hex.size();
    hex.resize(used + 4 * utf8.size());
    auto encode = [&](char16_t u) {
        const THexDigits &digits = FHexOfChar[u];
        if (digits[0] == 0) {
            EncodeUnmapped(u, hex, used);
            return;
        }
        std::memcpy(hex.data() + used, digits.data(), 4);
        used += 4;
    };
    // Report texts are mostly ASCII, each byte its own code unit, and already mapped.
    const THexDigits *known = FHexOfChar.data();
    char *to = hex.data() + used;
    size_t i = 0;
    // Stops at the first non-ASCII or unmapped byte. Only single-byte characters precede it, so
    // the remainder starts on a character boundary.
    for (; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80 || known[c][0] == 0)
            break;
        std::memcpy(to, known[c].data(), 4);
        to += 4;
    }
    used = size_t(to - hex.data());
    if (i < utf8.size())
        ForEachUtf16Unit(utf8.substr(i), encode);
    // Cuts the unused reserve. For "Aé" in an empty string, three bytes reserve 12 characters and
    // two four-digit glyphs use 8.
    hex.resize(used);
}

void TPDFFont::EncodeUnmapped(char16_t u, std::string &hex, size_t &used) {
    MapCodeUnit(u);
    uint32_t g;
    if (!GlyphOf(u, g))
        return;
    if (g > 0xFFFF) {
        const std::string wide = Format("%.4X", g);
        // Inserting instead of overwriting keeps the reserved room for the units that follow. The
        // string may move, so the encoder fetches its data pointer anew each time.
        hex.insert(used, wide);
        used += wide.size();
        return;
    }
    std::memcpy(hex.data() + used, HexDigitsOf(uint16_t(g)).data(), 4);
    used += 4;
}

void TPDFFont::GenerateSubsetFont() {
    auto stream = std::make_unique<TMemoryStream>();
    TFontSubsetter subsetter(FFontInfo.get(), FTextMapping.get());
    subsetter.SaveToStream(*stream);
    FSubsetFont = std::move(stream);
}

TPDFFont &TPDFFontDefs::AddFontDef() {
    FList.push_back(std::make_unique<TPDFFont>());
    return *FList.back();
}

TPDFFont &TPDFFontDefs::Add(std::unique_ptr<TPDFFont> font) {
    FList.push_back(std::move(font));
    return *FList.back();
}

TPDFFont &TPDFFontDefs::Font(int index) const {
    CheckListIndex(index, Count());
    return *FList[size_t(index)];
}

} // namespace qx
