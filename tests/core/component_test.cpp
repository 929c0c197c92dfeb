#include "core/component.h"

#include "core/exception.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

using namespace qx;

namespace {
class Watcher : public TComponent {
public:
    using TComponent::TComponent;
    TComponent *Target = nullptr;

protected:
    void Notification(TComponent *component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == TOperation::opRemove && component == Target) Target = nullptr;
    }
};

class Counted : public TComponent {
public:
    Counted(TComponent *owner, int &alive) : TComponent(owner), FAlive(alive) { ++FAlive; }
    ~Counted() override { --FAlive; }

private:
    int &FAlive;
};
} // namespace

TEST(Components, OwnerFreesOwnedComponents) {
    int alive = 0;
    auto *owner = new TComponent(nullptr);
    new Counted(owner, alive);
    auto *second = new Counted(owner, alive);
    EXPECT_EQ(owner->ComponentCount(), 2);
    delete second; // freeing one removes it from its owner
    EXPECT_EQ(owner->ComponentCount(), 1);
    delete owner;
    EXPECT_EQ(alive, 0);
}

TEST(Components, NamesAreUniquePerOwnerIgnoringCase) {
    TComponent owner(nullptr);
    auto *a = new TComponent(&owner);
    auto *b = new TComponent(&owner);
    a->SetName("Memo1");
    EXPECT_THROW_MSG(b->SetName("MEMO1"), EComponentError, "A component named MEMO1 already exists");
    EXPECT_THROW_MSG(b->SetName("1abc"), EComponentError, "Component name \"1abc\" is not a valid identifier");
    EXPECT_EQ(owner.FindComponent("memo1"), a);
    b->SetName("Memo2");
    EXPECT_EQ(b->Name(), "Memo2");
}

TEST(Components, FreeNotificationClearsReferences) {
    Watcher watcher(nullptr);
    auto *target = new TComponent(nullptr);
    watcher.Target = target;
    watcher.FreeNotification(target);
    delete target;
    EXPECT_EQ(watcher.Target, nullptr);
}
