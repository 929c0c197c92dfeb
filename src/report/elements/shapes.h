// Geometric shapes: ellipse, circle, line, square, triangle and rounded rectangle.
#pragma once

#include "report/model/element.h"

#include <cstdint>
#include <string>

namespace qx {

// The numeric values go into CreatePropertyHash(), so inserting a type in the middle changes the
// hashes of those after it. A new type also needs an entry in QXReportShapeTypeNames, by which it
// is streamed.
enum class TQXReportShapeType { stEllipse, stCircle, stLine, stSquare, stTriangle, stRoundedRect };
// Compass directions clockwise in steps of 45 degrees, numbered from 0: orEast is 2, that is 90
// degrees from north.
enum class TQXReportOrientation {
    orNorth,
    orNorthEast,
    orEast,
    orSouthEast,
    orSouth,
    orSouthWest,
    orWest,
    orNorthWest
};

// Names under which shape types are streamed; after renaming one, a design stored with the old
// name no longer matches this table.
inline constexpr TEnumName<TQXReportShapeType> QXReportShapeTypeNames[] = {
    {TQXReportShapeType::stEllipse, "stEllipse"},
    {TQXReportShapeType::stCircle, "stCircle"},
    {TQXReportShapeType::stLine, "stLine"},
    {TQXReportShapeType::stSquare, "stSquare"},
    {TQXReportShapeType::stTriangle, "stTriangle"},
    {TQXReportShapeType::stRoundedRect, "stRoundedRect"}};
inline constexpr TEnumName<TQXReportOrientation> QXReportOrientationNames[] = {
    {TQXReportOrientation::orNorth, "orNorth"}, {TQXReportOrientation::orNorthEast, "orNorthEast"},
    {TQXReportOrientation::orEast, "orEast"},   {TQXReportOrientation::orSouthEast, "orSouthEast"},
    {TQXReportOrientation::orSouth, "orSouth"}, {TQXReportOrientation::orSouthWest, "orSouthWest"},
    {TQXReportOrientation::orWest, "orWest"},   {TQXReportOrientation::orNorthWest, "orNorthWest"}};

// A shape's own state is its four private fields. A new property has to be added to Assign(),
// CreatePropertyHash(), DoWriteLocalProperties() and ReadElement() alike, or copies, hashes or
// stored designs miss it.
class TQXReportCustomShape : public TQXReportElement {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomShape)
public:
    explicit TQXReportCustomShape(TComponent *owner) : TQXReportElement(owner) {}

    TQXReportColor Color() const { return FColor; }
    void SetColor(TQXReportColor value);
    TQXReportShapeType ShapeType() const { return FShapeType; }
    void SetShapeType(TQXReportShapeType value);
    // Used by lines and triangles.
    TQXReportOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TQXReportOrientation value);
    // Millimetres; used by rounded rectangles.
    float CornerRadius() const { return FCornerRadius; }
    void SetCornerRadius(float value);

    // Stretches the run-time shape to its design height (with smMaxHeight: to the band's bottom).
    void RecalcLayout() override;
    void Assign(const TQXReportElement &source) override;
    // The element hash, then "-type-orientation-colour-radius" (radius as "000.###").
    std::string CreatePropertyHash() const override;
    void ReadElement(TQXReportStreamer &reader) override;

protected:
    // `reference` may be null or an element of another class; the shape's whole state is then
    // written.
    void DoWriteLocalProperties(TQXReportStreamer &writer, TQXReportElement *reference) override;

private:
    TQXReportColor FColor = clBlack;
    TQXReportShapeType FShapeType = TQXReportShapeType::stEllipse;
    TQXReportOrientation FOrientation = TQXReportOrientation::orNorth;
    // Kept whatever the shape type is, so changing the type and back does not lose it.
    float FCornerRadius = 5.0f;
};

// The published shape (element type "Shape").
class TQXReportShape : public TQXReportCustomShape {
    QX_REPORT_ELEMENT_CLASS(TQXReportShape)
public:
    explicit TQXReportShape(TComponent *owner) : TQXReportCustomShape(owner) {}
};

} // namespace qx
