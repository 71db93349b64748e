// Find in files in the real main window: a search over a folder tree filling its results page,
// opening a match, the replace pass over the documents, bad input, and the dialog as a window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QLineEdit>
#include <QTest>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/search/editor_search.h"
#include "documents/hooks/window_command_hooks.h"
#include "editor/gui/idle/idle_handlers.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "shell/gui/main_window/script_main_window.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "ui/gui/findinfiles/find_in_files_dialog.h"
#include "ui/gui/findinfiles/find_in_files_run.h"
#include "ui/gui/tool_windows/search_results.h"
#include "widgets/controls/history_combo.h"
#include "widgets/trees/string_tree.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/tabs/page_control.h"

namespace orvik::test {
namespace {

// Runs Find in Files and its replace pass in a real script main window, over a tree of files
// written below the test user's temporary folder. Search starts a run and pumps synchronised calls
// and Qt events until it has ended; the tests then read the results page, the open documents and
// the files on disk. Hooks replace the message, question and error boxes: Answers feeds the
// replace question, while Asked and Errors record what came up. The dialog tests script the dialog
// through FindInFilesDialogExec instead. TearDown has to undo the global registrations made in
// SetUp.
class FindInFilesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        DialogHooks().MessageDlg = [](const TMsgDlgRequest&) { return mrOk; };
        // Answers are used up from the front. When none is left the reply is mrNo, so an
        // unexpected question changes no text but still shows in Asked.
        DialogHooks().ConfirmReplace = [this](const std::string&, const QRect&, int) {
            ++Asked;
            if (Answers.empty()) return int(mrNo);
            const int a = Answers.front();
            Answers.erase(Answers.begin());
            return a;
        };
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        InstallFindInFiles();
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Window->resize(900, 700);
        Window->show();
        QApplication::processEvents();
        Root = User.Tmp.Path() + "/tree";
    }
    // The window goes first, while the hooks, language files and file types are still in place.
    // The hooks hold lambdas that capture this fixture, so they must not stay set after it is
    // destroyed.
    void TearDown() override {
        Window.reset();
        WindowCommandHooks().FindInFiles = nullptr;
        FindFileSources() = TFindFileSources();
        FindInFilesDialogExec = nullptr;
        SetErrorBoxHook(nullptr);
        FreeLangsFilesList();
        FreeFileTypes();
        DialogHooks() = TDialogHooks();
        SetDefaultChildFrameClass(nullptr);
        ClearIniCache();
        // Runs whatever is still queued for the main thread, so that no leftover call lands in the
        // next test.
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string full = Root + "/" + name;
        TIsolatedUser::WriteFile(full, text);
        return full;
    }
    // Runs a search over the tree and waits for its end (and its replace pass).
    bool Search(const std::string& text, TSynSearchOptions flags, const std::string& replaceText = "",
                const std::string& mask = "*.js") {
        TFindScope scope{fwDirectory, Root, mask, true};
        // False means either that the run was refused or, further down, that it took over 60
        // seconds, so asserting on the result catches both.
        if (!StartFindInFiles(scope, flags, text, replaceText)) return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // While a run is counted the right-hand side is not evaluated. Once the count is zero,
        // CheckSynchronize runs the calls still queued and keeps the loop going until it reports
        // none.
        while (RunningFindInFiles() > 0 || CheckSynchronize()) {
            if (std::chrono::steady_clock::now() > end) return false;
            CheckSynchronize(5);
            QApplication::processEvents();
        }
        // Handles the events posted by the last synchronised calls before a test looks at the
        // widgets.
        QApplication::processEvents();
        return true;
    }
    // Null if the results form does not exist or has no pages, which lets a test assert on the
    // page before using it.
    TSearchResultsTab* LastPage() {
        TSearchResultsForm* f = SearchResultsForm;
        return f && f->PageCount() ? f->Page(f->PageCount() - 1) : nullptr;
    }
    // The tab is looked up by its page widget, so the page must belong to the current results
    // form, and that form must exist.
    std::string Caption(TSearchResultsTab* page) {
        return SearchResultsForm->pc1->tabText(SearchResultsForm->pc1->indexOf(page)).toStdString();
    }
    // Null both when no document is open for the file and when the child found is not a TfmeChild.
    TfmeChild* Doc(const std::string& file) { return dynamic_cast<TfmeChild*>(Window->FindChildByFileName(file)); }

    // Members are destroyed in reverse order, so the user environment, whose temporary folder
    // holds Root, outlives the window and the scoped user.
    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    std::string Root;
    std::vector<std::string> Errors;
    std::vector<int> Answers;
    int Asked = 0;
};

TEST_F(FindInFilesWindowTest, ASearchFillsItsPageAndOpensAMatch) {
    // Before "foo" stand 3 + 41 + 1 = 45 characters, so the match is at offset 45, which is column
    // 46 counted from one. The 300 trailing characters bring the line to 371, long enough for its
    // display to be cut.
    const std::string longLine = "// " + std::string(41, '-') + " foo at column 45 and more " + std::string(300, '=');
    std::vector<std::string> files;
    for (int i = 0; i < 10; ++i) {
        std::string text = "nothing here\n";
        if (i == 2) text = "var foo = 1;\n";
        if (i == 5) text = "x\n" + longLine + "\n";
        if (i == 8) text = "  a.foo();\n";
        files.push_back(Write("f" + std::to_string(i) + ".js", text));
    }
    ASSERT_TRUE(Search("foo", 0));
    TSearchResultsTab* page = LastPage();
    ASSERT_TRUE(page);
    // The caption counts files with a match against files searched: f2, f5 and f8 out of ten.
    EXPECT_EQ(Caption(page), "foo (3:10)");
    EXPECT_FALSE(page->Running);
    std::vector<TFindScope> unused;
    std::vector<std::string> listed;
    ASSERT_TRUE(CollectFindFiles({fwDirectory, Root, "*.js", true}, listed));
    // The order of a directory listing is not known beforehand, so the expected order is derived
    // from the collector itself: its list read backwards, keeping just the three files that match.
    std::vector<std::string> expectedOrder;
    for (auto it = listed.rbegin(); it != listed.rend(); ++it)
        if (*it == files[2] || *it == files[5] || *it == files[8]) expectedOrder.push_back(*it);
    std::vector<std::string> shown;
    for (const auto& node : page->Tree->Root()->Children) shown.push_back(node->Data.Name);
    EXPECT_EQ(shown, expectedOrder) << "the last listed first";
    // Keys, and displays from the 30th character for a column past 30.
    TPropTreeNode* longFile = nullptr;
    for (const auto& node : page->Tree->Root()->Children)
        if (node->Data.Name == files[5]) longFile = node.get();
    ASSERT_TRUE(longFile);
    ASSERT_EQ(longFile->Children.size(), 1u);
    // A match's key is the file name, the byte 1, then line and column. The literal is split
    // because the digit 2 would otherwise be read as part of the hex escape.
    EXPECT_EQ(longFile->Children[0]->Data.Value, files[5] + "\x01" "2:46");
    // Offset 29 is the 30th character, and the display is limited to 200 characters from there.
    EXPECT_EQ(longFile->Children[0]->Data.Name, "2:46    " + longLine.substr(29, 200));

    // A double-click on a match opens the file at the match.
    TPropTreeNode* first = nullptr;
    for (const auto& node : page->Tree->Root()->Children)
        if (node->Data.Name == files[8]) first = node->Children[0].get();
    ASSERT_TRUE(first);
    // tvDblClick is given the page and not the node, so the match to open has to be the focused
    // one.
    page->Tree->SetFocusedNode(first);
    SearchResultsForm->tvDblClick(page);
    TfmeChild* doc = Doc(files[8]);
    ASSERT_TRUE(doc);
    EXPECT_EQ(CaretXY(*doc->Editor()).Y, 1);
    // Two spaces and "a." come before "foo", which puts it at column 5.
    EXPECT_EQ(CaretXY(*doc->Editor()).X, 5);
    EXPECT_TRUE(Errors.empty());
}

TEST_F(FindInFilesWindowTest, BadInputAndModifiedDocuments) {
    const std::string a = Write("a.js", "foo\n");
    // The explicit length of 11 keeps the text after the zero byte, where a plain literal would
    // end. The file also holds a byte that is not valid UTF-8, and its match must still be found.
    Write("b.js", std::string("nul\0 foo \xff\n", 11));
    // A malformed pattern: the error before any file is read, and no page.
    EXPECT_FALSE(StartFindInFiles({fwDirectory, Root, "*.js", true}, ssoRegExpr, "foo(", ""));
    ASSERT_EQ(Errors.size(), 1u);
    // Null shows that a refused search does not even create the results form.
    EXPECT_EQ(SearchResultsForm, nullptr);
    // No files: the error and no page.
    Errors.clear();
    EXPECT_FALSE(StartFindInFiles({fwDirectory, Root, "*.none", true}, 0, "foo", ""));
    EXPECT_EQ(Errors, std::vector<std::string>{"No files found"});
    EXPECT_EQ(SearchResultsForm, nullptr);

    // An open document with unsaved changes is searched as the user sees it.
    auto* doc = dynamic_cast<TfmeChild*>(Window->OpenFile(a, true, false, true, "", true, true));
    ASSERT_TRUE(doc);
    ReplaceAllEditorText(*doc->Editor(), "\n\n   foo\n", true);
    ASSERT_TRUE(doc->GetModified());
    ASSERT_TRUE(Search("foo", 0));
    TSearchResultsTab* page = LastPage();
    ASSERT_TRUE(page);
    // Both files count as matching, which also ensures that the loop below meets the node of a.js.
    EXPECT_EQ(Caption(page), "foo (2:2)");
    for (const auto& node : page->Tree->Root()->Children)
        if (node->Data.Name == a) {
            EXPECT_EQ(node->Children[0]->Data.Value, a + "\x01" "3:4");
        }
}

TEST_F(FindInFilesWindowTest, ReplacePassAsksPerMatchAndLeavesDocumentsOpen) {
    const std::string a = Write("a.js", "foo 1\nfoo 2\n");
    const std::string b = Write("b.js", "foo 3\n");
    const std::string c = Write("c.js", "foo 4\n");
    // "Yes to All" at the first question: everything else without questions.
    Answers = {mrYesToAll};
    ASSERT_TRUE(Search("foo", ssoReplace, "bar"));
    // There are four matches in three files, so a single question means that the answer carried
    // over from one document to the next.
    EXPECT_EQ(Asked, 1);
    for (const std::string& f : {a, b, c}) {
        TfmeChild* d = Doc(f);
        ASSERT_TRUE(d) << f;
        EXPECT_EQ(d->Editor()->GetText().find("foo"), std::string::npos) << f;
        EXPECT_TRUE(d->GetModified()) << "changed documents stay open and unsaved";
    }
    EXPECT_EQ(TIsolatedUser::ReadFile(a), "foo 1\nfoo 2\n") << "nothing saved";
    // One undo reverts the document's replacements.
    Doc(a)->Editor()->undo();
    // Both replacements in a.js must go back with the single undo above.
    EXPECT_EQ(Doc(a)->Editor()->GetText(), "foo 1\nfoo 2\n");
    // The editor's own prompt is back.
    ASSERT_TRUE(Doc(a)->Editor()->OnReplaceText);
    Answers = {mrNo};
    Asked = 0;
    // The pass was answered with "Yes to All". Had that answer stuck to the editor, this call
    // would not ask; it must ask once and return 1 for mrNo.
    EXPECT_EQ(Doc(a)->Editor()->OnReplaceText("foo", "bar", 1, 1), 1);
    EXPECT_EQ(Asked, 1);
}

TEST_F(FindInFilesWindowTest, CancelEndsThePassAndUntouchedDocumentsClose) {
    const std::string a = Write("a.js", "foo 1\n");
    const std::string b = Write("b.js", "foo 2\n");
    const std::string c = Write("c.js", "foo 3\n");
    std::vector<std::string> listed;
    ASSERT_TRUE(CollectFindFiles({fwDirectory, Root, "*.js", true}, listed));
    // Skip everything in the first file of the pass, then cancel in the second.
    Answers = {mrNo, mrCancel};
    ASSERT_TRUE(Search("foo", ssoReplace, ""));
    // Each file has one match, so mrNo finishes the first file and mrCancel falls in the second. A
    // third question would mean that the pass went on after Cancel.
    EXPECT_EQ(Asked, 2);
    // All three documents are expected to be closed, so these checks hold whichever order the pass
    // takes the files in.
    EXPECT_EQ(Doc(listed[0]), nullptr) << "opened for the pass, all skipped: closed again";
    EXPECT_EQ(Doc(listed[1]), nullptr) << "cancelled before any change: closed again too";
    EXPECT_EQ(Doc(listed[2]), nullptr) << "after Cancel the pass ends";
    EXPECT_EQ(Window->GetChildCount(), 0);

    // An empty replacement deletes what the user confirms.
    Answers = {mrYes};
    Asked = 0;
    // The earlier files still contain "foo" and would use up the single mrYes before d.js gets its
    // question.
    for (const std::string& f : {a, b, c}) std::filesystem::remove(f);
    const std::string d = Write("d.js", "keep foo keep\n");
    ASSERT_TRUE(Search("foo", ssoReplace, ""));
    ASSERT_TRUE(Doc(d));
    // Both spaces around the deleted word stay. It also shows that an empty replacement text still
    // runs as a replace, not as a plain search.
    EXPECT_EQ(Doc(d)->Editor()->GetText(), "keep  keep\n");
}

// Replace in Files over a tree with a binary file, a read-only file and text files in three
// encodings: after Save All every file holds exactly its old bytes with the replacements made;
// the binary file is listed once and never opened, the read-only file is listed with the reason
// and counted apart.
TEST_F(FindInFilesWindowTest, ReplaceAndSaveAllChangeNoByteBeyondTheReplacements) {
    auto utf16le = [](const std::u16string& text) {
        std::string out = "\xFF\xFE";
        for (char16_t c : text) {
            out += char(c & 0xFF);
            out += char(c >> 8);
        }
        return out;
    };
    // The length of 21 keeps the zero bytes, including the last one. The literal is split after
    // \x7F because E is a hex digit and would be taken into the escape. "foo" occurs twice, so a
    // note per match would show up as two.
    const std::string binary = std::string("\x7F" "ELF\0\0\0\x01 foo \0\0 foo\n\0", 21);
    struct File {
        const char* name;
        std::string before;
        std::string after;  // after Replace "foo" with "bar" and Save All
    };
    // Where both texts are equal the file must stay untouched: the binary file, the read-only one
    // and the one without a match. The other three mix encodings and line ends, each with two
    // matches.
    const std::vector<File> table = {
        {"app.bin.js", binary, binary},
        {"locked.js", "var foo = 1;\n", "var foo = 1;\n"},
        // (Saving applies the editor's own rules, a final line break among them: the texts end with one.)
        {"utf8.js", "// caf\xC3\xA9 foo\nfoo();\n", "// caf\xC3\xA9 bar\nbar();\n"},
        {"latin1.js", "// caf\xE9 foo\r\nvar foo;\r\n", "// caf\xE9 bar\r\nvar bar;\r\n"},
        {"utf16.js", utf16le(u"// caf\u00E9 foo\r\nfoo();\r\n"), utf16le(u"// caf\u00E9 bar\r\nbar();\r\n")},
        {"none.js", "nothing here\n", "nothing here\n"},
    };
    for (const File& f : table) Write(f.name, f.before);
    const std::string locked = Root + "/locked.js";
    // Done after the files are written, since the mode takes away the right to write this one.
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    Answers = {mrYesToAll};
    ASSERT_TRUE(Search("foo", ssoReplace, "bar"));
    // One answer covers the six replacements in the three text files; the binary and the read-only
    // file must not raise questions of their own.
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(Doc(Root + "/app.bin.js"), nullptr) << "a binary file is never opened for replacing";
    EXPECT_EQ(Doc(locked), nullptr) << "a read-only file is not opened for nothing";
    // The pass leaves its changes in the editors, so they have to be saved before the bytes on
    // disk can be compared.
    ASSERT_TRUE(Window->SaveAllChildren(true));
    for (const File& f : table) EXPECT_EQ(TIsolatedUser::ReadFile(Root + "/" + f.name), f.after) << f.name;

    TSearchResultsTab* page = LastPage();
    ASSERT_TRUE(page);
    // Five files have a match and none.js makes six searched. The single "not changed" is the
    // read-only file; the binary one is not included in that count.
    EXPECT_EQ(Caption(page), "foo (5:6) 1 not changed");
    int binaryNotes = 0;
    std::vector<std::string> lockedNotes;
    for (const auto& node : page->Tree->Root()->Children)
        for (const auto& child : node->Children) {
            if (child->Data.Name == "binary file skipped") {
                ++binaryNotes;
                EXPECT_EQ(node->Data.Name, Root + "/app.bin.js");
            }
            // A match carries a key in Value, while a note has none, so the empty Value picks out
            // the notes below the read-only file.
            if (node->Data.Name == locked && child->Data.Value.empty()) lockedNotes.push_back(child->Data.Name);
        }
    EXPECT_EQ(binaryNotes, 1) << "said once";
    EXPECT_EQ(lockedNotes, std::vector<std::string>{"read-only file: not changed"});
    EXPECT_TRUE(Errors.empty());
    ::chmod(locked.c_str(), 0644);
}

TEST_F(FindInFilesWindowTest, TheDialogAsAWindow) {
    const std::string ini = GetUserIniFileName();
    {
        // These are the settings that the first dialog has to show. The inner block lets go of the
        // ini file before any dialog opens.
        IPtr<IFPThreadIniFileUTF8> f = GetCachedIniFile(ini, 300);
        f->WriteBool("FindInFiles", "Case", true);
        f->WriteInteger("FindInFiles", "Where", 2);
        f->WriteString("FindInFiles", "Dir", Root);
        f->WriteString("FindInFiles", "FileMask", "*.html");
    }
    Write("p.html", "<p>foo</p>\n");
    int shown = 0;
    // Takes the place of the modal loop: the dialog is shown, worked and closed from here, and its
    // result is returned to the caller. The counter selects the script, as each opening checks
    // what the one before it left behind.
    FindInFilesDialogExec = [&](TFindInFilesDlg& dlg) {
        ++shown;
        dlg.show();
        QApplication::processEvents();
        if (shown == 1) {
            EXPECT_TRUE(dlg.chkCase->isChecked());
            EXPECT_EQ(dlg.Where(), 2);
            EXPECT_TRUE(dlg.cmbDir->isEnabled());
            EXPECT_EQ(dlg.cmbDir->Text(), Root);
            EXPECT_EQ(dlg.cmbFileMask->Text(), "*.html");
            EXPECT_EQ(dlg.cmbFileMask->HistoryItems(), (std::vector<std::string>{"*.js;", "*.html;*.htm"}));
            EXPECT_EQ(dlg.windowTitle().toStdString(), "Find in Files");
            EXPECT_FALSE(dlg.cmbReplaceText->isEnabled());
            dlg.chkReplace->click();
            EXPECT_EQ(dlg.windowTitle().toStdString(), "Replace in Files");
            EXPECT_EQ(dlg.OKButton->text().toStdString(), "Replace");
            EXPECT_TRUE(dlg.cmbReplaceText->isEnabled());
            // Switched off again, so OK starts a plain search. The replacement text set below must
            // still reach the history that the second dialog checks.
            dlg.chkReplace->click();
            // The opposite of the seeded value, so the second dialog can tell a saved setting from
            // the original one.
            dlg.chkCase->setChecked(false);
            dlg.cmbReplaceText->SetText("bar");
            dlg.OKButton->click();
        } else if (shown == 2) {
            EXPECT_FALSE(dlg.chkCase->isChecked()) << "saved by OK";
            EXPECT_EQ(dlg.cmbSearchText->HistoryItems(), std::vector<std::string>{"foo"}) << "the history carries over";
            EXPECT_EQ(dlg.cmbReplaceText->HistoryItems(), std::vector<std::string>{"bar"});
            EXPECT_EQ(dlg.cmbSearchText->Text(), "other");
            // This tick and the change of place below are made only to be thrown away: after
            // Cancel the third dialog must show the values saved by the first OK.
            dlg.chkCase->setChecked(true);
            dlg.rbWhere[0]->setChecked(true);
            EXPECT_FALSE(dlg.cmbDir->isEnabled());
            // The position is kept apart from the search settings, in the section "FindInFilesDlg"
            // checked at the end of the test.
            dlg.move(40, 50);
            dlg.CancelButton->click();
        } else {
            EXPECT_FALSE(dlg.chkCase->isChecked()) << "Cancel saves no setting";
            EXPECT_EQ(dlg.Where(), 2);
            dlg.CancelButton->click();
        }
        return dlg.result();
    };
    Window->UpdateActions();
    ASSERT_TRUE(WindowCommandHooks().FindInFiles);
    WindowCommandHooks().FindInFiles("foo", false);
    // The dialog started this run, not Search, so the waiting is done here. On a timeout the loop
    // simply ends and the checks after it decide.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (RunningFindInFiles() > 0 && std::chrono::steady_clock::now() < end) {
        CheckSynchronize(5);
        QApplication::processEvents();
    }
    ASSERT_TRUE(LastPage());
    EXPECT_EQ(LastPage()->SearchText, "foo");
    // The first run must be over by now. The text passed here has to appear in the dialog's search
    // box, ahead of the history.
    WindowCommandHooks().FindInFiles("other", false);
    WindowCommandHooks().FindInFiles("", false);
    EXPECT_EQ(shown, 3);
    IPtr<IFPThreadIniFileUTF8> f = GetCachedIniFile(ini, 300);
    EXPECT_TRUE(f->SectionExists("FindInFilesDlg")) << "the placement is kept";
}

// With no document open, Ctrl+Shift+F and Ctrl+Shift+R open the dialog: a project's files, else
// the last folder. The dialog opens at a size its controls fit, and completing the Directory box
// does not replace what was typed.
TEST_F(FindInFilesWindowTest, FindAndReplaceInFilesWorkWithNoDocument) {
    Write("a.js", "var foo = 1;\n");
    const std::string other = User.Tmp.Path() + "/other";
    {
        IPtr<IFPThreadIniFileUTF8> f = GetCachedIniFile(GetUserIniFileName(), 300);
        f->WriteString("FindInFiles", "Dir", Root);
        // This longer folder begins with Root, so it is a completion candidate while Root is being
        // typed.
        f->WriteString("FindInFiles", "Dirs", "\"" + Root + "/longer/folder\"");
    }
    int shown = 0;
    std::vector<int> where;
    std::vector<std::string> dirs;
    FindInFilesDialogExec = [&](TFindInFilesDlg& dlg) {
        ++shown;
        dlg.show();
        QApplication::processEvents();
        where.push_back(dlg.Where());
        // Recorded before the script changes the box, so the list holds what each opening offered
        // by itself.
        dirs.push_back(dlg.cmbDir->Text());
        // Every control gets at least the room it asks for.
        for (QWidget* w : std::initializer_list<QWidget*>{dlg.rbWhere[0], dlg.rbWhere[1], dlg.rbWhere[2], dlg.chkCase,
                                                          dlg.chkWholeWord, dlg.chkRegExpr, dlg.chkSubDirs})
            EXPECT_GE(w->width(), w->sizeHint().width()) << w->metaObject()->className();
        for (QWidget* w : std::initializer_list<QWidget*>{dlg.cmbSearchText, dlg.cmbReplaceText, dlg.cmbDir,
                                                          dlg.cmbFileMask})
            EXPECT_GE(w->height(), w->minimumSizeHint().height());
        if (shown == 1) {
            dlg.cmbSearchText->SetText("foo");
            // Typed, not picked: the history's longer folder is offered but not taken.
            dlg.cmbDir->SetText("");
            dlg.cmbDir->setFocus();
            // Real key presses are needed here, because setting the text directly would bypass the
            // completion being checked.
            QTest::keyClicks(dlg.cmbDir->lineEdit(), QString::fromStdString(Root));
            QApplication::processEvents();
            EXPECT_EQ(dlg.cmbDir->Text(), Root);
            dlg.OKButton->click();
        } else {
            dlg.CancelButton->click();
        }
        return dlg.result();
    };
    EXPECT_EQ(Window->GetChildCount(), 0);
    SetActiveProject(nullptr);
    // A window's shortcuts react only while it is active, so it is activated and the events are
    // handled before the keys are sent.
    Window->activateWindow();
    QApplication::processEvents();
    // Brings the actions up to date with the current state first, since Qt does not fire the
    // shortcut of a disabled action.
    Window->UpdateActions();
    QTest::keyClick(Window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(shown, 1) << "Ctrl+Shift+F with no document";
    EXPECT_EQ(where[0], int(fwDirectory)) << "no open files to search";
    EXPECT_EQ(dirs[0], Root) << "the last folder";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (RunningFindInFiles() > 0 && std::chrono::steady_clock::now() < end) {
        CheckSynchronize(5);
        QApplication::processEvents();
    }
    ASSERT_TRUE(LastPage());
    EXPECT_EQ(Caption(LastPage()), "foo (1:1)");
    EXPECT_TRUE(Errors.empty());

    // A project and no remembered folder: its files, its folder.
    {
        IPtr<IFPThreadIniFileUTF8> f = GetCachedIniFile(GetUserIniFileName(), 300);
        f->WriteString("FindInFiles", "Dir", "");
        f->WriteInteger("FindInFiles", "Where", 1);
    }
    auto project = std::make_shared<TProjectBase>();
    // The root is given with a trailing slash and the dialog is expected to show it without one.
    // The folder is not created by this test; the second dialog is cancelled, so nothing is
    // searched there.
    project->SetRootDir(other + "/");
    SetActiveProject(project);
    Window->activateWindow();
    QApplication::processEvents();
    Window->UpdateActions();
    QTest::keyClick(Window.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    // The key press returns only after the scripted dialog has closed, so the project is no longer
    // needed and is taken out of the global state.
    SetActiveProject(nullptr);
    // The shortcut's modifiers stay marked as held until a plain release.
    QTest::keyRelease(Window.get(), Qt::Key_Shift, Qt::NoModifier);
    ASSERT_EQ(shown, 2) << "Ctrl+Shift+R with no document";
    EXPECT_EQ(where[1], int(fwProject));
    EXPECT_EQ(dirs[1], other);
}

}  // namespace
}  // namespace orvik::test
