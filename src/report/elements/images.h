// The report's image store: the pictures of a design, each with a never-reused identifier,
// and the raw RGB samples that exporters take from them.
#pragma once

#include "core/image.h"
#include "core/stream.h"
#include "core/types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qx {

class TQXReportImages;
class TQXReportStreamer;

class TQXReportImageItem {
public:
    TQXReportImageItem(TQXReportImages *collection, int32_t id);
    ~TQXReportImageItem();
    TQXReportImageItem(const TQXReportImageItem &) = delete;
    TQXReportImageItem &operator=(const TQXReportImageItem &) = delete;

    int32_t ID() const { return FID; }
    TQXReportImages *Collection() const { return FCollection; }

    TPixelImage *Image() const { return FImage; }
    // Takes `image` when it differs from the present one (freeing the present one when the
    // item owns it) and forgets the streamed data.
    void SetImage(TPixelImage *image);
    bool OwnsImage() const { return FOwnsImage; }
    void SetOwnsImage(bool value) { FOwnsImage = value; }

    // Replaces the picture by the PNG read from the stream; an undecodable stream leaves the
    // item without picture and raises nothing.
    void LoadPNGFromStream(TStream *stream);

    // 8-bit RGB samples, rows from the top, no padding; pixels that are not opaque are blended
    // over white. Made on first request.
    const TBytes &GetStreamed();
    void CreateStreamedData();
    int PixelWidth() const { return FPixelWidth; }
    int PixelHeight() const { return FPixelHeight; }
    // Writes the streamed data to the stream; returns its size in bytes.
    uint64_t WriteImageStream(TStream &stream);

    // "ImageData": the picture as an RGBA PNG; nothing for an item without picture.
    void WriteElement(TQXReportStreamer &writer);
    void ReadElement(TQXReportStreamer &reader);

private:
    friend class TQXReportImages;
    // Frees the picture but keeps the streamed samples and the pixel size.
    void DropImage();

    TQXReportImages *FCollection;
    int32_t FID;
    TPixelImage *FImage = nullptr;
    bool FOwnsImage = true;
    TBytes FStreamed;
    int FPixelWidth = 0;
    int FPixelHeight = 0;
};

class TQXReportImages {
public:
    TQXReportImages() = default;
    TQXReportImages(const TQXReportImages &) = delete;
    TQXReportImages &operator=(const TQXReportImages &) = delete;

    int Count() const { return int(FItems.size()); }
    // EListError "List index (%d) out of bounds" outside 0 .. Count-1.
    TQXReportImageItem *Images(int index) const;
    TQXReportImageItem *AddImageItem();
    // Appends an item holding the stream's PNG picture and returns its index. With
    // keepImage false only the streamed samples and the pixel size are kept. A decoding error
    // propagates and leaves the new item without picture in the list.
    int AddFromStream(TStream &stream, bool keepImage);
    void Delete(int index);
    // Removes every item; identifiers are still not reused.
    void Clear() { FItems.clear(); }

    int GetIndexFromID(int32_t id) const; // -1 for a negative or unknown ID
    TQXReportImageItem *GetImageItemFromID(int32_t id) const;
    TPixelImage *GetImageFromID(int32_t id) const;

    // The "Images" object of a design: one member per item, named by its index.
    void WriteElement(TQXReportStreamer &writer);
    // Appends one item per member (or array item) of the current object.
    void ReadElement(TQXReportStreamer &reader);

private:
    std::vector<std::unique_ptr<TQXReportImageItem>> FItems;
    int32_t FNextID = 0;
};

} // namespace qx
