// The messages window docked in the real main window: group tabs that show and go, the caption,
// following the active document, files deleted on disk, the View menu, and JSHint and Tidy end to end.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QMenu>
#include <QToolBar>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <thread>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/projects/project_events.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/tidy/html_tidy.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/config_files.h"
#include "foundation/settings/ini_files.h"
#include "foundation/lists/thread_lists.h"
#include "foundation/threads/thread.h"
#include "foundation/tools/tool_config_files.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "shell/gui/main_window/script_main_window.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "ui/gui/tool_windows/messages_window.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/messages/messages_frames.h"
#include "widgets/tabs/page_control.h"

namespace orvik::test {
namespace {

// These tests feed the docked messages window directly, through its group and file calls, or
// indirectly, by activating documents, firing program events and running the JSHint and Tidy
// tools. They then read back tabs, captions and editor text. Tool results and delayed work arrive
// through queued calls, timers and Qt events, so a test has to pump these, with processEvents for
// a single step or with Until for a condition. SetUp points global hooks and folders at test
// values, and TearDown puts them back once the window is gone.
class MessagesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        IpcToolHooks().Program = ORVIK_PROGRAM;
        CodeModelStartUp();
        CreateLangsFilesList();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        std::filesystem::create_directories(User.Tmp.Path() + "/prog");
        // Only data leads back into the source tree; the prog folder around it lies in the
        // temporary folder. The folder has to exist before the link can be made in it.
        std::filesystem::create_directory_symlink(std::string(ORVIK_SOURCE_DIR) + "/data", User.Tmp.Path() + "/prog/data");
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        DialogHooks().MessageDlg = [](const TMsgDlgRequest&) { return mrOk; };
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Window->resize(900, 700);
        Window->show();
        QApplication::processEvents();
        ASSERT_TRUE(MessagesForm);
        // M() returns the global pointer, so the tests are about this window only if both pointers
        // name the same form.
        ASSERT_EQ(MessagesForm, Window->MessagesWindow());
    }
    void TearDown() override {
        Window.reset();
        // The delay is a global that one test shortens to 50 ms; put back here, it does not leak
        // into later tests even if that test stops early.
        MessagesChangedFilesDelayMs = 3000;
        // The tool is reset while the hooks still hold the program path set in SetUp; the next
        // line clears them.
        ResetIpcTool(IpcToolKindJsHint);
        IpcToolHooks() = TIpcToolHooks();
        SetErrorBoxHook(nullptr);
        FreeLangsFilesList();
        FreeFileTypes();
        DialogHooks() = TDialogHooks();
        SetDefaultChildFrameClass(nullptr);
        SetProgramFolder("");
        ClearIniCache();
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::string full = User.Tmp.Path() + "/docs/" + name;
        TIsolatedUser::WriteFile(full, text);
        return full;
    }
    TfmeChild* Open(const std::string& name, const std::string& text) {
        // Writes the file first, since it is opened from disk. The cast gives null if the window
        // returns nothing or another kind of frame; the EXPECT reports that but lets the null
        // through to the caller.
        auto* f = dynamic_cast<TfmeChild*>(Window->OpenFile(Write(name, text), true, false, true, "", true, true));
        EXPECT_TRUE(f);
        QApplication::processEvents();
        return f;
    }
    bool Run(const char* name) {
        // Action states are normally refreshed by idle passes, which these tests don't run, so
        // they are refreshed here before the action is executed.
        Window->UpdateActions();
        return Window->Action(name)->Execute();
    }
    template <class F>
    bool Until(F done, int seconds = 60) {
        // A steady clock keeps the limit right even if the system time is changed during the wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            // The condition is tested before the time, so it is checked at least once, and a
            // result that arrives in the last round still counts.
            if (std::chrono::steady_clock::now() > end) return false;
            // Both pumps are needed: this one runs calls that other threads queued for the main
            // thread, the next one delivers timers and other Qt events. The short sleep leaves the
            // processor to the tools being waited for.
            CheckSynchronize();
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    TfrmMessages* M() { return MessagesForm; }
    // Null for a frame that is not an editor-based one, so a caller that dereferences the result
    // relies on the group's kind.
    static TSynEditMsgFrame* Syn(TCustomMessagesFrame* f) { return dynamic_cast<TSynEditMsgFrame*>(f); }
    std::string Caption() { return M()->windowTitle().toStdString(); }
    TqxMenuItem* ViewMessagesItem() {
        TqxMenuItem* view = Window->MenuItem("mnuView");
        // Finds the item by its action and not by its caption, so the search does not depend on
        // the menu text. Entries that aren't TqxMenuItem, such as plain separators, are skipped by
        // the cast.
        for (QAction* a : view->SubMenu()->actions())
            if (auto* i = qobject_cast<TqxMenuItem*>(a); i && i->Action() == Window->Action("actMessagesGroup")) return i;
        return nullptr;
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    std::vector<std::string> Errors;
};

TEST_F(MessagesWindowTest, GroupTabsShowWithMessagesAndGoWithTheLastFile) {
    TCustomMessagesFrame* g = M()->AddGroup("Lint", nullptr, 0, nullptr);
    EXPECT_FALSE(M()->IsGroupTabVisible(g));
    M()->SetFileMessages("", g, "/d/a.js", 0, true, true);
    EXPECT_FALSE(M()->IsGroupTabVisible(g)) << "an empty text does nothing";
    EXPECT_EQ(Caption(), "Messages");

    M()->SetFileMessages("warning 1", g, "/d/a.js", 0, true, false);
    EXPECT_TRUE(M()->IsGroupTabVisible(g));
    EXPECT_EQ(M()->ActiveGroup(), g) << "the first visible group tab comes forward";
    EXPECT_EQ(Caption(), "Messages*");
    // The form sits directly inside its dock widget, and the dock has a title of its own, so both
    // captions are checked.
    QDockWidget* dock = qobject_cast<QDockWidget*>(M()->parentWidget());
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->windowTitle().toStdString(), "Messages*");
    M()->SetFileMessages("warning 2", g, "/d/b.js", 0, true, false);
    M()->ClearFileMessages("/d/a.js", g, false);
    EXPECT_TRUE(M()->IsGroupTabVisible(g));
    // With true as the last argument the entry for b.js stays, and so does the tab. The same call
    // with false drops the entry, which was the group's last, and the tab goes.
    M()->ClearFileMessages("/d/b.js", g, true);
    EXPECT_TRUE(M()->IsGroupTabVisible(g)) << "an entry kept keeps the tab";
    M()->ClearFileMessages("/d/b.js", g, false);
    EXPECT_FALSE(M()->IsGroupTabVisible(g));
    EXPECT_EQ(Caption(), "Messages");
    EXPECT_EQ(dock->windowTitle().toStdString(), "Messages");

    // The default group's tab never shows; unknown handles do nothing.
    M()->SetFileMessages("default text", nullptr, "/d/x", 0, true, true);
    EXPECT_EQ(M()->pc1->isTabVisible(0), false);
    EXPECT_EQ(Caption(), "Messages");
    // A null group means the default frame: the text arrives there although its tab, index 0,
    // stays hidden.
    EXPECT_EQ(M()->DefaultFrame->Editor->GetText(), "default text");
    // The form is its parent, but it never went through AddGroup, so the window does not know it
    // as a group.
    auto* stranger = new TSynEditMsgFrame(M());
    M()->SetFileMessages("x", stranger, "/d/a.js", 0, true, true);
    EXPECT_EQ(stranger->FileCount(), 0);
    TCustomMessagesFrame* found = nullptr;
    EXPECT_FALSE(M()->FindGroup(stranger, found, false));

    // ClearGroup and project closing (event 17) empty and hide.
    TCustomMessagesFrame* h = M()->AddGroup("Other", nullptr, 0, nullptr);
    M()->SetFileMessages("m", g, "/d/a.js", 0, true, false);
    // The second group gets a message too, so that after ClearGroup has dealt with the first one
    // the project event still has something to empty.
    M()->SetFileMessages("m", h, "/d/a.js", 0, true, false);
    M()->ClearGroup(g);
    EXPECT_FALSE(M()->IsGroupTabVisible(g));
    EXPECT_EQ(g->FileCount(), 0);
    EXPECT_EQ(Syn(g)->Editor->GetText(), "");
    FireAppEvent(AppEventProjectClosing, nullptr);
    EXPECT_FALSE(M()->IsGroupTabVisible(h));
    EXPECT_EQ(h->FileCount(), 0);
    // The default frame was given text for /d/x earlier in this test, so the event has to reach
    // the group without a tab as well.
    EXPECT_EQ(M()->DefaultFrame->FileCount(), 0);
    EXPECT_EQ(Caption(), "Messages");

    // A configuration file shows the tool button and narrows the combo; nil undoes it.
    TCustomConfigFile config("Lint", ".lintrc");
    const int wide = g->cmbGroup->width();
    M()->SetFileMessages("m", g, "/d/a.js", 0, true, true);
    // Lets Qt deliver pending layout and resize events, so the widths compared below are current.
    QApplication::processEvents();
    // The group is given the address of an object on this test's stack. The later call with
    // nullptr takes it away again before the object goes out of scope.
    M()->SetGroupTool(g, &config);
    QApplication::processEvents();
    EXPECT_FALSE(g->ToolBar1->isHidden());
    EXPECT_LT(g->cmbGroup->width(), g->pnlTop->width());
    M()->SetGroupTool(g, nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(g->ToolBar1->isHidden());
    EXPECT_EQ(g->cmbGroup->width(), g->pnlTop->width());
    (void)wide;
}

TEST_F(MessagesWindowTest, GroupsFollowTheActiveDocument) {
    TfmeChild* a = Open("a.js", "var a;\n");
    TfmeChild* b = Open("b.js", "var b;\n");
    // Registering the name is what makes this file count as a configuration file in the check
    // further down.
    ConfigManager().Register("messages-test.cfg", "", 0);
    TfmeChild* cfg = Open("messages-test.cfg", "x=1\n");
    TCustomMessagesFrame* follow = M()->AddGroup("Follow", nullptr, mfFollowActiveDocument, nullptr);
    TCustomMessagesFrame* other = M()->AddGroup("Other", nullptr, mfFollowActiveDocument, nullptr);
    TCustomMessagesFrame* still = M()->AddGroup("Still", nullptr, 0, nullptr);
    for (TCustomMessagesFrame* g : {follow, other, still}) M()->SetFileMessages("about a", g, a->GetFileName(), 0, true, true);
    // The last argument decides whether the group turns to the file at once. It is true in the
    // loop above, which puts the groups on a.js, and false here, so the text for b.js is only
    // stored until that document is activated.
    M()->SetFileMessages("about b", follow, b->GetFileName(), 0, true, false);
    // Hidden while it shows a.js, so the later check can tell that it did not follow to b.js,
    // although it has the follow flag.
    M()->SetGroupHidden(other, true);

    Window->SetActiveChild(a);
    QApplication::processEvents();
    EXPECT_EQ(follow->CurrentFile, a->GetFileName());
    EXPECT_EQ(Syn(follow)->Editor->GetText(), "about a");
    EXPECT_EQ(M()->ActiveGroup(), follow) << "its tab comes forward";

    Window->SetActiveChild(b);
    QApplication::processEvents();
    EXPECT_EQ(Syn(follow)->Editor->GetText(), "about b");
    EXPECT_EQ(other->CurrentFile, a->GetFileName()) << "a hidden group stays";
    EXPECT_EQ(still->CurrentFile, a->GetFileName()) << "a group without the flag stays";

    // A document without messages shows an empty text, a configuration file keeps the display.
    Window->SetActiveChild(cfg);
    QApplication::processEvents();
    EXPECT_EQ(Syn(follow)->Editor->GetText(), "about b");
    TfmeChild* c = Open("c.js", "var c;\n");
    Window->SetActiveChild(c);
    QApplication::processEvents();
    // The group moves to c.js although it holds nothing for it. That is the difference from the
    // configuration file, which left both file and text alone.
    EXPECT_EQ(follow->CurrentFile, c->GetFileName());
    EXPECT_EQ(Syn(follow)->Editor->GetText(), "");

    // A tab change selects the active document's file.
    Window->SetActiveChild(a);
    QApplication::processEvents();
    // Turns the group to b.js while a.js is still the active document, so the tab change below has
    // a mismatch to correct.
    M()->SetFileMessages("about b again", follow, b->GetFileName(), 0, true, true);
    EXPECT_EQ(follow->CurrentFile, b->GetFileName());
    M()->SetGroupHidden(other, false);
    // Gives the other group a visible tab to switch from; selecting an index that is already
    // current would not be a change.
    M()->SetFileMessages("x", other, c->GetFileName(), 0, true, true);
    // A group's frame lies inside its tab page, so the page to look up is the frame's parent.
    M()->pc1->setCurrentIndex(M()->pc1->indexOf(follow->parentWidget()));
    EXPECT_EQ(follow->CurrentFile, a->GetFileName());
    EXPECT_EQ(Syn(follow)->Editor->GetText(), "about a");
}

TEST_F(MessagesWindowTest, FilesDeletedOnDiskLeaveFollowingGroups) {
    // Shortened before the events are fired, so that the rounds that follow fit well within the
    // 20-second limits.
    MessagesChangedFilesDelayMs = 50;
    const std::string kept = Write("kept.js", "1");
    std::vector<std::string> gone;
    for (const char* n : {"x.js", "y.js", "z.js"}) gone.push_back(Write(n, "1"));
    const std::string renamed = Write("r.js", "1");
    TCustomMessagesFrame* follow = M()->AddGroup("Follow", nullptr, mfFollowActiveDocument, nullptr);
    TCustomMessagesFrame* still = M()->AddGroup("Still", nullptr, 0, nullptr);
    // The three files go to both groups, and two more go to the following one, so the counts start
    // at 5 and 3.
    for (const std::string& f : gone) {
        M()->SetFileMessages("m", follow, f, 0, true, false);
        M()->SetFileMessages("m", still, f, 0, true, false);
    }
    M()->SetFileMessages("m", follow, kept, 0, true, false);
    M()->SetFileMessages("m", follow, renamed, 0, true, false);

    // The files really have to be gone: kept.js is reported with the same kind 2 below and stays,
    // because it still exists on disk.
    for (const std::string& f : gone) std::filesystem::remove(f);
    std::filesystem::rename(renamed, renamed + ".old");
    // The monitor fires from its own thread: the three deleted files, the renamed one, and a
    // kept file reported as changed.
    std::thread monitor([&] {
        auto fire = [](uint8_t kind, const std::string& file) {
            // The data lives on the monitor thread's stack and is valid only while the event is
            // being handled, so a handler that works later must copy the path.
            FilesChangedData d;
            d.Action = kind;
            d.FullPath = file;
            FireAppEvent(AppEventProjectFilesChanged, &d);
        };
        for (const std::string& f : gone) fire(2, f);
        fire(4, renamed);
        fire(2, kept);
        fire(3, kept);
    });
    // The main thread pumps nothing until the join returns, so the count checked next is still 5
    // however long the thread took.
    monitor.join();
    EXPECT_EQ(follow->FileCount(), 5) << "nothing before the delay";
    // One file per round.
    ASSERT_TRUE(Until([&] { return follow->FileCount() <= 4; }, 20));
    // Until stops at the first count of 4 or less, so finding exactly 4 shows that a round took
    // out one file; two at once would give 3.
    EXPECT_EQ(follow->FileCount(), 4);
    // Waits for the queue as well as the count. Four of the five files leave, and the reports
    // about kept.js must also be worked off before it is certain that it stays.
    ASSERT_TRUE(Until([&] { return follow->FileCount() == 1 && M()->ChangedFiles->Count() == 0; }, 20));
    EXPECT_EQ(follow->Files(), std::vector<std::string>{kept});
    EXPECT_EQ(still->FileCount(), 3) << "a group that does not follow documents keeps them";
    EXPECT_TRUE(M()->IsGroupTabVisible(follow));
}

TEST_F(MessagesWindowTest, MenuTogglesTheWindowAndTheTabs) {
    TqxMenuItem* menu = ViewMessagesItem();
    ASSERT_TRUE(menu);
    EXPECT_EQ(M()->MessagesMenu, menu);
    TCustomMessagesFrame* g = M()->AddGroup("Lint", nullptr, 0, nullptr);
    TCustomMessagesFrame* h = M()->AddGroup("Other", nullptr, 0, nullptr);
    std::vector<std::string> captions;
    // Separators are written as "-", so one comparison covers the items, their order and the place
    // of the separator.
    for (QAction* a : menu->SubMenu()->actions()) captions.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    EXPECT_EQ(captions, (std::vector<std::string>{"Main Form", "Show All Tabs", "-", "Lint", "Other"}));
    ASSERT_TRUE(M()->actMessages);
    EXPECT_EQ(M()->actMessages->shortcut(), QKeySequence("Ctrl+Shift+M"));

    // Ctrl+Shift+M (the action) toggles the window; the action's check follows.
    EXPECT_TRUE(IsDockableShown(M()));
    EXPECT_TRUE(M()->actMessages->Execute());
    QApplication::processEvents();
    EXPECT_FALSE(IsDockableShown(M()));
    // The check mark is worked out by Update and not by Execute, so each isChecked below needs an
    // Update first.
    M()->actMessages->Update();
    EXPECT_FALSE(M()->actMessages->isChecked());
    EXPECT_TRUE(M()->actMessages->Execute());
    QApplication::processEvents();
    EXPECT_TRUE(IsDockableShown(M()));
    M()->actMessages->Update();
    EXPECT_TRUE(M()->actMessages->isChecked());

    // "Show All Tabs", then a group's item hides and shows its tab.
    EXPECT_TRUE(M()->actMessagesAllTabs->Execute());
    // Neither group has received a message in this test, so the tabs are visible through the
    // action alone.
    EXPECT_TRUE(M()->IsGroupTabVisible(g));
    EXPECT_TRUE(M()->IsGroupTabVisible(h));
    EXPECT_TRUE(M()->GroupMenuItem(g)->isChecked());
    M()->GroupMenuItem(g)->trigger();
    EXPECT_FALSE(M()->IsGroupTabVisible(g));
    EXPECT_FALSE(M()->GroupMenuItem(g)->isChecked());
    M()->GroupMenuItem(g)->trigger();
    EXPECT_TRUE(M()->IsGroupTabVisible(g));
    EXPECT_EQ(M()->ActiveGroup(), g);
    // "Hide" of the configuration menu.
    g->ConfigMenuClick(cmtHide);
    EXPECT_FALSE(M()->IsGroupTabVisible(g));
    // A tab's close button does nothing.
    M()->pc1->OnCloseTabClicked(h->parentWidget());
    EXPECT_TRUE(M()->IsGroupTabVisible(h));
}

TEST_F(MessagesWindowTest, JsHintAndTidyEndToEnd) {
    TfmeChild* js = Open("h.js", "var a = 1\nvar b = 2;\n");
    EXPECT_TRUE(Run("actJsHint"));
    const std::string file = js->GetFileName();
    ASSERT_TRUE(Until([&] {
        // The group may not exist yet while the tool is working, so the null check has to come
        // before the file lookup.
        TCustomMessagesFrame* g = M()->GroupByName("JsHint");
        return g && g->FileIndex(file, false, false) != -1;
    }));
    TSynEditMsgFrame* jshint = Syn(M()->GroupByName("JsHint"));
    ASSERT_TRUE(jshint);
    EXPECT_TRUE(M()->IsGroupTabVisible(jshint));
    EXPECT_EQ(M()->ActiveGroup(), jshint);
    // "var a = 1" is nine characters long, so column 10 is the place right after the 1, where the
    // semicolon is missing.
    EXPECT_EQ(jshint->Editor->GetText(), "line 1 column 10 - Warning: Missing semicolon. (W033)");
    // Puts the caret at the start of the text, so that column 10 afterwards can only come from the
    // jump.
    js->Editor()->SetCaretPos(0);
    // What a double-click on the message line does.
    EXPECT_TRUE(jshint->EditorDblClick(0));
    QApplication::processEvents();
    EXPECT_EQ(CaretXY(*js->Editor()).Y, 1);
    EXPECT_EQ(CaretXY(*js->Editor()).X, 10);
    // Fixed and checked again: the file leaves and the tab goes.
    ReplaceAllEditorText(*js->Editor(), "var a = 1;\nvar b = 2;\n", true);
    // The tool runs again on the corrected text. The wait is for the file to leave the group,
    // since a check without findings leaves no message to wait for.
    EXPECT_TRUE(Run("actJsHint"));
    ASSERT_TRUE(Until([&] { return jshint->FileIndex(file, false, false) == -1; }));
    EXPECT_FALSE(M()->IsGroupTabVisible(jshint));

    // Tidy, through the background check with the tidy program (on the test user's PATH).
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/tidy")) << "the tidy program (Debian tidy) is missing";
    // The link is made before InitHtmlTidy, so the program can already be found on the path when
    // the tool is set up.
    std::filesystem::create_symlink("/usr/bin/tidy", User.Bin + "/tidy");
    InitHtmlTidy();
    TfmeChild* page = Open("t.html", "<p>x</p>\n");
    IPtr<ILangsFile> model;
    page->GetCodeModel(model);
    ASSERT_TRUE(model);
    std::string text = "<p>x</p>\n";
    // The text is handed over separately from the document, so this test can change what is
    // checked without editing the page.
    Window->RunHtmlTidy(model, &text, true);
    TCustomMessagesFrame* tidy = GetHtmlTidyTool();
    ASSERT_TRUE(tidy);
    // The application timer's ticks work the console tools' queue.
    ASSERT_TRUE(Until([&] {
        // Each try gives the console tools one tick, and Until pumps queued calls and events
        // between tries so that the result can arrive.
        ConsoleTools::Tick();
        return tidy->FileIndex(page->GetFileName(), false, false) != -1;
    }));
    EXPECT_TRUE(M()->IsGroupTabVisible(tidy));
    const std::string shown = Syn(tidy)->FileText(page->GetFileName());
    // Checks only that the text starts with "line ", as the exact wording depends on the installed
    // tidy program.
    EXPECT_EQ(shown.rfind("line ", 0), 0u) << shown;
    // A complete page with doctype and title takes the place of the bare paragraph. The open
    // document still holds the old text, so the file leaves the group because of the text passed
    // in.
    text = "<!DOCTYPE html>\n<html>\n<head>\n<title>t</title>\n</head>\n<body>\n<p>x</p>\n</body>\n</html>\n";
    Window->RunHtmlTidy(model, &text, true);
    ASSERT_TRUE(Until([&] {
        ConsoleTools::Tick();
        return tidy->FileIndex(page->GetFileName(), false, false) == -1;
    }));
    EXPECT_FALSE(M()->IsGroupTabVisible(tidy));
    // Ends what InitHtmlTidy set up while the window and its tidy group still exist; TearDown
    // destroys them afterwards.
    DoneHtmlTidy();
}

}  // namespace
}  // namespace orvik::test
