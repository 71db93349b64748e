// Local Variables and the Watch List in the program's window during a real debug session: python3
// under debugpy (the back-end that answers its requests later), stopped in a function holding
// n = 3 and o = {"a": 1, "items": [10, 20]}: the scopes and members arrive, the watch is evaluated,
// and a step over keeps o expanded and focused.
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
#include "debug/python/python_debuggers.h"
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

// Debugs a real python3 script through debugpy and checks that the variable windows fill at a stop
// and keep their state over a step. The fixture prepares an isolated user, the registries and the
// window, and the body then selects the "ptvsd" back-end, starts the run and waits for each state
// through Serve, which keeps queue, events and polling going. Variables sit one level down here,
// under a "Locals" scope row, so lookups go first to the scope and then to the name inside it.
const char* const Script =
    "def f(n):\n"
    "    o = {'a': 1, 'items': [10, 20]}\n"
    "    x = n + 1\n"
    "    y = x + 1\n"
    "    return y\n"
    "\n"
    "print('result', f(3))\n";

class VariableWindowsPythonTest : public ::testing::Test {
protected:
    void SetUp() override {
        Python = ::access("/usr/bin/python3", X_OK) == 0 ? std::string("/usr/bin/python3") : ResolveProgramPath("python3");
        ASSERT_FALSE(Python.empty()) << "python3 is needed for this test (Debian python3)";
        // Finding the interpreter is not enough, since the session also needs debugpy. Either gap
        // fails the test at once with a message naming the package, instead of running into a
        // timeout later.
        ASSERT_TRUE(PythonHasDebugAdapter(Python)) << "python3 cannot import debugpy (Debian python3-debugpy)";
        std::filesystem::create_symlink(Python, User.Bin + "/python3");
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        // The debugger manager outlives a single test, so leftovers are removed before this
        // fixture registers its own back-ends.
        DebuggerManager().Clear();
        InitUICfg();
        ResetDebugConfig();
        RegisterCommonDebugger();
        RegisterPythonDebuggers();
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Errors.push_back(r.Text);
            return mrNo;
        };
        const std::string defaults = std::string(ORVIK_SOURCE_DIR) + "/data/DefaultFiles/orvik/";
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
        // The forms belong to the window, so these borrowed pointers dangle once Window is reset.
        // A form of another class gives null, which the assertion catches.
        Locals = dynamic_cast<TfrmLocals*>(Window->LocalsWindow());
        Watch = dynamic_cast<TfrmWatch*>(Window->WatchWindow());
        ASSERT_TRUE(Locals && Watch);
    }
    void TearDown() override {
        for (TCustomDebugger* d : DebuggerManager().Debuggers())
            if (d->Running || d->Redirect) d->Stop(0);
        InputBoxHook() = nullptr;
        // The window goes while the debuggers, file types and settings still exist; the queue is
        // drained next, and only then are those cleared.
        Window.reset();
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
        while (!pred()) {
            if (std::chrono::steady_clock::now() > end) return false;
            CheckSynchronize(10);
            QApplication::processEvents();
            TCustomDebugger* d = GetActiveDebugger();
            // Polling is paced by this loop: more than 50 ms between ticks, none without a
            // Launcher, and none while InTick shows that one is under way.
            if (d && d->Launcher && !d->InTick && std::chrono::steady_clock::now() - tick > std::chrono::milliseconds(50)) {
                tick = std::chrono::steady_clock::now();
                d->PollTimerTick(nullptr);
            }
        }
        return true;
    }
    TPropTreeNode* Find(TfrmCustomWatches* w, TPropTreeNode* parent, const std::string& name) {
        // A null parent means the top level. Only direct children are compared and null is
        // returned when none matches, so a condition can simply test the pointer.
        for (auto& c : (parent ? parent : w->tv1->Root())->Children)
            if (w->Data(c.get()).Name == name) return c.get();
        return nullptr;
    }
    // A member whose name holds Part (debugpy quotes the keys of a dict).
    TPropTreeNode* FindLike(TfrmCustomWatches* w, TPropTreeNode* parent, const std::string& part) {
        // The part may stand anywhere in the name, so items matches a key shown with quotes around
        // it. The first match in row order wins.
        for (auto& c : parent->Children)
            if (w->Data(c.get()).Name.find(part) != std::string::npos) return c.get();
        return nullptr;
    }

    // Declared before the window and so destroyed after it: the user's folders are still there
    // when the window goes.
    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::string Python;
    std::unique_ptr<TfrmMain> Window;
    TfrmLocals* Locals = nullptr;
    TfrmWatch* Watch = nullptr;
    // Filled by the error box and message dialog hooks. The first entry is printed when the
    // expected stop does not come.
    std::vector<std::string> Errors;
};

TEST_F(VariableWindowsPythonTest, AStopUnderDebugpyShowsItsVariablesAndWatches) {
    TCustomDebugger* dap = nullptr;
    // The back-end is returned through dap. The casts below are unchecked and rely on this name
    // being registered with a TPtvsdPythonDebugger.
    ASSERT_TRUE(DebuggerManager().FindDebugger("ptvsd", dap));
    // a machine busy with other tests starts the adapter and the script slower than a user's does
    static_cast<TPtvsdPythonDebugger*>(dap)->InitializeTimeoutMs = 30000;
    // Both limits are 30000 ms, the same 30 seconds that Serve waits by default.
    static_cast<TPtvsdPythonDebugger*>(dap)->InitializedWaitMs = 30000;
    // Has to precede the run command, so that Run on a Python file uses the debugger whose limits
    // were just raised.
    DebuggerManager().SetDefaultCommand(false, PythonFileType, PtvsdCommandId, dap);
    const std::string file = User.Tmp.Path() + "/docs/vars.py";
    TIsolatedUser::WriteFile(file, Script);
    ASSERT_TRUE(Window->OpenFile(file, true, false, true, "", true, true));
    DockManager().ShowDockable(Locals, true, true);
    DockManager().ShowDockable(Watch, true, true);
    GetActiveDebugger()->ToggleBreakpoint(file, 3, 0);
    // Returning true stands for a confirmed input box, with value as the typed text.
    InputBoxHook() = [](const std::string&, const std::string&, std::string& value) {
        value = "n * 2";
        return true;
    };
    Watch->mnuAddClick();
    // The flag is raised only around the trigger, so it does not carry over to anything started
    // later.
    RedirOutput = true;
    Window->UpdateActions();  // as the idle moment before a key press does
    Window->dmDbg()->actDebugRun->trigger();
    RedirOutput = false;
    TCustomDebugger* d = GetActiveDebugger();
    ASSERT_TRUE(d);
    ASSERT_TRUE(Serve([&] { return d->Paused.load() && d->Location && d->Location->Line == 3; }))
        << (Errors.empty() ? "" : Errors.front());

    // The stop's scopes; its locals: n shows 3.
    ASSERT_TRUE(Serve([&] { return Find(Locals, nullptr, "Locals") != nullptr; })) << "no Locals scope";
    TPropTreeNode* scope = Find(Locals, nullptr, "Locals");
    // The scope row arrives first, and its variables follow only after it is expanded, which is
    // why there is a second wait.
    Locals->tv1->SetExpanded(scope, true);
    ASSERT_TRUE(Serve([&] { return Find(Locals, scope, "n") && Find(Locals, scope, "o"); }));
    EXPECT_EQ(Locals->CellText(Find(Locals, scope, "n"), 1), "3");
    // Expanding o shows a and items.
    TPropTreeNode* o = Find(Locals, scope, "o");
    EXPECT_TRUE(o->HasChildren);
    Locals->tv1->SetExpanded(o, true);
    ASSERT_TRUE(Serve([&] { return FindLike(Locals, o, "items") != nullptr; }));
    EXPECT_TRUE(FindLike(Locals, o, "a"));
    // The watch n * 2 shows 6.
    ASSERT_TRUE(Serve([&] { return Watch->CellText(Find(Watch, nullptr, "n * 2"), 1) == "6"; }))
        << Watch->CellText(Find(Watch, nullptr, "n * 2"), 1);

    // (Assigning n is left out here: the debugpy back-end's assignment does not reach the frame yet.)
    Locals->tv1->SetFocusedNode(o, 0);

    // A step over keeps o expanded and focused.
    d->StepOver();
    // The old stop can still read as paused, so the new line number is what shows that the step
    // has finished.
    ASSERT_TRUE(Serve([&] { return d->Paused.load() && d->Location && d->Location->Line == 4; }));
    // The path is walked again from the scope, since rows may be rebuilt at the new stop. A
    // missing scope gives null and the wait goes on.
    ASSERT_TRUE(Serve([&] {
        TPropTreeNode* s = Find(Locals, nullptr, "Locals");
        TPropTreeNode* again = s ? Find(Locals, s, "o") : nullptr;
        return again && Locals->tv1->IsExpanded(again) && FindLike(Locals, again, "items") &&
               Locals->tv1->FocusedNode() == again;
    }));
    // n was not edited in this test, so x is 3 + 1 = 4. Before the step the name had no value at
    // all.
    EXPECT_TRUE(Serve([&] {
        TPropTreeNode* s = Find(Locals, nullptr, "Locals");
        return s && Locals->CellText(Find(Locals, s, "x"), 1) == "4";
    })) << "x = n + 1 at the new stop";
    EXPECT_EQ(Watch->CellText(Find(Watch, nullptr, "n * 2"), 1), "6") << "the watch evaluated at the new stop";
    d->Continue(false);
    // The run counts as over only when the process, its Launcher and the redirected output are all
    // gone.
    ASSERT_TRUE(Serve([&] { return !d->Running.load() && !d->Launcher && !d->Redirect; }));
}

}  // namespace
}  // namespace orvik::test
