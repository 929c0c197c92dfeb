/*
 * Turns a text expression into a yes/no state and shows one of two pictures for it. PrepareObject
 * evaluates the expression once and stores the state in the run-time copy, where picture choice
 * and property hash read it. GetImage asks the image store first and falls back to a built-in
 * picture, which is drawn in code, encoded to bytes, then decoded into a cache shared by all check
 * boxes. Callers get borrowed pointers: the store or the cache keeps ownership.
 */
#include "report/elements/checkbox.h"

#include "core/strutils.h"
#include "core/sysutils.h"
#include "report/design/streamer.h"
#include "report/elements/images.h"
#include "report/model/report.h"

#include <algorithm>
#include <cmath>

namespace qx {

QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCustomCheckbox, TQXReportElement, "Checkbox")
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCheckbox, TQXReportCustomCheckbox, nullptr)

namespace {

constexpr TPixelColor cBoxFill{Channel8To16(0xF4), Channel8To16(0xF4), Channel8To16(0xF4), 65535};
constexpr TPixelColor cBoxBorder{Channel8To16(0xB4), Channel8To16(0xB4), Channel8To16(0xB4), 65535};
constexpr TPixelColor cCheckMark{Channel8To16(0x22), Channel8To16(0x22), Channel8To16(0x22), 65535};

struct TPoint2 {
    double X;
    double Y;
};

// Projects p onto the line through a and b. Clamping t to 0..1 makes points past an end measure to
// that end, which rounds the stroke's tips. a and b must differ, or the division is by zero.
double SegmentDistance(TPoint2 p, TPoint2 a, TPoint2 b) {
    const double dx = b.X - a.X;
    const double dy = b.Y - a.Y;
    const double t =
        std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

// The difference is taken in double because `to` may be below `from`. With share in 0..1 the
// result stays between the two, so the cast back to 16 bits fits.
uint16_t Mix(uint16_t from, uint16_t to, double share) {
    return uint16_t(std::lround(from + (double(to) - double(from)) * share));
}

// A light square with a darker border, every pixel opaque.
TPixelImage DrawBox(int width, int height) {
    TPixelImage image(width, height);
    const int border = 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool edge =
                x < border || y < border || x >= width - border || y >= height - border;
            image.SetColors(x, y, edge ? cBoxBorder : cBoxFill);
        }
    return image;
}

// A thick two-stroke check mark, edges smoothed over one pixel.
void DrawCheckMark(TPixelImage &image) {
    // Fixed pixel coordinates, not scaled to the image: they suit the 118 x 118 box that
    // MakeDefaultImageData passes in.
    const TPoint2 start{27, 61}, bend{50, 85}, end{93, 33};
    const double halfWidth = 7.5;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            // Measures from the pixel's centre, not its corner.
            const TPoint2 p{x + 0.5, y + 0.5};
            const double d =
                std::min(SegmentDistance(p, start, bend), SegmentDistance(p, bend, end));
            // Coverage falls from 1 to 0 across one pixel: distance 7 gives 1, 7.5 gives 0.5, and
            // 8 or more gives 0. Taking the nearer stroke first means a pixel at the bend is
            // blended once, not twice.
            const double share = std::clamp(halfWidth + 0.5 - d, 0.0, 1.0);
            if (share <= 0)
                continue;
            const TPixelColor back = image.Colors(x, y);
            image.SetColors(x, y,
                            {Mix(back.Red, cCheckMark.Red, share),
                             Mix(back.Green, cCheckMark.Green, share),
                             Mix(back.Blue, cCheckMark.Blue, share), 65535});
        }
}

TBytes MakeDefaultImageData(bool state) {
    if (!state)
        return DrawBox(119, 118).SaveToBytes();
    TPixelImage image = DrawBox(118, 118);
    DrawCheckMark(image);
    return image.SaveToBytes();
}

// Indexed by state: 0 unchecked, 1 checked. The separate flags record that decoding was tried, so
// a null result is not decoded again on each call.
std::unique_ptr<TPixelImage> gDefaultImages[2];
bool gDefaultImagesLoaded[2] = {false, false};

} // namespace

TQXReportCustomCheckbox::TQXReportCustomCheckbox(TComponent *owner) : TQXReportElement(owner) {
    Layout()->SetWidth(3);
    Layout()->SetHeight(3);
}

// An equal text returns before Changed(), so setting the same expression again signals nothing.
void TQXReportCustomCheckbox::SetExpression(const std::string &value) {
    if (value == FExpression)
        return;
    FExpression = value;
    Changed();
}

// The report's own store wins. FDesignImageStore, filled by Assign, serves only when there is no
// report or it has no store; the result can still be null.
TQXReportImages *TQXReportCustomCheckbox::ImageStore() const {
    if (TQXCustomReport *report = Report(); report != nullptr && report->Images() != nullptr)
        return report->Images();
    return FDesignImageStore;
}

// An ID of -1, an unknown ID and a store item without a decoded picture all come back as null from
// the store, and all lead to the built-in picture.
TPixelImage *TQXReportCustomCheckbox::GetImage(bool state) const {
    const TQXReportImages *store = ImageStore();
    TPixelImage *image =
        store == nullptr ? nullptr : store->GetImageFromID(state ? FTrueImageID : FFalseImageID);
    return image != nullptr ? image : GetDefaultImage(state);
}

// Both encodings are built on the first call, whichever state is asked for, and FreeDefaultImages
// leaves them in place, so the returned reference stays valid.
const TBytes &TQXReportCustomCheckbox::DefaultImageData(bool state) {
    static const TBytes checked = MakeDefaultImageData(true);
    static const TBytes unchecked = MakeDefaultImageData(false);
    return state ? checked : unchecked;
}

TPixelImage *TQXReportCustomCheckbox::GetDefaultImage(bool state) {
    if (!gDefaultImagesLoaded[state]) {
        const TBytes &data = DefaultImageData(state);
        gDefaultImages[state] = LoadImage(data.data(), data.size());
        gDefaultImagesLoaded[state] = true;
    }
    return gDefaultImages[state].get();
}

// Clearing the flag together with the picture lets GetDefaultImage decode again; with the flag
// left set it would return null from then on. Pointers handed out earlier become invalid here.
void TQXReportCustomCheckbox::FreeDefaultImages() {
    for (int i = 0; i < 2; ++i) {
        gDefaultImages[i].reset();
        gDefaultImagesLoaded[i] = false;
    }
}

std::unique_ptr<TPixelImage> TQXReportCustomCheckbox::LoadImage(const uint8_t *data, size_t size) {
    TMemoryStream stream(TBytes(data, data + size));
    return LoadImage(&stream);
}

std::unique_ptr<TPixelImage> TQXReportCustomCheckbox::LoadImage(TStream *stream) {
    if (stream == nullptr)
        return nullptr;
    auto image = std::make_unique<TPixelImage>();
    try {
        stream->SetPosition(0);
        image->LoadFromStream(*stream);
    } catch (const Exception &) {
        return nullptr;
    }
    return image;
}

// Words are tried first, then whole numbers, then fractions: "-1" is true, "0" is false, and "0.5"
// fails as an integer but is true as a float.
bool TQXReportCustomCheckbox::TextToCheckState(const std::string &text) {
    if (SameText(text, "True"))
        return true;
    if (SameText(text, "False"))
        return false;
    int64_t whole = 0;
    if (TryStrToInt64(text, whole))
        return whole != 0;
    double value = 0;
    return TryStrToFloat(text, value) && value != 0;
}

TQXReportElement *TQXReportCustomCheckbox::PrepareObject(TQXReportElement *parent) {
    auto *copy = static_cast<TQXReportCustomCheckbox *>(TQXReportElement::PrepareObject(parent));
    if (copy == nullptr)
        return nullptr;
    // This element expands the macro, but the result goes to the copy, leaving the design
    // element's own state untouched.
    copy->FRTResult = TextToCheckState(ExpandMacro(copy->FExpression, true));
    return copy;
}

// A source of another class passes on only the base properties. FRTResult is not copied, since
// PrepareObject computes it.
void TQXReportCustomCheckbox::Assign(const TQXReportElement &source) {
    TQXReportElement::Assign(source);
    const auto *box = ElementCast<const TQXReportCustomCheckbox>(&source);
    if (box == nullptr)
        return;
    FTrueImageID = box->FTrueImageID;
    FFalseImageID = box->FFalseImageID;
    SetExpression(box->FExpression);
    // Takes the source's effective store rather than its field, so a copy of a copy still reaches
    // the design's pictures.
    FDesignImageStore = box->ImageStore();
}

// The state is part of the hash so that checked and unchecked copies differ: with both IDs at -1,
// a checked box appends "-1-11".
std::string TQXReportCustomCheckbox::CreatePropertyHash() const {
    return TQXReportElement::CreatePropertyHash() + IntToStr(FTrueImageID) +
           IntToStr(FFalseImageID) + (FRTResult ? "1" : "0");
}

void TQXReportCustomCheckbox::DoWriteLocalProperties(TQXReportStreamer &writer,
                                                     TQXReportElement *reference) {
    TQXReportElement::DoWriteLocalProperties(writer, reference);
    // Without a reference of this class there is nothing to compare with, so the expression is
    // written even when empty.
    if (const auto *ref = ElementCast<const TQXReportCustomCheckbox>(reference))
        writer.WriteStringDiff("Expression", FExpression, ref->FExpression);
    else
        writer.WriteString("Expression", FExpression);
}

void TQXReportCustomCheckbox::ReadElement(TQXReportStreamer &reader) {
    TQXReportElement::ReadElement(reader);
    // The current text is the default, so an absent key keeps it.
    SetExpression(reader.ReadString("Expression", FExpression));
}

} // namespace qx
