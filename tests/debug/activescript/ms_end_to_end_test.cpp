// A ".wsf" file debugged from start to end through the framework's Run: the real launcher starts a
// host program stopped, the attach resumes it, and the stand-in host plays the script engine of
// that process, ending it when its script is done.
#include "debug/activescript/ms_debugger.h"
#include "debug/activescript/ms_script_utils.h"
#include "debug/activescript/script_ui.h"
#include "debug/comserver/com_server.h"
#include "debug/files/debug_files.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "documents/frames/main_form_messages.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/text/strings.h"
#include "support/active_script_host.h"
#include "tests/debug/framework/protocol_answers.h"
#include "tests/debug/launchers/launcher_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace orvik::test {
namespace {

class MSEndToEndTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        AppState.store(0);
        DebuggerManager().Clear();
        ResetMSDebuggerHooks();
        // Takes the main form's place: a message with wParam 3001 carries the number of a posted
        // debug event, which is delivered from here. Without this handler posted events would not
        // reach Events, and the waits for them would run out.
        SetMainFormMessageHandler([](uint32_t, intptr_t wParam, TMsgParam& lParam) -> intptr_t {
            if (wParam == 3001) DeliverPostedDebugEvent(int(lParam.AsInt()));
            return 0;
        });
        // Both subscriptions capture this, so TearDown has to remove them under the same owner
        // before the fixture is destroyed.
        SubscribeDebugEvents(this, "events", [this](const TDebugEventData& data, int&) { Events.push_back(data.Code); });
        RegisterAppEvent(DebuggerStateEvent(), AppEventProc(this, "state", [this](void* d, bool&, int&) {
                             States.push_back(static_cast<TDebuggerStateData*>(d)->State);
                         }));
        HostDir = User.Tmp.Path() + "/system32";
        std::filesystem::create_directories(HostDir);
        // Points the search for the script host at a folder inside the test user's temporary
        // directory, where the test writes its own cscript.exe.
        ScriptHostHooks().SystemFolder = [this] { return HostDir; };
        ScriptHostHooks().WindowsFolder = [] { return std::string(); };
        ScriptHostHooks().ProgramVersion = [](const std::string&) { return std::string("5.8"); };
        RegisterScriptUIClass();
        int code = 0;
        std::ostringstream err;
        // InitComServer returns false when start-up may go on; err then explains a failure.
        ASSERT_FALSE(InitComServer(code, err)) << err.str();
        RegisterMSDebugger();
        D = MSDebugger();
        ASSERT_TRUE(D);
        SetActiveDebugger(D);
        // The commands are collected once for each mode. nextId is set anew in each round, so both
        // lists number from 2000.
        for (bool noDebug : {true, false}) {
            TCommandInfoArray list;
            int32_t nextId = 2000;
            D->GetCommands(noDebug, list, nextId, pugi::xml_node(), nullptr);
            DebuggerManager().SetCommands(noDebug, list);
        }
    }
    // Also runs after a failed assertion, when the session may still be live, so it first stops
    // the debugger and pumps, and only then kills a host that is left. D is null if SetUp gave up
    // early.
    void TearDown() override {
        if (D && D->Running) D->Stop(0);
        PumpFor(50);
        // The test for Pid > 0 matters: kill with 0 would signal the test's own process group.
        if (Pid > 0 && ProcessAlive(Pid)) kill(Pid, SIGKILL);
        UnregisterAppEventObject(this);
        UnsubscribeDebugEvents(this, "events");
        SetMainFormMessageHandler(nullptr);
        DebuggerManager().Clear();
        FreeComServer();
        FinalizeBreakState();
        BreakState() = TBreakState();
        ResetScriptHostHooks();
        ResetMSDebuggerHooks();
        Host.Stop();
        PumpFor(20);
        AppState.store(0);
    }
    int Count(int event) const { return static_cast<int>(std::count(Events.begin(), Events.end(), event)); }

    TActiveScriptHost Host;
    // Not owned here; it points to the debugger that RegisterMSDebugger set up.
    TMSDebugger* D = nullptr;
    std::string HostDir;
    std::vector<int> Events;
    std::vector<TDebuggerState> States;
    // Stays 0 until the HostLaunched hook reports the started process.
    pid_t Pid = 0;
};

TEST_F(MSEndToEndTest, AWsfFileStopsAtABreakpointShowsValuesStepsAndRunsToItsEnd) {
    // Windows Script Host shows each script element as a document of its own, counted from the
    // element's start tag: the second one starts on file line 9.
    const std::string first = "\nvar first = 1;\nvar second = first + 1;\n";
    const std::string second = "\nvar o = { x: 1, y: \"two\" };\nvar n = 41;\nn = n + 1;\nvar done = true;\n";
    const std::string wsf = Write("two.wsf", "<job>\n"                                         // 1
                                             "<script language=\"JScript\">" + first +        // 2-4
                                                 "</script>\n"                                 // 5
                                                 "<!--\n"                                      // 6
                                                 "  the second script\n"                      // 7
                                                 "-->\n"                                       // 8
                                                 "<script language=\"JScript\">" + second +    // 9-13
                                                 "</script>\n"                                 // 14
                                                 "</job>\n");
    // The host: a program that waits until it is ended.
    TIsolatedUser::WriteFile(HostDir + "/cscript.exe", "#!/bin/sh\nexec /bin/sleep 60\n", 0755);
    Host.Start();

    auto frames = std::make_shared<TStandInExpressionContext>(Host.Log);
    auto o = std::make_shared<TStandInProperty>(Host.Log, u"o", u"Object", u"[object]");
    o->AddMember(u"x", u"Number", u"1");
    o->AddMember(u"y", u"String", u"\"two\"");
    auto n = std::make_shared<TStandInProperty>(Host.Log, u"n", u"Number", u"41");
    // The same two objects answer expressions here and serve as the frame's locals below, so a
    // value set through one view shows in the other.
    frames->Values[u"o"] = o;
    frames->Values[u"n"] = n;
    auto locals = std::make_shared<TStandInProperty>(Host.Log, u"JScript global code", u"", u"");
    locals->Members = {o, n};

    std::shared_ptr<TStandInApplication> app;
    // Called with the real process id, under which the application has to be registered for the
    // attach to match it. It captures locals of the test by reference, so it may only be called
    // while the test body runs.
    MSDebuggerHooks().HostLaunched = [&](int pid) {
        Pid = pid;
        app = Host.AddApplication(static_cast<std::uint32_t>(pid), u"Windows Script Host");
        auto doc1 = Host.AddDocument(*app, u"JScript - script block", UTF8ToWide(first), {1, 2})->Document;
        auto doc2 = Host.AddDocument(*app, u"JScript - script block", UTF8ToWide(second), {1, 2, 3, 4})->Document;
        for (auto [doc, line] : {std::pair{doc1, 1u}, {doc1, 2u}, {doc2, 1u}, {doc2, 2u}, {doc2, 3u}, {doc2, 4u}}) {
            TStandInStatement s;
            s.Document = doc;
            s.Line = line;
            s.Locals = locals;
            app->Script.push_back(s);
        }
        app->FrameContext = frames;
        // The host ends after its script, as cscript does.
        app->OnScriptEnd = [pid] { kill(pid, SIGTERM); };
    };
    // Set before Run, so no document exists yet; the breakpoint waits in the file's list until the
    // session plants it.
    D->ToggleBreakpoint(wsf, 12, 0);
    ASSERT_TRUE(D->Run(wsf, false, false, "", 0, false, "", true, true, ""));
    // The attach goes on after Run returned.
    ASSERT_TRUE(PumpUntil([&] { return D->ConnectOutcome() >= 0; }, 10000));
    EXPECT_EQ(D->ConnectOutcome(), 1);
    ASSERT_TRUE(app);
    // The flag and the event are both awaited, since the flag alone does not show that the event
    // has been delivered to this thread.
    ASSERT_TRUE(PumpUntil([&] { return D->Paused.load() && Count(dePaused) == 1; }, 10000));
    EXPECT_EQ(D->Location->FileName, wsf);
    EXPECT_EQ(D->Location->Line, 12);

    // The top frame's locals, a watch's members, a new value.
    TDebugPropertyInfoArray vars;
    // An empty path lists the frame's locals, while "o" further down lists the members of that
    // value.
    ASSERT_TRUE(ListedValues(*D, "", "", vars));
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0].Name, "o");
    EXPECT_EQ(vars[0].Kind, 1);
    EXPECT_TRUE(vars[0].HasChildren);
    EXPECT_EQ(vars[1].Name, "n");
    EXPECT_EQ(vars[1].Value, "41");
    ASSERT_TRUE(ListedValues(*D, "", "o", vars));
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[1].Name + " = " + vars[1].Value, "y = \"two\"");
    EXPECT_TRUE(ValueSet(*D, "n", "100"));
    EXPECT_EQ(n->Value, u"100");

    D->StepOver();
    // Counting to 2 tells this stop from the first one, whose Paused flag could otherwise satisfy
    // the wait at once.
    ASSERT_TRUE(PumpUntil([&] { return D->Paused.load() && Count(dePaused) == 2; }, 10000));
    EXPECT_EQ(D->Location->Line, 13);

    D->Continue(false);
    ASSERT_TRUE(PumpUntil([&] { return D->State.load() == TDebuggerState::Stopped; }, 10000));
    EXPECT_EQ(Count(deStopped), 1);
    EXPECT_EQ(States.back(), TDebuggerState::Stopped);
    EXPECT_FALSE(D->Running.load());
    // Once the host process is gone, nothing of the session is held on either side.
    EXPECT_TRUE(PumpUntil([&] { return !ProcessAlive(Pid); }, 10000));
    // Both sides may let go a little after the state became Stopped, so this is polled. The two
    // checks that follow show which side still holds on if the wait fails.
    EXPECT_TRUE(PumpUntil([&] { return !D->Application && !app->HasDebugger(); }, 10000));
    EXPECT_FALSE(D->Application);
    EXPECT_FALSE(app->HasDebugger());
}

}  // namespace
}  // namespace orvik::test
