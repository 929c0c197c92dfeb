/*
 * Keeps one process-wide progress handler, created on first use, and drops notifications while it
 * is empty.
 */
#include "report/model/progress.h"

namespace qx {

TQXReportProgressEvent &gReportProgressHandler() {
    static TQXReportProgressEvent handler;
    return handler;
}

void NotifyReportProgress(const TQXReportProgress &progress) {
    if (const TQXReportProgressEvent &handler = gReportProgressHandler())
        handler(progress);
}

} // namespace qx
