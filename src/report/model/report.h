// The report object: root of a design and driver of a report run.
#pragma once

#include "core/types.h"
#include "report/model/element.h"
#include "report/model/page.h"
#include "report/model/rendered.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class TQXExpressionParser;
class TQXExprIdentifierDefs;
class TQXReportVariables;
class TQXReportImages;
class TQXReportLayouter;
class TQXMemoMeasureContext;
class TQXReportExporter;
class TQXReportData;
class TQXReportDataCollection;

using TQXReportNotifyEvent = std::function<void()>;
using TQXReportEvent = std::function<void(TQXCustomReport *sender)>;

// Marker that stands for the total page count until the layout is done.
extern const char *const cPageCountMarker; // "~PC~"

class TQXCustomReport : public TQXReportComponent {
    QX_REPORT_ELEMENT_CLASS(TQXCustomReport)
public:
    explicit TQXCustomReport(TComponent *owner);
    ~TQXCustomReport() override;

    // Pages: design pages first, then (while a prepared report exists) run-time pages.
    int AddPage(TQXReportCustomPage *page);
    void RemovePage(TQXReportCustomPage *page);
    int IndexOfPage(const TQXReportCustomPage *page) const;
    void MovePage(TQXReportCustomPage *page, int newIndex);
    int PageCount() const { return FPages ? int(FPages->size()) : 0; }
    // EReportError "Invalid page index : %d" without pages; EListError out of range.
    TQXReportCustomPage *Pages(int index) const;

    TQXReportElement *FindRecursive(const std::string &name) const;
    void Validate(TStringList &errors);
    // EInvalidReportError "Invalid report, detected %d errors:\r\n%s".
    void Validate();
    void RunReport();
    // The expression part of a run on its own: creates the parser and registers the built-in
    // identifiers and variables / restores the variables and frees the parser.
    void PrepareExpressions();
    void ReleaseExpressions();
    void RenderReport(TQXReportExporter *exporter);
    // RunReport followed by RenderReport. When nothing needs the prepared report afterwards
    // (no render or print handlers, no page-count marker, an exporter that takes pages one at
    // a time), the last pass hands each page to the exporter once it is final and frees it, and
    // an earlier pass keeps no pages at all. The events come in the same order either way.
    void RunAndRenderReport(TQXReportExporter *exporter);
    // Whether a run hands its pages on instead of keeping them (set by RunAndRenderReport).
    bool StreamsPages() const { return FPageExporter != nullptr; }
    // The oldest run-time page is final: the last pass exports it; it is freed either way.
    void ReleaseOldestPage(bool lastPass);
    virtual void ClearPreparedReport();
    void EmptyRTObjects();
    virtual void CollectReportData();
    void ClearDataBandLastTextValues(TQXReportCustomBand *band);

    void StartRender() override;
    void EndRender() override;
    void StartDesigning() override;
    void EndDesigning() override;
    void ReadElement(TQXReportStreamer &reader) override;
    void WriteElement(TQXReportStreamer &writer, TQXReportComponent *reference) override;

    // References stored by name while reading, resolved after the whole design is read.
    void AddReference(TQXReportComponent *component, const std::string &propName,
                      const std::string &value);
    void FixupReferences();
    const TStringList &ReferenceList() const { return FReferenceList; }

    static bool IsStringValueZero(const std::string &s);

    // Hooks of the layouter.
    virtual void InitializeExpressionVariables();
    virtual void InitializeAggregates(bool isFirstPass);
    virtual void CacheMemoExpressions(TQXReportCustomPage *page);
    void InitAggregates(TQXReportCustomPage *page, TQXReportData *data);
    void UpdateAggregates(TQXReportCustomPage *page, TQXReportData *data);
    void DoneAggregates(TQXReportCustomPage *page, TQXReportData *data);
    void RTBeginUsePrevVariableValues();
    void RTEndUsePrevVariableValues();
    bool DoGetUsePrevValue() const { return FRTUsePrevVariableValues; }
    // Replaces the page-count marker in every text block of the prepared report.
    void DoProcessTwoPass();

    // Owned parts.
    TQXReportDataCollection *ReportData() const { return FReportData.get(); }
    TQXReportRTPages &RTObjects() { return FRTObjects; }
    const TQXReportRTPages &RTObjects() const { return FRTObjects; }
    TQXExpressionParser *Expr() const { return FExpr.get(); }
    TQXReportImages *Images() const { return FImages.get(); }
    TQXReportVariables *Variables() const { return FVariables.get(); }
    TQXReportLayouter *Layouter() const { return FLayouter; }
    // The text measurement of the report's memos: one per run (renewed when a layout starts),
    // also serving copies laid out again afterwards.
    TQXMemoMeasureContext &MeasureContext();

    // Run state read and written by the layouter.
    int32_t RTCurDsgnPageIdx() const { return FRTCurDsgnPageIdx; }
    void SetRTCurDsgnPageIdx(int32_t value) { FRTCurDsgnPageIdx = value; }
    int32_t RTCurPageIdx() const { return FRTCurPageIdx; }
    void SetRTCurPageIdx(int32_t value) { FRTCurPageIdx = value; }
    bool RTUsePrevVariableValues() const { return FRTUsePrevVariableValues; }
    bool RTInRepeatedGroupHeader() const { return FRTInRepeatedGroupHeader; }
    void SetRTInRepeatedGroupHeader(bool value) { FRTInRepeatedGroupHeader = value; }
    bool RTInIntermediateGroupFooter() const { return FRTInIntermediateGroupFooter; }
    void SetRTInIntermediateGroupFooter(bool value) { FRTInIntermediateGroupFooter = value; }
    bool RTIsOverflowed() const { return FRTIsOverflowed; }
    void SetRTIsOverflowed(bool value) { FRTIsOverflowed = value; }
    bool RTGroupDetailsPrinted() const { return FRTGroupDetailsPrinted; }
    void SetRTGroupDetailsPrinted(bool value) { FRTGroupDetailsPrinted = value; }
    int32_t PageNumber() const { return FPageNumber; }
    void SetPageNumber(int32_t value) { FPageNumber = value; }
    int32_t ColumnNumber() const { return FColumnNumber; }
    void SetColumnNumber(int32_t value) { FColumnNumber = value; }
    // Output pages of the previous pass (the report field PageCount; PageCount() above
    // counts the entries of Pages).
    int32_t OutputPageCount() const { return FOutputPageCount; }
    void SetOutputPageCount(int32_t value) { FOutputPageCount = value; }
    int32_t PageNumberPerDesignerPage() const { return FPageNumberPerDesignerPage; }
    void SetPageNumberPerDesignerPage(int32_t value) { FPageNumberPerDesignerPage = value; }
    std::vector<uint32_t> &PerDesignerPageCount() { return FPerDesignerPageCount; }
    bool IsFirstPass() const { return FIsFirstPass; }
    void SetIsFirstPass(bool value) { FIsFirstPass = value; }
    TQXReportData *LoopData() const { return FLoopData; }
    void SetLoopData(TQXReportData *value) { FLoopData = value; }
    // Data sources whose fields are registered with the parser (during a run only).
    const std::vector<TQXReportData *> &DataAdded() const { return FDataAdded; }

    // Design properties.
    const std::string &Title() const { return FTitle; }
    void SetTitle(const std::string &value) { FTitle = value; }
    const std::string &Author() const { return FAuthor; }
    void SetAuthor(const std::string &value) { FAuthor = value; }
    TDateTime DateCreated() const { return FDateCreated; }
    void SetDateCreated(TDateTime value) { FDateCreated = value; }
    bool TwoPass() const { return FTwoPass; }
    void SetTwoPass(bool value) { FTwoPass = value; }
    bool UsePageCountMarker() const { return FUsePageCountMarker; }
    void SetUsePageCountMarker(bool value) { FUsePageCountMarker = value; }

    TQXReportNotifyEvent OnBeginReport;
    TQXReportNotifyEvent OnEndReport;
    TQXReportEvent OnBeforeRenderReport;
    TQXReportEvent OnAfterRenderReport;

protected:
    virtual std::unique_ptr<TQXReportVariables> CreateVariables();
    virtual std::unique_ptr<TQXReportImages> CreateImages();
    virtual std::unique_ptr<TQXReportDataCollection> CreateReportData();
    virtual TQXReportLayouter *CreateLayouter();
    virtual void RestoreDefaultVariables();
    virtual void DoPrepareReport();
    virtual void DoBeginReport();
    virtual void DoEndReport();
    virtual void InitializeDefaultExpressions();
    virtual void AddBuiltinsToExpressionIdentifiers(TQXExprIdentifierDefs &identifiers);
    void Notification(TComponent *component, TOperation operation) override;

private:
    // Identifier callbacks.
    void GetRecNo(TQXExpressionResult &result, const std::vector<TQXExpressionResult> &args);
    void GetFieldIsNull(TQXExpressionResult &result, const std::vector<TQXExpressionResult> &args);
    void RegisterDataFields(TQXReportData *data);
    void ReadPages(TQXReportStreamer &reader);
    void ReadVariables(TQXReportStreamer &reader);
    void WritePages(TQXReportStreamer &writer);
    void WriteVariables(TQXReportStreamer &writer);
    bool NeedsPreparedReport(const TQXReportExporter &exporter) const;
    bool HasPrintHandlers() const;

    std::unique_ptr<std::vector<TQXReportCustomPage *>> FPages;
    int32_t FRTCurDsgnPageIdx = 0;
    std::unique_ptr<TQXReportDataCollection> FReportData;
    TQXReportRTPages FRTObjects;
    int32_t FRTCurPageIdx = -1;
    int32_t FRTUsePrevVariableValuesCount = 0;
    bool FRTUsePrevVariableValues = false;
    bool FRTInRepeatedGroupHeader = false;
    bool FRTInIntermediateGroupFooter = false;
    bool FRTIsOverflowed = false;
    bool FRTGroupDetailsPrinted = false;
    std::unique_ptr<TQXExpressionParser> FExpr;
    std::string FTitle;
    std::string FAuthor;
    int32_t FPageNumber = 0;
    int32_t FColumnNumber = 0;
    int32_t FOutputPageCount = 0;
    int32_t FPageNumberPerDesignerPage = 0;
    TDateTime FDateCreated = 0;
    TStringList FReferenceList;
    std::vector<TQXReportComponent *> FReferenceObjects;
    std::unique_ptr<TQXReportImages> FImages;
    bool FTwoPass = false;
    bool FIsFirstPass = false;
    TQXReportData *FLoopData = nullptr;
    std::vector<uint32_t> FPerDesignerPageCount;
    bool FUsePageCountMarker = false;
    std::unique_ptr<TQXReportVariables> FVariables;
    std::vector<TQXReportData *> FDataAdded;
    TQXReportLayouter *FLayouter = nullptr;
    std::unique_ptr<TQXMemoMeasureContext> FMeasureContext;
    TQXReportExporter *FPageExporter = nullptr;
    int32_t FPagesExported = 0;
};

} // namespace qx
