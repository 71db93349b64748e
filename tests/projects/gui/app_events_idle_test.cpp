// TAppEvents' idle handler in the application's idle list: event 11 once, at the first idle moment
// after the main window was shown, "started" already set, the application object as data, before
// the handlers that were in the list earlier.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

#include "editor/gui/idle/idle_handlers.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "projects/gui/orvik_project_hooks.h"

namespace orvik {
namespace {

TEST(AppEventsIdleTest, EventElevenFiresOnceAtTheFirstIdleMomentAfterTheWindowIsUp) {
    const uint16_t saved = AppState.load();
    AppState.store(0);
    std::vector<std::string> order;
    const int earlier = AddIdleHandler([&] { order.push_back("earlier"); });
    const char tag = 0;
    RegisterAppEvent(AppEventFirstIdle, AppEventProc(&tag, "first idle", [&](void* data, bool&, int&) {
                         order.push_back("11");
                         EXPECT_TRUE(AppState.load() & asStarted) << "started is set first";
                         EXPECT_EQ(data, QCoreApplication::instance());
                     }));
    InstallAppEventsIdle();
    InstallAppEventsIdle();  // one handler only
    RunIdleHandlers();
    EXPECT_EQ(order, (std::vector<std::string>{"earlier"})) << "nothing before the window is shown";
    EXPECT_FALSE(AppState.load() & asStarted);

    order.clear();
    AppState.fetch_or(asMainFormUp);
    RunIdleHandlers();
    RunIdleHandlers();
    EXPECT_EQ(order, (std::vector<std::string>{"11", "earlier", "earlier"})) << "first in the list, once";
    EXPECT_TRUE(AppState.load() & asStarted);

    // Taken out before the window comes up: no event at all.
    order.clear();
    AppState.store(0);
    InstallAppEventsIdle();
    RemoveAppEventsIdle();
    AppState.store(asMainFormUp);
    RunIdleHandlers();
    EXPECT_EQ(order, (std::vector<std::string>{"earlier"}));

    RemoveIdleHandler(earlier);
    UnregisterAppEventObject(&tag);
    AppState.store(saved);
}

}  // namespace
}  // namespace orvik
