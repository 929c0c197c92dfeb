// Placing bands: pages, columns, footers, the band chains and what happens when they do not fit.
#include "report/layout/layouter.h"

#include "report/layout/internal/layoutscopes.h"
#include "report/model/page.h"
#include "report/model/progress.h"
#include "report/model/report.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace qx {

namespace {

// Callers read the height from the run-time layout, so they see the result of RecalcLayout and of
// print handlers rather than the design height.
float BandHeight(const TQXReportCustomBand *rtBand) {
    return rtBand->RTLayout()->Height();
}

// Only print handlers (the band's and its elements') can make a run-time copy differ from its
// design in height or visibility.
bool HasPrintHandler(const TQXReportCustomBand *band) {
    if (band->OnBeforePrint())
        return true;
    // Elements are checked one level deep. Chained child bands are not covered here, because
    // MeasureChain asks this question separately for each band of a chain.
    for (int i = 0; i < band->ChildCount(); ++i)
        if (band->Child(i)->OnBeforePrint())
            return true;
    return false;
}

} // namespace

using layout::cSpaceTolerance;
using layout::TCounterScope;
using layout::TReportFlagScope;

// Columns count from 1 once StartNewColumn has run. With three columns this is false in columns 1
// and 2 and true in 3. While page header and title are being placed the column is still 0, so even
// a single-column page does not yet count as being in its last column.
bool TQXReportLayouter::RTIsLastColumn() const {
    return FRTPage != nullptr && FRTCurrentColumn >= FRTPage->ColumnCount();
}

float TQXReportLayouter::PrintableBottom() const {
    return FRTPage->RTLayout()->Top() + FRTPage->RTLayout()->Height();
}

// ---- pages and columns ----

void TQXReportLayouter::StartNewPage() {
    // The old page must be ended while FRTPage still points to it, since its footers are created
    // on FRTPage. EndPage returns at once if that page has already been ended.
    if (FRTPage != nullptr)
        EndPage();
    if (FCurrentLoop != nullptr && FCurrentLoop->DataBand != nullptr)
        FMyReport->ClearDataBandLastTextValues(FCurrentLoop->DataBand);
    TQXReportCustomPage *design = DesignPage();
    // A provisional value for the page header and title to draw on. StartNewColumn computes the
    // space again from the place where the columns begin.
    FSpaceLeft = design->Layout()->Height();

    std::unique_ptr<TQXReportCustomPage> page(
        static_cast<TQXReportCustomPage *>(design->PrepareObject(nullptr)));
    // FRTPage is a plain pointer; ownership passes to RTObjects on the next line, so it must be
    // taken before the move.
    FRTPage = page.get();
    FMyReport->RTObjects().push_back(std::move(page));
    FMyReport->SetRTCurPageIdx(int(FMyReport->RTObjects().size()) - 1);
    FPageEnded = false;

    FLastYPos = FRTPage->RTLayout()->Top();
    FLastXPos = FRTPage->RTLayout()->Left();
    // Zero, because StartNewColumn increments before use and so makes the first column number 1.
    FRTCurrentColumn = 0;

    FMyReport->SetPageNumber(FMyReport->PageNumber() + 1);
    ++FPassPageCount;
    NotifyReportProgress({TQXReportProgressStage::psLayout, FMyReport->IsFirstPass() ? 1 : 2,
                          FPassCount, FPassPageCount, 0});
    // Pages per design page are counted in the first pass alone, so a second pass does not double
    // the totals. A negative design page index turns into a huge size_t and fails the range check
    // below.
    if (FMyReport->IsFirstPass()) {
        auto &counts = FMyReport->PerDesignerPageCount();
        const size_t index = size_t(FMyReport->RTCurDsgnPageIdx());
        if (index < counts.size())
            ++counts[index];
    }
    // The title belongs to the first page of its design page only (also when a page-level
    // data source runs the design page once per record).
    if (FMyReport->PageNumberPerDesignerPage() >= 1)
        FTitle = nullptr;
    // Raised after the title test above: the first page of a design page sees 0 there and keeps
    // its title, the second sees 1 and drops it.
    FMyReport->SetPageNumberPerDesignerPage(FMyReport->PageNumberPerDesignerPage() + 1);

    {
        // Without this scope a header taller than the page would overflow, ask for another page
        // and print the same header there without end. While the counter is above zero,
        // HandleOverflowedBands leaves bands where they are.
        TCounterScope fixed(FFixedBands);
        HandleHeaderBands();
        // Every column of this page starts here, below page header and title; StartNewColumn
        // returns to this position.
        FColumnYStartPos = FLastYPos;
        StartNewColumn();
    }
    FNewPage = false;
}

void TQXReportLayouter::HandleHeaderBands() {
    if (FPageHeader != nullptr)
        ShowBandWithChilds(FPageHeader);
    if (FTitle != nullptr)
        ShowBandWithChilds(FTitle);
}

void TQXReportLayouter::StartNewColumn() {
    if (FCurrentLoop != nullptr && FCurrentLoop->DataBand != nullptr)
        FMyReport->ClearDataBandLastTextValues(FCurrentLoop->DataBand);
    TQXReportCustomPage *design = DesignPage();
    FLastYPos = FColumnYStartPos;
    // Page height less what lies above the column start. With a page top of 10, a height of 250
    // and columns starting at 40, 250 - (40 - 10) leaves 220.
    FSpaceLeft = design->Layout()->Height() - (FColumnYStartPos - design->Layout()->Top());
    ++FRTCurrentColumn;
    // Unlike the column number, the serial is not reset per page. HandleOverflowedBands compares
    // it to find out whether a fresh column was really started.
    ++FColumnSerial;
    // The first column keeps the left edge of the page. With left 10, band width 60 and gap 5,
    // column 2 starts at 75 and column 3 at 140.
    if (FRTCurrentColumn > 1)
        FLastXPos += FRTPage->ColumnGap() + FRTPage->BandWidthFromColumnCount();
    FMyReport->SetColumnNumber(FRTCurrentColumn);
    {
        TCounterScope fixed(FFixedBands);
        if (FColumnHeader != nullptr)
            ShowBandWithChilds(FColumnHeader);
        FNewColumn = false;
        HandleRepeatedGroupHeaderBands(FRTCurrentColumn == 1);
    }
    FColumnDetailsPrinted = false;
    // Set after the column header and repeated group headers, which do not count as content. The
    // first chain below them therefore stays even if it is too tall, as another column would offer
    // no more room.
    FColumnEmpty = true;
}

void TQXReportLayouter::EndColumn() {
    // Page footer bands are stacked upward from here. HandleBottomStackedFooters later takes the
    // distance from the bottom as the height they used, so the value must start afresh before
    // HandleFooterBands runs.
    FPageFooterYPos = PrintableBottom();
    HandleFooterBands();
    // Comes after the footers, because PrintFooterChain may just have added bottom-stacked bands
    // that still need a position.
    PrepareBottomStackedFooters();
}

void TQXReportLayouter::EndPage() {
    // A page is ended once: a page-level data source's next record would end it again.
    if (FRTPage == nullptr || FPageEnded)
        return;
    // Lets HandleFooterBands print the page footer even if the page ends before its last column.
    // The flag is reset on an exception too, or later column ends would print page footers early.
    FEndingPage = true;
    try {
        EndColumn();
    } catch (...) {
        FEndingPage = false;
        throw;
    }
    FEndingPage = false;
    HandleBottomStackedFooters();
    FPageEnded = true;
}

// Works from the last band added upward, so the list order reads top to bottom on the page. With
// the bottom at 260 and waiting bands of 20 and 10, the second gets top 250 and the first 230. A
// top of -1 marks a band that is still waiting; each column stacks from the bottom again.
void TQXReportLayouter::PrepareBottomStackedFooters() {
    float y = PrintableBottom();
    for (int i = FRTBottomStackedFooterList->Count() - 1; i >= 0; --i) {
        TQXReportCustomBand *band = FRTBottomStackedFooterList->Items(i);
        if (band->RTLayout()->Top() != -1)
            continue; // placed in an earlier column
        y -= BandHeight(band);
        band->RTLayout()->SetTop(y);
    }
}

void TQXReportLayouter::HandleBottomStackedFooters() {
    // The shift is the height taken by the page footer, known only when the page ends. With the
    // bottom at 260 and a footer of 15, FPageFooterYPos is 245 and a band at 230 moves to 215.
    // Without a page footer the shift is 0.
    const float shift = PrintableBottom() - FPageFooterYPos;
    for (int i = 0; i < FRTBottomStackedFooterList->Count(); ++i) {
        TQXReportCustomBand *band = FRTBottomStackedFooterList->Items(i);
        band->RTLayout()->SetTop(band->RTLayout()->Top() - shift);
    }
    FRTBottomStackedFooterList->Clear();
}

// ---- footers ----

void TQXReportLayouter::HandleFooterBands() {
    // The page footer closes the page: after the last column, or when the page ends early.
    if (FPageFooter != nullptr && (RTIsLastColumn() || FEndingPage)) {
        // The chain is gathered first so that it can be printed backwards: each page footer band
        // is put above the one before. With the bottom at 260, a footer of 15 and its child of 5,
        // the child gets top 255 and the footer 240.
        std::vector<TQXReportCustomBand *> chain;
        for (TQXReportCustomBand *b = FPageFooter; b != nullptr; b = b->ChildBand()) {
            if (std::find(chain.begin(), chain.end(), b) != chain.end())
                break;
            chain.push_back(b);
        }
        FPageFooter->BeforePrintWithChilds();
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            if (CommonRuntimeBandProcessing(*it) != nullptr)
                FPageFooter->AfterPrintBand();
        FPageFooter->AfterPrintWithChilds();
    }

    // GetCurrentLoop raises an error when there is no loop, so a loop must be in place before a
    // column or page is ended.
    TLoopData *loop = GetCurrentLoop();
    for (int i = loop->GroupFooterList.Count() - 1; i >= 0; --i) {
        auto *footer = static_cast<TQXReportCustomGroupFooterBand *>(loop->GroupFooterList[i]);
        TQXReportCustomGroupHeaderBand *header = footer->GroupHeader();
        if (header == nullptr || !header->NeedsIntermediateFooter(RTIsLastColumn()))
            continue;
        // A footer at a normal position moves the print position down. Others leave FLastYPos and
        // FSpaceLeft as they are.
        const bool normal = footer->BandPosition() == TQXReportBandPosition::bpNormal;
        const auto intermediate = TReportFlagScope::IntermediateGroupFooter(FMyReport);
        footer->BeforePrintWithChilds();
        PrintFooterChain(footer, normal);
        footer->AfterPrintWithChilds();
    }

    // Printed after the intermediate group footers, so it lands below those that moved the
    // position down.
    if (FColumnFooter != nullptr)
        ShowColumnFooterBand();
}

void TQXReportLayouter::ShowColumnFooterBand() {
    FColumnFooter->BeforePrintWithChilds();
    PrintFooterChain(FColumnFooter, true);
    FColumnFooter->AfterPrintWithChilds();
}

void TQXReportLayouter::PrintFooterChain(TQXReportCustomBand *band, bool moveDown) {
    // The position setting of the first band decides for the whole chain.
    const bool stacked = band->BandPosition() == TQXReportBandPosition::bpStackAtBottom;
    for (TQXReportCustomBand *b = band; b != nullptr; b = b->ChildBand()) {
        TQXReportCustomBand *rt = CommonRuntimeBandProcessing(b);
        if (rt == nullptr)
            continue;
        if (moveDown)
            UpdateSpaceRemaining(rt, true);
        band->AfterPrintBand();
        if (stacked) {
            rt->RTLayout()->SetTop(-1);
            FRTBottomStackedFooterList->Add(rt);
        }
    }
}

// Returns the height a chain would take if printed now, and 0 before the first page exists. Bands
// with print handlers are tried out on a temporary copy: BeforePrint runs ahead of the visibility
// test and the height reading because a handler may change both. The copy is freed at the end of
// each turn.
float TQXReportLayouter::MeasureChain(TQXReportCustomBand *band) {
    float height = 0;
    if (FRTPage == nullptr)
        return height;
    for (TQXReportCustomBand *b = band; b != nullptr; b = b->ChildBand()) {
        // Measured after every band: without handlers the design answers as its copy would.
        if (!HasPrintHandler(b)) {
            if (DesignBandVisible(b))
                height += b->Layout()->Height();
            continue;
        }
        std::unique_ptr<TQXReportElement> copy(b->PrepareObject(FRTPage));
        auto *rt = static_cast<TQXReportCustomBand *>(copy.get());
        rt->BeforePrint();
        if (rt->EvaluateVisibility())
            height += BandHeight(rt);
    }
    return height;
}

bool TQXReportLayouter::DesignBandVisible(TQXReportCustomBand *band) {
    if (!band->Visible())
        return false;
    // The result of an expression can change from record to record, so it is evaluated each time
    // and not remembered.
    if (!band->VisibleExpr().empty())
        return band->EvaluateVisibility();
    // Without an expression, visibility depends on the page position alone: remember it for
    // the page (footers are measured after every band).
    const int designPage = FMyReport->RTCurDsgnPageIdx();
    const auto &counts = FMyReport->PerDesignerPageCount();
    // The page count is part of the key because it grows during the first pass; -1 stands for a
    // design page without an entry. Any difference in the key empties the whole list.
    const TVisibilityKey key{FMyReport->PageNumberPerDesignerPage(), designPage,
                             designPage >= 0 && size_t(designPage) < counts.size()
                                 ? int64_t(counts[size_t(designPage)])
                                 : -1,
                             FMyReport->IsFirstPass()};
    if (!(key == FVisibilityKey)) {
        FVisibilityKey = key;
        FVisibleOnPage.clear();
    }
    // The setting is compared along with the band, so a band whose VisibleOnPage was changed on
    // the same page is evaluated again.
    for (const auto &[b, on, visible] : FVisibleOnPage)
        if (b == band && on == band->VisibleOnPage())
            return visible;
    const bool visible = band->EvaluateVisibility();
    FVisibleOnPage.emplace_back(band, band->VisibleOnPage(), visible);
    return visible;
}

// Adds up the footers HandleFooterBands may still have to print. The page footer is included in
// each column, although it is normally printed after the last one, so that earlier columns do not
// run into its area.
float TQXReportLayouter::FooterSpaceNeeded() {
    float total = 0;
    TLoopData *loop = GetCurrentLoop();
    for (int i = 0; i < loop->GroupFooterList.Count(); ++i) {
        auto *footer = static_cast<TQXReportCustomGroupFooterBand *>(loop->GroupFooterList[i]);
        TQXReportCustomGroupHeaderBand *header = footer->GroupHeader();
        if (header == nullptr || !header->NeedsIntermediateFooter(RTIsLastColumn()) ||
            footer->DoNotConsiderInFooterSpaceNeeded())
            continue;
        const auto intermediate = TReportFlagScope::IntermediateGroupFooter(FMyReport);
        total += MeasureChain(footer);
    }
    if (FPageFooter != nullptr)
        total += MeasureChain(FPageFooter);
    if (FColumnFooter != nullptr)
        total += MeasureChain(FColumnFooter);
    return total;
}

// ---- one band ----

TQXReportCustomBand *TQXReportLayouter::CommonRuntimeBandProcessing(TQXReportCustomBand *band) {
    // Begin and end calls go to the head of the chain and must stay paired, which is why the catch
    // block also ends the processing before rethrowing.
    TQXReportCustomBand *main = band->MainBand() != nullptr ? band->MainBand() : band;
    main->BeginRuntimeProcessing();
    TQXReportCustomBand *rt = nullptr;
    try {
        // The copy belongs to the unique_ptr until the band proves visible. An invisible band, or
        // an exception from a handler, thus frees it, and the caller gets null for the invisible
        // case.
        std::unique_ptr<TQXReportElement> copy(band->PrepareObject(FRTPage));
        rt = static_cast<TQXReportCustomBand *>(copy.get());
        rt->RecalcLayout();
        rt->BeforePrint();
        if (rt->EvaluateVisibility()) {
            // The band kind, not a cast: this runs for every band placed.
            if (main->ReportBandType() == TQXReportBandType::btPageFooter) {
                // Page footers grow upward, so the height is subtracted before the top is set.
                // Other bands are put at FLastYPos, and the caller moves that on afterwards.
                FPageFooterYPos -= BandHeight(rt);
                rt->RTLayout()->SetTop(FPageFooterYPos);
            } else {
                rt->RTLayout()->SetTop(FLastYPos);
            }
            if (band->IsColumnType())
                rt->RTLayout()->SetLeft(FLastXPos);
            copy.release(); // the run-time page owns it
        } else {
            rt = nullptr;
        }
    } catch (...) {
        main->EndRuntimeProcessing();
        throw;
    }
    main->EndRuntimeProcessing();
    return rt;
}

// Space and position are tracked separately, since a bottom-stacked band uses up space without
// pushing later bands down. With 100 left at position 50, a band of 20 leaves 80 and moves the
// position to 70, or keeps it at 50 when moveDown is false.
void TQXReportLayouter::UpdateSpaceRemaining(TQXReportCustomBand *rtBand, bool moveDown) {
    FSpaceLeft -= BandHeight(rtBand);
    if (moveDown)
        FLastYPos += BandHeight(rtBand);
}

// Prints a band and its chained children, moving to new columns or pages as needed. Returns true
// if at least one run-time band was created.
bool TQXReportLayouter::ShowBandWithChilds(TQXReportCustomBand *band) {
    if (band == nullptr)
        return false;
    // Overflow handling can call this method again through StartNewPage, StartNewColumn or the
    // moved group headers, so each nesting level needs its own list.
    layout::TBandListLease lease(FHandledLists, FHandledDepth);
    TBandList &handled = lease.List();
    bool result = false;
    bool chainCannotMove = false;
    TQXReportCustomBand *b = band;
    while (b != nullptr) {
        TOverflowAction action = TOverflowAction::oaNone;
        if (b == band) {
            band->BeforePrintWithChilds();
            // Taken again whenever the chain restarts, which ends the retries. A chain of 300 in a
            // column of 220 moves once if the column already had content; on the second try the
            // column is empty, so it stays.
            chainCannotMove = FFixedBands > 0 || FColumnEmpty;
        }
        const bool bandCannotMove = FFixedBands > 0 || FColumnEmpty;
        TQXReportCustomBand *rt = CommonRuntimeBandProcessing(b);
        if (rt != nullptr) {
            result = true;
            handled.Add(rt);
            UpdateSpaceRemaining(rt, band->NeedsUpdateYPos());
            // Checked after the band is placed and its height subtracted, so an overflowing band
            // already exists on the page and has to be removed again.
            if (NoSpaceRemaining()) {
                // A chain kept together is judged by the state at its start, because it moves as a
                // whole. Otherwise the state just before this band counts, because it moves alone.
                FChainCannotMove =
                    band->KeepTogetherWithChildren() ? chainCannotMove : bandCannotMove;
                action = HandleOverflowedBands(handled, band, rt);
            }
            if (action == TOverflowAction::oaNone) {
                band->AfterPrintBand();
                if (band->BandPosition() == TQXReportBandPosition::bpStackAtBottom) {
                    rt->RTLayout()->SetTop(-1);
                    FRTBottomStackedFooterList->Add(rt);
                }
                if (FFixedBands == 0)
                    FColumnEmpty = false;
            } else {
                FMyReport->SetRTIsOverflowed(true);
            }
        }
        switch (action) {
        case TOverflowAction::oaNone:
            b = b->ChildBand();
            if (b == band)
                b = nullptr; // a chain that leads back to its start ends there
            break;
        case TOverflowAction::oaBandWithChilds:
            // The list of placed bands has been emptied by now, so the whole chain is built again
            // from its first band.
            b = band;
            break;
        case TOverflowAction::oaSingleBand:
            // The current band is left unchanged, so the next turn builds this one again in the
            // new place while the earlier bands stay behind.
            break;
        }
    }
    // The header remembers its bands so that HandleOverflowedBands can take them back if the first
    // data band does not fit below. Repeated copies are not stored, so they do not replace the
    // original set.
    if (band->ReportBandType() == TQXReportBandType::btGroupHeader &&
        !FMyReport->RTInRepeatedGroupHeader() && handled.Count() > 0)
        static_cast<TQXReportCustomGroupHeaderBand *>(band)->StoreRTBands(handled);
    band->SetIsOverflowed(false);
    FMyReport->SetRTIsOverflowed(false);
    band->AfterPrintWithChilds();
    return result;
}

// More than a query: when space runs out it also records whether a column or a page is needed
// next. With 12 left and footers needing 33, the result is -21 and the band overflows.
bool TQXReportLayouter::NoSpaceRemaining() {
    if (FSpaceLeft - FooterSpaceNeeded() >= -cSpaceTolerance)
        return false;
    if (FRTIsMultiColumn && !RTIsLastColumn()) {
        FNewColumn = true;
    } else {
        FOverflowed = true;
        FNewPage = true;
    }
    return true;
}

// Giving the height back matters because EndColumn may print footers at FLastYPos, directly below
// the bands that remain. FSpaceLeft is not restored here; StartNewColumn computes it afresh. The
// band must leave the bottom-stacked list before it is deleted, or that list would keep a dangling
// pointer.
void TQXReportLayouter::FreeRTBand(TQXReportCustomBand *rtBand) {
    TQXReportCustomBand *main = rtBand->MainBand();
    // Bands that did not move the position down give nothing back.
    if (main == nullptr || main->NeedsUpdateYPos())
        FLastYPos -= BandHeight(rtBand);
    FRTBottomStackedFooterList->Remove(rtBand);
    delete rtBand;
}

void TQXReportLayouter::RemoveBandsFromPage(TBandList &list) {
    for (int i = 0; i < list.Count(); ++i)
        FreeRTBand(list[i]);
    // The bands are deleted by now, so the list must not keep their pointers.
    list.Clear();
}

TOverflowAction TQXReportLayouter::HandleOverflowedBands(TBandList &handled,
                                                         TQXReportCustomBand *band,
                                                         TQXReportCustomBand *rtBand) {
    // A chain that already starts at the top of an empty column would not fit on the next
    // one either: it stays and runs past the bottom; the following band starts afresh.
    if (FChainCannotMove) {
        FChainCannotMove = false;
        FNewPage = false;
        FNewColumn = false;
        FOverflowed = false;
        return TOverflowAction::oaNone;
    }
    TOverflowAction result = TOverflowAction::oaNone;
    const int columnSerial = FColumnSerial;
    std::vector<TQXReportCustomGroupHeaderBand *> moved; // innermost first
    if (FNewColumn || FOverflowed) {
        // Once the footer moves, its height has to be reckoned with again in FooterSpaceNeeded.
        if (auto *footer = ElementCast<TQXReportCustomGroupFooterBand>(band))
            footer->SetDoNotConsiderInFooterSpaceNeeded(false);
        if (band->KeepTogetherWithChildren()) {
            result = TOverflowAction::oaBandWithChilds;
            RemoveBandsFromPage(handled);
            band->MovedToNextPageWithChilds();
            TLoopData *loop = GetCurrentLoop();
            TQXReportCustomGroupHeaderBand *groupStart = nullptr;
            if (loop->GroupHeaderCount() > 0) {
                auto *dataBand = ElementCast<TQXReportCustomDataBand>(band);
                // A data band without a master takes its group headers along, starting with the
                // innermost. An overflowing group header starts with its parent, since its own
                // bands were just removed.
                if (dataBand != nullptr && dataBand->MasterBand() == nullptr)
                    groupStart = loop->GroupHeader(0);
                else if (auto *header = ElementCast<TQXReportCustomGroupHeaderBand>(band))
                    groupStart = header->ParentGroupHeader();
            }
            const bool lastColumn = RTIsLastColumn();
            for (TQXReportCustomGroupHeaderBand *h = groupStart; h != nullptr;
                 h = h->ParentGroupHeader()) {
                if (std::find(moved.begin(), moved.end(), h) != moved.end())
                    break;
                // A header that already has records printed below it stays where it is.
                if (!h->NeedsOverflowWithFirstDataBand(lastColumn) || h->DetailsPrinted())
                    continue;
                RemoveBandsFromPage(*h->RTBands());
                // Both flags are cleared before the column is ended. Otherwise the old column
                // could get a footer for a group whose header has just left it, and the new one a
                // repeated header besides the moved one.
                h->SetNeedsIntermediateFooter(false);
                h->SetNeedsReprintedHeader(false);
                moved.push_back(h);
            }
        } else {
            result = TOverflowAction::oaSingleBand;
            handled.Remove(rtBand);
            FreeRTBand(rtBand);
        }
        band->SetIsOverflowed(true);
        // Moving to the next column raises FColumnSerial, so the test below does not start a page
        // as well. In the last column this step is skipped and a new page follows.
        if (FNewColumn && !RTIsLastColumn()) {
            EndColumn();
            StartNewColumn();
        }
        FOverflowed = false;
    }
    // Moving bands must lead to a fresh column, or they would be placed here again forever.
    if (FNewPage || (result != TOverflowAction::oaNone && FColumnSerial == columnSerial))
        StartNewPage();
    if (!moved.empty()) {
        // The headers that had none of their records below them follow to the new place,
        // outermost first; they count as part of the fixed top of the column.
        TCounterScope fixed(FFixedBands);
        // The list was filled from the innermost header outward, so it is walked backwards.
        // FColumnEmpty stays true during this, so the band that caused the move will not be moved
        // a second time.
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            ShowBandWithChilds(*it);
    }
    return result;
}

} // namespace qx
