// The document's images: pixel pictures turned once into RGB samples (optionally Deflate
// compressed) and an optional grey soft mask carrying the alpha channel.
#pragma once

#include "core/image.h"
#include "core/set.h"
#include "core/types.h"
#include "pdf/output.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qx {

class TPDFDocument;

enum class TPDFImageCompression { icNone, icDeflate, icJPEG };
enum class TPDFImageStreamOption { isoCompressed, isoTransparent };
using TPDFImageStreamOptions = TSet<TPDFImageStreamOption>;

class TPDFImages;

class TPDFImageItem {
public:
    explicit TPDFImageItem(TPDFImages *owner) : FOwner(owner) {}
    ~TPDFImageItem();
    TPDFImageItem(const TPDFImageItem &) = delete;
    TPDFImageItem &operator=(const TPDFImageItem &) = delete;

    TPixelImage *Image() const { return FImage; }
    // A different picture discards the encoded data; the same one changes nothing.
    void SetImage(TPixelImage *image);
    bool OwnsImage = false;

    // Picture size when attached, else the size recorded at encoding.
    int32_t Width() const;
    int32_t Height() const;
    bool HasMask() const { return !FStreamedMask.empty(); }
    TPDFImageCompression Compression() const { return FCompression; }
    TPDFImageCompression CompressionMask() const { return FCompressionMask; }

    // Same size and all pixels equal in all four channels.
    bool Equals(const TPixelImage *image) const;
    // Encodes on first use, with the owner document's image options.
    const TBytes &GetStreamed();
    const TBytes &GetStreamedMask();
    void CreateStreamedData(TPDFImageStreamOptions options);

    // "\r\nstream\r\n", the data, "\r\nendstream"; returns the data size.
    int64_t WriteImageStream(TPDFOutput &out);
    int64_t WriteMaskStream(TPDFOutput &out);

private:
    static int64_t WriteStream(const TBytes &data, TPDFOutput &out);

    TPDFImages *FOwner;
    TPixelImage *FImage = nullptr;
    TBytes FStreamed;
    TPDFImageCompression FCompression = TPDFImageCompression::icNone;
    TBytes FStreamedMask;
    TPDFImageCompression FCompressionMask = TPDFImageCompression::icNone;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
};

class TPDFImages {
public:
    explicit TPDFImages(TPDFDocument *owner) : FOwner(owner) {}
    TPDFImageItem &AddImageItem();
    TPDFImageItem &GetI(int index) const; // EListError out of range
    TPDFImageItem &operator[](int index) const { return GetI(index); }
    int Count() const { return int(FList.size()); }
    void Clear() { FList.clear(); }
    TPDFDocument *Owner() const { return FOwner; }
    // Index of the first entry whose picture equals `image` pixel for pixel, or -1.
    int IndexOfEqual(const TPixelImage *image) const;

private:
    TPDFDocument *FOwner;
    std::vector<std::unique_ptr<TPDFImageItem>> FList;
};

} // namespace qx
