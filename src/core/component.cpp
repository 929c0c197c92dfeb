#include "core/component.h"

#include "core/exception.h"
#include "core/strutils.h"

#include <algorithm>

namespace qx {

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
        for (TComponent *other : FFreeNotifies.Snapshot())
            if (FFreeNotifies.Contains(other))
                NotifyRemoval(other);
    }
    DestroyComponents();
    if (FOwner != nullptr)
        FOwner->RemoveComponent(this);
}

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
    if (name.empty())
        return nullptr;
    for (TComponent *c : FComponents)
        if (SameText(c->FName, name))
            return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent *component) {
    if (component->FOwner == this)
        return;
    if (component->FOwner != nullptr)
        component->FOwner->RemoveComponent(component);
    FComponents.push_back(component);
    component->FOwner = this;
}

void TComponent::RemoveComponent(TComponent *component) {
    // From the back: components mostly go in the reverse order of their making.
    auto it = std::find(FComponents.rbegin(), FComponents.rend(), component);
    if (it == FComponents.rend())
        return;
    FComponents.erase(std::next(it).base());
    component->FOwner = nullptr;
}

void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent *c = FComponents.back();
        FComponents.pop_back();
        c->FOwner = nullptr;
        delete c;
    }
}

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
    if (other != nullptr && other != this)
        throw EComponentError(Format("A component named %s already exists", newName));
}

void TComponent::SetName(const std::string &name) {
    if (FName == name)
        return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError(Format("Component name \"%s\" is not a valid identifier", name));
    ValidateRename(name);
    FName = name;
}

} // namespace qx
