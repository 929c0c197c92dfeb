// The image element: a picture from the report's image store, or one loaded per print from a
// data field holding a base64 PNG.
#pragma once

#include "core/image.h"
#include "core/stream.h"
#include "report/model/element.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qx {

class TQXReportData;
class TQXReportImages;

class TQXReportCustomImage : public TQXReportElement {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomImage)
public:
    explicit TQXReportCustomImage(TComponent *owner) : TQXReportElement(owner) {}

    // The element's own picture (owned), used while ImageID is -1.
    TPixelImage *Image() const { return FImage.get(); }
    // Takes ownership; a present picture resets ImageID to -1.
    void SetImage(TPixelImage *value);
    bool Stretched() const { return FStretched; }
    void SetStretched(bool value);
    const std::string &FieldName() const { return FFieldName; }
    void SetFieldName(const std::string &value);
    int32_t ImageID() const { return FImageID; }
    void SetImageID(int32_t value);

    // The own picture for ImageID -1, else the picture of the store item with that ID (or none).
    TPixelImage *GetImage() const;
    // The report's image store; a run-time copy outside a report tree uses its design's.
    TQXReportImages *ImageStore() const;

    // Adds the stream's PNG to the image store and shows it (ImageID := the new item's ID).
    void LoadPNGFromStream(TStream &stream);
    // Decodes the base64 PNG held by field FieldName of `data` and loads it.
    void LoadDBData(TQXReportData *data);

    TQXReportElement *PrepareObject(TQXReportElement *parent) override;
    void RecalcLayout() override {}
    void Assign(const TQXReportElement &source) override;
    void ReadElement(TQXReportStreamer &reader) override;

protected:
    void DoWriteLocalProperties(TQXReportStreamer &writer, TQXReportElement *reference) override;

private:
    std::unique_ptr<TPixelImage> FImage;
    bool FStretched = false;
    std::string FFieldName;
    int32_t FImageID = -1;
    TQXReportImages *FDesignImageStore = nullptr;
};

// The published image element (element type "Image").
class TQXReportImage : public TQXReportCustomImage {
    QX_REPORT_ELEMENT_CLASS(TQXReportImage)
public:
    explicit TQXReportImage(TComponent *owner) : TQXReportCustomImage(owner) {}
};

} // namespace qx
