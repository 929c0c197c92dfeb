/*
 * Checks how components own, name and watch one another. An owner frees its components and keeps
 * them in insertion order, and a component that is freed or moved leaves its owner's list. Lookup
 * by name and the search for a free numbered name must give what a plain scan in list order gives,
 * through renames, duplicates and removals. The scan helpers here serve as that reference, and the
 * last test compares against them after each random step.
 */
#include "core/component.h"

#include "core/exception.h"
#include "core/strutils.h"
#include "support/expect_throw_msg.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace qx;

namespace {
// Holds a pointer to a component it does not own and drops it when told of the removal.
class Watcher : public TComponent {
public:
    using TComponent::TComponent;
    TComponent *Target = nullptr;

protected:
    void Notification(TComponent *component, TOperation operation) override {
        TComponent::Notification(component, operation);
        // Removals of other components can be reported too, so only the one held in Target clears
        // it.
        if (operation == TOperation::opRemove && component == Target)
            Target = nullptr;
    }
};

// Counts its living instances in the caller's variable, which must outlive them since the
// destructor still writes to it.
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
    // One of the two was freed above and the other goes with its owner, which brings the count to
    // 0.
    delete owner;
    EXPECT_EQ(alive, 0);
}

TEST(Components, OwnedListKeepsItsOrderThroughRemovalsAndGrowth) {
    // Positions at the front, inside and around the end of the few kept inline, and last.
    for (int removed : {0, 3, 7, 8, 9, 19}) {
        SCOPED_TRACE(removed);
        // Declared before the owner, so it is still there if the owner's destructor frees
        // components after a failed assertion.
        int alive = 0;
        TComponent owner(nullptr);
        // Far fewer than the 20 added below, so the list must also grow beyond what was reserved.
        owner.ReserveComponents(2);
        std::vector<TComponent *> expected;
        for (int i = 0; i < 20; ++i)
            expected.push_back(new Counted(&owner, alive));
        delete expected[size_t(removed)];
        // The model closes the gap as the owner must: with 3 removed, the old 4 to 19 move to 3 to
        // 18 and the new component comes last at 19.
        expected.erase(expected.begin() + removed);
        expected.push_back(new Counted(&owner, alive));
        ASSERT_EQ(owner.ComponentCount(), int(expected.size()));
        for (int i = 0; i < owner.ComponentCount(); ++i)
            EXPECT_EQ(owner.Components(i), expected[size_t(i)]) << i;
        owner.DestroyComponents();
        EXPECT_EQ(alive, 0);
        EXPECT_EQ(owner.ComponentCount(), 0);
    }
}

TEST(Components, NamesAreUniquePerOwnerIgnoringCase) {
    TComponent owner(nullptr);
    auto *a = new TComponent(&owner);
    auto *b = new TComponent(&owner);
    a->SetName("Memo1");
    EXPECT_THROW_MSG(b->SetName("MEMO1"), EComponentError,
                     "A component named MEMO1 already exists");
    // An identifier cannot start with a digit. After both refusals b can still be given a valid
    // name.
    EXPECT_THROW_MSG(b->SetName("1abc"), EComponentError,
                     "Component name \"1abc\" is not a valid identifier");
    EXPECT_EQ(owner.FindComponent("memo1"), a);
    b->SetName("Memo2");
    EXPECT_EQ(b->Name(), "Memo2");
}

TEST(Components, FreeNotificationClearsReferences) {
    Watcher watcher(nullptr);
    auto *target = new TComponent(nullptr);
    watcher.Target = target;
    // Neither component owns the other, so the watcher has to ask to be told when the target goes.
    watcher.FreeNotification(target);
    delete target;
    EXPECT_EQ(watcher.Target, nullptr);
}

namespace {
// The plain behaviour the name index must keep: the first component in order with the name.
TComponent *ScanFor(const TComponent &owner, const std::string &name) {
    // Unnamed components hold an empty name, so without this check an empty search would find the
    // first of them.
    if (name.empty())
        return nullptr;
    for (int i = 0; i < owner.ComponentCount(); ++i)
        if (SameText(owner.Components(i)->Name(), name))
            return owner.Components(i);
    return nullptr;
}

// Tries stem1, stem2 and so on until a name has no holder or its first holder is self. The loop
// ends because an owner has finitely many components to hold names.
std::string ScanFreeName(const TComponent &owner, const std::string &stem, const TComponent *self) {
    for (int n = 1;; ++n) {
        const std::string candidate = stem + std::to_string(n);
        const TComponent *holder = ScanFor(owner, candidate);
        if (holder == nullptr || holder == self)
            return candidate;
    }
}
} // namespace

TEST(ComponentNames, FirstFreeNameFillsGapsAndFollowsRenamesAndRemovals) {
    TComponent owner(nullptr);
    auto *m1 = new TComponent(&owner);
    auto *m2 = new TComponent(&owner);
    auto *m4 = new TComponent(&owner);
    m1->SetName("Memo1");
    m2->SetName("memo2"); // held ignoring case
    m4->SetName("Memo4");
    new TComponent(&owner); // unnamed ones take no number
    EXPECT_EQ(owner.FirstFreeName("Memo", nullptr), "Memo3");
    // Matching ignores case, but the result keeps the stem as it was passed.
    EXPECT_EQ(owner.FirstFreeName("MEMO", nullptr), "MEMO3");
    EXPECT_EQ(owner.FirstFreeName("Memo", m2), "Memo2"); // its own name is free to it
    // Memo4 would be free to m4, but the gap at 3 comes first.
    EXPECT_EQ(owner.FirstFreeName("Memo", m4), "Memo3");
    EXPECT_EQ(owner.FirstFreeName("Shape", nullptr), "Shape1");
    delete m2;
    EXPECT_EQ(owner.FirstFreeName("Memo", nullptr), "Memo2");
    // The numbers held are now 2 and 4, so the rename must have released 1.
    m1->SetName("Memo2");
    EXPECT_EQ(owner.FirstFreeName("Memo", nullptr), "Memo1");
    auto *m3 = new TComponent(&owner);
    m3->SetName("Memo3");
    m1->SetName("Memo1"); // Memo2 leaves the middle of the run 2..4, then comes back
    EXPECT_EQ(owner.FirstFreeName("Memo", nullptr), "Memo2");
    m2 = new TComponent(&owner);
    // This closes the run 1 to 4, so the next free number is 5.
    m2->SetName("Memo2");
    EXPECT_EQ(owner.FirstFreeName("Memo", nullptr), "Memo5");
    delete m2;
    delete m3;
    // Only Memo4 and Memo01 are left. Memo01 does not hold number 1, though it is still found by
    // its full name.
    m1->SetName("Memo01"); // not the decimal form of a number
    EXPECT_EQ(owner.FirstFreeName("Memo", nullptr), "Memo1");
    EXPECT_EQ(owner.FindComponent("MEMO01"), m1);
    EXPECT_EQ(owner.FindComponent("Memo2"), nullptr);
    EXPECT_EQ(TComponent(nullptr).FirstFreeName("Memo", nullptr), "Memo1");
}

TEST(ComponentNames, DuplicatesBroughtByAnotherOwnerAreFoundInOrder) {
    TComponent owner(nullptr), other(nullptr);
    auto *first = new TComponent(&owner);
    first->SetName("Band1");
    auto *moved = new TComponent(&other);
    moved->SetName("BAND1");
    owner.InsertComponent(moved); // taking over a component does not check its name
    EXPECT_EQ(other.FindComponent("Band1"), nullptr);
    EXPECT_EQ(owner.FindComponent("band1"), first);
    EXPECT_EQ(owner.FirstFreeName("Band", moved), "Band2"); // the first holder is another one
    // Only the first holder in order is compared with self, so the later duplicate does not take
    // Band1 from it.
    EXPECT_EQ(owner.FirstFreeName("Band", first), "Band1");
    // Changing only the letter case of its own name is refused too, because first also holds that
    // name.
    EXPECT_THROW_MSG(moved->SetName("Band1"), EComponentError,
                     "A component named Band1 already exists");
    owner.RemoveComponent(first);
    EXPECT_EQ(owner.FindComponent("band1"), moved);
    EXPECT_EQ(owner.FirstFreeName("Band", nullptr), "Band2");
    // After RemoveComponent no owner frees it, so the test must.
    delete first;
}

// Random renames, duplicates in other letter cases, moves between owners and removals, checked
// against a plain scan of the components after every step.
TEST(ComponentNames, IndexAgreesWithAPlainScan) {
    // The fixed seed repeats the same steps on each run, so a failing step number can be reached
    // again.
    std::mt19937 random(7);
    // Memo, Memo0 and Memo02 are names the numbered search never produces, and the empty string
    // takes a name away.
    const std::vector<std::string> names{"Memo1", "MEMO2",  "memo3",  "Memo4", "Memo5",  "Memo6",
                                         "Memo",  "Shape1", "shape2", "Memo0", "Memo02", ""};
    auto pick = [&](size_t n) { return size_t(random() % n); };
    TComponent owner(nullptr), other(nullptr);
    std::vector<TComponent *> owned;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        // Actions 3 and 4 both rename. With nothing owned a component is created whatever was
        // drawn, since pick(0) would divide by zero.
        const size_t action = pick(5);
        if (action == 0 || owned.empty()) {
            owned.push_back(new TComponent(&owner));
        } else if (action == 1) {
            const size_t i = pick(owned.size());
            delete owned[i];
            owned.erase(owned.begin() + long(i));
        } else if (action == 2) {
            // The name is set under the other owner, which holds nothing else at that moment, so
            // it is accepted there and may arrive as a duplicate.
            auto *stranger = new TComponent(&other);
            stranger->SetName(names[pick(names.size())]);
            owner.InsertComponent(stranger);
            owned.push_back(stranger);
        } else {
            // A name already taken is refused. The comparison below then shows that the refusal
            // left the index intact.
            try {
                owned[pick(owned.size())]->SetName(names[pick(names.size())]);
            } catch (const EComponentError &) {
            }
        }
        for (const std::string &name : names)
            ASSERT_EQ(owner.FindComponent(name), ScanFor(owner, name)) << name;
        // Null is passed when nothing is owned; otherwise a random component gets to count its own
        // name as free.
        const TComponent *self = owned.empty() ? nullptr : owned[pick(owned.size())];
        for (const char *stem : {"Memo", "shape", "Band"})
            ASSERT_EQ(owner.FirstFreeName(stem, self), ScanFreeName(owner, stem, self)) << stem;
    }
}
