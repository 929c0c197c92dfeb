/*
 * Keeps a report's pictures in a list and finds them by ID. An item can hold a decoded picture, a
 * flat RGB byte form made from it on demand, or both; the byte form can outlive the picture.
 * Saving writes each item as a child element with PNG data, and loading appends items in the same
 * order.
 */
#include "report/elements/images.h"

#include "core/exception.h"
#include "core/strutils.h"
#include "report/design/streamer.h"

#include <nlohmann/json.hpp>

namespace qx {

TQXReportImageItem::TQXReportImageItem(TQXReportImages *collection, int32_t id)
    : FCollection(collection), FID(id) {}

TQXReportImageItem::~TQXReportImageItem() {
    if (FOwnsImage)
        delete FImage;
}

// Passing the current pointer again must return early, or the picture would be deleted and then
// kept. The cached bytes are cleared because GetStreamed rebuilds them only when empty.
void TQXReportImageItem::SetImage(TPixelImage *image) {
    if (image == FImage)
        return;
    if (FOwnsImage)
        delete FImage;
    FImage = image;
    FStreamed.clear();
}

// Unlike SetImage(nullptr), this keeps the RGB bytes, so WriteImageStream still works, while
// GetImageFromID now gives null.
void TQXReportImageItem::DropImage() {
    if (FOwnsImage)
        delete FImage;
    FImage = nullptr;
}

// Reads from the stream's current position. The old picture is gone before decoding starts, so a
// failure does not bring it back.
void TQXReportImageItem::LoadPNGFromStream(TStream *stream) {
    if (stream == nullptr)
        return;
    SetImage(nullptr);
    auto image = std::make_unique<TPixelImage>();
    try {
        image->LoadFromStream(*stream);
    } catch (const Exception &) {
        return; // a damaged picture leaves the item empty
    }
    SetImage(image.release());
}

const TBytes &TQXReportImageItem::GetStreamed() {
    if (FStreamed.empty())
        CreateStreamedData();
    return FStreamed;
}

// Three bytes per pixel, row by row: a 2 x 2 picture gives 12 bytes. Calling this after DropImage
// would lose the bytes, as they are cleared before the null check.
void TQXReportImageItem::CreateStreamedData() {
    FStreamed.clear();
    if (FImage == nullptr)
        return;
    FPixelWidth = FImage->Width();
    FPixelHeight = FImage->Height();
    FStreamed.reserve(size_t(FPixelWidth) * size_t(FPixelHeight) * 3);
    for (int y = 0; y < FPixelHeight; ++y)
        for (int x = 0; x < FPixelWidth; ++x) {
            TPixelColor c = FImage->Colors(x, y);
            // The output has no alpha channel, so translucent pixels are blended onto white first.
            if (c.Alpha != 65535)
                c = AlphaBlend(c, colWhite);
            // The high byte turns a 16-bit channel into 8 bits: 65535 becomes 255.
            FStreamed.push_back(uint8_t(c.Red >> 8));
            FStreamed.push_back(uint8_t(c.Green >> 8));
            FStreamed.push_back(uint8_t(c.Blue >> 8));
        }
}

uint64_t TQXReportImageItem::WriteImageStream(TStream &stream) {
    const TBytes &data = GetStreamed();
    if (!data.empty())
        stream.WriteBuffer(data.data(), int64_t(data.size()));
    return data.size();
}

void TQXReportImageItem::WriteElement(TQXReportStreamer &writer) {
    if (FImage == nullptr)
        return;
    TMemoryStream png(FImage->SaveToBytes());
    writer.WriteStream("ImageData", png);
}

void TQXReportImageItem::ReadElement(TQXReportStreamer &reader) {
    TMemoryStream data;
    if (!reader.ReadStream("ImageData", data))
        return;
    // Rewinds because LoadPNGFromStream does not do so itself.
    data.SetPosition(0);
    LoadPNGFromStream(&data);
}

TQXReportImageItem *TQXReportImages::Images(int index) const {
    CheckListIndex(index, Count());
    return FItems[size_t(index)].get();
}

// IDs come from a running counter, so deleting an item never frees its ID for a later one.
TQXReportImageItem *TQXReportImages::AddImageItem() {
    FItems.push_back(std::make_unique<TQXReportImageItem>(this, FNextID++));
    return FItems.back().get();
}

int TQXReportImages::AddFromStream(TStream &stream, bool keepImage) {
    TQXReportImageItem *item = AddImageItem();
    auto image = std::make_unique<TPixelImage>();
    image->LoadFromStream(stream);
    item->SetImage(image.release());
    if (!keepImage) {
        // The bytes must be made before the picture is dropped, since they are computed from it.
        item->CreateStreamedData();
        item->DropImage();
    }
    return Count() - 1;
}

void TQXReportImages::Delete(int index) {
    CheckListIndex(index, Count());
    FItems.erase(FItems.begin() + index);
}

// Index and ID part ways after a deletion: with IDs 5, 6 and 7, deleting index 0 leaves ID 7 at
// index 1.
int TQXReportImages::GetIndexFromID(int32_t id) const {
    if (id < 0)
        return -1;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->ID() == id)
            return int(i);
    return -1;
}

TQXReportImageItem *TQXReportImages::GetImageItemFromID(int32_t id) const {
    const int index = GetIndexFromID(id);
    return index < 0 ? nullptr : FItems[size_t(index)].get();
}

TPixelImage *TQXReportImages::GetImageFromID(int32_t id) const {
    TQXReportImageItem *item = GetImageItemFromID(id);
    return item == nullptr ? nullptr : item->Image();
}

// An item without a picture still gets its element, which holds its place in the order.
void TQXReportImages::WriteElement(TQXReportStreamer &writer) {
    for (size_t i = 0; i < FItems.size(); ++i) {
        writer.PushElement(IntToStr(int64_t(i)));
        FItems[i]->WriteElement(writer);
        writer.PopElement();
    }
}

void TQXReportImages::ReadElement(TQXReportStreamer &reader) {
    const int count = reader.ChildCount();
    for (int i = 0; i < count; ++i) {
        TJSONData *entry = reader.GetChild(i);
        // Added before the entry is checked, so an unusable entry becomes an empty item and later
        // pictures keep their positions and IDs.
        TQXReportImageItem *item = AddImageItem();
        if (entry == nullptr || !entry->is_object())
            continue;
        reader.PushElement(entry);
        item->ReadElement(reader);
        reader.PopElement();
    }
}

} // namespace qx
