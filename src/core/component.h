// Owned components: an owner frees what it owns; names are unique per owner ignoring case;
// free notification lets non-owning references be cleared when their target goes away.
#pragma once

#include "core/internal/pointerset.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qx {

class TComponent;

namespace internal {
class TNameIndex;

// The components an owner holds, in order: a few inline (a run-time band owns a handful of
// elements, and there are tens of thousands of such bands), more in one heap block.
class TComponentList {
public:
    TComponentList() = default;
    TComponentList(const TComponentList &) = delete;
    TComponentList &operator=(const TComponentList &) = delete;
    ~TComponentList() {
        if (FItems != FInline)
            delete[] FItems;
    }

    size_t size() const { return FCount; }
    bool empty() const { return FCount == 0; }
    TComponent *operator[](size_t index) const { return FItems[index]; }
    TComponent *back() const { return FItems[FCount - 1]; }
    TComponent *const *begin() const { return FItems; }
    TComponent *const *end() const { return FItems + FCount; }

    void push_back(TComponent *component) {
        if (FCount == FCapacity)
            Grow(FCapacity * 2);
        FItems[FCount++] = component;
    }
    void pop_back() { --FCount; }
    void erase(size_t index);
    void reserve(size_t capacity) {
        if (capacity > FCapacity)
            Grow(capacity);
    }

private:
    // Eight covers the bands of a typical listing.
    static constexpr size_t cInline = 8;
    void Grow(size_t capacity);

    TComponent **FItems = FInline;
    size_t FCount = 0;
    size_t FCapacity = cInline;
    TComponent *FInline[cInline]; // only the first FCount are ever read
};
} // namespace internal

struct TQXReportElementClassInfo;

enum class TOperation { opInsert, opRemove };

class TComponent {
public:
    explicit TComponent(TComponent *owner);
    virtual ~TComponent();
    TComponent(const TComponent &) = delete;
    TComponent &operator=(const TComponent &) = delete;

    // The class name of the object model ("TQXReportMemo"), used for allocated names.
    virtual std::string ClassName() const { return "TComponent"; }
    // The report engine's class reference of a report component, so that a component reached
    // through an owner link can be asked its class without RTTI; nullptr for other components.
    virtual const TQXReportElementClassInfo *ReportClassType() const { return nullptr; }

    TComponent *Owner() const { return FOwner; }
    const std::string &Name() const { return FName; }
    // Raises EComponentError "Component name \"%s\" is not a valid identifier" or
    // "A component named %s already exists".
    virtual void SetName(const std::string &name);

    int ComponentCount() const { return int(FComponents.size()); }
    TComponent *Components(int index) const;
    TComponent *FindComponent(const std::string &name) const; // ignoring case, the first one
    // `stem` followed by the lowest n >= 1 that names none of this component's components
    // (ignoring case); the name `self` holds counts as free to it.
    std::string FirstFreeName(const std::string &stem, const TComponent *self) const;
    void InsertComponent(TComponent *component);
    // Room for `count` more owned components (a run-time band gets its elements at once).
    void ReserveComponents(int count) { FComponents.reserve(FComponents.size() + size_t(count)); }
    void RemoveComponent(TComponent *component) {
        // Components mostly go in the reverse order of their making: the last one, unnamed,
        // goes without a search.
        if (!FComponents.empty() && FComponents.back() == component && component->FName.empty()) {
            FComponents.pop_back();
            component->FOwner = nullptr;
            return;
        }
        RemoveListedComponent(component);
    }
    void DestroyComponents();

    // Ask `component` to tell this one (Notification opRemove) when it is freed.
    void FreeNotification(TComponent *component);
    void RemoveFreeNotification(TComponent *component);

    bool Designing() const { return FDesigning; }
    void SetDesigning(bool value, bool setChildren = true);
    bool Destroying() const { return FDestroying; }

    static bool IsValidIdent(const std::string &name);

protected:
    virtual void Notification(TComponent *component, TOperation operation);
    // Called at the start of the destructor chain of the most-derived class, when needed.
    void Destroying(bool value) { FDestroying = value; }

private:
    void RemoveListedComponent(TComponent *component);
    void ValidateRename(const std::string &newName) const;
    // Unlinks `other` from both notification sets, then tells it this one is going.
    void NotifyRemoval(TComponent *other);

    // Index of the owned components' names, made when the first named one arrives: designs
    // hold hundreds of thousands of elements in one owner.
    internal::TNameIndex &Names() const;
    void IndexName(TComponent *component) const;
    void UnindexName(TComponent *component) const;

    TComponent *FOwner = nullptr;
    std::string FName;
    internal::TComponentList FComponents;
    mutable std::unique_ptr<internal::TNameIndex> FNames;
    uint64_t FOrder = 0;     // rises with the position among the owner's components
    uint64_t FNextOrder = 0; // the order of the next component inserted here
    // A set: run-time copies register with their design element in large numbers.
    internal::TPointerSet<TComponent> FFreeNotifies;
    bool FDesigning = false;
    bool FDestroying = false;
};

} // namespace qx
