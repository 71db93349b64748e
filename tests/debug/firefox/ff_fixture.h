// A user of their own for the Firefox back-end's tests (fresh HOME and XDG folders, a private
// PATH), the back-end registered with one debug command for HTML pages, the events, states,
// messages and Output lines of its sessions, and a fake browser program of a given version.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "debug/breakpoints/breakpoint_store.h"
#include "debug/files/debug_files.h"
#include "debug/firefox/ff_debugger.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/launchers/script_host_launchers.h"
#include "debug/paths/paths_manager.h"
#include "foundation/net/socket.h"
#include "documents/frames/main_form_messages.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "tests/debug/firefox/ff_peer.h"
#include "tests/debug/launchers/launcher_fixture.h"

namespace orvik::test {

// Runs one Firefox back-end per test and records what a session does to its surroundings. SetUp
// wires recording hooks that capture the fixture, registers the back-end and keeps it in FF. A
// test then calls Command to install the debug command and Run to start a session on a file, and
// checks the recorded lists afterwards. Since those hooks hold this object, TearDown stops the
// session, pumps and unhooks before the object goes. Command has to come before Run, because Run
// passes on the CmdId that Command stores.
class FirefoxFixture : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        AppState.store(0);
        DebuggerManager().Clear();
        FirefoxTestHooks() = TFirefoxTestHooks{};
        SetMainFormMessageHandler([](uint32_t, intptr_t wParam, TMsgParam& lParam) -> intptr_t {
            // Posted debug events are delivered here from the integer in lParam; other values of
            // wParam are ignored.
            if (wParam == 3001) DeliverPostedDebugEvent(int(lParam.AsInt()));
            return 0;
        });
        DebuggerManager().SetOnAddLine([this](const std::string& line, TCustomDebugger*, bool continued) {
            // A continued piece joins the last line, so "ab" followed by a continued "cd" is kept
            // as "abcd". When the list is empty, as just after Run clears it, the piece starts a
            // line of its own.
            if (continued && !Output.empty()) Output.back() += line;
            else Output.push_back(line);
            return 0;
        });
        SubscribeDebugEvents(this, "events", [this](const TDebugEventData& data, int&) { Events.push_back(data.Code); });
        RegisterAppEvent(DebuggerStateEvent(), AppEventProc(this, "state", [this](void* d, bool&, int&) {
                             States.push_back(static_cast<TDebuggerStateData*>(d)->State);
                         }));
        // Message dialogs are answered with 1 straight away, so no test waits for a user; the text
        // stays in Messages.
        DebugHooks().ShowMessageDlg = [this](const std::string& text, int, uint32_t, int) {
            Messages.push_back(text);
            return 1;
        };
        DebugHooks().OpenDebugEngineConfig = [this](const std::string& engine, TCommandInfo&) {
            Messages.push_back("switch to " + engine);
        };
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Messages.push_back(m); });
        // Questions are answered with no. A test that needs a yes has to set its own hook after
        // SetUp.
        SetConfirmBoxHook([this](const std::string& m, bool) {
            Messages.push_back(m);
            return false;
        });
        ClearSessionBreakpoints();
        SetDefaultLauncherClass(&NewSysCommand<TMSSysCommand>);
        RegisterFirefoxDebugger();
        FF = FirefoxDebugger();
        // A failed assertion here ends SetUp, yet GoogleTest still calls TearDown; that is why the
        // code there checks FF for null.
        ASSERT_TRUE(FF);
        SetActiveDebugger(FF);
    }
    void TearDown() override {
        // Stopping comes first and the pump follows while the hooks are still set, so events that
        // are still queued reach a live fixture.
        if (FF && (FF->Running || FF->Redirect)) FF->Stop(0);
        PumpFor(50);
        if (FF) FF->Socket.reset();
        UnregisterAppEventObject(this);
        DebugHooks().ShowMessageDlg = nullptr;
        DebugHooks().OpenDebugEngineConfig = nullptr;
        SetErrorBoxHook(nullptr);
        SetConfirmBoxHook(nullptr);
        SetMainFormMessageHandler(nullptr);
        DebuggerManager().Clear();
        UnregisterAppEventObject(this);
        FirefoxTestHooks() = TFirefoxTestHooks{};
        PumpFor(20);
        ClearSessionBreakpoints();
        AppState.store(0);
    }
    static void ClearSessionBreakpoints() {
        TBreakpointStore store;
        // The section names are read once before the loop, which then erases from the store by
        // name. A null list skips the loop.
        IPtr<IFPStringListUTF8> sections = store.Ini().ReadSections();
        for (int i = 0; sections && i < sections->GetCount(); ++i) store.Ini().EraseSection(sections->Get(i));
    }
    // A fake browser: a program that does nothing (or records its arguments into Log), with an
    // "application.ini" of Version beside it unless Version is empty.
    std::string FakeFirefox(const std::string& version, const std::string& log = "",
                            const std::string& versionOutput = "") {
        // Version "52.0" gives the folder "fx 52.0" and an empty one "fx none", so the program's
        // path has a space in it. Calls with the same version share one folder.
        const std::string folder = User.Tmp.Path() + "/fx " + (version.empty() ? std::string("none") : version);
        std::string script = "#!/bin/sh\n";
        // This check stands before the logging loop and exits, so a version query leaves nothing
        // in the log. The text sits in single quotes in the script and must not contain one
        // itself.
        if (!versionOutput.empty()) script += "[ \"$1\" = --version ] && { echo '" + versionOutput + "'; exit 0; }\n";
        // Each argument becomes one line, even with spaces inside, and later runs append to the
        // same file.
        if (!log.empty()) script += "for a in \"$@\"; do echo \"$a\" >>'" + log + "'; done\n";
        script += "exit 0\n";
        TIsolatedUser::WriteFile(folder + "/firefox", script, 0755);
        if (!version.empty()) TIsolatedUser::WriteFile(folder + "/application.ini", "[App]\nVersion=" + version + "\n");
        return folder + "/firefox";
    }
    // The one debug command (file type 3 is HTML).
    void Command(const std::string& exe, const std::string& params, int port, bool defaultProfile = false,
                 int32_t id = 1002) {
        TCommandInfoArray list;
        TCommandInfo* c = AddCommandInfo(list, 3, "firefox_40", id, "Firefox");
        c->Exe = exe;
        c->Params = params;
        c->Port = port;
        c->Host = "127.0.0.1";
        c->DebuggerName = "firefox_40";
        c->RunOnServer = true;
        c->DefaultProfile = defaultProfile;
        c->Owner = FF;
        // The list holds just this command and is handed over after its fields are filled in. A
        // test can call Command again before Run to change the port or the parameters.
        DebuggerManager().SetCommands(false, list);
        CmdId = id;
    }
    bool Run(const std::string& file) {
        // Old records are dropped first, so counts and texts checked later belong to this session
        // alone.
        Output.clear();
        Events.clear();
        States.clear();
        Messages.clear();
        if (!FF->Run(file, false, false, "", CmdId, false, "", true, true, "")) return false;
        // the start-up goes on after Run on its own thread: its end is waited for here
        PumpUntil([&] { return !FF->Connecting(); }, 180000);
        // The result of the wait is not looked at: when its three minutes run out, the outcome is
        // read as it stands, and a value other than 1 means failure.
        return FF->ConnectOutcome() == 1;
    }
    int CountOf(int code) const { return int(std::count(Events.begin(), Events.end(), code)); }
    // Counts from the last Run, so an event that has already come satisfies the wait at once. To
    // wait for a second one after the first, pass a count of 2.
    bool WaitEvent(int code, int count = 1, int timeoutMs = 30000) {
        return PumpUntil([&] { return CountOf(code) >= count; }, timeoutMs);
    }
    // Looks inside single lines: text split over two entries is not found, and Messages are not
    // searched.
    bool OutputHas(const std::string& part) const {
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
    // A page in the work folder and its file URL.
    std::string Page(const std::string& name = "page.html") {
        return Write(name, "<html><body><p>x</p></body></html>\n");
    }
    static std::string FileUrl(const std::string& path) { return "file://" + path; }

    // Not deleted by the fixture; null until SetUp has fetched the registered back-end.
    TFFDebugger40* FF = nullptr;
    int32_t CmdId = 0;
    std::vector<std::string> Output, Messages;
    std::vector<int> Events;
    std::vector<TDebuggerState> States;
};

}  // namespace orvik::test
