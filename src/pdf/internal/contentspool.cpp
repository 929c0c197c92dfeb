#include "pdf/internal/contentspool.h"

#include "core/stream.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace qx {

TPDFContentSpool::TPDFContentSpool(std::string fileName)
    : FFileName(std::move(fileName)), FFile(std::make_unique<TFileStream>(FFileName, fmCreate)) {}

TPDFContentSpool::~TPDFContentSpool() {
    FFile.reset();
    std::remove(FFileName.c_str());
}

int64_t TPDFContentSpool::Append(std::string_view bytes) {
    const int64_t offset = FSize;
    FFile->Seek(offset, TSeekOrigin::soBeginning);
    FFile->WriteBuffer(bytes.data(), int64_t(bytes.size()));
    FSize += int64_t(bytes.size());
    return offset;
}

void TPDFContentSpool::CopyTo(int64_t offset, int64_t length, TPDFOutput &out) {
    constexpr int64_t cChunk = int64_t(1) << 16;
    std::vector<char> buffer(size_t(std::min(length, cChunk)));
    FFile->Seek(offset, TSeekOrigin::soBeginning);
    while (length > 0) {
        const int64_t count = std::min(length, cChunk);
        FFile->ReadBuffer(buffer.data(), count);
        out.Write(buffer.data(), size_t(count));
        length -= count;
    }
}

} // namespace qx
