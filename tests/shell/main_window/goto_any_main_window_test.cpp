// Go to Anything from the real main window: its provider lists files, projects and commands;
// a file item opens the file, an action item runs the command.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "documents/gui/frames/text_frame.h"
#include "editor/gui/idle/idle_handlers.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "projects/items/project_item.h"
#include "projects/model/custom_project.h"
#include "projects/types/project_types.h"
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

// Each test drives a shown main window the way a user would: something opens the Go to Anything
// form, text or keys go to its filter field, and the test reads back the visible rows or the
// effect on the window. SetUp installs process-wide settings (active project, language file list,
// default frame class, dialog hooks) before it creates the window, and TearDown undoes them after
// the window is gone. Nothing runs an event loop in between, so each step that waits for idle
// work, queued calls or Qt events has to pump them itself.
class GotoAnyMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        // Answers message dialogs at once, so a prompt that goes through this hook can't leave the
        // test waiting in a modal loop.
        DialogHooks().MessageDlg = [](const TMsgDlgRequest&) { return mrOk; };
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Window->resize(900, 700);
        Window->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The window goes first, while the language list, the file types and the frame class are
        // still there for its destructors.
        Window.reset();
        FreeLangsFilesList();
        FreeFileTypes();
        DialogHooks() = TDialogHooks();
        SetDefaultChildFrameClass(nullptr);
        ClearIniCache();
        // Drains the calls queued for the main thread, including those left by the window's
        // destruction, so none of them runs inside the next test.
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    // Opens the window and narrows it to Filter; the kind and name of every row left.
    std::vector<std::string> Open(const QString& filter) {
        Window->Action("actGotoAny")->trigger();
        TfrmGotoAny* form = Window->GotoAnyWindow();
        // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns rows.
        EXPECT_TRUE(form->isVisible());
        form->edFilter->setText(filter);
        // The rows are read only after an idle pass run by hand, as no event loop is running to
        // start one after the text change.
        RunIdleHandlers();
        std::vector<std::string> rows;
        // Looks at the root's direct children only and joins columns 0 and 1 with a space, so
        // "file" and "goto_target.js" become "file goto_target.js".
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
    // The file is entered in the recent list but not opened, so the child window found for it
    // below must come from choosing the item.
    Window->UpdateRecentList(file, false, false, false);

    EXPECT_EQ(Open("goto_target"), std::vector<std::string>{"file goto_target.js"});
    QTest::keyClick(Window->GotoAnyWindow()->edFilter, Qt::Key_Return);
    EXPECT_FALSE(Window->GotoAnyWindow()->isVisible());
    while (CheckSynchronize()) {}
    EXPECT_TRUE(Window->FindChildByFileName(file)) << "a file item opens the file";

    const std::vector<std::string> projects = Open("default");
    // Searches for the one row instead of comparing the whole list, since the filter "default" may
    // leave other rows too.
    EXPECT_NE(std::find(projects.begin(), projects.end(), "project default"), projects.end());
    QTest::keyClick(Window->GotoAnyWindow()->edFilter, Qt::Key_Escape);
    EXPECT_FALSE(Window->GotoAnyWindow()->isVisible());

    const std::vector<std::string> rows = Open("seach results");
    // Fatal, because the next check reads rows[0].
    ASSERT_EQ(rows.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test; the caption
    // after "action " is left open.
    EXPECT_EQ(rows[0].rfind("action ", 0), 0u) << rows[0];
    QTest::keyClick(Window->GotoAnyWindow()->edFilter, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(SearchResultsForm) << "an action item runs its command";
    EXPECT_TRUE(SearchResultsForm->isVisible());
}

// A long session: a folder project of 10,000 files, Go to Anything opened with Ctrl+P and left with
// Escape again and again. Every cycle shows the list and hides it, and the keys reach the window
// each time.
TEST_F(GotoAnyMainWindowTest, ManyCtrlPAndEscapeCyclesOnABigFolder) {
    const std::string folder = User.Tmp.Path() + "/big";
    // 50 folders of 200 files each, d0/f0.js to d49/f199.js, give the 10,000 files. Each temporary
    // stream closes at the end of its statement, so no file handles pile up.
    for (int d = 0; d < 50; ++d) {
        const std::string sub = folder + "/d" + std::to_string(d);
        std::filesystem::create_directories(sub);
        for (int f = 0; f < 200; ++f) std::ofstream(sub + "/f" + std::to_string(f) + ".js") << "var x;\n";
    }
    TIsolatedUser::WriteFile(folder + "/big.orvpr", "{}");
    CreateProjectRegistries();
    RegisterStandardProjectItemClasses();
    // A guard on the stack, so the project and then the registries are freed even when an ASSERT
    // leaves the test early. It runs before TearDown destroys the window.
    struct TProjectGone {
        ~TProjectGone() {
            FreeActiveProject();
            FreeProjectRegistries();
        }
    } gone;
    ASSERT_TRUE(OpenProjectFile(folder + "/big.orvpr"));
    Window->activateWindow();
    QApplication::processEvents();
    TfrmGotoAny* form = Window->GotoAnyWindow();
    size_t listed = 0;
    for (int cycle = 0; cycle < 30; ++cycle) {
        SCOPED_TRACE(cycle);
        // Focus is asked for anew in each cycle, since showing and hiding the form moves it.
        // Without a focus widget the key goes to the main window.
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : Window.get();
        QTest::keyClick(focus, Qt::Key_P, Qt::ControlModifier);
        QApplication::processEvents();
        ASSERT_TRUE(form->isVisible()) << "Ctrl+P opens Go to Anything";
        // Keeps the largest count seen in any cycle, so a list that is still short in the first
        // cycles does not fail the check after the loop.
        listed = std::max(listed, form->Items.size());
        RunIdleHandlers();
        QTest::keyClick(form->edFilter, Qt::Key_Escape);
        QApplication::processEvents();
        ASSERT_FALSE(form->isVisible()) << "Escape hides it";
    }
    EXPECT_GT(listed, 1000u) << "the folder's files are listed";
}

}  // namespace
}  // namespace orvik::test
