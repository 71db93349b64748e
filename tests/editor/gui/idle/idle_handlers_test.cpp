#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "editor/gui/idle/idle_handlers.h"

namespace orvik {
namespace {

// The idle pass drives widgets: a call from a worker stops the test program on its assertion.
TEST(IdleHandlersDeathTest, APassOffTheMainThreadFailsItsAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(std::thread([] { RunIdleHandlers(); }).join(), "Assertion failed: IsMainThread\\(\\)");
}

TEST(IdleHandlers, OrderRemovalAndChangesDuringAPass) {
    std::vector<int> ran;
    const int last = AddIdleHandler([&] { ran.push_back(2); });
    int added = 0;
    int self = 0;
    // The first handler removes itself and adds one, which runs from the next pass on.
    self = AddIdleHandler(
        [&] {
            ran.push_back(1);
            RemoveIdleHandler(self);
            added = AddIdleHandler([&] { ran.push_back(3); });
        },
        true);
    RunIdleHandlers();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    ran.clear();
    RunIdleHandlers();
    EXPECT_EQ(ran, (std::vector<int>{2, 3}));
    // A handler removed by an earlier one of the same pass does not run.
    RemoveIdleHandler(added);
    const int victim = AddIdleHandler([&] { ran.push_back(5); });
    const int remover = AddIdleHandler([&] { RemoveIdleHandler(victim); }, true);
    ran.clear();
    RunIdleHandlers();
    EXPECT_EQ(ran, (std::vector<int>{2}));
    EXPECT_FALSE(HasIdleHandler(victim));
    RemoveIdleHandler(remover);
    RemoveIdleHandler(last);
    RemoveIdleHandler(0);
    EXPECT_FALSE(HasIdleHandler(last));
}

}  // namespace
}  // namespace orvik
