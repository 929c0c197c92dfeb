/*
 * Keeps a tree of components in which each owner deletes what it owns, and a separate web of
 * mutual links that tell a component when another one dies. Insertion and removal keep three
 * things in step: the owner's ordered list, the child's owner pointer and the owner's name index.
 * Renaming takes the old name out of the index before it enters the new one. Destruction first
 * tells the linked components, then deletes the children, and last leaves the owner.
 */
#include "core/component.h"

#include "core/exception.h"
#include "core/internal/nameindex.h"
#include "core/strutils.h"

#include <algorithm>

namespace qx {

namespace internal {

// Closes the gap by moving later items down one place, which keeps their order. The index must be
// below FCount.
void TComponentList::erase(size_t index) {
    std::copy(FItems + index + 1, FItems + FCount, FItems + index);
    --FCount;
}

// The new capacity must be at least FCount. Only a heap block is freed, since the first storage is
// FInline inside the object itself; push_back goes from 8 to 16, then 32.
void TComponentList::Grow(size_t capacity) {
    auto *items = new TComponent *[capacity];
    std::copy(FItems, FItems + FCount, items);
    if (FItems != FInline)
        delete[] FItems;
    FItems = items;
    FCapacity = capacity;
}

} // namespace internal

TComponent::TComponent(TComponent *owner) {
    if (owner != nullptr)
        owner->InsertComponent(this);
}

TComponent::~TComponent() {
    FDestroying = true;
    // Tell everyone who asked; they drop their references to this component.
    // Whoever leaves the list while others are told is not told.
    while (!FFreeNotifies.Empty()) {
        if (FFreeNotifies.Small()) {
            NotifyRemoval(FFreeNotifies.Last());
            continue;
        }
        // A notified component may remove others from the set, or even destroy them, so membership
        // is checked again before each call.
        for (TComponent *other : FFreeNotifies.Snapshot())
            if (FFreeNotifies.Contains(other))
                NotifyRemoval(other);
    }
    DestroyComponents();
    if (FOwner != nullptr)
        FOwner->RemoveComponent(this);
}

// Both links are cut before the call, so the destructor's loop moves on even if an override of
// Notification does not call the base method.
void TComponent::NotifyRemoval(TComponent *other) {
    FFreeNotifies.Erase(other);
    other->FFreeNotifies.Erase(this);
    other->Notification(this, TOperation::opRemove);
}

TComponent *TComponent::Components(int index) const {
    CheckListIndex(index, ComponentCount());
    return FComponents[size_t(index)];
}

TComponent *TComponent::FindComponent(const std::string &name) const {
    if (name.empty() || !FNames)
        return nullptr;
    return FNames->Find(name);
}

std::string TComponent::FirstFreeName(const std::string &stem, const TComponent *self) const {
    // The index is made with the first named component, so without one no name is taken and number
    // 1 is free.
    if (!FNames)
        return stem + "1";
    return stem + IntToStr(FNames->LowestFreeNumber(stem, self, self ? self->FName : ""));
}

internal::TNameIndex &TComponent::Names() const {
    if (!FNames)
        FNames = std::make_unique<internal::TNameIndex>();
    return *FNames;
}

void TComponent::IndexName(TComponent *component) const {
    if (!component->FName.empty())
        Names().Add(component, component->FName, component->FOrder);
}

// Must run while FName still holds the name that was indexed, because the entry is looked up by
// it.
void TComponent::UnindexName(TComponent *component) const {
    if (FNames && !component->FName.empty())
        FNames->Remove(component, component->FName);
}

void TComponent::InsertComponent(TComponent *component) {
    if (component->FOwner == this)
        return;
    if (component->FOwner != nullptr)
        component->FOwner->RemoveComponent(component);
    FComponents.push_back(component);
    component->FOwner = this;
    // Numbers are never reused, so they keep rising along the list even after removals leave gaps.
    component->FOrder = FNextOrder++;
    IndexName(component);
}

void TComponent::RemoveListedComponent(TComponent *component) {
    // From the back: components mostly go in the reverse order of their making.
    size_t index = FComponents.size();
    while (index > 0 && FComponents[index - 1] != component)
        --index;
    // A component not in the list is left alone, its owner pointer included.
    if (index == 0)
        return;
    FComponents.erase(index - 1);
    UnindexName(component);
    component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent *c = FComponents.back();
        FComponents.pop_back();
        UnindexName(c);
        // The child is unlinked before it is deleted, so its destructor does not call back into
        // this list. The loop looks at the list afresh each round, as that destructor may change
        // it.
        c->FOwner = nullptr;
        delete c;
    }
}

// The link goes both ways: whichever of the two dies first tells the other, and neither set keeps
// a pointer to a dead component.
void TComponent::FreeNotification(TComponent *component) {
    if (component == nullptr || component == this)
        return;
    FFreeNotifies.Insert(component);
    component->FFreeNotifies.Insert(this);
}

void TComponent::RemoveFreeNotification(TComponent *component) {
    if (component == nullptr)
        return;
    FFreeNotifies.Erase(component);
    component->FFreeNotifies.Erase(this);
}

void TComponent::SetDesigning(bool value, bool setChildren) {
    FDesigning = value;
    if (setChildren)
        for (TComponent *c : FComponents)
            c->SetDesigning(value, true);
}

void TComponent::Notification(TComponent *component, TOperation operation) {
    if (operation == TOperation::opRemove)
        FFreeNotifies.Erase(component);
}

bool TComponent::IsValidIdent(const std::string &name) {
    if (name.empty())
        return false;
    auto alpha = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    if (!alpha(name[0]))
        return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

void TComponent::ValidateRename(const std::string &newName) const {
    if (FOwner == nullptr || newName.empty())
        return;
    TComponent *other = FOwner->FindComponent(newName);
    // The search ignores case and may find this component itself, so changing "memo1" to "Memo1"
    // is allowed.
    if (other != nullptr && other != this)
        throw EComponentError(Format("A component named %s already exists", newName));
}

void TComponent::SetName(const std::string &name) {
    if (FName == name)
        return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError(Format("Component name \"%s\" is not a valid identifier", name));
    // Both checks throw before anything is changed, so a refused name leaves the component and the
    // index as they were.
    ValidateRename(name);
    if (FOwner != nullptr)
        FOwner->UnindexName(this);
    FName = name;
    if (FOwner != nullptr)
        FOwner->IndexName(this);
}

} // namespace qx
