// The exporter base that every output format derives from, and the exporter registry.
#pragma once

#include "core/component.h"
#include "report/model/geometry.h"
#include "report/model/rendered.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class TQXCustomReport;
class TQXReportCustomPage;
class TQXReportElement;
class TQXReportExporter;
class TQXReportExportManager;
class TPixelImage;

// Configuration handler: may set `cancel`.
using TQXReportExporterConfigEvent =
    std::function<void(TQXReportExportManager *sender, TQXReportExporter *exporter, bool &cancel)>;

// A class reference for exporters with the class-level operations.
struct TQXReportExporterClassInfo {
    const char *ClassName;
    TQXReportExporter *(*Create)(TComponent *owner); // nullptr for abstract classes
    std::string (*Name)();
    std::string (*Description)();
    std::string (*DefaultExtension)();
    bool (*MultiFile)();
    TQXReportExporterConfigEvent (*DefaultConfig)();
};
using TQXReportExporterClass = const TQXReportExporterClassInfo *;

class TQXReportExporter : public TComponent {
public:
    explicit TQXReportExporter(TComponent *owner) : TComponent(owner) {}
    ~TQXReportExporter() override;
    std::string ClassName() const override { return "TQXReportExporter"; }
    virtual TQXReportExporterClass ClassType() const = 0;

    bool AutoRun() const { return FAutoRun; }
    void SetAutoRun(bool value) { FAutoRun = value; }
    const std::string &BaseFileName() const { return FBaseFileName; }
    virtual void SetBaseFileName(const std::string &value);
    TQXCustomReport *Report() const { return FReport; }
    void SetReport(TQXCustomReport *value);
    // Does nothing here; single-file exporters take their file name from it.
    virtual void SetFileName(const std::string &) {}

    // Runs the report first when AutoRun is set and nothing is prepared; exports when there
    // is at least one run-time page.
    void Execute();

    // Page by page: while the report runs, each finished page of the last pass is handed over
    // and freed afterwards. BeginPages comes before the first page, EndPages after the last;
    // AbortPages instead of EndPages when the run fails. Exporters that take pages this way
    // answer true to ExportsPagewise.
    virtual bool ExportsPagewise() const { return false; }
    virtual void BeginPages() {}
    virtual void ExportPage(TQXReportCustomPage &) {}
    virtual void EndPages() {}
    virtual void AbortPages() {}
    // Draws a picture made for an element the exporter cannot draw itself; nothing here.
    virtual void RenderImage(const TQXReportRect &rect, TPixelImage &image);
    // Through the factory's element-exporter callback, else its image render callback.
    void RenderUnknownElement(const TQXReportPoint &offset, TQXReportElement *element, int dpi);

    // Class-level defaults for descendants' class infos.
    static std::string DefaultDescription() { return ""; }
    static std::string DefaultDefaultExtension() { return ""; }
    static bool DefaultMultiFile() { return false; }
    static TQXReportExporterConfigEvent NoDefaultConfig() { return nullptr; }
    // Registers the class with ReportExportManager().
    static void RegisterExporter(TQXReportExporterClass cls);

protected:
    virtual void DoExecute(const TQXReportRTPages &pages) = 0;
    void Notification(TComponent *component, TOperation operation) override;

private:
    bool FAutoRun = false;
    std::string FBaseFileName;
    TQXCustomReport *FReport = nullptr;
};

// The list of exporter kinds.
class TQXReportExportManager : public TComponent {
public:
    explicit TQXReportExportManager(TComponent *owner) : TComponent(owner) {}
    std::string ClassName() const override { return "TQXReportExportManager"; }

    // EReportError "Attempt to register empty exporter" / "Attempt to register duplicate
    // exporter: \"%s\"".
    void RegisterExport(TQXReportExporterClass cls);
    void UnregisterExport(TQXReportExporterClass cls);
    // Both search from the last entry backwards; -1 when absent.
    int IndexOfExporter(const std::string &name) const;
    int IndexOfExporter(TQXReportExporterClass cls) const;
    int ExporterCount() const { return int(FExporters.size()); }
    TQXReportExporterClass Exporter(int index) const; // EListError outside the range
    void Clear() { FExporters.clear(); }
    // Replaces the configuration handler of a registered class.
    void SetExporterConfigHandler(TQXReportExporterClass cls, TQXReportExporterConfigEvent handler);
    TQXReportExporterConfigEvent ExporterConfigHandler(TQXReportExporterClass cls) const;
    // The entry's handler, else the class's DefaultConfig, else OnConfigCallback; the result
    // is the negated cancel flag (true without handler).
    bool ConfigExporter(TQXReportExporter *exporter);

    TQXReportExporterConfigEvent OnConfigCallback;

private:
    struct TQXReportExportReg {
        TQXReportExporterClass ExporterClass;
        TQXReportExporterConfigEvent ConfigHandler;
    };
    std::vector<TQXReportExportReg> FExporters;
};

// The process-wide registry (created on first use, freed by QXReportEngineShutdown).
TQXReportExportManager *ReportExportManager();
void FreeReportExportManager();

} // namespace qx
