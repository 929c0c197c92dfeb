/*
 * Turns a picture into the bytes a PDF image object needs: RGB samples and, if transparency is
 * kept, a separate 8-bit alpha mask. Encoding is lazy: GetStreamed runs CreateStreamedData on
 * first use and keeps the result, the mask getter and both stream writers go through it, and
 * SetImage empties the stored bytes for a new picture. HasMask and the compression values only
 * report the last encoding, so ask for them after it. Items have no lock; one item must not be
 * encoded on two threads at once.
 */
#include "pdf/images.h"

#include "pdf/document.h"
#include "pdf/internal/compress.h"

#include "core/exception.h"

#include <cmath>
#include <optional>

namespace qx {

TPDFImageItem::~TPDFImageItem() {
    if (OwnsImage)
        delete FImage;
}

void TPDFImageItem::SetImage(TPixelImage *image) {
    // Also protects an owned picture: without this return it would be deleted below and then
    // stored again.
    if (image == FImage)
        return;
    if (OwnsImage)
        delete FImage;
    // Ownership does not pass to the new picture; a caller that wants the item to delete it sets
    // OwnsImage after this call.
    OwnsImage = false;
    FImage = image;
    FStreamed.clear();
    FStreamedMask.clear();
}

int32_t TPDFImageItem::Width() const {
    return FImage ? FImage->Width() : FWidth;
}
int32_t TPDFImageItem::Height() const {
    return FImage ? FImage->Height() : FHeight;
}

bool TPDFImageItem::Equals(const TPixelImage *image) const {
    if (!image || !FImage)
        return false;
    // The bytes alone are not enough: a 2x8 and a 4x4 picture of one colour hold the same data.
    if (image->Width() != FImage->Width() || image->Height() != FImage->Height())
        return false;
    // Equal 8-bit storage is equal 16-bit colours in every channel.
    return image->Data() == FImage->Data();
}

const TBytes &TPDFImageItem::GetStreamed() {
    // Empty stands for "not encoded yet". An item without a picture stays empty and comes through
    // here on each call.
    if (FStreamed.empty()) {
        TPDFDocument *doc = FOwner ? FOwner->Owner() : nullptr;
        CreateStreamedData(doc ? doc->ImageStreamOptions()
                               : TPDFImageStreamOptions{TPDFImageStreamOption::isoCompressed,
                                                        TPDFImageStreamOption::isoTransparent});
    }
    return FStreamed;
}

const TBytes &TPDFImageItem::GetStreamedMask() {
    GetStreamed();
    return FStreamedMask;
}

namespace {

// Collects bytes directly or through zlib.
class TSampleSink {
public:
    explicit TSampleSink(bool compressed) {
        if (compressed)
            FDeflate.emplace();
    }
    void Put(uint8_t b) {
        FPending.push_back(b);
        // Batches of 64 KiB spare zlib a call per byte; without compression FPending simply grows
        // to the full result.
        if (FDeflate && FPending.size() >= 65536)
            Drain();
    }
    TBytes Finish() {
        if (!FDeflate)
            return std::move(FPending);
        // The last batch is usually below 64 KiB and would be lost without this.
        Drain();
        return FDeflate->Finish();
    }

private:
    void Drain() {
        FDeflate->Write(FPending.data(), FPending.size());
        FPending.clear();
    }
    std::optional<TDeflateSink> FDeflate;
    TBytes FPending;
};

// `inverse` is 1 - a. At a = 0 the result is 65535, white, whatever c was; black at a = 0.25 gives
// 65535 * 0.75 = 49151.25, rounded to 49151.
uint16_t BlendOverWhite(uint16_t c, float a, float inverse) {
    return uint16_t(std::nearbyint(double(c) * a + 65535.0 * inverse));
}

} // namespace

void TPDFImageItem::CreateStreamedData(TPDFImageStreamOptions options) {
    FStreamed.clear();
    FStreamedMask.clear();
    if (!FImage)
        return;
    FWidth = FImage->Width();
    FHeight = FImage->Height();
    const TBytes &rgba = FImage->Data();
    bool makeMask = false;
    // Alpha is every fourth byte from offset 3. The scan stops at the first value below 0xFF; a
    // fully opaque picture gets no mask.
    if (options.Contains(TPDFImageStreamOption::isoTransparent))
        for (size_t i = 3; i < rgba.size() && !makeMask; i += 4)
            makeMask = rgba[i] != 0xFF;
    const bool compressed = options.Contains(TPDFImageStreamOption::isoCompressed);
    TSampleSink samples(compressed);
    std::optional<TSampleSink> mask;
    if (makeMask)
        mask.emplace(compressed);
    for (int y = 0; y < FHeight; ++y)
        for (int x = 0; x < FWidth; ++x) {
            TPixelColor c = FImage->Colors(x, y);
            // With a mask the colours go out unblended, because the viewer applies the alpha.
            // Without one, translucent pixels are blended over white here. Blending and masking
            // together would apply the alpha twice.
            if (mask) {
                mask->Put(uint8_t(c.Alpha >> 8));
            } else if (c.Alpha != 65535) {
                const float a = float(c.Alpha / 65535.0);
                const float inverse = 1.0f - a;
                c.Red = BlendOverWhite(c.Red, a, inverse);
                c.Green = BlendOverWhite(c.Green, a, inverse);
                c.Blue = BlendOverWhite(c.Blue, a, inverse);
            }
            samples.Put(uint8_t(c.Red >> 8));
            samples.Put(uint8_t(c.Green >> 8));
            samples.Put(uint8_t(c.Blue >> 8));
        }
    // Both results are complete before either is stored. If zlib raises, FStreamed is still empty
    // and the next GetStreamed encodes again instead of returning samples without their mask.
    TBytes encoded = samples.Finish();
    TBytes encodedMask = mask ? mask->Finish() : TBytes{};
    FCompression = compressed ? TPDFImageCompression::icDeflate : TPDFImageCompression::icNone;
    FCompressionMask = FCompression;
    FStreamed = std::move(encoded);
    FStreamedMask = std::move(encodedMask);
}

int64_t TPDFImageItem::WriteStream(const TBytes &data, TPDFOutput &out) {
    out << "\r\nstream\r\n";
    out.Write(data.data(), data.size());
    out << "\r\nendstream";
    return int64_t(data.size());
}

int64_t TPDFImageItem::WriteImageStream(TPDFOutput &out) {
    return WriteStream(GetStreamed(), out);
}

int64_t TPDFImageItem::WriteMaskStream(TPDFOutput &out) {
    return WriteStream(GetStreamedMask(), out);
}

TPDFImageItem &TPDFImages::AddImageItem() {
    FList.push_back(std::make_unique<TPDFImageItem>(this));
    return *FList.back();
}

TPDFImageItem &TPDFImages::GetI(int index) const {
    CheckListIndex(index, Count());
    return *FList[size_t(index)];
}

int TPDFImages::IndexOfEqual(const TPixelImage *image) const {
    // Equals is false for a null picture on either side, so a null `image` gives -1 and entries
    // without a picture are passed over.
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i]->Equals(image))
            return int(i);
    return -1;
}

} // namespace qx
