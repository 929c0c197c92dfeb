// Font definitions of a PDF document: a standard font by name, or a TrueType file with the
// characters the document draws in it.
#pragma once

#include "fonts/textmapping.h"
#include "fonts/ttffileinfo.h"

#include "core/stream.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

class TPDFFont {
public:
    TPDFFont() = default;
    TPDFFont(const TPDFFont &) = delete;
    TPDFFont &operator=(const TPDFFont &) = delete;

    bool IsStdFont = false;
    std::string Name; // standard font name or PostScript name

    const std::string &FontFile() const { return FFontFile; }
    // A different file starts a new mapping list and loads and prepares the font
    // (cp1252, embedding); ETTF "Font licence does not allow embedding" when refused.
    void SetFontFilename(const std::string &fileName);

    TTFFileInfo *FontInfo() const { return FFontInfo.get(); }
    TTextMappingList *TextMapping() const { return FTextMapping.get(); }
    TMemoryStream *SubsetFont() const { return FSubsetFont.get(); }

    void AddTextToMappingList(const std::u16string &text);
    // The glyph index of every mapped code unit as (at least) four upper-case hex digits.
    std::string GetGlyphIndices(const std::u16string &text) const;
    // AddTextToMappingList and GetGlyphIndices of a UTF-8 text in one pass, appended to `hex`.
    void MapAndEncode(std::string_view utf8, std::string &hex);
    // Replaces the subset program by one built from the font and its mapping list.
    void GenerateSubsetFont();

    using THexDigits = std::array<char, 4>;

private:
    // Adds a mapping for `u` unless the text writer has one already.
    void MapCodeUnit(char16_t u);
    // The glyph of the first mapping of `u`; false when it has none.
    bool GlyphOf(char16_t u, uint32_t &glyph) const;
    // MapAndEncode of a code unit without digits in FHexOfChar.
    void EncodeUnmapped(char16_t u, std::string &hex, size_t &used);

    std::string FFontFile;
    std::unique_ptr<TTFFileInfo> FFontInfo;
    std::unique_ptr<TTextMappingList> FTextMapping;
    std::unique_ptr<TMemoryStream> FSubsetFont;
    // Glyph of each code unit already mapped (-1: none): the text writer's fast lookup.
    std::vector<int32_t> FGlyphOfChar;
    // ... and its four hex digits (all zero bytes: none yet).
    std::vector<THexDigits> FHexOfChar;
};

class TPDFFontDefs {
public:
    TPDFFont &AddFontDef();
    TPDFFont &Add(std::unique_ptr<TPDFFont> font);
    int Count() const { return int(FList.size()); }
    TPDFFont &Font(int index) const; // EListError out of range
    TPDFFont &operator[](int index) const { return Font(index); }
    void Clear() { FList.clear(); }

private:
    std::vector<std::unique_ptr<TPDFFont>> FList;
};

} // namespace qx
