// Owned components: an owner frees what it owns; names are unique per owner ignoring case;
// free notification lets non-owning references be cleared when their target goes away.
#pragma once

#include "core/internal/pointerset.h"

#include <string>
#include <vector>

namespace qx {

enum class TOperation { opInsert, opRemove };

class TComponent {
public:
    explicit TComponent(TComponent *owner);
    virtual ~TComponent();
    TComponent(const TComponent &) = delete;
    TComponent &operator=(const TComponent &) = delete;

    // The class name of the object model ("TQXReportMemo"), used for allocated names.
    virtual std::string ClassName() const { return "TComponent"; }

    TComponent *Owner() const { return FOwner; }
    const std::string &Name() const { return FName; }
    // Raises EComponentError "Component name \"%s\" is not a valid identifier" or
    // "A component named %s already exists".
    virtual void SetName(const std::string &name);

    int ComponentCount() const { return int(FComponents.size()); }
    TComponent *Components(int index) const;
    TComponent *FindComponent(const std::string &name) const; // ignoring case
    void InsertComponent(TComponent *component);
    void RemoveComponent(TComponent *component);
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
    void ValidateRename(const std::string &newName) const;
    // Unlinks `other` from both notification sets, then tells it this one is going.
    void NotifyRemoval(TComponent *other);

    TComponent *FOwner = nullptr;
    std::string FName;
    std::vector<TComponent *> FComponents;
    // A set: run-time copies register with their design element in large numbers.
    internal::TPointerSet<TComponent> FFreeNotifies;
    bool FDesigning = false;
    bool FDestroying = false;
};

} // namespace qx
