// Group header and group footer bands: group change detection and the print hooks that the
// layouter calls around a group's band chains.
#include "report/model/bands.h"

#include "core/strutils.h"
#include "report/design/streamer.h"
#include "report/model/page.h"
#include "report/model/report.h"
#include "report/model/reportdata.h"

namespace qx {

// ---- group header

TQXReportCustomGroupHeaderBand::~TQXReportCustomGroupHeaderBand() {
    // A neighbour's link is cleared only while it still points back at this band. A later
    // SetParentGroupHeader or SetGroupHeader call may have linked the neighbour to another band,
    // and that newer link has to survive.
    if (FParentGroupHeader != nullptr && FParentGroupHeader->FChildGroupHeader == this)
        FParentGroupHeader->FChildGroupHeader = nullptr;
    if (FChildGroupHeader != nullptr && FChildGroupHeader->FParentGroupHeader == this)
        FChildGroupHeader->FParentGroupHeader = nullptr;
    if (FGroupFooter != nullptr && FGroupFooter->FGroupHeader == this)
        FGroupFooter->FGroupHeader = nullptr;
}

// Sets both directions of the nesting: FParentGroupHeader here and FChildGroupHeader on the outer
// header. Both are needed, because EvaluateGroupCondition goes inward by the child link and
// InternalEvaluateGroupCondition goes outward by the parent link. Null only detaches this header.
void TQXReportCustomGroupHeaderBand::SetParentGroupHeader(TQXReportCustomGroupHeaderBand *value) {
    if (value == FParentGroupHeader)
        return;
    // Group evaluation walks outward through this chain; a cycle would never end.
    for (TQXReportCustomGroupHeaderBand *h = value; h != nullptr; h = h->FParentGroupHeader)
        if (h == this)
            ReportError("ParentGroupHeader circular reference detected and not allowed.");
    if (FParentGroupHeader != nullptr && FParentGroupHeader->FChildGroupHeader == this)
        FParentGroupHeader->FChildGroupHeader = nullptr;
    FParentGroupHeader = value;
    if (value == nullptr)
        return;
    value->FChildGroupHeader = this;
    // Asks for word of the outer header's removal, so that Notification can drop the pointer
    // before it dangles.
    FreeNotification(value);
}

// This setter and SetOverflowWithFirstDataBand hold one rule from both sides: a non-empty overflow
// set implies FKeepTogetherWithChildren. Switching the flag off therefore empties the set, and
// storing a non-empty set switches the flag on. Each writes the other's field directly, so they do
// not call each other in turn.
void TQXReportCustomGroupHeaderBand::SetKeepTogetherWithChildren(bool value) {
    FKeepTogetherWithChildren = value;
    if (!value)
        FOverflowWithFirstDataBand = {};
}

void TQXReportCustomGroupHeaderBand::SetOverflowWithFirstDataBand(TQXReportSections value) {
    FOverflowWithFirstDataBand = value;
    if (!value.Empty())
        FKeepTogetherWithChildren = true;
}

// Keeps FOverflowedFooterNeedsReprintedHeader within FReprintedHeader, since a footer can't count
// on a header that is not reprinted in that section. With the footer set at rsPage and rsColumn, a
// value of rsPage alone drops rsColumn from it.
void TQXReportCustomGroupHeaderBand::SetReprintedHeader(TQXReportSections value) {
    using S = TQXReportSection;
    FReprintedHeader = value;
    // With both sections allowed, nothing in the footer set can lie outside, so there is nothing
    // to trim.
    if (value == TQXReportSections{S::rsPage, S::rsColumn})
        return;
    if (value.Empty())
        FOverflowedFooterNeedsReprintedHeader = {};
    else if (value == TQXReportSections{S::rsPage})
        FOverflowedFooterNeedsReprintedHeader.Exclude(S::rsColumn);
    else if (value == TQXReportSections{S::rsColumn})
        FOverflowedFooterNeedsReprintedHeader.Exclude(S::rsPage);
}

void TQXReportCustomGroupHeaderBand::SetOverflowedFooterNeedsReprintedHeader(
    TQXReportSections value) {
    // The same rule from the other side. A non-empty value replaces the reprint set and is not
    // merged into it: if FReprintedHeader held rsPage and rsColumn, a value of rsPage leaves both
    // sets at rsPage. An empty value leaves the reprint set as it is.
    FOverflowedFooterNeedsReprintedHeader = value;
    if (!value.Empty())
        SetReprintedHeader(value);
}

// May be called on any header of a chain: the call goes in to the innermost header, and evaluation
// then runs outward from there. Call it once per chain and step of the data; a second call would
// move the current value into the last one, and GroupChanged would no longer see the change.
void TQXReportCustomGroupHeaderBand::EvaluateGroupCondition() {
    if (FChildGroupHeader != nullptr)
        FChildGroupHeader->EvaluateGroupCondition();
    else
        InternalEvaluateGroupCondition();
}

void TQXReportCustomGroupHeaderBand::InternalEvaluateGroupCondition() {
    // The old value has to be saved before it is overwritten, because GroupChanged compares the
    // two.
    FLastGroupConditionValue = FGroupConditionValue;
    // At the end of the data a single 0xFF byte takes the place of the value. That byte does not
    // occur in valid UTF-8, so it differs from the last real value and the final group is seen to
    // change.
    if (Data() != nullptr && Data()->Eof())
        FGroupConditionValue = std::string(1, '\xFF');
    else
        FGroupConditionValue = EvaluateExpressionAsText(FGroupCondition);
    // Raised here and not lowered when the values match; the footer's AfterPrintWithChilds lowers
    // it once the group is closed.
    if (FLastGroupConditionValue != FGroupConditionValue)
        FNeedsPrevVariables = true;
    if (FParentGroupHeader != nullptr)
        FParentGroupHeader->InternalEvaluateGroupCondition();
}

bool TQXReportCustomGroupHeaderBand::GroupChanged() const {
    const bool changed = FLastGroupConditionValue != FGroupConditionValue;
    if (FParentGroupHeader == nullptr)
        return changed;
    // A change in an outer group breaks the inner ones too. If the inner value stays "Springfield"
    // while the outer one goes from "IL" to "MO", the inner header still reports a change.
    return FParentGroupHeader->GroupChanged() || changed;
}

bool TQXReportCustomGroupHeaderBand::IsInitialGroupChange() const {
    // The last value is empty until a first value has been moved into it, which tells the opening
    // of the first group from a change between two groups.
    return GroupChanged() && FLastGroupConditionValue.empty();
}

// Puts this header back to its state before the first evaluation, so the next non-empty value
// counts as initial. Headers further in or out keep their values and need their own call.
void TQXReportCustomGroupHeaderBand::ResetGroupConditionValues() {
    FLastGroupConditionValue.clear();
    FGroupConditionValue.clear();
}

bool TQXReportCustomGroupHeaderBand::NeedsOverflowWithFirstDataBand(bool lastColumn) const {
    // rsPage counts only in the last column, where an overflow leads to a new page, while rsColumn
    // counts in every column. With rsPage alone and two columns, the result is false in the first
    // and true in the second.
    return (lastColumn && FOverflowWithFirstDataBand.Contains(TQXReportSection::rsPage)) ||
           FOverflowWithFirstDataBand.Contains(TQXReportSection::rsColumn);
}

bool TQXReportCustomGroupHeaderBand::NeedsIntermediateFooter(bool lastColumn) const {
    // The flag limits this to a group in progress: BeforePrintWithChilds raises it, and
    // MovedToNextPageWithChilds and the footer's AfterPrintWithChilds lower it. The sections are
    // then tested as in NeedsOverflowWithFirstDataBand.
    return FNeedsIntermediateFooter &&
           ((lastColumn && FIntermediateFooter.Contains(TQXReportSection::rsPage)) ||
            FIntermediateFooter.Contains(TQXReportSection::rsColumn));
}

void TQXReportCustomGroupHeaderBand::StoreRTBands(const TBandList &list) {
    // Cleared before the test, so that bands of an earlier call do not linger when no overflow is
    // wanted.
    FRTBands.Clear();
    if (FOverflowWithFirstDataBand.Empty())
        return;
    for (int i = 0; i < list.Count(); ++i)
        FRTBands.Add(list.Items(i));
}

void TQXReportCustomGroupHeaderBand::BeforePrintWithChilds() {
    FNeedsIntermediateFooter = true;
    TQXCustomReport *report = Report();
    if (report == nullptr)
        return;
    // A repeated header belongs to a group already under way, so what is known about its details
    // must stay. Only a real group start resets the flag; the report receives it in both cases.
    if (!report->RTInRepeatedGroupHeader())
        FDetailsPrinted = false;
    report->SetRTGroupDetailsPrinted(FDetailsPrinted);
}

void TQXReportCustomGroupHeaderBand::MovedToNextPageWithChilds() {
    FNeedsIntermediateFooter = false;
}

void TQXReportCustomGroupHeaderBand::AfterPrintWithChilds() {
    FNeedsReprintedHeader = true;
}

void TQXReportCustomGroupHeaderBand::Assign(const TQXReportElement &source) {
    TQXReportCustomBandWithData::Assign(source);
    CopyGroupSettings(source);
}

void TQXReportCustomGroupHeaderBand::CopyRunTimeProperties(const TQXReportCustomBand &source) {
    TQXReportCustomBandWithData::CopyRunTimeProperties(source);
    CopyGroupSettings(source);
}

// Assign and CopyRunTimeProperties both end here, so a new setting has to be added only once. The
// fields are copied directly because the setters would adjust sets that were copied before. Links
// to other bands, condition values and print flags are left out, as they belong to the single
// band.
void TQXReportCustomGroupHeaderBand::CopyGroupSettings(const TQXReportElement &source) {
    auto *header = ElementCast<const TQXReportCustomGroupHeaderBand>(&source);
    if (header == nullptr)
        return;
    FGroupCondition = header->FGroupCondition;
    FStartOnNewSection = header->FStartOnNewSection;
    FReprintedHeader = header->FReprintedHeader;
    FIntermediateFooter = header->FIntermediateFooter;
    FOverflowedFooterNeedsReprintedHeader = header->FOverflowedFooterNeedsReprintedHeader;
    FOverflowWithFirstDataBand = header->FOverflowWithFirstDataBand;
}

void TQXReportCustomGroupHeaderBand::FixupReference(const std::string &propName,
                                                    const std::string &value,
                                                    TQXReportElement *element) {
    if (SameText(propName, "ParentGroupHeader")) {
        // An element of another type is ignored, yet the property counts as handled and is not
        // passed on to the base.
        if (auto *header = ElementCast<TQXReportCustomGroupHeaderBand>(element))
            SetParentGroupHeader(header);
        return;
    }
    TQXReportCustomBandWithData::FixupReference(propName, value, element);
}

void TQXReportCustomGroupHeaderBand::Validate(TStringList &errors) {
    TQXReportCustomBandWithData::Validate(errors);
    if (FGroupCondition.empty())
        errors.push_back(Format("Group header \"%s\" needs a group expression", Name()));
}

void TQXReportCustomGroupHeaderBand::ReadLocalProperties(TQXReportStreamer &reader) {
    TQXReportCustomBandWithData::ReadLocalProperties(reader);
    FGroupCondition = reader.ReadString("GroupCondition", FGroupCondition);
    FStartOnNewSection = ReadEnum(reader, "StartOnNewSection", TQXReportSection::rsNone,
                                  QXReportSectionNames, Name());
    // The sets go straight into their fields. The setters would adjust each other's sets, and the
    // result would then depend on the order of reading.
    FReprintedHeader = StringToSections(reader.ReadString("ReprintedHeader", ""));
    FIntermediateFooter = StringToSections(reader.ReadString("IntermediateFooter", ""));
    FOverflowedFooterNeedsReprintedHeader =
        StringToSections(reader.ReadString("OverflowedFooterNeedsReprintedHeader", ""));
    // Unlike the other sets, this one is full when the key is absent, so an absent key and an
    // empty value mean different things.
    FOverflowWithFirstDataBand =
        StringToSections(reader.ReadString("OverflowWithFirstDataBand", "rsPage,rsColumn"));
    ReadBandReference(reader, "ParentGroupHeader");
}

void TQXReportCustomGroupHeaderBand::DoWriteLocalProperties(TQXReportStreamer &writer,
                                                            TQXReportElement *reference) {
    TQXReportCustomBandWithData::DoWriteLocalProperties(writer, reference);
    writer.WriteString("GroupCondition", FGroupCondition);
    WriteEnum(writer, "StartOnNewSection", FStartOnNewSection, QXReportSectionNames);
    writer.WriteString("ReprintedHeader", SectionsToString(FReprintedHeader));
    writer.WriteString("IntermediateFooter", SectionsToString(FIntermediateFooter));
    writer.WriteString("OverflowedFooterNeedsReprintedHeader",
                       SectionsToString(FOverflowedFooterNeedsReprintedHeader));
    // Handed to the writer even when empty, since the reader takes an absent key as both sections.
    writer.WriteString("OverflowWithFirstDataBand", SectionsToString(FOverflowWithFirstDataBand));
    // Only the outward link is stored; SetParentGroupHeader restores the inward one on loading.
    if (FParentGroupHeader != nullptr)
        writer.WriteString("ParentGroupHeader", FParentGroupHeader->Name());
}

void TQXReportCustomGroupHeaderBand::Notification(TComponent *component, TOperation operation) {
    TQXReportCustomBandWithData::Notification(component, operation);
    if (operation != TOperation::opRemove)
        return;
    // The component is on its way out, so it is only compared by address and not used otherwise.
    if (FParentGroupHeader != nullptr && component == static_cast<TComponent *>(FParentGroupHeader))
        FParentGroupHeader = nullptr;
    if (FChildGroupHeader != nullptr && component == static_cast<TComponent *>(FChildGroupHeader))
        FChildGroupHeader = nullptr;
    if (FGroupFooter != nullptr && component == static_cast<TComponent *>(FGroupFooter))
        FGroupFooter = nullptr;
}

// ---- group footer

TQXReportCustomGroupFooterBand::~TQXReportCustomGroupFooterBand() {
    if (FGroupHeader != nullptr && FGroupHeader->FGroupFooter == this)
        FGroupHeader->FGroupFooter = nullptr;
    FGroupHeader = nullptr;
}

void TQXReportCustomGroupFooterBand::SetGroupHeader(TQXReportCustomGroupHeaderBand *value) {
    if (value == FGroupHeader)
        return;
    if (FGroupHeader != nullptr && FGroupHeader->FGroupFooter == this)
        FGroupHeader->FGroupFooter = nullptr;
    FGroupHeader = value;
    if (value == nullptr)
        return;
    value->FGroupFooter = this;
    FreeNotification(value);
    // The footer takes over the header's data at the moment of linking. A later change of the
    // header's data is not passed on from here.
    SetData(value->Data());
}

void TQXReportCustomGroupFooterBand::SetBandPosition(TQXReportBandPosition value) {
    FBandPosition = value;
    // A footer stacked at the bottom gets a header that starts in a new section, unless the header
    // already names one. With one column, or no page to ask, that is rsPage; with two or more it
    // is rsColumn.
    if (value != TQXReportBandPosition::bpStackAtBottom || FGroupHeader == nullptr ||
        FGroupHeader->StartOnNewSection() != TQXReportSection::rsNone)
        return;
    TQXReportCustomPage *page = GetReportPage();
    const int columns = page != nullptr ? page->ColumnCount() : 1;
    FGroupHeader->SetStartOnNewSection(columns < 2 ? TQXReportSection::rsPage
                                                   : TQXReportSection::rsColumn);
}

void TQXReportCustomGroupFooterBand::BeforePrintWithChilds() {
    TQXCustomReport *report = Report();
    // The report holds a single flag for all groups, so the value of this footer's own group is
    // put in place before printing.
    if (report != nullptr && FGroupHeader != nullptr)
        report->SetRTGroupDetailsPrinted(FGroupHeader->DetailsPrinted());
}

void TQXReportCustomGroupFooterBand::AfterPrintWithChilds() {
    TQXCustomReport *report = Report();
    // An intermediate footer prints in the middle of a group. Clearing the header's flags then
    // would end a group that still goes on.
    if (report == nullptr || report->RTInIntermediateGroupFooter())
        return;
    if (FGroupHeader != nullptr) {
        FGroupHeader->SetNeedsReprintedHeader(false);
        FGroupHeader->SetNeedsPrevVariables(false);
        FGroupHeader->SetNeedsIntermediateFooter(false);
    }
    report->SetRTGroupDetailsPrinted(false);
}

void TQXReportCustomGroupFooterBand::BeginRuntimeProcessing() {
    // Has to be paired with EndRuntimeProcessing. A group change shows only after the data has
    // moved on, so the footer must work with the values from before the move.
    if (TQXCustomReport *report = Report())
        report->RTBeginUsePrevVariableValues();
}

void TQXReportCustomGroupFooterBand::EndRuntimeProcessing() {
    if (TQXCustomReport *report = Report())
        report->RTEndUsePrevVariableValues();
}

bool TQXReportCustomGroupFooterBand::NeedsUpdateYPos() {
    return FBandPosition != TQXReportBandPosition::bpStackAtBottom;
}

void TQXReportCustomGroupFooterBand::FixupReference(const std::string &propName,
                                                    const std::string &value,
                                                    TQXReportElement *element) {
    // SameText ignores case, so the key "GroupHeader" that ReadLocalProperties passes matches this
    // spelling.
    if (SameText(propName, "Groupheader")) {
        if (auto *header = ElementCast<TQXReportCustomGroupHeaderBand>(element))
            SetGroupHeader(header);
        return;
    }
    TQXReportCustomBandWithData::FixupReference(propName, value, element);
}

void TQXReportCustomGroupFooterBand::ReadLocalProperties(TQXReportStreamer &reader) {
    TQXReportCustomBandWithData::ReadLocalProperties(reader);
    // Read after the base has handled the "Data" key, so the data of a resolved header replaces
    // what that key gave.
    ReadBandReference(reader, "GroupHeader");
}

void TQXReportCustomGroupFooterBand::DoWriteLocalProperties(TQXReportStreamer &writer,
                                                            TQXReportElement *reference) {
    TQXReportCustomBandWithData::DoWriteLocalProperties(writer, reference);
    if (FGroupHeader != nullptr)
        writer.WriteString("GroupHeader", FGroupHeader->Name());
}

void TQXReportCustomGroupFooterBand::Notification(TComponent *component, TOperation operation) {
    TQXReportCustomBandWithData::Notification(component, operation);
    if (operation == TOperation::opRemove && FGroupHeader != nullptr &&
        component == static_cast<TComponent *>(FGroupHeader))
        FGroupHeader = nullptr;
}

} // namespace qx
