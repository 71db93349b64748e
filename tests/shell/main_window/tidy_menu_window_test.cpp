// The HTML Tidy settings file in the real main window: the configuration files' check pass puts
// ".htmltidyrc" into the Tools menu's "Init" submenu, the item copies the user's file into the
// project folder and opens it, and it is disabled once the project folder has its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>

#include <atomic>
#include <thread>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/tidy/html_tidy.h"
#include "documents/tidy/tidy_hooks.h"
#include "foundation/core/active_project.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/gui/main_window/tidy_menu.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik::test {
namespace {

class TidyMenuWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        DialogHooks().MessageDlg = [](const TMsgDlgRequest&) { return mrOk; };
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        InitHtmlTidy();
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Window->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        Window.reset();
        SetActiveProjectDir("");
        DoneHtmlTidy();
        SetErrorBoxHook(nullptr);
        FreeLangsFilesList();
        FreeFileTypes();
        DialogHooks() = TDialogHooks();
        SetDefaultChildFrameClass(nullptr);
        ClearIniCache();
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    // One pass of the configuration files' check, on a thread of its own as the timer runs it.
    static void CheckPass() {
        std::atomic<bool> done{false};
        std::thread timer([&] {
            FireAppEvent(AppEventTimerTick, nullptr);
            done = true;
        });
        while (!done) CheckSynchronize(10);
        timer.join();
        QApplication::processEvents();
    }
    std::vector<std::string> Captions(TqxMenuItem* item) {
        std::vector<std::string> r;
        for (QAction* a : item->SubMenu()->actions()) r.push_back(a->isSeparator() ? "-" : ToStdString(a->text()));
        return r;
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    std::vector<std::string> Errors;
};

TEST_F(TidyMenuWindowTest, TheSettingsFileItemIsMadeInTheToolsInitMenu) {
    TqxMenuItem* tools = Window->MenuItem("mnuTools");
    ASSERT_TRUE(tools);
    TqxMenuItem* init = Window->MenuItem(ToolsInitMenuName);
    ASSERT_TRUE(init);
    // "Init" between two separators, before "Environment Variables".
    const std::vector<std::string> items = Captions(tools);
    auto at = std::find(items.begin(), items.end(), "Init");
    ASSERT_NE(at, items.end());
    ASSERT_TRUE(at != items.begin() && at + 2 < items.end());
    EXPECT_EQ(*(at - 1), "-");
    EXPECT_EQ(*(at + 1), "-");
    EXPECT_EQ(*(at + 2), "Environment Variables");
    EXPECT_TRUE(Captions(init).empty()) << "made by the check pass";

    CheckPass();
    CheckPass();
    ASSERT_EQ(Captions(init), std::vector<std::string>{".htmltidyrc"}) << "made once";
    TqxMenuItem* item = Window->MenuItem(TidyConfigMenuItemName);
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->isEnabled());

    // The item copies the user's file into the project folder and opens the copy.
    const std::string folder = User.Tmp.Path() + "/site";
    TIsolatedUser::WriteFile(folder + "/index.html", "<p>x</p>\n");
    TIsolatedUser::WriteFile(TidyUserConfig(), "wrap: 99\n");
    SetActiveProjectDir(folder + "/");
    item->trigger();
    QApplication::processEvents();
    EXPECT_EQ(TIsolatedUser::ReadFile(folder + "/.htmltidyrc"), "wrap: 99\n");
    EXPECT_TRUE(Window->FindChildByFileName(folder + "/.htmltidyrc")) << "the copy is opened";
    CheckPass();
    EXPECT_FALSE(item->isEnabled()) << "the project folder has its own file now";
    EXPECT_TRUE(Errors.empty()) << Errors.front();

    // The window takes its hooks along when it goes.
    Window.reset();
    EXPECT_FALSE(TidyWindowHooks().AddConfigMenuItem);
    EXPECT_FALSE(TidyWindowHooks().EnableConfigMenuItem);
}

}  // namespace
}  // namespace orvik::test
