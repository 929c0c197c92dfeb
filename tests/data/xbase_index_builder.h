// Writes small index files byte by byte in the layout the reader expects, for tests and
// fuzz seeds: a production index (2048-byte header, tag table, 1024-byte pages) or a
// single-key file (512-byte header and pages).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qx::xbasetest {

class IndexBuilder {
public:
    struct Tag {
        uint32_t HeaderPage = 0;
        int KeyLength = 0;
        int EntryLength = 0;
    };

    // mdx: a production index with the given version byte and language driver ID.
    explicit IndexBuilder(bool mdx, uint8_t version = 2, uint8_t languageId = 0)
        : Bytes(mdx ? 2048 : 512, 0), FMdx(mdx) {
        if (mdx) {
            Bytes[0] = version;
            Bytes[26] = 32; // tag size
            Bytes[31] = languageId;
        }
    }

    void Put8(size_t at, uint8_t v) { Grow(at + 1)[at] = v; }
    void Put16(size_t at, uint16_t v) {
        Put8(at, uint8_t(v));
        Put8(at + 1, uint8_t(v >> 8));
    }
    void Put32(size_t at, uint32_t v) {
        Put16(at, uint16_t(v));
        Put16(at + 2, uint16_t(v >> 16));
    }
    void PutText(size_t at, const std::string &s) {
        for (size_t i = 0; i < s.size(); ++i)
            Put8(at + i, uint8_t(s[i]));
    }

    int PageSize() const { return FMdx ? 1024 : 512; }
    uint32_t NewPage() {
        uint32_t page = uint32_t(Bytes.size() / 512);
        Bytes.resize(Bytes.size() + size_t(PageSize()), 0);
        return page;
    }

    // A tag (mdx) or the file's one key (single-key); keyType 'C' for character keys.
    Tag AddTag(const std::string &name, const std::string &expression, int keyLength,
               char keyType = 'C', uint8_t flags = 0) {
        Tag tag;
        tag.KeyLength = keyLength;
        tag.EntryLength = (keyLength + (FMdx ? 4 : 8) + 3) & ~3;
        size_t header = 0;
        if (FMdx) {
            tag.HeaderPage = NewPage();
            header = size_t(tag.HeaderPage) * 512;
            const size_t entry = 512 + 32 + size_t(FTagCount) * 32;
            Put32(entry, tag.HeaderPage);
            PutText(entry + 4, name);
            Put8(entry + 20, uint8_t(keyType));
            Put16(28, uint16_t(++FTagCount));
        }
        Put8(header + 8, flags);
        Put8(header + 9, uint8_t(keyType));
        Put16(header + 12, uint16_t(keyLength));
        Put16(header + 14, uint16_t((PageSize() - (FMdx ? 8 : 4)) / tag.EntryLength));
        Put16(header + 18, uint16_t(tag.EntryLength));
        PutText(header + 24, expression);
        return tag;
    }

    void SetRoot(const Tag &tag, uint32_t page) { Put32(size_t(tag.HeaderPage) * 512, page); }

    // A leaf page of (record number, key) entries.
    uint32_t Leaf(const Tag &tag, const std::vector<std::pair<uint32_t, std::string>> &entries) {
        const uint32_t page = NewPage();
        const size_t base = size_t(page) * 512;
        PutCount(base, uint32_t(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            const size_t e = EntryAt(base, tag, i);
            Put32(e + (FMdx ? 0 : 4), entries[i].first);
            PutText(e + (FMdx ? 4 : 8), entries[i].second);
        }
        return page;
    }

    // An inner page: n keys separate n + 1 subtrees.
    uint32_t Inner(const Tag &tag, const std::vector<uint32_t> &children,
                   const std::vector<std::string> &keys) {
        const uint32_t page = NewPage();
        const size_t base = size_t(page) * 512;
        PutCount(base, uint32_t(keys.size()));
        for (size_t i = 0; i < children.size(); ++i) {
            const size_t e = EntryAt(base, tag, i);
            Put32(e, children[i]);
            if (i < keys.size())
                PutText(e + (FMdx ? 4 : 8), keys[i]);
        }
        return page;
    }

    std::vector<uint8_t> Bytes;

private:
    std::vector<uint8_t> &Grow(size_t size) {
        if (Bytes.size() < size)
            Bytes.resize(size, 0);
        return Bytes;
    }
    void PutCount(size_t base, uint32_t count) {
        if (FMdx)
            Put16(base, uint16_t(count));
        else
            Put32(base, count);
    }
    size_t EntryAt(size_t base, const Tag &tag, size_t i) const {
        return base + (FMdx ? 8 : 4) + i * size_t(tag.EntryLength);
    }

    bool FMdx;
    int FTagCount = 0;
};

} // namespace qx::xbasetest
