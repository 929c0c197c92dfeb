// Bands: the horizontal strips of a design page that the layouter repeats, stacks and moves
// between pages. One class per band kind; the Custom class holds the behaviour.
#pragma once

#include "core/set.h"
#include "report/model/element.h"
#include "report/model/geometry.h"

#include <string>
#include <vector>

namespace qx {

class TQXReportData;
class TQXReportCustomChildBand;
class TQXReportCustomDataHeaderBand;
class TQXReportCustomDataFooterBand;
class TQXReportCustomGroupFooterBand;

enum class TQXReportVisibleOnPage {
    vpAll,
    vpFirstOnly,
    vpLastOnly,
    vpFirstAndLastOnly,
    vpNotOnFirst,
    vpNotOnLast,
    vpNotOnFirstAndLast
};
enum class TQXReportSection { rsNone, rsPage, rsColumn };
using TQXReportSections = TSet<TQXReportSection>;
enum class TQXReportBandPosition { bpNormal, bpStackAtBottom };

inline constexpr TEnumName<TQXReportVisibleOnPage> QXReportVisibleOnPageNames[] = {
    {TQXReportVisibleOnPage::vpAll, "vpAll"},
    {TQXReportVisibleOnPage::vpFirstOnly, "vpFirstOnly"},
    {TQXReportVisibleOnPage::vpLastOnly, "vpLastOnly"},
    {TQXReportVisibleOnPage::vpFirstAndLastOnly, "vpFirstAndLastOnly"},
    {TQXReportVisibleOnPage::vpNotOnFirst, "vpNotOnFirst"},
    {TQXReportVisibleOnPage::vpNotOnLast, "vpNotOnLast"},
    {TQXReportVisibleOnPage::vpNotOnFirstAndLast, "vpNotOnFirstAndLast"}};
inline constexpr TEnumName<TQXReportSection> QXReportSectionNames[] = {
    {TQXReportSection::rsNone, "rsNone"},
    {TQXReportSection::rsPage, "rsPage"},
    {TQXReportSection::rsColumn, "rsColumn"}};
inline constexpr TEnumName<TQXReportBandPosition> QXReportBandPositionNames[] = {
    {TQXReportBandPosition::bpNormal, "bpNormal"},
    {TQXReportBandPosition::bpStackAtBottom, "bpStackAtBottom"}};
inline constexpr TEnumName<TQXReportBandType> QXReportBandTypeNames[] = {
    {TQXReportBandType::btUnknown, "btUnknown"},
    {TQXReportBandType::btPageHeader, "btPageHeader"},
    {TQXReportBandType::btReportTitle, "btReportTitle"},
    {TQXReportBandType::btColumnHeader, "btColumnHeader"},
    {TQXReportBandType::btDataHeader, "btDataHeader"},
    {TQXReportBandType::btGroupHeader, "btGroupHeader"},
    {TQXReportBandType::btDataband, "btDataband"},
    {TQXReportBandType::btGroupFooter, "btGroupFooter"},
    {TQXReportBandType::btDataFooter, "btDataFooter"},
    {TQXReportBandType::btColumnFooter, "btColumnFooter"},
    {TQXReportBandType::btReportSummary, "btReportSummary"},
    {TQXReportBandType::btPageFooter, "btPageFooter"},
    {TQXReportBandType::btChild, "btChild"}};

// Section sets as comma-joined member names, in member order ("rsPage,rsColumn").
std::string SectionsToString(TQXReportSections sections);
// Splits at "," and blanks; names that are not members are ignored.
TQXReportSections StringToSections(const std::string &text);

// A non-owning list of bands without duplicates.
class TBandList {
public:
    // -1 for nullptr or a band already listed.
    int Add(TQXReportCustomBand *band);
    // For a band known not to be listed.
    void AddNew(TQXReportCustomBand *band) { FItems.push_back(band); }
    // Compares by element identity, so it is safe while the band is being destroyed. False
    // when the band was not listed.
    bool Remove(const TQXReportElement *band);
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }
    TQXReportCustomBand *Items(int index) const; // EListError outside the range
    TQXReportCustomBand *operator[](int index) const { return Items(index); }
    int IndexOf(const TQXReportElement *band) const;
    // The first band of class `cls` or a descendant.
    TQXReportCustomBand *Find(TQXReportElementClass cls) const;
    TQXReportCustomBand *Find(TQXReportElementClass cls, int &index) const;

private:
    std::vector<TQXReportCustomBand *> FItems;
};

// Tag for the band constructors a subclass chains to: they leave BandConstructed to the
// outermost constructor, so the page bookkeeping runs once, with the final class.
struct TQXBandChain {};

// The constructors of a band class whose own construction adds nothing: the public one does
// the page's bookkeeping once the final class is known, the tagged one is what subclasses call.
#define QX_BAND_CONSTRUCTORS(Class, Base)                                                          \
    explicit Class(TComponent *owner) : Class(owner, TQXBandChain{}) {                             \
        BandConstructed();                                                                         \
    }                                                                                              \
    Class(TComponent *owner, TQXBandChain) : Base(owner, TQXBandChain{}) {}

class TQXReportCustomBand : public TQXReportElementWithChildren {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomBand)
public:
    explicit TQXReportCustomBand(TComponent *owner);
    // Used by subclass constructors: only the outermost one runs BandConstructed.
    TQXReportCustomBand(TComponent *owner, TQXBandChain);
    ~TQXReportCustomBand() override;

    TQXReportCustomChildBand *ChildBand() const { return FChildBand; }
    // EReportError "ChildBand circular reference detected and not allowed." for a cycle.
    void SetChildBand(TQXReportCustomChildBand *value);
    TQXReportCustomBand *ParentBand() const { return FParentBand; }
    void SetParentBand(TQXReportCustomBand *value) { FParentBand = value; }
    TQXReportCustomBand *MainBand() const { return FMainBand; }
    void SetMainBand(TQXReportCustomBand *value);
    bool KeepTogetherWithChildren() const { return FKeepTogetherWithChildren; }
    virtual void SetKeepTogetherWithChildren(bool value) { FKeepTogetherWithChildren = value; }
    bool UseParentFont() const { return FUseParentFont; }
    void SetUseParentFont(bool value);
    TQXReportVisibleOnPage VisibleOnPage() const { return FVisibleOnPage; }
    void SetVisibleOnPage(TQXReportVisibleOnPage value);
    TQXReportFont *Font() const { return &FFont; }
    void SetFont(const TQXReportFont &value);
    bool IsOverflowed() const { return FIsOverflowed; }
    void SetIsOverflowed(bool value) { FIsOverflowed = value; }
    bool IsColumnType() const { return FIsColumnType; }
    void SetIsColumnType(bool value) { FIsColumnType = value; }
    TQXReportBandPosition BandPosition() const { return FBandPosition; }
    virtual void SetBandPosition(TQXReportBandPosition value) { FBandPosition = value; }

    // The greatest bottom of the children's run-time layouts.
    virtual float CalcDesiredHeight();
    virtual TQXReportData *GetData() const { return nullptr; }
    virtual void SetDataFromName(const std::string &) {}
    virtual void BeginRuntimeProcessing() {}
    virtual void EndRuntimeProcessing() {}
    virtual bool NeedsUpdateYPos() { return true; }
    virtual void AfterPrintBand() {}
    virtual void BeforePrintWithChilds() {}
    virtual void MovedToNextPageWithChilds() {}
    virtual void AfterPrintWithChilds() {}
    virtual TQXReportBandType ReportBandType() const { return TQXReportBandType::btUnknown; }

    // Copies the page's font without clearing UseParentFont.
    void ReassignParentFont();
    // Called by the outermost band constructor: once the class is known, the page applies its
    // width and data source (a base constructor cannot see the final class).
    void BandConstructed();
    // BandConstructed followed by CopyRunTimeProperties(source), less the page's width, which
    // the copied layout and column flag replace.
    void RunTimeCopyConstructed(const TQXReportCustomBand &source);

    TQXReportCustomPage *GetReportPage() const override;
    // EReportError "%s (%s) is not a TQXReportCustomPage." for a parent that is no page.
    void SetParent(TQXReportElement *value) override;
    void CreateRTLayout() override;
    // Always yields a copy owned by and parented to the run-time page `parent`.
    TQXReportElement *PrepareObject(TQXReportElement *parent) override;
    void RecalcLayout() override;
    void BeforePrint() override;
    void Assign(const TQXReportElement &source) override;
    // The state Assign(source) leaves on a band just made for the page, without its
    // notifications; a class with an Assign of its own adds its part.
    virtual void CopyRunTimeProperties(const TQXReportCustomBand &source);
    void FixupReference(const std::string &propName, const std::string &value,
                        TQXReportElement *element) override;
    void Validate(TStringList &errors) override;
    // Element visibility, then the VisibleOnPage rule for the current output page.
    bool EvaluateVisibility() override;
    void ParentFontChanged() override;

protected:
    void ReadLocalProperties(TQXReportStreamer &reader) override;
    void Notification(TComponent *component, TOperation operation) override;
    void DoWriteLocalProperties(TQXReportStreamer &writer, TQXReportElement *reference) override;
    // Links a band named in the design now when it is loaded already, else after loading.
    void ReadBandReference(TQXReportStreamer &reader, const std::string &key);

    TQXReportVisibleOnPage FVisibleOnPage = TQXReportVisibleOnPage::vpAll;
    bool FKeepTogetherWithChildren = true;
    TQXReportBandPosition FBandPosition = TQXReportBandPosition::bpNormal;

private:
    friend class TQXReportCustomPage;
    bool VisibleOnCurrentPage() const;

    // Whether the page's band list holds the band, so that adding it needs no search of a
    // list that grows with every band printed on a run-time page.
    bool FListedOnPage = false;
    TQXReportCustomChildBand *FChildBand = nullptr;
    TQXReportCustomBand *FParentBand = nullptr;
    TQXReportCustomBand *FMainBand;
    bool FUseParentFont = true;
    mutable TQXReportFont FFont; // owned; changes go through its OnChange
    bool FIsOverflowed = false;
    bool FIsColumnType = false;
};

class TQXReportCustomBandWithData : public TQXReportCustomBand {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomBandWithData)
public:
    QX_BAND_CONSTRUCTORS(TQXReportCustomBandWithData, TQXReportCustomBand)
    ~TQXReportCustomBandWithData() override;

    TQXReportData *Data() const { return FData; }
    virtual void SetData(TQXReportData *value);
    const std::string &DataName() const { return FDataName; }

    TQXReportData *GetData() const override { return FData; }
    // Stores the name and resolves it through the report's data collection.
    void SetDataFromName(const std::string &name) override;
    void SaveDataToNames() override;
    void RestoreDataFromNames() override;
    void Validate(TStringList &errors) override;
    // Lets the memos among the children update their aggregates when `data` is this band's.
    virtual void ProcessAggregates(TQXReportData *data);

protected:
    void Notification(TComponent *component, TOperation operation) override;

private:
    void ResolveDataName();

    TQXReportData *FData = nullptr;
    std::string FDataName;
};

class TQXReportCustomPageHeaderBand : public TQXReportCustomBand {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomPageHeaderBand)
public:
    QX_BAND_CONSTRUCTORS(TQXReportCustomPageHeaderBand, TQXReportCustomBand)
    TQXReportBandType ReportBandType() const override { return TQXReportBandType::btPageHeader; }
};

class TQXReportCustomTitleBand : public TQXReportCustomBand {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomTitleBand)
public:
    QX_BAND_CONSTRUCTORS(TQXReportCustomTitleBand, TQXReportCustomBand)
    TQXReportBandType ReportBandType() const override { return TQXReportBandType::btReportTitle; }
};

class TQXReportCustomColumnHeaderBand : public TQXReportCustomBandWithData {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomColumnHeaderBand)
public:
    QX_BAND_CONSTRUCTORS(TQXReportCustomColumnHeaderBand, TQXReportCustomBandWithData)
    TQXReportBandType ReportBandType() const override { return TQXReportBandType::btColumnHeader; }
};

class TQXReportCustomDataHeaderBand : public TQXReportCustomBandWithData {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomDataHeaderBand)
public:
    QX_BAND_CONSTRUCTORS(TQXReportCustomDataHeaderBand, TQXReportCustomBandWithData)
    TQXReportBandType ReportBandType() const override { return TQXReportBandType::btDataHeader; }
};

class TQXReportCustomDataFooterBand : public TQXReportCustomBandWithData {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomDataFooterBand)
public:
    QX_BAND_CONSTRUCTORS(TQXReportCustomDataFooterBand, TQXReportCustomBandWithData)
    TQXReportBandType ReportBandType() const override { return TQXReportBandType::btDataFooter; }
};

class TQXReportCustomDataBand : public TQXReportCustomBandWithData {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomDataBand)
public:
    QX_BAND_CONSTRUCTORS(TQXReportCustomDataBand, TQXReportCustomBandWithData)
    ~TQXReportCustomDataBand() override;

    TQXReportCustomDataFooterBand *FooterBand() const { return FFooterBand; }
    void SetFooterBand(TQXReportCustomDataFooterBand *value);
    TQXReportCustomDataHeaderBand *HeaderBand() const { return FHeaderBand; }
    void SetHeaderBand(TQXReportCustomDataHeaderBand *value);
    TQXReportCustomDataBand *MasterBand() const { return FMasterBand; }
    void SetMasterBand(TQXReportCustomDataBand *value);
    int32_t DisplayPosition() const { return FDisplayPosition; }
    void SetDisplayPosition(int32_t value) { FDisplayPosition = value; }

    TQXReportBandType ReportBandType() const override { return TQXReportBandType::btDataband; }
    void FixupReference(const std::string &propName, const std::string &value,
                        TQXReportElement *element) override;

protected:
    void ReadLocalProperties(TQXReportStreamer &reader) override;
    void Notification(TComponent *component, TOperation operation) override;
    void DoWriteLocalProperties(TQXReportStreamer &writer, TQXReportElement *reference) override;

private:
    TQXReportCustomDataFooterBand *FFooterBand = nullptr;
    TQXReportCustomDataHeaderBand *FHeaderBand = nullptr;
    TQXReportCustomDataBand *FMasterBand = nullptr;
    int32_t FDisplayPosition = 0;
};

class TQXReportCustomGroupHeaderBand : public TQXReportCustomBandWithData {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomGroupHeaderBand)
public:
    QX_BAND_CONSTRUCTORS(TQXReportCustomGroupHeaderBand, TQXReportCustomBandWithData)
    ~TQXReportCustomGroupHeaderBand() override;

    TQXReportSections OverflowedFooterNeedsReprintedHeader() const {
        return FOverflowedFooterNeedsReprintedHeader;
    }
    void SetOverflowedFooterNeedsReprintedHeader(TQXReportSections value);
    TQXReportSections IntermediateFooter() const { return FIntermediateFooter; }
    void SetIntermediateFooter(TQXReportSections value) { FIntermediateFooter = value; }
    const std::string &LastGroupConditionValue() const { return FLastGroupConditionValue; }
    const std::string &GroupConditionValue() const { return FGroupConditionValue; }
    TQXReportCustomGroupHeaderBand *ParentGroupHeader() const { return FParentGroupHeader; }
    void SetParentGroupHeader(TQXReportCustomGroupHeaderBand *value);
    TQXReportCustomGroupHeaderBand *ChildGroupHeader() const { return FChildGroupHeader; }
    TQXReportCustomGroupFooterBand *GroupFooter() const { return FGroupFooter; }
    const std::string &GroupCondition() const { return FGroupCondition; }
    void SetGroupCondition(const std::string &value) { FGroupCondition = value; }
    TQXReportSections OverflowWithFirstDataBand() const { return FOverflowWithFirstDataBand; }
    void SetOverflowWithFirstDataBand(TQXReportSections value);
    TBandList *RTBands() { return &FRTBands; }
    TQXReportSections ReprintedHeader() const { return FReprintedHeader; }
    void SetReprintedHeader(TQXReportSections value);
    TQXReportSection StartOnNewSection() const { return FStartOnNewSection; }
    void SetStartOnNewSection(TQXReportSection value) { FStartOnNewSection = value; }
    bool DetailsPrinted() const { return FDetailsPrinted; }
    void SetDetailsPrinted(bool value) { FDetailsPrinted = value; }
    bool NeedsReprintedHeader() const { return FNeedsReprintedHeader; }
    void SetNeedsReprintedHeader(bool value) { FNeedsReprintedHeader = value; }
    bool NeedsIntermediateFooter() const { return FNeedsIntermediateFooter; }
    void SetNeedsIntermediateFooter(bool value) { FNeedsIntermediateFooter = value; }
    bool NeedsPrevVariables() const { return FNeedsPrevVariables; }
    void SetNeedsPrevVariables(bool value) { FNeedsPrevVariables = value; }

    void SetKeepTogetherWithChildren(bool value) override;

    // Group change detection, always starting at the innermost group.
    void EvaluateGroupCondition();
    void InternalEvaluateGroupCondition();
    bool GroupChanged() const;
    bool IsInitialGroupChange() const;
    void ResetGroupConditionValues();
    bool NeedsOverflowWithFirstDataBand(bool lastColumn) const;
    bool NeedsIntermediateFooter(bool lastColumn) const;
    void StoreRTBands(const TBandList &list);

    void BeforePrintWithChilds() override;
    void MovedToNextPageWithChilds() override;
    void AfterPrintWithChilds() override;
    bool NeedsUpdateYPos() override { return true; }
    TQXReportBandType ReportBandType() const override { return TQXReportBandType::btGroupHeader; }
    void Assign(const TQXReportElement &source) override;
    void CopyRunTimeProperties(const TQXReportCustomBand &source) override;
    void FixupReference(const std::string &propName, const std::string &value,
                        TQXReportElement *element) override;
    void Validate(TStringList &errors) override;

protected:
    void ReadLocalProperties(TQXReportStreamer &reader) override;
    void Notification(TComponent *component, TOperation operation) override;
    void DoWriteLocalProperties(TQXReportStreamer &writer, TQXReportElement *reference) override;

private:
    friend class TQXReportCustomGroupFooterBand;

    // The group settings that Assign and a run-time copy take from a header.
    void CopyGroupSettings(const TQXReportElement &source);

    TQXReportSections FOverflowedFooterNeedsReprintedHeader;
    TQXReportSections FIntermediateFooter;
    std::string FLastGroupConditionValue;
    std::string FGroupConditionValue;
    TQXReportCustomGroupHeaderBand *FParentGroupHeader = nullptr;
    TQXReportCustomGroupHeaderBand *FChildGroupHeader = nullptr;
    TQXReportCustomGroupFooterBand *FGroupFooter = nullptr;
    std::string FGroupCondition;
    TQXReportSections FOverflowWithFirstDataBand{TQXReportSection::rsPage,
                                                 TQXReportSection::rsColumn};
    TBandList FRTBands;
    TQXReportSections FReprintedHeader;
    TQXReportSection FStartOnNewSection = TQXReportSection::rsNone;
    bool FDetailsPrinted = false;
    bool FNeedsReprintedHeader = false;
    bool FNeedsIntermediateFooter = false;
    bool FNeedsPrevVariables = false;
};

class TQXReportCustomGroupFooterBand : public TQXReportCustomBandWithData {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomGroupFooterBand)
public:
    QX_BAND_CONSTRUCTORS(TQXReportCustomGroupFooterBand, TQXReportCustomBandWithData)
    ~TQXReportCustomGroupFooterBand() override;

    TQXReportCustomGroupHeaderBand *GroupHeader() const { return FGroupHeader; }
    void SetGroupHeader(TQXReportCustomGroupHeaderBand *value);
    bool DoNotConsiderInFooterSpaceNeeded() const { return FDoNotConsiderInFooterSpaceNeeded; }
    void SetDoNotConsiderInFooterSpaceNeeded(bool value) {
        FDoNotConsiderInFooterSpaceNeeded = value;
    }

    // bpStackAtBottom makes a header without section start each group on a new page/column.
    void SetBandPosition(TQXReportBandPosition value) override;
    void BeforePrintWithChilds() override;
    void AfterPrintWithChilds() override;
    void BeginRuntimeProcessing() override;
    void EndRuntimeProcessing() override;
    bool NeedsUpdateYPos() override;
    TQXReportBandType ReportBandType() const override { return TQXReportBandType::btGroupFooter; }
    void FixupReference(const std::string &propName, const std::string &value,
                        TQXReportElement *element) override;

protected:
    void ReadLocalProperties(TQXReportStreamer &reader) override;
    void Notification(TComponent *component, TOperation operation) override;
    void DoWriteLocalProperties(TQXReportStreamer &writer, TQXReportElement *reference) override;

private:
    friend class TQXReportCustomGroupHeaderBand;

    TQXReportCustomGroupHeaderBand *FGroupHeader = nullptr;
    bool FDoNotConsiderInFooterSpaceNeeded = false;
};

class TQXReportCustomColumnFooterBand : public TQXReportCustomBandWithData {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomColumnFooterBand)
public:
    explicit TQXReportCustomColumnFooterBand(TComponent *owner)
        : TQXReportCustomColumnFooterBand(owner, TQXBandChain{}) {
        BandConstructed();
    }
    TQXReportCustomColumnFooterBand(TComponent *owner, TQXBandChain);
    TQXReportBandType ReportBandType() const override { return TQXReportBandType::btColumnFooter; }
};

class TQXReportCustomSummaryBand : public TQXReportCustomBand {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomSummaryBand)
public:
    QX_BAND_CONSTRUCTORS(TQXReportCustomSummaryBand, TQXReportCustomBand)
    bool StartNewPage() const { return FStartNewPage; }
    void SetStartNewPage(bool value) { FStartNewPage = value; }
    TQXReportBandType ReportBandType() const override { return TQXReportBandType::btReportSummary; }
    void Assign(const TQXReportElement &source) override;
    void CopyRunTimeProperties(const TQXReportCustomBand &source) override;

protected:
    void ReadLocalProperties(TQXReportStreamer &reader) override;
    void DoWriteLocalProperties(TQXReportStreamer &writer, TQXReportElement *reference) override;

private:
    bool FStartNewPage = false;
};

class TQXReportCustomPageFooterBand : public TQXReportCustomBand {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomPageFooterBand)
public:
    QX_BAND_CONSTRUCTORS(TQXReportCustomPageFooterBand, TQXReportCustomBand)
    TQXReportBandType ReportBandType() const override { return TQXReportBandType::btPageFooter; }
};

class TQXReportCustomChildBand : public TQXReportCustomBand {
    QX_REPORT_ELEMENT_CLASS(TQXReportCustomChildBand)
public:
    QX_BAND_CONSTRUCTORS(TQXReportCustomChildBand, TQXReportCustomBand)
    TQXReportBandType ReportBandType() const override { return TQXReportBandType::btChild; }
    void Validate(TStringList &errors) override;
};

// The published band kinds registered in the element factory. Their run-time copies are made
// for the page like Create + Assign; a subclass that does not name itself as its
// TRunTimeCopyClass is copied by Assign.
#define QX_DECLARE_PUBLISHED_BAND(Class, Base)                                                     \
    class Class : public Base {                                                                    \
        QX_REPORT_ELEMENT_CLASS(Class)                                                             \
    public:                                                                                        \
        QX_BAND_CONSTRUCTORS(Class, Base)                                                          \
        using TRunTimeCopyClass = Class;                                                           \
        Class(TComponent *owner, const Class &source, TQXRunTimeCopy)                              \
            : Class(owner, TQXBandChain{}) {                                                       \
            RunTimeCopyConstructed(source);                                                        \
        }                                                                                          \
    }

QX_DECLARE_PUBLISHED_BAND(TQXReportPageHeaderBand, TQXReportCustomPageHeaderBand);
QX_DECLARE_PUBLISHED_BAND(TQXReportTitleBand, TQXReportCustomTitleBand);
QX_DECLARE_PUBLISHED_BAND(TQXReportColumnHeaderBand, TQXReportCustomColumnHeaderBand);
QX_DECLARE_PUBLISHED_BAND(TQXReportDataHeaderBand, TQXReportCustomDataHeaderBand);
QX_DECLARE_PUBLISHED_BAND(TQXReportGroupHeaderBand, TQXReportCustomGroupHeaderBand);
QX_DECLARE_PUBLISHED_BAND(TQXReportDataBand, TQXReportCustomDataBand);
QX_DECLARE_PUBLISHED_BAND(TQXReportGroupFooterBand, TQXReportCustomGroupFooterBand);
QX_DECLARE_PUBLISHED_BAND(TQXReportDataFooterBand, TQXReportCustomDataFooterBand);
QX_DECLARE_PUBLISHED_BAND(TQXReportColumnFooterBand, TQXReportCustomColumnFooterBand);
QX_DECLARE_PUBLISHED_BAND(TQXReportSummaryBand, TQXReportCustomSummaryBand);
QX_DECLARE_PUBLISHED_BAND(TQXReportPageFooterBand, TQXReportCustomPageFooterBand);
QX_DECLARE_PUBLISHED_BAND(TQXReportChildBand, TQXReportCustomChildBand);

} // namespace qx
