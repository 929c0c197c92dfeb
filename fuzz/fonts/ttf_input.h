// One fuzz input for the TrueType side: the bytes are read as a font file, measured,
// prepared for embedding and subset to a few characters; the subset must read back.
#pragma once

#include "core/strutils.h"
#include "fonts/subsetter.h"
#include "fonts/ttffileinfo.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace qx {

inline void RunTTFInput(const uint8_t *data, size_t size) {
    const TBytes bytes(data, data + size);
    TTFFileInfo info;
    try {
        info.LoadFromBytes(bytes);
    } catch (const Exception &) {
        return;
    }
    for (uint32_t code : {0u, 32u, 65u, 0xE9u, 0x20ACu, 0xFFFFu, 0x10000u})
        info.GetAdvanceWidth(info.GetGlyphIndex(code));
    info.BBox();
    info.CapHeight();
    info.PrepareFontDefinition("cp1252", false);

    // The subsetter reads the source through its file name.
    const std::string path = "/tmp/qx-fuzz-ttf-" + std::to_string(getpid()) + ".ttf";
    TMemoryStream(bytes).SaveToFile(path);
    info.FileName = path;
    TTextMappingList mappings;
    for (char16_t u : Utf8ToUtf16("AB\xc3\xa9 \xe2\x82\xac.0"))
        mappings.Add(u, info.GetGlyphIndex(u));
    TMemoryStream subset;
    try {
        TFontSubsetter(&info, &mappings).SaveToStream(subset);
    } catch (const Exception &) {
        unlink(path.c_str());
        return;
    }
    unlink(path.c_str());
    TTFFileInfo back;
    back.LoadFromBytes(subset.Bytes()); // anything it raises is a fault of the subsetter
    for (int i = 0; i < mappings.Count(); ++i) {
        const TTextMapping &m = mappings.Items(i);
        if (m.CharID != 0 && back.GetGlyphIndex(m.CharID) != m.NewGlyphID && m.NewGlyphID != 0)
            throw std::logic_error("subset cmap disagrees with the mapping list");
    }
}

} // namespace qx
