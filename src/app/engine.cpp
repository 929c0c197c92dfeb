/*
 * Ties the set-up and shutdown of the engine's process-wide parts to one object's lifetime.
 */
#include "app/engine.h"

#include "pdf/exporter/reportexportpdf.h"
#include "report/model/factory.h"

namespace qx {

TEngineScope::TEngineScope() {
    // Called for its effect alone; the result is dropped.
    gElementFactory();
    RegisterPDFExporter();
}

TEngineScope::~TEngineScope() {
    QXReportEngineShutdown();
}

} // namespace qx
