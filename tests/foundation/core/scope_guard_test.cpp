/*
 * Checks when scope guards run their action: a plain guard at any exit unless it was dismissed, a
 * failure guard only when an exception leaves its own scope. Each action appends to a log string,
 * whose final text shows what ran and in which order.
 */
#include "foundation/core/scope_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace orvik {
namespace {

TEST(ScopeGuardTest, RunsOnEveryWayOutUnlessDismissed) {
    std::string log;
    {
        TScopeGuard g([&] { log += "a"; });
    }
    EXPECT_THROW(
        {
            TScopeGuard g([&] { log += "b"; });
            throw std::runtime_error("x");
        },
        std::runtime_error);
    {
        TScopeGuard g([&] { log += "c"; });
        g.Dismiss();
    }
    EXPECT_EQ(log, "ab");
}

TEST(ScopeGuardTest, FailureGuardRunsOnlyWhenAnExceptionLeavesItsScope) {
    std::string log;
    {
        TFailureGuard g([&] { log += "ok"; });
    }
    EXPECT_EQ(log, "");
    EXPECT_THROW(
        {
            TFailureGuard g([&] { log += "failed"; });
            throw std::runtime_error("x");
        },
        std::runtime_error);
    EXPECT_EQ(log, "failed");

    // Made while another exception unwinds (in a destructor) and left normally: no failure of its own.
    struct TInDestructor {
        std::string& Log;
        // This destructor runs during unwinding, so an exception is already active when the guard
        // is made. Asking merely whether one is active would wrongly add "+inner".
        ~TInDestructor() {
            TFailureGuard g([this] { Log += "+inner"; });
        }
    };
    log.clear();
    EXPECT_THROW(
        {
            TInDestructor d{log};
            throw std::runtime_error("x");
        },
        std::runtime_error);
    EXPECT_EQ(log, "");
}

TEST(ScopeGuardTest, GuardsRunInReverseOrderOfMaking) {
    std::string log;
    {
        TScopeGuard first([&] { log += "1"; });
        // Made last, so destroyed first, as for other C++ locals.
        TScopeGuard second([&] { log += "2"; });
    }
    EXPECT_EQ(log, "21");
}

}  // namespace
}  // namespace orvik
