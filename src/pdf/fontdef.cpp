#include "pdf/fontdef.h"

#include "fonts/subsetter.h"

#include "core/exception.h"
#include "core/utf8.h"

namespace qx {

void TPDFFont::SetFontFilename(const std::string &fileName) {
    if (fileName == FFontFile)
        return;
    auto info = std::make_unique<TTFFileInfo>();
    info->LoadFromFile(fileName);
    info->PrepareFontDefinition("cp1252", true);
    FFontFile = fileName;
    FFontInfo = std::move(info);
    FTextMapping = std::make_unique<TTextMappingList>();
    FSubsetFont.reset();
    FGlyphOfChar.assign(0x10000, -1);
}

void TPDFFont::AddTextToMappingList(const std::u16string &text) {
    if (!FTextMapping || !FFontInfo)
        return;
    for (char16_t u : text) {
        if (FGlyphOfChar[u] >= 0)
            continue;
        const uint16_t glyph = FFontInfo->GetGlyphIndex(u);
        if (FTextMapping->Add(u, glyph) >= 0)
            FGlyphOfChar[u] = glyph;
    }
}

namespace {

void AppendGlyphHex(std::string &out, uint32_t g) {
    static const char cHex[] = "0123456789ABCDEF";
    if (g > 0xFFFF) {
        out += Format("%.4X", g);
        return;
    }
    const char digits[4] = {cHex[(g >> 12) & 15], cHex[(g >> 8) & 15], cHex[(g >> 4) & 15],
                            cHex[g & 15]};
    out.append(digits, 4);
}

} // namespace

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
    ForEachUtf16Unit(utf8, [&](char16_t u) {
        if (FGlyphOfChar[u] < 0) {
            const uint16_t glyph = FFontInfo->GetGlyphIndex(u);
            if (FTextMapping->Add(u, glyph) >= 0)
                FGlyphOfChar[u] = glyph;
        }
        uint32_t g;
        if (!GlyphOf(u, g))
            return;
        if (g > 0xFFFF) {
            const std::string wide = Format("%.4X", g);
            hex.insert(used, wide);
            used += wide.size();
            return;
        }
        static const char cHex[] = "0123456789ABCDEF";
        char *p = hex.data() + used;
        p[0] = cHex[(g >> 12) & 15];
        p[1] = cHex[(g >> 8) & 15];
        p[2] = cHex[(g >> 4) & 15];
        p[3] = cHex[g & 15];
        used += 4;
    });
    hex.resize(used);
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
