/*
 * Maps element type names to classes, creates elements from those names and finds the callbacks
 * that draw them. A mapping ties together a name, a class, an optional image renderer and a list
 * of renderers per exporter class. Exporters look up FindRenderer() first and FindImageRenderer()
 * second, both by element class, while CreateInstance() goes by name. The process-wide factory and
 * paper manager are also held here, and QXReportEngineShutdown() releases them together with the
 * exporter registry.
 */
#include "report/model/factory.h"

#include "core/strutils.h"
#include "report/elements/checkbox.h"
#include "report/elements/imageselement.h"
#include "report/elements/shapes.h"
#include "report/memo/memo.h"
#include "report/model/bands.h"
#include "report/model/exporter.h"
#include "report/model/page.h"

#include <algorithm>

namespace qx {

void TQXReportClassMapping::AddRenderer(TQXReportExporterClass exporterClass,
                                        TQXReportElementExportProc proc) {
    // One entry is kept per exporter class. Storing an empty callback therefore switches a
    // renderer off, because FindRenderer() skips empty ones.
    for (auto &r : FRenderers)
        if (r.ExporterClass == exporterClass) {
            r.Proc = std::move(proc);
            return;
        }
    FRenderers.push_back({exporterClass, std::move(proc)});
}

// The result points into FRenderers, so a later AddRenderer() on this mapping may invalidate it. A
// non-null result can be called without a further test.
const TQXReportElementExportProc *
TQXReportClassMapping::FindRenderer(TQXReportExporterClass exporterClass) const {
    for (const auto &r : FRenderers)
        if (r.ExporterClass == exporterClass && r.Proc)
            return &r.Proc;
    return nullptr;
}

TQXReportClassMapping *TQXReportElementFactory::RegisterClass(const std::string &elementName,
                                                              TQXReportElementClass cls) {
    if (IndexOfElementName(elementName) >= 0)
        return nullptr;
    // The factory owns the mapping. As it is held by unique_ptr, the returned pointer survives
    // growth of the list and stays good until RemoveClass(), Clear() or the factory's end.
    FMappings.push_back(std::make_unique<TQXReportClassMapping>(elementName, cls, false));
    return FMappings.back().get();
}

// Destroys the mapping with its callbacks, and mappings behind it move down one index. An unknown
// name does nothing.
void TQXReportElementFactory::RemoveClass(const std::string &elementName) {
    const int index = IndexOfElementName(elementName);
    if (index >= 0)
        FMappings.erase(FMappings.begin() + index);
}

int TQXReportElementFactory::IndexOfElementName(const std::string &name) const {
    for (int i = Count() - 1; i >= 0; --i)
        if (SameText(FMappings[size_t(i)]->MappingName(), name))
            return i;
    return -1;
}

int TQXReportElementFactory::IndexOfElementClass(TQXReportElementClass cls) const {
    // Unlike names, a class may be registered more than once, under different names. The backward
    // search then finds the newest mapping, and its renderers are the ones used.
    for (int i = Count() - 1; i >= 0; --i)
        if (FMappings[size_t(i)]->ReportElementClass() == cls)
            return i;
    return -1;
}

// The caller passes the owner straight to the class's Create function. Names are unique ignoring
// case, so the direction of this search does not matter.
TQXReportElement *TQXReportElementFactory::CreateInstance(const std::string &elementName,
                                                          TComponent *owner) const {
    for (const auto &mapping : FMappings) {
        if (!SameText(mapping->MappingName(), elementName))
            continue;
        TQXReportElementClass cls = mapping->ReportElementClass();
        // A class without a Create function ends in the same error as an unknown name. No return
        // follows the loop, so ReportError() must not come back.
        if (cls == nullptr || cls->Create == nullptr)
            break;
        return cls->Create(owner);
    }
    ReportError("Unable to find registered report element <%s>.", elementName);
}

const TQXReportElementExportProc *
TQXReportElementFactory::FindRenderer(TQXReportExporterClass exporterClass,
                                      TQXReportElementClass elementClass) const {
    // Classes are compared by pointer. A descendant does not inherit the renderer of its base
    // class and needs a mapping of its own.
    const int index = IndexOfElementClass(elementClass);
    return index < 0 ? nullptr : FMappings[size_t(index)]->FindRenderer(exporterClass);
}

const TQXReportImageRenderProc *
TQXReportElementFactory::FindImageRenderer(TQXReportElementClass elementClass) const {
    const int index = IndexOfElementClass(elementClass);
    if (index < 0)
        return nullptr;
    // This has to be a reference: the address returned below must be that of the callback stored
    // in the mapping, not of a local copy.
    const TQXReportImageRenderProc &proc = FMappings[size_t(index)]->ImageRenderer();
    return proc ? &proc : nullptr;
}

TQXReportElementClass TQXReportElementFactory::GetDefaultBandType(TQXReportBandType bandType) {
    using B = TQXReportBandType;
    // There is no default case, so a value outside the enumeration drops to the error below. A new
    // band type needs its own case here.
    switch (bandType) {
    case B::btUnknown:
        return nullptr;
    case B::btPageHeader:
        return TQXReportPageHeaderBand::StaticClass();
    case B::btReportTitle:
        return TQXReportTitleBand::StaticClass();
    case B::btColumnHeader:
        return TQXReportColumnHeaderBand::StaticClass();
    case B::btDataHeader:
        return TQXReportDataHeaderBand::StaticClass();
    case B::btGroupHeader:
        return TQXReportGroupHeaderBand::StaticClass();
    case B::btDataband:
        return TQXReportDataBand::StaticClass();
    case B::btGroupFooter:
        return TQXReportGroupFooterBand::StaticClass();
    case B::btDataFooter:
        return TQXReportDataFooterBand::StaticClass();
    case B::btColumnFooter:
        return TQXReportColumnFooterBand::StaticClass();
    case B::btReportSummary:
        return TQXReportSummaryBand::StaticClass();
    case B::btPageFooter:
        return TQXReportPageFooterBand::StaticClass();
    case B::btChild:
        return TQXReportChildBand::StaticClass();
    }
    ReportError("Unknown band type : %d", int(bandType));
}

TQXReportClassMapping *TQXReportElementFactory::Mappings(int index) const {
    CheckListIndex(index, Count());
    return FMappings[size_t(index)].get();
}

void RegisterStandardElements(TQXReportElementFactory &factory) {
    // The order of this table becomes the index order in an empty factory. The twelve bands carry
    // Standard false; memo, image, checkbox, shape and page carry true.
    const struct {
        TQXReportElementClass Class;
        bool Standard;
    } kinds[] = {
        {TQXReportTitleBand::StaticClass(), false},
        {TQXReportSummaryBand::StaticClass(), false},
        {TQXReportGroupHeaderBand::StaticClass(), false},
        {TQXReportGroupFooterBand::StaticClass(), false},
        {TQXReportDataBand::StaticClass(), false},
        {TQXReportChildBand::StaticClass(), false},
        {TQXReportPageHeaderBand::StaticClass(), false},
        {TQXReportPageFooterBand::StaticClass(), false},
        {TQXReportDataHeaderBand::StaticClass(), false},
        {TQXReportDataFooterBand::StaticClass(), false},
        {TQXReportColumnHeaderBand::StaticClass(), false},
        {TQXReportColumnFooterBand::StaticClass(), false},
        {TQXReportMemo::StaticClass(), true},
        {TQXReportImage::StaticClass(), true},
        {TQXReportCheckbox::StaticClass(), true},
        {TQXReportShape::StaticClass(), true},
        {TQXReportPage::StaticClass(), true},
    };
    // ElementType() supplies the mapping name. If that name is already taken, RegisterClass()
    // returns nullptr and the existing mapping keeps its class and its Standard flag.
    for (const auto &kind : kinds)
        if (TQXReportClassMapping *mapping =
                factory.RegisterClass(kind.Class->ElementType(), kind.Class))
            mapping->SetStandard(kind.Standard);
}

namespace {
std::unique_ptr<TQXReportElementFactory> &FactoryInstance() {
    static std::unique_ptr<TQXReportElementFactory> instance;
    return instance;
}
std::unique_ptr<TQXReportPaperManager> &PaperManagerInstance() {
    static std::unique_ptr<TQXReportPaperManager> instance;
    return instance;
}
} // namespace

TQXReportElementFactory *gElementFactory() {
    auto &instance = FactoryInstance();
    if (!instance) {
        // The instance is stored before it is filled, so a nested gElementFactory() call during
        // registration would get this same factory instead of starting another.
        instance = std::make_unique<TQXReportElementFactory>();
        RegisterStandardElements(*instance);
    }
    return instance.get();
}

TQXReportPaperManager *PaperManager() {
    auto &instance = PaperManagerInstance();
    if (!instance)
        instance = std::make_unique<TQXReportPaperManager>();
    return instance.get();
}

// Pointers from gElementFactory(), PaperManager() and ReportExportManager() are invalid after
// this. A later gElementFactory() brings back the standard kinds, but not mappings or renderers
// that were added by hand.
void QXReportEngineShutdown() {
    PaperManagerInstance().reset();
    FactoryInstance().reset();
    FreeReportExportManager();
    TQXReportCustomCheckbox::FreeDefaultImages();
}

} // namespace qx
