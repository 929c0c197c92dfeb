// Finished page content kept in a file instead of memory until the document is written: the
// memory of a long document stays flat. The file has no name once open; it goes with the
// spool.
#pragma once

#include "pdf/output.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qx {

class TFileStream;

class TPDFContentSpool {
public:
    // Raises EFCreateError "Cannot create file \"%s\". %s".
    explicit TPDFContentSpool(std::string fileName);
    ~TPDFContentSpool();
    TPDFContentSpool(const TPDFContentSpool &) = delete;
    TPDFContentSpool &operator=(const TPDFContentSpool &) = delete;

    // Appends the bytes; the result is where they start.
    int64_t Append(std::string_view bytes);
    // Writes `length` bytes from `offset` to `out`.
    void CopyTo(int64_t offset, int64_t length, TPDFOutput &out);

private:
    std::string FFileName;
    std::unique_ptr<TFileStream> FFile;
    int64_t FSize = 0;
};

} // namespace qx
