/*
 * Lays out a report: Execute() makes one or two passes over the design pages, and RunDataLoop()
 * turns the records of a page's main data into printed bands on run-time pages. A TLoopData holds
 * the bands and groups of one data source, with nested sub-loops for detail bands. Active loops
 * form a stack headed by FCurrentLoop and linked through ParentLoop; methods that print records
 * work on its top, so a loop must be pushed first. ProcessRecord() prints one record and, through
 * ShowDataBand() and ShowDetailBands(), recurses into the sub-loops.
 */
#include "report/layout/layouter.h"

#include "report/layout/internal/layoutscopes.h"
#include "report/memo/memo.h"
#include "report/model/page.h"
#include "report/model/report.h"
#include "report/model/reportdata.h"

#include <algorithm>

namespace qx {

using layout::cSpaceTolerance;
using layout::TReportFlagScope;

// ---- TLoopData ----

TLoopData::TLoopData(TQXReportData *data) : Data(data) {}

TLoopData::~TLoopData() = default;

TQXReportCustomGroupHeaderBand *TLoopData::GroupHeader(int index) const {
    return static_cast<TQXReportCustomGroupHeaderBand *>(GroupHeaderList.Items(index));
}

// Picks the bands bound to this loop's data. A second data band on the same data is an error,
// while for data headers and footers the last one in page order wins.
void TLoopData::CollectDataBands(TQXReportCustomPage *page) {
    if (Data == nullptr)
        return;
    for (int i = 0; i < page->BandCount(); ++i) {
        TQXReportCustomBand *band = page->Bands(i);
        if (band->GetData() != Data)
            continue;
        if (auto *dataBand = ElementCast<TQXReportCustomDataBand>(band)) {
            if (DataBand != nullptr)
                ReportError("A report page may not have more than one master databand.");
            DataBand = dataBand;
        } else if (auto *header = ElementCast<TQXReportCustomDataHeaderBand>(band)) {
            DataHeader = header;
        } else if (auto *footer = ElementCast<TQXReportCustomDataFooterBand>(band)) {
            DataFooter = footer;
        }
    }
}

// Fills GroupHeaderList from the innermost group (index 0) outwards: the search finds the header
// of this data without a child, and the walk then follows the parents. With cities grouped inside
// countries the list is city, country. Other methods rely on this order.
void TLoopData::PrepareGroups(TQXReportCustomPage *page) {
    GroupHeaderList.Clear();
    GroupFooterList.Clear();
    TQXReportCustomGroupHeaderBand *innermost = nullptr;
    for (int i = 0; i < page->BandCount() && innermost == nullptr; ++i) {
        auto *header = ElementCast<TQXReportCustomGroupHeaderBand>(page->Bands(i));
        if (header != nullptr && header->GetData() == Data && header->ChildGroupHeader() == nullptr)
            innermost = header;
    }
    for (TQXReportCustomGroupHeaderBand *header = innermost; header != nullptr;
         header = header->ParentGroupHeader()) {
        if (GroupHeaderList.IndexOf(header) >= 0)
            break; // a cyclic group chain ends here
        header->ResetGroupConditionValues();
        // Bands kept from an earlier run or pass belong to pages that no longer exist.
        header->RTBands()->Clear();
        GroupHeaderList.Add(header);
    }
    // Footers are collected the other way round, outermost first, and only those whose header has
    // a non-empty IntermediateFooter() set.
    for (int i = GroupHeaderList.Count() - 1; i >= 0; --i) {
        TQXReportCustomGroupHeaderBand *header = GroupHeader(i);
        if (header->GroupFooter() != nullptr && !header->IntermediateFooter().Empty())
            GroupFooterList.Add(header->GroupFooter());
    }
}

// Needs the DataBand found by CollectDataBands(). Each data band whose master is that band gets
// its own loop, prepared in the same order and then searched for details of its own. A detail
// without data is left out.
void TLoopData::PrepareBandSubLoops(TQXReportCustomPage *page) {
    if (DataBand == nullptr)
        return;
    for (int i = 0; i < page->BandCount(); ++i) {
        auto *detail = ElementCast<TQXReportCustomDataBand>(page->Bands(i));
        if (detail == nullptr || detail == DataBand || detail->MasterBand() != DataBand ||
            detail->Data() == nullptr)
            continue;
        auto loop = std::make_unique<TLoopData>(detail->Data());
        loop->PrepareGroups(page);
        loop->CollectDataBands(page);
        loop->PrepareBandSubLoops(page);
        SubLoops.push_back(std::move(loop));
    }
    // The sort is stable, so details at equal display positions keep their page order: positions
    // 2, 1, 1 print as second, third, first.
    std::stable_sort(SubLoops.begin(), SubLoops.end(), [](const auto &a, const auto &b) {
        const int pa = a->DataBand != nullptr ? a->DataBand->DisplayPosition() : 0;
        const int pb = b->DataBand != nullptr ? b->DataBand->DisplayPosition() : 0;
        return pa < pb;
    });
}

void TLoopData::SetDetailsPrinted() {
    for (int i = 0; i < GroupHeaderCount(); ++i)
        GroupHeader(i)->SetDetailsPrinted(true);
}

void TLoopData::ResetGroups() {
    for (int i = 0; i < GroupHeaderCount(); ++i)
        GroupHeader(i)->ResetGroupConditionValues();
}

// ---- TQXReportLayouter: execution and passes ----

TQXReportLayouter::TQXReportLayouter(TComponent *owner) : TQXReportComponent(owner) {}

TQXReportLayouter::~TQXReportLayouter() = default;

void TQXReportLayouter::Execute(TQXCustomReport *report) {
    FMyReport = report;
    FVisibilityKey = {};
    FVisibleOnPage.clear();
    FRTBottomStackedFooterList = std::make_unique<TBandList>();
    // Runs after success and failure alike. The memo text flag is restored first because that
    // still needs FMyReport.
    const auto cleanup = [this] {
        SetMemoTextUnseen(*FMyReport, false);
        FRTBottomStackedFooterList.reset();
        FCurrentLoop = nullptr;
        FRTPage = nullptr;
        FMyReport = nullptr;
    };
    try {
        DoExecute();
    } catch (...) {
        cleanup();
        throw;
    }
    cleanup();
}

void TQXReportLayouter::DoExecute() {
    FPassCount = FMyReport->TwoPass() ? 2 : 1;
    for (int pass = 1; pass <= FPassCount; ++pass) {
        // Comes before the page count is read: it empties the run-time objects, whose pages would
        // otherwise be walked as design pages.
        InitPass(pass);
        // Run-time pages join the report's page list too; only the design pages are walked.
        const int designPageCount = FMyReport->PageCount();
        for (int j = 0; j < designPageCount; ++j) {
            TQXReportCustomPage *page = FMyReport->Pages(j);
            TQXReportData *pageData = page->Data();
            TQXReportData *mainData = page->FindMainDataLoop();
            // When page data and main data are the same source, one loop is enough; nesting them
            // would move the same cursor twice.
            if (pageData == mainData)
                pageData = nullptr;
            ReleaseFinishedPages(true);
            InitDesignPage(j, page);
            InitReportData(pageData != nullptr ? pageData : mainData);
            if (FMyReport->IsFirstPass())
                FMyReport->CacheMemoExpressions(page);
            if (pageData == nullptr) {
                RunDataLoop(page, mainData);
            } else {
                pageData->First();
                while (!pageData->Eof()) {
                    RunDataLoop(page, mainData);
                    pageData->Next();
                    // Each page-data record runs the whole main loop and starts on a fresh page:
                    // three records give three runs.
                    FNewPage = true;
                }
            }
        }
        ReleaseFinishedPages(true);
        // With two passes, the second one starts out with the page count reached by the first.
        FMyReport->SetOutputPageCount(FPassPageCount);
    }
    if (FMyReport->UsePageCountMarker())
        FMyReport->DoProcessTwoPass();
}

void TQXReportLayouter::InitPass(int pass) {
    FPass = pass;
    FPassPageCount = 0;
    FMyReport->SetIsFirstPass(pass == 1);
    // A streaming run keeps no page of an earlier pass and lets nothing see one (it has no print
    // handlers): only the heights and page breaks matter there.
    SetMemoTextUnseen(*FMyReport, FMyReport->StreamsPages() && pass < FPassCount);
    FMyReport->EmptyRTObjects();
    FMyReport->SetRTCurPageIdx(-1);
    FOverflowed = false;
    FMyReport->SetPageNumber(0);
    FRTPage = nullptr;
    FPageEnded = false;
    FRTBottomStackedFooterList->Clear();
}

// Only requests a page: FNewPage is acted on later, by ProcessRecord() or, when there are no
// records, by FinishRecords(). The page number per design page restarts here, while the overall
// page number restarts only in InitPass(). The band pointers stay null until PrepareHeaderFooter()
// fills them.
void TQXReportLayouter::InitDesignPage(int index, TQXReportCustomPage *page) {
    FMyReport->SetRTCurDsgnPageIdx(index);
    FRTIsMultiColumn = page->ColumnCount() > 1;
    FMyReport->SetPageNumberPerDesignerPage(0);
    FRTCurrentColumn = 1;
    FNewColumn = false;
    FNewPage = true;
    FRTPage = nullptr;
    FColumnHeader = nullptr;
    FColumnFooter = nullptr;
    FSummary = nullptr;
    FTitle = nullptr;
    FPageHeader = nullptr;
    FPageFooter = nullptr;
}

// `data` may be null. The other sources are opened too, before aggregates are initialized.
// Expression variables are initialized in the first pass only.
void TQXReportLayouter::InitReportData(TQXReportData *data) {
    if (data != nullptr && !data->IsOpened())
        data->Open();
    TQXReportDataCollection *all = FMyReport->ReportData();
    for (int i = 0; i < all->Count(); ++i) {
        TQXReportData *other = all->Items(i)->Data;
        if (other != nullptr && other != data && !other->IsOpened())
            other->Open();
    }
    if (data != nullptr)
        data->First();
    if (FMyReport->IsFirstPass()) {
        FMyReport->InitializeExpressionVariables();
        FMyReport->InitializeAggregates(true);
    } else {
        FMyReport->InitializeAggregates(false);
    }
}

TQXReportCustomPage *TQXReportLayouter::DesignPage() const {
    return FMyReport->Pages(FMyReport->RTCurDsgnPageIdx());
}

// Acts only on streaming runs. Pages leave oldest first, and the first one still in use stops the
// release: if a group header holds a band on page 4, page 3 goes but pages 4 and 5 stay. `all`
// releases the current page as well.
void TQXReportLayouter::ReleaseFinishedPages(bool all) {
    if (!FMyReport->StreamsPages())
        return;
    TQXReportRTPages &pages = FMyReport->RTObjects();
    while (!pages.empty() && (all || (pages.front().get() != FRTPage &&
                                      !IsPinnedByGroupHeader(pages.front().get())))) {
        // The pointer is cleared before its page is released, so that it cannot dangle.
        if (pages.front().get() == FRTPage)
            FRTPage = nullptr;
        FMyReport->ReleaseOldestPage(FPass == FPassCount);
    }
}

// A group header's RTBands() point at bands on run-time pages; releasing such a page would leave
// the list pointing at bands that are gone.
bool TQXReportLayouter::IsPinnedByGroupHeader(const TQXReportCustomPage *page) const {
    const TQXReportCustomPage *design = DesignPage();
    for (int i = 0; i < design->BandCount(); ++i) {
        auto *header = ElementCast<TQXReportCustomGroupHeaderBand>(design->Bands(i));
        if (header == nullptr)
            continue;
        const TBandList &bands = *header->RTBands();
        for (int b = 0; b < bands.Count(); ++b)
            if (bands.Items(b)->Parent() == page)
                return true;
    }
    return false;
}

// ---- loops ----

TLoopData *TQXReportLayouter::GetCurrentLoop() const {
    if (FCurrentLoop == nullptr)
        ReportError("Internal error: Loop requested and none available!");
    return FCurrentLoop;
}

// The stack does not own its loops. Whoever pushes one must keep it alive until it is popped, and
// must unwind FCurrentLoop on an error.
void TQXReportLayouter::PushLoop(TLoopData *loop) {
    loop->ParentLoop = FCurrentLoop;
    FCurrentLoop = loop;
}

TLoopData *TQXReportLayouter::PopLoop() {
    TLoopData *popped = FCurrentLoop;
    if (popped != nullptr)
        FCurrentLoop = popped->ParentLoop;
    return popped;
}

void TQXReportLayouter::InitBandList(TQXReportCustomPage *page) {
    PrepareHeaderFooter(page);
    TLoopData *loop = GetCurrentLoop();
    if (loop->Data == nullptr)
        return;
    loop->PrepareGroups(page);
    loop->CollectDataBands(page);
    loop->PrepareBandSubLoops(page);
}

void TQXReportLayouter::PrepareHeaderFooter(TQXReportCustomPage *page) {
    FTitle = page->FindBand(TQXReportCustomTitleBand::StaticClass());
    FSummary = static_cast<TQXReportCustomSummaryBand *>(
        page->FindBand(TQXReportCustomSummaryBand::StaticClass()));
    FPageHeader = page->FindBand(TQXReportCustomPageHeaderBand::StaticClass());
    FPageFooter = page->FindBand(TQXReportCustomPageFooterBand::StaticClass());
    FColumnFooter = page->FindBand(TQXReportColumnFooterBand::StaticClass());
    FColumnHeader = page->FindBand(TQXReportColumnHeaderBand::StaticClass());
}

void TQXReportLayouter::RunDataLoop(TQXReportCustomPage *page, TQXReportData *data) {
    FMyReport->SetLoopData(data);
    auto loop = std::make_unique<TLoopData>(data);
    PushLoop(loop.get());
    try {
        InitBandList(page);
        FMyReport->InitAggregates(page, data);
        if (data == nullptr) {
            StartNewPage();
        } else {
            // An earlier run, for the previous page-data record, may have closed the source.
            if (!data->IsOpened())
                data->Open();
            data->First();
            while (!data->Eof()) {
                ProcessRecord(page, data);
                data->Next();
            }
        }
        FinishRecords(page, data);
        // Closed only after FinishRecords(), which still reads the record number and field values.
        // In the first of two passes the source stays open, and InitReportData() then just moves
        // it back to the first record.
        if (data != nullptr && !(FMyReport->IsFirstPass() && FPassCount > 1))
            data->Close();
        HandleReportSummaryBands();
        EndPage();
    } catch (...) {
        // `loop` is destroyed as the exception leaves, so FCurrentLoop must not go on pointing at
        // it.
        FCurrentLoop = loop->ParentLoop;
        throw;
    }
    if (PopLoop() != loop.get())
        ReportError("Internal consistency error: Popped loop is not current loop!");
}

void TQXReportLayouter::ProcessRecord(TQXReportCustomPage *page, TQXReportData *data) {
    // Between records no band chain is being placed, so only group headers still refer to
    // bands of earlier pages.
    ReleaseFinishedPages(false);
    // Group conditions are evaluated before a page can start, because
    // HandleRepeatedGroupHeaderBands() asks GroupChanged() which headers to leave out.
    PrepareRecord();
    if (FNewPage)
        StartNewPage();
    ShowDataHeaderBand();
    HandleGroupBands();
    // Comes after the group bands, so a footer closing the old group does not count the new
    // record, and before the data band, which does see it. With amounts 10 and 20 in one group and
    // 5 in the next, the first footer sums to 30, not 35.
    FMyReport->UpdateAggregates(page, data);
    ShowDataBand();
}

void TQXReportLayouter::FinishRecords(TQXReportCustomPage *page, TQXReportData *data) {
    TLoopData *loop = GetCurrentLoop();
    if (data != nullptr) {
        FMyReport->DoneAggregates(page, data);
        // The footers that close the last groups print in previous-values mode; at the end
        // of data the last record is the previous one (a move past the end loads nothing).
        TQXReportDataFields *fields = data->DataFields();
        for (int i = 0; i < fields->Count(); ++i)
            fields->Items(i)->PrevValue = fields->Items(i)->Value;
        PrepareRecord();
    }
    // With empty data no record has started the page requested by InitDesignPage(), so it starts
    // here.
    CheckNewOrOverflow(true);
    HandleLastGroupFooters();
    if (data != nullptr && data->RecNo() > 1 && loop->DataFooter != nullptr)
        ShowBandWithChilds(loop->DataFooter);
}

void TQXReportLayouter::PrepareRecord() {
    TLoopData *loop = GetCurrentLoop();
    if (loop->GroupHeaderCount() > 0)
        loop->GroupHeader(0)->EvaluateGroupCondition();
}

void TQXReportLayouter::CheckNewOrOverflow(bool) {
    if (FNewColumn)
        StartNewColumn();
    if (FNewPage)
        StartNewPage();
}

void TQXReportLayouter::ShowDataHeaderBand() {
    TLoopData *loop = GetCurrentLoop();
    if (loop->DataHeader == nullptr || loop->DataHeaderPrinted)
        return;
    // The flag is set only when the band was really shown; otherwise the next record tries again.
    if (ShowBandWithChilds(loop->DataHeader))
        loop->DataHeaderPrinted = true;
}

void TQXReportLayouter::ShowDataBand() {
    TLoopData *loop = GetCurrentLoop();
    if (ShowBandWithChilds(loop->DataBand))
        FColumnDetailsPrinted = true;
    loop->SetDetailsPrinted();
    ShowDetailBands();
}

void TQXReportLayouter::ShowDetailBands() {
    TLoopData *master = GetCurrentLoop();
    TQXReportCustomPage *page = DesignPage();
    for (const auto &sub : master->SubLoops) {
        PushLoop(sub.get());
        TQXReportData *data = sub->Data;
        try {
            // A sub-loop is reused for each master record. Without this reset the detail header
            // would print under the first master record only, and group values would carry over
            // from the previous run.
            sub->DataHeaderPrinted = false;
            sub->ResetGroups();
            if (!data->IsOpened())
                data->Open();
            data->First();
            FMyReport->InitAggregates(page, data);
            while (!data->Eof()) {
                ProcessRecord(page, data);
                data->Next();
            }
            FinishRecords(page, data);
        } catch (...) {
            FCurrentLoop = sub->ParentLoop;
            try {
                data->Close();
            } catch (...) {
                // The first error is the one to report.
            }
            throw;
        }
        // Closing makes the next master record open the source anew instead of rereading the old
        // result.
        data->Close();
        PopLoop();
    }
}

// ---- groups ----

void TQXReportLayouter::HandleGroupBands() {
    TLoopData *loop = GetCurrentLoop();
    const int count = loop->GroupHeaderCount();
    int last = -1;
    for (int i = 0; i < count; ++i) {
        TQXReportCustomGroupHeaderBand *header = loop->GroupHeader(i);
        if (!header->GroupChanged())
            break;
        last = i;
        TQXReportCustomGroupFooterBand *footer = header->GroupFooter();
        // At the first record no earlier group exists that a footer could close.
        if (footer != nullptr && !header->IsInitialGroupChange()) {
            footer->SetDoNotConsiderInFooterSpaceNeeded(true);
            ShowGroupFooterBand(footer);
        }
    }
    if (last < 0)
        return;
    // Reset only after all closing footers are placed, so that the footers of the new groups count
    // in the space calculation again.
    for (int i = last; i >= 0; --i)
        if (TQXReportCustomGroupFooterBand *footer = loop->GroupHeader(i)->GroupFooter())
            footer->SetDoNotConsiderInFooterSpaceNeeded(false);
    if (loop->DataBand != nullptr)
        FMyReport->ClearDataBandLastTextValues(loop->DataBand);
    for (int i = last; i >= 0; --i)
        ShowGroupHeaderBand(loop->GroupHeader(i), true);
}

void TQXReportLayouter::ShowGroupHeaderBand(TQXReportCustomGroupHeaderBand *band,
                                            bool checkSection) {
    // A section break is made only once details were printed, which spares an empty page or column
    // before the first group. Reprinted headers pass checkSection false, so repeating one at a
    // page start cannot start yet another page.
    if (checkSection && band->GroupChanged() && FColumnDetailsPrinted) {
        switch (band->StartOnNewSection()) {
        case TQXReportSection::rsPage:
            StartNewPage();
            break;
        case TQXReportSection::rsColumn:
            if (RTIsLastColumn()) {
                StartNewPage();
            } else {
                EndColumn();
                StartNewColumn();
            }
            break;
        case TQXReportSection::rsNone:
            break;
        }
    }
    ShowBandWithChilds(band);
}

void TQXReportLayouter::ShowGroupFooterBand(TQXReportCustomGroupFooterBand *band) {
    ShowBandWithChilds(band);
    // Set whether or not the footer was shown, so a following group header may start its new
    // section.
    FColumnDetailsPrinted = true;
}

void TQXReportLayouter::HandleLastGroupFooters() {
    TLoopData *loop = GetCurrentLoop();
    // Groups exist only once a record was processed; without one there is nothing to close.
    if (loop->Data == nullptr || loop->Data->RecNo() <= 1)
        return;
    for (int i = 0; i < loop->GroupHeaderCount(); ++i) {
        TQXReportCustomGroupFooterBand *footer = loop->GroupHeader(i)->GroupFooter();
        if (footer == nullptr)
            continue;
        footer->SetDoNotConsiderInFooterSpaceNeeded(true);
        ShowGroupFooterBand(footer);
    }
}

void TQXReportLayouter::HandleRepeatedGroupHeaderBands(bool isNewPage) {
    TLoopData *loop = GetCurrentLoop();
    // rsColumn asks for a repeat at new columns and new pages alike, rsPage at new pages only: a
    // header set to just rsPage is not repeated in the second column.
    const auto wanted = [isNewPage](TQXReportSections sections) {
        return (isNewPage && sections.Contains(TQXReportSection::rsPage)) ||
               sections.Contains(TQXReportSection::rsColumn);
    };
    for (int i = loop->GroupHeaderCount() - 1; i >= 0; --i) {
        TQXReportCustomGroupHeaderBand *header = loop->GroupHeader(i);
        if (!wanted(header->ReprintedHeader()))
            continue;
        // HandleGroupBands() prints the header of a changed group itself, so repeating it here
        // would print it twice.
        if (header->GroupChanged() && !header->NeedsReprintedHeader())
            continue;
        TQXReportCustomGroupFooterBand *footer = header->GroupFooter();
        if (footer != nullptr && footer->IsOverflowed() &&
            !wanted(header->OverflowedFooterNeedsReprintedHeader()))
            continue;
        // Read once, so that begin and end of the previous-values mode stay paired even if
        // printing changes the header's state.
        const bool usePrev = header->NeedsPrevVariables();
        const auto repeating = TReportFlagScope::RepeatedGroupHeader(FMyReport);
        if (usePrev)
            FMyReport->RTBeginUsePrevVariableValues();
        try {
            ShowGroupHeaderBand(header, false);
        } catch (...) {
            if (usePrev)
                FMyReport->RTEndUsePrevVariableValues();
            throw;
        }
        if (usePrev)
            FMyReport->RTEndUsePrevVariableValues();
    }
}

void TQXReportLayouter::HandleReportSummaryBands() {
    if (FSummary == nullptr)
        return;
    // The summary must fit above the footers. With 60 left, 25 needed for footers and a height of
    // 40, only 35 remain and a new page starts. A shortfall below cSpaceTolerance still counts as
    // fitting.
    if (FSummary->StartNewPage() ||
        FSpaceLeft - FooterSpaceNeeded() < FSummary->Layout()->Height() - cSpaceTolerance)
        StartNewPage();
    ShowBandWithChilds(FSummary);
}

} // namespace qx
