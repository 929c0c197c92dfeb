// Progress of laying a report out and writing it, for a front end that shows it. The layouter
// reports each new page, the exporter each page it has written. The handler is process-wide,
// like the engine's other singletons; none is set by default.
#pragma once

#include <functional>

namespace qx {

enum class TQXReportProgressStage { psLayout, psWrite };

struct TQXReportProgress {
    TQXReportProgressStage Stage = TQXReportProgressStage::psLayout;
    int Pass = 1;      // layout: the pass running (1 or 2)
    int PassCount = 1; // layout: 2 for a two-pass report
    int Pages = 0;     // pages laid out in this pass, or pages written so far
    int PageCount = 0; // write: the pages to write; layout: 0, not known yet
};

using TQXReportProgressEvent = std::function<void(const TQXReportProgress &)>;

TQXReportProgressEvent &gReportProgressHandler();
void NotifyReportProgress(const TQXReportProgress &progress);

} // namespace qx
