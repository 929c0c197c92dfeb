/*
 * Wraps zlib in three forms: a one-shot function, a reusable state for many separate buffers, and
 * a sink for data that arrives in parts. The first two size their output with deflateBound, so a
 * single Z_FINISH call completes the stream; the sink does not know its total and loops over a
 * fixed buffer instead. Failures are raised as EPDF.
 */
#include "pdf/internal/compress.h"

#include "pdf/pdftypes.h"

namespace qx {

void DeflateBytes(const void *data, size_t size, TBytes &dest, int level, bool skipHeader) {
    dest.clear();
    // Empty input gives empty output, not the few bytes of an empty zlib stream.
    if (size == 0)
        return;
    z_stream zs{};
    // Negative window bits make zlib leave out both its header and the trailing checksum.
    if (deflateInit2(&zs, level, Z_DEFLATED, skipHeader ? -15 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EPDF("Deflate initialisation failed");
    dest.resize(deflateBound(&zs, uLong(size)));
    zs.next_in = static_cast<Bytef *>(const_cast<void *>(data));
    zs.avail_in = uInt(size);
    zs.next_out = dest.data();
    zs.avail_out = uInt(dest.size());
    const int rc = deflate(&zs, Z_FINISH);
    dest.resize(zs.total_out);
    // Comes before the check on rc, since the throw would otherwise leak the zlib state.
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw EPDF("Deflate compression failed");
}

TDeflater::TDeflater() {
    if (deflateInit(&FStream, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw EPDF("Deflate initialisation failed");
}

TDeflater::~TDeflater() {
    deflateEnd(&FStream);
}

std::string_view TDeflater::Deflate(std::string_view data) {
    if (data.empty())
        return {};
    if (deflateReset(&FStream) != Z_OK)
        throw EPDF("Deflate compression failed");
    const size_t bound = deflateBound(&FStream, uLong(data.size()));
    // The buffer only grows, so a run of similar sizes allocates once.
    if (bound > FCapacity) {
        FOut = std::make_unique_for_overwrite<uint8_t[]>(bound);
        FCapacity = bound;
    }
    FStream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    FStream.avail_in = uInt(data.size());
    FStream.next_out = FOut.get();
    FStream.avail_out = uInt(FCapacity);
    if (deflate(&FStream, Z_FINISH) != Z_STREAM_END)
        throw EPDF("Deflate compression failed");
    return {reinterpret_cast<const char *>(FOut.get()), size_t(FStream.total_out)};
}

TDeflateSink::TDeflateSink(int level) {
    if (deflateInit(&FStream, level) != Z_OK)
        throw EPDF("Deflate initialisation failed");
}

TDeflateSink::~TDeflateSink() {
    deflateEnd(&FStream);
}

void TDeflateSink::Pump(int flush) {
    uint8_t buffer[16384];
    int rc;
    // A full buffer means more output may be waiting. If the output ended exactly at 16384 bytes,
    // the extra round yields nothing and returns Z_BUF_ERROR, which is harmless and so not raised.
    do {
        FStream.next_out = buffer;
        FStream.avail_out = sizeof buffer;
        rc = deflate(&FStream, flush);
        if (rc == Z_STREAM_ERROR)
            throw EPDF("Deflate compression failed");
        FOut.insert(FOut.end(), buffer, buffer + (sizeof buffer - FStream.avail_out));
    } while (FStream.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
}

void TDeflateSink::Write(const uint8_t *data, size_t size) {
    FStream.next_in = const_cast<Bytef *>(data);
    FStream.avail_in = uInt(size);
    // Pump returns only when the input is used up, so `data` need not outlive the call.
    Pump(Z_NO_FLUSH);
}

TBytes TDeflateSink::Finish() {
    if (!FFinished) {
        FStream.next_in = nullptr;
        FStream.avail_in = 0;
        Pump(Z_FINISH);
        FFinished = true;
    }
    return std::move(FOut);
}

} // namespace qx
