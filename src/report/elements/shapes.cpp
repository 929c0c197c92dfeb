/*
 * Keeps the settings of a shape element and carries them through change, copy, hash and stream; no
 * drawing happens here. Setters ignore an equal value and otherwise store it and call Changed().
 * ReadElement() goes through those setters, while Assign() writes the fields directly. Shape type
 * and orientation are streamed by name, so stored designs do not depend on the enumerators'
 * numbers.
 */
#include "report/elements/shapes.h"

#include "core/sysutils.h"
#include "report/design/streamer.h"

#include <cmath>

namespace qx {

QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCustomShape, TQXReportElement, "Shape")
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportShape, TQXReportCustomShape, nullptr)

void TQXReportCustomShape::SetColor(TQXReportColor value) {
    if (value == FColor)
        return;
    FColor = value;
    Changed();
}

void TQXReportCustomShape::SetShapeType(TQXReportShapeType value) {
    if (value == FShapeType)
        return;
    FShapeType = value;
    Changed();
}

void TQXReportCustomShape::SetOrientation(TQXReportOrientation value) {
    if (value == FOrientation)
        return;
    FOrientation = value;
    Changed();
}

void TQXReportCustomShape::SetCornerRadius(float value) {
    // NaN differs from every value, itself included, so a NaN radius is stored and reported
    // through Changed() at each call.
    if (value == FCornerRadius && !std::isnan(value))
        return;
    FCornerRadius = value;
    Changed();
}

void TQXReportCustomShape::RecalcLayout() {
    if (StretchMode() != TQXReportStretchMode::smDontStretch)
        ApplyStretchMode(Layout()->Height());
}

void TQXReportCustomShape::Assign(const TQXReportElement &source) {
    TQXReportElement::Assign(source);
    const auto *shape = ElementCast<const TQXReportCustomShape>(&source);
    if (shape == nullptr)
        return;
    FOrientation = shape->FOrientation;
    FCornerRadius = shape->FCornerRadius;
    FShapeType = shape->FShapeType;
    FColor = shape->FColor;
}

std::string TQXReportCustomShape::CreatePropertyHash() const {
    // For a rounded rectangle (5) facing north (0) with colour 255 and radius 2.5 the suffix is
    // "-5-0-255-002.5". Radii count to three decimals: 2.5 and 2.5001 give the same hash.
    return TQXReportElement::CreatePropertyHash() + "-" + std::to_string(int(FShapeType)) + "-" +
           std::to_string(int(FOrientation)) + "-" + std::to_string(FColor) + "-" +
           FormatFloat("000.###", FCornerRadius);
}

void TQXReportCustomShape::DoWriteLocalProperties(TQXReportStreamer &writer,
                                                  TQXReportElement *reference) {
    TQXReportElement::DoWriteLocalProperties(writer, reference);
    const auto *ref = ElementCast<const TQXReportCustomShape>(reference);
    // Without a reference of a shape class the enums are always written, with one only when they
    // differ from it.
    if (ref == nullptr || ref->FShapeType != FShapeType)
        WriteEnum(writer, "ShapeType", FShapeType, QXReportShapeTypeNames);
    if (ref == nullptr || ref->FOrientation != FOrientation)
        WriteEnum(writer, "Orientation", FOrientation, QXReportOrientationNames);
    if (ref != nullptr) {
        writer.WriteFloatDiff("CornerRadius", FCornerRadius, ref->FCornerRadius);
        writer.WriteQWordDiff("Color", FColor, ref->FColor);
    } else {
        writer.WriteFloat("CornerRadius", FCornerRadius);
        writer.WriteQWord("Color", FColor);
    }
}

void TQXReportCustomShape::ReadElement(TQXReportStreamer &reader) {
    TQXReportElement::ReadElement(reader);
    // The present value is passed as default, so a property absent from the stream keeps it and
    // causes no Changed().
    SetShapeType(ReadEnum(reader, "ShapeType", FShapeType, QXReportShapeTypeNames, Name()));
    SetOrientation(ReadEnum(reader, "Orientation", FOrientation, QXReportOrientationNames, Name()));
    SetCornerRadius(float(reader.ReadFloat("CornerRadius", FCornerRadius)));
    SetColor(QWordToReportColor(reader.ReadQWord("Color", FColor)));
}

} // namespace qx
