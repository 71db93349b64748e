// The main window's editing, search, navigation, bookmark and folding commands on real documents.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDatabase>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QTabBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <filesystem>
#include <map>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/file_hosts.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/search/replace_dialog.h"
#include "documents/hooks/window_command_hooks.h"
#include "documents/navigation/navigation_history.h"
#include "documents/search/search_settings.h"
#include "editor/choice/highlighter_choice.h"
#include "editor/gui/carets/edit_cells.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "projects/bookmarks/global_bookmarks.h"
#include "shell/gui/docking/dock_manager.h"
#include "shell/gui/main_window/script_main_window_edit_actions_testing.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/gui/main_window/main_window_hooks.h"
#include "shell/gui/startup/graphical_start.h"
#include "shell/hints/window_hints.h"
#include "widgets/tabs/page_control.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "ui/gui/keymaps/key_map_lists.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/controls/history_combo.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/input_box.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik::test {
namespace {

using Sci = QsciScintillaBase;

// Fixture that builds a real main window on a temporary user folder and replaces the modal dialogs
// with recording hooks. Bookmarks, navigation history, clipboard, hooks and settings are global to
// the process, so SetUp and TearDown both reset what a neighbouring test could have left.
class EditActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        // Must be set before a file is opened: Open casts the new child to TfmeChild and fails for
        // another class.
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        // Answers at once and records the text, because a real message box would block the test
        // waiting for a click.
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Messages.push_back(r.Text);
            return mrOk;
        };
        // Logs caption, prompt and proposed value joined by bars. An unset Answer acts as Cancel
        // and leaves the value as it was.
        InputBoxHook() = [this](const std::string& caption, const std::string& prompt, std::string& value) {
            Prompts.push_back(caption + "|" + prompt + "|" + value);
            if (!Answer) return false;
            value = *Answer;
            return true;
        };
        ClearGlobalBookmarks(false);
        ClearNavigationHistory();
        QApplication::clipboard()->clear();
        // Created after the hooks and the frame class, so that whatever the window asks for while
        // starting already meets the test's versions.
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Window->resize(900, 700);
        Window->show();
        // Focus and shortcut tests need an active window, since Qt delivers keyboard focus within
        // the active one.
        Window->activateWindow();
        QApplication::processEvents();
    }
    void TearDown() override {
        // A shortcut that takes a key press leaves its modifiers marked as held: later tests would
        // see Shift (open in a new window) or Ctrl. A plain release clears them.
        QTest::keyRelease(Window.get(), Qt::Key_Shift, Qt::NoModifier);
        EXPECT_EQ(QGuiApplication::queryKeyboardModifiers(), Qt::NoModifier);
        // The window goes first, while the file types, hooks and settings that it may use still
        // exist.
        Window.reset();
        ClearGlobalBookmarks(false);
        ClearNavigationHistory();
        FreeLangsFilesList();
        FreeFileTypes();
        // The dialog and input hooks capture this fixture, and some tests install hooks that
        // capture their locals. They must be gone before those objects are.
        DialogHooks() = TDialogHooks();
        InputBoxHook() = nullptr;
        EditActionHooks() = TEditActionHooks();
        WindowCommandHooks() = TWindowCommandHooks();
        HintHooks().ProjectActive = nullptr;
        SetDefaultChildFrameClass(nullptr);
        SetActiveProject(nullptr);
        SetProgramFolder("");
        ClearIniCache();
        // Empties the queue of calls meant for the main thread, so that none of them runs inside
        // the next test.
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    // Writes below the temporary user's docs folder and returns the full path, which is also the
    // name the window knows the document by.
    std::string Write(const std::string& name, const std::string& text) {
        std::string full = User.Tmp.Path() + "/docs/" + name;
        TIsolatedUser::WriteFile(full, text);
        return full;
    }
    // Writes the file, opens it and lets pending events run, so callers get a settled editor. A
    // wrong frame class is reported here and gives null.
    TfmeChild* Open(const std::string& name, const std::string& text) {
        auto* f = dynamic_cast<TfmeChild*>(Window->OpenFile(Write(name, text), true, false, true, "", true, true));
        EXPECT_TRUE(f);
        QApplication::processEvents();
        return f;
    }
    // Runs the action as a click would: its update rule first, then the handler when enabled.
    bool Run(const char* name) {
        TAction* a = Window->Action(name);
        EXPECT_TRUE(a) << name;
        if (!a) return false;
        // The enabled state is computed on demand, so it has to be refreshed before Execute looks
        // at it.
        Window->UpdateActions();
        // True does not mean that the text changed: lower-casing on blank space also returns true
        // and leaves the document alone.
        return a->Execute();
    }
    // Refreshes the update rules first; without that the answer would describe an earlier state of
    // clipboard, caret or document.
    bool Enabled(const char* name) {
        Window->UpdateActions();
        return Window->Action(name)->isEnabled();
    }
    // The window is activated before the focus is set, and the events are run so that focus
    // changes have arrived when the caller continues.
    static void Focus(QWidget* w) {
        w->window()->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }
    // Scintilla's positions count bytes, so a letter such as "ß" takes two of them.
    static std::string Selected(TSourceEditor* ed) {
        return ed->GetTextRange(int(ed->Sci(Sci::SCI_GETSELECTIONSTART)), int(ed->Sci(Sci::SCI_GETSELECTIONEND)));
    }
    static std::vector<std::string> MenuTexts(QMenu* menu) {
        std::vector<std::string> r;
        // Separators become "-", so expected menus can be written as plain lists including their
        // groups.
        for (QAction* a : menu->actions()) r.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        return r;
    }
    // A line edit inside a docked tool window.
    QLineEdit* ToolLineEdit(const QString& text) {
        QWidget* pane = Window->MessagesWindow();
        DockManager().ShowDockable(pane, true, true);
        // A widget takes one layout in Qt, so it is created for the first control and reused by
        // later ones.
        if (!pane->layout()) new QVBoxLayout(pane);
        // The pane is the parent and owns the edit box; the test must not delete it.
        auto* edit = new QLineEdit(text, pane);
        pane->layout()->addWidget(edit);
        edit->show();
        QApplication::processEvents();
        return edit;
    }

    // Declared before Window, so the temporary folder is destroyed after it even when TearDown
    // does not run.
    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    std::vector<std::string> Messages;
    std::vector<std::string> Prompts;
    // The reply to the next input box. Unset means the user cancelled.
    std::optional<std::string> Answer;
};

TEST_F(EditActionsTest, CaseCommandsTakeTheWordAtTheCaretAndSelectTheResult) {
    TfmeChild* f = Open("a.js", "var s = 'straße';\n\n   \nx");
    TqxSynEdit* ed = f->Editor();
    ed->SetCaretPos(11);  // inside "straße"
    EXPECT_TRUE(Run("actEditMakeUpper"));
    // Upper-casing "ß" gives two letters, so the six letters of "straße" become seven and the
    // selection must cover the new word.
    EXPECT_EQ(ed->GetText(), "var s = 'STRASSE';\n\n   \nx");
    EXPECT_EQ(Selected(ed), "STRASSE");
    // Blank space: no word, nothing changes.
    const std::string before = ed->GetText();
    // Puts the caret inside the line of three spaces, where there is no word on either side.
    ed->SetCaretPos(int(before.find("   ")) + 1);
    EXPECT_TRUE(Run("actEditMakeLower"));
    EXPECT_EQ(ed->GetText(), before);
    // A selection is converted as a whole.
    ed->Sci(Sci::SCI_SETSEL, 0, 5);
    EXPECT_TRUE(Run("actEditMakeUpper"));
    // The selection covers "var s", two words, and both are converted; the sixth character is the
    // untouched space.
    EXPECT_EQ(ed->GetText().substr(0, 6), "VAR S ");
}

// Both conversions ask for a width through the input box. The caret keeps its numeric position,
// not its place beside a character.
TEST_F(EditActionsTest, TabConversionAsksForTheWidthAndKeepsTheCaret) {
    TfmeChild* f = Open("t.js", "a\tb\n\tc\n");
    TqxSynEdit* ed = f->Editor();
    ed->SetCaretPos(5);
    Answer = "4";
    EXPECT_TRUE(Run("actEditTabsToSpaces"));
    // A tab becomes four spaces whatever its column: after "a" there are four, not the three that
    // would reach the next tab stop.
    EXPECT_EQ(ed->GetText(), "a    b\n    c\n");
    // Position 5 was in front of "c" before the conversion and is in front of "b" after it.
    EXPECT_EQ(ed->CaretPos(), 5) << "the caret stays where it was";
    EXPECT_FALSE(ed->hasSelectedText());
    ASSERT_EQ(Prompts.size(), 1u);
    // The part after the last bar is the proposed width, which is cut off so that the check does
    // not depend on it.
    EXPECT_EQ(Prompts[0].substr(0, Prompts[0].rfind('|')), "Tabs To Spaces...|TabWidth");

    // Spaces to tabs, cancelled or answered with no number: text and undo history untouched.
    TfmeChild* g = Open("s.js", "        x\n");
    TqxSynEdit* ed2 = g->Editor();
    // Three ways to give no usable width: cancel, text that is no number, and a number that is far
    // too large.
    for (std::optional<std::string> answer : {std::optional<std::string>(), std::optional<std::string>("x"),
                                              std::optional<std::string>("100000")}) {
        Answer = answer;
        EXPECT_TRUE(Run("actEditSpacesToTabs"));
        EXPECT_EQ(ed2->GetText(), "        x\n");
        // An available undo would mean that the command had opened an edit without changing
        // anything.
        EXPECT_FALSE(ed2->isUndoAvailable()) << (answer ? *answer : "cancelled");
    }
    Answer = "4";
    EXPECT_TRUE(Run("actEditSpacesToTabs"));
    // Eight leading spaces at a width of 4 make two tabs.
    EXPECT_EQ(ed2->GetText(), "\t\tx\n");
}

// The checks cover the tag name, the text between the tags and the attribute's value; the last two
// must keep their capitals.
TEST_F(EditActionsTest, LowerCaseTagsLowersTagNamesOnly) {
    TfmeChild* f = Open("p.html", "<DIV CLASS=\"A\">TEXT</DIV>\n");
    EXPECT_TRUE(Run("actHtmlLowerTags"));
    const std::string text = f->Editor()->GetText();
    EXPECT_EQ(text.substr(0, 4), "<div");
    EXPECT_NE(text.find("TEXT</div>"), std::string::npos);
    EXPECT_NE(text.find("\"A\""), std::string::npos);
}

// Copy, undo and select all act on whatever control has the focus, not on the active document, so
// the focus is asserted before the commands are tried.
TEST_F(EditActionsTest, ClipboardFollowsTheFocusedControl) {
    TfmeChild* f = Open("c.js", "alpha beta\n");
    TqxSynEdit* ed = f->Editor();
    QLineEdit* edit = ToolLineEdit("tool text");
    Focus(edit);
    ASSERT_EQ(QApplication::focusWidget(), edit);
    edit->selectAll();
    EXPECT_TRUE(Run("actEditCopy"));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "tool text");
    // The document has to stay as it was while the command works in the tool window.
    EXPECT_EQ(ed->GetText(), "alpha beta\n");
    EXPECT_FALSE(Window->CanUndo()) << "an edit box has the focus";

    // The editor without a selection copies the word at the caret.
    Focus(ed);
    ASSERT_EQ(QApplication::focusWidget(), ed);
    // Position 8 is inside "beta", which spans 6 to 10.
    ed->SetCaretPos(8);
    EXPECT_TRUE(Run("actEditCopy"));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "beta");

    // Paste: disabled for an empty clipboard and for a read-only document.
    QApplication::clipboard()->clear();
    EXPECT_FALSE(Enabled("actEditPaste"));
    QApplication::clipboard()->setText("x");
    EXPECT_TRUE(Enabled("actEditPaste"));
    f->SetReadOnly(true);
    EXPECT_FALSE(Enabled("actEditPaste"));
    EXPECT_FALSE(Enabled("actEditCut"));
    f->SetReadOnly(false);

    // Select All in an editable combo box selects its text.
    auto* combo = new QComboBox(Window->MessagesWindow());
    combo->setEditable(true);
    combo->setEditText("combo text");
    // The layout is already there, because ToolLineEdit made sure of it earlier in this test.
    Window->MessagesWindow()->layout()->addWidget(combo);
    combo->show();
    Focus(combo);
    // Clears any selection made on the way, so that the selected text checked below comes from
    // SelectAll.
    combo->lineEdit()->deselect();
    Window->SelectAll();
    EXPECT_EQ(combo->lineEdit()->selectedText().toStdString(), "combo text");
    EXPECT_FALSE(Window->CanUndo());
}

// Bookmarks live in a global table of slots and are mirrored in the editors and in the action
// captions. The test follows one through all three places and then through clearing.
TEST_F(EditActionsTest, BookmarksCaptionsFreeSlotsFileClearingAndRing) {
    std::string lines;
    for (int i = 1; i <= 20; ++i) lines += "line " + std::to_string(i) + " of the text\n";
    TfmeChild* a = Open("a.js", lines);
    SetCaretXY(*a->Editor(), TPoint{5, 12});
    EXPECT_TRUE(Run("actToggleBM3"));
    EXPECT_EQ(Window->Action("actGotoBM3")->Caption(), "Bookmark 3: a.js (12, 5)");
    EXPECT_TRUE(Window->Action("actGotoBM3")->isChecked());
    EXPECT_EQ(Window->Action("actToggleBM3")->Caption(), "Toggle Bookmark 3: a.js (12, 5)");
    EXPECT_FALSE(Window->Action("actGotoBM2")->isChecked());
    int line = 0, x = 0;
    EXPECT_TRUE(a->Editor()->GetBookmark(3, line, x));
    EXPECT_EQ(line, 11);

    // A free bookmark takes the lowest empty slot.
    SetCaretXY(*a->Editor(), TPoint{1, 2});
    EXPECT_TRUE(Run("actSetFreeBM"));
    // Slot 3 is taken, but the search starts from the bottom and finds 0; the next free mark goes
    // to 1.
    EXPECT_EQ(GetGlobalBookmark(0).Line, 2);
    TfmeChild* b = Open("b.js", lines);
    SetCaretXY(*b->Editor(), TPoint{1, 4});
    EXPECT_TRUE(Run("actSetFreeBM"));
    EXPECT_EQ(GetGlobalBookmark(1).FileName, b->GetFileName());

    // The ring: from slot 1 on, next goes 3, then 0 (a.js), then 1 again. Setting a mark leaves
    // the current slot where it was, so the test puts it at 1.
    GlobalBookmarkIndex() = 1;
    EXPECT_TRUE(Run("actNextBM"));
    EXPECT_EQ(Window->ActiveChild(), a);
    EXPECT_EQ(CaretXY(*a->Editor()).Y, 12);
    EXPECT_TRUE(Run("actNextBM"));
    EXPECT_EQ(CaretXY(*a->Editor()).Y, 2);
    // Going back walks the same ring in reverse: from 0 to 3, then from 3 to 1 in the other file.
    EXPECT_TRUE(Run("actPrevBM"));
    EXPECT_EQ(CaretXY(*a->Editor()).Y, 12);
    EXPECT_TRUE(Run("actPrevBM"));
    EXPECT_EQ(Window->ActiveChild(), b);
    EXPECT_EQ(CaretXY(*b->Editor()).Y, 4);

    // Clearing the current file's bookmarks leaves the others.
    EXPECT_TRUE(Run("actClearFileBM"));
    EXPECT_FALSE(GetGlobalBookmark(1).IsSet());
    EXPECT_TRUE(GetGlobalBookmark(0).IsSet());
    EXPECT_TRUE(GetGlobalBookmark(3).IsSet());

    // All ten used: a free bookmark changes nothing.
    for (int n = 0; n < GlobalBookmarkCount; ++n)
        if (!GetGlobalBookmark(n).IsSet()) SetGlobalBookmark(n, a->GetFileName(), 1, n + 1);
    // File b lost its mark above, so if a slot were overwritten now, its name would turn up in the
    // loop below.
    SetCaretXY(*b->Editor(), TPoint{1, 9});
    EXPECT_TRUE(Run("actSetFreeBM"));
    for (int n = 0; n < GlobalBookmarkCount; ++n) EXPECT_NE(GetGlobalBookmark(n).FileName, b->GetFileName()) << n;
    EXPECT_TRUE(Run("actClearAllBM"));
    for (int n = 0; n < GlobalBookmarkCount; ++n) EXPECT_FALSE(GetGlobalBookmark(n).IsSet());
    // Clearing has to remove the mark from the open editor too, not just from the table.
    EXPECT_FALSE(a->Editor()->GetBookmark(3, line, x));
}

// A valid number moves the caret to column 1 of that line and is recorded as a jump; a number
// outside the text is clamped, and text that is no number is ignored.
TEST_F(EditActionsTest, GotoLineRecordsOneJumpAndClampsToTheText) {
    std::string lines;
    for (int i = 1; i <= 30; ++i) lines += "  line " + std::to_string(i) + "\n";
    TfmeChild* f = Open("g.js", lines);
    TqxSynEdit* ed = f->Editor();
    Answer = "12";
    EXPECT_TRUE(Run("actGoToLine"));
    EXPECT_EQ(CaretXY(*ed).Y, 12);
    EXPECT_EQ(CaretXY(*ed).X, 1);
    EXPECT_EQ(NavigationHistory().Entries().size(), 2u) << "one jump: origin and target";
    EXPECT_EQ(Prompts.back(), "Goto Line|Goto Line:|");

    Answer = "twelve";
    ed->SetCaretPos(0);
    EXPECT_TRUE(Run("actGoToLine"));
    EXPECT_EQ(ed->CaretPos(), 0);
    // A rejected answer must not leave a history entry, so the two from the first jump are still
    // the whole list.
    EXPECT_EQ(NavigationHistory().Entries().size(), 2u);

    Answer = "9999";
    EXPECT_TRUE(Run("actGoToLine"));
    // The text ends with a line break, so the last line is the empty one after the 30 written
    // ones.
    EXPECT_EQ(CaretXY(*ed).Y, ed->LineCount());
    Answer = "-3";
    EXPECT_TRUE(Run("actGoToLine"));
    EXPECT_EQ(CaretXY(*ed).Y, 1);

    // Back and forward follow the history's index.
    ClearNavigationHistory();
    EXPECT_FALSE(Enabled("actCodeGoBack"));
    EXPECT_FALSE(Enabled("actCodeGoForward"));
    ed->SetCaretPos(0);
    Answer = "20";
    EXPECT_TRUE(Run("actGoToLine"));
    EXPECT_TRUE(Enabled("actCodeGoBack"));
    EXPECT_FALSE(Enabled("actCodeGoForward"));
    EXPECT_TRUE(Run("actCodeGoBack"));
    EXPECT_EQ(CaretXY(*ed).Y, 1);
    EXPECT_TRUE(Enabled("actCodeGoForward"));
    EXPECT_TRUE(Run("actCodeGoForward"));
    EXPECT_EQ(CaretXY(*ed).Y, 20);
}

TEST_F(EditActionsTest, FindInAToolWindowEditorMarksItsMatchesUntilTheNextClick) {
    Open("d.js", "other text\n");
    // The pane is the parent and owns this editor, which belongs to no document. The search must
    // therefore follow the focus.
    auto* out = new TqxSynEdit(Window->OutputWindow());
    QWidget* pane = Window->OutputWindow();
    DockManager().ShowDockable(pane, true, true);
    if (!pane->layout()) new QVBoxLayout(pane);
    pane->layout()->addWidget(out);
    out->SetText("err one\nerr two\nok\n");
    out->show();
    Focus(out);
    ASSERT_EQ(QApplication::focusWidget(), out);
    ResetSearchSettings();
    bool asked = false;
    // The timer is started before the key press, because the dialog is modal and keyClick does not
    // return until it closes. The callback runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TTextReplaceDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        asked = true;
        d->cmbSearchText->SetText("err");
        d->btnOK->click();
    });
    QTest::keyClick(out, Qt::Key_F, Qt::ControlModifier);
    // Proves that the dialog opened; otherwise the checks for marks would fail without showing
    // why.
    EXPECT_TRUE(asked);
    auto marked = [&](int pos) { return out->Sci(Sci::SCI_INDICATORVALUEAT, kIndicatorHighlightAll, pos) != 0; };
    // "err one" and its line break take 8 bytes, so the second match starts at 8, and "ok" starts
    // at 16 without a mark.
    EXPECT_TRUE(marked(0));
    EXPECT_TRUE(marked(8));
    EXPECT_FALSE(marked(16));
    // Mouse events go to the viewport, as it is the widget that receives them in a scroll area.
    QTest::mouseClick(out->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(marked(0));
    EXPECT_FALSE(marked(8));
    // The search settings are shared by the whole process and would carry "err" into a later test.
    ResetSearchSettings();
}

TEST_F(EditActionsTest, FindInFilesWaitsForItsHookAndStartsWithTheSelectionOrWord) {
    TfmeChild* f = Open("h.js", "alpha beta gamma\n");
    // No handler is installed yet, so both commands are disabled although a document is open.
    EXPECT_FALSE(Enabled("actSearchFindInFiles"));
    EXPECT_FALSE(Enabled("actSearchReplaceInFiles"));
    std::vector<std::pair<std::string, bool>> calls;
    WindowCommandHooks().FindInFiles = [&](const std::string& text, bool replace) { calls.emplace_back(text, replace); };
    // Position 7 is inside "beta", and with nothing selected the whole word is passed on.
    f->Editor()->SetCaretPos(7);
    EXPECT_TRUE(Run("actSearchFindInFiles"));
    f->Editor()->Sci(Sci::SCI_SETSEL, 11, 14);
    // The selection from 11 to 14 is "gam"; it is passed as it stands and not widened to "gamma".
    EXPECT_TRUE(Run("actSearchReplaceInFiles"));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(std::string("beta"), false));
    EXPECT_EQ(calls[1], std::make_pair(std::string("gam"), true));
}

TEST_F(EditActionsTest, SearchKeysReachTheActiveDocument) {
    TfmeChild* f = Open("k.js", "ab ab ab\n");
    TqxSynEdit* ed = f->Editor();
    Focus(ed);
    ResetSearchSettings();
    // Text and Continue are preset so that F3 searches straight away without the dialog.
    SearchSettings().SearchText = "ab";
    SearchSettings().Continue = true;
    ed->SetCaretPos(0);
    QTest::keyClick(ed, Qt::Key_F3);
    QTest::keyClick(ed, Qt::Key_F3);
    // The first press selects the match at 0, the second the one at 3. Shift+F3 then steps back to
    // 0.
    EXPECT_EQ(ed->Sci(Sci::SCI_GETSELECTIONSTART), 3);
    QTest::keyClick(ed, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(ed->Sci(Sci::SCI_GETSELECTIONSTART), 0);
    ResetSearchSettings();
    // A main-window shortcut with the editor focused: Ctrl+Shift+U.
    ed->SetCaretPos(4);
    // Qt ignores the shortcut of a disabled action, so the states must fit the new caret before
    // the key is sent.
    Window->UpdateActions();
    QTest::keyClick(ed, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
    // Position 4 lies in the second "ab", which spans 3 to 5, so that word alone is raised.
    EXPECT_EQ(ed->GetText(), "ab AB ab\n");
}

TEST_F(EditActionsTest, CtrlJRunsSyncEditWithASelectionAndTheTemplateWithout) {
    TfmeChild* f = Open("j.js", "var a = a + a;\n");
    TqxSynEdit* ed = f->Editor();
    Focus(ed);
    // Selects the whole statement without its line break, so the repeated "a" gives sync edit
    // something to link.
    ed->Sci(Sci::SCI_SETSEL, 0, 14);
    Window->UpdateActions();
    EXPECT_TRUE(Window->Action("actSyncroEdit")->isEnabled());
    QTest::keyClick(ed, Qt::Key_J, Qt::ControlModifier);
    EXPECT_TRUE(ed->SyncroEdit().Active());
    // Sends the escape character to leave sync edit before the half of the test that has no
    // selection.
    ed->CommandProcessor(ecChar, "\x1b");
    ed->SetCaretPos(3);
    Window->UpdateActions();
    EXPECT_FALSE(Window->Action("actSyncroEdit")->isEnabled());
    EXPECT_TRUE(Window->Action("actCodeTemp")->isEnabled());
    // The check is just that the key is handled quietly and does not start sync edit; expansion
    // has a test of its own.
    EXPECT_NO_THROW(QTest::keyClick(ed, Qt::Key_J, Qt::ControlModifier));
    EXPECT_FALSE(ed->SyncroEdit().Active());
}

// The editor font chosen in Options is in the settings file; the editors of the next start open
// with it, in every style the highlighter paints.
TEST_F(EditActionsTest, TheChosenEditorFontComesBackAtTheNextStart) {
    // The chosen font must differ from the application's own, or the test would pass without
    // reading the setting.
    const QString current = QFont().family();
    QString chosen;
    for (const QString& f : QFontDatabase::families())
        if (f != current && !QFontDatabase::isPrivateFamily(f)) {
            chosen = f;
            break;
        }
    // With a single family there is nothing to tell apart, so the test is skipped instead of
    // failed.
    if (chosen.isEmpty()) GTEST_SKIP() << "one font family only";
    Window.reset();
    IniWriteString(GetVendorCommonIniFileName(), "Editor", "Font", chosen.toStdString());
    IniWriteString(GetVendorCommonIniFileName(), "Editor", "FontSize", "17");
    // Drops values held in memory, so the next window has to take the font from the settings file.
    ClearIniCache();
    Window.reset(CreateScriptMainWindow());
    Window->resize(900, 700);
    Window->show();
    QApplication::processEvents();
    TfmeChild* f = Open("font.js", "var a = 'text'; // note\n");
    TqxSynEdit* ed = f->Editor();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(ed->EditorFont().family(), chosen);
    EXPECT_EQ(ed->EditorFont().pointSize(), 17);
    // Styles the whole text at once; Scintilla otherwise styles on demand, and the positions below
    // might still have the default style.
    ed->Sci(Sci::SCI_COLOURISE, 0, -1);
    // The positions fall in the keyword "var", in the string 'text' and in the comment, which are
    // styled differently.
    for (int pos : {0, 9, 18}) {
        const int style = int(ed->Sci(Sci::SCI_GETSTYLEAT, pos));
        char name[256] = {};
        // Scintilla writes the family name into the buffer as UTF-8 text; the zeroed array keeps
        // it terminated.
        ed->SendScintilla(Sci::SCI_STYLEGETFONT, (unsigned long)style, name);
        EXPECT_EQ(QString::fromUtf8(name), chosen) << "style " << style;
        EXPECT_EQ(ed->Sci(Sci::SCI_STYLEGETSIZE, style), 17) << "style " << style;
    }
}

TEST_F(EditActionsTest, CtrlJExpandsTheCodeTemplateAtTheCaret) {
    TfmeChild* f = Open("t.js", "log");
    TqxSynEdit* ed = f->Editor();
    // The template file is named after the highlighter's configuration, so the document has to be
    // open before the path can be built. The bar in "console.log(|);" is not part of the expanded
    // text.
    TIsolatedUser::WriteFile(GetUserTemplateFolder(true) + GetCodeTemplateConfigName(ed->Highlighter()) + ".tm",
                             "log|console.log\n=console.log(|);\n");
    Focus(ed);
    ed->SetCaretPos(3);
    Window->UpdateActions();
    EXPECT_TRUE(Run("actCodeTemp"));
    EXPECT_EQ(ed->GetText(), "console.log();") << "Source > Code template";
    // Undo brings "log" back, so the same expansion can be tried again through the key.
    ed->undo();
    ed->SetCaretPos(3);
    Window->UpdateActions();
    QTest::keyClick(ed, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(ed->GetText(), "console.log();") << "Ctrl+J";
    EXPECT_FALSE(ed->SyncroEdit().Active());
}

// The default key map gives each key to one command: a key on two enabled actions runs neither.
TEST_F(EditActionsTest, NoKeyOfTheDefaultKeyMapIsBoundToTwoCommands) {
    std::map<std::string, std::string> owner;
    std::vector<std::string> twice;
    int keys = 0;
    for (TActionList* list : KeyMapActionLists())
        for (TAction* a : list->Actions())
            for (const QKeySequence& key : a->shortcuts()) {
                // An action may have an empty sequence in its list, which would otherwise look
                // like a shared key.
                if (key.isEmpty()) continue;
                ++keys;
                // The portable form does not depend on the language of the system, so equal keys
                // compare equal.
                const std::string text = key.toString(QKeySequence::PortableText).toStdString();
                const std::string name = a->objectName().toStdString();
                // The first action seen keeps the key. A later one is a conflict only under a
                // different name, so the same action name in two lists is accepted.
                auto [it, added] = owner.emplace(text, name);
                if (!added && it->second != name) twice.push_back(text + ": " + it->second + " and " + name);
            }
    // Without this lower bound an empty set of lists would pass the check for duplicates.
    EXPECT_GT(keys, 100) << "the window's lists are registered";
    // The lambda is called on the spot and joins the conflicts, so a failure names all of them at
    // once.
    EXPECT_TRUE(twice.empty()) << [&] {
        std::string all;
        for (const std::string& t : twice) all += t + "\n";
        return all;
    }();
}

// The Options command's status-bar hint is spelled right.
TEST_F(EditActionsTest, TheOptionsCommandsHintNamesTheApplication) {
    TAction* options = Window->Action("actOptions");
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->LongHint(), "Set options of application");
    // The misspelling is searched for in the hints of every registered action, not just in the one
    // checked above.
    for (TActionList* list : KeyMapActionLists())
        for (TAction* a : list->Actions())
            EXPECT_EQ(a->Hint().find("applocation"), std::string::npos) << a->objectName().toStdString();
}

TEST_F(EditActionsTest, EditorCommandsIndentDeleteAndFold) {
    TfmeChild* f = Open("e.js", "function f() {\n  if (a) {\n    b();\n  }\n}\nx();\n");
    TqxSynEdit* ed = f->Editor();
    // Two spaces per level and no tabs make the expected line texts exact.
    ed->SetIndentSize(2);
    ed->SetUseTabs(false);
    // Ends the selection at the very start of the third line, so that line has no selected
    // character.
    ed->Sci(Sci::SCI_SETSEL, 0, int(ed->Sci(Sci::SCI_POSITIONFROMLINE, 2)));
    EXPECT_TRUE(Run("actEditIndent"));
    EXPECT_EQ(ed->GetLineText(0), "  function f() {");
    EXPECT_EQ(ed->GetLineText(1), "    if (a) {");
    EXPECT_EQ(ed->GetLineText(2), "    b();") << "a selection ending at column 1 leaves that line";
    EXPECT_TRUE(Run("actEditUnindent"));
    EXPECT_EQ(ed->GetLineText(0), "function f() {");
    ed->SetCaretPos(int(ed->Sci(Sci::SCI_POSITIONFROMLINE, 5)));
    EXPECT_TRUE(Run("actEditDelLine"));
    EXPECT_EQ(ed->LineCount(), 6);
    EXPECT_EQ(ed->GetLineText(5), "");

    // Fold levels are a result of styling, so the text is styled before they are read.
    ed->Sci(Sci::SCI_COLOURISE, 0, -1);
    if (ed->Sci(Sci::SCI_GETFOLDLEVEL, 0) & Sci::SC_FOLDLEVELHEADERFLAG) {
        EXPECT_TRUE(Run("actFoldLevel2"));
        EXPECT_TRUE(ed->Sci(Sci::SCI_GETFOLDEXPANDED, 0)) << "level 1 stays open";
        EXPECT_FALSE(ed->Sci(Sci::SCI_GETFOLDEXPANDED, 1));
        EXPECT_TRUE(Run("actFoldAll"));
        EXPECT_FALSE(ed->Sci(Sci::SCI_GETFOLDEXPANDED, 0));
        EXPECT_TRUE(Run("actUnfoldAll"));
        EXPECT_TRUE(ed->Sci(Sci::SCI_GETFOLDEXPANDED, 0));
        EXPECT_TRUE(ed->Sci(Sci::SCI_GETFOLDEXPANDED, 1));
    } else {
        ADD_FAILURE() << "the JavaScript highlighter gives no fold levels";
    }
    EXPECT_EQ(Window->Action("actFoldCurr")->shortcut(), QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Minus));
}

// An action that stands for an editor command has the command code as its Tag, so Tag and command
// must agree. The other actions use numbers of their own.
TEST_F(EditActionsTest, EditorCommandActionsCarryTheirCommandsAndOtherActionsTheirOwnNumbers) {
    // Folding everything shares its code with fold level 1, and level 2 is the next number up.
    const std::pair<const char*, int> cases[] = {
        {"actEditIndent", ecBlockIndent},       {"actEditUnindent", ecBlockUnindent},
        {"actEditDelEOW", ecDeleteWord},        {"actEditDelLine", ecDeleteLine},
        {"actEditDelEOL", ecDeleteEOL},         {"actFoldCurr", ecFoldCurrent},
        {"actUnfoldCurr", ecUnFoldCurrent},     {"actFoldAll", ecFoldLevel1},
        {"actUnfoldAll", ecUnfoldAll},          {"actFoldLevel2", ecFoldLevel1 + 1},
        {"actFoldLevel9", ecFoldLevel9},        {"actEditMakeUpper", 100},
        {"actEditSpacesToTabs", 221},           {"actFoldComments", 1},
        {"actHideComments", 2},                 {"actUnFoldComments", 3},
    };
    for (const auto& [name, tag] : cases) {
        TAction* a = Window->Action(name);
        // A wrong name stops the test here, before the missing action's Tag would be read.
        ASSERT_TRUE(a) << name;
        EXPECT_EQ(a->Tag, tag) << name;
    }

    TfmeChild* f = Open("d.js", "alpha beta gamma\nsecond line\nthird\n");
    TqxSynEdit* ed = f->Editor();
    ed->SetCaretPos(6);
    EXPECT_TRUE(Run("actEditDelEOW"));
    // The caret stands before "beta", and the space behind the word goes with it, so a single
    // space remains.
    EXPECT_EQ(ed->GetLineText(0), "alpha gamma");
    EXPECT_TRUE(Run("actEditDelEOL"));
    EXPECT_EQ(ed->GetLineText(0), "alpha ");
    // Deleting to the end of the line keeps the line break; otherwise the second line would have
    // moved up.
    EXPECT_EQ(ed->GetLineText(1), "second line");
}

// A modified document gets a warning and no dialog, since a reload would lose its changes. An
// unmodified one is read again from disk in the chosen encoding.
TEST_F(EditActionsTest, EncodingWarnsOnAModifiedDocumentAndReloadsOnAChoice) {
    // These bytes give the expected word when read as koi8r, which the text check at the end
    // relies on.
    const std::string file = Write("r.txt", "\xf0\xd2\xc9\xd7\xc5\xd4\n");
    auto* f = dynamic_cast<TfmeChild*>(Window->OpenFile(file, true, false, true, "", true, true));
    ASSERT_TRUE(f);
    int dialogs = 0;
    // Replaces the dialog: the encoding is returned through the reference, and true means that the
    // user confirmed.
    EditActionHooks().EncodingDialog = [&](std::string& encoding, const std::string& name, int) {
        ++dialogs;
        EXPECT_EQ(name, file);
        encoding = "koi8r";
        return true;
    };
    f->Editor()->InsertTextAt(0, "x");
    EXPECT_TRUE(Run("actEncoding"));
    EXPECT_EQ(dialogs, 0);
    ASSERT_FALSE(Messages.empty());
    EXPECT_EQ(Messages.back(), "Document is modified. Save changes.");
    // Undo restores the text, and the flag is then cleared explicitly so that the command surely
    // sees an unmodified document.
    f->Editor()->undo();
    f->SetModified(false);
    EXPECT_TRUE(Run("actEncoding"));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(f->Editor()->GetText(), "Привет\n");
    // The choice is stored under the file's full name, so it is known when the file is opened
    // again.
    EXPECT_EQ(IniReadString(GetFilesInfoIniName(), file, "Encoding", ""), "koi8r");
}

TEST_F(EditActionsTest, ReloadKeepsTheTopLine) {
    std::string lines;
    for (int i = 1; i <= 400; ++i) lines += "line " + std::to_string(i) + "\n";
    TfmeChild* f = Open("big.js", lines);
    f->Editor()->Sci(Sci::SCI_SETFIRSTVISIBLELINE, 120);
    EXPECT_TRUE(Run("actFileReload"));
    EXPECT_EQ(f->Editor()->Sci(Sci::SCI_GETFIRSTVISIBLELINE), 120);
}

TEST_F(EditActionsTest, MenusAndToolbarsHoldTheCommands) {
    auto texts = [this](const char* menu) { return MenuTexts(Window->MenuItem(menu)->SubMenu()); };
    const std::vector<std::string> edit = texts("mnuEdit");
    // Compares just the tail of the menu, so entries further up may change without touching this
    // test. The menu must have at least 11 entries.
    EXPECT_EQ(std::vector<std::string>(edit.end() - 11, edit.end()),
              (std::vector<std::string>{"-", "Make Uppercase", "Make Lowercase", "Block Indent", "Block Unindent",
                                        "Delete End Of Word", "Delete Line", "Delete End Of Line", "-",
                                        "Spaces To Tabs...", "Tabs To Spaces..."}));
    EXPECT_EQ(texts("mnuSearch"), (std::vector<std::string>{"&Find...", "&Replace...", "Find next", "Find previous",
                                                            "Find In Files...", "Replace In Files...",
                                                            "Incremental Find"}));
    const std::vector<std::string> source = texts("mnuSource");
    EXPECT_EQ(std::vector<std::string>(source.begin(), source.begin() + 4),
              (std::vector<std::string>{"&Code completion", "Code &template", "Code Templates All...", "-"}));
    const std::vector<std::string> go = texts("mnuGoto");
    // These entries are checked for presence, not for their place in the menu.
    for (const char* item : {"Goto Line...", "Go to Matching Bracket", "Code Navigation", "Goto Bookmark"})
        EXPECT_NE(std::find(go.begin(), go.end(), item), go.end()) << item;
    const std::vector<std::string> view = texts("mnuView");
    EXPECT_NE(std::find(view.begin(), view.end(), "&Params Hint"), view.end());
    EXPECT_NE(std::find(view.begin(), view.end(), "Encoding..."), view.end());
    // The editor's context menu is a separate menu, so its bookmark and folding entries are
    // checked apart from the main menu's.
    const std::vector<std::string> popup = MenuTexts(Window->EditorPopupMenu());
    for (const char* item : {"Goto Bookmark", "Toggle Bookmark", "Goto Next Bookmark", "Clear All Bookmarks", "Folding"})
        EXPECT_NE(std::find(popup.begin(), popup.end(), item), popup.end()) << item;
    EXPECT_EQ(Window->Action("actCodeTemp")->shortcut(), QKeySequence("Ctrl+J"));
    EXPECT_TRUE(Window->Action("actSyncroEdit")->shortcut().isEmpty()) << "Ctrl+J is the template's";
    EXPECT_EQ(Window->Action("actGotoBM7")->shortcut(), QKeySequence("Ctrl+7"));
    EXPECT_EQ(Window->Action("actToggleBM7")->shortcut(), QKeySequence("Ctrl+Shift+7"));
    QToolBar* nav = Window->ToolBar("ToolBarCodeNav");
    ASSERT_TRUE(nav);
    EXPECT_TRUE(nav->actions().contains(Window->Action("actCodeGoBack")));
    QToolBar* html = Window->ToolBar("ToolBarHtml");
    ASSERT_TRUE(html);
    EXPECT_EQ(Window->StylesBox()->parentWidget(), html);
    // Without a document every rule is off.
    for (const char* a : {"actEditMakeUpper", "actSearchFind", "actGoToLine", "actFoldAll", "actEncoding",
                          "actGotoBM1", "actAddCursorUp", "actSyncroEdit"})
        EXPECT_FALSE(Enabled(a)) << a;
}

}  // namespace
}  // namespace orvik::test

namespace orvik::test {
namespace {

TEST_F(EditActionsTest, KeyChordsAndPanelKeysReachTheirActions) {
    TfmeChild* f = Open("w.js", "var w = 1;\n");
    Focus(f->Editor());
    Window->UpdateActions();
    QWidget* output = Window->OutputWindow();
    // Hides the pane first, so that finding it shown later is the work of the key chord.
    DockManager().ShowDockable(output, false, false);
    // Hiding a pane may move the focus, and the chord has to start in the editor.
    Focus(f->Editor());
    QTest::keyClick(f->Editor(), Qt::Key_W, Qt::ControlModifier);
    // The second key of the chord is a plain O. The text check below makes sure it was not also
    // typed into the document.
    QTest::keyClick(f->Editor(), Qt::Key_O);
    QApplication::processEvents();
    EXPECT_TRUE(DockManager().IsShown(output)) << "Ctrl+W, O";
    EXPECT_EQ(f->Editor()->GetText(), "var w = 1;\n");
    QWidget* projects = Window->ProjectsWindow();
    // The pane's state at the start is not fixed, so the test expects the opposite of whatever it
    // finds.
    const bool projectsShown = DockManager().IsShown(projects);
    Focus(f->Editor());
    QTest::keyClick(f->Editor(), Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_NE(DockManager().IsShown(projects), projectsShown) << "Ctrl+Shift+F10";
}

}  // namespace
}  // namespace orvik::test

namespace orvik::test {
namespace {

TEST_F(EditActionsTest, HintsOfTheStatusBarTabsAndEditor) {
    TfmeChild* f = Open("hint.js", "var alpha = 1;\n");
    std::string hint = "old";
    bool canShow = true;
    // While no project is active (or it is closing) nothing changes.
    HintHooks().ProjectActive = [] { return false; };
    Window->HandleShowHint(hint, canShow, Window->StatusBar, QPoint(1, 1));
    EXPECT_EQ(hint, "old");
    HintHooks().ProjectActive = [] { return true; };
    const std::string longText(700, 'x');
    Window->SetStatusText(longText);
    Window->HandleShowHint(hint, canShow, Window->StatusBar, QPoint(1, 1));
    // The hint carries the full status text, which is far longer than the status bar can show at
    // this width.
    EXPECT_EQ(hint, Window->StatusText());
    EXPECT_GT(hint.size(), 500u);
    // The document tab names its file.
    QTabBar* tabs = Window->pc1->tabBar();
    hint.clear();
    canShow = true;
    Window->HandleShowHint(hint, canShow, tabs, tabs->tabRect(0).center());
    // Compares the beginning alone, so more information may follow the file name.
    EXPECT_EQ(hint.substr(0, f->GetFileName().size()), f->GetFileName());
    // Below the end of the text the editor has nothing to tell.
    TqxSynEdit* ed = f->Editor();
    hint = "old";
    canShow = true;
    // The document has one line of text, so a point 5 pixels above the bottom edge is well below
    // it. The answer is to suppress the hint.
    Window->HandleShowHint(hint, canShow, ed->viewport(), QPoint(60, ed->viewport()->height() - 5));
    EXPECT_FALSE(canShow);
}

}  // namespace
}  // namespace orvik::test

namespace orvik::test {
namespace {

// The HTML commands fill the window's own places: the Source menu's "&Html" item, the
// "ToolBarHtml" with the styles box, and a form toolbar on the control bar.
TEST_F(EditActionsTest, TheHtmlCommandsFillTheWindowsPlaces) {
    ASSERT_TRUE(Window);
    TAction* bold = Window->Action("actHtmlBold");
    ASSERT_TRUE(bold) << "the HTML actions are in the window's list";
    // The menu item is looked up by its object name, since its visible text is what users see and
    // may change.
    QAction* htmlItem = nullptr;
    for (QAction* a : Window->findChildren<QAction*>())
        if (a->objectName() == "mnuHtml") htmlItem = a;
    ASSERT_TRUE(htmlItem && htmlItem->menu());
    std::vector<std::string> texts;
    for (QAction* a : htmlItem->menu()->actions()) texts.push_back(a->text().toStdString());
    // Compares visible texts, so an action is found by what the menu shows.
    auto listed = [&](const QString& text) {
        return std::find(texts.begin(), texts.end(), text.toStdString()) != texts.end();
    };
    EXPECT_TRUE(listed(Window->Action("actHtmlLowerTags")->text()));
    EXPECT_TRUE(listed(bold->text()));
    EXPECT_TRUE(listed("Html Form"));
    EXPECT_TRUE(listed("Html Table"));
    EXPECT_FALSE(listed(Window->Action("actEditCut")->text())) << "only the HTML set's own actions";
    // The commands must fill the toolbar the window already has; a second one with the same name
    // would show up in this count.
    EXPECT_EQ(Window->findChildren<QToolBar*>("ToolBarHtml").size(), 1);
    QToolBar* html = Window->ToolBar("ToolBarHtml");
    ASSERT_TRUE(html);
    EXPECT_TRUE(html->actions().contains(bold));
    EXPECT_EQ(Window->StylesBox()->parentWidget(), html);
    QToolBar* forms = Window->findChild<QToolBar*>("ToolBarForm");
    ASSERT_TRUE(forms);
    // Both toolbars having the same parent shows that the form toolbar was placed beside the HTML
    // one.
    EXPECT_EQ(forms->parentWidget(), html->parentWidget()) << "on the control bar";
    EXPECT_TRUE(forms->actions().contains(Window->Action("actFormButton")));
}

}  // namespace
}  // namespace orvik::test
