/*
 * Formats numbers through stack buffers and passes collected bytes to the sink, counting them in
 * FFlushed as they leave.
 */
#include "pdf/output.h"

#include "pdf/pdftypes.h"

#include <charconv>

namespace qx {

TPDFOutput::TPDFOutput(TStream *sink, int64_t startPosition)
    : FSink(sink), FFlushed(startPosition) {}

TPDFOutput &TPDFOutput::WriteFloat(float v) {
    char buf[cFloatStrSize];
    Write(std::string_view(buf, FloatStrTo(buf, v)));
    return *this;
}

TPDFOutput &TPDFOutput::WriteInt(int64_t v) {
    char buf[24];
    Write(std::string_view(buf, size_t(std::to_chars(buf, buf + sizeof buf, v).ptr - buf)));
    return *this;
}

void TPDFOutput::WriteThrough(std::string_view text) {
    Flush();
    FSink->WriteBuffer(text.data(), int64_t(text.size()));
    // These bytes bypass FBuffer, so Position() would miss them without this.
    FFlushed += int64_t(text.size());
}

void TPDFOutput::Flush() {
    if (!FSink || FBuffer.empty())
        return;
    FSink->WriteBuffer(FBuffer.data(), int64_t(FBuffer.size()));
    // The count moves from the buffer to FFlushed, leaving Position() unchanged.
    FFlushed += int64_t(FBuffer.size());
    FBuffer.clear();
}

} // namespace qx
