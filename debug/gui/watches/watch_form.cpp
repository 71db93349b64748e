// The Watch List window.
#include "debug/gui/watches/watch_form.h"

#include <QAction>
#include <QDropEvent>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "codemodel/registries/project_hooks.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "debug/gui/watches/locals_form.h"
#include "debug/watches/watch_groups.h"
#include "debug/watches/watch_names.h"
#include "documents/frames/main_form.h"
#include "documents/gui/frames/text_frame.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/source_editor/source_editor.h"
#include "editor/gui/text/editor_text_routines.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/text/strings.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/input_box.h"

namespace orvik {

// Keeps the user's watch expressions in groups, one tab each, and evaluates those of the shown
// group when the debuggee pauses. One tree serves all tabs and moves to the page of the shown one;
// its root children are that group's live state, while the other groups exist only as encoded text
// in Groups. SaveCurrentGroup therefore has to run before ShowGroup refills the tree, or changes
// are lost. FShownTab names the group in the tree (-1 for none), and FSwitching silences pc1Change
// while code changes tabs. Project events load and save the groups.
TfrmWatch* frmWatch = nullptr;

namespace {

// Breaks are removed, not replaced by spaces, so a selection of "a" and "b" on two lines becomes
// "ab".
std::string WithoutLineBreaks(std::string text) {
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

// Only 1 means before; DropWatches handles 0, the end of the list, without calling this.
TVTNodeAttachMode DropMode(int mode) {
    return mode == 1 ? TVTNodeAttachMode::amInsertBefore : TVTNodeAttachMode::amInsertAfter;
}

}  // namespace

TfrmWatch::TfrmWatch(QWidget* parent) : TfrmCustomWatches("frmWatch", "Watch List", false, parent) {
    HideFuncs = false;
    HideObj = false;
    tv1->SetMultiSelect(true);
    tv1->NodesDraggable = true;
    tv1->setDragEnabled(true);
    tv1->setAcceptDrops(true);
    tv1->viewport()->setAcceptDrops(true);
    tv1->setDragDropMode(QAbstractItemView::DragDrop);
    tv1->setDefaultDropAction(Qt::CopyAction);
    // Edited through Edit (F2), never on a click.
    tv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv1->OnDblClick = [this](TPropTreeNode*) { tv1DblClick(); };
    tv1->OnPaintColor = [this](TPropTreeNode* n, int) {
        return n && n != tv1->Root() && !Data(n).Enabled ? QColor(0x80, 0x80, 0x80) : QColor();
    };
    pc1->setTabsClosable(true);
    connect(pc1, &QTabWidget::currentChanged, this, [this](int index) { pc1Change(index); });
    // DeleteGroup works on the shown tab, so a click on another tab's button first switches to it.
    // That switch runs pc1Change, which stores the group being left before the clicked one is
    // deleted.
    connect(pc1, &QTabWidget::tabCloseRequested, this, [this](int index) {
        // The group of the tab whose button was clicked.
        if (index != FShownTab) pc1->setCurrentIndex(index);
        DeleteGroup();
    });

    auto item = [this](const char* name, const char* caption, QKeySequence key) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        // Shown in the menu; the window's key handling acts on it only while the focus is in
        // the window (Ctrl+A in a document still selects all).
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        return a;
    };
    mnuAdd = item("mnuAdd", "Add", QKeySequence(Qt::CTRL | Qt::Key_A));
    mnuEdit = item("mnuEdit", "Edit", QKeySequence(Qt::Key_F2));
    mnuDel = item("mnuDel", "Delete", QKeySequence(Qt::CTRL | Qt::Key_D));
    mnuDelAll = item("mnuDelAll", "Delete All", {});
    mnuEnabled = item("mnuEnabled", "Enabled", {});
    mnuEnabled->setCheckable(true);
    N1 = new QAction(this);
    N1->setSeparator(true);
    mnuAddGroup = item("mnuAddGroup", "Add Group...", {});
    mnuDelGroup = item("mnuDelGroup", "Delete Group", {});
    mnuRenameGroup = item("mnuRenameGroup", "Rename Group", {});
    N2 = new QAction(this);
    N2->setSeparator(true);
    PopupMenu1->insertActions(mnuShowTypes, {mnuAdd, mnuEdit, mnuDel, mnuDelAll, mnuEnabled, N1, mnuAddGroup,
                                             mnuDelGroup, mnuRenameGroup, N2});
    connect(mnuAdd, &QAction::triggered, this, [this] { mnuAddClick(); });
    connect(mnuEdit, &QAction::triggered, this, [this] { mnuEditClick(); });
    connect(mnuDel, &QAction::triggered, this, [this] { mnuDelClick(); });
    connect(mnuDelAll, &QAction::triggered, this, [this] { mnuDelAllClick(); });
    connect(mnuEnabled, &QAction::triggered, this, [this] { mnuEnabledClick(); });
    connect(mnuAddGroup, &QAction::triggered, this, [this] { mnuAddGroupClick(); });
    connect(mnuDelGroup, &QAction::triggered, this, [this] { DeleteGroup(); });
    connect(mnuRenameGroup, &QAction::triggered, this, [this] { mnuRenameGroupClick(); });

    // The project's watches: loaded with its settings, written when it is saved.
    auto config = [](void* data) -> TJSONConfig* {
        // Without the hook there is no store, and both handlers below then do nothing.
        return DebugHooks().ProjectConfigOf ? DebugHooks().ProjectConfigOf(data) : nullptr;
    };
    RegisterAppEvent(AppEventProjectSettingsLoaded, AppEventProc(this, "LoadWatches", [this, config](void* d, bool&, int&) {
                         if (TJSONConfig* store = config(d)) LoadWatches(*store);
                     }),
                     false);
    RegisterAppEvent(AppEventProjectSaving, AppEventProc(this, "SaveWatches", [this, config](void* d, bool&, int&) {
                         if (TJSONConfig* store = config(d)) SaveWatches(*store);
                     }),
                     false);
    if (!frmWatch) frmWatch = this;
}

TfrmWatch::~TfrmWatch() {
    // The registered handlers capture this window, so they must be gone before it is.
    UnregisterAppEventObject(this);
    if (frmWatch == this) frmWatch = nullptr;
    // Stays set for the rest of the destruction, so that a tab change signalled while the child
    // widgets go does not make pc1Change refill the tree.
    FSwitching = true;
}

// ---- refreshing ----

void TfrmWatch::RefreshWatches() {
    if (!IsWindowShown()) return;
    // The watches are listed first, so the loop does not run over the root's own child list while
    // nodes are changed and evaluated.
    std::vector<TPropTreeNode*> watches;
    for (auto& c : tv1->Root()->Children) watches.push_back(c.get());
    for (TPropTreeNode* w : watches) {
        // Members belong to the former stop and go before the watch is evaluated again. A disabled
        // watch loses its members too but is not evaluated.
        tv1->DeleteChildren(w);
        tv1->SetHasChildren(w, false);
        if (Data(w).Enabled) EvaluateNode(w);
    }
    tv1->InvalidateNode(nullptr);
}

void TfrmWatch::RefreshView(int code) {
    switch (code) {
    case deBeforeStart: ClearValues(); break;
    case dePaused: RefreshWatches(); break;
    case deValueEdited:
        if (EditingWindow != this) RefreshWatches();
        break;
    default: break;
    }
}

void TfrmWatch::UpdateNode(TPropTreeNode* node) {
    TfrmCustomWatches::UpdateNode(node);
    // When values are cleared, the fetched members go as well and the watches themselves remain.
    // The base class records nodes freed during such a visit, which is why children may be deleted
    // here.
    if (ClearingValues) {
        tv1->DeleteChildren(node);
        tv1->SetHasChildren(node, false);
    }
}

void TfrmWatch::showEvent(QShowEvent* event) {
    TfrmCustomWatches::showEvent(event);
    QPointer<TfrmWatch> self(this);
    // Waits for the next pass of the event loop, since RefreshWatches returns at once while the
    // window does not yet count as shown. It also catches up on stops that came while the window
    // was hidden.
    QTimer::singleShot(0, this, [self] {
        if (self) self->RefreshWatches();
    });
}

// ---- watches ----

TPropTreeNode* TfrmWatch::AddWatch(const std::string& expr, bool enabled, TVTNodeAttachMode mode,
                                   TPropTreeNode* target) {
    // An empty expression adds nothing and gives null, for example when text is dropped without a
    // selection. The new watch becomes the only selected and focused node; evaluating it is left
    // to the caller.
    if (expr.empty()) return nullptr;
    TPropTreeNode* node = tv1->InsertNode(target, mode);
    TWatchNodeData& d = Data(node);
    d.Name = expr;
    d.Enabled = enabled;
    tv1->ClearSelection();
    tv1->SetFocusedNode(node, 0);
    tv1->SetSelected(node, true);
    return node;
}

TSourceEditor* TfrmWatch::ActiveEditor() {
    IMainForm* form = MainForm();
    if (!form) return nullptr;
    IPtr<ICustomChildForm> doc = form->GetActiveDocument();
    // The result is null without a main window, without an active document, or when the document's
    // frame is of another kind, so callers have to test it.
    auto* frame = doc ? dynamic_cast<TfmeChild*>(doc->GetChildFrame()) : nullptr;
    return frame ? frame->Editor() : nullptr;
}

void TfrmWatch::MarkProjectModified() {
    // Kept with the project: auto-save and closing write them.
    if (std::shared_ptr<TProjectBase> project = GetActiveProject()) project->SetModified(true);
}

void TfrmWatch::mnuAddClick() {
    std::string text;
    if (TSourceEditor* editor = ActiveEditor()) {
        // The box starts with the editor's selection, or else with the word at the caret; the user
        // can still change it.
        if (editor->hasSelectedText()) {
            text = WithoutLineBreaks(ToStdString(editor->selectedText()));
        } else {
            int startX = 0, endX = 0;
            GetWordAtPoint(*editor, CaretXY(*editor), startX, endX, text);
        }
    }
    if (!InputQuery(mnuAdd->text().toStdString(), std::string(), text) || text.empty()) return;
    // The text was found not empty above, so AddWatch gives a node here and not null.
    EvaluateNode(AddWatch(text, true, TVTNodeAttachMode::amAddChildLast, nullptr));
    MarkProjectModified();
}

void TfrmWatch::mnuEditClick() {
    if (TPropTreeNode* n = tv1->FocusedNode()) tv1->EditNode(n, tv1->FocusedColumn());
}

void TfrmWatch::mnuDelClick() {
    std::vector<TPropTreeNode*> nodes;
    // The project is marked modified only if there was something to delete.
    if (GetPopupNodes(nodes)) {
        DeleteNodes(nodes);
        MarkProjectModified();
    }
}

void TfrmWatch::mnuDelAllClick() {
    tv1->DeleteChildren(tv1->Root());
    MarkProjectModified();
}

void TfrmWatch::mnuEnabledClick() {
    std::vector<TPropTreeNode*> nodes;
    if (!GetPopupNodes(nodes)) return;
    // The first node decides for all of them: with on, off, on the whole set is turned off, so a
    // mixed selection ends up uniform.
    const bool enabled = !Data(nodes.front()).Enabled;
    for (TPropTreeNode* n : nodes) {
        Data(n).Enabled = enabled;
        // Enabling fetches the value at once; disabling leaves the last value in place, painted
        // grey by OnPaintColor.
        if (enabled) EvaluateNode(n);
        tv1->InvalidateNode(n);
    }
    MarkProjectModified();
}

void TfrmWatch::tv1DblClick() {
    std::vector<TPropTreeNode*> selected = tv1->SelectedNodes();
    if (selected.empty()) return;
    // The first in tree order.
    TPropTreeNode* first = nullptr;
    tv1->ForEach([&](TPropTreeNode* n) {
        // The selection's own order is not relied on: the walk goes through the whole tree and
        // keeps the first hit.
        if (!first && std::find(selected.begin(), selected.end(), n) != selected.end()) first = n;
    });
    Data(first).Enabled = !Data(first).Enabled;
    tv1->InvalidateNode(first);
    MarkProjectModified();
}

QAction* TfrmWatch::ActionOfKey(int key, Qt::KeyboardModifiers modifiers) {
    // The keypad flag is dropped, because with it the combination would not equal the plain
    // shortcut.
    const QKeySequence pressed(QKeyCombination((modifiers & ~Qt::KeypadModifier), Qt::Key(key)));
    for (QAction* a : {mnuAdd, mnuEdit, mnuDel})
        if (a->shortcut() == pressed) return a;
    return nullptr;
}

bool TfrmWatch::HandlesKey(int key, Qt::KeyboardModifiers modifiers) {
    // Not while a cell is edited: its editor has the keys.
    return TfrmCustomWatches::HandlesKey(key, modifiers) || (!tv1->IsEditing() && ActionOfKey(key, modifiers));
}

bool TfrmWatch::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    QAction* a = ActionOfKey(key, modifiers);
    if (!a) return false;
    // The key counts as consumed even if the action turns out to be disabled, such as F2 without a
    // focused node.
    TriggerByKey(a);
    return true;
}

void TfrmWatch::TriggerByKey(QAction* action) {
    // A key acts on the selection, not on where the menu last opened.
    PopupMenu1Popup(QPoint(-1, -1));
    // The call above has also brought the enabled states up to date; before it they were those of
    // the last time the menu was prepared.
    if (action->isEnabled()) action->trigger();
}

void TfrmWatch::PopupMenu1Popup(const QPoint& point) {
    TfrmCustomWatches::PopupMenu1Popup(point);
    std::vector<TPropTreeNode*> targets;
    const bool any = GetTargetNodes(targets, point);
    mnuEdit->setEnabled(tv1->FocusedNode() != nullptr);
    mnuDel->setEnabled(any);
    mnuEnabled->setEnabled(any);
    // The mark shows the state of the first target. The test of any comes first because front()
    // must not be called on an empty list.
    mnuEnabled->setChecked(any && Data(targets.front()).Enabled);
    // One group has to remain; DeleteGroup makes the same test for the tab's close button.
    mnuDelGroup->setEnabled(Groups.size() >= 2);
}

bool TfrmWatch::tv1Editing(TPropTreeNode* node, int column) {
    if (!node || node == tv1->Root()) return false;
    // Only a watch itself has an expression to edit; the names of its members come from the
    // debugger.
    if (column == 0) return node->Parent == tv1->Root();
    if (column == 1) return PausedDebugger() != nullptr;
    return false;
}

void TfrmWatch::tv1NewText(TPropTreeNode* node, int column, std::string text) {
    if (!node || node == tv1->Root()) return;
    if (column == 0) {
        // The new name has to be in place first, since the evaluation below is meant for the new
        // expression. The old expression's members then go.
        TfrmCustomWatches::tv1NewText(node, 0, std::move(text));
        tv1->DeleteChildren(node);
        tv1->SetHasChildren(node, false);
        // The reference and type were the old expression's.
        TWatchNodeData& d = Data(node);
        d.Ref.clear();
        d.Kind = 0;
        if (d.Enabled) {
            EvaluateNode(node);
        } else {
            // No evaluation will replace these for a disabled watch, so the old expression's value
            // and type are removed by hand.
            d.Value.clear();
            d.TypeName.clear();
        }
        tv1->InvalidateNode(nullptr);
        MarkProjectModified();
        return;
    }
    if (column == 1) {
        TCustomDebugger* debugger = PausedDebugger();
        // not paused: nothing is set, and no value is read back
        if (!debugger) text.clear();
        if (debugger) {
            int id = 0;
            if (WatchRefId(Data(node).Ref, id)) {
                // Set first and read back second, so that the cell gets the debuggee's value and
                // not merely the typed text.
                debugger->SetValueById(id, text);
                debugger->EvaluateById(id, text);
            } else {
                // A member of a watch is assigned through its whole path.
                SetValueWhenAnswered(*debugger, node, text);
                return;
            }
        }
    }
    // Reached with the value read back, or with an empty text when nothing is paused.
    TfrmCustomWatches::tv1NewText(node, column, std::move(text));
}

// ---- drops ----

bool TfrmWatch::DragOverWatches(QObject* source, TPropTreeNode* target) {
    // Qt gives no source for a drag from another application, and such drags are refused.
    if (!source) return false;
    // Dragging a watch needs a node to land on, while editor text may also be dropped on the empty
    // area. Only the active document's editor counts as a source.
    if (source == tv1 || source == tv1->viewport()) return target != nullptr;
    TSourceEditor* editor = ActiveEditor();
    return editor && (source == editor || source == editor->viewport());
}

void TfrmWatch::DropWatches(QObject* source, int mode, TPropTreeNode* target) {
    if (!DragOverWatches(source, target)) return;
    if (target == tv1->Root()) target = nullptr;
    // Mode 0 appends at the end, 1 puts before the target and 2 after it. Without a node to refer
    // to, only appending is left.
    if (!target) mode = 0;
    // Watches take their places among the watches.
    while (target && target->Parent != tv1->Root()) target = target->Parent;
    if (source == tv1 || source == tv1->viewport()) {
        // The dragged node is taken to be the focused one. If it is a member, its whole watch
        // moves, and a drop on the same watch changes nothing.
        TPropTreeNode* moved = tv1->FocusedNode();
        while (moved && moved->Parent != tv1->Root()) moved = moved->Parent;
        if (mode == 0 || !moved || moved == target) return;
        tv1->MoveTo(moved, target, DropMode(mode));
        tv1->SetFocusedNode(moved, 0);
    } else {
        TSourceEditor* editor = ActiveEditor();
        const std::string text = editor ? ToStdString(editor->selectedText()) : std::string();
        if (mode == 0)
            AddWatch(text, true, TVTNodeAttachMode::amAddChildLast, nullptr);
        else
            AddWatch(text, true, DropMode(mode), target);
    }
    // This gives a dropped expression its first value, as AddWatch does not evaluate.
    RefreshWatches();
    tv1->InvalidateNode(nullptr);
    MarkProjectModified();
}

bool TfrmWatch::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tv1->viewport()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
            // Drag enter and drag move events derive from QDropEvent in Qt, so one cast serves all
            // three types.
            auto* e = static_cast<QDropEvent*>(event);
            const QPoint pos = e->position().toPoint();
            TPropTreeNode* target = tv1->NodeAt(pos);
            if (!DragOverWatches(e->source(), target)) {
                e->ignore();
                // True keeps the event from the tree, whose own drop handling would otherwise act
                // on it.
                return true;
            }
            if (type != QEvent::Drop) {
                e->setDropAction(Qt::CopyAction);
                e->accept();
                return true;
            }
            int mode = 0;
            if (target) {
                const QRect r = tv1->visualRect(tv1->IndexOf(target, 0));
                // The upper three quarters of a row mean before, the rest after. For a row at 40
                // with height 20 the border is 40 + 60 / 4 = 55: y 54 gives 1, y 55 gives 2.
                mode = pos.y() >= r.top() + r.height() * 3 / 4 ? 2 : 1;
            }
            DropWatches(e->source(), mode, target);
            // Copy is reported even when a watch was moved, because DropWatches has already placed
            // the node; a move action would tell the source to remove what was dragged.
            e->setDropAction(Qt::CopyAction);
            e->accept();
            return true;
        }
    }
    return TfrmCustomWatches::eventFilter(watched, event);
}

// ---- groups ----

std::string TfrmWatch::GroupName(int index) const {
    // The tab's text is the only place a group's name is kept, so tabs and Groups must stay in the
    // same order. An index out of range gives an empty name.
    return index >= 0 && index < int(Groups.size()) ? ToStdString(pc1->tabText(index)) : std::string();
}

void TfrmWatch::SaveCurrentGroup() {
    // With -1 the tree belongs to no group, and nothing may be written.
    if (FShownTab < 0 || FShownTab >= int(Groups.size())) return;
    std::vector<TWatchItem> items;
    // Only the expressions and their enabled flags are kept; values and members are fetched again.
    for (auto& c : tv1->Root()->Children) items.push_back({Data(c.get()).Name, Data(c.get()).Enabled});
    Groups[size_t(FShownTab)].Text = EncodeWatchGroup(items);
}

void TfrmWatch::ShowGroup(int tab) {
    if (tab < 0 || tab >= int(Groups.size())) return;
    // setCurrentIndex signals a tab change, and pc1Change would otherwise run this method a second
    // time from within.
    FSwitching = true;
    pc1->setCurrentIndex(tab);
    FSwitching = false;
    FShownTab = tab;
    QWidget* page = Groups[size_t(tab)].Tab;
    // Adding the tree to the page's layout also makes the page its parent, so deleting a page
    // deletes the tree unless it is moved out first.
    if (tv1->parentWidget() != page) page->layout()->addWidget(tv1);
    tv1->show();
    pc1->show();
    tv1->Clear();
    for (const TWatchItem& w : DecodeWatchGroup(Groups[size_t(tab)].Text))
        AddWatch(w.Expr, w.Enabled, TVTNodeAttachMode::amAddChildLast, nullptr);
    // AddWatch selects each node it adds, so the last watch would otherwise stay selected.
    tv1->ClearSelection();
}

QWidget* TfrmWatch::CreateGroupTab(const std::string& name) {
    auto* page = new QWidget(pc1);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The first tab added to an empty tab widget becomes current and signals it, before the caller
    // has put the matching entry into Groups.
    FSwitching = true;
    pc1->addTab(page, ToQString(name));
    FSwitching = false;
    return page;
}

// Has to run after each change to the number of groups; a single group shows no tab bar.
void TfrmWatch::UpdateTabsVisible() { pc1->tabBar()->setVisible(Groups.size() >= 2); }

void TfrmWatch::pc1Change(int index) {
    if (FSwitching || index == FShownTab) return;
    // FShownTab still names the tab being left. Going from tab 0 to 2 stores the tree in group 0,
    // then fills it from group 2, then evaluates.
    SaveCurrentGroup();
    ShowGroup(index);
    RefreshWatches();
}

void TfrmWatch::DeleteGroup() {
    if (Groups.size() < 2 || FShownTab < 0) return;
    const int index = FShownTab;
    // The tree stays; the deleted group's watches are not saved.
    FLayout->addWidget(tv1);
    // From here until ShowGroup the tree belongs to no group, so nothing can save the deleted
    // group's watches into another one.
    FShownTab = -1;
    FSwitching = true;
    QWidget* tab = Groups[size_t(index)].Tab;
    pc1->removeTab(index);
    // removeTab only takes the page out of the widget and does not delete it. The tree has already
    // left the page and survives.
    delete tab;
    FSwitching = false;
    Groups.erase(Groups.begin() + index);
    UpdateTabsVisible();
    // The next group moves into the freed index; after the last one, the group before it is shown.
    // Of three groups, deleting 0 shows the former 1 at index 0, and deleting 2 shows 1.
    ShowGroup(index < int(Groups.size()) ? index : index - 1);
    RefreshWatches();
    MarkProjectModified();
}

bool TfrmWatch::GroupNameAllowed(const std::string& name, int except) {
    if (!IsValidWatchGroupName(name)) {
        ShowErrorBox("A group name must not be empty or hold \"/\".");
        return false;
    }
    // The group at except is skipped, so that a renamed group does not clash with its own name; -1
    // skips none.
    for (int i = 0; i < int(Groups.size()); ++i)
        if (i != except && SameTextUTF8(GroupName(i), name)) {
            ShowErrorBox("There is already a group \"" + GroupName(i) + "\".");
            return false;
        }
    return true;
}

void TfrmWatch::mnuAddGroupClick() {
    std::string name;
    if (!InputQuery("Add Watch Group", "Group Name:", name)) return;
    if (!IsValidWatchGroupName(name)) {
        // Called only for its message. A name already in use is no error here: the loop below
        // shows that group instead.
        GroupNameAllowed(name, -1);
        return;
    }
    // The tree still holds the group being left, and both ways out of this method may refill it.
    SaveCurrentGroup();
    for (int i = 0; i < int(Groups.size()); ++i)
        if (SameTextUTF8(GroupName(i), name)) {
            // FSwitching is not set here, so pc1Change does the switch; if the group is already
            // shown, nothing happens.
            pc1->setCurrentIndex(i);
            return;
        }
    QWidget* tab = CreateGroupTab(name);
    Groups.push_back({std::string(), tab});
    UpdateTabsVisible();
    ShowGroup(int(Groups.size()) - 1);
    MarkProjectModified();
}

void TfrmWatch::mnuRenameGroupClick() {
    if (FShownTab < 0) return;
    std::string name = GroupName(FShownTab);
    if (!InputQuery("Rename Group", "New Name", name)) return;
    if (!GroupNameAllowed(name, FShownTab)) return;
    pc1->setTabText(FShownTab, ToQString(name));
    MarkProjectModified();
}

void TfrmWatch::LoadWatches(TJSONConfig& store) {
    TWatchGroups groups;
    try {
        groups = ReadWatchGroups(store);
    } catch (const std::exception& e) {
        ShowErrorBox(std::string("The watches of the project cannot be read: ") + e.what());
        // After a failed read the window still gets one group to work with.
        groups = TWatchGroups();
        groups.Groups.push_back({"Default", std::string()});
    }
    // The tree leaves its page before the pages are deleted. Watches it still holds are not
    // stored, as the loaded groups replace them.
    FLayout->addWidget(tv1);
    FShownTab = -1;
    FSwitching = true;
    while (pc1->count() > 0) {
        QWidget* tab = pc1->widget(0);
        pc1->removeTab(0);
        delete tab;
    }
    FSwitching = false;
    Groups.clear();
    // Tab and entry are made together, which keeps their indexes equal.
    for (const TWatchGroup& g : groups.Groups) Groups.push_back({g.Text, CreateGroupTab(g.Name)});
    ShowGroup(groups.Active);
    UpdateTabsVisible();
}

void TfrmWatch::SaveWatches(TJSONConfig& store) {
    // The other groups' texts were stored when they were left; only the shown one has to be taken
    // from the tree first.
    SaveCurrentGroup();
    TWatchGroups groups;
    // With no group shown, the first one is recorded as active.
    groups.Active = FShownTab < 0 ? 0 : FShownTab;
    for (int i = 0; i < int(Groups.size()); ++i) groups.Groups.push_back({GroupName(i), Groups[size_t(i)].Text});
    WriteWatchGroups(store, groups);
}

}  // namespace orvik
