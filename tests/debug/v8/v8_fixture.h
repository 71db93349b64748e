// A user of their own for the V8 protocol tests: the debugger manager emptied, the Output lines,
// the debug events and the message boxes of the sessions recorded, a main-window stand-in that
// delivers posted debug events, and lowered waits.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/breakpoints/breakpoint_store.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/v8/v8_debugger.h"
#include "documents/frames/main_form_messages.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/lists/string_lists.h"
#include "foundation/settings/ini_files.h"
#include "tests/debug/launchers/launcher_fixture.h"

namespace orvik::test {

// Keeps what the debugger sessions produce in lists that the tests then query. SetUp first clears
// the shared state, then points the manager's line callback, the debug events and the message
// dialog hook at lambdas that append to those lists. TearDown pumps before it takes the hooks and
// the subscription away, because the lambdas hold this fixture's address.
class V8Fixture : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        AppState.store(0);
        DebuggerManager().Clear();
        V8TestHooks() = TV8TestHooks{};
        SetMainFormMessageHandler([](uint32_t, intptr_t wParam, TMsgParam& lParam) -> intptr_t {
            if (wParam == 3001) DeliverPostedDebugEvent(int(lParam.AsInt()));
            return 0;
        });
        DebuggerManager().SetOnAddLine([this](const std::string& line, TCustomDebugger*, bool continued) {
            // A continued piece joins the last entry: "ab" followed by a continued "c" leaves one
            // entry, "abc". With no entry yet it starts one.
            if (continued && !Output.empty()) Output.back() += line;
            else Output.push_back(line);
            return 0;
        });
        SubscribeDebugEvents(this, "events", [this](const TDebugEventData& data, int&) { Events.push_back(data.Code); });
        DebugHooks().ShowMessageDlg = [this](const std::string& text, int, uint32_t, int) {
            Messages.push_back(text);
            return 1;
        };
        ClearSessionBreakpoints();
    }
    void TearDown() override {
        // Pumping while the handler and hooks are still set lets late work reach the recorders.
        PumpFor(30);
        DebugHooks().ShowMessageDlg = nullptr;
        DebugHooks().OpenDebugEngineConfig = nullptr;
        SetMainFormMessageHandler(nullptr);
        DebuggerManager().Clear();
        // The subscription was made under this pointer and its lambda writes to Events, so it must
        // end before the fixture does.
        UnregisterAppEventObject(this);
        V8TestHooks() = TV8TestHooks{};
        PumpFor(20);
        ClearSessionBreakpoints();
        AppState.store(0);
    }
    // Run at both ends of a test, so that stored breakpoints neither reach it nor outlive it. A
    // null section list ends the loop at once.
    static void ClearSessionBreakpoints() {
        TBreakpointStore store;
        IPtr<IFPStringListUTF8> sections = store.Ini().ReadSections();
        for (int i = 0; sections && i < sections->GetCount(); ++i) store.Ini().EraseSection(sections->Get(i));
    }
    int CountOf(int code) const { return int(std::count(Events.begin(), Events.end(), code)); }
    // Looks inside one entry at a time, so text spread over two entries is not found.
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

    std::vector<std::string> Output, Messages;
    std::vector<int> Events;
};

}  // namespace orvik::test
