// The page layouter: turns a report design into the prepared report. It walks the design pages,
// runs the records of their data sources (master/detail loops, nested groups) and stacks
// run-time copies of bands on run-time pages, starting a new column or page whenever a band
// does not fit above the space kept free for footers.
#pragma once

#include "report/model/bands.h"
#include "report/model/element.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <tuple>
#include <vector>

namespace qx {

class TQXCustomReport;
class TQXReportCustomPage;
class TQXReportData;

// One level of data iteration: a data source with its data, header, footer and group bands,
// and the detail loops below its data band.
class TLoopData {
public:
    explicit TLoopData(TQXReportData *data);
    ~TLoopData();
    TLoopData(const TLoopData &) = delete;
    TLoopData &operator=(const TLoopData &) = delete;

    // Data band, data header and data footer of the page that follow Data.
    // EReportError "A report page may not have more than one master databand.".
    void CollectDataBands(TQXReportCustomPage *page);
    // Group headers of Data from the innermost outward; footers with intermediate printing.
    void PrepareGroups(TQXReportCustomPage *page);
    // One sub-loop per detail band of DataBand, nested to any depth, by DisplayPosition.
    void PrepareBandSubLoops(TQXReportCustomPage *page);
    void SetDetailsPrinted();
    void ResetGroups();

    // Group headers, innermost first (index 0).
    TQXReportCustomGroupHeaderBand *GroupHeader(int index) const;
    int GroupHeaderCount() const { return GroupHeaderList.Count(); }

    TQXReportData *Data = nullptr;
    TLoopData *ParentLoop = nullptr;
    bool DataHeaderPrinted = false;
    TQXReportCustomDataHeaderBand *DataHeader = nullptr;
    TQXReportCustomDataFooterBand *DataFooter = nullptr;
    TQXReportCustomDataBand *DataBand = nullptr;
    TBandList GroupFooterList;
    TBandList GroupHeaderList;
    std::vector<std::unique_ptr<TLoopData>> SubLoops;
};

enum class TOverflowAction { oaNone, oaBandWithChilds, oaSingleBand };

class TQXReportLayouter : public TQXReportComponent {
public:
    explicit TQXReportLayouter(TComponent *owner);
    ~TQXReportLayouter() override;
    std::string ClassName() const override { return "TQXReportLayouter"; }

    // Lays `report` out into its prepared report. Errors propagate after the loop stack,
    // open detail sources and the bottom-stacked list have been cleaned up.
    void Execute(TQXCustomReport *report);

    // Run state (read by tests and by derived layouters).
    TQXCustomReport *MyReport() const { return FMyReport; }
    bool NewPage() const { return FNewPage; }
    bool NewColumn() const { return FNewColumn; }
    float SpaceLeft() const { return FSpaceLeft; }
    float LastYPos() const { return FLastYPos; }
    float LastXPos() const { return FLastXPos; }
    uint8_t RTCurrentColumn() const { return FRTCurrentColumn; }
    bool RTIsMultiColumn() const { return FRTIsMultiColumn; }
    bool RTIsLastColumn() const;
    TQXReportCustomPage *RTPage() const { return FRTPage; }
    // The innermost loop; EReportError "Internal error: Loop requested and none available!".
    TLoopData *GetCurrentLoop() const;

protected:
    virtual void PushLoop(TLoopData *loop);
    virtual TLoopData *PopLoop();
    virtual void RemoveBandsFromPage(TBandList &list);
    virtual TOverflowAction HandleOverflowedBands(TBandList &handled, TQXReportCustomBand *band,
                                                  TQXReportCustomBand *rtBand);
    virtual void CheckNewOrOverflow(bool endOfLoop);
    virtual void InitPass(int pass);
    virtual void InitBandList(TQXReportCustomPage *page);
    virtual void InitDesignPage(int index, TQXReportCustomPage *page);
    virtual void RunDataLoop(TQXReportCustomPage *page, TQXReportData *data);
    virtual void PrepareHeaderFooter(TQXReportCustomPage *page);
    virtual void PrepareBottomStackedFooters();
    virtual void UpdateSpaceRemaining(TQXReportCustomBand *rtBand, bool moveDown);
    virtual TQXReportCustomBand *CommonRuntimeBandProcessing(TQXReportCustomBand *band);
    virtual void ShowDataBand();
    virtual void ShowDataHeaderBand();
    virtual void ShowDetailBands();
    virtual void ShowColumnFooterBand();
    virtual void HandleHeaderBands();
    virtual void HandleFooterBands();
    virtual void HandleBottomStackedFooters();
    virtual void HandleRepeatedGroupHeaderBands(bool isNewPage);
    virtual void HandleGroupBands();
    virtual void HandleLastGroupFooters();
    virtual void HandleReportSummaryBands();
    virtual void ShowGroupHeaderBand(TQXReportCustomGroupHeaderBand *band, bool checkSection);
    virtual void ShowGroupFooterBand(TQXReportCustomGroupFooterBand *band);
    virtual bool ShowBandWithChilds(TQXReportCustomBand *band);
    virtual bool NoSpaceRemaining();
    virtual void StartNewPage();
    virtual void StartNewColumn();
    virtual void EndColumn();
    virtual void EndPage();
    virtual void DoExecute();

    void InitReportData(TQXReportData *data);
    float FooterSpaceNeeded();
    // Evaluates the groups of the current loop for the current record.
    void PrepareRecord();
    // The record steps shared by top-level and detail loops.
    void ProcessRecord(TQXReportCustomPage *page, TQXReportData *data);
    // Ends the record loop of the current loop: aggregates, groups, footers.
    void FinishRecords(TQXReportCustomPage *page, TQXReportData *data);
    TQXReportCustomPage *DesignPage() const;

private:
    // Height of the visible bands of a chain, copies made and freed again (not laid out).
    float MeasureChain(TQXReportCustomBand *band);
    bool DesignBandVisible(TQXReportCustomBand *band);
    // Builds one run-time band per chain member of a band placed outside the flow
    // (intermediate group footer, column footer).
    void PrintFooterChain(TQXReportCustomBand *band, bool moveDown);
    void FreeRTBand(TQXReportCustomBand *rtBand);
    float PrintableBottom() const;
    // Streaming runs: frees (and in the last pass exports) the oldest pages that nothing can
    // change any more; `all` once the pages of a design page are done.
    void ReleaseFinishedPages(bool all);
    // A band on `page` is remembered by a group header, which may still take it away.
    bool IsPinnedByGroupHeader(const TQXReportCustomPage *page) const;

    TQXCustomReport *FMyReport = nullptr;
    TLoopData *FCurrentLoop = nullptr;
    bool FNewPage = false;
    bool FNewColumn = false;
    TQXReportCustomBand *FPageFooter = nullptr;
    float FSpaceLeft = 0;
    float FColumnYStartPos = 0;
    float FLastYPos = 0;
    float FLastXPos = 0;
    float FPageFooterYPos = 0;
    bool FOverflowed = false;
    bool FColumnDetailsPrinted = false;
    uint8_t FRTCurrentColumn = 0;
    bool FRTIsMultiColumn = false;
    TQXReportCustomBand *FPageHeader = nullptr;
    TQXReportCustomBand *FTitle = nullptr;
    TQXReportCustomSummaryBand *FSummary = nullptr;
    TQXReportCustomBand *FColumnHeader = nullptr;
    TQXReportCustomBand *FColumnFooter = nullptr;
    std::unique_ptr<TBandList> FRTBottomStackedFooterList;
    TQXReportCustomPage *FRTPage = nullptr;

    // Termination of bands that cannot fit anywhere: while a page or column is being started
    // (FFixedBands > 0) nothing moves, and a chain that began in a column holding nothing but
    // its fixed bands stays where it is, running past the bottom, instead of moving forever.
    int FFixedBands = 0;
    bool FColumnEmpty = true;
    bool FChainCannotMove = false;
    int FColumnSerial = 0;
    // The current page has had its footers placed / is having them placed.
    bool FPageEnded = false;
    bool FEndingPage = false;
    int FPassCount = 1;
    int FPass = 0;
    int32_t FPassPageCount = 0;

    // Visibility of measured design bands on the current page (see DesignBandVisible).
    struct TVisibilityKey {
        int32_t PageNumber = -1;
        int32_t DesignPage = -1;
        int64_t PageCount = -1;
        bool FirstPass = false;
        bool operator==(const TVisibilityKey &) const = default;
    };
    TVisibilityKey FVisibilityKey;
    std::vector<std::tuple<TQXReportCustomBand *, TQXReportVisibleOnPage, bool>> FVisibleOnPage;
    // Lists of the bands placed by ShowBandWithChilds, one per nesting level (see
    // layout::TBandListLease).
    std::deque<TBandList> FHandledLists;
    size_t FHandledDepth = 0;
};

} // namespace qx
