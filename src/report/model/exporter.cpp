/*
 * Runs an exporter over the prepared pages of a report and keeps the registry of exporter classes.
 * Execute() hands the run-time pages to the descendant's DoExecute(). For an element the
 * descendant cannot draw, RenderUnknownElement() asks the element factory for a callback and may
 * end in the descendant's RenderImage(). The registry rejects duplicates by name but finds
 * configuration handlers by class pointer.
 */
#include "report/model/exporter.h"

#include "core/image.h"
#include "core/strutils.h"
#include "core/sysutils.h"
#include "report/model/factory.h"
#include "report/model/report.h"

#include <cmath>

namespace qx {

TQXReportExporter::~TQXReportExporter() = default;

void TQXReportExporter::SetBaseFileName(const std::string &value) {
    if (value != FBaseFileName)
        FBaseFileName = value;
}

// FreeNotification() makes a dying report reach Notification(), which resets FReport before it can
// dangle. The report is not owned here.
void TQXReportExporter::SetReport(TQXCustomReport *value) {
    FReport = value;
    if (value != nullptr)
        FreeNotification(value);
}

void TQXReportExporter::Notification(TComponent *component, TOperation operation) {
    TComponent::Notification(component, operation);
    // The cast brings both sides to the same base type. The pointer is compared, so the removal of
    // some other component leaves FReport alone.
    if (operation == TOperation::opRemove && FReport != nullptr &&
        component == static_cast<TComponent *>(FReport))
        FReport = nullptr;
}

void TQXReportExporter::Execute() {
    if (FReport == nullptr)
        return;
    if (FReport->RTObjects().empty() && FAutoRun)
        FReport->RunReport();
    // The pages are fetched again because RunReport() may just have filled them. If there are
    // still none, DoExecute() is not called.
    if (!FReport->RTObjects().empty())
        DoExecute(FReport->RTObjects());
}

void TQXReportExporter::RenderImage(const TQXReportRect &, TPixelImage &) {}

void TQXReportExporter::RenderUnknownElement(const TQXReportPoint &offset,
                                             TQXReportElement *element, int dpi) {
    const TQXReportCustomLayout *layout = EffectiveLayout(element);
    TQXReportElementFactory *factory = gElementFactory();
    // A callback registered for this exact pair of exporter and element class draws the element
    // itself, so no image is made.
    if (const TQXReportElementExportProc *proc =
            factory->FindRenderer(ClassType(), element->ClassType())) {
        (*proc)(offset, element, this, dpi);
        return;
    }
    const TQXReportImageRenderProc *render = factory->FindImageRenderer(element->ClassType());
    if (render == nullptr)
        return;
    // Layout sizes are in millimeters: at 25.4 mm to the inch, 50.8 mm at 96 dpi gives 192 pixels.
    const int width = int(RoundHalfEven(double(layout->Width()) * dpi / cMMperInch));
    const int height = int(RoundHalfEven(double(layout->Height()) * dpi / cMMperInch));
    TPixelImage image(width, height);
    (*render)(element, &image);
    // The rectangle stays in layout units, not pixels, and the band offset moves its position but
    // not its size.
    RenderImage(TQXReportRect{layout->Top() + offset.Top, layout->Left() + offset.Left,
                              layout->Width(), layout->Height()},
                image);
}

void TQXReportExporter::RegisterExporter(TQXReportExporterClass cls) {
    ReportExportManager()->RegisterExport(cls);
}

// ---- export manager

void TQXReportExportManager::RegisterExport(TQXReportExporterClass cls) {
    // This test has to come first, since cls->Name() below dereferences the class.
    if (cls == nullptr)
        ReportError("Attempt to register empty exporter");
    const std::string name = cls->Name();
    if (IndexOfExporter(name) >= 0)
        ReportError("Attempt to register duplicate exporter: \"%s\"", name);
    // The empty handler lets ConfigExporter() fall through to the class default.
    FExporters.push_back({cls, nullptr});
}

void TQXReportExportManager::UnregisterExport(TQXReportExporterClass cls) {
    const int index = IndexOfExporter(cls);
    if (index >= 0)
        FExporters.erase(FExporters.begin() + index);
}

int TQXReportExportManager::IndexOfExporter(const std::string &name) const {
    for (int i = ExporterCount() - 1; i >= 0; --i)
        if (SameText(FExporters[size_t(i)].ExporterClass->Name(), name))
            return i;
    return -1;
}

int TQXReportExportManager::IndexOfExporter(TQXReportExporterClass cls) const {
    for (int i = ExporterCount() - 1; i >= 0; --i)
        if (FExporters[size_t(i)].ExporterClass == cls)
            return i;
    return -1;
}

TQXReportExporterClass TQXReportExportManager::Exporter(int index) const {
    CheckListIndex(index, ExporterCount());
    return FExporters[size_t(index)].ExporterClass;
}

void TQXReportExportManager::SetExporterConfigHandler(TQXReportExporterClass cls,
                                                      TQXReportExporterConfigEvent handler) {
    // An unregistered class is passed over silently and the handler is dropped.
    const int index = IndexOfExporter(cls);
    if (index >= 0)
        FExporters[size_t(index)].ConfigHandler = std::move(handler);
}

TQXReportExporterConfigEvent
TQXReportExportManager::ExporterConfigHandler(TQXReportExporterClass cls) const {
    const int index = IndexOfExporter(cls);
    return index < 0 ? nullptr : FExporters[size_t(index)].ConfigHandler;
}

bool TQXReportExportManager::ConfigExporter(TQXReportExporter *exporter) {
    TQXReportExporterClass cls = exporter->ClassType();
    TQXReportExporterConfigEvent handler = ExporterConfigHandler(cls);
    // DefaultConfig is a function that returns a handler, and that handler may be empty too, hence
    // the further test before OnConfigCallback is used.
    if (!handler && cls->DefaultConfig != nullptr)
        handler = cls->DefaultConfig();
    if (!handler)
        handler = OnConfigCallback;
    bool cancel = false;
    if (handler)
        handler(this, exporter, cancel);
    return !cancel;
}

namespace {
std::unique_ptr<TQXReportExportManager> &ExportManagerInstance() {
    static std::unique_ptr<TQXReportExportManager> instance;
    return instance;
}
} // namespace

TQXReportExportManager *ReportExportManager() {
    auto &instance = ExportManagerInstance();
    if (!instance)
        instance = std::make_unique<TQXReportExportManager>(nullptr);
    return instance.get();
}

// Pointers obtained from ReportExportManager() are invalid afterwards. The next call creates an
// empty registry, so exporters have to be registered again.
void FreeReportExportManager() {
    ExportManagerInstance().reset();
}

} // namespace qx
