// Whole-process subsetting for side-by-side runs with hb-subset and pyftsubset:
// usage: bench_ttf_subset FONT.ttf TEXT.txt OUT.ttf (the text in UTF-8).
#include "core/strutils.h"
#include "fonts/subsetter.h"

#include <cstdio>
#include <fstream>
#include <iterator>

// Maps every UTF-16 unit of the text except line breaks to a glyph index of the font, then writes
// the subset built from those mappings.
int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FONT.ttf TEXT.txt OUT.ttf\n", argv[0]);
        return 2;
    }
    try {
        std::ifstream in(argv[2], std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        qx::TTFFileInfo info;
        info.LoadFromFile(argv[1]);
        qx::TTextMappingList mappings;
        for (char16_t u : qx::Utf8ToUtf16(text))
            if (u != '\n' && u != '\r')
                mappings.Add(u, info.GetGlyphIndex(u));
        qx::TMemoryStream out;
        qx::TFontSubsetter(&info, &mappings).SaveToStream(out);
        out.SaveToFile(argv[3]);
    } catch (const std::exception &e) {
        // Exit code 1 marks a failed run, 2 a wrong command line.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
