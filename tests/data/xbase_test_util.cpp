/*
 * Builds dBase tables and memo files byte by byte in memory, so that tests control each header
 * field and row. Build sizes the header with HeaderLength, fills it at fixed offsets, then appends
 * rows cut or padded to RecordLength. Both lengths are also stored in the header, so the three
 * methods must change together. The remaining helpers patch an existing file through a separate
 * descriptor and locate fixture folders whose roots are build-time macros.
 */
#include "xbase_test_util.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace qx::test {

namespace fs = std::filesystem;

int DbfBuilder::RecordLength() const {
    // Starts at 1 for the deletion flag, so fields of 10 and 5 bytes give 16.
    int len = 1;
    for (const FieldSpec &f : Fields)
        len += f.Bytes ? f.Bytes : f.Length;
    return len;
}

int DbfBuilder::HeaderLength() const {
    int len = Level7 ? 68 + 48 * int(Fields.size()) : 32 + 32 * int(Fields.size());
    len += 1; // terminator
    if (VisualFoxPro)
        len += 263;
    return len + int(AfterDescriptors.size());
}

TBytes DbfBuilder::Build() const {
    // Zero filling matters: header bytes and name tails that are not written below stay zero.
    TBytes out(size_t(HeaderLength()), 0);
    out[0] = Version;
    out[1] = 124;
    out[2] = 1;
    out[3] = 1;
    uint32_t count = HeaderCount >= 0 ? uint32_t(HeaderCount) : uint32_t(Records.size());
    for (int i = 0; i < 4; ++i)
        out[size_t(4 + i)] = uint8_t(count >> (8 * i));
    out[8] = uint8_t(HeaderLength());
    out[9] = uint8_t(HeaderLength() >> 8);
    out[10] = uint8_t(RecordLength());
    out[11] = uint8_t(RecordLength() >> 8);
    out[28] = ProductionIndex;
    out[29] = LanguageId;
    size_t pos = 32;
    if (Level7) {
        for (size_t i = 0; i < LanguageName.size() && i < 32; ++i)
            out[32 + i] = uint8_t(LanguageName[i]);
        pos = 68;
    }
    for (const FieldSpec &f : Fields) {
        if (Level7) {
            for (size_t i = 0; i < f.Name.size() && i < 31; ++i)
                out[pos + i] = uint8_t(f.Name[i]);
            out[pos + 32] = uint8_t(f.Type);
            out[pos + 33] = uint8_t(f.Length);
            out[pos + 34] = uint8_t(f.Decimals);
            pos += 48;
        } else {
            // Stops at 10 characters so that byte 10 stays zero and ends the name.
            for (size_t i = 0; i < f.Name.size() && i < 10; ++i)
                out[pos + i] = uint8_t(f.Name[i]);
            out[pos + 11] = uint8_t(f.Type);
            out[pos + 16] = uint8_t(f.Length);
            out[pos + 17] = uint8_t(f.Decimals);
            out[pos + 18] = f.Flags;
            pos += 32;
        }
    }
    out[pos++] = 0x0D;
    if (VisualFoxPro) {
        // HeaderLength reserves 263 bytes here, so BackLink must not be longer; pos then skips the
        // whole area, however short the text is.
        for (size_t i = 0; i < BackLink.size(); ++i)
            out[pos + i] = uint8_t(BackLink[i]);
        pos += 263;
    }
    for (uint8_t b : AfterDescriptors)
        out[pos++] = b;
    const size_t recLen = size_t(RecordLength());
    for (size_t r = 0; r < Records.size(); ++r) {
        std::string rec = Records[r];
        rec.resize(recLen - 1, ' ');
        // Deleted may be shorter than Records; a row without an entry counts as live.
        out.push_back(r < Deleted.size() && Deleted[r] ? '*' : ' ');
        out.insert(out.end(), rec.begin(), rec.end());
    }
    out.insert(out.end(), Trailer.begin(), Trailer.end());
    return out;
}

TBytes DbaseIIIMemoFile(const std::vector<std::string> &memos) {
    // Block 0 is the header, so two memos give 3 * 512 = 1536 bytes. A memo and its two end marks
    // must fit one block, which limits the text to 510 bytes.
    TBytes file(512 * (memos.size() + 1), 0x20);
    std::fill_n(file.begin(), 512, uint8_t(0));
    file[0] = uint8_t(memos.size() + 1); // next free block
    for (size_t i = 0; i < memos.size(); ++i) {
        const std::string block = memos[i] + "\x1A\x1A";
        std::copy(block.begin(), block.end(), file.begin() + std::ptrdiff_t(512 * (i + 1)));
    }
    return file;
}

void WriteAsAnotherProcess(const std::string &path, int64_t offset, const std::string &bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), off_t(offset)), ssize_t(bytes.size()));
    ::close(fd);
}

TBytes ToBytes(const std::string &s) {
    return TBytes(s.begin(), s.end());
}

std::string FixturePath(const std::string &name) {
    return std::string(QX_DBF_FIXTURES) + "/" + name;
}

std::string SharedDbfDir() {
    std::string dir = std::string(QX_SHARED_DIR) + "/fixtures/dbf/";
    return fs::is_directory(dir) ? dir : std::string();
}

} // namespace qx::test
