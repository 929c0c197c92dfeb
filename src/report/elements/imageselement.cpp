/*
 * Gives an image element its picture from one of two places: a picture it owns, or an item of the
 * report's image store. FImageID decides which, with -1 meaning the owned one. At print time
 * PrepareObject() makes the run-time copy, hands it the image store and, for an element bound to a
 * field, loads the current record's picture into that store. Setters call Changed() only when a
 * value differs.
 */
#include "report/elements/imageselement.h"

#include "report/design/streamer.h"
#include "report/elements/images.h"
#include "report/model/bands.h"
#include "report/model/report.h"
#include "report/model/reportdata.h"

namespace qx {

QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCustomImage, TQXReportElement, "Image")
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportImage, TQXReportCustomImage, nullptr)

void TQXReportCustomImage::SetImage(TPixelImage *value) {
    // reset() with the pointer already held would delete the picture and keep a dangling pointer,
    // so this test does more than save a Changed().
    if (value == FImage.get())
        return;
    FImage.reset(value);
    // Null only drops the owned picture: with FImageID 3, GetImage() still returns the picture of
    // store item 3.
    if (value != nullptr)
        FImageID = -1;
    Changed();
}

void TQXReportCustomImage::SetStretched(bool value) {
    if (value == FStretched)
        return;
    FStretched = value;
    Changed();
}

void TQXReportCustomImage::SetFieldName(const std::string &value) {
    if (value == FFieldName)
        return;
    FFieldName = value;
    Changed();
}

void TQXReportCustomImage::SetImageID(int32_t value) {
    if (value == FImageID)
        return;
    FImageID = value;
    Changed();
}

TQXReportImages *TQXReportCustomImage::ImageStore() const {
    if (TQXCustomReport *report = Report(); report != nullptr && report->Images() != nullptr)
        return report->Images();
    return FDesignImageStore;
}

TPixelImage *TQXReportCustomImage::GetImage() const {
    if (FImageID == -1)
        return FImage.get();
    TQXReportImages *store = ImageStore();
    return store == nullptr ? nullptr : store->GetImageFromID(FImageID);
}

void TQXReportCustomImage::LoadPNGFromStream(TStream &stream) {
    TQXReportImages *store = ImageStore();
    if (store == nullptr)
        ReportError("%s belongs to no report with an image store", Name());
    // The picture itself is kept because GetImage() looks it up by ID. A decoding error leaves
    // here before SetImageID(), so the element keeps its former ID.
    const int index = store->AddFromStream(stream, true);
    SetImageID(store->Images(index)->ID());
}

void TQXReportCustomImage::LoadDBData(TQXReportData *data) {
    TMemoryStream stream;
    QXReportMIMEEncodeStringToStream(data->GetFieldValue(FFieldName).AsString(), &stream);
    LoadPNGFromStream(stream);
}

TQXReportElement *TQXReportCustomImage::PrepareObject(TQXReportElement *parent) {
    auto *copy = static_cast<TQXReportCustomImage *>(TQXReportElement::PrepareObject(parent));
    if (copy == nullptr)
        return nullptr;
    // Must precede LoadDBData(): a copy outside a report tree has no other store, and the load
    // would end in an error.
    copy->FDesignImageStore = ImageStore();
    // Run-time bands carry no data source; the design band holds the record being printed.
    const TQXReportCustomBand *band = GetReportBand();
    if (!copy->FFieldName.empty() && band != nullptr && band->GetData() != nullptr)
        copy->LoadDBData(band->GetData());
    return copy;
}

void TQXReportCustomImage::Assign(const TQXReportElement &source) {
    TQXReportElement::Assign(source);
    const auto *image = ElementCast<const TQXReportCustomImage>(&source);
    if (image == nullptr)
        return;
    if (const TPixelImage *picture = image->GetImage(); picture != nullptr) {
        if (!FImage)
            FImage = std::make_unique<TPixelImage>();
        // Pixels are copied, so each element owns its picture even when the source shows one from
        // the store. The test skips copying a picture onto itself on self-assignment.
        if (picture != FImage.get())
            *FImage = *picture;
    }
    FStretched = image->FStretched;
    FFieldName = image->FFieldName;
    FImageID = image->FImageID;
    FDesignImageStore = image->ImageStore();
}

void TQXReportCustomImage::DoWriteLocalProperties(TQXReportStreamer &writer,
                                                  TQXReportElement *reference) {
    TQXReportElement::DoWriteLocalProperties(writer, reference);
    const TQXReportImages *store = ImageStore();
    // An unknown ID, an ID of -1 and a missing store all give -1. The reference's ID is looked up
    // in this same store, so the two indices compare.
    const int32_t index = store == nullptr ? -1 : store->GetIndexFromID(FImageID);
    const auto *ref = ElementCast<const TQXReportCustomImage>(reference);
    if (ref != nullptr) {
        const int32_t refIndex = store == nullptr ? -1 : store->GetIndexFromID(ref->FImageID);
        writer.WriteIntegerDiff("ImageIndex", index, refIndex);
        writer.WriteBooleanDiff("Stretched", FStretched, ref->FStretched);
        writer.WriteStringDiff("FieldName", FFieldName, ref->FFieldName);
    } else {
        writer.WriteInteger("ImageIndex", index);
        writer.WriteBoolean("Stretched", FStretched);
        writer.WriteString("FieldName", FFieldName);
    }
}

void TQXReportCustomImage::ReadElement(TQXReportStreamer &reader) {
    TQXReportElement::ReadElement(reader);
    SetImageID(reader.ReadInteger("ImageIndex", -1));
    SetStretched(reader.ReadBoolean("Stretched", FStretched));
    SetFieldName(reader.ReadString("FieldName", FFieldName));
}

} // namespace qx
