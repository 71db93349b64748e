/*
 * Checks how objects are freed after a delay: one handed over waits until it is due or the list is
 * flushed, and an installed hook receives the object and its delay in place of that list.
 */
#include "codemodel/fill/fill_hooks.h"

#include "foundation/core/base.h"

#include <gtest/gtest.h>

using namespace orvik;

namespace {

// Counts destructor runs in the caller's variable, which must outlive the object.
class TCounted : public TObject {
public:
    explicit TCounted(int& freed) : FFreed(freed) {}
    ~TCounted() override { ++FFreed; }

private:
    int& FFreed;
};

TEST(DeferredFreeTest, ObjectsWaitForTheirTimeOrTheEnd) {
    FreeDeferredObjectsNow();
    int freed = 0;
    AsyncFreeObject(std::make_unique<TCounted>(freed), 30000);
    EXPECT_EQ(freed, 0);
    // The result is the number of objects still waiting, not the number freed.
    EXPECT_EQ(FreeDueObjects(), size_t(1));
    SetDeferredFreeDelayOverride(0);
    AsyncFreeObject(std::make_unique<TCounted>(freed), 30000);
    EXPECT_EQ(freed, 1) << "a shortened delay frees at the hand-over";
    SetDeferredFreeDelayOverride(-1);
    EXPECT_EQ(FreeDueObjects(), size_t(1)) << "the long one still waits";
    FreeDeferredObjectsNow();
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(FreeDueObjects(), size_t(0));
}

TEST(DeferredFreeTest, AnInstalledListTakesTheObjects) {
    int freed = 0;
    int32_t delay = 0;
    std::unique_ptr<TObject> taken;
    SetAsyncFreeObjectHook([&](std::unique_ptr<TObject> obj, int32_t ms) {
        taken = std::move(obj);
        delay = ms;
    });
    AsyncFreeObject(std::make_unique<TCounted>(freed), 30000);
    // The lambda captures locals by reference, so it is removed before they go out of scope.
    SetAsyncFreeObjectHook(nullptr);
    EXPECT_EQ(delay, 30000);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(FreeDueObjects(), size_t(0));
    taken.reset();
    EXPECT_EQ(freed, 1);
}

}  // namespace
