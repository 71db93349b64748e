// The Cordova plug-in in the real main window, with a stand-in tool on the PATH that records its
// calls: a project naming the plug-in shows the "Cordova" menu before the Project menu; "Add
// Platform..." asks through the check-list dialog (placement "cordova") and runs the ticked
// platform's line as a command script with its output in the Output window; a modified document
// is backed up (its edit saved into the file) before the command runs.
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
#include "documents/frames/document_temp_files.h"
#include "documents/gui/frames/text_frame.h"
#include "editor/gui/source_editor/editor_control.h"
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
#include "foundation/system/internet_check.h"
#include "projects/cordova/cordova_plugin.h"
#include "projects/plugins/plugin_menu.h"
#include "widgets/dialogs/check_list_dialog.h"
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
    // The function-local static resolves the path once, on the first call; later calls return the
    // same string even after PATH has changed.
    static const std::string path = ResolveProgramPath("node");
    return path;
}
// Forces that first call during static initialisation, before a fixture exists. Without it the
// first call would come from SetUp, when the User member is already constructed.
const bool NodeLookedUp = !NodeProgram().empty();

// Each test gets a throwaway user with its own bin folder, a complete main window and the plug-in
// registered. Shell scripts stand in for the terminal and the cordova tool, so a test reads their
// log files to learn what was really run. Errors and message boxes are collected in Errors instead
// of being shown.
class CordovaMenuWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string& node = NodeProgram();
        ASSERT_FALSE(node.empty()) << "node and npm are needed for this test (Debian nodejs, npm)";
        // The name is appended without a separator, so GetFilePath has to return the folder with
        // its trailing slash.
        ASSERT_TRUE(CheckFileExists(GetFilePath(node) + "npm")) << "npm is needed beside node (Debian npm)";
        // The new PATH leaves out the folder node was found in, which may be outside /usr/bin and
        // /bin; the link keeps node reachable under its plain name.
        std::filesystem::create_symlink(node, User.Bin + "/node");
        User.Env.Set("PATH", User.Bin + ":/usr/bin:/bin");
        User.Env.Set("npm_config_cache", User.Tmp.Path() + "/npm-cache");
        // Together with the private cache above, this keeps npm from reaching the network or the
        // real user's cache.
        User.Env.Set("npm_config_offline", "true");
        User.Env.Set("npm_config_audit", "false");
        User.Env.Set("npm_config_fund", "false");
        User.Env.Set("npm_config_update_notifier", "false");
        User.Env.Set("CI", "true");
        TerminalLog = User.Tmp.Path() + "/terminal.log";
        // Drops a leading -e and runs the remaining arguments as the command: "-e sh run.sh"
        // becomes "sh run.sh". Standard input is empty, so a command that waits for a key gets end
        // of file instead of hanging, and both output streams are appended to the log.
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
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        // Answers every message box with No at once, since a modal box would block the test, and
        // keeps its text so that the final check on Errors reports it.
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Errors.push_back(r.Text);
            return mrNo;
        };
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        InstallUICfgWindowHooks();
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Output = dynamic_cast<TfrmOutput*>(Window->OutputWindow());
        ASSERT_TRUE(Output);
        // The run-only back-end's command for command scripts, as the file types' loading brings it.
        TCommandInfoArray commands = DebuggerManager().GetCommands(true);
        int32_t next = 3000;
        // The list read from the manager is handed on here and then stored back as a whole, so the
        // three steps have to stay together and in this order.
        CommonDebugger()->GetCommands(true, commands, next, pugi::xml_node(), nullptr);
        DebuggerManager().SetCommands(true, commands);
        InstallPluginGuiHooks();
        // Reads the member at each call, so a test may change Shift after SetUp.
        PluginUiHooks().ShiftPressed = [this] { return Shift; };
        RegisterCordovaProjects();
        // Makes the connection check succeed regardless of the machine's real network.
        InternetConnectionHook() = [] { return true; };
        // Has to be set before the script below is written, because the path is pasted into its
        // text. The same path with ".added" appended is the marker file by which the script
        // remembers that a platform was added.
        ToolLog = User.Tmp.Path() + "/cordova.log";
        // The tool: an empty installed section until a platform was added.
        TIsolatedUser::WriteFile(User.Bin + "/cordova",
                                 "#!/bin/sh\n"
                                 "echo \"$*\" >> '" + ToolLog + "'\n"
                                 "case \"$*\" in\n"
                                 "  'platform ls') if [ -f '" + ToolLog + ".added' ]; then\n"
                                 "      printf 'Installed platforms:\\n  browser 7.0.0\\nAvailable platforms:\\n  android\\n'\n"
                                 "    else printf 'Installed platforms:\\n  \\nAvailable platforms:\\n  android\\n  browser\\n'; fi ;;\n"
                                 "  '-d platform add browser --save') echo 'Adding browser project...'; touch '" + ToolLog + ".added' ;;\n"
                                 "esac\n",
                                 0755);
    }
    // Undoes SetUp roughly backwards: a session still running is stopped first, the project goes
    // before its plug-in is unregistered, and the window goes before the hooks and registries it
    // was built with.
    void TearDown() override {
        if (TCommonDebugger* c = CommonDebugger())
            if (c->Running || c->Redirect) c->Stop(0);
        FreeActiveProject();
        InternetConnectionHook() = nullptr;
        SetCheckListDialogHook(nullptr);
        UnregisterCordovaProjects();
        RemovePluginGuiHooks();
        Window.reset();
        // Runs calls still queued for the main thread while the registries they may use exist.
        while (CheckSynchronize()) {}
        RemoveUICfgWindowHooks();
        // The hooks set in SetUp capture this, so they must be replaced before the fixture is
        // destroyed.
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
    // The name is relative to the temporary folder and the full path is returned: "app/app.orvpr"
    // gives the project file inside the app folder.
    std::string Write(const std::string& name, const std::string& text) {
        TIsolatedUser::WriteFile(User.Tmp.Path() + "/" + name, text);
        return User.Tmp.Path() + "/" + name;
    }
    // The menu bar's top-level captions in order.
    std::vector<std::string> BarCaptions() {
        // The Project menu is recognised by its object name and entered as "<Project>", so a test
        // can find it whatever its visible caption is.
        std::vector<std::string> r;
        for (QAction* a : Window->GetMainMenu()->actions())
            r.push_back(a->objectName() == QLatin1String("mnuProject") ? "<Project>" : ToStdString(a->text()));
        return r;
    }
    // Searches only below a top-level menu captioned "Cordova" and compares the whole caption,
    // dots included. Returns null when the menu or the item is missing.
    TqxMenuItem* MenuItem(const std::string& caption) {
        for (QAction* a : Window->GetMainMenu()->actions()) {
            if (a->text() != QLatin1String("Cordova")) continue;
            for (QAction* c : static_cast<TqxMenuItem*>(a)->SubMenu()->actions())
                if (ToStdString(c->text()) == caption) return static_cast<TqxMenuItem*>(c);
        }
        return nullptr;
    }
    // Clicks the item and serves the queue until the command script's session is over.
    bool RunItem(const std::string& caption) {
        TqxMenuItem* item = MenuItem(caption);
        if (!item) return false;
        // Emptied first, so that OutputHas finds only what this run wrote.
        Output->Clear();
        item->trigger();
        TCommonDebugger* c = CommonDebugger();
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        // The session counts as live while either a launcher or a redirect exists. If the click
        // started nothing, the loop is skipped and the result is still true, which is why the
        // tests also look into the tool's log.
        while (c->Launcher || c->Redirect) {
            // After 90 seconds the run is given up as failed, and the session is left for TearDown
            // to stop.
            if (std::chrono::steady_clock::now() > end) return false;
            CheckSynchronize(10);
            // Once the launched process has ended, the poll tick is called directly, so noticing
            // the end does not depend on a timer firing while this loop holds the thread.
            if (c->Launcher && !c->Launcher->IsRunning()) c->PollTimerTick(nullptr);
        }
        // Delivers what was queued last, so the output is complete before the caller reads it.
        while (CheckSynchronize()) {}
        return true;
    }
    bool OutputHas(const std::string& text) { return Output->Text().find(text) != std::string::npos; }

    // Declared first and therefore destroyed last, so the temporary folder outlives the other
    // members.
    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    std::string ToolLog;
    // Owned by Window; not to be used once Window is reset.
    TfrmOutput* Output = nullptr;
    std::vector<std::string> Errors;
    std::string TerminalLog;
    bool Shift = false;
};

TEST_F(CordovaMenuWindowTest, AddPlatformThroughTheCheckListIntoTheOutputWindow) {
    const std::string project = Write("app/app.orvpr", R"({"showDirItems":false,"pluginInfo":{"Cordova":{}}})");
    Write("app/www/index.html", "<html></html>");
    ASSERT_TRUE(OpenProjectFile(project));
    const std::vector<std::string> bar = BarCaptions();
    auto at = std::find(bar.begin(), bar.end(), "<Project>");
    ASSERT_NE(at, bar.end());
    // Guards the step back to at - 1 below, which needs an entry before the Project menu.
    ASSERT_NE(at, bar.begin());
    EXPECT_EQ(*(at - 1), "Cordova");
    ASSERT_TRUE(MenuItem("Serve..."));

    std::vector<TCheckListRequest> asked;
    SetCheckListDialogHook([&](TCheckListRequest& r) {
        // Copied before the ticks are changed, so the checks below see the request as the plug-in
        // made it.
        asked.push_back(r);
        // Sets every item, so a tick already present on another platform is cleared too.
        for (TCheckListItem& item : r.Items) item.Checked = item.Text == "browser";
        return int(mrOk);
    });
    ASSERT_TRUE(RunItem("Add Platform..."));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Prompt, "Add Platform");
    EXPECT_EQ(asked[0].PlacementKey, "cordova");
    EXPECT_TRUE(asked[0].ShowCheckAll);
    EXPECT_FALSE(asked[0].AllChecked);
    std::vector<std::string> offered;
    for (const TCheckListItem& item : asked[0].Items) offered.push_back(item.Text);
    // Traced from the script: with no marker file yet, "platform ls" prints a blank entry under
    // the installed heading, then android and browser under the available one. The blank entry
    // must not turn into an item.
    EXPECT_EQ(offered, (std::vector<std::string>{"android", "browser"}));
    EXPECT_TRUE(OutputHas("Adding browser project...")) << Output->Text();
    // The newline in the searched text makes the match reach the end of the call, so extra
    // arguments after --save would fail it.
    EXPECT_NE(TIsolatedUser::ReadFile(ToolLog).find("-d platform add browser --save\n"), std::string::npos);
    EXPECT_TRUE(Errors.empty()) << (Errors.empty() ? "" : Errors[0]);
}

TEST_F(CordovaMenuWindowTest, ModifiedDocumentsAreBackedUpBeforeTheCommandRuns) {
    const std::string project = Write("app/app.orvpr", R"({"showDirItems":false,"pluginInfo":{"Cordova":{}}})");
    const std::string page = Write("app/www/index.html", "<html></html>\n");
    ASSERT_TRUE(OpenProjectFile(project));
    // The page the project opened, edited and not saved.
    auto* frame = dynamic_cast<TfmeChild*>(Window->FindChildByFileName(page));
    ASSERT_TRUE(frame);
    // Inserted at offset 0, so the expected file is simply this line followed by the original one.
    frame->Editor()->InsertTextAt(0, "<!-- edited -->\n");
    ASSERT_TRUE(frame->GetModified());
    // The starting point: editing alone makes no backup, so one seen later comes from the menu
    // command.
    EXPECT_FALSE(HasChildBackup(page));

    // At the dialog (the command not run yet) the saved text is backed up and the file holds the edit.
    bool backedUp = false;
    std::string onDisk;
    SetCheckListDialogHook([&](TCheckListRequest& r) {
        // Sampled inside the hook because a check after RunItem could not tell whether the backup
        // was made before or after the command.
        backedUp = HasChildBackup(page);
        onDisk = TIsolatedUser::ReadFile(page);
        for (TCheckListItem& item : r.Items) item.Checked = item.Text == "browser";
        return int(mrOk);
    });
    ASSERT_TRUE(RunItem("Add Platform..."));
    EXPECT_TRUE(backedUp);
    EXPECT_EQ(onDisk, "<!-- edited -->\n<html></html>\n");
    // Shows that the command still ran after the backup, with the same arguments as for an
    // unmodified project.
    EXPECT_NE(TIsolatedUser::ReadFile(ToolLog).find("-d platform add browser --save\n"), std::string::npos);
    EXPECT_TRUE(Errors.empty()) << (Errors.empty() ? "" : Errors[0]);
}

}  // namespace
}  // namespace orvik::test
