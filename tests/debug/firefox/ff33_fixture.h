// The Firefox 33 back-end's tests: a user of their own, the back-end registered with one debug
// command for HTML pages, a program folder with the extension package in its data folder, a
// scripted extension, a fake browser of a given version, and a launcher whose life the test sets.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "debug/breakpoints/breakpoint_store.h"
#include "debug/files/debug_files.h"
#include "debug/firefox/ff_debugger33.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "documents/frames/main_form_messages.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "tests/debug/firefox/ff33_extension.h"
#include "tests/debug/launchers/launcher_fixture.h"

namespace orvik::test {

// A launcher that starts nothing and runs while Alive says so.
class FakeBrowserLauncher : public TCustomSysCommand {
public:
    FakeBrowserLauncher(TCustomDebugger* debugger, std::shared_ptr<std::atomic<bool>> alive)
        : TCustomSysCommand(debugger), Alive(std::move(alive)) {}
    bool IsRunning() override { return Alive->load(); }
    std::shared_ptr<std::atomic<bool>> Alive;
};

class Firefox33Fixture : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        AppState.store(0);
        DebuggerManager().Clear();
        FF33TestHooks() = TFF33TestHooks{};
        SetMainFormMessageHandler([](uint32_t, intptr_t wParam, TMsgParam& lParam) -> intptr_t {
            if (wParam == 3001) DeliverPostedDebugEvent(int(lParam.AsInt()));
            return 0;
        });
        DebuggerManager().SetOnAddLine([this](const std::string& line, TCustomDebugger*, bool continued) {
            if (continued && !Output.empty()) Output.back() += line;
            else Output.push_back(line);
            return 0;
        });
        SubscribeDebugEvents(this, "events", [this](const TDebugEventData& data, int&) { Events.push_back(data.Code); });
        DebugHooks().ShowMessageDlg = [this](const std::string& text, int, uint32_t, int) {
            Messages.push_back(text);
            return 1;
        };
        DebugHooks().OpenDebugEngineConfig = [this](const std::string& engine, TCommandInfo&) {
            Messages.push_back("switch to " + engine);
        };
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Messages.push_back(m); });
        SetConfirmBoxHook([this](const std::string& m, bool) {
            Messages.push_back(m);
            return ConfirmAnswer;
        });
        ClearSessionBreakpoints();
        OldProgramFolder = GetProgramFolder();
        // a blank in the program's folder
        SetProgramFolder(User.Tmp.Path() + "/prog dir/");
        TIsolatedUser::WriteFile(GetDataFolder() + "qxdebugger.xpi", "placeholder package\n");
        RegisterFirefox33Debugger();
        FF = Firefox33Debugger();
        ASSERT_TRUE(FF);
        FF->ExtensionPort = Ext.Port();
        SetActiveDebugger(FF);
    }
    void TearDown() override {
        if (FF && (FF->Running || FF->Redirect)) FF->Stop(0);
        PumpFor(50);
        if (FF && FF->BrowserProcess) TerminateProcessHandle(FF->BrowserProcess, 1);
        DebugHooks().ShowMessageDlg = nullptr;
        DebugHooks().OpenDebugEngineConfig = nullptr;
        SetErrorBoxHook(nullptr);
        SetConfirmBoxHook(nullptr);
        SetMainFormMessageHandler(nullptr);
        DebuggerManager().Clear();
        UnregisterAppEventObject(this);
        FF33TestHooks() = TFF33TestHooks{};
        SetProgramFolder(OldProgramFolder);
        PumpFor(20);
        ClearSessionBreakpoints();
        AppState.store(0);
    }
    static void ClearSessionBreakpoints() {
        TBreakpointStore store;
        IPtr<IFPStringListUTF8> sections = store.Ini().ReadSections();
        for (int i = 0; sections && i < sections->GetCount(); ++i) store.Ini().EraseSection(sections->Get(i));
    }
    // A fake browser that records its arguments into Log (when given) and sleeps until it is ended,
    // with an "application.ini" of Version beside it unless Version is empty.
    std::string FakeFirefox(const std::string& version, const std::string& log = "") {
        const std::string folder = User.Tmp.Path() + "/fx " + (version.empty() ? std::string("none") : version);
        std::string script = "#!/bin/sh\n[ \"$1\" = --version ] && exit 0\n";
        if (!log.empty()) script += "for a in \"$@\"; do echo \"$a\" >>'" + log + "'; done\n";
        script += "exec /bin/sleep 600\n";
        TIsolatedUser::WriteFile(folder + "/firefox", script, 0755);
        if (!version.empty()) TIsolatedUser::WriteFile(folder + "/application.ini", "[App]\nVersion=" + version + "\n");
        return folder + "/firefox";
    }
    // The one debug command (file type 3 is HTML).
    void Command(const std::string& exe, const std::string& params = "", int32_t id = 1003) {
        TCommandInfoArray list;
        TCommandInfo* c = AddCommandInfo(list, 3, "firefox_33", id, "Firefox 33");
        c->Exe = exe;
        c->Params = params;
        c->Host = "127.0.0.1";
        c->DebuggerName = "firefox_33";
        c->RunOnServer = false;
        c->Owner = FF;
        DebuggerManager().SetCommands(false, list);
        CmdId = id;
    }
    bool Run(const std::string& file) {
        Output.clear();
        Events.clear();
        Messages.clear();
        if (!FF->Run(file, false, false, "", CmdId, false, "", true, true, "")) return false;
        // the connection's waits go on after Run on a start-up thread: their end is waited for here
        PumpUntil([&] { return !FF->Connecting(); }, 120000);
        return FF->ConnectOutcome() == 1;
    }
    // The connection on its start-up thread, waited for.
    bool Connect() {
        int outcome = -1;
        FF->ConnectLater([&](bool ok) { outcome = ok ? 1 : 0; });
        PumpUntil([&] { return outcome >= 0; }, 120000);
        return outcome == 1;
    }
    // Until every request asked has been answered.
    void Settle() { EXPECT_TRUE(PumpUntil([&] { return FF->RequestsPending() == 0; }, 10000)); }
    // One request, its answer waited for.
    bool Ask(int cmd, const std::string& data, bool inBody, std::string& reply) {
        int ok = -1;
        FF->ExtensionRequest(cmd, data, inBody, [&](bool answered, const std::string& text) {
            ok = answered ? 1 : 0;
            reply = text;
        });
        EXPECT_TRUE(PumpUntil([&] { return ok >= 0; }, 10000));
        return ok == 1;
    }
    // An evaluation through its callback: the answer, none when it failed.
    TDebugPropertyInfoArray Answer(const std::function<void(TDebugAsyncRequest*)>& ask) {
        bool done = false;
        TDebugPropertyInfoArray answer;
        TDebugAsyncRequest request;
        request.Callback = [&](void*, const TDebugPropertyInfoArray& got) {
            answer = got;
            done = true;
        };
        ask(&request);
        EXPECT_TRUE(request.Pending);
        EXPECT_TRUE(PumpUntil([&] { return done; }, 10000));
        return answer;
    }
    // A launcher that runs until Alive is cleared.
    void GiveLauncher() {
        Alive = std::make_shared<std::atomic<bool>>(true);
        FF->Launcher = std::make_unique<FakeBrowserLauncher>(FF, Alive);
    }
    // A connected session without a browser.
    void Connected() {
        GiveLauncher();
        FF->Connected = true;
        FF->LastMessageTick = FF33Now();
    }
    int CountOf(int code) const { return int(std::count(Events.begin(), Events.end(), code)); }
    std::string OutputText() const {
        std::string all;
        for (const std::string& l : Output) all += l + "\n";
        for (const std::string& l : Messages) all += "message: " + l + "\n";
        return all;
    }
    std::string ProfileOf(const std::string& exe) {
        std::string folder;
        GetProfileFolder(exe, "ffdbg", folder);
        return folder;
    }
    static std::string Join(const std::vector<int>& v) {
        std::string s;
        for (int i : v) s += (s.empty() ? "" : " ") + std::to_string(i);
        return s;
    }

    ScriptedExtension Ext;
    TFFDebugger33* FF = nullptr;
    int32_t CmdId = 0;
    bool ConfirmAnswer = true;
    std::shared_ptr<std::atomic<bool>> Alive;
    std::string OldProgramFolder;
    std::vector<std::string> Output, Messages;
    std::vector<int> Events;
};

}  // namespace orvik::test
