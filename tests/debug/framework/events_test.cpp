// Debug events, the message windows of the back-ends and the calls held while a back-end waits.
#include <gtest/gtest.h>

#include <thread>

#include "scripted_debugger.h"

namespace orvik::test {
namespace {

class EventsTest : public TFrameworkFixture {};

TEST_F(EventsTest, MutedEventsReachNobody) {
    int heard = 0;
    SubscribeDebugEvents(this, "heard", [&](const TDebugEventData&, int&) { ++heard; });
    Answer = [](int) { return 5; };
    SetDebugEventsMuted(true);
    // The window would answer 5, so a 0 shows that it isn't even asked while events are muted.
    EXPECT_EQ(NotifyDebugEvent(deBeforeStart), 0);
    SetDebugEventsMuted(false);
    EXPECT_TRUE(Events.empty());
    EXPECT_EQ(heard, 0);
    EXPECT_EQ(NotifyDebugEvent(deBeforeStart), 5) << "without listeners' say the window's answer returns";
    EXPECT_EQ(heard, 1);
}

TEST_F(EventsTest, ARemovedListenerHearsNoMore) {
    std::vector<int> heard;
    SubscribeDebugEvents(this, "first", [&](const TDebugEventData& d, int&) { heard.push_back(d.Code); });
    // Adds 100 to tell the two listeners apart: dePaused is 10, so this one notes 110.
    SubscribeDebugEvents(this, "second", [&](const TDebugEventData& d, int&) { heard.push_back(100 + d.Code); });
    UnsubscribeDebugEvents(this, "first");
    NotifyDebugEvent(dePaused);
    EXPECT_EQ(heard, (std::vector<int>{110}));
    UnsubscribeDebugEvents(this, "second");
    // Removing a listener that is already gone is allowed and changes nothing.
    UnsubscribeDebugEvents(this, "second");
    NotifyDebugEvent(dePaused);
    EXPECT_EQ(heard, (std::vector<int>{110}));
}

TEST_F(EventsTest, APostedEventReachesEachListenerOnce) {
    std::vector<int> heard;
    SubscribeDebugEvents(this, "first", [&](const TDebugEventData& d, int&) { heard.push_back(d.Code); });
    SubscribeDebugEvents(this, "second", [&](const TDebugEventData& d, int&) { heard.push_back(100 + d.Code); });
    PostDebugEvent(dePaused);
    EXPECT_TRUE(heard.empty()) << "posted, not sent";
    Pump();
    EXPECT_EQ(heard, (std::vector<int>{10, 110}));
    EXPECT_EQ(Events, (std::vector<int>{10}));
    // From a worker thread NotifyDebugEvent posts.
    std::thread([] { NotifyDebugEvent(deResumed); }).join();
    Pump();
    // Each listener gains one entry for the worker's event, 11 and 111, and only after the main
    // thread has pumped.
    EXPECT_EQ(heard, (std::vector<int>{10, 110, 11, 111}));
}

TEST_F(EventsTest, MessageWindowsDeliverInOrderAndDropWhenGone) {
    auto window = std::make_unique<TDebuggerMessageWindow>(Debugger);
    // Kept as a number because it outlives the window: the worker posts through it, and the test
    // posts through it again after the window has been destroyed.
    const intptr_t handle = window->Handle();
    EXPECT_TRUE(window->Post(7, TMsgParam(intptr_t(1))));
    // The thread is joined before the check, so all four messages are already queued when Calls is
    // found empty. Message 1 was posted before the thread began, which fixes the order from 1 to
    // 4.
    std::thread([handle] {
        for (int i = 2; i <= 4; ++i) PostMessageTo(handle, 7, TMsgParam(intptr_t(i)));
    }).join();
    EXPECT_TRUE(Calls.empty());
    Pump();
    EXPECT_EQ(Calls, (std::vector<std::string>{"message 7 1", "message 7 2", "message 7 3", "message 7 4"}));
    EXPECT_EQ(window->Send(7, TMsgParam(intptr_t(5))), 0);
    EXPECT_EQ(Calls.back(), "message 7 5") << "Send runs at once";

    // Closed: what is on its way and what comes later are dropped.
    Calls.clear();
    // Accepted while the window is open, but still queued when Close comes, so the later Pump must
    // not deliver it.
    window->Post(7, TMsgParam(intptr_t(6)));
    window->Close();
    EXPECT_FALSE(window->Post(7, TMsgParam(intptr_t(7))));
    window.reset();
    EXPECT_FALSE(PostMessageTo(handle, 7, TMsgParam(intptr_t(8))));
    Pump();
    EXPECT_TRUE(Calls.empty());

    // The framework's codes reach HandleMessage: 12 continues.
    TDebuggerMessageWindow other(Debugger);
    other.Post(3000, TMsgParam(intptr_t(deContinue)));
    Pump();
    EXPECT_EQ(Calls, (std::vector<std::string>{"DoResume"}));
}

}  // namespace
}  // namespace orvik::test
