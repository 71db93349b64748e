// Go to Anything from the real main window: its provider lists files, projects and commands;
// a file item opens the file, an action item runs the command.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <algorithm>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "documents/gui/frames/text_frame.h"
#include "editor/gui/idle/idle_handlers.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "shell/gui/main_window/script_main_window.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "ui/gui/gotoany/goto_any_form.h"
#include "ui/gui/tool_windows/search_results.h"
#include "widgets/actions/action_list.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/trees/string_tree.h"

namespace orvik::test {
namespace {

class GotoAnyMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        DialogHooks().MessageDlg = [](const TMsgDlgRequest&) { return mrOk; };
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Window->resize(900, 700);
        Window->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        Window.reset();
        FreeLangsFilesList();
        FreeFileTypes();
        DialogHooks() = TDialogHooks();
        SetDefaultChildFrameClass(nullptr);
        ClearIniCache();
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    // Opens the window and narrows it to Filter; the kind and name of every row left.
    std::vector<std::string> Open(const QString& filter) {
        Window->Action("actGotoAny")->trigger();
        TfrmGotoAny* form = Window->GotoAnyWindow();
        EXPECT_TRUE(form->isVisible());
        form->edFilter->setText(filter);
        RunIdleHandlers();
        std::vector<std::string> rows;
        for (const auto& n : form->tv->Root()->Children)
            if (n->Visible) rows.push_back(form->tv->GetText(n.get(), 0) + " " + form->tv->GetText(n.get(), 1));
        return rows;
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
};

TEST_F(GotoAnyMainWindowTest, FilesProjectsAndCommands) {
    const std::string file = User.Tmp.Path() + "/docs/goto_target.js";
    TIsolatedUser::WriteFile(file, "var x = 1;\n");
    Window->UpdateRecentList(file, false, false, false);

    EXPECT_EQ(Open("goto_target"), std::vector<std::string>{"file goto_target.js"});
    QTest::keyClick(Window->GotoAnyWindow()->edFilter, Qt::Key_Return);
    EXPECT_FALSE(Window->GotoAnyWindow()->isVisible());
    while (CheckSynchronize()) {}
    EXPECT_TRUE(Window->FindChildByFileName(file)) << "a file item opens the file";

    const std::vector<std::string> projects = Open("default");
    EXPECT_NE(std::find(projects.begin(), projects.end(), "project default"), projects.end());
    QTest::keyClick(Window->GotoAnyWindow()->edFilter, Qt::Key_Escape);
    EXPECT_FALSE(Window->GotoAnyWindow()->isVisible());

    const std::vector<std::string> rows = Open("seach results");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rfind("action ", 0), 0u) << rows[0];
    QTest::keyClick(Window->GotoAnyWindow()->edFilter, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(SearchResultsForm) << "an action item runs its command";
    EXPECT_TRUE(SearchResultsForm->isVisible());
}

}  // namespace
}  // namespace orvik::test
