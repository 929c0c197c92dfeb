// zlib Deflate of whole buffers, and a streaming sink for image samples.
#pragma once

#include "core/types.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace qx {

// Deflates everything into `dest` (replacing it); raw Deflate without the zlib header when
// skipHeader. Raises EPDF when zlib fails.
void DeflateBytes(const void *data, size_t size, TBytes &dest, int level, bool skipHeader);

// Deflates one buffer after another at the default level, with the zlib header, through one
// zlib state: deflateReset between buffers gives the bytes a fresh state would.
class TDeflater {
public:
    TDeflater();
    ~TDeflater();
    TDeflater(const TDeflater &) = delete;
    TDeflater &operator=(const TDeflater &) = delete;
    // The deflated bytes (empty for an empty source), valid until the next call.
    std::string_view Deflate(std::string_view data);

private:
    z_stream FStream{};
    std::unique_ptr<uint8_t[]> FOut;
    size_t FCapacity = 0;
};

// Feeds bytes to zlib as they come and collects the compressed result.
class TDeflateSink {
public:
    explicit TDeflateSink(int level = Z_DEFAULT_COMPRESSION);
    ~TDeflateSink();
    TDeflateSink(const TDeflateSink &) = delete;
    TDeflateSink &operator=(const TDeflateSink &) = delete;
    void Write(const uint8_t *data, size_t size);
    TBytes Finish(); // flushes and returns the zlib stream

private:
    void Pump(int flush);
    z_stream FStream{};
    TBytes FOut;
    bool FFinished = false;
};

} // namespace qx
