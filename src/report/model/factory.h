// The element factory: element kinds registered by type name, created while a design is read,
// plus the engine's process-wide singletons.
#pragma once

#include "report/model/element.h"
#include "report/model/geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class TQXReportExporter;
struct TQXReportExporterClassInfo;
using TQXReportExporterClass = const TQXReportExporterClassInfo *;
class TPixelImage;

// Draws an element into a pixel image.
using TQXReportImageRenderProc = std::function<void(TQXReportElement *element, TPixelImage *image)>;
// Draws an element with a given exporter at the band offset.
using TQXReportElementExportProc = std::function<void(
    const TQXReportPoint &offset, TQXReportElement *element, TQXReportExporter *exporter, int dpi)>;

// One registered element kind.
class TQXReportClassMapping {
public:
    TQXReportClassMapping(std::string name, TQXReportElementClass cls, bool standard)
        : FMappingName(std::move(name)), FReportElementClass(cls), FStandard(standard) {}

    const std::string &MappingName() const { return FMappingName; }
    TQXReportElementClass ReportElementClass() const { return FReportElementClass; }
    bool Standard() const { return FStandard; }
    void SetStandard(bool value) { FStandard = value; }

    const TQXReportImageRenderProc &ImageRenderer() const { return FImageRenderer; }
    void SetImageRenderer(TQXReportImageRenderProc value) { FImageRenderer = std::move(value); }
    // Adds (or replaces) the element-exporter callback for one exporter class.
    void AddRenderer(TQXReportExporterClass exporterClass, TQXReportElementExportProc proc);
    const TQXReportElementExportProc *FindRenderer(TQXReportExporterClass exporterClass) const;

private:
    struct TRenderer {
        TQXReportExporterClass ExporterClass;
        TQXReportElementExportProc Proc;
    };
    std::string FMappingName;
    TQXReportElementClass FReportElementClass;
    bool FStandard;
    TQXReportImageRenderProc FImageRenderer;
    std::vector<TRenderer> FRenderers;
};

class TQXReportElementFactory {
public:
    // nullptr when the name is already registered (ignoring case).
    TQXReportClassMapping *RegisterClass(const std::string &elementName, TQXReportElementClass cls);
    void RemoveClass(const std::string &elementName);
    // Both search from the last entry backwards; -1 when absent.
    int IndexOfElementName(const std::string &name) const;
    int IndexOfElementClass(TQXReportElementClass cls) const;
    // EReportError "Unable to find registered report element <%s>." for an unknown name.
    TQXReportElement *CreateInstance(const std::string &elementName, TComponent *owner) const;

    const TQXReportElementExportProc *FindRenderer(TQXReportExporterClass exporterClass,
                                                   TQXReportElementClass elementClass) const;
    const TQXReportImageRenderProc *FindImageRenderer(TQXReportElementClass elementClass) const;

    // The default band class of a band type; nullptr for btUnknown.
    // EReportError "Unknown band type : %d" for a value outside the enumeration.
    static TQXReportElementClass GetDefaultBandType(TQXReportBandType bandType);

    int Count() const { return int(FMappings.size()); }
    TQXReportClassMapping *Mappings(int index) const; // EListError outside the range
    void Clear() { FMappings.clear(); }

private:
    std::vector<std::unique_ptr<TQXReportClassMapping>> FMappings;
};

// The process-wide factory, created and filled with the 17 standard kinds on first use.
TQXReportElementFactory *gElementFactory();
// Adds the standard element kinds, in their documented order, to a factory.
void RegisterStandardElements(TQXReportElementFactory &factory);

// Frees the paper manager, the element factory and the export manager; the next use creates
// them again.
void QXReportEngineShutdown();

} // namespace qx
