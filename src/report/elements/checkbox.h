// The check box: an expression decides at run time whether it shows its checked or its
// unchecked picture; pictures come from the report's image store or are built in.
#pragma once

#include "core/image.h"
#include "core/stream.h"
#include "report/model/element.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qx {

class TQXReportImages;

class TQXReportCustomCheckbox : public TQXReportElement {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomCheckbox)
public:
    // A new check box is 3 mm wide and 3 mm high.
    explicit TQXReportCustomCheckbox(TComponent *owner);

    const std::string &Expression() const { return FExpression; }
    void SetExpression(const std::string &value);
    // -1: the built-in picture.
    int32_t FalseImageID() const { return FFalseImageID; }
    void SetFalseImageID(int32_t value) { FFalseImageID = value; }
    int32_t TrueImageID() const { return FTrueImageID; }
    void SetTrueImageID(int32_t value) { FTrueImageID = value; }

    // On a run-time copy: whether the expression came out true.
    bool GetRTResult() const { return FRTResult; }
    bool Checked() const { return FRTResult; }
    TPixelImage *GetRTImage() const { return GetImage(FRTResult); }
    // The store picture of TrueImageID / FalseImageID, else the built-in one.
    TPixelImage *GetImage(bool state) const;
    // The report's image store; a run-time copy outside a report tree uses its design's.
    TQXReportImages *ImageStore() const;

    // The built-in pictures, decoded on first use and kept until FreeDefaultImages.
    static TPixelImage *GetDefaultImage(bool state);
    static void FreeDefaultImages();
    // The built-in pictures as PNG files (8-bit RGBA): checked 118 x 118, unchecked 119 x 118.
    static const TBytes &DefaultImageData(bool state);
    // The PNG picture in the bytes / stream (read from position 0); none when undecodable.
    static std::unique_ptr<TPixelImage> LoadImage(const uint8_t *data, size_t size);
    static std::unique_ptr<TPixelImage> LoadImage(TStream *stream);
    // "True"/"False" in any case, or a number (0 is false); any other text is false.
    static bool TextToCheckState(const std::string &text);

    TQXReportElement *PrepareObject(TQXReportElement *parent) override;
    void RecalcLayout() override {}
    void Assign(const TQXReportElement &source) override;
    // The element hash followed by TrueImageID, FalseImageID and "1" or "0".
    std::string CreatePropertyHash() const override;
    void ReadElement(TQXReportStreamer &reader) override;

protected:
    void DoWriteLocalProperties(TQXReportStreamer &writer, TQXReportElement *reference) override;

private:
    std::string FExpression;
    int32_t FFalseImageID = -1;
    int32_t FTrueImageID = -1;
    bool FRTResult = false;
    TQXReportImages *FDesignImageStore = nullptr;
};

// The published check box (element type "Checkbox").
class TQXReportCheckbox : public TQXReportCustomCheckbox {
    QX_REPORT_ELEMENT_CLASS(TQXReportCheckbox)
public:
    explicit TQXReportCheckbox(TComponent *owner) : TQXReportCustomCheckbox(owner) {}
};

} // namespace qx
