#include "pdf/internal/contentspool.h"

#include "core/exception.h"
#include "core/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace qx {

namespace {

// Created exclusively, never through a file or link that is already there.
std::unique_ptr<TFileStream> CreateSpoolFile(const std::string &fileName) {
    const int handle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (handle < 0)
        throw EFCreateError(
            Format("Cannot create file \"%s\". %s", fileName, std::strerror(errno)));
    return std::make_unique<TFileStream>(handle, fileName);
}

} // namespace

TPDFContentSpool::TPDFContentSpool(std::string fileName)
    : FFileName(std::move(fileName)), FFile(CreateSpoolFile(FFileName)) {
    // The open file stays usable without its name: nothing is left behind, whatever ends
    // the process.
    ::unlink(FFileName.c_str());
}

TPDFContentSpool::~TPDFContentSpool() = default;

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
