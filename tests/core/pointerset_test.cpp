#include "core/internal/pointerset.h"

#include "core/component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace qx {
namespace {

using internal::TPointerSet;

std::set<int *> Members(const TPointerSet<int> &set) {
    const std::vector<int *> members = set.Snapshot();
    return {members.begin(), members.end()};
}

// Random inserts and erases over a pool small enough to collide often, checked against
// std::set through the inline stage, table growth and erasure by backward shift.
TEST(PointerSet, AgreesWithStdSetUnderRandomInsertAndErase) {
    for (const size_t pool : {3u, 6u, 40u, 3000u}) {
        std::vector<int> storage(pool);
        TPointerSet<int> set;
        std::set<int *> model;
        std::mt19937 rng{unsigned(pool)};
        for (int step = 0; step < 20000; ++step) {
            int *p = &storage[rng() % pool];
            if (rng() % 3 != 0)
                EXPECT_EQ(set.Insert(p), model.insert(p).second);
            else
                EXPECT_EQ(set.Erase(p), model.erase(p) == 1);
            ASSERT_EQ(set.Count(), model.size());
        }
        EXPECT_EQ(Members(set), model);
        for (int *p : model)
            EXPECT_TRUE(set.Erase(p));
        EXPECT_TRUE(set.Empty());
        EXPECT_FALSE(set.Erase(&storage[0]));
    }
}

TEST(PointerSet, EmptiedTableStartsAgainInline) {
    std::vector<int> storage(100);
    TPointerSet<int> set;
    for (int &v : storage)
        set.Insert(&v);
    for (int &v : storage)
        set.Erase(&v);
    EXPECT_TRUE(set.Empty());
    EXPECT_TRUE(set.Insert(&storage[7]));
    EXPECT_FALSE(set.Insert(&storage[7]));
    EXPECT_EQ(Members(set), (std::set<int *>{&storage[7]}));
}

class TWatcher : public TComponent {
public:
    explicit TWatcher(TComponent *target) : TComponent(nullptr), Target(target) {
        FreeNotification(target);
    }
    TComponent *Target;

protected:
    void Notification(TComponent *component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == TOperation::opRemove && component == Target)
            Target = nullptr;
    }
};

// A component that thousands of others watch tells each of them once when it goes, and the
// watchers that went before it are not told.
TEST(PointerSet, ManyWatchersAreToldWhenTheirTargetGoes) {
    auto target = std::make_unique<TComponent>(nullptr);
    std::vector<std::unique_ptr<TWatcher>> watchers;
    for (int i = 0; i < 5000; ++i)
        watchers.push_back(std::make_unique<TWatcher>(target.get()));
    for (size_t i = 0; i < watchers.size(); i += 2)
        watchers[i].reset();
    target.reset();
    for (size_t i = 1; i < watchers.size(); i += 2)
        EXPECT_EQ(watchers[i]->Target, nullptr) << i;
}

} // namespace
} // namespace qx
