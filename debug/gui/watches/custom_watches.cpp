// The base of the variable windows: the tree, its fetching from the paused debugger, the memory of
// expanded nodes, the copy commands and the view settings.
#include "debug/gui/watches/custom_watches.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <set>

#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_session.h"
#include "debug/watches/watch_names.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/dialog_hooks.h"
#include "widgets/docking/dock_manager.h"
#include "widgets/trees/string_tree.h"

namespace orvik {

namespace {

TPropTreeNode* N(void* p) { return static_cast<TPropTreeNode*>(p); }

// Removes every entry of the node, whereas TakeNode below removes one, because a freed node must
// not stay in a pending list at all.
void EraseNode(std::vector<TPropTreeNode*>& list, TPropTreeNode* node) {
    list.erase(std::remove(list.begin(), list.end(), node), list.end());
}

// Removes one entry and tells whether there was one. Answers from the debugger use the result as
// their test: if the node is no longer listed, the request was dropped and the answer is ignored.
bool TakeNode(std::vector<TPropTreeNode*>& list, TPropTreeNode* node) {
    auto it = std::find(list.begin(), list.end(), node);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

}  // namespace

TfrmCustomWatches::TfrmCustomWatches(const char* name, const char* caption, bool showTypes, QWidget* parent)
    : QWidget(parent) {
    setObjectName(name);
    setWindowTitle(caption);
    FLayout = new QVBoxLayout(this);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    // The tree's handlers below use ExpandedNodes, which is made further down. They read it when
    // called, and the tree has no nodes before that point.
    tv1 = new TqxVirtualStringTree(this);
    tv1->setObjectName("tv1");
    tv1->SetColumns({{"Name", 120, coMovable | coAllowFocus},
                     {"Value", 200, coMovable | coAllowFocus},
                     {"Type", 70, coMovable}});
    tv1->SetHeaderVisible(true);
    tv1->ShowGridLines = false;
    // The alternative in-cell editor.
    tv1->UseTwoCmbEditor = true;
    tv1->IsEditOnEnter = false;
    tv1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    tv1->setExpandsOnDoubleClick(true);
    tv1->OnGetText = [this](TPropTreeNode* n, int column) { return CellText(n, column); };
    tv1->OnInitChildren = [this](TPropTreeNode* n) { tv1InitChildren(n); };
    tv1->OnFreeNode = [this](TPropTreeNode* n) { tv1FreeNode(n); };
    tv1->OnExpanded = [this](TPropTreeNode* n) { ExpandedNodes->NodeExpanding(n); };
    tv1->OnCollapsed = [this](TPropTreeNode* n) { ExpandedNodes->NodeCollapsed(n); };
    tv1->OnEditing = [this](TPropTreeNode* n, int column) { return tv1Editing(n, column); };
    tv1->OnNewText = [this](TPropTreeNode* n, int column, std::string text) { tv1NewText(n, column, std::move(text)); };
    tv1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tv1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { ShowPopup(p); });
    // Keys arrive at the tree itself and mouse presses at its viewport, so eventFilter has to
    // watch both.
    tv1->installEventFilter(this);
    tv1->viewport()->installEventFilter(this);
    FLayout->addWidget(tv1);
    pc1 = new QTabWidget(this);
    pc1->setObjectName("pc1");
    pc1->setTabPosition(QTabWidget::South);
    pc1->setDocumentMode(true);
    pc1->hide();
    FLayout->addWidget(pc1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    mnuShowTypes = PopupMenu1->addAction("Show Types");
    mnuShowTypes->setObjectName("mnuShowTypes");
    mnuShowTypes->setCheckable(true);
    mnuShowTypes->setChecked(true);
    connect(mnuShowTypes, &QAction::triggered, this, [this] { SetShowTypes(!ShowTypes); });
    MenuItem1 = PopupMenu1->addSeparator();
    mnuCopyName = PopupMenu1->addAction("Copy Name");
    mnuCopyName->setObjectName("mnuCopyName");
    mnuCopyFullName = PopupMenu1->addAction("Copy Full Name");
    mnuCopyFullName->setObjectName("mnuCopyFullName");
    mnuCopyValue = PopupMenu1->addAction("Copy Value");
    mnuCopyValue->setObjectName("mnuCopyValue");
    connect(mnuCopyName, &QAction::triggered, this, [this] { CopyClick(0); });
    connect(mnuCopyValue, &QAction::triggered, this, [this] { CopyClick(1); });
    connect(mnuCopyFullName, &QAction::triggered, this, [this] { CopyClick(2); });

    ExpandedNodes = std::make_unique<TExpandedNodeInfoManager>(static_cast<IWatchTreeAccess&>(*this));
    // The subscription holds a guarded pointer, so an event that comes after the window is gone
    // does nothing.
    QPointer<TfrmCustomWatches> self(this);
    SubscribeDebugEvents(this, "watches", [self](const TDebugEventData& data, int&) {
        if (self) self->OnDebugEvent(data);
    });

    // The view as the user left it.
    ShowTypes = true;
    // Settings are kept in the user's ini file in a section named after the window, with the
    // column widths under col0w, col1w and col2w. A missing width leaves the column as it is.
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName(), 300);
    const std::string section = name;
    for (int i = 0; i < 3; ++i)
        tv1->setColumnWidth(i, ini->ReadInteger(section, "col" + std::to_string(i) + "w", tv1->columnWidth(i)));
    HideObj = ini->ReadBool(section, "HideObj", false);
    HideFuncs = ini->ReadBool(section, "HideFuncs", false);
    // The showTypes argument is just the default for a user with no saved choice. SetShowTypes
    // ignores an unchanged value, which is why ShowTypes had to be true before this call.
    if (!ini->ReadBool(section, "ShowTypes", showTypes)) SetShowTypes(false);
}

TfrmCustomWatches::~TfrmCustomWatches() {
    UnsubscribeDebugEvents(this, "watches");
    // Clearing the tree calls tv1FreeNode for its nodes, which uses the pending lists and
    // ExpandedNodes. It has to happen here, while those members still exist; the tree widget
    // itself is deleted later, by the QWidget base.
    tv1->Clear();
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName(), 300);
    const std::string section = objectName().toStdString();
    ini->WriteBool(section, "ShowTypes", ShowTypes);
    ini->WriteBool(section, "HideObj", HideObj);
    ini->WriteBool(section, "HideFuncs", HideFuncs);
    for (int i = 0; i < 3; ++i) {
        // A hidden column reports a width of 0. The width it had before hiding is saved instead,
        // so that it comes back at its old size.
        const int width = (i == 2 && !ShowTypes) ? FHiddenTypeWidth : tv1->columnWidth(i);
        ini->WriteInteger(section, "col" + std::to_string(i) + "w", width);
    }
}

TWatchNodeData& TfrmCustomWatches::Data(TPropTreeNode* node) { return node->GetData<TWatchNodeData>(); }

// Null when there is no session, when it is running or when it has ended. Callers take null to
// mean that there is nobody to ask.
IDebugProtocol* TfrmCustomWatches::PausedProtocol() {
    TDebugSession* s = ActiveDebugSession();
    return s && s->Paused() && !s->Ended() ? &s->Protocol() : nullptr;
}

TCustomDebugger* TfrmCustomWatches::PausedDebugger() {
    // the run's session says whether a stop is shown; its back-end answers the window's requests
    const TDebugSession* s = ActiveDebugSession();
    return s && s->Paused() ? s->Debugger() : nullptr;
}

bool TfrmCustomWatches::IsWindowShown() {
    return IsDockableShown(this);
}

std::string TfrmCustomWatches::CellText(TPropTreeNode* node, int column) {
    if (!node || node == tv1->Root()) return std::string();
    const TWatchNodeData& d = Data(node);
    switch (column) {
    case 0: return d.Name;
    case 1: return d.Value;
    case 2: return d.TypeName;
    default: return std::string();
    }
}

// ---- fetching ----

int TfrmCustomWatches::FillNode(TPropTreeNode* node) {
    IDebugProtocol* protocol = PausedProtocol();
    // Without a paused session nothing is requested and no node is left pending.
    if (!protocol) return 0;
    TPropTreeNode* n = node ? node : tv1->Root();
    const bool root = n == tv1->Root();
    const std::string ref = root ? std::string() : Data(n).Ref;
    // The debugger's own reference identifies the node when it has one; otherwise its full name is
    // sent. For the root both strings are empty.
    const std::string path = ref.empty() && !root ? GetFullName(n) : std::string();
    // An answer given during the call is added by it; a later one arrives for a node still pending.
    struct TCall {
        bool Returned = false;
        int Added = 0;
    };
    // Shared between this call and the callback, because the callback may run long after this
    // method has returned.
    auto call = std::make_shared<TCall>();
    // Listed before the request goes out, since the answer can come during the call and looks for
    // the node here.
    PendingChildren.push_back(n);
    QPointer<TfrmCustomWatches> self(this);
    protocol->GetPropertiesAsync(ref, path, [self, n, call](bool, const TDebugPropertyInfoArray& vars) {
        if (!self) return;
        // Two paths for one answer. If three variables come during the call, they are added here
        // and FillNode returns 3. If they come later, FillNode has already returned 0, and
        // VariablesArrived adds them and opens the node.
        if (call->Returned) {
            self->VariablesArrived(n, vars);
        } else if (TakeNode(self->PendingChildren, n)) {
            call->Added = self->AddChildren(n, vars);
        }
    });
    call->Returned = true;
    return call->Added;
}

int TfrmCustomWatches::AddChildren(TPropTreeNode* node, const TDebugPropertyInfoArray& vars) {
    if (vars.empty()) return 0;
    const bool root = !node || node == tv1->Root();
    // Looked up once for the whole batch, with null standing for the top level. Each new child is
    // then matched against what was remembered below this parent.
    TExpandedNodeInfo* parentInfo = ExpandedNodes->FindInfo(root ? nullptr : node);
    std::vector<TPropTreeNode*> added;
    added.reserve(vars.size());
    // Rows are added inside one update so that the view is told of them once. FillNodeData checks
    // Updating() and sets the child flag directly in that case.
    tv1->BeginUpdate();
    for (const TDebugPropertyInfo& info : vars) {
        TPropTreeNode* child = tv1->AddChild(root ? tv1->Root() : node);
        FillNodeData(child, info);
        added.push_back(child);
    }
    tv1->EndUpdate();
    // Expanding and evaluating once the view knows the new rows.
    for (TPropTreeNode* child : added) {
        if (child->Parent == nullptr) continue;
        ExpandedNodes->RestoreExpanded(parentInfo, child);
        // Children of kind 6 get their value by a separate request, made with their full name.
        if (Data(child).Kind == 6) EvaluateNode(child);
    }
    return int(vars.size());
}

void TfrmCustomWatches::FillNodeData(TPropTreeNode* node, const TDebugPropertyInfo& info) {
    TWatchNodeData& d = Data(node);
    // An empty name means "keep the present one". ValueCame and ValueArrived clear the name on
    // purpose, so that a value asked for by a full path does not rename its row.
    if (!info.Name.empty()) d.Name = info.Name;
    d.Value = info.Value;
    d.TypeName = info.TypeName;
    d.Kind = info.Kind;
    d.Enabled = true;
    d.Ref = info.Ref;
    // A node that already has children keeps them, since only an empty one is marked here. During
    // an update, ChildrenInitialized is reset as well, so the children are still to be fetched.
    if (info.HasChildren) {
        // Inside an update the view learns of it with the new rows.
        if (tv1->Updating())
            node->HasChildren = true, node->ChildrenInitialized = false;
        else if (node->Children.empty())
            tv1->SetHasChildren(node, true);
    } else if (info.Kind == kdEvaluationError && !tv1->Updating()) {
        // a failed evaluation is its message: nothing of an earlier value stays to expand
        tv1->DeleteChildren(node);
        tv1->SetHasChildren(node, false);
    }
    // Comes last because UpdateNode looks at the kind and the child flag set above to decide
    // whether the row is visible.
    UpdateNode(node);
}

void TfrmCustomWatches::EvaluateNode(TPropTreeNode* node) {
    if (!node || node == tv1->Root()) return;
    IDebugProtocol* protocol = PausedProtocol();
    // With no paused session the value cannot be known, so ValueCame is told of a failure and
    // empties the value and type.
    if (!protocol) {
        ValueCame(node, false, {});
        return;
    }
    // A kind 6 node is a member and needs its path from the top. For other nodes the name itself
    // is the expression.
    const std::string expr = Data(node).Kind == 6 ? GetFullName(node) : Data(node).Name;
    // the answer on its way fills the node
    if (std::find(PendingEvaluations.begin(), PendingEvaluations.end(), node) != PendingEvaluations.end()) return;
    PendingEvaluations.push_back(node);
    // Plays the part of Returned in FillNode: false while EvaluateAsync is still running, true for
    // an answer that comes later.
    auto returned = std::make_shared<bool>(false);
    QPointer<TfrmCustomWatches> self(this);
    protocol->EvaluateAsync(expr, [self, node, returned](bool ok, const TDebugPropertyInfo& info) {
        if (!self) return;
        if (*returned) {
            self->ValueArrived(node, ok ? TDebugPropertyInfoArray{info} : TDebugPropertyInfoArray{});
        } else if (TakeNode(self->PendingEvaluations, node)) {
            self->ValueCame(node, ok, info);
        }
    });
    *returned = true;
}

void TfrmCustomWatches::ValueCame(TPropTreeNode* node, bool ok, TDebugPropertyInfo info) {
    // On failure the value and type are emptied but the name stays, so the row can be evaluated
    // again at a later stop.
    if (!ok) {
        Data(node).Value.clear();
        Data(node).TypeName.clear();
        tv1->InvalidateNode(node);
        return;
    }
    // The answer is the node's value: the node keeps its own name (a member evaluated by its full
    // name is not renamed to it).
    info.Name.clear();
    FillNodeData(node, info);
    if (info.HasChildren) ExpandedNodes->RestoreExpanded(nullptr, node);
    tv1->InvalidateNode(node);
}

void TfrmCustomWatches::VariablesArrived(void* tag, const TDebugPropertyInfoArray& vars) {
    TPropTreeNode* node = N(tag);
    // The tag is a node address that is just compared until it is found in the list. Nodes are
    // taken off the list when freed, and the list is emptied on resume, so a late answer for
    // either ends here.
    if (!TakeNode(PendingChildren, node)) return;
    // The node had no rows when the user opened it, so it is expanded now that they exist. The
    // root has no row of its own to expand.
    if (AddChildren(node, vars) > 0 && node != tv1->Root()) tv1->SetExpanded(node, true);
    // The focus of the last refill, when its node has only now arrived.
    if (!tv1->FocusedNode() && !ExpandedNodes->FocusedPath.empty()) ExpandedNodes->FocusPath(ExpandedNodes->FocusedPath);
    // Null redraws the whole view, which is what new top-level rows need.
    tv1->InvalidateNode(node == tv1->Root() ? nullptr : node);
}

void TfrmCustomWatches::ValueArrived(void* tag, const TDebugPropertyInfoArray& answer) {
    TPropTreeNode* node = N(tag);
    // Same test as in VariablesArrived, on the list of evaluations.
    if (!TakeNode(PendingEvaluations, node)) return;
    if (!answer.empty()) {
        TDebugPropertyInfo info = answer.front();
        info.Name.clear();
        FillNodeData(node, info);
        if (info.HasChildren) ExpandedNodes->RestoreExpanded(nullptr, node);
    }
    tv1->InvalidateNode(node);
}

std::string TfrmCustomWatches::GetFullName(TPropTreeNode* node) {
    std::vector<TWatchNameNode> chain;
    // Collected from the node upwards, so for c inside b inside a the chain is c, b, a. The
    // invisible root is left out.
    for (TPropTreeNode* n = node; n && n != tv1->Root(); n = n->Parent) {
        const TWatchNodeData& d = Data(n);
        chain.push_back({d.Name, d.TypeName, d.Kind});
    }
    // Python's sessions name members in Python, every other session in JavaScript; without a run,
    // the back-end chosen for the next one.
    const TDebugSession* s = ActiveDebugSession();
    const TCustomDebugger* d = s ? nullptr : GetActiveDebugger();
    const std::string engine = s ? s->EngineName() : d ? d->Name : std::string();
    const bool python = SameText(engine, "python") || SameText(engine, "ptvsd");
    return WatchFullName(chain, python ? TWatchNameStyle::Python : TWatchNameStyle::JavaScript);
}

// ---- the view ----

void TfrmCustomWatches::UpdateNode(TPropTreeNode* node) {
    TWatchNodeData& d = Data(node);
    // In this mode just the value and type are emptied. The visibility of the row is left alone.
    if (ClearingValues) {
        d.Value.clear();
        d.TypeName.clear();
        return;
    }
    int kind = d.Kind;
    // A node of kind 0 that has children is treated as kind 1 for hiding. The stored kind does not
    // change.
    if (kind == 0 && (node->HasChildren || !node->Children.empty())) kind = 1;
    if (kind == 1)
        tv1->SetNodeVisible(node, !HideObj);
    else if (kind == 2)
        tv1->SetNodeVisible(node, !HideFuncs);
}

void TfrmCustomWatches::UpdateAllNodes() {
    std::vector<TPropTreeNode*> nodes;
    // The nodes are gathered before any is visited, because a visit may delete nodes and would
    // disturb a walk over the live tree. While FCollectFreed is set, tv1FreeNode notes each freed
    // node in FFreed so that the loop can skip it.
    tv1->ForEach([&](TPropTreeNode* n) { nodes.push_back(n); });
    FCollectFreed = true;
    FFreed.clear();
    try {
        for (TPropTreeNode* n : nodes)
            // A node that an earlier visit deleted (its parent's values cleared) is gone.
            if (!FFreed.count(n)) UpdateNode(n);
    } catch (...) {
        // Switched off on an exception too, or every node freed afterwards would go on being
        // collected.
        FCollectFreed = false;
        FFreed.clear();
        throw;
    }
    FCollectFreed = false;
    FFreed.clear();
    tv1->InvalidateNode(nullptr);
}

void TfrmCustomWatches::ClearValues() {
    ClearingValues = true;
    try {
        UpdateAllNodes();
    } catch (...) {
        // If the flag stayed set after an exception, every later FillNodeData would lose its new
        // value at once, because it ends in UpdateNode.
        ClearingValues = false;
        throw;
    }
    ClearingValues = false;
}

void TfrmCustomWatches::SetShowTypes(bool value) {
    if (value == ShowTypes) return;
    ShowTypes = value;
    mnuShowTypes->setChecked(value);
    // Read before hiding, since the column reports 0 afterwards. The destructor saves this width
    // while the column is hidden.
    if (!value) FHiddenTypeWidth = tv1->columnWidth(2);
    tv1->setColumnHidden(2, !value);
    if (value && tv1->columnWidth(2) <= 0) tv1->setColumnWidth(2, FHiddenTypeWidth);
}

void TfrmCustomWatches::DeleteNodes(const std::vector<TPropTreeNode*>& nodes) {
    // A set for quick lookup. The row to focus afterwards is chosen before anything is deleted:
    // the sibling below, else the one above, unless that one is going too. With rows 0 to 3, focus
    // on 2 and both 2 and 3 going, it is row 1.
    std::set<TPropTreeNode*> going(nodes.begin(), nodes.end());
    TPropTreeNode* next = nullptr;
    if (TPropTreeNode* focused = tv1->FocusedNode()) {
        TPropTreeNode* parent = focused->Parent;
        const int row = focused->Row;
        if (parent && row + 1 < int(parent->Children.size()) && !going.count(parent->Children[size_t(row + 1)].get()))
            next = parent->Children[size_t(row + 1)].get();
        else if (parent && row > 0 && !going.count(parent->Children[size_t(row - 1)].get()))
            next = parent->Children[size_t(row - 1)].get();
    }
    // Nodes inside another going node go with it.
    std::vector<TPropTreeNode*> tops;
    for (TPropTreeNode* n : nodes) {
        bool inside = false;
        for (TPropTreeNode* p = n->Parent; p && !inside; p = p->Parent) inside = going.count(p) > 0;
        if (!inside) tops.push_back(n);
    }
    // Just the outermost nodes are passed on. Deleting a nested one after its ancestor would use a
    // pointer to a node already freed.
    for (TPropTreeNode* n : tops) tv1->DeleteNode(n);
    if (next) {
        tv1->SetFocusedNode(next);
        tv1->SetSelected(next, true);
    }
}

bool TfrmCustomWatches::GetTargetNodes(std::vector<TPropTreeNode*>& nodes, const QPoint& point) {
    nodes.clear();
    std::vector<TPropTreeNode*> selected = tv1->SelectedNodes();
    // With fewer than two nodes selected, the node under the point wins over the selection, and
    // the single selected node is the fallback. With two or more, the point is ignored and the
    // whole selection is taken.
    if (selected.size() < 2) {
        TPropTreeNode* n = tv1->NodeAt(point);
        if (!n && selected.size() == 1) n = selected.front();
        if (n) nodes.push_back(n);
        return !nodes.empty();
    }
    // In tree order.
    std::set<TPropTreeNode*> chosen(selected.begin(), selected.end());
    // The set only answers whether a node was chosen; walking the tree gives the order.
    tv1->ForEach([&](TPropTreeNode* n) {
        if (chosen.count(n)) nodes.push_back(n);
    });
    return true;
}

bool TfrmCustomWatches::GetPopupNodes(std::vector<TPropTreeNode*>& nodes) { return GetTargetNodes(nodes, FPopupPoint); }

void TfrmCustomWatches::PopupMenu1Popup(const QPoint& point) {
    // Kept for the commands of the menu: CopyClick and GetPopupNodes find their nodes from this
    // point.
    FPopupPoint = point;
    const bool onNode = tv1->NodeAt(point) != nullptr;
    mnuCopyName->setEnabled(onNode);
    mnuCopyFullName->setEnabled(onNode);
    mnuCopyValue->setEnabled(onNode);
}

void TfrmCustomWatches::ShowPopup(const QPoint& point) {
    PopupMenu1Popup(point);
    const QPoint global = tv1->viewport()->mapToGlobal(point);
    // When a hook is installed it stands in for the menu on screen and returns the chosen action,
    // which is triggered here. Null means that nothing was chosen.
    if (DialogHooks().Popup) {
        if (QAction* chosen = DialogHooks().Popup(*PopupMenu1, global)) chosen->trigger();
        return;
    }
    PopupMenu1->exec(global);
}

void TfrmCustomWatches::CopyClick(int tag) {
    // The node is looked up again from the stored point instead of being kept as a pointer, since
    // the tree may have been refilled while the menu was open.
    TPropTreeNode* node = tv1->NodeAt(FPopupPoint);
    if (!node) return;
    std::string text;
    switch (tag) {
    case 0: text = Data(node).Name; break;
    case 1: text = Data(node).Value; break;
    default: text = GetFullName(node); break;
    }
    QGuiApplication::clipboard()->setText(ToQString(text));
}

// ---- events ----

void TfrmCustomWatches::OnDebugEvent(const TDebugEventData& data) {
    const int code = data.Code;
    if (code == dePaused || code == dePausedOnException) StopLocation = data.Location;
    // Once the lists are empty, TakeNode fails for late answers. It also lets the next stop
    // evaluate the same nodes again, as EvaluateNode skips a node that is still listed.
    if (code == deResumed || code == deStopped) {
        StopLocation = TStopLocation{};
        // Answers still on their way are for a pause that is over.
        PendingChildren.clear();
        PendingEvaluations.clear();
    }
    // Runs last, so the refresh sees the new stop location and starts with the old requests
    // already dropped.
    RefreshView(code);
}

void TfrmCustomWatches::tv1InitChildren(TPropTreeNode* node) {
    // The expansion is remembered before the children come, so theirs are restored below it.
    ExpandedNodes->NodeExpanding(node);
    // The children may be there on return or may come later. In the second case the node stays
    // empty for now and VariablesArrived opens it.
    FillNode(node);
}

// The tree calls this for a node that is going away. Its address is taken out of both pending
// lists, so that an answer still under way finds no match and does not touch it.
void TfrmCustomWatches::tv1FreeNode(TPropTreeNode* node) {
    EraseNode(PendingEvaluations, node);
    EraseNode(PendingChildren, node);
    ExpandedNodes->NodeFreed(node);
    if (FCollectFreed) FFreed.insert(node);
}

void TfrmCustomWatches::tv1NewText(TPropTreeNode* node, int column, std::string text) {
    if (!node || node == tv1->Root()) return;
    if (column == 0) {
        Data(node).Name = std::move(text);
    } else if (column == 1) {
        Data(node).Value = std::move(text);
        // Set just while the event is sent, so that listeners can tell which window the edit came
        // from. It is reset on an exception as well, or later events would seem to come from this
        // edit.
        EditingWindow = this;
        try {
            NotifyDebugEvent(deValueEdited);
        } catch (...) {
            EditingWindow = nullptr;
            throw;
        }
        EditingWindow = nullptr;
    }
    tv1->InvalidateNode(node);
}

bool TfrmCustomWatches::HandlesKey(int key, Qt::KeyboardModifiers modifiers) {
    // Arrow keys can carry the keypad modifier on some platforms, so that bit is ignored. Alt must
    // be the only other one: Alt+Shift+Left is not taken.
    return (modifiers & ~Qt::KeypadModifier) == Qt::AltModifier && (key == Qt::Key_Left || key == Qt::Key_Right);
}

bool TfrmCustomWatches::tv1KeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if ((modifiers & ~Qt::KeypadModifier) != Qt::AltModifier) return false;
    if (key != Qt::Key_Left && key != Qt::Key_Right) return false;
    TPropTreeNode* n = tv1->FocusedNode();
    // Right opens the node. Left closes an open node, and on a closed one moves to its parent, so
    // pressing it repeatedly climbs the tree until a top-level node. The key counts as handled
    // even when no node has the focus.
    if (n) {
        if (key == Qt::Key_Right) {
            tv1->SetExpanded(n, true);
        } else if (tv1->IsExpanded(n)) {
            tv1->SetExpanded(n, false);
        } else if (n->Parent && n->Parent != tv1->Root()) {
            tv1->SetFocusedNode(n->Parent, tv1->FocusedColumn());
        }
    }
    return true;
}

bool TfrmCustomWatches::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tv1 && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (HandlesKey(k->key(), k->modifiers())) {
            // The key is the window's, not a shortcut of the main window's.
            if (event->type() == QEvent::ShortcutOverride) {
                // Accepting the override makes Qt send the key on as an ordinary key press, which
                // then comes through this filter again.
                event->accept();
                return true;
            }
            if (FormKeyDown(k->key(), k->modifiers()) || tv1KeyDown(k->key(), k->modifiers())) return true;
        }
    }
    // The right button does not move the focus by itself here, so the node under the pointer gets
    // it before the menu opens. The press is still passed on.
    if (watched == tv1->viewport() && event->type() == QEvent::MouseButtonPress && RightClickSelect) {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m->button() == Qt::RightButton)
            if (TPropTreeNode* n = tv1->NodeAt(m->position().toPoint())) tv1->SetFocusedNode(n, 0);
    }
    return QWidget::eventFilter(watched, event);
}

// ---- the tree as the expanded-node memory sees it ----

std::string TfrmCustomWatches::NodeName(void* node) { return Data(N(node)).Name; }

// The expanded-node memory does not know the invisible root, so a top-level node reports null as
// its parent. NodeChildren takes null the other way round, as the top level.
void* TfrmCustomWatches::NodeParent(void* node) {
    TPropTreeNode* p = N(node)->Parent;
    return p == tv1->Root() ? nullptr : p;
}

bool TfrmCustomWatches::IsRootNode(void* node) { return node == tv1->Root(); }

void TfrmCustomWatches::ExpandNode(void* node) { tv1->SetExpanded(N(node), true); }

std::vector<void*> TfrmCustomWatches::NodeChildren(void* parent) {
    std::vector<void*> out;
    for (auto& c : (parent ? N(parent) : tv1->Root())->Children) out.push_back(c.get());
    return out;
}

void* TfrmCustomWatches::FocusedNode() { return tv1->FocusedNode(); }

void TfrmCustomWatches::FocusNode(void* node) {
    // Closed ancestors are opened first, from the nearest one upwards, because a node inside a
    // closed one has no visible row to focus.
    for (TPropTreeNode* p = N(node)->Parent; p && p != tv1->Root(); p = p->Parent)
        if (!tv1->IsExpanded(p)) tv1->SetExpanded(p, true);
    tv1->SetFocusedNode(N(node), 0);
}

void TfrmCustomWatches::ClearTree() { tv1->Clear(); }

bool TfrmCustomWatches::HasNodes() { return !tv1->Root()->Children.empty(); }

void TfrmCustomWatches::SetValueWhenAnswered(IDebugProtocol& protocol, TPropTreeNode* node, const std::string& text) {
    // The node waits in the list of evaluations, so EvaluateNode does not ask for its value while
    // the change is under way. Freeing the node or resuming the program takes it off, and the
    // answer is then dropped.
    PendingEvaluations.push_back(node);
    QPointer<TfrmCustomWatches> self(this);
    protocol.SetValueAsync(GetFullName(node), text, [self, node](bool, const std::string& back) {
        if (!self) return;
        auto& pending = self->PendingEvaluations;
        const auto it = std::find(pending.begin(), pending.end(), node);
        if (it == pending.end()) return;  // the node went, or a refresh asks again
        pending.erase(it);
        // The qualified name runs this class's own version and not an override. It stores the text
        // the debugger sent back, which may differ from what was typed, and sends deValueEdited.
        self->TfrmCustomWatches::tv1NewText(node, 1, back);
    });
}

}  // namespace orvik
