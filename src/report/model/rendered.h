// The prepared report: run-time pages holding run-time bands and elements at final positions.
#pragma once

#include "report/model/geometry.h"

#include <memory>
#include <vector>

namespace qx {

class TQXReportCustomPage;
class TQXReportCustomBand;
class TQXReportElement;

// The owning, ordered list of run-time pages (page 1 first).
using TQXReportRTPages = std::vector<std::unique_ptr<TQXReportCustomPage>>;

// The run-time layout of an element, or its design layout when it has none.
const TQXReportCustomLayout *EffectiveLayout(const TQXReportElement *element);
// The top-left corner of a run-time band on the paper.
TQXReportPoint BandOffset(const TQXReportCustomBand *band);
// The absolute rectangle of a run-time element placed at `offset` (its band's corner).
TQXReportRect AbsoluteRect(const TQXReportPoint &offset, const TQXReportElement *element);

} // namespace qx
