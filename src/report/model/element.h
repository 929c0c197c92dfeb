// The element tree: report components (state, persistence hooks, names), elements (geometry,
// visibility, parent link, run-time copies, expressions in texts) and elements with children.
#pragma once

#include "core/component.h"
#include "core/stream.h"
#include "report/model/enumnames.h"
#include "report/model/geometry.h"
#include "report/model/internal/elementpool.h"
#include "report/model/reporterror.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace qx {

class TQXReportStreamer;

class TQXCustomReport;
class TQXReportElement;
class TQXReportElementWithChildren;
class TQXReportCustomBand;
class TQXReportCustomPage;
struct TQXExpressionResult;
class TQXReportClassMapping;

using TStringList = std::vector<std::string>;

// A class reference for report components, and the engine's one way to ask a component's
// class (ElementCast below): the factory creates elements by the registered constructor
// function, and "is of class X or a descendant" is one look-up in the table of ancestors.
struct TQXReportElementClassInfo {
    using TCreate = TQXReportElement *(*)(TComponent *owner);
    // A run-time copy of `source` (of this very class) owned by and parented to `owner`.
    using TCopy = TQXReportElement *(*)(TComponent *owner, const TQXReportElement &source);

    // `create` is nullptr for abstract classes; a nullptr `elementTypeName` inherits the
    // parent's (the root answers the class name). Without `copy`, run-time copies are made
    // by `create` and Assign.
    TQXReportElementClassInfo(const char *className, const TQXReportElementClassInfo *parent,
                              TCreate create, const char *elementTypeName, TCopy copy = nullptr);

    const char *ClassName;
    const TQXReportElementClassInfo *Parent;
    TCreate Create;
    const char *ElementTypeName;
    TCopy Copy;

    std::string ElementType() const;
    bool InheritsFrom(const TQXReportElementClassInfo *other) const {
        if (other == nullptr || other->FDepth > FDepth)
            return false;
        if (other->FDepth < cAncestorSlots)
            return FAncestors[other->FDepth] == other;
        return InheritsFromDeep(other);
    }

private:
    // Class trees of reports are a few levels deep; deeper ones walk the parent chain.
    static constexpr uint32_t cAncestorSlots = 16;
    bool InheritsFromDeep(const TQXReportElementClassInfo *other) const;

    uint32_t FDepth = 0;
    // FAncestors[d]: the ancestor at depth d (the class itself at FDepth), root at 0.
    std::array<const TQXReportElementClassInfo *, cAncestorSlots> FAncestors{};
};
using TQXReportElementClass = const TQXReportElementClassInfo *;

// `component` as a T (a report component class with a class reference), or nullptr when it
// is not one.
template <typename T, typename From> T *ElementCast(From *component) {
    if (component == nullptr)
        return nullptr;
    const TQXReportElementClassInfo *cls = component->ReportClassType();
    return cls != nullptr && cls->InheritsFrom(std::remove_cv_t<T>::StaticClass())
               ? static_cast<T *>(component)
               : nullptr;
}

// Tag of the constructors that make a run-time copy: they take exactly what Assign would and
// skip the change notifications, which nothing observes on a copy being made. A class opts in
// by naming itself as TRunTimeCopyClass (a subclass that does not is copied by Assign, so
// that its own Assign is honoured).
struct TQXRunTimeCopy {};

template <class C> constexpr TQXReportElementClassInfo::TCopy RunTimeCopyFunction() {
    if constexpr (requires { typename C::TRunTimeCopyClass; }) {
        if constexpr (std::is_same_v<typename C::TRunTimeCopyClass, C>)
            return [](TComponent *owner, const TQXReportElement &source) -> TQXReportElement * {
                return new C(owner, static_cast<const C &>(source), TQXRunTimeCopy{});
            };
    }
    return nullptr;
}

// Declares the class reference of a report component class; use inside the class body.
#define QX_REPORT_ELEMENT_CLASS(Class)                                                             \
public:                                                                                            \
    static TQXReportElementClass StaticClass();                                                    \
    TQXReportElementClass ReportClassType() const override {                                       \
        return StaticClass();                                                                      \
    }                                                                                              \
    std::string ClassName() const override {                                                       \
        return #Class;                                                                             \
    }                                                                                              \
                                                                                                   \
private:

// Defines the class reference in a .cpp file. TypeName may be nullptr (inherited).
#define QX_REPORT_ELEMENT_CLASS_IMPL(Class, Base, TypeName)                                        \
    TQXReportElementClass Class::StaticClass() {                                                   \
        static const TQXReportElementClassInfo info{                                               \
            #Class, Base::StaticClass(),                                                           \
            [](TComponent *owner) -> TQXReportElement * { return new Class(owner); }, TypeName,    \
            RunTimeCopyFunction<Class>()};                                                         \
        return &info;                                                                              \
    }
#define QX_REPORT_ABSTRACT_ELEMENT_CLASS_IMPL(Class, Base, TypeName)                               \
    TQXReportElementClass Class::StaticClass() {                                                   \
        static const TQXReportElementClassInfo info{#Class, Base::StaticClass(), nullptr,          \
                                                    TypeName};                                     \
        return &info;                                                                              \
    }

enum class TQXReportState { rsDesign, rsLayout, rsRender };

// Base of the report object, of all elements and of report data sources.
class TQXReportComponent : public TComponent {
    QX_REPORT_ELEMENT_CLASS(TQXReportComponent)
public:
    explicit TQXReportComponent(TComponent *owner) : TComponent(owner) {}
    TQXReportElementClass ClassType() const { return ReportClassType(); }

    TQXReportState ReportState() const { return FReportState; }

    virtual void StartLayout();
    virtual void EndLayout();
    virtual void StartRender();
    virtual void EndRender();
    // Resolves a reference stored by name after a whole design was read; nothing here.
    virtual void FixupReference(const std::string &propName, const std::string &value,
                                TQXReportElement *element);
    virtual void WriteElement(TQXReportStreamer &writer, TQXReportComponent *reference);
    // Reads "Name"; a duplicate or invalid name is replaced by AllocateName (reader modified).
    virtual void ReadElement(TQXReportStreamer &reader);
    virtual void StartDesigning();
    virtual void EndDesigning();

    // Class-name stem plus the first number not yet used by the owner ("Memo1", ...).
    std::string AllocateName() const;

protected:
    void SetReportState(TQXReportState value) { FReportState = value; }

private:
    TQXReportState FReportState = TQXReportState::rsDesign;
};

enum class TQXReportStretchMode {
    smDontStretch,
    smActualHeight,
    smActualHeightStretchOnly,
    smActualHeightShrinkOnly,
    smMaxHeight
};
inline constexpr TEnumName<TQXReportStretchMode> QXReportStretchModeNames[] = {
    {TQXReportStretchMode::smDontStretch, "smDontStretch"},
    {TQXReportStretchMode::smActualHeight, "smActualHeight"},
    {TQXReportStretchMode::smActualHeightStretchOnly, "smActualHeightStretchOnly"},
    {TQXReportStretchMode::smActualHeightShrinkOnly, "smActualHeightShrinkOnly"},
    {TQXReportStretchMode::smMaxHeight, "smMaxHeight"}};

using TQXReportElementEvent = std::function<void(TQXReportElement *sender)>;

// Base of every element of a design: geometry, frame, visibility, parent link, persistence,
// run-time copies and expressions embedded in texts.
class TQXReportElement : public TQXReportComponent {
    QX_REPORT_ELEMENT_CLASS(TQXReportElement)
public:
    // An owner that is an element becomes the parent.
    explicit TQXReportElement(TComponent *owner);
    // The element part of a run-time copy of `source` (see TQXRunTimeCopy).
    TQXReportElement(TComponent *owner, const TQXReportElement &source, TQXRunTimeCopy);
    ~TQXReportElement() override;

    // Elements are made and freed in bulk, a page of run-time copies at a time: their storage
    // is recycled (report/model/internal/elementpool.h).
    static void *operator new(std::size_t size);
    static void operator delete(void *block, std::size_t size) noexcept;

    TQXReportFrame *Frame() const { return &FFrame; }
    void SetFrame(const TQXReportFrame &value);
    TQXReportLayout *Layout() const { return &FLayout; }
    void SetLayout(const TQXReportCustomLayout &value);
    TQXReportLayout *RTLayout() const { return FRTLayout ? &*FRTLayout : nullptr; }
    // For run-time copies: the design element the copy was made from (not owned).
    const TQXReportElement *DesignSource() const { return FDesignSource; }
    void SetDesignSource(const TQXReportElement *value) { FDesignSource = value; }
    TQXReportElementWithChildren *Parent() const { return FParent; }
    // EReportError "%s cannot be used as a parent for %s" for a parent without children list.
    virtual void SetParent(TQXReportElement *value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    const std::string &VisibleExpr() const { return FVisibleExpr; }
    void SetVisibleExpr(const std::string &value);
    TQXReportStretchMode StretchMode() const { return FStretchMode; }
    void SetStretchMode(TQXReportStretchMode value) { FStretchMode = value; }
    const TQXReportElementEvent &OnBeforePrint() const { return FOnBeforePrint; }
    void SetOnBeforePrint(TQXReportElementEvent value) { FOnBeforePrint = std::move(value); }

    // The report of the first page up the parent chain; nullptr when there is none.
    TQXCustomReport *Report() const;
    virtual TQXReportCustomBand *GetReportBand() const;
    virtual TQXReportCustomPage *GetReportPage() const;

    void BeginUpdate();
    void EndUpdate();
    void Changed();

    virtual void Assign(const TQXReportElement &source);
    virtual bool Equals(const TQXReportElement *element) const;
    virtual std::string CreatePropertyHash() const;

    // False (parser untouched) when the element belongs to no report.
    bool EvaluateExpression(const std::string &expr, TQXExpressionResult &result);
    std::string EvaluateExpressionAsText(const std::string &expr);
    virtual std::string ExpressionResultToString(const TQXExpressionResult &result) const;
    virtual std::string GetDateTimeFormat() const { return "yyyy-mm-dd"; }
    // Replaces bracketed parts by field values or expression results.
    virtual std::string ExpandMacro(const std::string &value, bool isExpr);
    virtual bool EvaluateVisibility();

    // The run-time copy on `parent` (a run-time band); nullptr when invisible or not on a band.
    virtual TQXReportElement *PrepareObject(TQXReportElement *parent);
    // A copy of this element's class owned by and parented to `parent`, holding what Assign
    // copies.
    TQXReportElement *MakeRunTimeCopy(TQXReportElement *parent) const;
    virtual void CreateRTLayout();
    virtual void ApplyStretchMode(float height);
    virtual void RecalcLayout() = 0;
    virtual void BeforePrint();
    virtual void Validate(TStringList &errors);
    virtual void SaveDataToNames() {}
    virtual void RestoreDataFromNames() {}
    virtual void ParentFontChanged() {}

    std::string ElementType() const { return ClassType()->ElementType(); }
    // Registers the class under its element type; nullptr when the name is taken.
    static TQXReportClassMapping *RegisterElement(TQXReportElementClass cls);
    static void UnregisterElement(TQXReportElementClass cls);

    void WriteElement(TQXReportStreamer &writer, TQXReportComponent *reference) override;
    void ReadElement(TQXReportStreamer &reader) override;

protected:
    virtual void DoChanged() {}
    // What Assign takes from an element, without the change notifications.
    void CopyElementProperties(const TQXReportElement &source);
    virtual void DoWriteLocalProperties(TQXReportStreamer &writer, TQXReportElement *reference);
    // Reads the kind-specific keys; called after the element keys, before any children.
    virtual void ReadLocalProperties(TQXReportStreamer &) {}
    // Value of field `name` of the element's band's data source, or of the expression `name`.
    virtual std::string MacroValue(const std::string &name);
    // Called by the page constructor: Report() runs for every memo measured and every band
    // shown, and a flag on the way up costs less than asking each parent's class.
    void MarkAsPage() { FIsPage = true; }

private:
    // `value` is of class `valueClass`.
    void AttachToFirstParent(TQXReportElement *value, const TQXReportElementClassInfo *valueClass);

    // Members rather than objects made by overridable factories: a factory called from the
    // constructor could only ever be this class's own, and every run-time copy has both.
    mutable TQXReportFrame FFrame{this};
    mutable TQXReportLayout FLayout{this};
    TQXReportElementWithChildren *FParent = nullptr;
    int32_t FUpdateCount = 0;
    bool FVisible = true;
    bool FIsPage = false;
    // Kept in place: every run-time copy has one.
    mutable std::optional<TQXReportLayout> FRTLayout;
    const TQXReportElement *FDesignSource = nullptr;
    TQXReportElementEvent FOnBeforePrint;
    TQXReportStretchMode FStretchMode = TQXReportStretchMode::smDontStretch;
    std::string FVisibleExpr;
};

// Base of pages and bands: an ordered list of child elements that the parent frees.
class TQXReportElementWithChildren : public TQXReportElement {
    QX_REPORT_ELEMENT_CLASS(TQXReportElementWithChildren)
public:
    explicit TQXReportElementWithChildren(TComponent *owner) : TQXReportElement(owner) {}
    ~TQXReportElementWithChildren() override;

    int ChildCount() const { return int(FChildren.size()); }
    // EReportError "Invalid child index : %d" without children; EListError out of range.
    TQXReportElement *Child(int index) const {
        if (index >= 0 && size_t(index) < FChildren.size())
            return FChildren[size_t(index)];
        return CheckedChild(index);
    }
    int IndexOfChild(const TQXReportElement *child) const;

    // Called only by SetParent.
    virtual void AddChild(TQXReportElement *child);
    virtual void RemoveChild(TQXReportElement *child);
    virtual void PrepareObjects(TQXReportElement *parent);

    void RecalcLayout() override;
    void ApplyStretchMode(float height) override;
    void Validate(TStringList &errors) override;
    void StartDesigning() override;
    void EndDesigning() override;
    void SaveDataToNames() override;
    void RestoreDataFromNames() override;
    bool Equals(const TQXReportElement *element) const override;
    void WriteElement(TQXReportStreamer &writer, TQXReportComponent *reference) override;
    void ReadElement(TQXReportStreamer &reader) override;

protected:
    // Frees every child, last first. Each leaves the list before its destructor runs, so that
    // freeing a page of run-time copies does not search the lists child by child.
    void FreeChildren();
    // `child` has left the list because it is being freed (RemoveChild is not called for it).
    virtual void ChildFreed(TQXReportElement *) {}

private:
    friend class TQXReportElement;

    // Child with the documented errors for an index out of range.
    TQXReportElement *CheckedChild(int index) const;

    // Run-time bands get their short lists by the ten thousand: the buffers are recycled.
    std::vector<TQXReportElement *, internal::TElementPoolAllocator<TQXReportElement *>> FChildren;
    // The child that FreeChildren is freeing, already out of the list.
    const TQXReportElement *FChildBeingFreed = nullptr;
    bool FFreeingChildren = false;
};

// Base64 of a whole stream (read from 0, position restored) and back (stream left at 0).
// EReportError "No valid TStream instance was supplied." without a stream.
std::string QXReportStreamToMIMEEncodeString(TStream *stream);
void QXReportMIMEEncodeStringToStream(const std::string &text, TStream *stream);

} // namespace qx
