#include "pdf/output.h"

namespace qx {

TPDFOutput::TPDFOutput(TStream *sink, int64_t startPosition)
    : FSink(sink), FFlushed(startPosition) {}

void TPDFOutput::Flush() {
    if (!FSink || FBuffer.empty())
        return;
    FSink->WriteBuffer(FBuffer.data(), int64_t(FBuffer.size()));
    FFlushed += int64_t(FBuffer.size());
    FBuffer.clear();
}

} // namespace qx
