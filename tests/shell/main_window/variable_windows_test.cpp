// The debugger's variable windows docked in the program's window, offscreen, against a scripted
// back-end that answers from tables at once or later: Local Variables and the Watch List with
// their menus, edits, drops, groups in the project's settings, and their view settings.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QToolTip>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "codemodel/cache/parsed_file_cache.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debug_session.h"
#include "debug/gui/watches/locals_form.h"
#include "debug/gui/watches/watch_form.h"
#include "documents/gui/frames/text_frame.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/settings/json_settings.h"
#include "foundation/threads/thread.h"
#include "shell/gui/docking/dock_manager.h"
#include "shell/gui/hints/text_frame_hints.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/run/stand_in_debugger.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/dialogs/input_box.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/trees/string_tree.h"

namespace orvik::test {
namespace {

TDebugPropertyInfo Var(const std::string& name, const std::string& value, const std::string& type, uint8_t kind = 0,
                       const std::string& ref = std::string()) {
    TDebugPropertyInfo i;
    i.Name = name;
    i.Value = value;
    i.TypeName = type;
    i.Kind = kind;
    i.Ref = ref;
    i.HasChildren = !ref.empty();
    return i;
}

class VariableWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        SetActiveProject(nullptr);
        CodeModelStartUp();
        CreateLangsFilesList();
        SetDefaultChildFrameClass(&TfmeChild::TextFrameClass());
        SetProgramFolder(User.Tmp.Path() + "/prog/");
        DialogHooks().MessageDlg = [this](const TMsgDlgRequest& r) {
            Messages.push_back(r.Text);
            return mrOk;
        };
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Messages.push_back(m); });
        InputBoxHook() = [this](const std::string& caption, const std::string& prompt, std::string& value) {
            Asked.push_back(caption + "|" + prompt + "|" + value);
            if (Answers.empty()) return false;
            value = Answers.front();
            Answers.erase(Answers.begin());
            return true;
        };
        // The project events of the test carry a settings store (the window's own stand-in project
        // fires its events with other data).
        DebugHooks().ProjectConfigOf = [this](void* data) { return data == Store ? Store : nullptr; };
        DebuggerManager().Clear();
        Log = std::make_shared<std::vector<std::string>>();
        Dbg = TStandInDebugger::Register("scripted", Log);
        SetActiveDebugger(Dbg);
        Dbg->VarsByPath[""] = {Var("n", "3", "number"), Var("o", "Object", "Object", 1, "o1"),
                               Var("f", "function f()", "function", 2), Var("m", "Map(1)", "", 0, "m1"),
                               Var("Closure", "", "", 3, "c1")};
        Dbg->VarsByRef["o1"] = {Var("a", "1", "number"), Var("items", "Array(2)", "Array", 1, "i1"),
                                Var("acc", "", "", 6)};
        Dbg->VarsByRef["i1"] = {Var("0", "10", "number"), Var("1", "20", "number")};
        Dbg->VarsByRef["c1"] = {Var("z", "9", "number")};
        Dbg->Evals["o.acc"] = Var("o.acc", "42", "number");
        Dbg->Evals["n * 2"] = Var("n * 2", "6", "number");
        Dbg->Evals["o"] = Var("o", "Object", "Object", 1, "o1");
        Make();
    }
    void TearDown() override {
        Window.reset();
        while (CheckSynchronize()) {}
        SetActiveDebugger(nullptr);
        DebuggerManager().Clear();
        DebugHooks().ProjectConfigOf = nullptr;
        InputBoxHook() = nullptr;
        SetErrorBoxHook(nullptr);
        FreeLangsFilesList();
        FreeFileTypes();
        DialogHooks() = TDialogHooks();
        SetDefaultChildFrameClass(nullptr);
        SetActiveProject(nullptr);
        SetProgramFolder("");
        ClearIniCache();
        AppState.store(0);
    }
    void Make() {
        Window.reset(CreateScriptMainWindow());
        ASSERT_TRUE(Window);
        Window->resize(1000, 800);
        Window->show();
        QApplication::processEvents();
        Locals = dynamic_cast<TfrmLocals*>(Window->LocalsWindow());
        Watch = dynamic_cast<TfrmWatch*>(Window->WatchWindow());
        ASSERT_TRUE(Locals && Watch);
    }
    void Show(QWidget* w) {
        DockManager().ShowDockable(w, true, true);
        Settle();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            while (CheckSynchronize()) {}
        }
    }
    void Pause() {
        Dbg->SetPaused(true);
        NotifyDebugEvent(dePaused);
        Settle();
    }
    static std::vector<std::string> Names(TfrmCustomWatches* w, TPropTreeNode* parent = nullptr) {
        std::vector<std::string> out;
        for (auto& c : (parent ? parent : w->tv1->Root())->Children) out.push_back(w->Data(c.get()).Name);
        return out;
    }
    static TPropTreeNode* Node(TfrmCustomWatches* w, const std::string& path) {
        TPropTreeNode* n = w->tv1->Root();
        size_t start = 0;
        while (n) {
            const size_t dot = path.find('.', start);
            const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            TPropTreeNode* next = nullptr;
            for (auto& c : n->Children)
                if (w->Data(c.get()).Name == part) next = c.get();
            n = next;
            if (dot == std::string::npos) break;
            start = dot + 1;
        }
        return n;
    }
    static bool RowHidden(TfrmCustomWatches* w, TPropTreeNode* n) {
        return w->tv1->isRowHidden(n->Row, w->tv1->IndexOf(n->Parent == w->tv1->Root() ? nullptr : n->Parent));
    }
    static QPoint PointOf(TfrmCustomWatches* w, TPropTreeNode* n) { return w->tv1->visualRect(w->tv1->IndexOf(n)).center(); }
    size_t Count(const std::string& entry) const { return size_t(std::count(Log->begin(), Log->end(), entry)); }
    // A key typed in W with the focus there (the main window's shortcuts are tried first).
    void SendKey(QWidget* w, int key, Qt::KeyboardModifiers mods) {
        QApplication::setActiveWindow(Window.get());
        w->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), w);
        QKeyEvent press(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(w, &press);
    }

    TIsolatedUser User;
    TScopedTestUser TestUser;
    std::unique_ptr<TfrmMain> Window;
    TfrmLocals* Locals = nullptr;
    TfrmWatch* Watch = nullptr;
    TStandInDebugger::TLog Log;
    TStandInDebugger* Dbg = nullptr;
    std::vector<std::string> Messages, Asked, Answers;
    TJSONConfig* Store = nullptr;
};

TEST_F(VariableWindowsTest, DockedWithTheirCaptionsAndGlobals) {
    EXPECT_EQ(Locals->windowTitle().toStdString(), "Local Variables");
    EXPECT_EQ(Watch->windowTitle().toStdString(), "Watch List");
    EXPECT_EQ(frmLocals, Locals);
    EXPECT_EQ(frmWatch, Watch);
    std::string name;
    EXPECT_TRUE(Window->GetDockWindowName(Locals, name));
    EXPECT_EQ(name, "Locals");
    EXPECT_EQ(Window->GetDockWindowByName("Watch"), Watch);
    Window.reset();
    EXPECT_EQ(frmLocals, nullptr);
    EXPECT_EQ(frmWatch, nullptr);
}

TEST_F(VariableWindowsTest, LocalsFillExpandHideAndMoveWithTheKeys) {
    Dbg->SetPaused(true);
    NotifyDebugEvent(dePaused);
    Settle();
    EXPECT_TRUE(Dbg->Logged("vars").empty()) << "a hidden window fetches nothing";
    EXPECT_TRUE(Names(Locals).empty());
    Show(Locals);
    ASSERT_EQ(Names(Locals), (std::vector<std::string>{"n", "o", "f", "m", "Closure"}));
    TPropTreeNode* n = Node(Locals, "n");
    EXPECT_EQ(Locals->CellText(n, 1), "3");
    EXPECT_EQ(Locals->CellText(n, 2), "number");
    EXPECT_FALSE(n->HasChildren);
    TPropTreeNode* o = Node(Locals, "o");
    EXPECT_TRUE(o->HasChildren) << "a value with members gets an expand button";
    EXPECT_TRUE(Dbg->Logged("props").empty()) << "members come on the first expansion";
    Locals->tv1->SetExpanded(o, true);
    EXPECT_EQ(Names(Locals, o), (std::vector<std::string>{"a", "items", "acc"}));
    EXPECT_EQ(Count("props o1"), 1u);
    EXPECT_EQ(Count("eval o.acc"), 1u) << "a kind 6 member is evaluated by its full name";
    EXPECT_EQ(Locals->CellText(Node(Locals, "o.acc"), 1), "42");
    EXPECT_EQ(Locals->CellText(Node(Locals, "o.acc"), 0), "acc");
    // A scope's members are fetched by its reference.
    Locals->tv1->SetExpanded(Node(Locals, "Closure"), true);
    EXPECT_EQ(Names(Locals, Node(Locals, "Closure")), (std::vector<std::string>{"z"}));

    // Hide Objects: kind 1, and kind 0 with an expand button; Hide Functions: kind 2.
    Locals->PopupMenu1Popup(QPoint(-1, -1));
    EXPECT_FALSE(Locals->mnuHideObj->isChecked());
    Locals->mnuHideObj->trigger();
    EXPECT_TRUE(RowHidden(Locals, o));
    EXPECT_TRUE(RowHidden(Locals, Node(Locals, "m")));
    EXPECT_FALSE(RowHidden(Locals, n));
    EXPECT_FALSE(RowHidden(Locals, Node(Locals, "f")));
    Locals->mnuHideObj->trigger();
    Locals->mnuHideFuncs->trigger();
    EXPECT_FALSE(RowHidden(Locals, o));
    EXPECT_TRUE(RowHidden(Locals, Node(Locals, "f")));
    Locals->PopupMenu1Popup(QPoint(-1, -1));
    EXPECT_TRUE(Locals->mnuHideFuncs->isChecked());
    Locals->mnuHideFuncs->trigger();
    // Show Types toggles the column.
    EXPECT_FALSE(Locals->tv1->isColumnHidden(2));
    Locals->mnuShowTypes->trigger();
    EXPECT_TRUE(Locals->tv1->isColumnHidden(2));
    EXPECT_FALSE(Locals->mnuShowTypes->isChecked());
    Locals->mnuShowTypes->trigger();
    EXPECT_FALSE(Locals->tv1->isColumnHidden(2));

    // Alt+Left on a leaf goes to its parent, on an expanded node collapses it; Alt+Right expands.
    Locals->tv1->SetFocusedNode(Node(Locals, "o.a"), 0);
    SendKey(Locals->tv1, Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(Locals->tv1->FocusedNode(), o);
    SendKey(Locals->tv1, Qt::Key_Left, Qt::AltModifier);
    EXPECT_FALSE(Locals->tv1->IsExpanded(o));
    EXPECT_EQ(Locals->tv1->FocusedNode(), o);
    SendKey(Locals->tv1, Qt::Key_Right, Qt::AltModifier);
    EXPECT_TRUE(Locals->tv1->IsExpanded(o));

    // The next stop: the same nodes expanded, the same node focused.
    Locals->tv1->SetExpanded(Node(Locals, "o.items"), true);
    Locals->tv1->SetFocusedNode(Node(Locals, "o.items.1"), 0);
    Log->clear();
    Pause();
    EXPECT_EQ(Count("vars "), 1u);
    ASSERT_TRUE(Node(Locals, "o.items.1"));
    EXPECT_TRUE(Locals->tv1->IsExpanded(Node(Locals, "o")));
    EXPECT_TRUE(Locals->tv1->IsExpanded(Node(Locals, "o.items")));
    EXPECT_EQ(Locals->tv1->FocusedNode(), Node(Locals, "o.items.1"));

    // A session about to start empties it.
    NotifyDebugEvent(deBeforeStart);
    EXPECT_TRUE(Names(Locals).empty());
}

TEST_F(VariableWindowsTest, AnswersThatComeLater) {
    Dbg->Later = true;
    Show(Locals);
    Dbg->SetPaused(true);
    NotifyDebugEvent(dePaused);
    EXPECT_TRUE(Names(Locals).empty()) << "nothing before the answer";
    EXPECT_EQ(Locals->PendingChildren.size(), 1u);
    Settle();
    ASSERT_EQ(Names(Locals).size(), 5u);
    TPropTreeNode* o = Node(Locals, "o");
    Locals->tv1->SetExpanded(o, true);
    EXPECT_TRUE(o->Children.empty());
    Settle();
    EXPECT_EQ(Names(Locals, o), (std::vector<std::string>{"a", "items", "acc"}));
    EXPECT_TRUE(Locals->tv1->IsExpanded(o)) << "the node whose members arrived is expanded";
    Settle();
    EXPECT_EQ(Locals->CellText(Node(Locals, "o.acc"), 1), "42") << "a later evaluation";

    // After a resume, or a stop, late answers change nothing.
    for (int code : {deResumed, deStopped}) {
        TPropTreeNode* items = Node(Locals, "o.items");
        Locals->tv1->SetExpanded(items, false);
        items->ChildrenInitialized = false;
        Locals->tv1->DeleteChildren(items);
        Locals->tv1->SetExpanded(items, true);
        ASSERT_EQ(Locals->PendingChildren.size(), 1u);
        NotifyDebugEvent(code);
        Settle();
        EXPECT_TRUE(items->Children.empty()) << code;
    }
    // A node deleted while its answer was on its way: nothing reaches it (or one at its address).
    Dbg->SetPaused(true);
    TPropTreeNode* closure = Node(Locals, "Closure");
    Locals->tv1->SetExpanded(closure, true);
    ASSERT_EQ(Locals->PendingChildren.size(), 1u);
    Locals->tv1->DeleteNode(closure);
    EXPECT_TRUE(Locals->PendingChildren.empty());
    Settle();
    EXPECT_EQ(Names(Locals), (std::vector<std::string>{"n", "o", "f", "m"}));

    // The same for evaluations: a watch's later value, dropped after a resume.
    Show(Watch);
    Answers = {"n * 2"};
    Watch->mnuAddClick();
    EXPECT_EQ(Watch->CellText(Node(Watch, "n * 2"), 1), "");
    Settle();
    EXPECT_EQ(Watch->CellText(Node(Watch, "n * 2"), 1), "6");
    Watch->Data(Node(Watch, "n * 2")).Value.clear();
    Watch->RefreshWatches();
    NotifyDebugEvent(deResumed);
    Settle();
    EXPECT_EQ(Watch->CellText(Node(Watch, "n * 2"), 1), "");
    Dbg->SetPaused(true);
    Watch->RefreshWatches();
    Watch->tv1->DeleteNode(Node(Watch, "n * 2"));
    EXPECT_TRUE(Watch->PendingEvaluations.empty());
    Settle();
}

TEST_F(VariableWindowsTest, EditingALocal) {
    Show(Locals);
    Show(Watch);
    Pause();
    Answers = {"n * 2"};
    Watch->mnuAddClick();
    TPropTreeNode* n = Node(Locals, "n");
    TPropTreeNode* o = Node(Locals, "o");
    EXPECT_TRUE(Locals->tv1Editing(n, 1));
    EXPECT_FALSE(Locals->tv1Editing(n, 0)) << "the Value cell only";
    EXPECT_FALSE(Locals->tv1Editing(n, 2));
    EXPECT_FALSE(Locals->tv1Editing(o, 1)) << "never an object";
    EXPECT_FALSE(Locals->tv1Editing(Node(Locals, "f"), 1)) << "never a function";
    // F2 starts it.
    Locals->tv1->SetFocusedNode(n, 0);
    SendKey(Locals->tv1, Qt::Key_F2, Qt::NoModifier);
    EXPECT_TRUE(Locals->tv1->IsEditing());
    EXPECT_EQ(Locals->tv1->EditedColumn(), 1);
    Locals->tv1->CancelEditNode();

    // Without a reference: assigned through the full name, the value read back.
    Dbg->Evals["n"] = Var("n", "3", "number");
    Log->clear();
    Dbg->Evals["n * 2"].Value = "10";
    Locals->tv1NewText(n, 1, "5");
    EXPECT_EQ(Dbg->Logged("set "), (std::vector<std::string>{"set n 5"}));
    // Event 14: the Watch List evaluates again, Local Variables does not refill itself.
    EXPECT_EQ(Count("eval n * 2"), 1u);
    EXPECT_EQ(Count("vars "), 0u);
    n = Node(Locals, "n");
    EXPECT_EQ(Locals->CellText(n, 1), "5");
    EXPECT_EQ(Watch->CellText(Node(Watch, "n * 2"), 1), "10");
    // A member by its path.
    Locals->tv1->SetExpanded(o, true);
    Dbg->Evals["o.a"] = Var("o.a", "1", "number");
    Locals->tv1NewText(Node(Locals, "o.a"), 1, "2");
    EXPECT_EQ(Dbg->Logged("set ").back(), "set o.a 2");

    // With a reference: by id, then read by id.
    Dbg->VarsByPath[""].push_back(Var("k", "1", "number", 0, "7"));
    Dbg->VarsByPath[""].back().HasChildren = false;
    Dbg->Evals["#7"] = Var("k", "1", "number");
    Pause();
    Log->clear();
    Locals->tv1NewText(Node(Locals, "k"), 1, "8");
    EXPECT_EQ(*Log, (std::vector<std::string>{"setid 7 8", "evalid 7", "eval n * 2"}));
    EXPECT_EQ(Locals->CellText(Node(Locals, "k"), 1), "8");

    // Not while running.
    Dbg->SetPaused(false);
    EXPECT_FALSE(Locals->tv1Editing(Node(Locals, "k"), 1));
}

TEST_F(VariableWindowsTest, WatchListThroughItsMenu) {
    Show(Watch);
    Pause();
    // Add proposes the word at the caret, here without a document: asks with an empty text.
    Answers = {"n * 2"};
    Watch->PopupMenu1Popup(QPoint(-1, -1));
    Watch->mnuAdd->trigger();
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0], "Add||");
    EXPECT_EQ(Watch->CellText(Node(Watch, "n * 2"), 1), "6") << "evaluated at once while paused";
    for (const char* e : {"o", "x", "y"}) {
        Answers = {e};
        Watch->mnuAddClick();
    }
    EXPECT_EQ(Names(Watch), (std::vector<std::string>{"n * 2", "o", "x", "y"}));
    EXPECT_EQ(Watch->CellText(Node(Watch, "x"), 1), "") << "an evaluation that fails leaves the value empty";
    EXPECT_TRUE(Node(Watch, "o")->HasChildren);

    // Enabled on several targets: all get the inverse of the first's state.
    Watch->Data(Node(Watch, "x")).Enabled = false;
    Watch->tv1->ClearSelection();
    for (const char* e : {"x", "y"}) Watch->tv1->SetSelected(Node(Watch, e), true);
    Watch->PopupMenu1Popup(QPoint(-1, -1));
    EXPECT_FALSE(Watch->mnuEnabled->isChecked());
    Watch->mnuEnabled->trigger();
    EXPECT_TRUE(Watch->Data(Node(Watch, "x")).Enabled);
    EXPECT_TRUE(Watch->Data(Node(Watch, "y")).Enabled);
    Watch->mnuEnabled->trigger();
    EXPECT_FALSE(Watch->Data(Node(Watch, "x")).Enabled);
    EXPECT_FALSE(Watch->Data(Node(Watch, "y")).Enabled);
    // A disabled watch is grey and not evaluated.
    EXPECT_EQ(Watch->tv1->model()->data(Watch->tv1->IndexOf(Node(Watch, "x")), Qt::ForegroundRole).value<QColor>(),
              QColor(0x80, 0x80, 0x80));
    Log->clear();
    Pause();
    EXPECT_EQ(Dbg->Logged("eval"), (std::vector<std::string>{"eval n * 2", "eval o"}));
    // A double-click flips the first selected.
    Watch->tv1->ClearSelection();
    Watch->tv1->SetSelected(Node(Watch, "y"), true);
    Watch->tv1->SetSelected(Node(Watch, "x"), true);
    Watch->tv1DblClick();
    EXPECT_TRUE(Watch->Data(Node(Watch, "x")).Enabled);
    EXPECT_FALSE(Watch->Data(Node(Watch, "y")).Enabled);

    // Delete focuses the next sibling, else the previous.
    Watch->tv1->ClearSelection();
    Watch->tv1->SetFocusedNode(Node(Watch, "o"), 0);
    Watch->PopupMenu1Popup(QPoint(-1, -1));
    Watch->mnuDel->trigger();
    EXPECT_EQ(Names(Watch), (std::vector<std::string>{"n * 2", "x", "y"}));
    EXPECT_EQ(Watch->tv1->FocusedNode(), Node(Watch, "x"));
    Watch->tv1->SetFocusedNode(Node(Watch, "y"), 0);
    Watch->PopupMenu1Popup(QPoint(-1, -1));
    Watch->mnuDel->trigger();
    EXPECT_EQ(Watch->tv1->FocusedNode(), Node(Watch, "x"));

    // A new Name (watches only) is evaluated; a new Value is assigned.
    TPropTreeNode* w = Node(Watch, "n * 2");
    EXPECT_TRUE(Watch->tv1Editing(w, 0));
    EXPECT_TRUE(Watch->tv1Editing(w, 1));
    EXPECT_FALSE(Watch->tv1Editing(w, 2));
    Watch->tv1NewText(w, 0, "o");
    EXPECT_EQ(Watch->CellText(w, 1), "Object");
    EXPECT_TRUE(w->HasChildren);
    Watch->tv1->SetExpanded(w, true);
    ASSERT_EQ(Names(Watch, w).size(), 3u);
    EXPECT_FALSE(Watch->tv1Editing(Node(Watch, "o.a"), 0)) << "members keep their names";
    Dbg->Evals["o.a"] = Var("o.a", "1", "number");
    Watch->tv1NewText(Node(Watch, "o.a"), 1, "4");
    EXPECT_EQ(Dbg->Logged("set ").back(), "set o.a 4") << "a member is assigned by its path";
    EXPECT_EQ(Watch->CellText(Node(Watch, "o.a"), 1), "4");
    Dbg->Evals["x"] = Var("x", "1", "number");
    Watch->tv1NewText(Node(Watch, "x"), 1, "2");
    EXPECT_EQ(Dbg->Logged("set ").back(), "set x 2");

    // Event 1 clears values and members; event 10 evaluates the enabled watches.
    NotifyDebugEvent(deBeforeStart);
    EXPECT_EQ(Watch->CellText(Node(Watch, "o"), 1), "");
    EXPECT_TRUE(Node(Watch, "o")->Children.empty());
    Pause();
    EXPECT_EQ(Watch->CellText(Node(Watch, "o"), 1), "Object");

    // The keys act while the focus is in the window: Ctrl+D deletes, Ctrl+A adds.
    Watch->tv1->SetFocusedNode(Node(Watch, "x"), 0);
    SendKey(Watch->tv1, Qt::Key_D, Qt::ControlModifier);
    EXPECT_FALSE(Node(Watch, "x"));
    Answers = {"z"};
    SendKey(Watch->tv1, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(Asked.back(), "Add||");
    EXPECT_TRUE(Node(Watch, "z"));
    Watch->mnuDelAllClick();
    EXPECT_TRUE(Names(Watch).empty());
}

TEST_F(VariableWindowsTest, GroupsInTheProjectFile) {
    Show(Watch);
    // The main window's own handlers read the project events' data as the stand-in project's JSON
    // object, so here the window's handlers are called directly (the events: the next test).
    int files = 0;
    auto load = [&](const std::string& json) {
        TJSONConfig store;
        const std::string file = User.Tmp.Path() + "/p" + std::to_string(++files) + ".json";
        TIsolatedUser::WriteFile(file, json);
        store.SetFilename(file);
        Watch->LoadWatches(store);
    };
    auto save = [this]() {
        TJSONConfig store;
        Watch->SaveWatches(store);
        return store.CompactText();
    };
    // No keys: one empty "Default" group; one group: no tabs, Delete Group disabled.
    load("{}");
    ASSERT_EQ(Watch->Groups.size(), 1u);
    EXPECT_EQ(Watch->GroupName(0), "Default");
    EXPECT_TRUE(Watch->pc1->tabBar()->isHidden());
    Watch->PopupMenu1Popup(QPoint(-1, -1));
    EXPECT_FALSE(Watch->mnuDelGroup->isEnabled());

    // a == b (enabled), x (disabled) and an expression with a double quote, saved and loaded back.
    Watch->AddWatch("a == b", true, TVTNodeAttachMode::amAddChildLast, nullptr);
    Watch->AddWatch("x", false, TVTNodeAttachMode::amAddChildLast, nullptr);
    Watch->AddWatch("s + \"q\"", true, TVTNodeAttachMode::amAddChildLast, nullptr);
    const std::string saved = save();
    EXPECT_NE(saved.find(R"(\"a == b=1\",\"x=0\",\"s + \"\"q\"\"=1\")"), std::string::npos) << saved;
    load(saved);
    EXPECT_EQ(Names(Watch), (std::vector<std::string>{"a == b", "x", "s + \"q\""}));
    EXPECT_FALSE(Watch->Data(Node(Watch, "x")).Enabled);

    // "active" equal to the group count opens the first group.
    load(R"({"debug":{"watch":{"active":2,"tabs":{"One":"\"p=1\"","Two":"\"q=1\""}}}})");
    EXPECT_EQ(Watch->ActiveGroup(), 0);
    EXPECT_EQ(Names(Watch), (std::vector<std::string>{"p"}));
    EXPECT_FALSE(Watch->pc1->tabBar()->isHidden());

    // Switching tabs keeps the left group's watches.
    Watch->AddWatch("p2", true, TVTNodeAttachMode::amAddChildLast, nullptr);
    Watch->pc1->setCurrentIndex(1);
    EXPECT_EQ(Names(Watch), (std::vector<std::string>{"q"}));
    Watch->pc1->setCurrentIndex(0);
    EXPECT_EQ(Names(Watch), (std::vector<std::string>{"p", "p2"}));

    // Add Group with an existing name in other case activates it; a new name makes a group.
    Answers = {"two"};
    Watch->mnuAddGroupClick();
    EXPECT_EQ(Watch->Groups.size(), 2u);
    EXPECT_EQ(Watch->ActiveGroup(), 1);
    EXPECT_EQ(Asked.back(), "Add Watch Group|Group Name:|");
    Answers = {"Three"};
    Watch->mnuAddGroupClick();
    ASSERT_EQ(Watch->Groups.size(), 3u);
    EXPECT_EQ(Watch->ActiveGroup(), 2);
    EXPECT_TRUE(Names(Watch).empty());
    // Names the file cannot hold, and a rename to another group's name, are refused with a message.
    const size_t messages = Messages.size();
    for (const char* bad : {"", "a/b"}) {
        Answers = {bad};
        Watch->mnuAddGroupClick();
        EXPECT_EQ(Watch->Groups.size(), 3u) << bad;
    }
    Answers = {"ONE"};
    Watch->mnuRenameGroupClick();
    EXPECT_EQ(Watch->GroupName(2), "Three");
    EXPECT_EQ(Asked.back(), "Rename Group|New Name|Three");
    Answers = {"Third"};
    Watch->mnuRenameGroupClick();
    EXPECT_EQ(Watch->GroupName(2), "Third");
    Answers = {"a/"};
    Watch->mnuRenameGroupClick();
    EXPECT_EQ(Watch->GroupName(2), "Third");
    EXPECT_EQ(Messages.size(), messages + 4);

    // Deleting the last group shows the previous; closing a tab deletes its group.
    Watch->PopupMenu1Popup(QPoint(-1, -1));
    EXPECT_TRUE(Watch->mnuDelGroup->isEnabled());
    Watch->mnuDelGroup->trigger();
    EXPECT_EQ(Watch->Groups.size(), 2u);
    EXPECT_EQ(Watch->ActiveGroup(), 1);
    EXPECT_EQ(Names(Watch), (std::vector<std::string>{"q"}));
    emit Watch->pc1->tabCloseRequested(1);
    EXPECT_EQ(Watch->Groups.size(), 1u);
    EXPECT_EQ(Watch->GroupName(0), "One");
    EXPECT_EQ(Names(Watch), (std::vector<std::string>{"p", "p2"}));
    EXPECT_TRUE(Watch->pc1->tabBar()->isHidden());

    // Saved anew: the deleted groups do not come back, an old "watch" key goes.
    TJSONConfig store;
    store.WriteString("/watch/tabs/Old", "\"o=1\"");
    store.WriteString("/debug/watch/tabs/Two", "\"q=1\"");
    Watch->SaveWatches(store);
    EXPECT_EQ(store.ReadString("/debug/watch/tabs/One", ""), R"("p=1","p2=1")");
    EXPECT_EQ(store.ReadString("/debug/watch/tabs/Two", "gone"), "gone");
    EXPECT_EQ(store.ReadInteger("/debug/watch/active", -1), 0);
    EXPECT_FALSE(store.TryOpenKey("/watch", false));
}

TEST_F(VariableWindowsTest, ProjectEventsLoadAndSaveTheWatches) {
    // A window of its own: the main window's handlers of these events expect other data.
    Window.reset();
    auto watch = std::make_unique<TfrmWatch>();
    const std::string file = User.Tmp.Path() + "/p.json";
    TIsolatedUser::WriteFile(file, R"({"watch":{"active":1,"tabs":{"A":"\"a=1\"","B":"\"b=0\""}}})");
    TJSONConfig store;
    store.SetFilename(file);
    Store = &store;
    FireAppEvent(AppEventProjectSettingsLoaded, &store);
    ASSERT_EQ(watch->Groups.size(), 2u);
    EXPECT_EQ(watch->ActiveGroup(), 1);
    EXPECT_EQ(Names(watch.get()), (std::vector<std::string>{"b"}));
    EXPECT_FALSE(watch->Data(Node(watch.get(), "b")).Enabled);
    watch->AddWatch("c", true, TVTNodeAttachMode::amAddChildLast, nullptr);
    FireAppEvent(AppEventProjectSaving, &store);
    EXPECT_EQ(store.ReadString("/debug/watch/tabs/B", ""), R"("b=0","c=1")");
    EXPECT_EQ(store.ReadString("/debug/watch/tabs/A", ""), R"("a=1")");
    EXPECT_EQ(store.ReadInteger("/debug/watch/active", -1), 1);
    // Other data is not taken for a store; a window that went hears nothing.
    int other = 0;
    FireAppEvent(AppEventProjectSettingsLoaded, &other);
    EXPECT_EQ(watch->Groups.size(), 2u);
    watch.reset();
    FireAppEvent(AppEventProjectSettingsLoaded, &store);
    Store = nullptr;
}

TEST_F(VariableWindowsTest, DropsFromTheEditorAndWithinTheList) {
    Show(Watch);
    Pause();
    const std::string file = User.Tmp.Path() + "/docs/a.js";
    TIsolatedUser::WriteFile(file, "var total = n * 2;\n");
    auto* frame = dynamic_cast<TfmeChild*>(Window->OpenFile(file, true, false, true));
    ASSERT_TRUE(frame);
    TSourceEditor* editor = frame->Editor();
    ASSERT_EQ(TfrmWatch::ActiveEditor(), editor);
    for (const char* e : {"a", "b"}) Watch->AddWatch(e, true, TVTNodeAttachMode::amAddChildLast, nullptr);
    editor->setSelection(0, 12, 0, 17);
    ASSERT_EQ(editor->selectedText().toStdString(), "n * 2");
    // Below a watch: after it; above it: before it; on empty space: last.
    Watch->DropWatches(editor, 2, Node(Watch, "a"));
    EXPECT_EQ(Names(Watch), (std::vector<std::string>{"a", "n * 2", "b"}));
    EXPECT_EQ(Watch->CellText(Node(Watch, "n * 2"), 1), "6") << "the list is evaluated after a drop";
    editor->setSelection(0, 4, 0, 9);
    Watch->DropWatches(editor->viewport(), 1, Node(Watch, "a"));
    EXPECT_EQ(Names(Watch), (std::vector<std::string>{"total", "a", "n * 2", "b"}));
    Watch->DropWatches(editor, 0, nullptr);
    EXPECT_EQ(Names(Watch), (std::vector<std::string>{"total", "a", "n * 2", "b", "total"}));
    // A watch dropped on another moves there.
    Watch->tv1->SetFocusedNode(Node(Watch, "b"), 0);
    EXPECT_TRUE(Watch->DragOverWatches(Watch->tv1, Node(Watch, "a")));
    EXPECT_FALSE(Watch->DragOverWatches(Watch->tv1, nullptr));
    Watch->DropWatches(Watch->tv1, 1, Node(Watch, "a"));
    EXPECT_EQ(Names(Watch), (std::vector<std::string>{"total", "b", "a", "n * 2", "total"}));
    // From another widget: refused.
    EXPECT_FALSE(Watch->DragOverWatches(Locals->tv1, Node(Watch, "a")));
    Watch->DropWatches(Locals->tv1, 2, Node(Watch, "a"));
    EXPECT_EQ(Names(Watch).size(), 5u);

    // Add proposes the selection without its line breaks, else the word at the caret.
    editor->setText("first\r\nsecond\nthird");
    editor->selectAll();
    Answers = {"x"};
    Watch->mnuAddClick();
    EXPECT_EQ(Asked.back(), "Add||firstsecondthird");
    editor->setSelection(0, 0, 0, 0);
    editor->setCursorPosition(1, 2);
    Answers = {"x"};
    Watch->mnuAddClick();
    EXPECT_EQ(Asked.back(), "Add||second");
}

TEST_F(VariableWindowsTest, CopyCommandsAndViewSettings) {
    Show(Locals);
    Pause();
    TPropTreeNode* o = Node(Locals, "o");
    Locals->tv1->SetExpanded(o, true);
    Locals->tv1->SetExpanded(Node(Locals, "o.items"), true);
    Locals->tv1->scrollTo(Locals->tv1->IndexOf(Node(Locals, "o.items.0")));
    // Away from every node the copy items are disabled.
    Locals->PopupMenu1Popup(QPoint(5, Locals->tv1->viewport()->height() - 2));
    EXPECT_FALSE(Locals->mnuCopyName->isEnabled());
    EXPECT_FALSE(Locals->mnuCopyValue->isEnabled());
    EXPECT_FALSE(Locals->mnuCopyFullName->isEnabled());
    const QPoint at = PointOf(Locals, Node(Locals, "o.items.0"));
    Locals->PopupMenu1Popup(at);
    ASSERT_TRUE(Locals->mnuCopyName->isEnabled());
    const struct {
        QAction* Item;
        const char* Text;
    } copies[] = {{Locals->mnuCopyName, "0"}, {Locals->mnuCopyValue, "10"}, {Locals->mnuCopyFullName, "o.items[0]"}};
    for (const auto& c : copies) {
        c.Item->trigger();
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.Text);
    }

    // Types: shown in Local Variables, hidden in the Watch List, until the settings say otherwise.
    EXPECT_FALSE(Locals->tv1->isColumnHidden(2));
    EXPECT_TRUE(Watch->tv1->isColumnHidden(2));
    Locals->SetShowTypes(false);
    Locals->tv1->setColumnWidth(1, 333);
    Locals->HideFuncs = true;
    Watch->SetShowTypes(true);
    Window.reset();
    Make();
    EXPECT_TRUE(Locals->tv1->isColumnHidden(2));
    EXPECT_EQ(Locals->tv1->columnWidth(1), 333);
    EXPECT_TRUE(Locals->HideFuncs);
    EXPECT_FALSE(Watch->tv1->isColumnHidden(2));
    Locals->SetShowTypes(true);
    EXPECT_GT(Locals->tv1->columnWidth(2), 0);
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName(), 300);
    EXPECT_TRUE(ini->ReadBool("frmWatch", "ShowTypes", false));
}

// Local Variables and the Watch List keep the stop the event carried, not the debugger's fields of
// the moment the event arrives.
TEST_F(VariableWindowsTest, TheWindowsTakeTheStopFromTheEvent) {
    Show(Locals);
    Show(Watch);
    const std::string file = User.Tmp.Path() + "/docs/stop.js";
    Dbg->SetPaused(true);
    Dbg->SetPausedAt(file, 2);
    PostDebugEvent(dePaused);
    Dbg->SetPausedAt(file, 7);
    Settle();
    for (TfrmCustomWatches* w : {static_cast<TfrmCustomWatches*>(Locals), static_cast<TfrmCustomWatches*>(Watch)}) {
        EXPECT_EQ(w->StopLocation.FileName, file);
        EXPECT_EQ(w->StopLocation.Line, 2);
    }
    NotifyDebugEvent(deResumed);
    EXPECT_EQ(Locals->StopLocation.Line, 0) << "none while running";
}

// The run's session keeps the posted stop too, and the windows' state comes from it: the back-end
// moving on after the stop changes neither.
TEST_F(VariableWindowsTest, TheSessionHoldsThePostedStopTheWindowsShow) {
    Show(Locals);
    const std::string file = User.Tmp.Path() + "/docs/stop.js";
    Dbg->SetPaused(true);
    Dbg->SetPausedAt(file, 4);
    PostDebugEvent(dePaused);
    Dbg->SetPausedAt(file, 9);
    Settle();
    const TDebugSession* session = ActiveDebugSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->Debugger(), Dbg);
    EXPECT_EQ(session->Location().FileName, file);
    EXPECT_EQ(session->Location().Line, 4);
    EXPECT_EQ(Locals->StopLocation.Line, session->Location().Line);
    EXPECT_EQ(Names(Locals), (std::vector<std::string>{"n", "o", "f", "m", "Closure"}));
    Dbg->SetPausedAt(file, 12);
    EXPECT_EQ(session->Location().Line, 4);
    // resumed: the session shows no stop, the window lets no value be edited
    Dbg->SetPaused(false);
    NotifyDebugEvent(deResumed);
    EXPECT_EQ(session->Location().Line, 0);
    EXPECT_FALSE(Locals->tv1Editing(Node(Locals, "n"), 1));
}

// A back-end that answers later: the hint shows when the value and its members came.
TEST_F(VariableWindowsTest, TheHoverHintOfABackEndThatAnswersLater) {
    ASSERT_TRUE(GetActiveProject());
    InstallTextFrameHintHooks();
    Dbg->Later = true;
    Pause();
    const std::string file = User.Tmp.Path() + "/docs/hover.js";
    TIsolatedUser::WriteFile(file, "o.a = 1;\n");
    auto* frame = dynamic_cast<TfmeChild*>(Window->OpenFile(file, true, false, true));
    ASSERT_TRUE(frame);
    TSourceEditor* editor = frame->Editor();
    Settle();
    editor->setSelection(0, 0, 0, 1);
    const QPoint at(int(editor->Sci(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, 0)) + 2,
                    int(editor->Sci(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, 0)) + 2);
    QWidget* viewport = editor->viewport();
    const std::string value = "o = Object\na = 1\nitems = Array(2)";
    const auto tipGone = [] {
        QToolTip::hideText();
        for (int i = 0; i < 200 && !QToolTip::text().isEmpty(); ++i) {
            QApplication::processEvents();
            QThread::msleep(5);
        }
        return QToolTip::text().isEmpty();
    };
    ASSERT_TRUE(tipGone());
    QHelpEvent tip(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &tip);
    EXPECT_TRUE(QToolTip::text().isEmpty()) << "nothing before the answer";
    Settle();
    EXPECT_EQ(QToolTip::text().toStdString(), value);
    ASSERT_TRUE(tipGone());
    // the caret moves on before the answer: no hint
    QHelpEvent again(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &again);
    editor->setSelection(0, 2, 0, 3);
    Settle();
    EXPECT_TRUE(QToolTip::text().isEmpty());
}

TEST_F(VariableWindowsTest, TheHoverHintWhilePausedShowsTheValueWithItsMembers) {
    // The window's first showing opened the default project: hints are given within a project.
    ASSERT_TRUE(GetActiveProject());
    InstallTextFrameHintHooks();
    Pause();
    const std::string file = User.Tmp.Path() + "/docs/hover.js";
    TIsolatedUser::WriteFile(file, "o.a = 1;\n");
    auto* frame = dynamic_cast<TfmeChild*>(Window->OpenFile(file, true, false, true));
    ASSERT_TRUE(frame);
    TSourceEditor* editor = frame->Editor();
    Settle();
    editor->setSelection(0, 0, 0, 1);
    const QPoint at(int(editor->Sci(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, 0)) + 2,
                    int(editor->Sci(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, 0)) + 2);
    QWidget* viewport = editor->viewport();
    QHelpEvent tip(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &tip);
    Settle();
    EXPECT_EQ(QToolTip::text().toStdString(), "o = Object\na = 1\nitems = Array(2)")
        << "the value, then each member with a value";
    QToolTip::hideText();
    Settle();
    // Without a selection: the name under the mouse.
    editor->setSelection(0, 4, 0, 4);
    QHelpEvent overName(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &overName);
    Settle();
    EXPECT_EQ(QToolTip::text().toStdString(), "o = Object\na = 1\nitems = Array(2)");
    QToolTip::hideText();
}

}  // namespace
}  // namespace orvik::test
