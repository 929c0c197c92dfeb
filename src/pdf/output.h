// Byte sink of the PDF writer: an in-memory buffer, optionally flushed in large blocks to a
// stream, which keeps the running position that the cross-reference table needs.
#pragma once

#include "core/stream.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

class TPDFOutput {
public:
    TPDFOutput() = default; // collects everything in Buffer()
    explicit TPDFOutput(TStream *sink, int64_t startPosition = 0);
    ~TPDFOutput() = default;
    TPDFOutput(const TPDFOutput &) = delete;
    TPDFOutput &operator=(const TPDFOutput &) = delete;

    void Write(std::string_view text) {
        if (FSink && text.size() >= cFlushSize) {
            WriteThrough(text);
            return;
        }
        FBuffer.append(text);
        if (FSink && FBuffer.size() >= cFlushSize)
            Flush();
    }
    void Write(const void *data, size_t count) {
        Write(std::string_view(static_cast<const char *>(data), count));
    }
    TPDFOutput &operator<<(std::string_view text) {
        Write(text);
        return *this;
    }
    // A number as FloatStr writes it; an integer in decimal.
    TPDFOutput &WriteFloat(float v);
    TPDFOutput &WriteInt(int64_t v);
    // Bytes written so far, counted from the position the sink had at creation.
    int64_t Position() const { return FFlushed + int64_t(FBuffer.size()); }
    // Hands buffered bytes to the sink (no-op without one).
    void Flush();
    std::string &Buffer() { return FBuffer; }
    const std::string &Buffer() const { return FBuffer; }

private:
    // Large pieces go to the sink directly, after what is buffered.
    void WriteThrough(std::string_view text);

    static constexpr size_t cFlushSize = 1 << 16;
    TStream *FSink = nullptr;
    int64_t FFlushed = 0;
    std::string FBuffer;
};

} // namespace qx
