// Local Variables and the Watch List in the program's window during a real debug session: a node
// script over the DevTools protocol (answers come later), stopped in a function holding n = 3 and
// o = {a: 1, items: [10, 20]}: n shows 3, o's members arrive, the watch n * 2 shows 6, n set to 5
// reads back 5 and the watch then shows 10, and a step over keeps o expanded and focused.
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <filesystem>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "debug/common/common_debugger.h"
#include "debug/files/debug_files.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "debug/framework/redirect_output.h"
#include "debug/gui/dbg_module.h"
#include "debug/gui/watches/locals_form.h"
#include "debug/gui/watches/watch_form.h"
#include "debug/chrome/chrome_debugger.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/hooks/text_frame_hooks.h"
#include "documents/navigation/navigation_history.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "foundation/threads/thread.h"
#include "shell/gui/docking/dock_manager.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/gui/uiconfig/ui_menus.h"
#include "shell/layouts/layout_manager.h"
#include "shell/uiconfig/debug_config.h"
#include "shell/uiconfig/ui_config.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "widgets/actions/action_list.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/input_box.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/trees/string_tree.h"

namespace orvik::test {
namespace {

// Debugs a real node script in the main window and checks what the two variable windows display at
// a stop, after an edit and after a step. SetUp builds an isolated user, the registries, the
// debuggers and last the window; TearDown stops what still runs and removes the window before the
// state around it. The body hands each expected state to Serve as a condition, and Serve pumps
// queued calls, Qt events and debugger polling until it holds. Rows are found by name, so they can
// be looked up afresh after a step.
const char* const Script =
    "function f(n) {\n"
    "  const o = {a: 1, items: [10, 20]};\n"
    "  let x = n + 1;\n"
    "  x = x + 1;\n"
    "  return x;\n"
    "}\n"
    "console.log('result=' + f(3));\n";

class VariableWindowsNodeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixed path comes first; the lookup by name runs only when nothing executable is
        // there. If both fail, the assertion ends SetUp and googletest skips the body but still
        // calls TearDown, which must therefore cope with a half-built fixture.
        Node = ::access("/usr/bin/node", X_OK) == 0 ? std::string("/usr/bin/node") : ResolveProgramPath("node");
        ASSERT_FALSE(Node.empty()) << "node is needed for this test (Debian nodejs)";
        std::filesystem::create_symlink(Node, User.Bin + "/node");
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        DebuggerManager().Clear();
        InitUICfg();
        ResetDebugConfig();
        RegisterCommonDebugger();
        RegisterChromeDebugger();
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        // No dialog may wait for a user here, so the text is kept and the answer is No. This hook
        // and the error box hook capture the fixture, so TearDown has to replace both before it is
        // destroyed.
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Errors.push_back(r.Text);
            return mrNo;
        };
        const std::string defaults = std::string(ORVIK_SOURCE_DIR) + "/data/DefaultFiles/orvik/";
        // directory_iterator does not descend, so only the regular files directly in the defaults
        // folder are copied. They are in place before the file types are reloaded and the window
        // is created.
        for (const auto& e : std::filesystem::directory_iterator(defaults))
            if (e.is_regular_file())
                TIsolatedUser::WriteFile(GetUserAppFolder(true) + e.path().filename().string(),
                                         TIsolatedUser::ReadFile(e.path().string()));
        ReloadFileTypes();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        InstallUICfgWindowHooks();
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Window->resize(1000, 800);
        Window->show();
        Locals = dynamic_cast<TfrmLocals*>(Window->LocalsWindow());
        Watch = dynamic_cast<TfrmWatch*>(Window->WatchWindow());
        ASSERT_TRUE(Locals && Watch);
    }
    void TearDown() override {
        // A failed assertion leaves the test body early, perhaps with node still stopped at the
        // breakpoint, so any debugger that still runs or redirects is stopped first.
        for (TCustomDebugger* d : DebuggerManager().Debuggers())
            if (d->Running || d->Redirect) d->Stop(0);
        InputBoxHook() = nullptr;
        Window.reset();
        // Drained after the window is gone and before the debuggers are cleared, so that calls
        // still queued do not spill over into the next test.
        while (CheckSynchronize()) {}
        RemoveUICfgWindowHooks();
        DialogHooks() = TDialogHooks();
        SetErrorBoxHook(nullptr);
        SetDefaultChildFrameClass(nullptr);
        SetActiveProject(nullptr);
        NavigationSite() = TNavigationSite();
        ClearNavigationHistory();
        DoneUICfg();
        DebuggerManager().Clear();
        DefaultCommandOwner = nullptr;
        FreeLangsFilesList();
        FreeFileTypes();
        TextFrameHooks() = TTextFrameHooks();
        GetLayoutManager().Reset();
        ClearIniCache();
        AppState.store(0);
    }
    // Serves the queue, the window's events and the poll ticks until Pred holds.
    bool Serve(const std::function<bool()>& pred, int seconds = 30) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        auto tick = std::chrono::steady_clock::now();
        // The condition is tested before the deadline, so a state reached during a slow last pass
        // still counts. On a timeout the result is false and the caller's assertion reports it.
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            CheckSynchronize(10);
            QApplication::processEvents();
            TCustomDebugger* d = GetActiveDebugger();
            // The debugger is fetched on each pass, as there may be none. A tick needs a Launcher,
            // comes more than 50 ms after the previous one, and is held back while InTick is set,
            // so that a tick is not entered from within itself.
            if (d && d->Launcher && !d->InTick && std::chrono::steady_clock::now() - tick > std::chrono::milliseconds(50)) {
                tick = std::chrono::steady_clock::now();
                d->PollTimerTick(nullptr);
            }
        }
        return true;
    }
    TPropTreeNode* Find(TfrmCustomWatches* w, TPropTreeNode* parent, const std::string& name) {
        for (auto& c : (parent ? parent : w->tv1->Root())->Children)
            if (w->Data(c.get()).Name == name) return c.get();
        return nullptr;
    }
    // A member whose name holds Part (debugpy quotes the keys of a dict).
    TPropTreeNode* FindLike(TfrmCustomWatches* w, TPropTreeNode* parent, const std::string& part) {
        for (auto& c : parent->Children)
            if (w->Data(c.get()).Name.find(part) != std::string::npos) return c.get();
        return nullptr;
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::string Node;
    std::unique_ptr<TfrmMain> Window;
    TfrmLocals* Locals = nullptr;
    TfrmWatch* Watch = nullptr;
    std::vector<std::string> Errors;
};

TEST_F(VariableWindowsNodeTest, AStopInNodeShowsItsVariablesAndWatches) {
    const std::string file = User.Tmp.Path() + "/docs/vars.js";
    TIsolatedUser::WriteFile(file, Script);
    ASSERT_TRUE(Window->OpenFile(file, true, false, true, "", true, true));
    // A hidden variable window fetches nothing, so both are shown before the session starts.
    DockManager().ShowDockable(Locals, true, true);
    DockManager().ShowDockable(Watch, true, true);
    GetActiveDebugger()->ToggleBreakpoint(file, 3, 0);
    InputBoxHook() = [](const std::string&, const std::string&, std::string& value) {
        value = "n * 2";
        return true;
    };
    // Added before the run, so the value 6 checked later can only come from the stop.
    Watch->mnuAddClick();
    RedirOutput = true;
    Window->UpdateActions();  // as the idle moment before a key press does
    Window->dmDbg()->actDebugRun->trigger();
    RedirOutput = false;
    TCustomDebugger* d = GetActiveDebugger();
    ASSERT_TRUE(d);
    // Location is tested before it is read, and the line is compared because a pause alone could
    // be a stop somewhere else.
    ASSERT_TRUE(Serve([&] { return d->Paused.load() && d->Location && d->Location->Line == 3; }))
        << d->Name << " " << (Errors.empty() ? "" : Errors.front());

    // n shows 3; expanding o shows a and items.
    ASSERT_TRUE(Serve([&] { return Find(Locals, nullptr, "n") && Find(Locals, nullptr, "o"); })) << "no locals";
    EXPECT_EQ(Locals->CellText(Find(Locals, nullptr, "n"), 1), "3");
    TPropTreeNode* o = Find(Locals, nullptr, "o");
    EXPECT_TRUE(o->HasChildren);
    // HasChildren is already set with the value; the members are requested by the expansion, so
    // they have to be waited for.
    Locals->tv1->SetExpanded(o, true);
    ASSERT_TRUE(Serve([&] { return Find(Locals, o, "a") && Find(Locals, o, "items"); }));
    EXPECT_EQ(Locals->CellText(Find(Locals, o, "a"), 1), "1");
    TPropTreeNode* items = Find(Locals, o, "items");
    Locals->tv1->SetExpanded(items, true);
    ASSERT_TRUE(Serve([&] { return Find(Locals, items, "0") != nullptr; }));
    EXPECT_EQ(Locals->CellText(Find(Locals, items, "0"), 1), "10");
    // An element is named as JavaScript writes it.
    EXPECT_EQ(Locals->GetFullName(Find(Locals, items, "0")), "o.items[0]");
    // The watch n * 2 shows 6.
    ASSERT_TRUE(Serve([&] { return Watch->CellText(Find(Watch, nullptr, "n * 2"), 1) == "6"; }))
        << Watch->CellText(Find(Watch, nullptr, "n * 2"), 1);

    // n set to 5 reads back 5, and the watch then shows 10.
    Locals->tv1NewText(Find(Locals, nullptr, "n"), 1, "5");
    // the value read back comes with its answer
    ASSERT_TRUE(Serve([&] { return Locals->CellText(Find(Locals, nullptr, "n"), 1) == "5"; }))
        << Locals->CellText(Find(Locals, nullptr, "n"), 1);
    // The edit makes the Watch List evaluate again without a step: 5 * 2 = 10.
    ASSERT_TRUE(Serve([&] { return Watch->CellText(Find(Watch, nullptr, "n * 2"), 1) == "10"; }))
        << Watch->CellText(Find(Watch, nullptr, "n * 2"), 1);

    // A step over keeps o expanded and focused.
    Locals->tv1->SetFocusedNode(Find(Locals, nullptr, "o"), 0);
    d->StepOver();
    ASSERT_TRUE(Serve([&] { return d->Paused.load() && d->Location && d->Location->Line == 4; }));
    // Row, expansion, members and focus are polled together, because they come back as the answers
    // arrive. The row is looked up again instead of using the earlier pointer, which need not
    // outlive a refill of the tree.
    ASSERT_TRUE(Serve([&] {
        TPropTreeNode* again = Find(Locals, nullptr, "o");
        return again && Locals->tv1->IsExpanded(again) && Find(Locals, again, "items") &&
               Locals->tv1->FocusedNode() == again;
    }));
    // With the edited n this is 5 + 1 = 6; the original 3 would give 4, so the check also proves
    // that the edit reached the running script.
    EXPECT_TRUE(Serve([&] { return Locals->CellText(Find(Locals, nullptr, "x"), 1) == "6"; })) << "x = n + 1, n being 5";
    d->Continue(false);
    // The script calls f once, so the breakpoint is not met again and it runs to its end. Waiting
    // for the Launcher and Redirect as well leaves TearDown nothing to stop.
    ASSERT_TRUE(Serve([&] { return !d->Running.load() && !d->Launcher && !d->Redirect; }));
}

}  // namespace
}  // namespace orvik::test
