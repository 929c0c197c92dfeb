/*
 * Implements what report bands share: joining a page, linking to one another, loading and saving,
 * and producing the run-time copies that get printed. PrepareObject makes such a copy with its own
 * layout and children, and RecalcLayout later drops the hidden children and fits the height. Links
 * between bands and to data are plain pointers; their setters ask for free notification, and
 * Notification clears them when the target goes. Links stored by name pass through
 * ReadBandReference and FixupReference, which end in the same setters. A band's font follows the
 * page as long as FUseParentFont is set, and a change of the font itself clears that flag.
 */
#include "report/model/bands.h"

#include "core/strutils.h"
#include "report/design/streamer.h"
#include "report/memo/memo.h"
#include "report/model/page.h"
#include "report/model/rendered.h"
#include "report/model/report.h"
#include "report/model/reportdata.h"

#include <algorithm>

namespace qx {

// The second argument is the direct base class and has to match the C++ one, because lookups such
// as TBandList::Find and the type checks below go by InheritsFrom.
QX_REPORT_ABSTRACT_ELEMENT_CLASS_IMPL(TQXReportCustomBand, TQXReportElementWithChildren,
                                      "QXCustomReportBand")
QX_REPORT_ABSTRACT_ELEMENT_CLASS_IMPL(TQXReportCustomBandWithData, TQXReportCustomBand, nullptr)
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCustomPageHeaderBand, TQXReportCustomBand, "PageHeaderBand")
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCustomTitleBand, TQXReportCustomBand, "ReportTitleBand")
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCustomColumnHeaderBand, TQXReportCustomBandWithData,
                             "ColumnHeaderBand")
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCustomDataHeaderBand, TQXReportCustomBandWithData,
                             "DataHeaderBand")
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCustomDataFooterBand, TQXReportCustomBandWithData,
                             "DataFooterBand")
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCustomDataBand, TQXReportCustomBandWithData, "DataBand")
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCustomGroupHeaderBand, TQXReportCustomBandWithData,
                             "GroupHeaderBand")
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCustomGroupFooterBand, TQXReportCustomBandWithData,
                             "GroupFooterBand")
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCustomColumnFooterBand, TQXReportCustomBandWithData,
                             "ColumnFooterBand")
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCustomSummaryBand, TQXReportCustomBand, "ReportSummaryBand")
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCustomPageFooterBand, TQXReportCustomBand, "PageFooterBand")
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportCustomChildBand, TQXReportCustomBand, "ChildBand")
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportPageHeaderBand, TQXReportCustomPageHeaderBand, nullptr)
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportTitleBand, TQXReportCustomTitleBand, nullptr)
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportColumnHeaderBand, TQXReportCustomColumnHeaderBand, nullptr)
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportDataHeaderBand, TQXReportCustomDataHeaderBand, nullptr)
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportGroupHeaderBand, TQXReportCustomGroupHeaderBand, nullptr)
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportDataBand, TQXReportCustomDataBand, nullptr)
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportGroupFooterBand, TQXReportCustomGroupFooterBand, nullptr)
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportDataFooterBand, TQXReportCustomDataFooterBand, nullptr)
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportColumnFooterBand, TQXReportCustomColumnFooterBand, nullptr)
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportSummaryBand, TQXReportCustomSummaryBand, nullptr)
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportPageFooterBand, TQXReportCustomPageFooterBand, nullptr)
QX_REPORT_ELEMENT_CLASS_IMPL(TQXReportChildBand, TQXReportCustomChildBand, nullptr)

std::string SectionsToString(TQXReportSections sections) {
    // Names come out in the order of the name table, separated by commas without spaces. An empty
    // set gives an empty string, which StringToSections reads back as an empty set.
    std::string result;
    for (const auto &entry : QXReportSectionNames) {
        if (!sections.Contains(entry.Value))
            continue;
        if (!result.empty())
            result += ",";
        result += entry.Name;
    }
    return result;
}

// Reads names separated by commas, spaces or tabs; names must match exactly, and unknown ones are
// skipped. For "rsPage, rsColumn" the comma flushes "rsPage", the space flushes an empty item that
// adds nothing, and the flush after the loop adds "rsColumn".
TQXReportSections StringToSections(const std::string &text) {
    TQXReportSections result;
    std::string item;
    auto flush = [&] {
        for (const auto &entry : QXReportSectionNames)
            if (item == entry.Name)
                result.Include(entry.Value);
        item.clear();
    };
    for (char c : text) {
        if (c == ',' || c == ' ' || c == '\t')
            flush();
        else
            item += c;
    }
    // The last name has no separator behind it, so it would be lost without this call.
    flush();
    return result;
}

// ---- band list

int TBandList::Add(TQXReportCustomBand *band) {
    // A band is listed at most once. Null and duplicates give -1, which callers can tell from the
    // index of a band just added.
    if (band == nullptr || IndexOf(band) >= 0)
        return -1;
    FItems.push_back(band);
    return int(FItems.size()) - 1;
}

bool TBandList::Remove(const TQXReportElement *band) {
    const int index = IndexOf(band);
    if (index < 0)
        return false;
    // Later bands move down by one, so a loop that removes while it counts upward would skip one.
    FItems.erase(FItems.begin() + index);
    return true;
}

TQXReportCustomBand *TBandList::Items(int index) const {
    CheckListIndex(index, Count());
    return FItems[size_t(index)];
}

int TBandList::IndexOf(const TQXReportElement *band) const {
    if (band == nullptr)
        return -1;
    // From the back: bands are mostly looked for right after they were added, or when they
    // go, last first.
    for (size_t i = FItems.size(); i-- > 0;)
        if (static_cast<const TQXReportElement *>(FItems[i]) == band)
            return int(i);
    return -1;
}

TQXReportCustomBand *TBandList::Find(TQXReportElementClass cls) const {
    int index;
    return Find(cls, index);
}

// Searches from the front and accepts derived classes, so the first band of the wanted kind wins.
// The index is written on failure too, as -1.
TQXReportCustomBand *TBandList::Find(TQXReportElementClass cls, int &index) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->ClassType()->InheritsFrom(cls)) {
            index = int(i);
            return FItems[i];
        }
    index = -1;
    return nullptr;
}

// ---- band

TQXReportCustomBand::TQXReportCustomBand(TComponent *owner)
    : TQXReportCustomBand(owner, TQXBandChain{}) {
    // Runs after the delegated constructor has finished, so the page is given a band whose fields
    // and font hook are already set. The TQXBandChain form leaves this step out, so whoever uses
    // that form has to see that it is done later.
    BandConstructed();
}

TQXReportCustomBand::TQXReportCustomBand(TComponent *owner, TQXBandChain)
    : TQXReportElementWithChildren(owner), FMainBand(this) {
    // A direct change to the font makes it the band's own. Code that copies the page's font must
    // therefore put FUseParentFont back afterwards, as ReassignParentFont does.
    FFont.OnChange = [this](TQXReportFont *) { FUseParentFont = false; };
    // Having no parent is accepted here, and the band can be attached later through SetParent; a
    // parent of another kind is refused.
    if (Parent() != nullptr &&
        !Parent()->ClassType()->InheritsFrom(TQXReportCustomPage::StaticClass()))
        ReportError("%s (%s) is not a TQXReportCustomPage.", Parent()->ClassName(),
                    Parent()->Name());
}

TQXReportCustomBand::~TQXReportCustomBand() {
    // The children go while this part of the band still exists. Once the base destructor runs,
    // virtual calls back to the band no longer reach the overrides of this class.
    FreeChildren();
}

void TQXReportCustomBand::BandConstructed() {
    if (TQXReportCustomPage *page = GetReportPage())
        page->BandAdded(this);
    if (FUseParentFont)
        ReassignParentFont();
}

// Counterpart of BandConstructed for a copy. The page's font has to be in place before
// CopyRunTimeProperties, which skips the font when source and copy both follow their page.
void TQXReportCustomBand::RunTimeCopyConstructed(const TQXReportCustomBand &source) {
    if (TQXReportCustomPage *page = GetReportPage())
        page->BandAdded(this, false);
    if (FUseParentFont)
        ReassignParentFont();
    CopyRunTimeProperties(source);
}

void TQXReportCustomBand::SetChildBand(TQXReportCustomChildBand *value) {
    if (value == FChildBand)
        return;
    // A band may not continue itself, directly or through the chain it would take on.
    for (TQXReportCustomBand *b = value; b != nullptr; b = b->ChildBand())
        if (b == this)
            ReportError("ChildBand circular reference detected and not allowed.");
    FChildBand = value;
    if (value == nullptr)
        return;
    // Everything from here on concerns the new continuation. Null has already returned above, and
    // a cycle is looked for before any field is written.
    FreeNotification(value);
    value->SetParentBand(this);
    TQXReportCustomPage *page = GetReportPage();
    for (TQXReportCustomBand *b = value; b != nullptr; b = b->ChildBand()) {
        // The whole chain gets the main band of this band, not only its first link. If A takes on
        // B and B already continues in C, then C also gets A's main band instead of B. Each of
        // them is also fitted to the page's band width.
        b->SetMainBand(FMainBand);
        if (page != nullptr)
            page->ApplyBandWidth(b);
    }
}

// A band starts as its own main band; SetChildBand replaces that for the bands that continue it.
void TQXReportCustomBand::SetMainBand(TQXReportCustomBand *value) {
    FMainBand = value;
    if (value != nullptr)
        FreeNotification(value);
}

void TQXReportCustomBand::SetUseParentFont(bool value) {
    if (value == FUseParentFont)
        return;
    FUseParentFont = value;
    // Switching on fetches the page's font at once. Switching off changes nothing in the font, so
    // the band goes on with the page's font as its own.
    if (value)
        ReassignParentFont();
    Changed();
}

void TQXReportCustomBand::SetVisibleOnPage(TQXReportVisibleOnPage value) {
    if (value == FVisibleOnPage)
        return;
    FVisibleOnPage = value;
    Changed();
}

void TQXReportCustomBand::SetFont(const TQXReportFont &value) {
    FUseParentFont = false;
    FFont.Assign(value);
    Changed();
}

void TQXReportCustomBand::ReassignParentFont() {
    TQXReportCustomPage *page = GetReportPage();
    if (page == nullptr)
        return;
    // Assigning the font runs its change hook, which clears FUseParentFont. Without saving and
    // restoring the flag, a band would stop following the page the first time it took the page's
    // font.
    const bool useParentFont = FUseParentFont;
    FFont.Assign(*page->Font());
    FUseParentFont = useParentFont;
}

// The height is the lowest bottom edge among the children, not the sum of their heights. Children
// at top 10 with height 20 and at top 5 with height 40 end at 30 and 45, so the result is 45. A
// band without children gives 0.
float TQXReportCustomBand::CalcDesiredHeight() {
    float result = 0;
    for (int i = 0; i < ChildCount(); ++i) {
        const TQXReportCustomLayout *layout = EffectiveLayout(Child(i));
        result = std::max(result, layout->Top() + layout->Height());
    }
    return result;
}

// Returns null for a band without a parent or with a parent that is not a page, so callers have to
// test the result.
TQXReportCustomPage *TQXReportCustomBand::GetReportPage() const {
    TQXReportElementWithChildren *parent = Parent();
    if (parent == nullptr || !parent->ClassType()->InheritsFrom(TQXReportCustomPage::StaticClass()))
        return nullptr;
    return static_cast<TQXReportCustomPage *>(parent);
}

void TQXReportCustomBand::SetParent(TQXReportElement *value) {
    // Checked before the base changes anything. Null passes, which is how a band is detached.
    if (value != nullptr && ElementCast<TQXReportCustomPage>(value) == nullptr)
        ReportError("%s (%s) is not a TQXReportCustomPage.", value->ClassName(), value->Name());
    TQXReportElementWithChildren::SetParent(value);
    // A new page may bring another font. For a detached band ReassignParentFont does nothing, and
    // the last font stays.
    if (FUseParentFont)
        ReassignParentFont();
}

void TQXReportCustomBand::CreateRTLayout() {
    TQXReportElementWithChildren::CreateRTLayout();
    // The base call has to come first, as it provides the run-time layout whose left edge is set
    // here from the page.
    if (TQXReportCustomPage *page = GetReportPage())
        RTLayout()->SetLeft(page->Layout()->Left());
}

TQXReportElement *TQXReportCustomBand::PrepareObject(TQXReportElement *parent) {
    TQXReportElementClass cls = ClassType();
    TQXReportElement *copy;
    // The copy constructor runs the construction and the Assign below in the same order; a
    // page parent is attached by the construction.
    if (cls->Copy != nullptr && ElementCast<TQXReportCustomPage>(parent) != nullptr) {
        copy = cls->Copy(parent, *this);
    } else {
        // Without a factory there is nothing to copy into, so this is reported before the pointer
        // is called.
        if (cls->Create == nullptr)
            ReportError("Unable to create an instance of %s", ClassName());
        copy = cls->Create(parent);
        // Create may have attached the parent already. If not, it is attached before Assign, so
        // that a band following its page can fetch the font there.
        if (copy->Parent() != parent)
            copy->SetParent(parent);
        copy->Assign(*this);
    }
    copy->SetDesignSource(this);
    copy->CreateRTLayout();
    // The children come last, into a copy that already has its design source and its run-time
    // layout.
    PrepareObjects(copy);
    return copy;
}

void TQXReportCustomBand::RecalcLayout() {
    // Counts down because detaching a child shortens the list. With children 0, 1 and 2, removing
    // 1 moves 2 into its place; counting up would then skip it, while counting down has already
    // seen it.
    for (int i = ChildCount() - 1; i >= 0; --i) {
        TQXReportElement *child = Child(i);
        if (!child->EvaluateVisibility())
            child->SetParent(nullptr);
    }
    // The children settle their own size first, since CalcDesiredHeight below reads their tops and
    // heights.
    for (int i = 0; i < ChildCount(); ++i)
        Child(i)->RecalcLayout();
    if (StretchMode() != TQXReportStretchMode::smDontStretch)
        ApplyStretchMode(CalcDesiredHeight());
}

void TQXReportCustomBand::BeforePrint() {
    TQXReportElementWithChildren::BeforePrint();
    // Asked after the base call, so a change of visibility made there still decides whether the
    // children are called.
    if (Visible())
        for (int i = 0; i < ChildCount(); ++i)
            Child(i)->BeforePrint();
}

void TQXReportCustomBand::Assign(const TQXReportElement &source) {
    TQXReportElementWithChildren::Assign(source);
    // A source that is not a band gives only what the base class could copy.
    if (!source.ClassType()->InheritsFrom(TQXReportCustomBand::StaticClass()))
        return;
    const auto *band = static_cast<const TQXReportCustomBand *>(&source);
    // The main band has to be set before the child band, because SetChildBand hands FMainBand down
    // the chain.
    SetMainBand(band->FMainBand);
    FIsColumnType = band->FIsColumnType;
    SetChildBand(band->FChildBand);
    SetStretchMode(band->StretchMode());
    FVisibleOnPage = band->FVisibleOnPage;
    FBandPosition = band->FBandPosition;
    // The font goes before the flag. Assigning it can clear FUseParentFont; SetUseParentFont(true)
    // then sees a difference and fetches the font of this band's own page.
    FFont.Assign(band->FFont);
    SetUseParentFont(band->FUseParentFont);
}

void TQXReportCustomBand::CopyRunTimeProperties(const TQXReportCustomBand &source) {
    CopyElementProperties(source);
    SetMainBand(source.FMainBand);
    FIsColumnType = source.FIsColumnType;
    SetChildBand(source.FChildBand);
    FVisibleOnPage = source.FVisibleOnPage;
    FBandPosition = source.FBandPosition;
    // Assign's font: the page's while both follow the page (the construction copied it
    // already), else the source's, with the source's UseParentFont.
    if (source.FUseParentFont && FUseParentFont && GetReportPage() != nullptr)
        return;
    FFont.Assign(source.FFont);
    // Written after the font, whose change hook would otherwise clear the flag again.
    FUseParentFont = source.FUseParentFont;
    if (FUseParentFont)
        ReassignParentFont();
}

void TQXReportCustomBand::FixupReference(const std::string &propName, const std::string &value,
                                         TQXReportElement *element) {
    if (SameText(propName, "ChildBand")) {
        if (auto *child = ElementCast<TQXReportCustomChildBand>(element))
            SetChildBand(child);
        return;
    }
    TQXReportElementWithChildren::FixupReference(propName, value, element);
}

void TQXReportCustomBand::Validate(TStringList &errors) {
    if (ElementCast<TQXReportCustomPage>(Parent()) == nullptr)
        errors.push_back(Format("No page for band \"%s\".", Name()));
}

// Decides by the page number within the current designer page. Without a report or a number yet,
// the band counts as visible, so it is not dropped for lack of information.
bool TQXReportCustomBand::VisibleOnCurrentPage() const {
    TQXCustomReport *report = Report();
    if (report == nullptr)
        return true;
    const int n = report->PageNumberPerDesignerPage();
    if (n < 1)
        return true;
    using V = TQXReportVisibleOnPage;
    // The first page is decided from the setting alone, without the page count, so the answer is
    // the same in each pass.
    if (n == 1)
        return FVisibleOnPage == V::vpAll || FVisibleOnPage == V::vpFirstOnly ||
               FVisibleOnPage == V::vpFirstAndLastOnly || FVisibleOnPage == V::vpNotOnLast;
    if (FVisibleOnPage == V::vpFirstOnly)
        return false;
    const auto &counts = report->PerDesignerPageCount();
    const int page = report->RTCurDsgnPageIdx();
    // The number of pages is not known during the first pass or for an index outside the table.
    // The band is then kept, so that its space is taken into account.
    if (report->IsFirstPass() || page < 0 || size_t(page) >= counts.size())
        return true;
    const int64_t c = counts[size_t(page)];
    switch (FVisibleOnPage) {
    case V::vpLastOnly:
    case V::vpFirstAndLastOnly:
        // With a count of 3, a band for the last page is hidden on page 2 and shown on page 3.
        // Page numbers beyond the count are treated as last too.
        return n >= c;
    case V::vpNotOnLast:
    case V::vpNotOnFirstAndLast:
        return n != c;
    default:
        // The other settings depend only on the first page, which has been dealt with above.
        return true;
    }
}

bool TQXReportCustomBand::EvaluateVisibility() {
    // The element's own visibility comes first; the page rule can only hide a band further, not
    // bring it back.
    if (!TQXReportElementWithChildren::EvaluateVisibility())
        return false;
    return VisibleOnCurrentPage();
}

void TQXReportCustomBand::ParentFontChanged() {
    // A band with its own font stops the message here, as nothing changes for the children below
    // it.
    if (!FUseParentFont)
        return;
    // The band's font is renewed before the children are told, so a child that takes its font from
    // the band finds the new one.
    ReassignParentFont();
    for (int i = 0; i < ChildCount(); ++i)
        Child(i)->ParentFontChanged();
}

void TQXReportCustomBand::Notification(TComponent *component, TOperation operation) {
    TQXReportElementWithChildren::Notification(component, operation);
    if (operation != TOperation::opRemove)
        return;
    // The same component can stand in more than one of these links, so each is tested, without
    // stopping at the first match.
    if (FChildBand != nullptr && component == static_cast<TComponent *>(FChildBand))
        FChildBand = nullptr;
    if (FMainBand != nullptr && component == static_cast<TComponent *>(FMainBand))
        FMainBand = nullptr;
    if (FParentBand != nullptr && component == static_cast<TComponent *>(FParentBand))
        FParentBand = nullptr;
}

void TQXReportCustomBand::ReadBandReference(TQXReportStreamer &reader, const std::string &key) {
    const std::string value = reader.ReadString(key, "");
    if (value.empty())
        return;
    TQXCustomReport *report = Report();
    if (report == nullptr)
        return;
    // The named band may stand later in the stream. If it is already there the link is made at
    // once; otherwise the report notes the band, key and name as an open reference. The key
    // doubles as the property name that FixupReference compares.
    if (TQXReportElement *element = report->FindRecursive(value))
        FixupReference(key, value, element);
    else
        report->AddReference(this, key, value);
}

void TQXReportCustomBand::ReadLocalProperties(TQXReportStreamer &reader) {
    // Read into a local first, with the present state as default, because the flag decides which
    // of the two font sources below is used.
    const bool useParentFont = reader.ReadBoolean("UseParentFont", FUseParentFont);
    FBandPosition = ReadEnum(reader, "BandPosition", TQXReportBandPosition::bpNormal,
                             QXReportBandPositionNames, Name());
    if (useParentFont) {
        FUseParentFont = true;
        ReassignParentFont();
    } else {
        FFont.ReadKeys(reader);
    }
    ReadBandReference(reader, "ChildBand");
    const std::string dataName = reader.ReadString("Data", "");
    if (!dataName.empty())
        SetDataFromName(dataName);
    FVisibleOnPage = ReadEnum(reader, "VisibleOnPage", TQXReportVisibleOnPage::vpAll,
                              QXReportVisibleOnPageNames, Name());
    FKeepTogetherWithChildren =
        reader.ReadBoolean("KeepTogetherWithChildren", FKeepTogetherWithChildren);
}

void TQXReportCustomBand::DoWriteLocalProperties(TQXReportStreamer &writer,
                                                 TQXReportElement *reference) {
    TQXReportElementWithChildren::DoWriteLocalProperties(writer, reference);
    writer.WriteBoolean("UseParentFont", FUseParentFont);
    WriteEnum(writer, "BandPosition", FBandPosition, QXReportBandPositionNames);
    // The font is written only when it is the band's own, matching the reader, which looks for
    // font keys only if UseParentFont is false.
    if (!FUseParentFont)
        FFont.WriteKeys(writer);
    if (FChildBand != nullptr)
        writer.WriteString("ChildBand", FChildBand->Name());
    if (GetData() != nullptr)
        writer.WriteString("Data", GetData()->Name());
    WriteEnum(writer, "VisibleOnPage", FVisibleOnPage, QXReportVisibleOnPageNames);
    writer.WriteBoolean("KeepTogetherWithChildren", FKeepTogetherWithChildren);
}

// ---- band with data

TQXReportCustomBandWithData::~TQXReportCustomBandWithData() = default;

// Sets only the pointer. FDataName is left alone, and SaveDataToNames brings it up to date when
// the name is needed.
void TQXReportCustomBandWithData::SetData(TQXReportData *value) {
    FData = value;
    if (value != nullptr)
        FreeNotification(value);
}

void TQXReportCustomBandWithData::SetDataFromName(const std::string &name) {
    // The name is kept even if no data answers to it now, so that ResolveDataName can be tried
    // again later.
    FDataName = name;
    ResolveDataName();
}

void TQXReportCustomBandWithData::ResolveDataName() {
    TQXCustomReport *report = Report();
    // Without a name or a report there is nothing to look up, and an earlier pointer is dropped
    // instead of being left in place.
    if (FDataName.empty() || report == nullptr) {
        SetData(nullptr);
        return;
    }
    SetData(report->ReportData()->FindReportData(FDataName));
}

void TQXReportCustomBandWithData::SaveDataToNames() {
    TQXReportCustomBand::SaveDataToNames();
    // Takes the name from the data in use, so RestoreDataFromNames can find an object of that name
    // again even if the old one has gone. A band without data stores an empty name and comes back
    // without data.
    FDataName = FData != nullptr ? FData->Name() : "";
}

void TQXReportCustomBandWithData::RestoreDataFromNames() {
    TQXReportCustomBand::RestoreDataFromNames();
    ResolveDataName();
}

void TQXReportCustomBandWithData::Validate(TStringList &errors) {
    TQXReportCustomBand::Validate(errors);
    if (FData == nullptr)
        errors.push_back(Format("Band \"%s\" has no data assigned.", Name()));
}

void TQXReportCustomBandWithData::ProcessAggregates(TQXReportData *data) {
    // Bands bound to other data ignore the call, so a record is not counted in their totals. Only
    // direct children that are memos are updated.
    if (data != FData)
        return;
    for (int i = 0; i < ChildCount(); ++i)
        if (auto *memo = ElementCast<TQXReportCustomMemo>(Child(i)))
            memo->UpdateAggregates();
}

void TQXReportCustomBandWithData::Notification(TComponent *component, TOperation operation) {
    TQXReportCustomBand::Notification(component, operation);
    if (operation == TOperation::opRemove && FData != nullptr &&
        component == static_cast<TComponent *>(FData))
        FData = nullptr;
}

// ---- data band

TQXReportCustomDataBand::~TQXReportCustomDataBand() = default;

void TQXReportCustomDataBand::SetFooterBand(TQXReportCustomDataFooterBand *value) {
    FFooterBand = value;
    if (value == nullptr)
        return;
    FreeNotification(value);
    // The footer works on the same data as its data band. The data is handed over at the moment of
    // linking, and a data band without data leaves the footer's as it was.
    if (Data() != nullptr)
        value->SetData(Data());
}

void TQXReportCustomDataBand::SetHeaderBand(TQXReportCustomDataHeaderBand *value) {
    FHeaderBand = value;
    if (value == nullptr)
        return;
    FreeNotification(value);
    // Same rule as for the footer: data is passed on once, and only if there is some.
    if (Data() != nullptr)
        value->SetData(Data());
}

void TQXReportCustomDataBand::SetMasterBand(TQXReportCustomDataBand *value) {
    // Detail loops nest along this chain; a cycle would nest them without end.
    for (TQXReportCustomDataBand *b = value; b != nullptr; b = b->FMasterBand)
        if (b == this)
            ReportError("MasterBand circular reference detected and not allowed.");
    // Reached after the walk from the new master outward; null skips the walk and simply removes
    // the master.
    FMasterBand = value;
    if (value != nullptr)
        FreeNotification(value);
}

void TQXReportCustomDataBand::FixupReference(const std::string &propName, const std::string &value,
                                             TQXReportElement *element) {
    if (SameText(propName, "FooterBand")) {
        if (auto *band = ElementCast<TQXReportCustomDataFooterBand>(element))
            SetFooterBand(band);
    } else if (SameText(propName, "HeaderBand")) {
        if (auto *band = ElementCast<TQXReportCustomDataHeaderBand>(element))
            SetHeaderBand(band);
    } else if (SameText(propName, "MasterBand")) {
        if (auto *band = ElementCast<TQXReportCustomDataBand>(element))
            SetMasterBand(band);
    } else {
        // Names that are not special to data bands, such as "ChildBand", are resolved by the base
        // class.
        TQXReportCustomBandWithData::FixupReference(propName, value, element);
    }
}

void TQXReportCustomDataBand::ReadLocalProperties(TQXReportStreamer &reader) {
    TQXReportCustomBandWithData::ReadLocalProperties(reader);
    // These come after the base call, which reads "Data": SetHeaderBand and SetFooterBand pass the
    // data on while linking, so it should be set by then.
    ReadBandReference(reader, "MasterBand");
    ReadBandReference(reader, "HeaderBand");
    ReadBandReference(reader, "FooterBand");
}

void TQXReportCustomDataBand::DoWriteLocalProperties(TQXReportStreamer &writer,
                                                     TQXReportElement *reference) {
    TQXReportCustomBandWithData::DoWriteLocalProperties(writer, reference);
    if (FMasterBand != nullptr)
        writer.WriteString("MasterBand", FMasterBand->Name());
}

void TQXReportCustomDataBand::Notification(TComponent *component, TOperation operation) {
    TQXReportCustomBandWithData::Notification(component, operation);
    if (operation != TOperation::opRemove)
        return;
    // Header, footer and master are separate links, each cleared by itself; the base call has
    // already dealt with the data and the chain links.
    if (FMasterBand != nullptr && component == static_cast<TComponent *>(FMasterBand))
        FMasterBand = nullptr;
    if (FHeaderBand != nullptr && component == static_cast<TComponent *>(FHeaderBand))
        FHeaderBand = nullptr;
    if (FFooterBand != nullptr && component == static_cast<TComponent *>(FFooterBand))
        FFooterBand = nullptr;
}

// ---- column footer

TQXReportCustomColumnFooterBand::TQXReportCustomColumnFooterBand(TComponent *owner, TQXBandChain)
    : TQXReportCustomBandWithData(owner, TQXBandChain{}) {
    // Set in the constructor body, so it overrides the position the base started with. A position
    // read later by ReadLocalProperties replaces it again.
    FBandPosition = TQXReportBandPosition::bpStackAtBottom;
}

// ---- summary

void TQXReportCustomSummaryBand::Assign(const TQXReportElement &source) {
    TQXReportCustomBand::Assign(source);
    if (auto *summary = ElementCast<const TQXReportCustomSummaryBand>(&source))
        FStartNewPage = summary->FStartNewPage;
}

void TQXReportCustomSummaryBand::CopyRunTimeProperties(const TQXReportCustomBand &source) {
    TQXReportCustomBand::CopyRunTimeProperties(source);
    // Needed here as well as in Assign, because PrepareObject uses either the copy constructor or
    // Create with Assign, and both must carry the setting over.
    if (auto *summary = ElementCast<const TQXReportCustomSummaryBand>(&source))
        FStartNewPage = summary->FStartNewPage;
}

void TQXReportCustomSummaryBand::ReadLocalProperties(TQXReportStreamer &reader) {
    TQXReportCustomBand::ReadLocalProperties(reader);
    // An absent key means false, whatever the band held before.
    FStartNewPage = reader.ReadBoolean("StartNewPage", false);
}

void TQXReportCustomSummaryBand::DoWriteLocalProperties(TQXReportStreamer &writer,
                                                        TQXReportElement *reference) {
    TQXReportCustomBand::DoWriteLocalProperties(writer, reference);
    writer.WriteBoolean("StartNewPage", FStartNewPage);
}

// ---- child band

void TQXReportCustomChildBand::Validate(TStringList &errors) {
    TQXReportCustomBand::Validate(errors);
    auto *page = ElementCast<TQXReportCustomPage>(Parent());
    // The base has already reported the missing page, and without one there are no bands to
    // search.
    if (page == nullptr)
        return;
    // A child band prints only as the continuation of another, so one band on the page that names
    // it is enough. If the loop ends without finding one, the child band is reported as unused.
    for (int i = 0; i < page->BandCount(); ++i)
        if (page->Bands(i)->ChildBand() == this)
            return;
    errors.push_back(Format("Child band \"%s\" is not used by other bands.", Name()));
}

} // namespace qx
