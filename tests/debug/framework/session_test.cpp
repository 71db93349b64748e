// A debug session of the scripted back-end from Run to its end, and the ways a start fails.
#include <gtest/gtest.h>

#include "debug/framework/sys_command.h"
#include "scripted_debugger.h"

#include <type_traits>

namespace orvik::test {
namespace {

// A session state is named: no number stands for one, neither in the debugger nor in its event.
static_assert(!std::is_convertible_v<int, TDebuggerState>);
static_assert(!std::is_convertible_v<TDebuggerState, int>);
// Tests assignment to the field itself: if State were an int again, this would no longer compile.
static_assert(!std::is_assignable_v<decltype(TDebuggerStateData::State)&, int>);

// The tests compare whole lists of calls, events and states, so an extra, missing or reordered
// step fails as well. Records are cleared between phases to keep the start apart from the end.
class SessionTest : public TFrameworkFixture {};

TEST_F(SessionTest, ADebugSessionFromRunToTheChildsEnd) {
    const std::string file = Script("a.js");
    ASSERT_TRUE(Debug(file));
    EXPECT_EQ(States, (std::vector<TDebuggerState>{TDebuggerState::Starting, TDebuggerState::Prepared,
                                                   TDebuggerState::CommandLineBuilt, TDebuggerState::Launched,
                                                   TDebuggerState::Connected}));
    // Event 4 comes only after a successful connection; the failing starts further down stop at 1
    // or 2 and then get 30.
    EXPECT_EQ(Events, (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(Calls, (std::vector<std::string>{"CheckPrerequisites", "BuildCommandLine", "Connect", "AfterConnect"}));
    EXPECT_EQ(Debugger->MainFile, file);
    EXPECT_FALSE(Debugger->TempFolder.empty());
    EXPECT_EQ(Debugger->Url, file);
    EXPECT_EQ(Debugger->StartUrl, file);
    EXPECT_EQ(Debugger->Host, "127.0.0.1");
    EXPECT_EQ(Debugger->Port, 19787);
    EXPECT_EQ(Output, (std::vector<std::string>{"/bin/sleep 30"})) << "the command line is output";
    EXPECT_TRUE(Debugger->Running);
    ASSERT_TRUE(Debugger->Launcher && Debugger->Launcher->ProcessHandle);
    // The handle is copied because the child is checked again after Stop, when the launcher can no
    // longer be relied on.
    TProcessHandle child = Debugger->Launcher->ProcessHandle;
    EXPECT_TRUE(child->IsRunning());
    EXPECT_FALSE(Debug(file)) << "Run during a session answers False";

    // Stop ends the child and says so.
    Calls.clear();
    Events.clear();
    States.clear();
    EXPECT_TRUE(Debugger->Stop(0));
    EXPECT_TRUE(child->Wait(2000)) << "the child was ended";
    // When the user stops, the back-end disconnects first and the child ends afterwards. If the
    // child ends on its own, the order is reversed and AfterStop is not called, as the next test
    // shows.
    EXPECT_EQ(Calls, (std::vector<std::string>{"Disconnect", "AfterStop", "AfterProcessEnd"}));
    EXPECT_EQ(Events, (std::vector<int>{30}));
    EXPECT_EQ(States, (std::vector<TDebuggerState>{TDebuggerState::Stopping, TDebuggerState::Stopped}));
    EXPECT_FALSE(Debugger->Running);
    EXPECT_EQ(Output.back(), "/bin/sleep 30") << "no end line without Redirect or ReportScriptEnd";
}

TEST_F(SessionTest, TheChildsEndSeenByATickEndsTheSession) {
    // The child sleeps for a tenth of a second, so it ends without a Stop and only a poll tick can
    // notice it.
    Debugger->SleepFor = "0.1";
    ASSERT_TRUE(Debug(Script("a.js")));
    // The option is consulted when the session ends, so setting it after Run is early enough for
    // the closing line.
    Debugger->Options.Include(TDebuggerOption::ReportScriptEnd);
    Calls.clear();
    Events.clear();
    States.clear();
    // Waits for the Stopped state rather than for Running to drop, so that the complete list of
    // states can be compared afterwards.
    ASSERT_TRUE(Pump(5000, [&] { return !States.empty() && States.back() == TDebuggerState::Stopped; }));
    EXPECT_EQ(Calls, (std::vector<std::string>{"AfterProcessEnd", "Disconnect"}));
    EXPECT_EQ(Events, (std::vector<int>{30}));
    EXPECT_EQ(States, (std::vector<TDebuggerState>{TDebuggerState::Stopping, TDebuggerState::Stopped}));
    EXPECT_EQ(Output.back(), "   --- script completed ---");
    // Nothing of the finished session may stay behind: neither the launcher nor the polling. The
    // same debugger then starts a second session.
    EXPECT_FALSE(Debugger->Launcher);
    EXPECT_FALSE(Debugger->IsPolling());

    // After Stop the line says so.
    Debugger->SleepFor = "30";
    ASSERT_TRUE(Debug(Script("b.js")));
    Debugger->Options.Include(TDebuggerOption::ReportScriptEnd);
    ASSERT_TRUE(Debugger->Stop(0));
    EXPECT_EQ(Output.back(), "   --- script terminated ---");
}

TEST_F(SessionTest, StartFailures) {
    // Each case breaks the start one step later than the one before. Arrange may be null when the
    // command id or the event answer alone causes the failure.
    struct Case {
        std::string Name;
        std::function<void(TScriptedDebugger&)> Arrange;
        int32_t CmdId;
        std::vector<int> Events;
        std::vector<TDebuggerState> States;
        std::vector<std::string> Calls;
    };
    // The lists show how far each start came. Id 999 belongs to no command, so Run gives up before
    // the first state and there is no Stopped or event 30 either. From "prerequisites" on,
    // Starting has been announced, and each failure is closed with Stopped and 30.
    const std::vector<Case> cases = {
        {"no command", nullptr, 999, {}, {}, {}},
        {"prerequisites",
         [](TScriptedDebugger& d) { d.PrerequisitesOk = false; },
         1001,
         {30},
         {TDebuggerState::Starting, TDebuggerState::Stopped},
         {"CheckPrerequisites"}},
        {"vetoed", nullptr, 1001, {1, 30}, {TDebuggerState::Starting, TDebuggerState::Stopped}, {"CheckPrerequisites"}},
        {"command line",
         [](TScriptedDebugger& d) { d.BuildOk = false; },
         1001,
         {1, 2, 30},
         {TDebuggerState::Starting, TDebuggerState::Prepared, TDebuggerState::Stopped},
         {"CheckPrerequisites", "BuildCommandLine"}},
        {"connect",
         [](TScriptedDebugger& d) { d.ConnectOk = false; },
         1001,
         {1, 2, 30},
         {TDebuggerState::Starting, TDebuggerState::Prepared, TDebuggerState::CommandLineBuilt,
          TDebuggerState::Launched, TDebuggerState::Stopped},
         {"CheckPrerequisites", "BuildCommandLine", "Connect"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A launcher kept from the last failed start goes with a tick.
        if (Debugger->Launcher) Debugger->PollTimerTick(nullptr);
        Events.clear();
        States.clear();
        Calls.clear();
        Output.clear();
        // All three answers are set back, because the previous case's Arrange left one of them
        // false and would make this case fail too early.
        Debugger->PrerequisitesOk = Debugger->BuildOk = Debugger->ConnectOk = true;
        // Only the "vetoed" case answers event 1 with 1; assigning null in the others removes a
        // veto left from before.
        Answer = c.Name == "vetoed" ? std::function<intptr_t(int)>([](int code) { return code == 1 ? 1 : 0; })
                                    : nullptr;
        if (c.Arrange) c.Arrange(*Debugger);
        EXPECT_FALSE(Debugger->Run(Script("a.js"), false, false, "", c.CmdId, false, "", true, true, ""));
        EXPECT_EQ(Events, c.Events);
        EXPECT_EQ(States, c.States);
        EXPECT_EQ(Calls, c.Calls);
        EXPECT_FALSE(Debugger->Running);
    }
    // A failed connection ends the child with code 10 and says where it tried.
    EXPECT_EQ(Output.back(), "Cannot connect to the debugger at 127.0.0.1:19787");
    // A failed connection has already let go of its launcher when Run returns; no tick is needed
    // for that.
    EXPECT_FALSE(Debugger->Launcher);
}

TEST_F(SessionTest, AFailedConnectionKeepsTheChildWithKeepProcessAndShowsTheBackEndsReason) {
    Debugger->ConnectOk = false;
    Debugger->ConnectReason = "The port is busy";
    TProcessHandle child;
    // Catch the child before the failed Connect frees the launcher.
    struct TKeep : TScriptedDebugger {
        using TScriptedDebugger::TScriptedDebugger;
        // Connect is the last point where the launcher is sure to exist, so the handle is copied
        // here. KeepProcess is set before the failure is reported, in time for the cleanup that
        // follows.
        bool Connect() override {
            Options.Include(TDebuggerOption::KeepProcess);
            Child = Launcher->ProcessHandle;
            return TScriptedDebugger::Connect();
        }
        TProcessHandle Child;
    };
    auto* keep = static_cast<TKeep*>(Manager().RegisterDebugger(std::make_unique<TKeep>(&Calls, "keep")));
    // The command names keep as its owner; without that argument it would belong to the fixture's
    // Debugger.
    Add(false, 11, 1002, "Keep", keep);
    keep->ConnectOk = false;
    keep->ConnectReason = "The port is busy";
    SetActiveDebugger(keep);
    EXPECT_FALSE(keep->Run(Script("a.js"), false, false, "", 1002, false, "", true, true, ""));
    // Shows that Connect was reached; otherwise the handle would be empty and the next line would
    // dereference it.
    ASSERT_TRUE(keep->Child);
    EXPECT_TRUE(keep->Child->IsRunning()) << "KeepProcess leaves the child alive";
    EXPECT_EQ(Output.back(), "The port is busy");
    // The session is over and has left the child alone, so the test ends it; otherwise it would go
    // on sleeping for up to 30 seconds.
    keep->Child->Terminate(9);
}

TEST_F(SessionTest, ADisconnectThatFailsKeepsTheSession) {
    ASSERT_TRUE(Debug(Script("a.js")));
    TProcessHandle child = Debugger->Launcher->ProcessHandle;
    // A back-end that refuses to disconnect makes Stop answer false, and neither the session nor
    // the child is touched.
    Debugger->DisconnectOk = false;
    EXPECT_FALSE(Debugger->Stop(0));
    EXPECT_TRUE(Debugger->Running);
    EXPECT_TRUE(child->IsRunning());
    // Lets the second Stop succeed, which shows that the refused one left a session that can still
    // be ended properly.
    Debugger->DisconnectOk = true;
    EXPECT_TRUE(Debugger->Stop(0));
}

}  // namespace
}  // namespace orvik::test
