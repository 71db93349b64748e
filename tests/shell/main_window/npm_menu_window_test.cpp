// The npm plug-in in the real main window: a project with "package.json" shows the "Npm" menu
// before the Project menu; "Install" runs the real npm with its lines in the Output window and
// links a "file:" dependency; a script with Shift held shows its pre, main and post output there,
// and without Shift runs in the (fake) terminal, its last line waiting for Enter.
#include <gtest/gtest.h>

#include <QMenuBar>

#include <pugixml.hpp>

#include <chrono>
#include <filesystem>
#include <thread>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "debug/common/common_debugger.h"
#include "debug/framework/debugger_manager.h"
#include "debug/gui/output/output_form.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/hooks/text_frame_hooks.h"
#include "documents/navigation/navigation_history.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "foundation/threads/thread.h"
#include "libmodels/nodejs/node_environment.h"
#include "projects/gui/plugins/plugin_menus.h"
#include "projects/model/custom_project.h"
#include "projects/plugins/package_managers.h"
#include "projects/plugins/shell_command_plugin.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/gui/uiconfig/ui_menus.h"
#include "shell/layouts/layout_manager.h"
#include "shell/uiconfig/debug_config.h"
#include "shell/uiconfig/ui_config.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik::test {
namespace {

// Looked up before a test's user replaces PATH.
const std::string& NodeProgram() {
    // The function-local static keeps the first result, so a later call returns the same path even
    // after SetUp has put the test user's PATH in place.
    static const std::string path = ResolveProgramPath("node");
    return path;
}
// Initializing this at namespace scope forces the lookup before gtest builds a fixture, so node is
// found on the PATH the test program was started with.
const bool NodeLookedUp = !NodeProgram().empty();

// Builds the real main window for an isolated user whose PATH begins with a private bin folder
// holding a link to node and a fake terminal. SetUp installs the hooks and registries first, then
// the window, the run commands and at last the plug-in; a test writes its files, opens the project
// and clicks menu items through RunItem. Results are read from the Output window, the terminal's
// log and the Errors list. TearDown undoes the process-wide state, which would otherwise reach the
// next test.
class NpmMenuWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string& node = NodeProgram();
        ASSERT_FALSE(node.empty()) << "node and npm are needed for this test (Debian nodejs, npm)";
        // The name is joined without a separator, so this relies on GetFilePath keeping the
        // trailing slash.
        ASSERT_TRUE(CheckFileExists(GetFilePath(node) + "npm")) << "npm is needed beside node (Debian npm)";
        std::filesystem::create_symlink(node, User.Bin + "/node");
        User.Env.Set("PATH", User.Bin + ":/usr/bin:/bin");
        User.Env.Set("npm_config_cache", User.Tmp.Path() + "/npm-cache");
        // Offline mode keeps npm from asking a registry; the tests' one dependency is a local
        // folder, so the install can still succeed.
        User.Env.Set("npm_config_offline", "true");
        User.Env.Set("npm_config_audit", "false");
        User.Env.Set("npm_config_fund", "false");
        User.Env.Set("npm_config_update_notifier", "false");
        User.Env.Set("CI", "true");
        TerminalLog = User.Tmp.Path() + "/terminal.log";
        // The fake terminal drops a leading "-e", runs the remaining words as the command and
        // appends both output streams to TerminalLog. Input comes from /dev/null, so a prompt
        // waiting for Enter gets end of file at once instead of blocking.
        TIsolatedUser::WriteFile(User.Bin + "/x-terminal-emulator",
                                 "#!/bin/sh\n[ \"$1\" = -e ] && shift\n\"$@\" < /dev/null >> '" + TerminalLog + "' 2>&1\n",
                                 0755);
        ResetNodeEnvironment();
        SetNodeExe(std::string());
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        CreateProjectRegistries();
        RegisterStandardProjectItemClasses();
        DebuggerManager().Clear();
        InitUICfg();
        ResetDebugConfig();
        RegisterCommonDebugger();
        // This hook and the message dialog hook below feed the same list, which the tests expect
        // to be empty at their end. Both capture the fixture, so TearDown has to replace them
        // before it is destroyed.
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Errors.push_back(r.Text);
            return mrNo;
        };
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        InstallUICfgWindowHooks();
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        // A borrowed pointer into the window, usable just as long as Window lives.
        Output = dynamic_cast<TfrmOutput*>(Window->OutputWindow());
        ASSERT_TRUE(Output);
        if (FreshHome) {
            // As the program starts for a new user: no file types of their own, the run commands
            // come from the file types' loading alone.
            DebuggerManager().InstallHandlers();
            FreeFileTypes();
            // With no such file in the new home, the commands checked later cannot have come from
            // a user's saved settings.
            ASSERT_FALSE(CheckFileExists(GetFileTypesXmlPath()));
            LoadFileTypes();
        } else {
            // The run-only back-end's command for command scripts, as the file types' loading brings it.
            TCommandInfoArray commands = DebuggerManager().GetCommands(true);
            // The list is a local copy: the back-end adds its commands to it, and they take effect
            // once SetCommands puts the list back.
            int32_t next = 3000;
            CommonDebugger()->GetCommands(true, commands, next, pugi::xml_node(), nullptr);
            DebuggerManager().SetCommands(true, commands);
        }
        InstallPluginGuiHooks();
        // The hook reads the field at the moment of the click, so a test switches between Output
        // window and terminal by assigning Shift, whatever the keyboard's real state.
        PluginUiHooks().ShiftPressed = [this] { return Shift; };
        Npm = std::make_unique<TNPMPlugin>("Npm", nullptr, false, true);
    }
    void TearDown() override {
        // A session can still be open here when RunItem gave up after its time limit, and it has
        // to end before the window and the debugger's state go.
        if (TCommonDebugger* c = CommonDebugger())
            if (c->Running || c->Redirect) c->Stop(0);
        FreeActiveProject();
        Npm.reset();
        RemovePluginGuiHooks();
        Window.reset();
        // Calls queued for the main thread are served until none is left, while the hooks and
        // registries cleared below still exist.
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
        FreeProjectRegistries();
        FreeLangsFilesList();
        FreeFileTypes();
        TextFrameHooks() = TTextFrameHooks();
        GetLayoutManager().Reset();
        ClearIniCache();
        ResetNodeEnvironment();
        SetNodeExe(std::string());
        AppState.store(0);
    }
    std::string Dir() const { return User.Tmp.Path() + "/app"; }
    // The name is relative to the temporary folder and not to Dir(), so "dep/index.js" and
    // "app/package.json" land in sibling folders.
    std::string Write(const std::string& name, const std::string& text) {
        TIsolatedUser::WriteFile(User.Tmp.Path() + "/" + name, text);
        return User.Tmp.Path() + "/" + name;
    }
    // The menu bar's top-level captions in order.
    std::vector<std::string> BarCaptions() {
        std::vector<std::string> r;
        // The Project menu is recognized by its object name and gets a fixed marker, so the order
        // check does not depend on its caption. A bar with both menus gives "Npm", "<Project>"
        // next to each other.
        for (QAction* a : Window->GetMainMenu()->actions())
            r.push_back(a->objectName() == QLatin1String("mnuProject") ? "<Project>" : ToStdString(a->text()));
        return r;
    }
    // Gives null both when the bar has no "Npm" menu and when that menu has no item with exactly
    // this caption, which lets a test check that an item is absent. Only the menu's direct items
    // are searched.
    TqxMenuItem* NpmItem(const std::string& caption) {
        for (QAction* a : Window->GetMainMenu()->actions()) {
            if (a->text() != QLatin1String("Npm")) continue;
            for (QAction* c : static_cast<TqxMenuItem*>(a)->SubMenu()->actions())
                if (ToStdString(c->text()) == caption) return static_cast<TqxMenuItem*>(c);
        }
        return nullptr;
    }
    // Clicks the item and serves the queue until the command script's session is over.
    bool RunItem(const std::string& caption) {
        // False means that the item was not found or the session outlasted 90 seconds. True says
        // only that the session ended, not that the script succeeded, so callers check the output
        // themselves.
        TqxMenuItem* item = NpmItem(caption);
        if (!item) return false;
        // Emptying the window first means that text found afterwards belongs to this run.
        Output->Clear();
        item->trigger();
        TCommonDebugger* c = CommonDebugger();
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (c->Launcher || c->Redirect) {
            if (std::chrono::steady_clock::now() > end) return false;
            CheckSynchronize(10);
            // The loop runs no Qt event loop of its own, so once the launched process is over the
            // timer's handler is called by hand to let the debugger notice the end.
            if (c->Launcher && !c->Launcher->IsRunning()) c->PollTimerTick(nullptr);
        }
        // Output lines may still be queued when the session closes; serving them here lets the
        // caller read the complete text.
        while (CheckSynchronize()) {}
        return true;
    }
    bool OutputHas(const std::string& text) { return Output->Text().find(text) != std::string::npos; }

    // Members are destroyed in reverse order, so the user's folders and environment outlast the
    // window and the plug-in declared after them.
    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    std::unique_ptr<TNPMPlugin> Npm;
    TfrmOutput* Output = nullptr;
    std::vector<std::string> Errors;
    std::string TerminalLog;
    bool Shift = false;
    bool FreshHome = false;
};

// Runs the same SetUp along its other branch, where the run commands must come from LoadFileTypes
// in a home without a file types file.
class NpmMenuFreshHomeTest : public NpmMenuWindowTest {
protected:
    // The flag has to be set in the constructor because gtest calls SetUp right after construction
    // and SetUp chooses its branch by it.
    NpmMenuFreshHomeTest() { FreshHome = true; }
};

TEST_F(NpmMenuWindowTest, InstallAndScriptsThroughTheMenu) {
    Write("dep/package.json", R"({"name":"dep","version":"1.0.0","main":"index.js"})");
    Write("dep/index.js", "module.exports = 1;\n");
    // The path "file:../dep" is resolved from the app folder, which is why dep is written beside
    // it. npm itself runs prebuild and postbuild around build.
    Write("app/package.json", R"({"name":"app","version":"1.0.0","dependencies":{"dep":"file:../dep"},
  "scripts":{"prebuild":"echo PRE-STEP","build":"echo MAIN-STEP","postbuild":"echo POST-STEP"}})");
    const std::string project = Write("app/app.orvpr", R"({"showDirItems":false})");
    const std::vector<std::string> before = BarCaptions();
    EXPECT_EQ(std::count(before.begin(), before.end(), "Npm"), 0);
    ASSERT_TRUE(OpenProjectFile(project));
    // The menu stands right before the Project menu.
    const std::vector<std::string> bar = BarCaptions();
    auto at = std::find(bar.begin(), bar.end(), "<Project>");
    ASSERT_NE(at, bar.end());
    // The entry before the marker is read next, which is valid only if the marker is not the first
    // one.
    ASSERT_NE(at, bar.begin());
    EXPECT_EQ(*(at - 1), "Npm");
    ASSERT_TRUE(NpmItem("build"));
    // A pre script of another script gets no item of its own, as npm runs it together with build.
    EXPECT_FALSE(NpmItem("prebuild"));

    ASSERT_TRUE(RunItem("Install"));
    // npm installs a local folder dependency as a link, so a symlink here shows that the real npm
    // did the work.
    EXPECT_TRUE(std::filesystem::is_symlink(Dir() + "/node_modules/dep")) << Output->Text();
    EXPECT_TRUE(OutputHas("added 1 package")) << Output->Text();

    Shift = true;
    ASSERT_TRUE(RunItem("build"));
    const std::string text = Output->Text();
    // The first hit may be npm's echo of the command and not the command's output. The order still
    // holds, since npm echoes each step just before running it.
    const size_t pre = text.find("PRE-STEP"), main = text.find("MAIN-STEP"), post = text.find("POST-STEP");
    ASSERT_NE(pre, std::string::npos) << text;
    ASSERT_NE(main, std::string::npos) << text;
    ASSERT_NE(post, std::string::npos) << text;
    EXPECT_LT(pre, main);
    EXPECT_LT(main, post);

    Shift = false;
    ASSERT_TRUE(RunItem("build"));
    std::string shown;
    // The log is written by a separate process, so it is polled up to 200 times with 50 ms
    // between, about 10 seconds in all.
    for (int i = 0; i < 200; ++i) {
        shown = TIsolatedUser::ReadFile(TerminalLog);
        if (shown.find("Press Enter to close") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(shown.find("MAIN-STEP"), std::string::npos) << shown;
    // One prompt, the terminal's own, after the script.
    EXPECT_NE(shown.find("[exit code 0] Press Enter to close"), std::string::npos) << shown;
    // Equal first and last positions mean a single occurrence; the check before has already ruled
    // out that both are npos.
    EXPECT_EQ(shown.find("Press Enter"), shown.rfind("Press Enter")) << shown;
    EXPECT_LT(shown.find("POST-STEP"), shown.find("Press Enter to close")) << shown;
    // RunItem cleared the window before this run, so the text of the earlier Shift run cannot be
    // what is found here.
    EXPECT_EQ(Output->Text().find("MAIN-STEP"), std::string::npos) << "not in the Output window";
    EXPECT_TRUE(Errors.empty()) << (Errors.empty() ? "" : Errors[0]);
}

// A new user's first npm script: clicked with Shift it runs npm in the project folder and its lines
// reach the Output window; with no run command for command scripts the click says why.
TEST_F(NpmMenuFreshHomeTest, AScriptRunsInTheProjectFolderIntoTheOutputWindow) {
    Write("app/package.json", R"({"name":"app","version":"1.0.0","scripts":{"where":"echo FROM-NPM && pwd"}})");
    const std::string project = Write("app/app.orvpr", R"({"showDirItems":false})");
    ASSERT_TRUE(OpenProjectFile(project));
    ASSERT_TRUE(NpmItem("where"));
    Shift = true;
    ASSERT_TRUE(RunItem("where"));
    const std::string text = Output->Text();
    EXPECT_NE(text.find("FROM-NPM"), std::string::npos) << text;
    bool inFolder = false;
    // A whole line must equal the path, so npm's echo of the command does not count. The expected
    // path is canonical because the temporary folder may be reached through a symlink.
    for (int i = 0; i < Output->LineCount(); ++i)
        inFolder = inFolder || Output->LineText(i) == std::filesystem::canonical(Dir()).string();
    EXPECT_TRUE(inFolder) << "npm ran in the project folder: " << text;
    EXPECT_TRUE(Errors.empty()) << (Errors.empty() ? "" : Errors[0]);

    // With an empty command list the next click has nothing to run the script with.
    DebuggerManager().SetCommands(true, TCommandInfoArray());
    Output->Clear();
    // The item is triggered directly, since no session is expected that RunItem could wait for.
    NpmItem("where")->trigger();
    while (CheckSynchronize()) {}
    EXPECT_TRUE(OutputHas(rsNoCommandScriptRunCommand)) << Output->Text();
    // A click that could not start anything must not leave the plug-in marked as busy.
    EXPECT_FALSE(Npm->CommandRunning);
}

}  // namespace
}  // namespace orvik::test
