/*
 * Shows the active project as a tree and keeps it in step with the project's items. Application
 * events drive it: opening calls ShowProject, closing calls ClearProject, and added or removed
 * items change single nodes. Two maps, FNodes and FItems, link items and nodes in both directions
 * and must change together. The project is held weakly, so lookups first ask ProjectGone before
 * they touch an item. Tree changes that come up during painting or layout are put off with zero
 * timers, and each timer checks again that its window and nodes still exist.
 */
#include "projects/gui/project_window.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include "codemodel/registries/project_hooks.h"
#include "documents/frames/main_form.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/json_settings.h"
#include "foundation/text/natural_compare.h"
#include "projects/gui/project_item_actions.h"
#include "projects/model/custom_project.h"
#include "widgets/actions/action_list.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/images/shell_image_list.h"
#include "widgets/trees/string_tree.h"
#include "widgets/trees/tree_routines.h"
#include "widgets/trees/two_combo_editor.h"

namespace orvik {

namespace {

// The name editor of a node.
class TNameEditLink : public QLineEdit, public IqxVTEditLink {
public:
    explicit TNameEditLink(QWidget* parent) : QLineEdit(parent) {}
    bool FireEditorChange() const override { return false; }
    // The whole name is selected, so typing replaces it.
    void SetEditorText(const std::string& text) override {
        setText(ToQString(text));
        selectAll();
    }
    std::string EditorText() const override { return text().toStdString(); }
    bool HandlesEscape() const override { return false; }
};

// The tree of the window: a node's expand button follows its item whenever the row is drawn.
class TProjectTree : public TqxVirtualStringTree {
public:
    TProjectTree(QWidget* parent, std::function<void(TPropTreeNode*)> refresh)
        : TqxVirtualStringTree(parent), FRefresh(std::move(refresh)) {}

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        TPropTreeNode* node = NodeOf(index);
        // Only nodes that have never been filled are reported; once children were fetched, the
        // button follows the real nodes.
        if (node && !node->ChildrenInitialized && node->Children.empty()) FRefresh(node);
        TqxVirtualStringTree::drawRow(painter, option, index);
    }

public:
    // Makes the view's protected layout call reachable for the window.
    void RefreshLayout() { scheduleDelayedItemsLayout(); }

private:
    std::function<void(TPropTreeNode*)> FRefresh;
};

// The shared pointer is let go at once, so the result is for immediate use and must not be stored.
TCustomProject* ActiveProject() { return GetActiveCustomProject().get(); }

QIcon ImageOf(TCustomProjectItem* item) {
    const int index = item->GetImageIndex();
    // A negative index means the item has no image.
    if (index < 0) return QIcon();
    switch (item->GetImages()) {
    case TItemImages::MainWindow:
        if (IMainForm* form = MainForm())
            if (TImageList* list = form->GetImageList()) return list->Icon(index);
        return QIcon();
    case TItemImages::ShellIcons: return GetShellImageList().Icon(index);
    default: return QIcon();
    }
}

// Searches the lists in order and the first match wins; null lists are skipped. Null makes the
// popup menu fall back to a project command.
QAction* FindWindowAction(const std::string& name) {
    IMainForm* form = MainForm();
    std::vector<TActionList*>* lists = form ? form->GetActionLists() : nullptr;
    if (!lists) return nullptr;
    for (TActionList* list : *lists)
        if (TAction* a = list ? list->Find(name) : nullptr) return a;
    return nullptr;
}

}  // namespace

TfrmProjects::TfrmProjects(QWidget* parent) : QWidget(parent) {
    setObjectName("frmProjects");
    setWindowTitle("Project");
    resize(320, 381);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Drawing is no time to change the tree: the rows drawn are refreshed right after.
    auto* tree = new TProjectTree(this, [this](TPropTreeNode* node) {
        FPendingRefresh.insert(node);
        // The first node queues the timer and later ones join its batch: three rows drawn in one
        // pass give one timer and a set of three.
        if (FPendingRefresh.size() > 1) return;
        QPointer<TfrmProjects> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self) return;
            std::unordered_set<TPropTreeNode*> nodes;
            // The set is emptied before the work, so rows reported during the refresh start a
            // batch of their own.
            nodes.swap(self->FPendingRefresh);
            for (TPropTreeNode* n : nodes) self->RefreshNode(n);
        });
    });
    tv1 = tree;
    tv1->setObjectName("tv1");
    layout->addWidget(tv1);
    tv1->SetColumns({});
    tv1->SetHeaderVisible(false);
    tv1->ShowGridLines = false;
    tv1->IsEditOnEnter = false;
    tv1->Editable = true;
    tv1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    tv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    tv1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tv1->setExpandsOnDoubleClick(true);
    tv1->setContextMenuPolicy(Qt::NoContextMenu);
    // The root has no name of its own, although ItemOfNode gives the active project for it.
    tv1->OnGetText = [this](TPropTreeNode* node, int) {
        TCustomProjectItem* item = ItemOfNode(node);
        return item && node != tv1->Root() ? item->Name : std::string("Node");
    };
    tv1->OnCompareNodes = [this](TPropTreeNode* a, TPropTreeNode* b) { return CompareNodes(a, b); };
    tv1->OnEditing = [this](TPropTreeNode* node, int) {
        TCustomProjectItem* item = ItemOfNode(node);
        return item && !item->FixedName;
    };
    tv1->OnCreateEditor = [](TPropTreeNode*, int, QWidget* parent) -> QWidget* { return new TNameEditLink(parent); };
    // The fixed name is tested again here, since the text arrives some time after editing was
    // allowed.
    tv1->OnNewText = [this](TPropTreeNode* node, int, std::string text) {
        if (TCustomProjectItem* item = ItemOfNode(node); item && !item->FixedName) item->SetName(text);
    };
    // The expanded paths are saved with the project, so opening a node counts as a change to it.
    tv1->OnExpanded = [](TPropTreeNode*) {
        if (TCustomProject* project = ActiveProject()) project->SetModified(true);
    };
    // Passes the focus on as the project's selected item, which the add and create commands work
    // on.
    tv1->OnFocusChanged = [this](TPropTreeNode* node, int) {
        if (TCustomProject* project = ActiveProject()) project->SetSelectedItem(node ? ItemOfNode(node) : nullptr);
    };
    tv1->OnInitChildren = [this](TPropTreeNode* node) { InitChildren(node); };
    // Keeps the maps and the waiting refreshes free of dead nodes. A deleted subtree depends on
    // this, since ItemRemoved erases no entries itself.
    tv1->OnFreeNode = [this](TPropTreeNode* node) {
        FPendingRefresh.erase(node);
        auto it = FItems.find(node);
        if (it == FItems.end()) return;
        FNodes.erase(it->second);
        FItems.erase(it);
    };
    tv1->OnDblClick = [this](TPropTreeNode* node) { ActivateNode(node); };
    tv1->installEventFilter(this);
    tv1->viewport()->installEventFilter(this);

    FPopup = new QMenu(this);
    // Covers a menu shown by another way than ContextMenuAt, which fills it beforehand; the test
    // avoids building it twice.
    connect(FPopup, &QMenu::aboutToShow, this, [this] {
        if (FPopup->isEmpty()) BuildPopupMenu();
    });

    RegisterAppEvents(AppEventIdProc(this, "window",
                                     [this](void* data, bool&, int&, int id) {
                                         switch (id) {
                                         case AppEventProjectOpened:
                                             // The event carries a TProjectBase as void*, so it is
                                             // cast back to exactly that type first. A project of
                                             // another class becomes null and leaves the tree
                                             // empty.
                                             ShowProject(dynamic_cast<TCustomProject*>(static_cast<TProjectBase*>(data)));
                                             break;
                                         case AppEventProjectClosing: ClearProject(); break;
                                         case AppEventProjectSaving: SaveTreeState(data); break;
                                         default: break;
                                         }
                                     }),
                      {AppEventProjectClosing, AppEventProjectOpened, AppEventProjectSaving});
    // A project already open when the window is made is shown at once.
    if (TCustomProject* project = ActiveProject()) ShowProject(project);
}

TfrmProjects::~TfrmProjects() {
    // First of all the events are cut off, so that none reaches a half-destroyed window.
    UnregisterAppEventObject(this);
    FItemEvents = false;
    // The tree is a child widget and is destroyed after this class's members, so its callback must
    // not reach the maps any more.
    tv1->OnFreeNode = nullptr;
}

// Listens for item events only while a project is shown. Asking for the present state does
// nothing, so handlers are not registered twice.
void TfrmProjects::SetItemEvents(bool on) {
    if (on == FItemEvents) return;
    FItemEvents = on;
    if (on) {
        RegisterAppEvent(AppEventProjectItemAdded, AppEventProc(this, "items", [this](void* data, bool&, int&) {
                             ItemAdded(static_cast<TCustomProjectItem*>(data));
                         }));
        RegisterAppEvent(AppEventProjectItemRemoved, AppEventProc(this, "removed", [this](void* data, bool&, int&) {
                             ItemRemoved(static_cast<TCustomProjectItem*>(data));
                         }));
    } else {
        // No handler is given here: the owner and the key "items" say which registration to take
        // out, so they must match those used above.
        UnregisterAppEvent(AppEventProjectItemAdded, AppEventProc(this, "items", nullptr));
        UnregisterAppEvent(AppEventProjectItemRemoved, AppEventProc(this, "removed", nullptr));
    }
}

// True when the tree still has nodes but the project behind them has been destroyed, so the item
// pointers must not be followed. It also queues the clean-up, once, however often painting or
// sorting asks.
bool TfrmProjects::ProjectGone() const {
    if (FItems.empty() || !FShown.expired()) return false;
    if (!FClearQueued) {
        // Never cleared in the middle of a paint or a sort.
        FClearQueued = true;
        QPointer<TfrmProjects> self(const_cast<TfrmProjects*>(this));
        QTimer::singleShot(0, self, [self] {
            if (!self) return;
            self->FClearQueued = false;
            // Asked again because another project may have been shown, or the tree cleared, before
            // the timer ran.
            if (self->ProjectGone()) self->ClearProject();
        });
    }
    return true;
}

TCustomProjectItem* TfrmProjects::ItemOfNode(TPropTreeNode* node) const {
    // No node or the hidden root stands for the project itself. Callers that mean "nothing there"
    // must test the node first.
    if (!node || node == tv1->Root()) return ActiveProject();
    if (ProjectGone()) return nullptr;
    const auto* item = node->FindData<TCustomProjectItem*>();
    return item ? *item : nullptr;
}

TPropTreeNode* TfrmProjects::NodeOfItem(TCustomProjectItem* item) const {
    auto it = FNodes.find(item);
    // An unknown item gives the root, so a child whose parent is not shown lands at the top level.
    return it != FNodes.end() ? it->second : tv1->Root();
}

// The project's own node is the first below the hidden root; null while the tree is empty.
TPropTreeNode* TfrmProjects::ProjectNode() const {
    TPropTreeNode* root = tv1->Root();
    return root->Children.empty() ? nullptr : root->Children.front().get();
}

// Makes the node and enters it in both maps. A sorted insert is done only outside a bulk update;
// otherwise the node is appended and a later Sort puts it in place.
TPropTreeNode* TfrmProjects::AddNodeForItem(TPropTreeNode* parent, TCustomProjectItem* item, bool sorted) {
    TPropTreeNode* node = nullptr;
    if (sorted && !tv1->Updating()) {
        // Its place among the sorted siblings.
        TPropTreeNode* before = nullptr;
        // Stops at the first sibling that sorts after the item: "b" among "a" and "c" goes before
        // "c". Equal siblings are passed, so the new one comes behind them.
        for (auto& sibling : parent->Children)
            if (CompareItems(item, ItemOfNode(sibling.get())) < 0) {
                before = sibling.get();
                break;
            }
        node = before ? tv1->InsertNode(before, TVTNodeAttachMode::amInsertBefore)
                      : tv1->InsertNode(parent, TVTNodeAttachMode::amAddChildLast);
    } else {
        node = tv1->AddChild(parent);
    }
    node->GetData<TCustomProjectItem*>() = item;
    node->Image = ImageOf(item);
    // Shows an expand button before the children exist; they are fetched through OnInitChildren.
    node->HasChildren = item->HasChildrenNow();
    FNodes[item] = node;
    FItems[node] = item;
    return node;
}

void TfrmProjects::ShowProject(TCustomProject* project) {
    tv1->Clear();
    FNodes.clear();
    FItems.clear();
    std::shared_ptr<TCustomProject> active = GetActiveCustomProject();
    // The weak reference does not keep the project alive. If the project given is not the active
    // one it stays empty, and ProjectGone then treats the nodes as stale.
    FShown = active.get() == project ? active : nullptr;
    // While the program ends no handler is taken any more: the tree would not hear of the
    // project's items or its closing, so it shows none.
    if (!project || (AppState.load() & asTerminating)) return;
    SetItemEvents(true);
    tv1->BeginUpdate();
    // The node returned for an item comes back as data for its children, which is how the tree
    // takes the project's shape.
    project->ForEach(tv1->Root(), [this](void* data, TCustomProjectItem* item) -> void* {
        return AddNodeForItem(static_cast<TPropTreeNode*>(data), item, false);
    });
    tv1->EndUpdate();
    // The order matters: the nodes must exist before the saved paths can be found and opened.
    if (TPropTreeNode* top = ProjectNode()) tv1->SetExpanded(top, true);
    tv1->Sort();
    if (project->Config) VTLoadExpandedPaths(tv1, *project->Config, "tree", ProjectNode());
}

// The item events are switched off as well, so late additions do not fill an empty tree.
void TfrmProjects::ClearProject() {
    tv1->Clear();
    FNodes.clear();
    FItems.clear();
    SetItemEvents(false);
}

void TfrmProjects::SaveTreeState(void* data) {
    auto* config = static_cast<TJSONConfig*>(data);
    // With no project node nothing is written, so the state stored earlier stays as it is.
    if (!config || !ProjectNode()) return;
    // PushKey and PopKey enclose the write, so the caller's place in the config is restored.
    config->PushKey();
    config->CloseKey();
    VTSaveExpandedPaths(tv1, *config, "tree", ProjectNode());
    config->PopKey();
}

void TfrmProjects::ItemAdded(TCustomProjectItem* item) {
    // An item that already has a node is ignored, so a repeated event makes no duplicate.
    if (!item || FNodes.count(item)) return;
    TPropTreeNode* parent = item->Parent ? NodeOfItem(item->Parent) : tv1->Root();
    // The first item under a node sorts; the rest of its subtree is built in place.
    bool first = true;
    item->ForEach(parent, [this, &first](void* data, TCustomProjectItem* i) -> void* {
        // While InitChildren is loading, even the first item is appended unsorted, because one
        // sort follows for the whole batch.
        TPropTreeNode* node = AddNodeForItem(static_cast<TPropTreeNode*>(data), i, first && !Initialising);
        first = false;
        return node;
    });
}

void TfrmProjects::ItemRemoved(TCustomProjectItem* item) {
    // Items that never had a node are ignored.
    auto it = FNodes.find(item);
    if (it == FNodes.end()) return;
    TPropTreeNode* node = it->second;
    // The whole subtree's entries go with the node (OnFreeNode).
    tv1->DeleteNode(it->second);
}

// Fetches an item's children when the tree first needs them. The nodes are not made here but in
// ItemAdded, as the loaded items are announced.
void TfrmProjects::InitChildren(TPropTreeNode* node) {
    TCustomProjectItem* item = ItemOfNode(node);
    if (!item) return;
    Initialising = true;
    try {
        // Loaded once: entries already there are not listed again.
        if (item->ChildCount() == 0) item->LoadChildren();
    } catch (const std::exception& e) {
        LogError(std::string("Listing a project item's children: ") + e.what());
    }
    Initialising = false;
    // Sorted after the fetch (the view is in the middle of its layout now).
    QPointer<TfrmProjects> self(this);
    QTimer::singleShot(0, this, [self, node] {
        // The node may have been freed before the timer runs, so its address is only looked up,
        // not followed.
        if (self && self->FItems.count(node)) self->tv1->Sort();
    });
}

void TfrmProjects::RefreshNode(TPropTreeNode* node) {
    // The map test comes first because the node may have been freed since it was drawn. Nodes
    // filled in the meantime need no refresh.
    if (!FItems.count(node) || node->ChildrenInitialized || !node->Children.empty()) return;
    TCustomProjectItem* item = ItemOfNode(node);
    try {
        // The layout is redone only when the answer has changed; otherwise each paint would bring
        // on the next.
        if (item && item->HasChildrenNow() != node->HasChildren) {
            tv1->SetHasChildren(node, item->HasChildrenNow());
            static_cast<TProjectTree*>(tv1)->RefreshLayout();
        }
    } catch (const std::exception& e) {
        LogError(std::string("Refreshing a project item: ") + e.what());
    }
}

int TfrmProjects::CompareNodes(TPropTreeNode* a, TPropTreeNode* b) const {
    // Without a project all nodes count as equal, so a sort under way never reads destroyed items.
    if (ProjectGone()) return 0;
    const auto* pa = a->FindData<TCustomProjectItem*>();
    const auto* pb = b->FindData<TCustomProjectItem*>();
    return CompareItems(pa ? *pa : nullptr, pb ? *pb : nullptr);
}

// Null sorts first, then the lower SortOrder, then the name without regard to case and with digits
// read as numbers. So "file2" comes before "File10", but an item with order 0 comes before both if
// theirs is 1.
int TfrmProjects::CompareItems(TCustomProjectItem* a, TCustomProjectItem* b) {
    if (!a || !b) return a ? 1 : b ? -1 : 0;
    if (a->SortOrder != b->SortOrder) return a->SortOrder < b->SortOrder ? -1 : 1;
    return NaturalCompare(a->Name, b->Name, ncIgnoreCase | ncNumbers);
}

void TfrmProjects::ActivateNode(TPropTreeNode* node) {
    if (!node) return;
    TCustomProjectItem* item = ItemOfNode(node);
    // Items without a handler do nothing here.
    if (item && item->OnActivate) item->OnActivate(item);
}

void TfrmProjects::BuildPopupMenu() {
    TCustomProject* project = ActiveProject();
    // The lock keeps the tree from changing while the items fill the menu. Once it is taken, the
    // way out must pass EndLockTree, which is why exceptions are caught inside.
    if (!project || !project->BeginLockTree()) return;
    try {
        FPopup->clear();
        // With no focused node the menu is built for the project.
        TCustomProjectItem* item = tv1->FocusedNode() ? ItemOfNode(tv1->FocusedNode()) : project;
        if (!item) item = project;
        TQMenuProjectMenu menu(FPopup, &FindWindowAction);
        project->BuildProjectMenu(menu, item);
        // The project has already added its entries through BuildProjectMenu, so only other items
        // add their own.
        if (item != project) item->BuildItemMenu(menu);
        item->BuildAddMenu(menu);
    } catch (const std::exception& e) {
        LogError(std::string("Building the project menu: ") + e.what());
    }
    project->EndLockTree();
}

// Holds the lock from the selection until the chosen command has run. BuildPopupMenu takes it
// again inside, so the lock has to nest.
void TfrmProjects::ContextMenuAt(const QPoint& viewportPos) {
    TCustomProject* project = ActiveProject();
    if (!project || !project->BeginLockTree()) return;
    // The row under the mouse is selected first, because the menu is built for the focused node. A
    // click on empty space leaves the focus where it was.
    if (TPropTreeNode* node = tv1->NodeAt(viewportPos)) VTSelectNode(tv1, node, -1);
    BuildPopupMenu();
    const QPoint global = tv1->viewport()->mapToGlobal(viewportPos);
    // A hook may stand in for the menu on screen. It returns the chosen action, which is triggered
    // here, as exec would have done itself.
    if (DialogHooks().Popup) {
        if (QAction* chosen = DialogHooks().Popup(*FPopup, global)) chosen->trigger();
    } else {
        FPopup->exec(global);
    }
    // Emptied after use, so the next showing is built afresh for the item focused then.
    FPopup->clear();
    project->EndLockTree();
}

bool TfrmProjects::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tv1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the number pad carries the keypad modifier, which would otherwise fail the
        // comparison below.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        // While a name is being edited, Enter is left to the editor.
        if (enter && !tv1->IsEditing() && (mods == Qt::NoModifier || mods == Qt::ShiftModifier)) {
            ActivateNode(tv1->FocusedNode());
            return true;
        }
    }
    if (watched == tv1->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::RightButton) {
                ContextMenuAt(mouse->position().toPoint());
                // The right press is used up here, so the tree does not handle it a second time.
                return true;
            }
        } else if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            TPropTreeNode* node = tv1->NodeAt(help->pos());
            // The node is tested first, since ItemOfNode turns null into the project and its hint
            // would then show over empty space.
            TCustomProjectItem* item = node ? ItemOfNode(node) : nullptr;
            const std::string hint = item ? item->GetHintPath() : std::string();
            if (hint.empty()) QToolTip::hideText();
            else QToolTip::showText(help->globalPos(), ToQString(hint), tv1->viewport());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace orvik
