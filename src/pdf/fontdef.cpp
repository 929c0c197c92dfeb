#include "pdf/fontdef.h"

#include "fonts/subsetter.h"

#include "core/exception.h"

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

std::string TPDFFont::GetGlyphIndices(const std::u16string &text) const {
    static const char cHex[] = "0123456789ABCDEF";
    std::string out;
    if (!FTextMapping)
        return out;
    out.reserve(text.size() * 4);
    for (char16_t u : text) {
        uint32_t g;
        if (FGlyphOfChar[u] >= 0) {
            g = uint32_t(FGlyphOfChar[u]);
        } else {
            const TTextMapping *m = FTextMapping->Find(u);
            if (!m)
                continue;
            g = m->GlyphID;
        }
        if (g > 0xFFFF) {
            out += Format("%.4X", g);
            continue;
        }
        out += cHex[(g >> 12) & 15];
        out += cHex[(g >> 8) & 15];
        out += cHex[(g >> 4) & 15];
        out += cHex[g & 15];
    }
    return out;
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
