// A user of their own for the DevTools back-end's tests (fresh HOME and XDG folders, a private
// PATH), the back-end registered with one debug command, the events, states and Output lines of
// its sessions, and the real node and chromium looked up before PATH changes.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "debug/breakpoints/breakpoint_store.h"
#include "debug/chrome/chrome_debugger.h"
#include "debug/chrome/chrome_debugger_testing.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/launchers/script_host_launchers.h"
#include "documents/frames/main_form_messages.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "tests/debug/launchers/launcher_fixture.h"
#include "tests/debug/launchers/window_answers.h"

namespace orvik::test {

// Puts the process-wide debugger state into a known condition, registers the DevTools back-end,
// and records what its sessions report. A test first defines a command, then calls Run, which
// starts the session and pumps the message queue until connecting ends; WaitEvent and Finish go on
// pumping to see pauses and the end. Hooks and subscriptions fill the Output, Messages, Events and
// States lists, so these grow only as the code under test calls back. TearDown stops a session
// still open before it takes the hooks away.
inline std::string RealProgram(const char* name) {
    for (const std::string dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
        if (::access((dir + name).c_str(), X_OK) == 0) return dir + name;
    return ResolveProgramPath(name);
}
inline const std::string& RealNode() {
    // The first call fixes the path for the whole process; later calls return it even if PATH has
    // changed since.
    static const std::string path = RealProgram("node");
    return path;
}
inline const std::string& RealChromium() {
    static const std::string path = RealProgram("chromium");
    return path;
}
inline const bool ChromeProgramsLookedUp = !RealNode().empty() || !RealChromium().empty();

class ChromeFixture : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        AppState.store(0);
        DebuggerManager().Clear();
        // Tests shorten time limits such as LearnPortMs through these hooks, so they go back to
        // their defaults here and again in TearDown.
        ChromeTestHooks() = TChromeTestHooks{};
        // Posted debug events come in as main form messages with wParam 3001. Delivering them here
        // lets them reach the subscribers while a test pumps the queue.
        SetMainFormMessageHandler([](uint32_t, intptr_t wParam, TMsgParam& lParam) -> intptr_t {
            if (wParam == 3001) DeliverPostedDebugEvent(int(lParam.AsInt()));
            return 0;
        });
        DebuggerManager().SetOnAddLine([this](const std::string& line, TCustomDebugger*, bool continued) {
            // Continued text joins the last line, so OutputHas can find a phrase that arrived in
            // pieces. With no line yet, it starts one.
            if (continued && !Output.empty()) Output.back() += line;
            else Output.push_back(line);
            return 0;
        });
        SubscribeDebugEvents(this, "events", [this](const TDebugEventData& data, int&) { Events.push_back(data.Code); });
        RegisterAppEvent(DebuggerStateEvent(), AppEventProc(this, "state", [this](void* d, bool&, int&) {
                             States.push_back(static_cast<TDebuggerStateData*>(d)->State);
                         }));
        // Answers at once with 1, so no dialog holds up the test, and keeps the text for
        // OutputText.
        DebugHooks().ShowMessageDlg = [this](const std::string& text, int, uint32_t, int) {
            Messages.push_back(text);
            return 1;
        };
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Messages.push_back(m); });
        ClearSessionBreakpoints();
        // as the run-only back-end's registration makes it in the program
        SetDefaultLauncherClass(&NewSysCommand<TMSSysCommand>);
        // Has to follow the Clear above and precede ChromeDebugger(), whose result is checked
        // next.
        RegisterChromeDebugger();
        Chrome = ChromeDebugger();
        ASSERT_TRUE(Chrome);
        SetActiveDebugger(Chrome);
    }
    void TearDown() override {
        // The null check is needed because TearDown also runs when the assertion in SetUp has
        // failed.
        if (Chrome && (Chrome->Running || Chrome->Redirect)) Chrome->Stop(0);
        // Gives events posted by the stop a chance to arrive while the handlers are still in
        // place.
        PumpFor(50);
        // The registered callbacks capture this fixture, so they must be gone before it is
        // destroyed.
        UnregisterAppEventObject(this);
        DebugHooks().ShowMessageDlg = nullptr;
        SetErrorBoxHook(nullptr);
        DebugHooks().OpenFileDialog = nullptr;
        DebugHooks().OpenDebugEngineConfig = nullptr;
        SetMainFormMessageHandler(nullptr);
        DebuggerManager().Clear();
        UnregisterAppEventObject(this);
        ChromeTestHooks() = TChromeTestHooks{};
        PumpFor(20);
        ClearSessionBreakpoints();
        AppState.store(0);
    }
    // The session's breakpoint store is the process's: later tests start without ours.
    static void ClearSessionBreakpoints() {
        TBreakpointStore store;
        IPtr<IFPStringListUTF8> sections = store.Ini().ReadSections();
        for (int i = 0; sections && i < sections->GetCount(); ++i) store.Ini().EraseSection(sections->Get(i));
    }
    // The one debug command (file type 11 is JavaScript, 3 HTML).
    void Command(int32_t id, const std::string& exe, const std::string& params, const std::string& engine,
                 uint8_t fileType = 11, int port = 9229) {
        TCommandInfoArray list;
        TCommandInfo* c = AddCommandInfo(list, fileType, engine, id, engine);
        c->Exe = exe;
        c->Params = params;
        c->Port = port;
        c->Host = "127.0.0.1";
        c->DebuggerName = engine;
        c->Console = fileType == 11;
        c->RunOnServer = fileType == 3;
        c->Owner = Chrome;
        // Replaces the command list, so a second call leaves only the newer command.
        DebuggerManager().SetCommands(false, list);
        // Run passes this id on; a test that builds its own command list has to set it too.
        CmdId = id;
    }
    bool Run(const std::string& file, bool redirect = true, const std::string& args = "") {
        // Lists are emptied before the start, so event counts belong to this run. Messages is not
        // emptied and keeps texts from earlier runs of the same test.
        Output.clear();
        Events.clear();
        States.clear();
        if (!Chrome->Run(file, false, redirect, args, CmdId, false, "", true, true, "")) return false;
        // the start-up goes on after Run on its own thread: its end is waited for here
        PumpUntil([&] { return !Chrome->Connecting(); }, 180000);
        // Decides the result even if the wait above timed out, so only an outcome of 1 counts as
        // connected.
        return Chrome->ConnectOutcome() == 1;
    }
    int CountOf(int code) const { return int(std::count(Events.begin(), Events.end(), code)); }
    // Pumps until the event has come Count times.
    bool WaitEvent(int code, int count = 1, int timeoutMs = 30000) {
        // Counts from the start of the run, not from this call: to wait for a second pause, ask
        // for a count of 2.
        return PumpUntil([&] { return CountOf(code) >= count; }, timeoutMs);
    }
    // Poll ticks and the queue until the session and its program are over.
    bool Finish(int timeoutMs = 30000) {
        return PumpUntil(
            [&] {
                // The poll timer is ticked by hand. A tick can end the program, so Launcher is
                // tested before it and read again after it.
                if (Chrome->Launcher) Chrome->PollTimerTick(nullptr);
                return !Chrome->Running && !Chrome->Launcher;
            },
            timeoutMs);
    }
    bool OutputHas(const std::string& part) const {
        // Searches line by line and leaves Messages out, so text shown in a dialog is not found
        // here.
        for (const std::string& l : Output)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::string OutputText() const {
        std::string all;
        for (const std::string& l : Output) all += l + "\n";
        for (const std::string& l : Messages) all += "message: " + l + "\n";
        return all;
    }

    // Null until SetUp has registered the back-end.
    TChromeDebugger* Chrome = nullptr;
    int32_t CmdId = 0;
    std::vector<std::string> Output, Messages;
    std::vector<int> Events;
    std::vector<TDebuggerState> States;
};

}  // namespace orvik::test
