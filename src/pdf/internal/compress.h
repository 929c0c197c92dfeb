// zlib Deflate of whole buffers, and a streaming sink for image samples.
#pragma once

#include "core/types.h"

#include <zlib.h>

#include <cstddef>
#include <cstdint>

namespace qx {

// Deflates everything into `dest` (replacing it); raw Deflate without the zlib header when
// skipHeader. Raises EPDF when zlib fails.
void DeflateBytes(const void *data, size_t size, TBytes &dest, int level, bool skipHeader);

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
