// One fuzz input for the index reader: the bytes as a production index and as a single-key
// file; every tag is walked both ways, its keys compared and its key expression evaluated.
// Shared by the libFuzzer target and the regression replay test.
#pragma once

#include "core/exception.h"
#include "core/stream.h"
#include "data/xbase/index.h"
#include "xbase_fuzz_table.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qx::fuzz {

// A walk longer than this has nothing more to show.
inline constexpr int cMaxWalkSteps = 20000;

inline void WalkTag(TIndexFile &index) {
    std::vector<uint8_t> previous;
    index.First();
    for (int i = 0; i < cMaxWalkSteps && index.Next(); ++i) {
        std::span<const uint8_t> key = index.CurrentKey();
        std::vector<uint8_t> current(key.begin(), key.end());
        (void)index.CompareKeys(previous, current);
        previous = std::move(current);
    }
    index.Last();
    for (int i = 0; i < cMaxWalkSteps && index.Prior(); ++i)
        (void)index.PhysicalRecNo();
}

inline void RunMdxInput(const uint8_t *data, size_t size, const char *fileName) {
    TIndexFile index(XBaseFuzzTable());
    index.TableLanguageId = size > 0 && data[0] % 4 == 0 ? 0x57 : 0;
    index.OnLocaleError = [](TLocaleError, TLocaleSolution &s) { s = TLocaleSolution::lsBinary; };
    try {
        index.Open(fileName, std::make_unique<TMemoryStream>(TBytes(data, data + size)));
    } catch (const Exception &) {
        return; // key expressions that do not compile
    }
    for (int i = 0; i < index.TagCount(); ++i) {
        index.SetIndexName(index.Tags(i).Name);
        try {
            (void)index.TagParser(i).ExtractFromBuffer(XBaseFuzzRecord());
            WalkTag(index);
        } catch (const Exception &) {
            // corrupt page links, arithmetic faults of the key expression
        }
    }
}

inline void RunMdxInput(const uint8_t *data, size_t size) {
    RunMdxInput(data, size, "fuzz.mdx");
    RunMdxInput(data, size, "fuzz.ndx");
}

} // namespace qx::fuzz
