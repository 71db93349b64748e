// A debug session of the Python back-ends with the real python3 (and debugpy): the back-ends
// registered in a fresh manager, their commands, breakpoints in the session store, and a pump
// that runs the main-thread queue and the poll ticks until something holds.
#pragma once

#include <gtest/gtest.h>

#include "debug/common/common_debugger.h"
#include "debug/files/debug_files.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/python/python_debuggers.h"
#include "documents/frames/main_form_messages.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/text/json.h"

#include <filesystem>
#include <map>
#include "tests/debug/launchers/launcher_fixture.h"

namespace orvik::test {

// f(a, b) with its first body line at 3, the call at 7, the script's print at 8.
inline const char* const TwoArgScript =
    "import sys\n"
    "def f(a, b):\n"
    "    c = a + b\n"
    "    d = c * 2\n"
    "    return d\n"
    "\n"
    "r = f(10, 2)\n"
    "print('result', r, sys.argv[1:])\n";

class PythonSessionFixture : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        AppState.store(0);
        DebuggerManager().Clear();
        DebugHooks().PollIntervalMs = 50;
        DebugHooks().WatchdogIntervalMs = 1000;
        SetMainFormMessageHandler([](uint32_t, intptr_t wParam, TMsgParam& lParam) -> intptr_t {
            if (wParam == 3001) DeliverPostedDebugEvent(int(lParam.AsInt()));
            return 0;
        });
        DebuggerManager().SetOnAddLine([this](const std::string& line, TCustomDebugger*, bool continued) {
            if (continued && !Output.empty()) Output.back() += line;
            else Output.push_back(line);
            return 0;
        });
        DebugHooks().ShowMessageDlg = [this](const std::string& text, int, uint32_t, int) {
            Messages.push_back(text);
            return dbgMrOk;
        };
        SetConfirmBoxHook([this](const std::string& text, bool) {
            Messages.push_back(text);
            return false;
        });
        RegisterAppEvent(DebuggerStateEvent(), AppEventProc(this, "state", [this](void* d, bool&, int&) {
                             States.push_back(static_cast<TDebuggerStateData*>(d)->State);
                         }));
        RegisterPythonDebuggers();
        TCustomDebugger* d = nullptr;
        ASSERT_TRUE(DebuggerManager().FindDebugger("python", d));
        Pdb = static_cast<TPythonDebugger*>(d);
        ASSERT_TRUE(DebuggerManager().FindDebugger("ptvsd", d));
        Dap = static_cast<TPtvsdPythonDebugger*>(d);
    }
    void TearDown() override {
        for (TCustomDebugger* d : DebuggerManager().Debuggers())
            if (d->Running || d->Redirect) d->Stop(0);
        PumpFor(100);
        UnregisterAppEventObject(this);
        SetMainFormMessageHandler(nullptr);
        SetConfirmBoxHook(nullptr);
        DebuggerManager().Clear();
        DebugHooks() = TDebugHooks();
        PumpFor(20);
        AppState.store(0);
    }
    // The debugpy command (201) and "debug.xml"'s pdb command with its "%url%" parameters.
    void DebugCommands(const std::string& exe = "python3") {
        TCommandInfoArray list;
        TCommandInfo* c = AddCommandInfo(list, PythonFileType, "Python", 1004, "Python");
        c->Exe = exe;
        c->Params = "%url%";
        c->Console = true;
        c->DebuggerName = "python";
        c->Owner = Pdb;
        int32_t next = 2000;
        Dap->GetCommands(false, list, next, pugi::xml_node(), nullptr);
        for (TCommandInfo& cmd : list)
            if (cmd.Owner == Dap) cmd.Exe = exe;
        DebuggerManager().SetCommands(false, list);
    }
    // A breakpoint in the session store (toggled without a session).
    void Breakpoint(TCustomDebugger* d, const std::string& file, int line) { d->ToggleBreakpoint(file, line, 0); }
    bool Debug(TCustomDebugger* d, const std::string& file, int32_t cmdId, const std::string& args = "",
               bool stepFirst = false) {
        SetActiveDebugger(d);
        Output.clear();
        if (!d->Run(file, stepFirst, true, args, cmdId, false, "", true, true, "")) return false;
        // a start-up that waits goes on after Run on its own thread: its end is waited for here
        PumpUntil([&] { return !d->Connecting(); }, 180000);
        return d->ConnectOutcome() == 1;
    }
    // Runs the main-thread queue and the session's poll ticks until Pred holds.
    bool PumpSession(TCustomDebugger* d, const std::function<bool()>& pred, int timeoutMs = 20000) {
        auto last = std::chrono::steady_clock::now();
        return PumpUntil(
            [&] {
                if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(50)) {
                    last = std::chrono::steady_clock::now();
                    if (d->Launcher && !d->InTick) d->PollTimerTick(nullptr);
                }
                return pred();
            },
            timeoutMs);
    }
    bool PausedAt(TCustomDebugger* d, int line) {
        return d->Paused.load() && d->Location && d->Location->Line == line;
    }
    bool Ended(TCustomDebugger* d) { return !d->Running.load() && !d->Launcher && !d->Redirect; }
    bool OutputHas(const std::string& text) {
        for (const std::string& l : Output)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::string OutputText() {
        std::string all;
        for (const std::string& l : Output) all += l + "\n";
        return all;
    }

    TPythonDebugger* Pdb = nullptr;
    TPtvsdPythonDebugger* Dap = nullptr;
    std::vector<std::string> Output, Messages;
    std::vector<TDebuggerState> States;
};

}  // namespace orvik::test
