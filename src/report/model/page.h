// Design pages: paper, margins, default font, columns and an optional page-level data source.
// The children of a page are its bands. Run-time pages (the prepared report) use the same class.
#pragma once

#include "report/model/bands.h"
#include "report/model/element.h"
#include "report/model/geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qx {

class TQXReportData;

enum class TQXReportPaperOrientation { poPortrait, poLandscape };
enum class TQXReportColumnLayout { clVertical, clHorizontal };

inline constexpr TEnumName<TQXReportPaperOrientation> QXReportPaperOrientationNames[] = {
    {TQXReportPaperOrientation::poPortrait, "poPortrait"},
    {TQXReportPaperOrientation::poLandscape, "poLandscape"}};

using TQXReportPageEvent = std::function<void(TQXReportCustomPage *sender)>;

class TQXReportCustomPage : public TQXReportElementWithChildren {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomPage)
public:
    // An owner that is a report becomes the page's Report.
    explicit TQXReportCustomPage(TComponent *owner);
    ~TQXReportCustomPage() override;

    TQXReportData *Data() const { return FData; }
    void SetData(TQXReportData *value);
    const std::string &DataName() const { return FDataName; }
    void SetDataName(const std::string &value) { FDataName = value; }
    TQXReportFont *Font() const { return &FFont; }
    void SetFont(const TQXReportFont &value) { FFont.Assign(value); }
    TQXReportMargins *Margins() const { return FMargins.get(); }
    void SetMargins(const TQXReportMargins &value) { FMargins->Assign(value); }
    TQXReportPaperOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TQXReportPaperOrientation value);
    TQXReportPageSize *PageSize() const { return FPageSize.get(); }
    void SetPageSize(const TQXReportPageSize &value) { FPageSize->Assign(value); }
    // Setting it moves the page from the old report's page list to the new one's.
    TQXCustomReport *Report() const { return FReport; }
    void SetReport(TQXCustomReport *value);
    TQXReportColumnLayout ColumnLayout() const { return FColumnLayout; }
    void SetColumnLayout(TQXReportColumnLayout value) { FColumnLayout = value; }
    uint8_t ColumnCount() const { return FColumnCount; }
    void SetColumnCount(uint8_t value); // 0 becomes 1
    float ColumnGap() const { return FColumnGap; }
    void SetColumnGap(float value); // a negative gap becomes 0
    TQXReportPageEvent OnPageSizeChange;

    const TBandList &BandList() const { return FBands; }
    int BandCount() const { return FBands.Count(); }
    TQXReportCustomBand *Bands(int index) const { return FBands.Items(index); }
    TQXReportCustomBand *FindBand(TQXReportElementClass cls) const { return FBands.Find(cls); }
    // The data source of the first data band without master band that has one.
    TQXReportData *FindMainDataLoop() const;

    int PageIndex() const { return GetPageIndex(); }
    void SetPageIndex(int value);

    virtual void MarginsChanged();
    virtual void PageSizeChanged();
    // Stacks the run-time tops of the bands from the layout top by their design heights.
    virtual void CalcPrintPosition();
    virtual int GetPageIndex() const;

    // Column width, or the whole printable width with one column.
    float BandWidthFromColumnCount() const;
    // Page-wide for chains starting at title, summary, page header or footer; else a column.
    void ApplyBandWidth(TQXReportCustomBand *band);
    void HandleFontChange();

    TQXReportCustomBand *GetReportBand() const override { return nullptr; }
    TQXReportCustomPage *GetReportPage() const override { return nullptr; }
    void SaveDataToNames() override;
    void RestoreDataFromNames() override;
    // The run-time page: a new TQXReportCustomPage without owner (the caller owns it).
    TQXReportElement *PrepareObject(TQXReportElement *parent) override;
    // The printable area from paper size, orientation and margins.
    void RecalcLayout() override;
    void AddChild(TQXReportElement *child) override;
    void RemoveChild(TQXReportElement *child) override;
    void PrepareObjects(TQXReportElement *) override {}
    void Assign(const TQXReportElement &source) override;

    // Band bookkeeping once a band's class is complete (see TQXReportCustomBand); the width
    // is left alone for a band that takes its layout from elsewhere next.
    void BandAdded(TQXReportCustomBand *band, bool applyWidth = true);

protected:
    void ReadLocalProperties(TQXReportStreamer &reader) override;
    void Notification(TComponent *component, TOperation operation) override;
    void DoWriteLocalProperties(TQXReportStreamer &writer, TQXReportElement *reference) override;
    void ChildFreed(TQXReportElement *child) override;

private:
    friend class TQXCustomReport;
    // Which report's page list holds this page, so that a report adds and removes its pages
    // without searching the list: nullptr when none does, the report when exactly that one
    // does, cListedMany when several might (they are then searched).
    static inline const TQXCustomReport *const cListedMany =
        reinterpret_cast<const TQXCustomReport *>(uintptr_t(1));
    const TQXCustomReport *FListedIn = nullptr;
    TQXReportData *FData = nullptr;
    std::string FDataName;
    mutable TQXReportFont FFont; // owned; changes go through its OnChange
    std::unique_ptr<TQXReportMargins> FMargins;
    TQXReportPaperOrientation FOrientation = TQXReportPaperOrientation::poPortrait;
    std::unique_ptr<TQXReportPageSize> FPageSize;
    TQXCustomReport *FReport = nullptr;
    TBandList FBands;
    TQXReportColumnLayout FColumnLayout = TQXReportColumnLayout::clVertical;
    uint8_t FColumnCount = 1;
    float FColumnGap = 0;
};

class TQXReportPage : public TQXReportCustomPage {
    QX_REPORT_ELEMENT_CLASS(TQXReportPage)
public:
    using TQXReportCustomPage::TQXReportCustomPage;
};

} // namespace qx
