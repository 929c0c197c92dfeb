/*
 * Gives the nodes of a report design their shared behaviour: class records, parent and child
 * links, change notices, macro expansion, streaming and the copying of elements for output. A
 * design is read top down, and each child is linked to its parent before it reads its own data,
 * because the report and page lookups climb the parent chain. For printing, PrepareObject copies a
 * visible element to a run-time parent and gives the copy a second layout, which stretching
 * changes while the design layout stays as it was. The setters report through Changed, which
 * BeginUpdate and EndUpdate hold back and merge into one DoChanged.
 */
#include "report/model/element.h"

#include "core/base64.h"
#include "core/strutils.h"
#include "core/sysutils.h"
#include "core/variant.h"
#include "expr/exprerror.h"
#include "expr/parser.h"
#include "expr/resulttype.h"
#include "report/design/streamer.h"
#include "report/model/bands.h"
#include "report/model/factory.h"
#include "report/model/internal/elementpool.h"
#include "report/model/page.h"
#include "report/model/report.h"
#include "report/model/reportdata.h"
#include "report/model/textsinks.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace qx {

TQXReportElementClassInfo::TQXReportElementClassInfo(const char *className,
                                                     const TQXReportElementClassInfo *parent,
                                                     TCreate create, const char *elementTypeName,
                                                     TCopy copy)
    : ClassName(className), Parent(parent), Create(create), ElementTypeName(elementTypeName),
      Copy(copy) {
    // The parent's record must be fully built before this one, since its depth and ancestor table
    // are copied here. Each class thus holds its whole chain by depth, and an ancestor test can
    // look at one slot instead of walking the links.
    if (parent != nullptr) {
        FDepth = parent->FDepth + 1;
        FAncestors = parent->FAncestors;
    }
    // A class deeper than the table gets no slot of its own; InheritsFromDeep can still find it
    // through the Parent links.
    if (FDepth < cAncestorSlots)
        FAncestors[FDepth] = this;
}

// The nearest class in the chain with a type name decides, so a subclass declared without one is
// streamed and registered under its ancestor's type. ClassName serves when no class in the chain
// has one.
std::string TQXReportElementClassInfo::ElementType() const {
    for (const TQXReportElementClassInfo *c = this; c != nullptr; c = c->Parent)
        if (c->ElementTypeName != nullptr)
            return c->ElementTypeName;
    return ClassName;
}

// Walks the Parent links and so does not depend on the size of the ancestor table. A class counts
// as its own descendant, and nullptr gives false.
bool TQXReportElementClassInfo::InheritsFromDeep(const TQXReportElementClassInfo *other) const {
    for (const TQXReportElementClassInfo *c = this; c != nullptr; c = c->Parent)
        if (c == other)
            return true;
    return false;
}

// ---- component

TQXReportElementClass TQXReportComponent::StaticClass() {
    // A function-local static is built on first use, so the record is ready whenever a
    // descendant's record asks for its parent, whatever the order of static initialization.
    static const TQXReportElementClassInfo info{"TQXReportComponent", nullptr, nullptr, nullptr};
    return &info;
}

void TQXReportComponent::StartLayout() {
    FReportState = TQXReportState::rsLayout;
}
// Returns to rsDesign and not to the state before StartLayout, so layout and render phases cannot
// be nested: ending the inner one would also end the outer one.
void TQXReportComponent::EndLayout() {
    FReportState = TQXReportState::rsDesign;
}
void TQXReportComponent::StartRender() {
    FReportState = TQXReportState::rsRender;
}
void TQXReportComponent::EndRender() {
    FReportState = TQXReportState::rsDesign;
}

void TQXReportComponent::FixupReference(const std::string &, const std::string &,
                                        TQXReportElement *) {}

void TQXReportComponent::StartDesigning() {
    SetDesigning(true, true);
    FReportState = TQXReportState::rsDesign;
}

void TQXReportComponent::EndDesigning() {
    SetDesigning(false, true);
    FReportState = TQXReportState::rsDesign;
}

void TQXReportComponent::WriteElement(TQXReportStreamer &writer, TQXReportComponent *) {
    writer.WriteString("Name", Name());
}

// Reads the name and makes it fit the owner. A name that another component of the owner holds, or
// that SetName rejects with EComponentError, is replaced by a generated one, and the reader is
// told that the loaded data no longer matches its source.
void TQXReportComponent::ReadElement(TQXReportStreamer &reader) {
    std::string name = reader.ReadString("Name", "UnknownName");
    if (Owner() != nullptr && !name.empty()) {
        TComponent *other = Owner()->FindComponent(name);
        if (other != nullptr && other != this) {
            name = AllocateName();
            reader.Modified();
        }
    }
    try {
        SetName(name);
    } catch (const EComponentError &) {
        SetName(AllocateName());
        reader.Modified();
    }
}

// Derives a name from the class: TQXReportDataBand loses its nine-character prefix and gives the
// stem DataBand, while a class without that prefix loses just a leading T. Without an owner there
// is nothing to clash with, so the result is simply DataBand1.
std::string TQXReportComponent::AllocateName() const {
    std::string stem = ClassName();
    if (stem.size() >= 9 && SameText(stem.substr(0, 9), "TQXReport"))
        stem.erase(0, 9);
    else if (!stem.empty() && (stem[0] == 'T' || stem[0] == 't'))
        stem.erase(0, 1);
    return Owner() == nullptr ? stem + "1" : Owner()->FirstFreeName(stem, this);
}

// ---- element

QX_REPORT_ABSTRACT_ELEMENT_CLASS_IMPL(TQXReportElement, TQXReportComponent, nullptr)

TQXReportElement::TQXReportElement(TComponent *owner) : TQXReportComponent(owner) {
    // The owner's class is asked once: elements are made by the hundred thousand.
    const TQXReportElementClassInfo *cls = owner != nullptr ? owner->ReportClassType() : nullptr;
    // An owner that is itself an element also becomes the parent, which is why creating a copy
    // with the run-time parent as owner is enough to place it there. With another kind of owner
    // the element has no parent until SetParent is called.
    if (cls != nullptr && cls->InheritsFrom(StaticClass()))
        AttachToFirstParent(static_cast<TQXReportElement *>(owner), cls);
}

TQXReportElement::TQXReportElement(TComponent *owner, const TQXReportElement &source,
                                   TQXRunTimeCopy)
    : TQXReportElement(owner) {
    CopyElementProperties(source);
}

// Writes the same six properties as Assign, but past this class's setters, so their change notices
// are not sent for a copy still under construction. A property added to one of the two must be
// added to the other, or copies will differ by the way they were made.
void TQXReportElement::CopyElementProperties(const TQXReportElement &source) {
    FFrame.Assign(source.FFrame);
    FLayout.Assign(source.FLayout);
    FVisible = source.FVisible;
    FVisibleExpr = source.FVisibleExpr;
    FStretchMode = source.FStretchMode;
    FOnBeforePrint = source.FOnBeforePrint;
}

void *TQXReportElement::operator new(std::size_t size) {
    return internal::AllocateElementBlock(size);
}

// The block goes back with its size, which must equal the size given to operator new. Deleting
// through a base pointer therefore relies on the virtual destructor, which supplies the size of
// the final class.
void TQXReportElement::operator delete(void *block, std::size_t size) noexcept {
    internal::FreeElementBlock(block, size);
}

TQXReportElement::~TQXReportElement() {
    // FParent is cleared first, so the element no longer names a parent while that parent reacts
    // to the removal. When the parent itself is deleting this child, FreeChildren has already
    // taken it off the list and the search is skipped.
    if (FParent != nullptr) {
        TQXReportElementWithChildren *parent = FParent;
        FParent = nullptr;
        if (parent->FChildBeingFreed != this)
            parent->RemoveChild(this);
    }
}

void TQXReportElement::SetFrame(const TQXReportFrame &value) {
    // The update bracket holds back notices sent through Changed during the assignment. Outside
    // any other bracket, EndUpdate then calls DoChanged once, even when the new frame equals the
    // old one.
    BeginUpdate();
    FFrame.Assign(value);
    EndUpdate();
}

void TQXReportElement::SetLayout(const TQXReportCustomLayout &value) {
    BeginUpdate();
    FLayout.Assign(value);
    EndUpdate();
}

void TQXReportElement::SetParent(TQXReportElement *value) {
    if (value == FParent)
        return;
    // Both checks come before the old parent is left, so a rejected value leaves the element where
    // it was.
    TQXReportElementWithChildren *parent = nullptr;
    if (value != nullptr &&
        value->ClassType()->InheritsFrom(TQXReportElementWithChildren::StaticClass()))
        parent = static_cast<TQXReportElementWithChildren *>(value);
    if (value != nullptr && parent == nullptr)
        ReportError("%s cannot be used as a parent for %s", value->Name(), Name());
    // An element inside its own subtree would free itself with its children.
    for (const TQXReportElement *e = value; e != nullptr; e = e->Parent())
        if (e == this)
            ReportError("%s cannot be used as a parent for %s", value->Name(), Name());
    // No free notification between parent and child: a parent frees its children before it
    // goes, and a child leaves its parent's list when it goes.
    if (FParent != nullptr) {
        // The link is cut before RemoveChild, because that call can notify the old parent, and the
        // element must not still claim to belong to it then.
        TQXReportElementWithChildren *old = FParent;
        FParent = nullptr;
        old->RemoveChild(this);
    }
    FParent = parent;
    if (parent != nullptr)
        parent->AddChild(this);
    Changed();
}

void TQXReportElement::AttachToFirstParent(TQXReportElement *value,
                                           const TQXReportElementClassInfo *valueClass) {
    // As SetParent, less what cannot happen to an element being made: it has no parent to
    // leave and no children, so it cannot become its own ancestor; and its change notice
    // could only reach this class's own DoChanged, which does nothing.
    if (!valueClass->InheritsFrom(TQXReportElementWithChildren::StaticClass()))
        ReportError("%s cannot be used as a parent for %s", value->Name(), Name());
    // Sets both halves of the link, as AddChild stores the child but does not touch its FParent.
    auto *parent = static_cast<TQXReportElementWithChildren *>(value);
    FParent = parent;
    parent->AddChild(this);
}

void TQXReportElement::SetVisible(bool value) {
    if (value == FVisible)
        return;
    FVisible = value;
    Changed();
}

void TQXReportElement::SetVisibleExpr(const std::string &value) {
    if (value == FVisibleExpr)
        return;
    FVisibleExpr = value;
    Changed();
}

// Climbs from the element itself to the nearest page and asks that page for its report. The result
// is nullptr while no page is in the chain, as with an element that has not been given its place
// yet. The cast relies on FIsPage being set on page objects alone.
TQXCustomReport *TQXReportElement::Report() const {
    for (const TQXReportElement *e = this; e != nullptr; e = e->FParent)
        if (e->FIsPage)
            return static_cast<const TQXReportCustomPage *>(e)->Report();
    return nullptr;
}

// Looks at the element and its direct parent, no further. An element inside another element of a
// band thus gets nullptr, and its macros are then evaluated as expressions instead of being looked
// up in the band's data.
TQXReportCustomBand *TQXReportElement::GetReportBand() const {
    const TQXReportElementClass bandClass = TQXReportCustomBand::StaticClass();
    if (ClassType()->InheritsFrom(bandClass))
        return const_cast<TQXReportCustomBand *>(static_cast<const TQXReportCustomBand *>(this));
    if (FParent != nullptr && FParent->ClassType()->InheritsFrom(bandClass))
        return static_cast<TQXReportCustomBand *>(FParent);
    return nullptr;
}

// For a band, GetReportBand returns the band itself, so the band class has to override this
// method; otherwise the call below would recurse without end.
TQXReportCustomPage *TQXReportElement::GetReportPage() const {
    TQXReportCustomBand *band = GetReportBand();
    return band != nullptr ? band->GetReportPage() : nullptr;
}

void TQXReportElement::BeginUpdate() {
    ++FUpdateCount;
}

// Brackets may be nested: after two BeginUpdate calls the first EndUpdate takes the count from 2
// to 1 silently and the second, reaching 0, calls DoChanged. An EndUpdate without a matching begin
// is ignored, so the count cannot become negative.
void TQXReportElement::EndUpdate() {
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount == 0)
        DoChanged();
}

void TQXReportElement::Changed() {
    if (FUpdateCount == 0)
        DoChanged();
}

// Copies the element's own settings through the setters, so several change notices may follow
// unless the caller holds them back with BeginUpdate. Name, parent and children are left alone.
void TQXReportElement::Assign(const TQXReportElement &source) {
    SetFrame(*source.Frame());
    SetLayout(*source.Layout());
    SetVisible(source.FVisible);
    SetVisibleExpr(source.FVisibleExpr);
    FStretchMode = source.FStretchMode;
    FOnBeforePrint = source.FOnBeforePrint;
}

// Requires the very same class, not a descendant. Name, stretch mode and the before-print handler
// are not compared.
bool TQXReportElement::Equals(const TQXReportElement *element) const {
    if (element == this)
        return true;
    if (element == nullptr || element->ClassType() != ClassType())
        return false;
    return FFrame.Equals(*element->Frame()) && FLayout.Equals(*element->Layout()) &&
           FVisible == element->FVisible && FVisibleExpr == element->FVisibleExpr;
}

// Uses the run-time layout once there is one, else the design layout. A width of 100 and a height
// of 20 give "100.00020.000"; the position has no part in it, so elements of equal size get equal
// text.
std::string TQXReportElement::CreatePropertyHash() const {
    const TQXReportLayout *layout = FRTLayout ? &*FRTLayout : &FLayout;
    if (layout == nullptr)
        return "";
    return Format("%6.3f%6.3f", layout->Width(), layout->Height());
}

// Returns false, with the result untouched, when the element is on no report or the report has no
// evaluator. That evaluator is shared by the report's elements: each call replaces its current
// expression, so the result must be taken before another expression is set.
bool TQXReportElement::EvaluateExpression(const std::string &expr, TQXExpressionResult &result) {
    TQXCustomReport *report = Report();
    if (report == nullptr || report->Expr() == nullptr)
        return false;
    report->Expr()->SetExpression(expr);
    report->Expr()->EvaluateExpression(result);
    return true;
}

std::string TQXReportElement::EvaluateExpressionAsText(const std::string &expr) {
    TQXExpressionResult result;
    if (!EvaluateExpression(expr, result))
        return "";
    return ExpressionResultToString(result);
}

std::string TQXReportElement::ExpressionResultToString(const TQXExpressionResult &result) const {
    // The format is asked for only when it is used: this runs for every value a memo prints.
    switch (result.ResultType) {
    case TResultType::rtString:
        return result.ResString;
    case TResultType::rtDateTime:
        return ExpressionResultText(result, GetDateTimeFormat());
    default:
        return ExpressionResultText(result, std::string());
    }
}

// Tries a field of the band's data first and an expression second. A failed conversion or parse
// error ends as visible "**unknown**: " text with the name, so that one bad macro does not stop
// the report; exceptions of other types pass to the caller.
std::string TQXReportElement::MacroValue(const std::string &name) {
    try {
        TQXReportCustomBand *band = GetReportBand();
        TQXReportData *data = band != nullptr ? band->GetData() : nullptr;
        // A name the source has no field of, such as "master.AMT", is an expression.
        if (data == nullptr || data->IndexOfField(name) < 0)
            return EvaluateExpressionAsText(name);
        // A null value does not convert to text: the name is then taken as an expression.
        const TVariant value = data->GetFieldValue(name);
        if (value.IsNull())
            return EvaluateExpressionAsText(name);
        try {
            // This inner handler gives a field value that has no text form a second chance as an
            // expression; a cast failure in that attempt reaches the outer handler.
            return value.AsString();
        } catch (const EInvalidCast &) {
            return EvaluateExpressionAsText(name);
        }
    } catch (const EInvalidCast &) {
    } catch (const EExprParser &) {
    }
    return "**unknown**: " + name;
}

namespace {
// Upper bound on replacements: a field value that itself holds brackets would otherwise be
// expanded again after every nested restart.
constexpr int cMaxMacroExpansions = 10000;
} // namespace

// Replaces bracketed names by their values, innermost first. In "[a[b]]" the scan starts at the
// outer bracket, moves to the inner one and replaces "[b]"; the nested flag then restarts the
// search at the beginning, where the outer bracket now encloses the finished text. With isExpr,
// and a band that has data, the expanded text is finally evaluated as an expression.
std::string TQXReportElement::ExpandMacro(const std::string &value, bool isExpr) {
    std::string s = value;
    size_t p = Pos("[", s); // 1-based, 0 when absent
    bool nested = false;
    int expansions = 0;
    while ((p > 0 || nested) && expansions++ < cMaxMacroExpansions) {
        if (nested) {
            p = Pos("[", s);
            nested = false;
            if (p == 0)
                break;
        }
        // Positions are 1-based, so s[e - 1] is the character at position e. For "[AMT]" p is 1,
        // the scan begins at 3 and stops at 5 on the closing bracket; the token is then five
        // characters long and the name is "AMT".
        size_t e = p + 2;
        while (e < s.size()) {
            if (s[e - 1] == '[') {
                nested = true;
                p = e;
            } else if (s[e - 1] == ']') {
                break;
            }
            ++e;
        }
        const std::string token = s.substr(p - 1, e - p + 1);
        const std::string name = token.size() >= 2 ? token.substr(1, token.size() - 2) : "";
        const std::string replacement = MacroValue(name);
        // Equal tokens are replaced together and without regard to case, so "[amt]" takes the
        // value found for "[AMT]" and is not looked up again.
        s = StringReplace(s, token, replacement, rfReplaceAll | rfIgnoreCase);
        // Continues behind the inserted text, so brackets within a value are not expanded as
        // macros unless a nested token forces a restart.
        p = Pos("[", s, p + replacement.size());
    }
    TQXReportCustomBand *band = GetReportBand();
    if (isExpr && band != nullptr && band->GetData() != nullptr) {
        // If the evaluation throws, s has not been assigned yet, so the error is logged and the
        // expanded text is returned as it stands.
        try {
            s = EvaluateExpressionAsText(s);
        } catch (const std::exception &err) {
            WriteReportExpressionError(std::string("ERROR in expression: ") + err.what());
        }
    }
    return s;
}

// FVisible set to false settles the matter without evaluating anything. An expression hides the
// element only by yielding the boolean false: with no evaluator, or with a result of another type,
// the element stays visible.
bool TQXReportElement::EvaluateVisibility() {
    if (!FVisible)
        return false;
    if (FVisibleExpr.empty())
        return true;
    TQXExpressionResult result;
    if (EvaluateExpression(FVisibleExpr, result) && result.ResultType == TResultType::rtBoolean)
        return result.ResBoolean;
    return true;
}

// Returns nullptr for a hidden element and for one that is not a direct child of a band. Otherwise
// the copy belongs to parent. CreateRTLayout has to come last, as it starts from the layout that
// the copying has filled in.
TQXReportElement *TQXReportElement::PrepareObject(TQXReportElement *parent) {
    if (!EvaluateVisibility() || ElementCast<TQXReportCustomBand>(FParent) == nullptr)
        return nullptr;
    TQXReportElement *copy = MakeRunTimeCopy(parent);
    copy->SetDesignSource(this);
    copy->CreateRTLayout();
    return copy;
}

// A class with a Copy function builds its copy in one step, and that function must leave the same
// state as Create followed by Assign. Classes without one take the slower path, where their own
// Assign override runs. A class with neither function is abstract and is reported.
TQXReportElement *TQXReportElement::MakeRunTimeCopy(TQXReportElement *parent) const {
    TQXReportElementClass cls = ClassType();
    if (cls->Copy != nullptr)
        return cls->Copy(parent, *this);
    if (cls->Create == nullptr)
        ReportError("Unable to create an instance of %s", ClassName());
    TQXReportElement *copy = cls->Create(parent);
    copy->Assign(*this);
    return copy;
}

// Starts the run-time layout anew from the design layout, dropping an earlier one together with
// its changes.
void TQXReportElement::CreateRTLayout() {
    FRTLayout.emplace(this);
    FRTLayout->Assign(FLayout);
}

// Fits the run-time height to the measured height. For an element 20 high and a height of 30,
// smActualHeight and smActualHeightStretchOnly give 30 while smActualHeightShrinkOnly keeps 20;
// for a height of 10 the stretch-only mode keeps 20 instead. Without a run-time layout nothing
// happens.
void TQXReportElement::ApplyStretchMode(float height) {
    if (!FRTLayout)
        return;
    switch (FStretchMode) {
    case TQXReportStretchMode::smDontStretch:
        break;
    case TQXReportStretchMode::smActualHeight:
        FRTLayout->SetHeight(height);
        break;
    case TQXReportStretchMode::smActualHeightStretchOnly:
        if (height > FRTLayout->Height())
            FRTLayout->SetHeight(height);
        break;
    case TQXReportStretchMode::smActualHeightShrinkOnly:
        if (height < FRTLayout->Height())
            FRTLayout->SetHeight(height);
        break;
    case TQXReportStretchMode::smMaxHeight:
        // The measured height stands when the parent has no run-time layout. Otherwise the element
        // reaches down to the parent's bottom edge: a parent 50 high and a top of 10 give 40.
        FRTLayout->SetHeight(height);
        if (FParent != nullptr && FParent->RTLayout() != nullptr)
            FRTLayout->SetHeight(FParent->RTLayout()->Height() - FRTLayout->Top());
        break;
    }
}

void TQXReportElement::BeforePrint() {
    if (FOnBeforePrint)
        FOnBeforePrint(this);
}

void TQXReportElement::Validate(TStringList &) {}

// The key is the type name that WriteElement stores for a child and ReadElement hands back to the
// factory, so changing a class's type name breaks the loading of designs saved under the old one.
TQXReportClassMapping *TQXReportElement::RegisterElement(TQXReportElementClass cls) {
    return gElementFactory()->RegisterClass(cls->ElementType(), cls);
}

void TQXReportElement::UnregisterElement(TQXReportElementClass cls) {
    gElementFactory()->RemoveClass(cls->ElementType());
}

void TQXReportElement::DoWriteLocalProperties(TQXReportStreamer &, TQXReportElement *) {}

// A reference that is no element counts as none. The frame is left out when it equals the
// reference's frame, and reading such data keeps the frame the element already has. Each
// PushElement needs its PopElement, or later properties would land in the wrong object.
void TQXReportElement::WriteElement(TQXReportStreamer &writer, TQXReportComponent *reference) {
    TQXReportComponent::WriteElement(writer, reference);
    auto *ref = ElementCast<TQXReportElement>(reference);
    writer.PushElement("Layout");
    FLayout.WriteElement(writer, ref != nullptr ? ref->Layout() : nullptr);
    writer.PopElement();
    if (ref == nullptr || !FFrame.Equals(*ref->Frame())) {
        writer.PushElement("Frame");
        FFrame.WriteElement(writer);
        writer.PopElement();
    }
    writer.WriteBoolean("Visible", FVisible);
    writer.WriteString("VisibleExpr", FVisibleExpr);
    WriteEnum(writer, "StretchMode", FStretchMode, QXReportStretchModeNames);
    DoWriteLocalProperties(writer, ref);
}

// The name comes first because the frame and the enum reader are given it. Absent layout, frame
// and visibility data keep the present values, whereas an absent StretchMode resets to
// smDontStretch.
void TQXReportElement::ReadElement(TQXReportStreamer &reader) {
    TQXReportComponent::ReadElement(reader);
    if (TJSONData *layout = reader.FindChild("Layout"); layout && layout->is_object()) {
        reader.PushElement(layout);
        FLayout.ReadElement(reader);
        reader.PopElement();
    }
    if (TJSONData *frame = reader.FindChild("Frame"); frame && frame->is_object()) {
        reader.PushElement(frame);
        FFrame.ReadElement(reader, Name());
        reader.PopElement();
    }
    SetVisible(reader.ReadBoolean("Visible", FVisible));
    SetVisibleExpr(reader.ReadString("VisibleExpr", FVisibleExpr));
    FStretchMode = ReadEnum(reader, "StretchMode", TQXReportStretchMode::smDontStretch,
                            QXReportStretchModeNames, Name());
    ReadLocalProperties(reader);
}

// ---- element with children

QX_REPORT_ABSTRACT_ELEMENT_CLASS_IMPL(TQXReportElementWithChildren, TQXReportElement, nullptr)

TQXReportElementWithChildren::~TQXReportElementWithChildren() {
    FreeChildren();
}

// Deletes the children last first. Each leaves the child list, and the component list if this
// element owns it, before its destructor runs, and FChildBeingFreed tells that destructor not to
// search for itself. The list is tested afresh on each round because a destructor may remove
// siblings. Change notices stay off meanwhile.
void TQXReportElementWithChildren::FreeChildren() {
    FFreeingChildren = true;
    const TQXReportElement *outer = FChildBeingFreed;
    while (!FChildren.empty()) {
        TQXReportElement *child = FChildren.back();
        FChildren.pop_back();
        ChildFreed(child);
        if (child->Owner() == this)
            RemoveComponent(child);
        FChildBeingFreed = child;
        delete child;
    }
    FChildBeingFreed = outer;
    FFreeingChildren = false;
}

TQXReportElement *TQXReportElementWithChildren::CheckedChild(int index) const {
    if (FChildren.empty())
        ReportError("Invalid child index : %d", index);
    CheckListIndex(index, ChildCount());
    return FChildren[size_t(index)];
}

int TQXReportElementWithChildren::IndexOfChild(const TQXReportElement *child) const {
    for (int i = 0; i < ChildCount(); ++i)
        if (FChildren[size_t(i)] == child)
            return i;
    return -1;
}

void TQXReportElementWithChildren::AddChild(TQXReportElement *child) {
    FChildren.push_back(child);
    if (!FFreeingChildren)
        Changed();
}

void TQXReportElementWithChildren::RemoveChild(TQXReportElement *child) {
    // From the back: children are freed last first.
    auto it = std::find(FChildren.rbegin(), FChildren.rend(), child);
    // A reverse iterator's base() points one past its element, hence the step before the
    // conversion: for the last child, base() is end(), while next(it).base() is the child itself.
    // A child not in the list is left out of the erase.
    if (it != FChildren.rend())
        FChildren.erase(std::next(it).base());
    if (!FFreeingChildren)
        Changed();
}

void TQXReportElementWithChildren::PrepareObjects(TQXReportElement *parent) {
    if (auto *target = ElementCast<TQXReportElementWithChildren>(parent)) {
        // Space is reserved for a copy of each child; hidden children make none, so this is an
        // upper bound.
        target->FChildren.reserve(target->FChildren.size() + FChildren.size());
        target->ReserveComponents(ChildCount()); // the copies are owned by the target as well
    }
    for (int i = 0; i < ChildCount(); ++i)
        Child(i)->PrepareObject(parent);
}

void TQXReportElementWithChildren::RecalcLayout() {
    for (int i = 0; i < ChildCount(); ++i)
        Child(i)->RecalcLayout();
}

// Children with smMaxHeight take their height from this element, so they are laid out again, but
// only if the height really changed. With no run-time layout both heights are 0 and the children
// are left alone.
void TQXReportElementWithChildren::ApplyStretchMode(float height) {
    const float before = RTLayout() != nullptr ? RTLayout()->Height() : 0;
    TQXReportElement::ApplyStretchMode(height);
    const float after = RTLayout() != nullptr ? RTLayout()->Height() : 0;
    if (after == before)
        return;
    for (int i = 0; i < ChildCount(); ++i)
        if (Child(i)->StretchMode() == TQXReportStretchMode::smMaxHeight)
            Child(i)->RecalcLayout();
}

void TQXReportElementWithChildren::Validate(TStringList &errors) {
    TQXReportElement::Validate(errors);
    for (int i = 0; i < ChildCount(); ++i)
        Child(i)->Validate(errors);
}

void TQXReportElementWithChildren::StartDesigning() {
    TQXReportElement::StartDesigning();
    for (int i = 0; i < ChildCount(); ++i)
        Child(i)->StartDesigning();
}

void TQXReportElementWithChildren::EndDesigning() {
    TQXReportElement::EndDesigning();
    for (int i = 0; i < ChildCount(); ++i)
        Child(i)->EndDesigning();
}

void TQXReportElementWithChildren::SaveDataToNames() {
    TQXReportElement::SaveDataToNames();
    for (int i = 0; i < ChildCount(); ++i)
        Child(i)->SaveDataToNames();
}

void TQXReportElementWithChildren::RestoreDataFromNames() {
    TQXReportElement::RestoreDataFromNames();
    for (int i = 0; i < ChildCount(); ++i)
        Child(i)->RestoreDataFromNames();
}

// An argument that cannot have children, nullptr included, is reported as an error instead of
// giving false. Children are compared pairwise by index, so the same children in another order
// make the elements unequal.
bool TQXReportElementWithChildren::Equals(const TQXReportElement *element) const {
    auto *other = ElementCast<const TQXReportElementWithChildren>(element);
    if (other == nullptr)
        ReportError("AElement is not a TQXReportElementWithChildren descendant.");
    if (!TQXReportElement::Equals(element))
        return false;
    if (other == this)
        return true;
    if (ChildCount() != other->ChildCount())
        return false;
    for (int i = 0; i < ChildCount(); ++i)
        if (!Child(i)->Equals(other->Child(i)))
            return false;
    return true;
}

// Wraps each child in two objects, its index and then its type name, as in Children / 0 / type /
// properties. Children get no reference and so are written with their frames in full.
void TQXReportElementWithChildren::WriteElement(TQXReportStreamer &writer,
                                                TQXReportComponent *reference) {
    TQXReportElement::WriteElement(writer, reference);
    if (ChildCount() == 0)
        return;
    writer.PushElement("Children");
    for (int i = 0; i < ChildCount(); ++i) {
        TQXReportElement *child = Child(i);
        writer.PushElement(IntToStr(i));
        writer.PushElement(child->ElementType());
        child->WriteElement(writer, nullptr);
        writer.PopElement();
        writer.PopElement();
    }
    writer.PopElement();
}

void TQXReportElementWithChildren::ReadElement(TQXReportStreamer &reader) {
    TQXReportElement::ReadElement(reader);
    TJSONData *children = reader.FindChild("Children");
    if (children == nullptr || !(children->is_object() || children->is_array()))
        return;
    // Real designs nest pages, bands and elements a few levels deep; a hostile file must
    // not exhaust the stack.
    constexpr int cMaxNesting = 64;
    // The count includes this element, so 64 levels are accepted and the 65th raises the error.
    int depth = 0;
    for (const TQXReportElement *e = this; e != nullptr; e = e->Parent())
        if (++depth > cMaxNesting)
            ReportError("Elements are nested more than %d levels deep", cMaxNesting);
    // Children are owned by the report where there is one, which makes the name check in
    // ReadElement cover the whole report and not just the siblings.
    TComponent *owner = Report() != nullptr ? static_cast<TComponent *>(Report()) : Owner();
    reader.PushElement(children);
    const int count = reader.ChildCount();
    for (int i = 0; i < count; ++i) {
        TJSONData *entry = reader.GetChild(i);
        if (entry == nullptr || !entry->is_object() || entry->empty())
            continue;
        // The first key of an entry is the type name and its value holds the properties. Entries
        // that are empty or not objects are skipped.
        const std::string typeName = entry->begin().key();
        TJSONData *body = &entry->begin().value();
        TQXReportElement *child = gElementFactory()->CreateInstance(typeName, owner);
        // The parent must be set before the child reads itself: the nesting count and the lookup
        // of the report climb through this link.
        child->SetParent(this);
        reader.PushElement(body);
        child->ReadElement(reader);
        reader.PopElement();
    }
    reader.PopElement();
}

// ---- base64

std::string QXReportStreamToMIMEEncodeString(TStream *stream) {
    if (stream == nullptr)
        ReportError("No valid TStream instance was supplied.");
    // The position is put back after reading, so the caller finds the stream where it left it.
    const int64_t position = stream->Position();
    const TBytes data = stream->ReadAll();
    stream->SetPosition(position);
    return Base64Encode(data);
}

void QXReportMIMEEncodeStringToStream(const std::string &text, TStream *stream) {
    if (stream == nullptr)
        ReportError("No valid TStream instance was supplied.");
    // The text is decoded before the stream is touched. The data is then written from the start
    // and the stream rewound, ready for the caller to read.
    const TBytes data = Base64Decode(text);
    stream->SetPosition(0);
    if (!data.empty())
        stream->WriteBuffer(data.data(), int64_t(data.size()));
    stream->SetPosition(0);
}

} // namespace qx
