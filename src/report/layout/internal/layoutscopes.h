// Small helpers shared by the layouter's files.
#pragma once

#include "report/model/bands.h"
#include "report/model/report.h"

#include <deque>

namespace qx::layout {

// Differences below this are float noise of summed heights, not a band that does not fit.
constexpr float cSpaceTolerance = 1e-4f;

// Counts nesting for a scope, also on error.
class TCounterScope {
public:
    explicit TCounterScope(int &counter) : FCounter(counter) { ++FCounter; }
    ~TCounterScope() { --FCounter; }
    TCounterScope(const TCounterScope &) = delete;
    TCounterScope &operator=(const TCounterScope &) = delete;

private:
    int &FCounter;
};

// Sets one of the report's run-time flags for a scope and restores it, also on error.
class TReportFlagScope {
public:
    using TGetter = bool (TQXCustomReport::*)() const;
    using TSetter = void (TQXCustomReport::*)(bool);

    TReportFlagScope(TQXCustomReport *report, TGetter get, TSetter set)
        : FReport(report), FSet(set), FPrevious((report->*get)()) {
        (FReport->*FSet)(true);
    }
    ~TReportFlagScope() { (FReport->*FSet)(FPrevious); }
    TReportFlagScope(const TReportFlagScope &) = delete;
    TReportFlagScope &operator=(const TReportFlagScope &) = delete;

    static TReportFlagScope RepeatedGroupHeader(TQXCustomReport *report) {
        return {report, &TQXCustomReport::RTInRepeatedGroupHeader,
                &TQXCustomReport::SetRTInRepeatedGroupHeader};
    }
    static TReportFlagScope IntermediateGroupFooter(TQXCustomReport *report) {
        return {report, &TQXCustomReport::RTInIntermediateGroupFooter,
                &TQXCustomReport::SetRTInIntermediateGroupFooter};
    }

private:
    TQXCustomReport *FReport;
    TSetter FSet;
    bool FPrevious;
};

// An empty band list for a scope, taken from lists kept for reuse by nesting depth, so that
// placing a band does not allocate a list each time.
class TBandListLease {
public:
    TBandListLease(std::deque<TBandList> &pool, size_t &depth) : FDepth(depth) {
        if (depth == pool.size())
            pool.emplace_back();
        FList = &pool[depth++];
        FList->Clear();
    }
    ~TBandListLease() { --FDepth; }
    TBandListLease(const TBandListLease &) = delete;
    TBandListLease &operator=(const TBandListLease &) = delete;

    TBandList &List() { return *FList; }

private:
    size_t &FDepth;
    TBandList *FList;
};

} // namespace qx::layout
