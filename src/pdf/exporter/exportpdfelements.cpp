// Drawing of the element kinds the PDF exporter knows: memos (with their fonts), shapes,
// images and check boxes, and pictures of unknown kinds.
#include "pdf/exporter/reportexportpdf.h"

#include "core/image.h"
#include "fonts/fontcache.h"
#include "report/elements/checkbox.h"
#include "report/elements/imageselement.h"
#include "report/elements/shapes.h"
#include "report/memo/memo.h"
#include "report/model/bands.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace qx {

namespace {

// Corners of a triangle inside its box: x left / centre / right, y top / middle / bottom.
enum TXPos { xL, xC, xR };
enum TYPos { yT, yM, yB };
struct TTriangleCorner {
    TXPos X;
    TYPos Y;
};
using TTriangle = TTriangleCorner[3];

// One row per orientation, in ordinal order: north, north-east, east, south-east, south,
// south-west, west, north-west.
constexpr TTriangle cTriangles[] = {
    {{xC, yT}, {xL, yB}, {xR, yB}}, {{xR, yT}, {xL, yM}, {xC, yB}}, {{xL, yT}, {xR, yM}, {xL, yB}},
    {{xC, yT}, {xL, yM}, {xR, yB}}, {{xL, yT}, {xR, yT}, {xC, yB}}, {{xC, yT}, {xR, yM}, {xL, yB}},
    {{xR, yT}, {xL, yM}, {xR, yB}}, {{xL, yT}, {xR, yM}, {xC, yB}},
};

// `pos` is the lower-left corner of the box and y grows downwards, so the top edge is at pos.Y -
// height. With pos (10, 50), width 20 and height 30, the corner {xC, yT} gives (20, 20) and {xL,
// yB} gives (10, 50). Each switch covers its whole enum, so both coordinates are set for every
// table entry.
TPDFCoord CornerPoint(const TTriangleCorner &corner, TPDFCoord pos, float width, float height) {
    TPDFCoord p;
    switch (corner.X) {
    case xL:
        p.X = pos.X;
        break;
    case xC:
        p.X = pos.X + width / 2;
        break;
    case xR:
        p.X = pos.X + width;
        break;
    }
    switch (corner.Y) {
    case yT:
        p.Y = pos.Y - height;
        break;
    case yM:
        p.Y = pos.Y - height / 2;
        break;
    case yB:
        p.Y = pos.Y;
        break;
    }
    return p;
}

// The square of side min(width, height) centred across the longer side of the box.
TPDFCoord SquareCorner(TPDFCoord pos, float width, float height) {
    // The result is again a lower-left corner. A box 30 wide and 10 high moves x right by 10. A
    // box 10 wide and 30 high with its bottom at y 30 moves y up to 20, so the square spans 10 to
    // 20.
    if (width > height)
        return {pos.X + (width - height) / 2, pos.Y};
    if (height > width)
        return {pos.X, pos.Y - (height - width) / 2};
    return pos;
}

// Plain blocks, by far the most common, are told apart without walking the class tree.
const TQXHTTPTextBlock *AsLink(const TQXTextBlock &block) {
    // The exact type comparison answers for plain blocks at once; blocks of other classes go
    // through the cast, which gives null when they are not links.
    if (typeid(block) == typeid(TQXTextBlock))
        return nullptr;
    return dynamic_cast<const TQXHTTPTextBlock *>(&block);
}

// Lower-left corner of an element in report coordinates.
TPDFCoord LowerLeft(const TQXReportRect &rect) {
    return {rect.Left, rect.Bottom()};
}

} // namespace

// Fonts already in the document are matched by exact name first, so repeated blocks reuse one
// definition. A missing font is added from the standard set or else from the font cache.
int TQXReportExportPDF::FindFontIndex(TPDFDocument &document, const std::string &name) {
    TPDFFontDefs &fonts = document.Fonts();
    for (int i = 0; i < fonts.Count(); ++i)
        if (fonts.Font(i).Name == name)
            return i;
    // Standard names are settled before the cache is asked, so they need no font file.
    if (TPDFDocument::IsStandardPDFFont(name))
        return document.AddFont(name);
    TQXFontCacheItem *item = gTTFontCache().Find(name);
    // A font found nowhere ends the rendering with an exception; no substitute is chosen.
    if (item == nullptr)
        throw Exception(Format("qxreport: Could not find the font <%s> in the font cache.", name));
    return document.AddFont(item->FileName(), name);
}

// The frame is drawn first so that the text lies on top of it. Block positions are relative to the
// memo, hence the offsets x0 and y0.
void TQXReportExportPDF::RenderMemo(TPDFPage *page, TQXReportCustomBand *band,
                                    TQXReportCustomMemo *memo) {
    const TQXReportRect rect = AbsoluteRect(BandOffset(band), memo);
    RenderFrame(page, band, *memo->Frame(), LowerLeft(rect), rect.Width, rect.Height);
    const float x0 = rect.Left, y0 = rect.Top;
    const TQXTextBlockList &blocks = memo->TextBlockList();
    for (int i = 0; i < blocks.Count(); ++i) {
        const TQXTextBlock &block = *blocks.Items(i);
        // The font name may change from block to block, but the size comes from the memo and is
        // the same for all of them.
        page->SetFont(FindFontIndex(*FDocument, block.FontName), memo->Font()->Size());
        const float x = x0 + block.Pos.Left;
        // The baseline is the bottom edge of the block: memo top 100, block top 5 and height 12
        // give 117.
        const float baseline = y0 + block.Pos.Top + block.Height;
        if (block.BGColor != clNone) {
            page->SetColor(block.BGColor, false);
            // The background reaches one Descender beyond the block at both ends. With baseline
            // 117, height 12 and Descender 3, its bottom is at 120 and its height is 18, so it
            // runs from 102 to 120 around a block spanning 105 to 117.
            page->DrawRect(x, baseline + block.Descender, block.Width,
                           block.Height + 2 * block.Descender, 1, true, false, 0);
        }
        // Text is painted with the fill colour, which the background may just have changed, so it
        // has to be set again before each block is written.
        page->SetColor(block.FGColor, false);
        page->WriteText(x, baseline, block.Text, 0, false, false);
        if (const auto *link = AsLink(block))
            page->AddExternalLink(x, baseline, block.Width, block.Height, link->URL, false);
    }
}

void TQXReportExportPDF::RenderShape(TPDFPage *page, TQXReportCustomBand *band,
                                     TQXReportCustomShape *shape) {
    // Colours stay in force on a page until they are set again; starting from black keeps those of
    // the previous element from carrying over.
    page->SetColor(clBlack, true);
    page->SetColor(clBlack, false);
    const TQXReportRect rect = AbsoluteRect(BandOffset(band), shape);
    RenderFrame(page, band, *shape->Frame(), LowerLeft(rect), rect.Width, rect.Height);
    const TQXReportColor color = shape->Color();
    // A shape without a colour, or in the colour of its frame's background, would not be visible,
    // so only the frame is drawn.
    if (color == clNone || color == shape->Frame()->BackgroundColor())
        return;
    page->SetColor(color, true);
    page->SetColor(color, false);
    RenderShape(page, shape, LowerLeft(rect), rect.Width, rect.Height);
}

// Draws outlines in the stroke colour the caller has set. `pos` is the lower-left corner, so y -
// height is the top edge.
void TQXReportExportPDF::RenderShape(TPDFPage *page, TQXReportCustomShape *shape, TPDFCoord pos,
                                     float width, float height) {
    const float x = pos.X, y = pos.Y;
    const float side = std::min(width, height);
    switch (shape->ShapeType()) {
    case TQXReportShapeType::stEllipse:
        page->DrawEllipse(x, y, width, height, 1, false, true, 0);
        break;
    case TQXReportShapeType::stCircle:
        page->DrawEllipse(SquareCorner(pos, width, height), side, side, 1, false, true, 0);
        break;
    case TQXReportShapeType::stSquare:
        page->DrawRect(SquareCorner(pos, width, height), side, side, 1, false, true, 0);
        break;
    case TQXReportShapeType::stLine:
        // A line has no direction, so opposite orientations share a case: north-east and
        // south-west both join the top right corner to the bottom left one.
        switch (shape->Orientation()) {
        case TQXReportOrientation::orNorth:
        case TQXReportOrientation::orSouth:
            page->DrawLine(x + width / 2, y - height, x + width / 2, y, 1, true);
            break;
        case TQXReportOrientation::orEast:
        case TQXReportOrientation::orWest:
            page->DrawLine(x, y - height / 2, x + width, y - height / 2, 1, true);
            break;
        case TQXReportOrientation::orNorthEast:
        case TQXReportOrientation::orSouthWest:
            page->DrawLine(x + width, y - height, x, y, 1, true);
            break;
        case TQXReportOrientation::orSouthEast:
        case TQXReportOrientation::orNorthWest:
            page->DrawLine(x, y - height, x + width, y, 1, true);
            break;
        }
        break;
    case TQXReportShapeType::stTriangle: {
        // The orientation's ordinal picks the row, so the enum and the table must keep the same
        // order. For the first row, a box 20 by 10 with pos (0, 10) gives the corners (10, 0), (0,
        // 10) and (20, 10).
        const TTriangle &corners = cTriangles[int(shape->Orientation())];
        // The modulo closes the outline: the third line runs from corner 2 back to corner 0.
        for (int i = 0; i < 3; ++i)
            page->DrawLine(CornerPoint(corners[i], pos, width, height),
                           CornerPoint(corners[(i + 1) % 3], pos, width, height), 1, true);
        break;
    }
    case TQXReportShapeType::stRoundedRect:
        break;
    }
}

int TQXReportExportPDF::FindOrAddImage(const TPixelImage &picture) {
    TPDFImages &images = FDocument->Images();
    // Equal pictures share one entry, so a logo repeated on many pages is added to the document
    // once.
    const int index = images.IndexOfEqual(&picture);
    if (index >= 0)
        return index;
    // The entry keeps its own copy: the document may be saved after the report (or the
    // process-wide check box pictures) are gone.
    TPDFImageItem &item = images.AddImageItem();
    item.SetImage(new TPixelImage(picture));
    // Nothing here keeps a pointer to the copy, so the item has to be its owner.
    item.OwnsImage = true;
    // This relies on the new item being the last in the list.
    return images.Count() - 1;
}

void TQXReportExportPDF::RenderImage(TPDFPage *page, TQXReportCustomBand *band,
                                     TQXReportCustomImage *image) {
    const TQXReportRect rect = AbsoluteRect(BandOffset(band), image);
    RenderFrame(page, band, *image->Frame(), LowerLeft(rect), rect.Width, rect.Height);
    TPixelImage *picture = image->GetImage();
    // Without a picture the element still shows its frame, drawn above.
    if (picture == nullptr)
        return;
    const int index = FindOrAddImage(*picture);
    // Unless stretched, the picture's pixel counts serve as its drawn size, whatever the size of
    // the element; it stays anchored at the lower-left corner.
    float width = float(picture->Width()), height = float(picture->Height());
    // Stretching fills the element exactly, without keeping the picture's proportions.
    if (image->Stretched()) {
        width = rect.Width;
        height = rect.Height;
        // On a page measured in pixels the size is rounded to whole units, so a width of 99.6
        // becomes 100. Unstretched sizes are whole already.
        if (page->UnitOfMeasure() == TPDFUnitOfMeasure::uomPixels) {
            width = std::round(width);
            height = std::round(height);
        }
    }
    page->DrawImage(LowerLeft(rect), width, height, index, 0);
}

// Check boxes get no frame here, and their picture is always scaled to the element. Boxes in the
// same state share one image entry when their pictures are equal.
void TQXReportExportPDF::RenderCheckbox(TPDFPage *page, TQXReportCustomBand *band,
                                        TQXReportCustomCheckbox *checkbox) {
    TPixelImage *picture = checkbox->GetRTImage();
    if (picture == nullptr)
        return;
    const TQXReportRect rect = AbsoluteRect(BandOffset(band), checkbox);
    page->DrawImage(LowerLeft(rect), rect.Width, rect.Height, FindOrAddImage(*picture), 0);
}

void TQXReportExportPDF::RenderImage(const TQXReportRect &rect, TPixelImage &image) {
    // Without a document or a current page there is nothing to draw on, and FindOrAddImage needs
    // the document, so the call is ignored.
    if (!FDocument || FCurrentPage == nullptr)
        return;
    FCurrentPage->DrawImage(rect.Left, rect.Top, rect.Width, rect.Height, FindOrAddImage(image), 0);
}

} // namespace qx
