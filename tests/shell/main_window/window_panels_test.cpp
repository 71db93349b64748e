// The complete window's menus, toolbars, panels and dock arrangement file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QEventLoop>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>

#include <deque>
#include <filesystem>
#include <map>
#include <thread>

#include <sys/stat.h>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "debug/framework/debugger_manager.h"
#include "debug/gui/dm_dbg.h"
#include "documents/gui/frames/text_frame.h"
#include "foundation/core/helpers.h"
#include "foundation/core/identity.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/threads/thread.h"
#include "shell/gui/docking/dock_arrangement.h"
#include "shell/gui/docking/dock_manager.h"
#include "documents/gui/html/html_actions.h"
#include "shell/gui/main_window/main_window_hooks.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/gui/run/run_target.h"
#include "shell/layouts/layout_manager.h"
#include "ui/gui/gotoany/goto_any_form.h"
#include "ui/gui/tool_windows/code_explorer.h"
#include "ui/gui/tool_windows/object_inspector.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/controlbar/control_bar.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik::test {
namespace {

// Each test gets its own main window over an isolated user's folders. SetUp puts the process-wide
// state in place and makes the window, and TearDown takes both down again. Tests that need a
// restart call Exit() and then Make(), so the second window reads what the first one saved.
class WindowPanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        // Message boxes are answered with mrOk at once, so no test waits on a modal box. Their
        // texts go to Messages, where the arrangement tests check what was reported. The lambda
        // holds this, so TearDown must replace the hooks before the fixture goes.
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Messages.push_back(r.Text);
            return mrOk;
        };
        // The window comes last because the code model, the file list, the frame class, the
        // program folder and the dialog hook above must be set before it is built.
        Make();
    }
    void TearDown() override {
        // The window goes first, while the file types, the hooks and the frame class it was made
        // with are still there.
        Window.reset();
        FreeLangsFilesList();
        FreeFileTypes();
        DialogHooks() = TDialogHooks();
        SetDefaultChildFrameClass(nullptr);
        SetActiveProject(nullptr);
        SetProgramFolder("");
        ClearIniCache();
        // Work queued for the main thread is run until none is reported, so that it does not spill
        // into the next test.
        while (CheckSynchronize()) {}
        AppState.store(0);
    }
    void Make() {
        // The new window is built before reset() deletes the old one, so call Exit() first if a
        // window exists; otherwise two would be alive together.
        Window.reset(CreateScriptMainWindow());
        // A failed ASSERT here returns from Make() and not from the test that called it.
        ASSERT_TRUE(Window);
        Window->resize(900, 700);
        Window->show();
        QApplication::processEvents();
    }
    // The window's desktop written as at exit.
    void Exit() {
        // The desktop is saved from the living window, so this comes before reset(). After Exit()
        // Window is null until the next Make().
        Window->SaveDesktopNow();
        Window.reset();
    }
    std::string Write(const std::string& name, const std::string& text) {
        std::string full = User.Tmp.Path() + "/docs/" + name;
        TIsolatedUser::WriteFile(full, text);
        return full;
    }
    static std::vector<std::string> MenuTexts(QMenu* menu) {
        std::vector<std::string> r;
        // A separator becomes "-" and so takes a place of its own: the indexes used in the tests
        // count separators too.
        for (QAction* a : menu->actions()) r.push_back(a->isSeparator() ? "-" : a->text().toStdString());
        return r;
    }
    // The name must belong to an existing item with a submenu, since the results are used without
    // a check.
    QMenu* Menu(const char* name) { return Window->MenuItem(name)->SubMenu(); }

    // Members are destroyed in reverse order, so the user's folders outlive the window that writes
    // into them.
    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    std::vector<std::string> Messages;
};

TEST_F(WindowPanelsTest, MenusAndToolbars) {
    EXPECT_EQ(MenuTexts(Menu("mnuFile"))[3], "Open Folder...");
    EXPECT_EQ(MenuTexts(Menu("mnuHelp"))[1], "Context-sensitive Help");
    std::vector<std::string> view = MenuTexts(Menu("mnuView"));
    // The texts are compared whole, with the & of the mnemonic, so a changed shortcut letter fails
    // here as well.
    for (const char* item : {"Projects", "Code &Explore", "Object Inspector", "Messages", "Seach Results",
                             "Left Panel Toggle", "Bottom Panel Toggle", "Right Panel Toggle", "Default Layout"})
        EXPECT_NE(std::find(view.begin(), view.end(), item), view.end()) << item;
    std::vector<std::string> tools = MenuTexts(Menu("mnuTools"));
    EXPECT_EQ(tools.back(), "Environment Variables");
    EXPECT_EQ(Window->Action("actViewSeachResults")->shortcut(), QKeySequence("Ctrl+W, R"));
    EXPECT_EQ(Window->Action("actViewProjects")->shortcut(), QKeySequence("Ctrl+Shift+F10"));
    // The enabled and checked states are brought up to date before they are read.
    Window->UpdateActions();
    EXPECT_TRUE(Window->Action("actViewSeachResults")->isEnabled()) << "made on first use";
    EXPECT_FALSE(Window->Action("actViewSeachResults")->isChecked());

    QToolBar* edit = Window->ToolBar("ToolBarEdit");
    ASSERT_TRUE(edit);
    // actions() returns a list by value, so it is kept in a variable: begin() and end() must come
    // from the same list.
    const QList<QAction*> list = edit->actions();
    std::vector<QAction*> acts(list.begin(), list.end());
    EXPECT_NE(std::find(acts.begin(), acts.end(), Window->Action("actEditUndo")), acts.end());
    EXPECT_NE(std::find(acts.begin(), acts.end(), Window->Action("actEditRedo")), acts.end());
    QToolBar* compl_ = Window->ToolBar("ToolBarCodeCompl");
    ASSERT_TRUE(compl_);
    ASSERT_EQ(Window->HostBox()->parentWidget(), compl_);
    QStringList items;
    for (int i = 0; i < Window->HostBox()->count(); ++i) items << Window->HostBox()->itemText(i);
    // The order counts, because an item's index is its host kind: CodeCompletionObjects sets kind
    // 2 and expects ASP, then picks index 3 and expects kind 3.
    EXPECT_EQ(items.join(","), "NONE,HTML,ASP,WSH,NodeJs");
    QToolBar* help = Window->ToolBar("ToolBarHelp");
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->actions().contains(Window->Action("actHelpCS")));
}

TEST_F(WindowPanelsTest, MenuPlaces) {
    std::vector<std::string> bar;
    for (QAction* a : Window->menuBar()->actions()) bar.push_back(a->objectName().toStdString());
    // Gives the position in the menu bar, or bar.size() for a name that is not there. The ASSERT
    // below rules that out for mnuSearch, from which the next places are counted: with Search at
    // 2, Go to must be at 3 and Source at 4.
    auto at = [&](const char* name) { return std::find(bar.begin(), bar.end(), name) - bar.begin(); };
    ASSERT_LT(size_t(at("mnuSearch")), bar.size());
    EXPECT_EQ(at("mnuSearch") + 1, at("mnuGoto")) << "Search before Go to";
    EXPECT_EQ(at("mnuSource"), at("mnuGoto") + 1) << "Source after Go to";
    EXPECT_EQ(at("mnuRun"), at("mnuProject") + 1) << "Run after Project";
    EXPECT_EQ(MenuTexts(Menu("mnuGoto"))[0], "Goto Anything (Shift+Shift)...");
    std::vector<std::string> source = MenuTexts(Menu("mnuSource"));
    // Checked first because source[source.size() - 2] below would run off the front of a shorter
    // list.
    ASSERT_GE(source.size(), 2u);
    EXPECT_EQ(source.back(), "Fold To Level") << "the folding actions end Source";
    EXPECT_EQ(source[source.size() - 2], "Unfold All");
    bool popupFolding = false;
    for (QAction* a : Window->EditorPopupMenu()->actions()) popupFolding = popupFolding || a->text() == "Folding";
    EXPECT_TRUE(popupFolding);
    EXPECT_FALSE(Window->dmDbg()->actDebugShowApps->isVisible());
    bool ran = false;
    // The stub returns false, which the handler must turn into cancel = true. The flag shows that
    // the call really came through this hook.
    RunTargetHooks().DoBeforeRun = [&] { ran = true; return false; };
    bool cancel = false;
    Window->dmDbg()->OnBeforeRun(nullptr, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_TRUE(ran) << "the data module's before-run handler is the window's";
    // The hooks are global and the lambda refers to a local variable, so they are reset before the
    // test ends.
    RunTargetHooks() = TRunTargetHooks();
    // Search and folding commands reach the active document.
    TfmeChild* f = dynamic_cast<TfmeChild*>(Window->OpenFile(Write("f.js", "function f() {\n  return 1;\n}\n"), true,
                                                             false, true, "", true, true));
    ASSERT_TRUE(f);
    // The action states are worked out again now that a document is active.
    Window->UpdateActions();
    EXPECT_TRUE(Window->Action("actFoldAll")->isEnabled());
    EXPECT_FALSE(Window->Action("actSearchFindInFiles")->isEnabled());
    EXPECT_NO_THROW(Window->Action("actFoldAll")->trigger());
    EXPECT_NO_THROW(Window->Action("actUnfoldAll")->trigger());
}

// Counts the paints and layout requests that reach the widgets of one window.
class TWorkCounter : public QObject {
public:
    // A filter on the application sees the events of every widget, so children made later are
    // counted too without a filter on each.
    explicit TWorkCounter(QWidget* window) : Window(window) { qApp->installEventFilter(this); }
    ~TWorkCounter() override { qApp->removeEventFilter(this); }
    int Paints = 0;
    int LayoutRequests = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        // Events of other top-level windows are left out, as are those of objects that are not
        // widgets.
        if (w && w->window() == Window) {
            if (e->type() == QEvent::Paint) ++Paints;
            if (e->type() == QEvent::LayoutRequest) ++LayoutRequests;
        }
        // False lets the event go on to its receiver, so counting does not change what the window
        // does.
        return false;
    }

private:
    QWidget* Window;
};

// The window's idle work (action updates, the status, the context help's token look-up) must not
// itself make work: a repaint or a toolbar layout that wakes the loop again spins the processor
// for as long as the program runs.
TEST_F(WindowPanelsTest, AnIdleWindowStaysIdle) {
    // A narrow window squeezes the toolbars, so that some show their overflow button.
    Window->resize(500, 400);
    ASSERT_TRUE(Window->OpenFile(Write("idle.js", "function f() {\n  return 1;\n}\n"), true, false, true, "", true, true));
    // The idle handlers run when the loop is about to wait, which a running loop does.
    auto run = [](int ms) {
        // A real nested loop waits when it has nothing to do, and the timer ends it.
        // processEvents() returns instead of waiting and would not bring the idle handlers into
        // play.
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    run(300);  // the opening's own layout and paints
    TWorkCounter counter(Window.get());
    run(500);
    // A few stray events are allowed. Work that woke the loop again each time would pass this
    // limit quickly: one paint every 20 ms already makes 25 in the 500 ms.
    EXPECT_LT(counter.Paints, 10);
    EXPECT_LT(counter.LayoutRequests, 10);
}

// At the window's first size every toolbar shows all its buttons: toolbars that do not fit a row
// wrap onto further rows, and the bar is as tall as its rows.
TEST_F(WindowPanelsTest, EveryToolbarIsWholeAtTheFirstSize) {
    Window->resize(758, 514);
    QApplication::processEvents();
    TqxControlBar* bar = Window->ControlBar1;
    std::vector<QToolBar*> shown;
    // Direct children are the bar's own toolbars; a toolbar nested deeper would have a geometry
    // relative to another parent and could not be compared.
    for (QToolBar* tb : bar->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (!tb->isHidden()) shown.push_back(tb);
    // Without this the loop below could pass by having nothing to check.
    ASSERT_GE(shown.size(), 4u);
    for (QToolBar* tb : shown) {
        const std::string name = tb->objectName().toStdString();
        const QRect g = tb->geometry();
        EXPECT_GE(g.left(), 0) << name;
        // QRect::right() is left + width - 1, so a toolbar 100 wide at 0 ends at 99. The same
        // holds for bottom() below.
        EXPECT_LE(g.right(), bar->width()) << name;
        EXPECT_LE(g.bottom(), bar->height()) << name << ": its row is out of view";
        // Full width is asked of a toolbar whose size hint fits into a row: in a bar 758 wide,
        // hints up to 745 count. A wider one cannot be whole and is left out here, though it must
        // still lie inside the bar.
        if (tb->sizeHint().width() <= bar->width() - 13) EXPECT_GE(tb->width(), tb->sizeHint().width()) << name;
        for (QToolBar* other : shown)
            if (other != tb) EXPECT_FALSE(g.intersects(other->geometry())) << name << " and " << other->objectName().toStdString();
    }
    // These two must exist and be whole in any case, without the exemption for wide toolbars used
    // above.
    for (const char* name : {"ToolBarFile", "ToolBarEdit"}) {
        QToolBar* tb = Window->ToolBar(name);
        ASSERT_TRUE(tb) << name;
        EXPECT_GE(tb->width(), tb->sizeHint().width()) << name;
    }
    // The documents start below the last row.
    const int barBottom = bar->mapTo(Window.get(), QPoint(0, bar->height())).y();
    // Both positions are mapped to the window, since the bar and the central widget need not share
    // a parent and their own coordinates could not be compared.
    EXPECT_GE(Window->centralWidget()->mapTo(Window.get(), QPoint(0, 0)).y(), barBottom);
}

// The toolbars, wrapped or not, lie where they were left at the next start, and the ones after.
TEST_F(WindowPanelsTest, TheToolbarRowsComeBackAsTheyWereLeft) {
    // Keyed by object name, so two snapshots compare equal whatever order the children are listed
    // in. Hidden toolbars are included.
    auto places = [this] {
        std::map<std::string, QRect> r;
        for (QToolBar* tb : Window->ControlBar1->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
            r[tb->objectName().toStdString()] = tb->geometry();
        return r;
    };
    Window->resize(600, 500);
    QApplication::processEvents();
    const auto left = places();
    const int height = Window->ControlBar1->height();
    // More than two rows' height is needed, or the test would show nothing about wrapped toolbars.
    // With a RowSize of 26, for instance, the bar must be taller than 52.
    ASSERT_GT(height, 2 * Window->ControlBar1->RowSize) << "narrow enough to wrap";
    // The second start loads what the first restored window saved. Both are compared with the
    // original places, so a small shift added at each save and load would show.
    for (int start = 0; start < 2; ++start) {
        Exit();
        Make();
        // Make() opens the window at 900 by 700, and the wrapping depends on the width, so the
        // size of the snapshot is set again before comparing.
        Window->resize(600, 500);
        QApplication::processEvents();
        EXPECT_EQ(places(), left) << "start " << start;
        EXPECT_EQ(Window->ControlBar1->height(), height) << "start " << start;
    }
}

TEST_F(WindowPanelsTest, ToolWindowsAreMadeDockedAndNamed) {
    const struct {
        // This is the tool window itself; the Window used in the initialisers below is the
        // fixture's main window.
        QWidget* Window;
        const char* Component;
        const char* DockName;
    } tools[] = {{Window->LocalsWindow(), "frmLocals", "Locals"},     {Window->WatchWindow(), "frmWatch", "Watch"},
                 {Window->OutputWindow(), "frmOutput", "Output"},     {Window->MessagesWindow(), "frmMessages", "Messages"},
                 {Window->ProjectsWindow(), "frmProjects", "Projects"}, {(QWidget*)Window->CodeExplorer(), "frmCodeExplore", "CodeExp"},
                 {(QWidget*)Window->ObjectInspector(), "taginsp", "ObjInsp"}};
    for (const auto& t : tools) {
        ASSERT_TRUE(t.Window) << t.Component;
        EXPECT_EQ(t.Window->objectName().toStdString(), t.Component);
        EXPECT_TRUE(DockManager().IsDocked(t.Window)) << t.Component;
        std::string name;
        // The name must lead from the window to the dock name and back. The arrangement file uses
        // the same names for its sections, as the tests further down check.
        EXPECT_TRUE(Window->GetDockWindowName(t.Window, name));
        EXPECT_EQ(name, t.DockName);
        EXPECT_EQ(Window->GetDockWindowByName(t.DockName), t.Window);
    }
    // Registered in their order, then the control bar, the left, right and bottom panels, and the
    // docking as a whole (the sizes and front pages of the books).
    std::vector<std::string> names;
    for (const auto& c : GetLayoutManager().Components()) names.push_back(c->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"frmLocals", "frmWatch", "frmOutput", "frmMessages", "frmProjects",
                                               "frmCodeExplore", "taginsp", "ControlBar1", "LeftDockPanel",
                                               "RightDockPanel", "BottomDockPanel", "DockMaster"}));
}

// The tab in front among the windows tabbed with Dock.
std::string FrontTab(QMainWindow& window, QDockWidget* dock) {
    // The tab bars are searched by title, so the titles of the docked windows must differ for this
    // to find the right one. The result is empty when no tab bar holds the dock, which also fails
    // a comparison with a real title.
    for (QTabBar* bar : window.findChildren<QTabBar*>()) {
        bool holds = false;
        for (int i = 0; i < bar->count(); ++i) holds = holds || bar->tabText(i) == dock->windowTitle();
        if (holds && bar->currentIndex() >= 0) return bar->tabText(bar->currentIndex()).toStdString();
    }
    return std::string();
}

// Output nobody sees: a command's output brings the Output window to the front of its tabs, by the
// run target's path (a script run with redirected output) and by the debugger manager's (npm and
// other tool commands); Search Results made at the first search opens at a readable width.
TEST_F(WindowPanelsTest, TheWindowThatGetsOutputComesToTheFront) {
    QDockWidget* messages = GetDockMaster()->DockOf(Window->MessagesWindow());
    QDockWidget* output = GetDockMaster()->DockOf(Window->OutputWindow());
    ASSERT_TRUE(messages && output);
    // The default arrangement: Messages and Output in one book, Messages in front.
    Window->tabifyDockWidget(messages, output);
    // Messages must start in front; with Output there already, the checks below would pass without
    // anything being raised.
    messages->raise();
    QApplication::processEvents();
    ASSERT_EQ(FrontTab(*Window, messages), messages->windowTitle().toStdString());

    ASSERT_TRUE(Window->RunTarget() && Window->RunTarget()->Hooks.ShowOutputWindow);
    Window->RunTarget()->Hooks.ShowOutputWindow();
    QApplication::processEvents();
    EXPECT_EQ(FrontTab(*Window, output), output->windowTitle().toStdString()) << "a redirected run";

    // Output is sent behind again, so that the second path has to bring it forward by itself.
    messages->raise();
    QApplication::processEvents();
    DebuggerManager().DoConsoleShow();
    QApplication::processEvents();
    EXPECT_EQ(FrontTab(*Window, output), output->windowTitle().toStdString()) << "a tool command";

    // A window made after the start beside the others: half the bottom site, not a sliver.
    auto* results = new QWidget(Window.get());
    results->setObjectName("frmResultsLike");
    results->setWindowTitle("Results");
    DockManager().MakeDockable(results);
    DockManager().ShowDockable(results, true, true);
    QApplication::processEvents();
    QDockWidget* dock = GetDockMaster()->DockOf(results);
    ASSERT_TRUE(dock);
    // At the 900 pixels set by Make() the limit is 900 / 2 - 20 = 430; the 20 leaves room for
    // borders and rounding.
    EXPECT_GE(dock->width(), Window->width() / 2 - 20) << "width " << dock->width() << " of " << Window->width();
    // Deleted while the window and its docking still exist.
    delete results;
}

TEST_F(WindowPanelsTest, PanelTogglesAndViewChecks) {
    TDockPanel* bottom = Window->BottomPanel();
    // The action toggles, so the checks below hold only if the panel starts open: the first
    // trigger closes it and the second opens it again.
    ASSERT_FALSE(bottom->Collapsed());
    Window->Action("actViewBottomPnl")->trigger();
    EXPECT_TRUE(bottom->Collapsed());
    Window->Action("actViewBottomPnl")->trigger();
    EXPECT_FALSE(bottom->Collapsed());
    QApplication::processEvents();
    // The status bar's geometry is already relative to the window, so the top of Messages is
    // mapped there too.
    EXPECT_GE(Window->statusBar()->geometry().top(), Window->MessagesWindow()->mapTo(Window.get(), QPoint(0, 0)).y())
        << "the status bar stays below the bottom panel";

    Window->UpdateActions();
    EXPECT_TRUE(Window->Action("actViewCodeExplore")->isChecked());
    Window->Action("actViewCodeExplore")->trigger();
    Window->UpdateActions();
    // The check mark must follow what the dock manager says is shown. The next line makes sure
    // that this is "hidden" and that the two do not merely agree on "shown".
    EXPECT_EQ(Window->Action("actViewCodeExplore")->isChecked(), DockManager().IsShown(Window->CodeExplorer()));
    EXPECT_FALSE(DockManager().IsShown(Window->CodeExplorer()));
}

TEST_F(WindowPanelsTest, CodeCompletionObjects) {
    TfmeChild* css = dynamic_cast<TfmeChild*>(Window->OpenFile(Write("a.css", "a{}"), true, false, true, "", true, true));
    ASSERT_TRUE(css);
    // The handler that prepares the popup is called directly, since no menu is opened here. It
    // decides whether the item is enabled for the active document, which is the style sheet now
    // and the script below.
    Window->EditorPopupMenuPopup();
    EXPECT_FALSE(Window->CodeComplObjectsItem()->isEnabled());
    TfmeChild* js = dynamic_cast<TfmeChild*>(Window->OpenFile(Write("a.js", "var a;"), true, false, true, "", true, true));
    ASSERT_TRUE(js);
    IPtr<ILangsFile> model;
    js->GetCodeModel(model);
    ASSERT_TRUE(model);
    // The items' tags are 100 plus the host kind, so kind 4 must show as a check on item 104, and
    // triggering item 102 must set kind 2.
    model->SetHostKind(4);
    Window->EditorPopupMenuPopup();
    ASSERT_TRUE(Window->CodeComplObjectsItem()->isEnabled());
    QMenu* sub = Window->CodeComplObjectsItem()->SubMenu();
    auto item = [&](int tag) {
        for (QAction* a : sub->actions())
            if (auto* m = qobject_cast<TqxMenuItem*>(a); m && m->Tag == tag) return m;
        // The cast gives both returns of the lambda the same type. A missing tag yields null,
        // which the calls below do not expect.
        return static_cast<TqxMenuItem*>(nullptr);
    };
    EXPECT_TRUE(item(104)->isChecked());
    EXPECT_FALSE(item(102)->isChecked());
    item(102)->trigger();
    EXPECT_EQ(model->GetHostKind(), 2);
    // The change reaches the toolbar's box through queued work, so the queue and the events are
    // run before its text is read.
    while (CheckSynchronize()) {}
    QApplication::processEvents();
    EXPECT_EQ(Window->HostBox()->currentText(), "ASP");
    // The popup is prepared again so that the check mark has moved to item 102 before it is
    // triggered a second time.
    Window->EditorPopupMenuPopup();
    item(102)->trigger();
    EXPECT_EQ(model->GetHostKind(), 2) << "the checked item changes nothing";
    Window->HostBox()->setCurrentIndex(3);
    // QComboBox emits activated() for a user's choice but not for setCurrentIndex(), so the signal
    // is sent by hand.
    emit Window->HostBox()->activated(3);
    EXPECT_EQ(model->GetHostKind(), 3);
}

// ---- the dock arrangement file ----

TEST_F(WindowPanelsTest, AFirstRunWritesTheArrangementAtExit) {
    const std::string file = GetDockLayoutFileName();
    EXPECT_FALSE(std::filesystem::exists(file));
    // A missing file still counts as loaded, and the arrangement is then written at exit. Compare
    // the damaged file further down, where this is false and nothing is written.
    EXPECT_TRUE(Window->DockTreeLoaded());
    Exit();
    ASSERT_TRUE(std::filesystem::exists(file));
    IPtr<IFPIniFileUTF8> ini = NewIniFile(file);
    for (const char* name : {"Watch", "Locals", "Output", "CodeExp", "ObjInsp", "Projects", "Messages"})
        EXPECT_TRUE(ini->SectionExists(name)) << name;
    EXPECT_EQ(ini->ReadString("CodeExp", "Site", ""), "left");
    EXPECT_EQ(ini->ReadString("ObjInsp", "Site", ""), "right");
    EXPECT_EQ(ini->ReadString("Output", "Site", ""), "bottom");
}

TEST_F(WindowPanelsTest, TheArrangementComesBackAndUnknownNamesAreSkipped) {
    // The explorer moves to the right; a window of an older version is named too.
    Window->addDockWidget(Qt::RightDockWidgetArea, Window->DockMaster()->DockOf(Window->CodeExplorer()));
    Exit();
    const std::string file = GetDockLayoutFileName();
    IPtr<IFPIniFileUTF8> ini = NewIniFile(file);
    ini->WriteString("OldWindow", "Site", "left");
    // The added section must be on the disk before the next window reads the file.
    ini->UpdateFile();
    Make();
    // An unknown name is passed over without a message, and the names around it are still applied:
    // the explorer is on the right below.
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Window->dockWidgetArea(Window->DockMaster()->DockOf(Window->CodeExplorer())), Qt::RightDockWidgetArea);
    Exit();
    EXPECT_FALSE(NewIniFile(file)->SectionExists("OldWindow")) << "written again at exit";
}

TEST_F(WindowPanelsTest, AnUnnamedDockedWindowKeepsTheFileAsLoaded) {
    Exit();
    const std::string file = GetDockLayoutFileName();
    Make();
    // Read after the start, so that it is the file as this window found and left it.
    const std::string loaded = TIsolatedUser::ReadFile(file);
    auto* stranger = new QWidget(Window.get());
    stranger->setObjectName("frmStranger");
    // This window is docked but has no dock name, so the arrangement could not be saved in full.
    DockManager().MakeDockableAt(stranger, TPanelAlign::Bottom);
    // Output is moved so that a save would change the file; without this, equal contents would
    // prove nothing.
    Window->addDockWidget(Qt::LeftDockWidgetArea, Window->DockMaster()->DockOf(Window->OutputWindow()));
    Exit();
    EXPECT_EQ(TIsolatedUser::ReadFile(file), loaded);
}

TEST_F(WindowPanelsTest, ADamagedFileIsReplacedByItsBackupAndNotWritten) {
    Exit();
    const std::string file = GetDockLayoutFileName();
    Make();
    Exit();  // a good load made the backup
    const std::string good = TIsolatedUser::ReadFile(file + ".bkp");
    ASSERT_FALSE(good.empty());
    // The site is none of the known places, so the load fails although the file reads well as an
    // ini file.
    TIsolatedUser::WriteFile(file, "[CodeExp]\nSite=nowhere\n");
    Make();
    EXPECT_EQ(Messages, std::vector<std::string>{"Error: LoadDockTreeFromFile"});
    // Stays false even though the backup has taken the damaged file's place. This is what keeps
    // the exit below from saving.
    EXPECT_FALSE(Window->DockTreeLoaded());
    EXPECT_EQ(TIsolatedUser::ReadFile(file), good);
    // Moved so that a save at exit would differ from the restored file and be noticed.
    Window->addDockWidget(Qt::RightDockWidgetArea, Window->DockMaster()->DockOf(Window->OutputWindow()));
    Exit();
    EXPECT_EQ(TIsolatedUser::ReadFile(file), good) << "not written at exit";
}

// Each start that loads the arrangement leaves its backup holding it; one that already does is
// not written again.
TEST_F(WindowPanelsTest, TheBackupHoldsTheLoadedArrangementAndIsWrittenOnlyWhenItDiffers) {
    Exit();
    const std::string file = GetDockLayoutFileName(), backup = file + ".bkp";
    const std::string arrangement = TIsolatedUser::ReadFile(file);
    ASSERT_FALSE(arrangement.empty());
    // Tells whether the backup was written by the file's identity, because its contents are equal
    // in the last case either way. A file put in place of the old one has another inode, and a
    // missing file gives 0.
    auto inode = [](const std::string& name) {
        struct stat st {};
        return ::stat(name.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    struct TCase {
        const char* Name;
        const char* Backup;  // before the start; nullptr: none
        bool Rewritten;
    } const cases[] = {
        {"no backup yet", nullptr, true},
        {"an older arrangement", "[CodeExp]\nSite=left\n", true},
        {"the same arrangement", "", false},  // "": the loaded file's bytes
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Removes the backup left by the case before.
        std::filesystem::remove(backup);
        // nullptr leaves no backup, an empty text stands for the arrangement itself, and anything
        // else is written as it is.
        if (c.Backup) TIsolatedUser::WriteFile(backup, *c.Backup ? std::string(c.Backup) : arrangement);
        const ino_t before = inode(backup);
        Make();
        EXPECT_TRUE(Window->DockTreeLoaded());
        EXPECT_EQ(TIsolatedUser::ReadFile(backup), arrangement);
        // With no backup, before is 0 and any new file differs from it, so Rewritten is true. With
        // the same arrangement the inode must stay as it was.
        EXPECT_EQ(inode(backup) != before, c.Rewritten);
        // Makes the exit save something other than the loaded arrangement, so that a backup
        // written at exit would be caught.
        Window->addDockWidget(Qt::RightDockWidgetArea, Window->DockMaster()->DockOf(Window->OutputWindow()));
        Exit();
        // The backup is the arrangement of the start, not the one saved at exit.
        EXPECT_EQ(TIsolatedUser::ReadFile(backup), arrangement);
        // The exit has just saved the moved Output, so the first arrangement is put back for the
        // next case to load.
        TIsolatedUser::WriteFile(file, arrangement);
    }
}

TEST_F(WindowPanelsTest, DefaultLayoutAppliesTheShippedFile) {
    Window->LoadDefaultLayout();
    EXPECT_FALSE(std::filesystem::exists(GetDockLayoutFileName())) << "nothing shipped: nothing happens";
    // The shipped arrangement: the explorer on the right.
    Window->addDockWidget(Qt::RightDockWidgetArea, Window->DockMaster()->DockOf(Window->CodeExplorer()));
    std::filesystem::create_directories(std::filesystem::path(GetDefaultDockLayoutFileName()).parent_path());
    // The test makes the shipped file itself by saving the present docks, with the explorer on the
    // right.
    SaveDockTreeToFile(*Window->DockMaster(), GetDefaultDockLayoutFileName());
    // Moved away again, so that only applying the shipped file can bring the explorer back to the
    // right.
    Window->addDockWidget(Qt::LeftDockWidgetArea, Window->DockMaster()->DockOf(Window->CodeExplorer()));
    Window->Action("actViewDefaultLayout")->trigger();
    EXPECT_EQ(Window->dockWidgetArea(Window->DockMaster()->DockOf(Window->CodeExplorer())), Qt::RightDockWidgetArea);
    // Applying the default also leaves the user with an arrangement file, which was missing at the
    // start of the test.
    EXPECT_TRUE(std::filesystem::exists(GetDockLayoutFileName()));
}

TEST_F(WindowPanelsTest, DesktopKeepsTheVersionAndSymbolIndexButNothingInSelfTestMode) {
    // The version text is global, so it is kept here and put back at the end.
    const std::string version = AppVersionText;
    AppVersionText = "2.5.0";
    Window->HtmlActions()->HtmlSymbolIdx = 7;
    ASSERT_TRUE(Window->GotoAnyWindow());
    Window->GotoAnyWindow()->resize(333, 222);
    Exit();
    const std::string main = TCustomMainForm::MainIniFileName();
    // Clears what is held in memory, so that the checks read what was really saved.
    ClearIniCache();
    EXPECT_EQ(NewIniFile(main)->ReadString("Common", "ver", ""), "2.5.0");
    // The default of -1 cannot be mistaken for the saved 7, so a missing key fails.
    EXPECT_EQ(NewIniFile(main)->ReadInteger("Common", "HtmlSymbolIdx", -1), 7);
    Make();
    EXPECT_EQ(Window->HtmlActions()->HtmlSymbolIdx, 7);
    EXPECT_EQ(Window->GotoAnyWindow()->size(), QSize(333, 222)) << "the Go to Anything window's placement comes back";
    // With the file gone, a value found at the end could come only from the exit in self-test
    // mode.
    std::filesystem::remove(main);
    ClearIniCache();
    SelfTestMode = true;
    // A value different from the 7 saved before, so that a save would show as 9 below.
    Window->HtmlActions()->HtmlSymbolIdx = 9;
    Exit();
    // Switched off again at once, since the flag is global and would stop later tests from saving
    // their desktop.
    SelfTestMode = false;
    AppVersionText = version;
    ClearIniCache();
    EXPECT_EQ(NewIniFile(main)->ReadInteger("Common", "HtmlSymbolIdx", -1), -1) << "self-test mode saves no desktop";
}

}  // namespace
}  // namespace orvik::test
