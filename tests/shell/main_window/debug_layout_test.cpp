// The window's two layouts (the default one and the debugger's) in the complete window: each comes
// back exactly as the user left it, switch after switch and after a restart, and the View menu's
// check marks follow the tool windows that can be seen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>

#include <filesystem>
#include <map>
#include <sstream>

#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/cache/parsed_file_cache.h"
#include "debug/gui/dbg_module.h"
#include "documents/gui/frames/text_frame.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "shell/gui/docking/dock_manager.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/layouts/layout_manager.h"
#include "shell/startup/default_files.h"
#include "support/scoped_test_user.h"
#include "ui/gui/tool_windows/object_inspector.h"
#include "support/user_env_fixture.h"
#include "widgets/actions/action_list.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik::test {
namespace {

class DebugLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        // The shipped layouts and arrangement, seeded as at a first start.
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        std::filesystem::create_directories(User.Tmp.Path() + "/prog/DefaultFiles");
        std::filesystem::copy(std::string(ORVIK_SOURCE_DIR) + "/data/DefaultFiles/orvik",
                              User.Tmp.Path() + "/prog/DefaultFiles/orvik");
        SeedDefaultFiles();
        ASSERT_TRUE(std::filesystem::exists(GetUserAppFolder(false) + "debug.lyt"));
        DialogHooks().MessageDlg = [](const TMsgDlgRequest&) { return mrOk; };
        Make();
    }
    void TearDown() override {
        Window.reset();
        FreeLangsFilesList();
        FreeFileTypes();
        DialogHooks() = TDialogHooks();
        SetDefaultChildFrameClass(nullptr);
        SetActiveProject(nullptr);
        SetProgramFolder("");
        ClearIniCache();
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    void Make() {
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Window->resize(1000, 760);
        Window->show();
        Settle();
    }
    // As at exit: the desktop written, the window gone.
    void Exit() {
        Window->SaveDesktopNow();
        Window.reset();
    }
    void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    QDockWidget* Dock(QWidget* form) { return GetDockMaster()->DockOf(form); }
    // A window the user can see: shown, in front of its book, its panel not folded away.
    bool Seen(QWidget* form) {
        QDockWidget* d = Dock(form);
        return d && d->isVisible() && Window->rect().intersects(d->geometry());
    }
    // Where every dock stands and how big it is, of those that can be seen.
    std::string Arrangement() {
        std::map<std::string, std::string> docks;
        for (const auto& d : GetDockMaster()->Docks())
            if (d && Seen(d->widget())) {
                std::ostringstream s;
                s << d->width() << "x" << d->height() << "@" << d->x() << "," << d->y();
                docks[d->objectName().toStdString()] = s.str();
            }
        std::string text;
        for (const auto& [name, place] : docks) text += name + " " + place + "\n";
        return text;
    }
    void SwitchTo(const char* layout) {
        GetLayoutManager().SetLayout(layout);
        Settle();
    }
    // A splitter drag of the user's.
    void Drag(QWidget* form, int size, Qt::Orientation orientation) {
        Window->resizeDocks({Dock(form)}, {size}, orientation);
        Settle();
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
};

TEST_F(DebugLayoutTest, EachLayoutComesBackAsItWasLeftSwitchAfterSwitchAndAfterARestart) {
    // The user's default arrangement: wider side panels, a taller bottom one.
    Drag(Window->ProjectsWindow(), 260, Qt::Horizontal);
    Drag(Window->ObjectInspector(), 230, Qt::Horizontal);
    Drag(Window->MessagesWindow(), 210, Qt::Vertical);
    const std::string normal = Arrangement();

    // The debugger's: the variables beside the messages at 220 pixels, the bottom taller still.
    SwitchTo("debug");
    ASSERT_TRUE(Seen(Window->LocalsWindow()) || Seen(Window->WatchWindow()));
    Drag(Window->LocalsWindow(), 220, Qt::Horizontal);
    Drag(Window->LocalsWindow(), 260, Qt::Vertical);
    const std::string debug = Arrangement();
    ASSERT_NE(debug, normal);

    for (int session = 1; session <= 8; ++session) {
        SCOPED_TRACE("session " + std::to_string(session));
        SwitchTo("");
        EXPECT_EQ(Arrangement(), normal);
        SwitchTo("debug");
        EXPECT_EQ(Arrangement(), debug);
    }

    SwitchTo("");
    Exit();
    Make();
    EXPECT_EQ(Arrangement(), normal) << "after a restart";
    SwitchTo("debug");
    EXPECT_EQ(Arrangement(), debug) << "the first session after a restart";
    SwitchTo("");
    EXPECT_EQ(Arrangement(), normal);
}

// The View menu's marks of the debugger's windows say whether each can be seen, in both layouts
// and after the user toggles them; a window behind another's tab is not seen, and its menu item
// brings it to the front.
TEST_F(DebugLayoutTest, TheViewMarksFollowWhatCanBeSeen) {
    TdmDbg& dbg = *Window->dmDbg();
    auto marks = [&](const std::string& when) {
        dbg.UpdateActions();
        EXPECT_EQ(dbg.actDebugLocals->isChecked(), Seen(Window->LocalsWindow())) << when;
        EXPECT_EQ(dbg.actDebugWatch->isChecked(), Seen(Window->WatchWindow())) << when;
        EXPECT_EQ(dbg.actDebugOutput->isChecked(), Seen(Window->OutputWindow())) << when;
    };
    marks("the default layout");
    // The debugger's layout as shipped: Output behind the Messages' tab, in its book but not seen.
    SwitchTo("debug");
    ASSERT_TRUE(DockManager().IsShown(Window->OutputWindow()));
    ASSERT_FALSE(Seen(Window->OutputWindow()));
    SwitchTo("");
    for (const char* layout : {"debug", "", "debug"}) {
        SwitchTo(layout);
        const std::string when = std::string("layout \"") + layout + "\"";
        marks(when);
        for (TAction* action : {dbg.actDebugWatch, dbg.actDebugLocals, dbg.actDebugOutput}) {
            const bool before = action->isChecked();
            action->trigger();
            Settle();
            marks(when + ", " + action->objectName().toStdString() + " toggled");
            EXPECT_NE(action->isChecked(), before) << when << ", " << action->objectName().toStdString();
        }
    }
}

}  // namespace
}  // namespace orvik::test
