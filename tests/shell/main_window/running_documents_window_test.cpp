// Running Documents in the program's window, offscreen: made and docked through its action (which
// the window hides and disables; the test enables it), named "DbgApps" in the dock arrangement, and
// refreshed by its timer while shown, over the stand-in Active Scripting host and without one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "debug/gui/apps/dbg_apps_form.h"
#include "debug/gui/dm_dbg.h"
#include "documents/gui/frames/text_frame.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "shell/gui/docking/dock_arrangement.h"
#include "shell/gui/docking/dock_manager.h"
#include "shell/gui/main_window/script_main_window.h"
#include "support/active_script_host.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "widgets/actions/action_list.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/trees/string_tree.h"

namespace orvik::test {
namespace {

// The tests watch the process-wide frmDbgApps pointer to see the form being made and destroyed.
// SetUp puts the shared state (application state, active project, frame class, dialog hooks,
// program folder) in a known condition before it creates the main window, and TearDown puts it
// back once the window is gone. Dialogs asked for through the hook are answered with OK and their
// texts collect in Messages, so a test can check that nothing was reported.
class RunningDocumentsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        // The lambda captures this, so TearDown has to replace the hooks before the fixture goes
        // away.
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Messages.push_back(r.Text);
            return mrOk;
        };
        Make();
    }
    void TearDown() override {
        // The window goes first, while the file types, frame class and settings it was built on
        // still exist.
        Window.reset();
        FreeLangsFilesList();
        FreeFileTypes();
        DialogHooks() = TDialogHooks();
        SetDefaultChildFrameClass(nullptr);
        SetActiveProject(nullptr);
        SetProgramFolder("");
        ClearIniCache();
        // Drains calls still queued for the main thread, so that none left over from this test
        // runs in the next.
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    // Also stands for a second start of the program. The new window is created before reset()
    // drops an old one, so a caller has to empty Window first, as Exit does.
    void Make() {
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Window->resize(900, 700);
        Window->show();
        QApplication::processEvents();
    }
    // Stands for closing the program. The arrangement is saved while the window and its docked
    // forms still exist, because the reset destroys them.
    void Exit() {
        Window->SaveDesktopNow();
        Window.reset();
    }
    TAction* ShowApps() { return Window->dmDbg()->actDebugShowApps; }
    // Runs the event loop until Done holds or Ms have passed.
    static bool WaitFor(const std::function<bool()>& done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            // Work queued for the main thread has its own queue, which is emptied here besides
            // Qt's events.
            while (CheckSynchronize()) {}
        }
        // Asks once more, so a condition that came true in the last pass counts even if the time
        // has run out.
        return done();
    }
    // Reads the top-level nodes only, so an application is listed but not the documents below it.
    // It dereferences frmDbgApps and may be called only while the form exists.
    static std::vector<std::string> Titles() {
        std::vector<std::string> out;
        for (auto& c : frmDbgApps->tv1->Root()->Children) out.push_back(frmDbgApps->Data(c.get()).Text);
        return out;
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    std::vector<std::string> Messages;
};

TEST_F(RunningDocumentsWindowTest, DockedThroughItsActionAndRefreshedWhileShown) {
    EXPECT_FALSE(ShowApps()->isVisible());
    EXPECT_FALSE(ShowApps()->isEnabled());
    EXPECT_EQ(frmDbgApps, nullptr) << "made on first use";
    // A disabled action ignores trigger(), so it is enabled first.
    ShowApps()->setEnabled(true);
    ShowApps()->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(frmDbgApps);
    EXPECT_TRUE(Window->isAncestorOf(frmDbgApps));
    EXPECT_TRUE(DockManager().IsDocked(frmDbgApps));
    EXPECT_TRUE(DockManager().IsShown(frmDbgApps));
    EXPECT_TRUE(frmDbgApps->isVisible());
    EXPECT_TRUE(frmDbgApps->Timer1->isActive());
    // The name is checked in both directions, form to name and name to form, because a saved
    // arrangement knows the form by its name alone.
    std::string name;
    EXPECT_TRUE(Window->GetDockWindowName(frmDbgApps, name));
    EXPECT_EQ(name, "DbgApps");
    EXPECT_EQ(Window->GetDockWindowByName("DbgApps"), frmDbgApps);

    // Nothing serves the platform here: a tick leaves the window empty, without a message.
    frmDbgApps->Timer1Timer();
    EXPECT_TRUE(Titles().empty());
    EXPECT_TRUE(Messages.empty());

    TActiveScriptHost host;
    host.Start();
    // The application is registered under this process's own id, so the id belongs to a live
    // process.
    auto app = host.AddApplication(static_cast<std::uint32_t>(getpid()), u"Host");
    host.AddDocument(*app, u"file:///w/a.js", u"a();\n");
    EXPECT_TRUE(WaitFor([] { return !Titles().empty(); }, 5000)) << "the timer lists the application";
    EXPECT_EQ(Titles(), std::vector<std::string>{"Host"});

    // Kept to tell the same form from a newly made one: the second trigger must hide the form, not
    // destroy or replace it.
    TfrmDbgApps* made = frmDbgApps;
    ShowApps()->trigger();
    QApplication::processEvents();
    EXPECT_EQ(frmDbgApps, made) << "made once";
    EXPECT_FALSE(DockManager().IsShown(frmDbgApps));
    EXPECT_FALSE(frmDbgApps->Timer1->isActive()) << "hidden: no refresh";
    // The host is still running when the window goes, so a sink count of zero shows that the form
    // detached itself from the application's root.
    Window.reset();
    EXPECT_EQ(frmDbgApps, nullptr);
    EXPECT_EQ(app->Root->SinkCount(), 0);
}

TEST_F(RunningDocumentsWindowTest, TheArrangementNamesItAndMakesIt) {
    ShowApps()->setEnabled(true);
    ShowApps()->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(frmDbgApps);
    Exit();
    IPtr<IFPIniFileUTF8> ini = NewIniFile(GetDockLayoutFileName());
    EXPECT_TRUE(ini->SectionExists("DbgApps"));
    EXPECT_EQ(frmDbgApps, nullptr);
    // The action is not triggered after this restart, so the form can only come from the saved
    // arrangement.
    Make();
    EXPECT_TRUE(Messages.empty());
    ASSERT_TRUE(frmDbgApps) << "an arrangement that names it makes it";
    EXPECT_TRUE(DockManager().IsDocked(frmDbgApps));
}

}  // namespace
}  // namespace orvik::test
