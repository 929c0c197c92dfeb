/*
 * Finds positions on the paper from an element's run-time layout, falling back to its design
 * layout.
 */
#include "report/model/rendered.h"

#include "report/model/bands.h"
#include "report/model/element.h"

namespace qx {

const TQXReportCustomLayout *EffectiveLayout(const TQXReportElement *element) {
    return element->RTLayout() != nullptr ? element->RTLayout() : element->Layout();
}

TQXReportPoint BandOffset(const TQXReportCustomBand *band) {
    const TQXReportCustomLayout *layout = EffectiveLayout(band);
    return TQXReportPoint{layout->Top(), layout->Left()};
}

TQXReportRect AbsoluteRect(const TQXReportPoint &offset, const TQXReportElement *element) {
    const TQXReportCustomLayout *layout = EffectiveLayout(element);
    // A band corner at top 100 and an element top of 5 give an absolute top of 105.
    return TQXReportRect{offset.Top + layout->Top(), offset.Left + layout->Left(), layout->Width(),
                         layout->Height()};
}

} // namespace qx
