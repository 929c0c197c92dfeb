/*
 * Turns a page's paper size, orientation, margins and column settings into its printable area, and
 * gives the bands on it their widths and data. Changes to those settings lead to RecalcLayout,
 * which sets the page's own layout first and then the width of each listed band. FBands lists just
 * the children that are bands; AddChild, RemoveChild and ChildFreed keep it in step with the child
 * list, with a flag on each band telling whether it is listed. The report and the data are held as
 * plain pointers, which Notification clears when either one goes away.
 */
#include "report/model/page.h"

#include "report/design/streamer.h"
#include "report/model/report.h"
#include "report/model/reportdata.h"

#include <nlohmann/json.hpp>

namespace qx {

QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCustomPage, TQXReportElementWithChildren, "Page")
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportPage, TQXReportCustomPage, nullptr)

TQXReportCustomPage::TQXReportCustomPage(TComponent *owner) : TQXReportElementWithChildren(owner) {
    MarkAsPage();
    FMargins = std::make_unique<TQXReportMargins>(this);
    FPageSize = std::make_unique<TQXReportPageSize>(this);
    // The font knows no owner, so this hook is how a font change reaches the page and its
    // children.
    FFont.OnChange = [this](TQXReportFont *) { HandleFontChange(); };
    if (auto *report = ElementCast<TQXCustomReport>(owner))
        SetReport(report);
}

TQXReportCustomPage::~TQXReportCustomPage() {
    // The bands leave Bands through RemoveChild while this class is still intact.
    FreeChildren();
    // FReport is cleared before RemovePage, so a SetReport(nullptr) call coming back from the
    // report would find nothing to do.
    if (FReport != nullptr) {
        TQXCustomReport *report = FReport;
        FReport = nullptr;
        report->RemovePage(this);
    }
}

// The page does not own the data: FreeNotification is what lets Notification clear the pointer
// later. Bands already on the page are not told here; BandAdded hands FData to a band as it
// arrives.
void TQXReportCustomPage::SetData(TQXReportData *value) {
    FData = value;
    if (value != nullptr)
        FreeNotification(value);
}

void TQXReportCustomPage::SetOrientation(TQXReportPaperOrientation value) {
    if (value == FOrientation)
        return;
    FOrientation = value;
    RecalcLayout();
}

void TQXReportCustomPage::SetReport(TQXCustomReport *value) {
    if (value == FReport)
        return;
    if (FReport != nullptr)
        FReport->RemovePage(this);
    // Set before AddPage, so that a nested SetReport with the same report returns at once.
    FReport = value;
    if (value == nullptr)
        return;
    value->AddPage(this);
    FreeNotification(value);
}

// Zero is taken as 1, so the stored count is never set to zero here.
void TQXReportCustomPage::SetColumnCount(uint8_t value) {
    if (value == 0)
        value = 1;
    if (value == FColumnCount)
        return;
    FColumnCount = value;
    RecalcLayout();
}

void TQXReportCustomPage::SetColumnGap(float value) {
    if (value < 0)
        value = 0;
    if (value == FColumnGap)
        return;
    FColumnGap = value;
    RecalcLayout();
}

// The first listed data band with data and no master band decides; detail bands are passed over.
// Null if there is none.
TQXReportData *TQXReportCustomPage::FindMainDataLoop() const {
    for (int i = 0; i < FBands.Count(); ++i) {
        auto *band = ElementCast<TQXReportCustomDataBand>(FBands.Items(i));
        if (band != nullptr && band->MasterBand() == nullptr && band->Data() != nullptr)
            return band->Data();
    }
    return nullptr;
}

int TQXReportCustomPage::GetPageIndex() const {
    return FReport != nullptr ? FReport->IndexOfPage(this) : -1;
}

void TQXReportCustomPage::SetPageIndex(int value) {
    if (FReport != nullptr)
        FReport->MovePage(this, value);
}

void TQXReportCustomPage::MarginsChanged() {
    RecalcLayout();
}

// The handler runs after the recalculation, so it sees the layout for the new size.
void TQXReportCustomPage::PageSizeChanged() {
    RecalcLayout();
    if (OnPageSizeChange)
        OnPageSizeChange(this);
}

// Stacks the bands from the page's top using their Layout heights, not those of RTLayout. With a
// top of 10 and heights 20, 5 and 30, the bands land at 10, 30 and 35. A band without an RTLayout
// still takes up its height.
void TQXReportCustomPage::CalcPrintPosition() {
    if (RTLayout() == nullptr)
        return;
    float top = Layout()->Top();
    for (int i = 0; i < FBands.Count(); ++i) {
        TQXReportCustomBand *band = FBands.Items(i);
        if (band->RTLayout() != nullptr)
            band->RTLayout()->SetTop(top);
        top += band->Layout()->Height();
    }
}

// Gaps lie only between columns: a width of 190 with 3 columns and a gap of 5 gives (190 - 10) / 3
// = 60.
float TQXReportCustomPage::BandWidthFromColumnCount() const {
    const float width = Layout()->Width();
    if (FColumnCount <= 1)
        return width;
    const float gaps = FColumnGap > 0 ? FColumnGap * float(FColumnCount - 1) : 0.0f;
    return (width - gaps) / float(FColumnCount);
}

// The kind of the main band decides, not the band's own, so a band whose main band is a page
// header spans the page too. Without a main band it gets the column width.
void TQXReportCustomPage::ApplyBandWidth(TQXReportCustomBand *band) {
    const TQXReportCustomBand *main = band->MainBand();
    const TQXReportBandType type =
        main != nullptr ? main->ReportBandType() : TQXReportBandType::btUnknown;
    const bool pageWide =
        type == TQXReportBandType::btReportTitle || type == TQXReportBandType::btReportSummary ||
        type == TQXReportBandType::btPageHeader || type == TQXReportBandType::btPageFooter;
    band->Layout()->SetWidth(pageWide ? Layout()->Width() : BandWidthFromColumnCount());
    band->SetIsColumnType(!pageWide);
}

void TQXReportCustomPage::HandleFontChange() {
    for (int i = 0; i < ChildCount(); ++i)
        Child(i)->ParentFontChanged();
    Changed();
}

void TQXReportCustomPage::SaveDataToNames() {
    TQXReportElementWithChildren::SaveDataToNames();
    FDataName = FData != nullptr ? FData->Name() : "";
}

// An empty name or a page without a report ends in SetData(nullptr), dropping any data the page
// had.
void TQXReportCustomPage::RestoreDataFromNames() {
    TQXReportElementWithChildren::RestoreDataFromNames();
    TQXReportData *data = nullptr;
    if (!FDataName.empty() && FReport != nullptr)
        data = FReport->ReportData()->FindReportData(FDataName);
    SetData(data);
}

// The caller owns the result; until release, the unique_ptr frees the copy if a step throws.
// Assign also passes this page's report to the copy's SetReport.
TQXReportElement *TQXReportCustomPage::PrepareObject(TQXReportElement *) {
    auto copy = std::make_unique<TQXReportCustomPage>(nullptr);
    copy->Assign(*this);
    copy->CreateRTLayout();
    return copy.release();
}

// The page size is stored in portrait, so landscape swaps the sides: 210 by 297 with margins of 10
// gives an area 277 wide and 190 high. While both sides are zero the layout stays as it is.
void TQXReportCustomPage::RecalcLayout() {
    const float w = FPageSize->Width();
    const float h = FPageSize->Height();
    if (w == 0 && h == 0)
        return;
    const bool portrait = FOrientation == TQXReportPaperOrientation::poPortrait;
    const float paperWidth = portrait ? w : h;
    const float paperHeight = portrait ? h : w;
    BeginUpdate();
    Layout()->SetLeft(FMargins->Left());
    Layout()->SetWidth(paperWidth - FMargins->Left() - FMargins->Right());
    Layout()->SetTop(FMargins->Top());
    Layout()->SetHeight(paperHeight - FMargins->Top() - FMargins->Bottom());
    // Bands come last because their widths derive from the page width just set.
    for (int i = 0; i < FBands.Count(); ++i)
        ApplyBandWidth(FBands.Items(i));
    EndUpdate();
}

void TQXReportCustomPage::AddChild(TQXReportElement *child) {
    TQXReportElementWithChildren::AddChild(child);
    if (child->ClassType()->InheritsFrom(TQXReportCustomBand::StaticClass()))
        BandAdded(static_cast<TQXReportCustomBand *>(child));
}

void TQXReportCustomPage::BandAdded(TQXReportCustomBand *band, bool applyWidth) {
    // SetParent links the parent before adding the child, so this is the children check.
    if (band->Parent() != this)
        return;
    // The flag prevents a second listing when a band is announced twice; width and data are still
    // applied again.
    if (!band->FListedOnPage) {
        FBands.AddNew(band);
        band->FListedOnPage = true;
    }
    if (applyWidth)
        ApplyBandWidth(band);
    if (band->ClassType()->InheritsFrom(TQXReportCustomBandWithData::StaticClass()))
        static_cast<TQXReportCustomBandWithData *>(band)->SetData(FData);
}

void TQXReportCustomPage::RemoveChild(TQXReportElement *child) {
    TQXReportElementWithChildren::RemoveChild(child);
    // By identity: a band that is being destroyed is no longer of its class.
    FBands.Remove(child);
    // A living band must lose the flag, or a later BandAdded would not list it again.
    if (auto *band = ElementCast<TQXReportCustomBand>(child))
        band->FListedOnPage = false;
}

void TQXReportCustomPage::ChildFreed(TQXReportElement *child) {
    // The band is still whole here, and only bands are listed.
    if (FBands.Remove(child))
        static_cast<TQXReportCustomBand *>(child)->FListedOnPage = false;
}

void TQXReportCustomPage::Assign(const TQXReportElement &source) {
    if (auto *page = ElementCast<const TQXReportCustomPage>(&source)) {
        FPageSize->Assign(*page->FPageSize);
        SetOrientation(page->FOrientation);
        SetReport(page->FReport);
        FFont.Assign(page->FFont);
        SetColumnCount(page->FColumnCount);
        FColumnGap = page->FColumnGap;
    }
    TQXReportElementWithChildren::Assign(source);
}

void TQXReportCustomPage::ReadLocalProperties(TQXReportStreamer &reader) {
    TQXReportElementWithChildren::ReadLocalProperties(reader);
    SetOrientation(ReadEnum(reader, "Orientation", TQXReportPaperOrientation::poPortrait,
                            QXReportPaperOrientationNames, Name()));
    // The name goes first because a registered one brings its own size; the width and height keys,
    // or their defaults, are applied over it.
    FPageSize->SetPaperName(reader.ReadString("PageSize.PaperName", "A4"));
    FPageSize->SetWidth(float(reader.ReadFloat("PageSize.Width", 210)));
    FPageSize->SetHeight(float(reader.ReadFloat("PageSize.Height", 297)));
    FFont.ReadKeys(reader);
    const std::string dataName = reader.ReadString("Data", "");
    // Without the key the page keeps its current data. The lookup needs the report to be set
    // already; otherwise the data becomes null and FDataName keeps the name for a later
    // RestoreDataFromNames.
    if (!dataName.empty()) {
        FDataName = dataName;
        RestoreDataFromNames();
    }
    // If the object is absent, the margins keep their current values.
    if (TJSONData *margins = reader.FindChild("Margins"); margins && margins->is_object()) {
        reader.PushElement(margins);
        FMargins->ReadElement(reader);
        reader.PopElement();
    }
    // The page's layout is always the printable area, whatever the element keys held.
    RecalcLayout();
}

// The reference serves only the base class; the page's own keys are written even where they equal
// it.
void TQXReportCustomPage::DoWriteLocalProperties(TQXReportStreamer &writer,
                                                 TQXReportElement *reference) {
    TQXReportElementWithChildren::DoWriteLocalProperties(writer, reference);
    WriteEnum(writer, "Orientation", FOrientation, QXReportPaperOrientationNames);
    writer.WriteString("PageSize.PaperName", FPageSize->PaperName());
    writer.WriteFloat("PageSize.Width", FPageSize->Width());
    writer.WriteFloat("PageSize.Height", FPageSize->Height());
    FFont.WriteKeys(writer);
    if (FData != nullptr)
        writer.WriteString("Data", FData->Name());
    writer.PushElement("Margins");
    FMargins->WriteElement(writer);
    writer.PopElement();
}

void TQXReportCustomPage::Notification(TComponent *component, TOperation operation) {
    TQXReportElementWithChildren::Notification(component, operation);
    if (operation != TOperation::opRemove)
        return;
    if (FData != nullptr && component == static_cast<TComponent *>(FData))
        FData = nullptr;
    // Cleared directly, since SetReport(nullptr) would call RemovePage on a report that is going
    // away.
    if (FReport != nullptr && component == static_cast<TComponent *>(FReport))
        FReport = nullptr;
}

} // namespace qx
