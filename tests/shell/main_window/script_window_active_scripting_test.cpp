// The program's main window with a VBScript file open: the Active Scripting back-end's commands
// are there, and choosing one names what this platform lacks and starts nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/filetypes/run_commands.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "debug/activescript/ms_debugger.h"
#include "debug/common/common_debugger.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debugger_manager.h"
#include "debug/startup/framework_init.h"
#include "debug/gui/dbg_module.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/hooks/text_frame_hooks.h"
#include "documents/navigation/navigation_history.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"
#include "foundation/threads/thread.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/gui/uiconfig/ui_menus.h"
#include "shell/layouts/layout_manager.h"
#include "shell/uiconfig/debug_config.h"
#include "shell/uiconfig/ui_config.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "widgets/actions/action_list.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik::test {
namespace {

// Looked up before a test's own PATH is in place.
const std::string kNode = ResolveProgramPath("node");

// A fixture for a first start of the program: a fresh user whose Bin folder offers a fake
// "chromium" and, if found, the real node, with definition files that hold no commands. Error
// boxes and message dialogs both end up in Shown, so a test can count them and compare their
// texts. The order in SetUp matters: programs, back-ends, definition files and hooks are in place
// before the window is created.
class ScriptWindowActiveScriptingTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        // The manager is shared by the whole process, so back-ends left from an earlier test are
        // dropped before new ones register.
        DebuggerManager().Clear();
        InitUICfg();
        ResetDebugConfig();
        // A first start: every back-end writes its default commands into the fresh user's definitions.
        // The arguments land under their final name whole (the test waits for the name).
        const std::string args = User.Tmp.Path() + "/chromium.args";
        TIsolatedUser::WriteFile(User.Bin + "/chromium",
                                 "#!/bin/sh\necho \"$@\" >'" + args + ".part' && /bin/mv '" + args + ".part' '" + args + "'\n",
                                 0755);
        // Without node the link is left out and SetUp goes on. The test that runs node checks for
        // the link itself, while the VBScript test does not need it.
        if (!kNode.empty()) std::filesystem::create_symlink(kNode, User.Bin + "/node");
        RegisterDebuggerBackEnds();
        // An error box carries no help number, so it is recorded with 0. Message dialogs below
        // keep theirs.
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Shown.push_back({m, 0}); });
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Shown.push_back({r.Text, r.HelpCtx});
            return mrOk;
        };
        // The user's definitions as a new user's folder has them before the first start fills them in.
        TIsolatedUser::WriteFile(GetFileTypesXmlPath(), "<Config>\n</Config>\n");
        // Both definition files exist but hold no entries, so commands found later were added by
        // the back-ends and not read from here.
        TIsolatedUser::WriteFile(DebugCfgFileName(), "<Config>\n</Config>\n");
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        InstallUICfgWindowHooks();
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
    }
    void TearDown() override {
        // The window is destroyed before the hooks, back-ends and file types it works with. The
        // queue is drained right after, while the objects that a queued call may refer to still
        // exist.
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
        // This global can name one of the back-ends the manager has just dropped, so it is cleared
        // along with them.
        DefaultCommandOwner = nullptr;
        FreeLangsFilesList();
        FreeFileTypes();
        TextFrameHooks() = TTextFrameHooks();
        GetLayoutManager().Reset();
        ClearIniCache();
        AppState.store(0);
    }
    // Shown is emptied first, so its size afterwards counts what this one action reported.
    // UpdateActions works out the enabled state before it is checked, and the 20 rounds of
    // CheckSynchronize(10) give a late message or a started process the chance to show up.
    void Trigger(TAction* action) {
        Shown.clear();
        Window->UpdateActions();
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        for (int i = 0; i < 20; ++i) CheckSynchronize(10);
    }

    // One message as the user would have seen it. Help is the help number of a dialog, or 0 for an
    // error box.
    struct TShown {
        std::string Text;
        int Help;
    };
    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    std::vector<TShown> Shown;
};

TEST_F(ScriptWindowActiveScriptingTest, DebugAndRunOfAVbsFileSayWhatIsMissing) {
    const std::string file = User.Tmp.Path() + "/docs/hello.vbs";
    TIsolatedUser::WriteFile(file, "WScript.Echo \"hi\"\n");
    ASSERT_TRUE(Window->OpenFile(file, true, false, true, "", true, true));
    TMSDebugger* ms = MSDebugger();
    ASSERT_TRUE(ms);
    TdmDbg& dbg = *Window->dmDbg();
    // The second round shows that a refused start leaves nothing behind that would change the next
    // attempt.
    for (int round = 0; round < 2; ++round) {
        Trigger(dbg.actDebugRun);
        // Exactly one message is expected: the command must not fail silently, nor report the same
        // thing twice.
        ASSERT_EQ(Shown.size(), 1u);
        EXPECT_EQ(Shown[0].Text,
                  "Active Scripting debugging is not available on this system: the Process Debug Manager exists only "
                  "on Windows.");
        EXPECT_EQ(Shown[0].Help, 5001);
        EXPECT_FALSE(ms->Running.load());
        // No launcher at all, or one without a process id, both mean that nothing was started.
        EXPECT_TRUE(!ms->Launcher || ms->Launcher->ProcessId == 0);

        // The same file run without debugging gives a different reason and help number: here the
        // script host is missing, not the debug manager.
        Trigger(dbg.actDebugRun1);
        ASSERT_EQ(Shown.size(), 1u);
        EXPECT_EQ(Shown[0].Text, "Windows Script Host (\"cscript.exe\") is not installed: it exists only on Windows.");
        EXPECT_EQ(Shown[0].Help, 5002);
        EXPECT_FALSE(ms->Running.load());
        EXPECT_TRUE(!ms->Launcher || ms->Launcher->ProcessId == 0);
    }
}

TEST_F(ScriptWindowActiveScriptingTest, OnAFirstStartScriptHostsFollowNodeAndPagesGoToTheBrowsersFound) {
    TMSDebugger* ms = MSDebugger();
    ASSERT_TRUE(ms);
    TCommandInfoArray js, pages;
    ASSERT_TRUE(DebuggerManager().GetCommandsForFileType(11, true, js));
    // Captions keep the order of js, so a position found here is also an index into js. If cscript
    // is the third caption, cscript - captions.begin() is 2 and js[2] is its command.
    std::vector<std::string> captions;
    for (const TCommandInfo& c : js) captions.push_back(c.Caption);
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.front(), "NodeJs");
    const auto cscript = std::find(captions.begin(), captions.end(), "Console Based Script Host");
    const auto wscript = std::find(captions.begin(), captions.end(), "Window Based Script Host");
    ASSERT_NE(cscript, captions.end());
    ASSERT_NE(wscript, captions.end());
    EXPECT_LT(cscript, wscript);
    EXPECT_EQ(js[cscript - captions.begin()].Owner, ms);
    ASSERT_TRUE(DebuggerManager().GetCommandsForFileType(3, true, pages));
    // Stays false if no "Chromium" command exists or if it is not run on a server, so one check
    // afterwards covers both.
    bool chromium = false;
    for (const TCommandInfo& c : pages) {
        EXPECT_EQ(c.Caption.find("Internet Explorer"), std::string::npos);
        if (c.Caption == "Chromium") chromium = c.RunOnServer;
    }
    EXPECT_TRUE(chromium);

    // Node runs the script; the browser found opens the page.
    ASSERT_TRUE(std::filesystem::exists(User.Bin + "/node")) << "node is needed for this test (Debian nodejs)";
    const std::string script = User.Tmp.Path() + "/docs/hello.js";
    // In node, process.argv[0] is the program, [1] the script and [2] the first argument given to
    // it. Run passes the path in mark as that argument, so the file appears only if the argument
    // arrived.
    TIsolatedUser::WriteFile(script, "require('fs').writeFileSync(process.argv[2], 'ran');\n");
    // Owner and id both come from the first listed command, so the run goes through what
    // registration produced and not through a back-end picked by the test.
    TCustomDebugger* runner = js.front().Owner;
    ASSERT_TRUE(runner);
    const std::string mark = User.Tmp.Path() + "/node.mark";
    ASSERT_TRUE(runner->Run(script, false, false, mark, js.front().Id, true, "", true, true, ""));
    // Serves the main thread's queue while waiting, up to 2000 rounds, and returns the condition's
    // final value. Only calling CheckSynchronize lets queued work go on, so a plain sleep would
    // not do.
    auto until = [](const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) CheckSynchronize(10);
        return done();
    };
    EXPECT_TRUE(until([&] { return std::filesystem::exists(mark); }));
    runner->Stop(0);
    const std::string page = User.Tmp.Path() + "/docs/page.html";
    TIsolatedUser::WriteFile(page, "<p>hi</p>\n");
    // Points into pages, so that array must stay unchanged until the last use of browser.
    const TCommandInfo* browser = nullptr;
    for (const TCommandInfo& c : pages)
        if (c.Caption == "Chromium") browser = &c;
    ASSERT_TRUE(browser && browser->Owner);
    ASSERT_TRUE(browser->Owner->Run(page, false, false, "", browser->Id, true, "", true, true, ""));
    EXPECT_TRUE(until([&] { return std::filesystem::exists(User.Tmp.Path() + "/chromium.args"); }));
    // Looks for the file name alone, because the command runs on a server and the page may be
    // given by an address instead of its path.
    EXPECT_NE(TIsolatedUser::ReadFile(User.Tmp.Path() + "/chromium.args").find("page.html"), std::string::npos);
    browser->Owner->Stop(0);

    // Running a ".js" file with cscript names the missing host and starts nothing.
    const std::string file = User.Tmp.Path() + "/docs/tool.js";
    TIsolatedUser::WriteFile(file, "WScript.Echo(1);\n");
    // Run is called directly here and not through Trigger, so earlier messages have to be cleared
    // by hand.
    Shown.clear();
    EXPECT_FALSE(ms->Run(file, false, false, "", js[cscript - captions.begin()].Id, true, "", true, true, ""));
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Text, "Windows Script Host (\"cscript.exe\") is not installed: it exists only on Windows.");
    EXPECT_TRUE(!ms->Launcher || ms->Launcher->ProcessId == 0);
}

}  // namespace
}  // namespace orvik::test
