// The search results window docked in the real main window: pages filled by a worker thread,
// captions with progress, stopping and closing, opening a match, copying, and the arrangement file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QTabBar>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <functional>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/hooks/window_command_hooks.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "shell/gui/docking/dock_manager.h"
#include "shell/gui/main_window/script_main_window.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "ui/gui/tool_windows/search_results.h"
#include "widgets/actions/action_list.h"
#include "widgets/trees/string_tree.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/tabs/page_control.h"

namespace orvik::test {
namespace {

// Plays the find-in-files worker: every call to the window goes through Synchronize.
class TPlayedSearch : public TThread {
public:
    // Set before Start, because Execute calls it without checking for an empty function. It gets
    // the thread itself so that the body can reach Sync.
    std::function<void(TPlayedSearch&)> Body;
    // Makes the thread's Synchronize available to the body. Callables passed here may capture a
    // test's locals by reference, since Play does not return before the thread has ended.
    void Sync(const std::function<void()>& f) { Synchronize([f] { f(); }); }

protected:
    void Execute() override { Body(*this); }
};

// Runs each test against a real main window with its own temporary user folders. The search form
// is a global that belongs to the window's lifetime, so tests get it through GetSearchResultsForm
// or the view command and do not free it.
class SearchResultsTest : public ::testing::Test {
protected:
    // The code model, the language file list and the default frame class are in place before the
    // window is made, because opening a match later creates a text frame through them.
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        // Message dialogs are answered in code, so no modal box can hold up the test.
        DialogHooks().MessageDlg = [](const TMsgDlgRequest&) { return mrOk; };
        MakeWindow();
    }
    // Kept apart from SetUp so that a test can destroy the window and build a second one over the
    // same user folders. The ASSERT here leaves this helper only; the calling test goes on.
    void MakeWindow() {
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Window->resize(900, 700);
        Window->show();
        QApplication::processEvents();
    }
    // The window goes first, while the lists, hooks and settings it was built on still exist. The
    // process-wide state is then put back for the next test.
    void TearDown() override {
        Window.reset();
        // A test may have left a lambda here that refers to its own local vector, which is gone by
        // now.
        WindowCommandHooks().FindInFiles = nullptr;
        FreeLangsFilesList();
        FreeFileTypes();
        DialogHooks() = TDialogHooks();
        SetDefaultChildFrameClass(nullptr);
        ClearIniCache();
        // Runs calls still queued for the main thread, so that none is left to run during a later
        // test.
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    // Puts the file in "docs" under the temporary folder and returns its full path, the form in
    // which the tests build node names and keys.
    std::string Write(const std::string& name, const std::string& text) {
        std::string full = User.Tmp.Path() + "/docs/" + name;
        TIsolatedUser::WriteFile(full, text);
        return full;
    }
    // Runs Body on a worker, serving the main thread until it ends.
    void Play(std::function<void(TPlayedSearch&)> body) {
        TPlayedSearch t;
        t.Body = std::move(body);
        t.Start();
        // The worker's Sync calls are carried out by CheckSynchronize on this thread, so a plain
        // wait here would leave the worker waiting too. Qt's events are served in the same loop,
        // which lets the window's own posted work run between two worker calls.
        while (!t.Finished()) {
            CheckSynchronize(5);
            QApplication::processEvents();
        }
        t.WaitForNoThrow();
    }
    // Reads the tab text through the global form, so that form must exist and still own the page.
    std::string Caption(TSearchResultsTab* page) {
        TSearchResultsForm* f = SearchResultsForm;
        return f->pc1->tabText(f->pc1->indexOf(page)).toStdString();
    }

    // Members are destroyed in reverse order, so the user folders outlive the window even if
    // TearDown were cut short.
    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
};

TEST_F(SearchResultsTest, APageFillsFromTheWorkerWithItsProgress) {
    EXPECT_EQ(SearchResultsForm, nullptr) << "made on first use";
    TSearchResultsForm* form = GetSearchResultsForm(true);
    ASSERT_TRUE(form);
    EXPECT_TRUE(DockManager().IsDocked(form));
    // Assigned inside the worker's first call. Being a QPointer it turns null if the page is
    // deleted, so the check after Play also shows that the page outlived its search.
    QPointer<TSearchResultsTab> page;
    std::vector<std::string> seen;
    // foo over 10 files, matches in files 2, 5 and 9.
    Play([&](TPlayedSearch& t) {
        // Adding the page and marking it started happen in one call, so no event is served between
        // the two.
        t.Sync([&] {
            page = form->AddSearchPage("foo", true);
            form->SearchStarted(page);
        });
        for (int i = 1; i <= 10; ++i) {
            // The counter is captured by copy and the rest by reference: page, seen and form live
            // in the test's frame, while i belongs to the worker's loop.
            t.Sync([&, i] {
                // File 4 of 10 gives "40%", and the same i is passed on as the number of files
                // searched.
                const std::string percent = std::to_string(i * 10) + "%";
                form->SetSearchProgress(page, percent, i);
                if (i == 2 || i == 5 || i == 9) {
                    TSearchNode node = form->AddFileNode(page, "/d/f" + std::to_string(i) + ".js");
                    // The key is the file name, a byte of value 1, then line:column. The literal
                    // is split after \x01 because a hex escape takes in all hex digits that follow
                    // it, so "\x011:3" would be read as a different character.
                    form->AddMatchNode(page, node, "1:3    a foo", "/d/f" + std::to_string(i) + ".js\x01" "1:3");
                }
                if (i == 4) seen.push_back(Caption(page));
                if (i == 4) {
                    // Enabled states are read right after an explicit update, so the check does
                    // not depend on when the window would refresh them by itself.
                    form->UpdateActions();
                    seen.push_back(form->actSearchStop->isEnabled() ? "stop on" : "stop off");
                    seen.push_back(form->actCloseTab->isEnabled() ? "close on" : "close off");
                }
            });
        }
        // The flag says whether the search was stopped, and 10 is the final number of files
        // searched.
        t.Sync([&] { form->SearchFinished(page, false, 10); });
    });
    ASSERT_TRUE(page);
    // At file 4 only file 2 has matched, hence 1:4. A running page can be stopped but not closed
    // through the action.
    EXPECT_EQ(seen, (std::vector<std::string>{"40% foo (1:4)", "stop on", "close off"}));
    // The caption counts files with matches against files searched: 2, 5 and 9 make three out of
    // ten. The percentage is dropped when the search ends normally.
    EXPECT_EQ(Caption(page), "foo (3:10)");
    form->UpdateActions();
    EXPECT_FALSE(form->actSearchStop->isEnabled());
    EXPECT_TRUE(form->actCloseTab->isEnabled());
    EXPECT_TRUE(form->pc1->tabIcon(form->pc1->indexOf(page)).isNull()) << "no busy image at the end";
    // The file node was never expanded by the test, so the page opened it by itself.
    EXPECT_TRUE(page->Tree->IsExpanded(page->Tree->Root()->Children[0].get()));
}

// Follows two pages to their end. The first is stopped by its tab's close button and the second by
// the stop action; calls made for the closed page must then leave a third page unchanged.
TEST_F(SearchResultsTest, StopCloseAndClosedPages) {
    TSearchResultsForm* form = GetSearchResultsForm(true);
    TSearchResultsTab* page = form->AddSearchPage("bar", true);
    form->SearchStarted(page);
    EXPECT_FALSE(form->pc1->tabIcon(form->pc1->indexOf(page)).isNull()) << "the busy image";
    form->SetSearchProgress(page, "30%", 3);
    // A second owner of the shared state, so the stop flag could still be read if the page itself
    // were deleted.
    std::shared_ptr<TSearchPageState> state = page->State;
    // Closing a running page's tab stops it and keeps the page.
    form->pc1CloseTabClicked(page);
    EXPECT_TRUE(form->IsPage(page));
    // Closing a running page only sets this flag. The page has to stay until SearchFinished,
    // because the worker may still report to it.
    EXPECT_TRUE(state->StopRequested.load());
    EXPECT_TRUE(form->IsSearchStopped(page));
    form->SearchFinished(page, true, 3);
    // No file node was added, so the caption shows 0 files with matches out of 3 searched.
    EXPECT_EQ(Caption(page), "30% bar (0:3)") << "a stopped search keeps its last progress";
    form->UpdateActions();
    // The same page can be closed now because SearchFinished has ended its running state.
    EXPECT_TRUE(form->actCloseTab->Execute());
    EXPECT_FALSE(form->IsPage(page));
    EXPECT_EQ(form->PageCount(), 0);

    // Stop on a running page through the action; operations for a closed page do nothing.
    QPointer<TSearchResultsTab> running = form->AddSearchPage("baz", true);
    form->UpdateActions();
    // SearchStarted was not called for this page: adding it as running is enough to enable the
    // stop action.
    EXPECT_TRUE(form->actSearchStop->Execute());
    EXPECT_TRUE(running->StopRequested());
    // Without this call the next line would merely ask for a stop again, as with the first page,
    // and the page would remain.
    form->SearchFinished(running, true, 0);
    form->pc1CloseTabClicked(running);
    EXPECT_TRUE(running.isNull());
    // Added before the calls for the closed page, so that a form that fell back to some other page
    // would change this one's counts or caption.
    TSearchResultsTab* later = form->AddSearchPage("later", false);
    // The QPointer is already null here, so the form's methods below receive a null page.
    TSearchResultsTab* gone = running.data();
    EXPECT_EQ(form->AddFileNode(gone, "/d/x"), nullptr);
    form->SetSearchProgress(gone, "50%", 5);
    form->StopSearch(gone);
    EXPECT_FALSE(form->IsSearchStopped(gone));
    EXPECT_FALSE(later->StopRequested());
    EXPECT_EQ(later->FileCount, 0);
    EXPECT_EQ(Caption(later), "later (0:0)");
}

// Takes a double-click through each kind of target: a file node, a match whose file is missing, a
// match that opens, broken keys, and the empty part of the tab bar.
TEST_F(SearchResultsTest, DoubleClicksOpenMatchesAndStartSearches) {
    // In the second line two blanks and "var " take columns 1 to 6, so foo starts at column 7. The
    // key below and the caret check depend on this text.
    const std::string file = Write("m.js", "line one\n  var foo = 1;\n");
    TSearchResultsForm* form = GetSearchResultsForm(true);
    TSearchResultsTab* page = form->AddSearchPage("foo", false);
    TSearchNode node = form->AddFileNode(page, file);
    form->AddMatchNode(page, node, "2:7    var foo = 1;", file + "\x01" "2:7");
    TSearchNode missing = form->AddFileNode(page, "/nowhere/x.js");
    form->AddMatchNode(page, missing, "1:1    x", "/nowhere/x.js\x01" "1:1");
    form->SearchFinished(page, false, 2);
    // The form has to be shown and laid out, because the mouse click at the end is aimed by the
    // tab bar's real width.
    ShowDockableWindow(form, true, false);
    QApplication::processEvents();

    // A file node does nothing.
    page->Tree->SetFocusedNode(node);
    // The handler gets the page and works on its tree's focused node, so the focus is set before
    // each call.
    form->tvDblClick(page);
    EXPECT_EQ(Window->ActiveChild(), nullptr);
    // A key naming a missing file does nothing.
    page->Tree->SetFocusedNode(missing->Children[0].get());
    form->tvDblClick(page);
    EXPECT_EQ(Window->ActiveChild(), nullptr);
    // A match opens the file at its line and column.
    page->Tree->SetFocusedNode(node->Children[0].get());
    ASSERT_TRUE(page->Tree->OnDblClick);
    // Goes through the handler attached to the tree instead of calling the form, which also proves
    // that the page has wired its tree.
    page->Tree->OnDblClick(node->Children[0].get());
    QApplication::processEvents();
    auto* frame = dynamic_cast<TfmeChild*>(Window->ActiveChild());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->GetFileName(), file);
    // The caret counts lines and columns from 1, like the key, so 2:7 arrives as Y 2 and X 7.
    EXPECT_EQ(CaretXY(*frame->Editor()).Y, 2);
    EXPECT_EQ(CaretXY(*frame->Editor()).X, 7);

    // Malformed keys do nothing.
    for (const std::string& key : {file, file + "\x01" "x:1", file + "\x01" "2", std::string("\x01" "1:1")})
        EXPECT_NO_THROW(form->GotoResult(key));

    // A double-click on the window's empty area starts a new search with the page's text.
    std::vector<std::pair<std::string, bool>> asked;
    // Records the request in place of a find dialog, so the test sees which text and mode were
    // asked for.
    WindowCommandHooks().FindInFiles = [&](const std::string& text, bool replace) { asked.emplace_back(text, replace); };
    // Two pixels in from the right edge is meant to fall beyond the one tab, which starts at the
    // other end of the bar.
    QTest::mouseDClick(form->pc1->tabBar(), Qt::LeftButton, Qt::NoModifier, QPoint(form->pc1->tabBar()->width() - 2, 3));
    // Exactly one request, and an ASSERT because the next line reads the first entry.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], std::make_pair(std::string("foo"), false));
}

// Two files with three matches between them give the copy actions something to tell apart: a file
// node, a single match, the whole page, and a mixed selection.
TEST_F(SearchResultsTest, ExpandCollapseAndCopy) {
    TSearchResultsForm* form = GetSearchResultsForm(true);
    form->UpdateActions();
    // Without a page these actions have nothing to work on and must be disabled. The action's name
    // in the message tells which one failed.
    for (TAction* a : {form->actExpandAll, form->actCollapseAll, form->actCopyItem, form->actCopyAll, form->actCopySelected})
        EXPECT_FALSE(a->isEnabled()) << a->Name();
    TSearchResultsTab* page = form->AddSearchPage("foo", false);
    TSearchNode a = form->AddFileNode(page, "/d/a.js");
    form->AddMatchNode(page, a, "1:1    foo()", "/d/a.js\x01" "1:1");
    form->AddMatchNode(page, a, "3:5    x.foo", "/d/a.js\x01" "3:5");
    TSearchNode b = form->AddFileNode(page, "/d/b.js");
    form->AddMatchNode(page, b, "2:2    foo", "/d/b.js\x01" "2:2");
    form->UpdateActions();
    for (TAction* x : {form->actExpandAll, form->actCollapseAll, form->actCopyItem, form->actCopyAll, form->actCopySelected})
        EXPECT_TRUE(x->isEnabled()) << x->Name();

    // Collapsing comes first, so that the expand check starts from nodes known to be closed.
    EXPECT_TRUE(form->actCollapseAll->Execute());
    EXPECT_FALSE(page->Tree->IsExpanded(a));
    EXPECT_FALSE(page->Tree->IsExpanded(b));
    EXPECT_TRUE(form->actExpandAll->Execute());
    EXPECT_TRUE(page->Tree->IsExpanded(a));
    EXPECT_TRUE(page->Tree->IsExpanded(b));

    page->Tree->SetFocusedNode(a);
    // Copies the focused node. A file node gives its bare name; a match gives the file, a colon
    // and its text.
    EXPECT_TRUE(form->actCopyItem->Execute());
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "/d/a.js");
    page->Tree->SetFocusedNode(a->Children[1].get());
    EXPECT_TRUE(form->actCopyItem->Execute());
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "/d/a.js:3:5    x.foo");
    // Each match becomes a line with its file in front. File nodes get no line of their own, and
    // there is no line break at the end.
    EXPECT_TRUE(form->actCopyAll->Execute());
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "/d/a.js:1:1    foo()\n/d/a.js:3:5    x.foo\n/d/b.js:2:2    foo");
    // Moving the focus may have selected nodes, so the selection is emptied before it is built by
    // hand.
    page->Tree->selectionModel()->clearSelection();
    // The match in the second file is selected before the first file's node, so an output in click
    // order would fail the comparison below.
    page->Tree->selectionModel()->select(page->Tree->IndexOf(b->Children[0].get()), QItemSelectionModel::Select);
    page->Tree->selectionModel()->select(page->Tree->IndexOf(a), QItemSelectionModel::Select);
    EXPECT_TRUE(form->actCopySelected->Execute());
    // The selected file node contributes its name alone; its unselected matches are left out.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "/d/a.js\n/d/b.js:2:2    foo") << "in tree order";
}

// Checks the two sides of batching: the view and caption lag behind to limit redraws, while
// copying and the end of the search see all nodes taken so far.
TEST_F(SearchResultsTest, BatchesShowTogetherAtMostEveryIntervalAndAllAtTheEnd) {
    TSearchResultsForm* form = GetSearchResultsForm(true);
    ShowDockableWindow(form, true, false);
    TSearchResultsTab* page = form->AddSearchPage("foo", true);
    form->SearchStarted(page);
    QAbstractItemModel* model = page->Tree->model();
    // Adds one file with its matches the way a worker would, between BeginBatch and EndBatch. A
    // call with "/d/a.js" and 2 gives the matches 1:1 and 2:1.
    auto batch = [&](const std::string& file, int matches) {
        form->BeginBatch(page);
        TSearchNode node = form->AddFileNode(page, file);
        for (int i = 1; i <= matches; ++i)
            form->AddMatchNode(page, node, std::to_string(i) + ":1    foo", file + "\x01" + std::to_string(i) + ":1");
        form->EndBatch(page);
    };
    // Serves events for a stretch of real time, so that timers can fire. The steady clock keeps
    // the length right if the system time is changed.
    auto serve = [](int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) QApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // The first batch shows at the next turn of the event loop, with the tab's caption.
    batch("/d/a.js", 2);
    EXPECT_EQ(model->rowCount(), 0) << "not in the view inside the call";
    EXPECT_EQ(Caption(page), "foo (0:0)");
    serve(5);
    // An ASSERT, because the checks after it read the first child.
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(Caption(page), "foo (1:0)");
    EXPECT_TRUE(page->Tree->IsExpanded(page->Tree->Root()->Children[0].get()));
    // Batches and progress right after wait for the interval, then show together.
    batch("/d/b.js", 1);
    // Progress set between two batches must not force a redraw either.
    form->SetSearchProgress(page, "50%", 2);
    batch("/d/c.js", 3);
    // This turn of the event loop has to come within the interval that began with the first
    // showing, so nothing slow belongs between the two.
    QApplication::processEvents();
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(Caption(page), "foo (1:0)");
    // Several intervals leave a margin for a slow machine; the check needs the flush to have
    // happened, not its exact time.
    serve(4 * SearchBatchIntervalMs);
    EXPECT_EQ(model->rowCount(), 3);
    // Three files with matches so far, and 2 searched according to the last progress call.
    EXPECT_EQ(Caption(page), "50% foo (3:2)");
    // A copy or a double-click sees every node taken so far; the end shows everything, in order.
    batch("/d/d.js", 1);
    // The fourth batch has not had a turn of the event loop yet, but its match is in the text: 2 +
    // 1 + 3 + 1 makes seven lines.
    EXPECT_EQ(form->CopyText(1),
              "/d/a.js:1:1    foo\n/d/a.js:2:1    foo\n/d/b.js:1:1    foo\n/d/c.js:1:1    foo\n"
              "/d/c.js:2:1    foo\n/d/c.js:3:1    foo\n/d/d.js:1:1    foo");
    batch("/d/e.js", 1);
    // No events are served between this call and the next check, so the end has to show the
    // waiting batch within the call itself.
    form->SearchFinished(page, false, 5);
    EXPECT_EQ(model->rowCount(), 5);
    std::vector<std::string> files;
    for (int row = 0; row < model->rowCount(); ++row) {
        TPropTreeNode* node = page->Tree->NodeOf(model->index(row, 0));
        files.push_back(node->Data.Name);
        EXPECT_TRUE(page->Tree->IsExpanded(node)) << node->Data.Name;
        // The view's model and the node tree must agree on the children as well, not just on the
        // top rows.
        EXPECT_EQ(model->rowCount(model->index(row, 0)), int(node->Children.size()));
    }
    EXPECT_EQ(files, (std::vector<std::string>{"/d/a.js", "/d/b.js", "/d/c.js", "/d/d.js", "/d/e.js"}));
    EXPECT_EQ(Caption(page), "foo (5:5)");
    // Nothing is left to flush later.
    serve(2 * SearchBatchIntervalMs);
    EXPECT_EQ(Caption(page), "foo (5:5)");
}

TEST_F(SearchResultsTest, ViewItemTogglesAndTheArrangementKeepsTheWindow) {
    // The command is looked up by this exact string, so its spelling here must match the
    // registered name.
    TAction* view = Window->Action("actViewSeachResults");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->shortcut(), QKeySequence("Ctrl+W, R"));
    Window->UpdateActions();
    EXPECT_TRUE(view->isEnabled());
    EXPECT_FALSE(view->isChecked());
    EXPECT_TRUE(view->Execute());
    ASSERT_TRUE(SearchResultsForm);
    EXPECT_TRUE(DockManager().IsShown(SearchResultsForm));
    Window->UpdateActions();
    EXPECT_TRUE(view->isChecked());
    // The second run hides the form without destroying it: the global is still used on the next
    // line.
    EXPECT_TRUE(view->Execute());
    EXPECT_FALSE(DockManager().IsShown(SearchResultsForm));
    // Shown once more, so that the arrangement is saved with the window visible.
    EXPECT_TRUE(view->Execute());
    QDockWidget* dock = qobject_cast<QDockWidget*>(SearchResultsForm->parentWidget());
    ASSERT_TRUE(dock);
    EXPECT_EQ(dock->objectName().toStdString(), "frmSearchResults");

    // Saved in the arrangement file and back, docked, in a new window.
    ASSERT_TRUE(Window->close());
    Window.reset();
    EXPECT_EQ(SearchResultsForm, nullptr) << "the destructor clears the global";
    MakeWindow();
    QApplication::processEvents();
    ASSERT_TRUE(SearchResultsForm) << "an arrangement naming it makes it";
    EXPECT_TRUE(DockManager().IsDocked(SearchResultsForm));
    EXPECT_TRUE(DockManager().IsShown(SearchResultsForm));
}

}  // namespace
}  // namespace orvik::test
