// The Running Documents window.
#include "debug/gui/apps/dbg_apps_form.h"

#include <QHideEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

#include "debug/activescript/ms_script_utils.h"
#include "debug/framework/custom_debugger.h"
#include "documents/browsers/ie_automation.h"
#include "foundation/text/strings.h"
#include "widgets/trees/string_tree.h"

namespace orvik {

// Shows the running script applications and their documents as a tree. While the window is
// visible, a timer compares the top-level nodes with the applications the system lists, adding new
// ones with their whole subtree and deleting those that are gone. Between refreshes, a listener on
// each node adds or removes single children as the application announces them. Each tree node's
// record owns its listener, and freeing the node stops it, so no event reaches a deleted node. The
// pointer here names the first window made.
TfrmDbgApps* frmDbgApps = nullptr;

namespace {

// The name stays empty when the node is null or GetName fills nothing in.
std::string NodeName(const std::shared_ptr<IDebugApplicationNode>& node, DOCUMENTNAMETYPE kind) {
    std::u16string name;
    if (node) node->GetName(kind, name);
    return WideToUTF8(name);
}

}  // namespace

// ---- the node listener ----

TDbgAppsEventHandler::TDbgAppsEventHandler(TfrmDbgApps* form, TPropTreeNode* treeNode)
    : TreeNode(treeNode), FForm(form) {}

TDbgAppsEventHandler::~TDbgAppsEventHandler() { Stop(); }

// The event source gets a plain pointer to this listener, so Stop must run before the listener
// goes. The cookie it stores is what Stop needs to disconnect.
void TDbgAppsEventHandler::Connect(std::shared_ptr<IDebugApplicationNode> appNode) {
    FAppNode = std::move(appNode);
    if (FAppNode) ConnectEventSink(FAppNode.get(), IID_IDebugApplicationNodeEvents, this, FCookie);
}

// The form and tree node are cleared first, so an event arriving during the disconnect finds
// nothing to act on. Safe to repeat: the destructor calls it again after tv1FreeNode did, and the
// zero cookie then skips the disconnect.
void TDbgAppsEventHandler::Stop() {
    TreeNode = nullptr;
    FForm = nullptr;
    if (FAppNode && FCookie) DisconnectEventSink(FAppNode.get(), IID_IDebugApplicationNodeEvents, FCookie);
    FCookie = 0;
    FAppNode.reset();
}

HRESULT TDbgAppsEventHandler::onAddChild(std::shared_ptr<IDebugApplicationNode> child) {
    // The tree node (and with it this listener) may go during the call.
    auto keep = shared_from_this();
    if (FForm && TreeNode && child) FForm->ChildAdded(*this, child);
    return S_OK;
}

HRESULT TDbgAppsEventHandler::onRemoveChild(std::shared_ptr<IDebugApplicationNode> child) {
    // RemoveAppNode may delete this listener's own tree node, when that was only waiting for its
    // last child, and with it the record's reference to the listener.
    auto keep = shared_from_this();
    if (FForm && TreeNode && child) FForm->RemoveAppNode(TreeNode, child);
    return S_OK;
}

// ---- the window ----

TfrmDbgApps::TfrmDbgApps(QWidget* parent) : QWidget(parent) {
    setObjectName("frmDbgApps");
    setWindowTitle("Running Documents");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tv1 = new TqxVirtualStringTree(this);
    tv1->setObjectName("tv1");
    tv1->SetColumns({});
    tv1->SetHeaderVisible(false);
    tv1->ShowGridLines = false;
    tv1->Editable = false;
    tv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tv1->OnGetText = [this](TPropTreeNode* n, int column) { return tv1GetText(n, column); };
    // Every deletion of a node, single or by Clear, relies on this handler to stop its listener.
    tv1->OnFreeNode = [this](TPropTreeNode* n) { tv1FreeNode(n); };
    layout->addWidget(tv1);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // Only the first window takes the global pointer, and the destructor clears it only if it is
    // its own.
    if (!frmDbgApps) frmDbgApps = this;
}

TfrmDbgApps::~TfrmDbgApps() {
    Timer1->stop();
    // Every listener stops before the nodes go.
    tv1->Clear();
    if (frmDbgApps == this) frmDbgApps = nullptr;
}

void TfrmDbgApps::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first refresh comes one interval, 1000 ms, after the window is shown.
    Timer1->start();
}

void TfrmDbgApps::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Timer1->stop();
}

TDbgAppsRecord& TfrmDbgApps::Data(TPropTreeNode* node) { return node->GetData<TDbgAppsRecord>(); }

std::string TfrmDbgApps::tv1GetText(TPropTreeNode* node, int) {
    if (!node || node == tv1->Root()) return std::string();
    const TDbgAppsRecord* d = node->FindData<TDbgAppsRecord>();
    return d ? d->Text : std::string("Node");
}

void TfrmDbgApps::tv1FreeNode(TPropTreeNode* node) {
    // A node without a record has no listener to stop and nothing to release.
    if (!node->FindData<TDbgAppsRecord>()) return;
    TDbgAppsRecord& d = Data(node);
    if (d.Handler) d.Handler->Stop();
    d.Handler.reset();
    d.Text.clear();
    d.AppNode.reset();
    d.App.reset();
}

// The timer rests during a refresh, so a slow one is not entered again by its own tick. The
// interval counts from the end: a refresh of 300 ms puts the next one 1300 ms after its start. An
// exception restarts the timer before it goes on, or the tree would stop updating.
void TfrmDbgApps::Timer1Timer() {
    Timer1->stop();
    try {
        RefreshApps();
    } catch (...) {
        Timer1->start();
        throw;
    }
    Timer1->start();
}

// A null parent searches the top level. The match is exact and the first one wins; node is null
// when the result is false.
bool TfrmDbgApps::FindChildByText(TPropTreeNode* parent, const std::string& text, TPropTreeNode*& node) {
    node = nullptr;
    for (auto& c : (parent ? parent : tv1->Root())->Children)
        if (Data(c.get()).Text == text) {
            node = c.get();
            return true;
        }
    return false;
}

bool TfrmDbgApps::FindAppByProcessId(int processId, TPropTreeNode*& node) {
    node = nullptr;
    for (auto& c : tv1->Root()->Children)
        if (Data(c.get()).ProcessId == processId) {
            node = c.get();
            return true;
        }
    return false;
}

// A process id other than 0 decides alone, whatever the application object. With id 0 the object
// itself is compared; the record refers to it weakly, so an application already gone matches
// nothing.
TPropTreeNode* TfrmDbgApps::FindApp(int processId, const std::shared_ptr<IRemoteDebugApplication>& app) {
    TPropTreeNode* node = nullptr;
    if (processId != 0) return FindAppByProcessId(processId, node) ? node : nullptr;
    // The machine debug manager's entries carry no process id: each application is its own entry.
    for (auto& c : tv1->Root()->Children) {
        const TDbgAppsRecord& d = Data(c.get());
        if (d.ProcessId == 0 && app && d.App.lock() == app) return c.get();
    }
    return nullptr;
}

// Marks all top-level nodes as gone, revives those still listed, then deletes the rest. With 1200
// and 1340 in the tree and 1340 and 1500 listed, 1340 stays with its subtree, 1500 is added and
// 1200 goes. When neither source can be created, the tree is left as it is.
void TfrmDbgApps::RefreshApps() {
    if (!isVisible()) return;
    TRDAInfo1Array list;
    std::shared_ptr<IDebugProgramProvider2> provider;
    std::shared_ptr<IMachineDebugManager> mdm;
    if (CreateProgramProvider(provider, true)) EnumProcessApplications(provider, list);
    else if (CreateMachineDebugManager(mdm, true)) EnumAllApplications(mdm, list);
    else return;
    for (auto& c : tv1->Root()->Children) Data(c.get()).Alive = false;
    for (const TRDAInfo1Rec& entry : list) {
        TPropTreeNode* made = nullptr;
        try {
            if (TPropTreeNode* found = FindApp(entry.ProcessId, entry.App)) {
                Data(found).Alive = true;
                continue;
            }
            std::shared_ptr<IDebugApplicationNode> root;
            // An application without a root node yet is skipped and tried again at the next
            // refresh.
            if (!entry.App || entry.App->GetRootNode(root) != S_OK || !root) continue;
            made = AddAppNode(nullptr, root, entry.ProcessId);
            Data(made).App = entry.App;
            AddChildNodes(root, made);
        } catch (...) {
            // A half-made application would stay half-made: the next refresh makes it again.
            if (made) tv1->DeleteNode(made);
        }
    }
    // Collected first, because DeleteNode changes the list of children being walked.
    std::vector<TPropTreeNode*> gone;
    for (auto& c : tv1->Root()->Children)
        if (!Data(c.get()).Alive) gone.push_back(c.get());
    for (TPropTreeNode* n : gone) tv1->DeleteNode(n);
}

// Goes down depth first and takes every child listed, whereas ChildAdded takes only documents the
// active debugger knows. Children get process id 0, since only top-level nodes are looked up by
// it.
void TfrmDbgApps::AddChildNodes(const std::shared_ptr<IDebugApplicationNode>& appNode, TPropTreeNode* treeNode) {
    if (!appNode || !treeNode) return;
    std::shared_ptr<IEnumDebugApplicationNodes> children;
    appNode->EnumChildren(children);
    if (!children) return;
    children->Reset();
    std::shared_ptr<IDebugApplicationNode> child;
    while (children->Next(child) == S_OK) {
        TPropTreeNode* childNode = AddAppNode(treeNode, child, 0);
        AddChildNodes(child, childNode);
        child.reset();
    }
}

TPropTreeNode* TfrmDbgApps::AddAppNode(TPropTreeNode* parent, const std::shared_ptr<IDebugApplicationNode>& appNode,
                                       int processId) {
    if (!appNode) return nullptr;
    // Read before the tree node is made, so an exception here leaves no empty node behind.
    const std::string title = NodeName(appNode, DOCUMENTNAMETYPE_TITLE);
    TPropTreeNode* node = tv1->AddChild(parent);
    TDbgAppsRecord& d = Data(node);
    d.Alive = true;
    d.Text = title;
    d.ProcessId = processId;
    d.AppNode = appNode;
    // Must be owned by a shared pointer: the event methods call shared_from_this. It connects only
    // once the record is filled, as events may come from then on.
    d.Handler = std::make_shared<TDbgAppsEventHandler>(this, node);
    d.Handler->Connect(appNode);
    if (parent) tv1->SetExpanded(parent, true);
    return node;
}

void TfrmDbgApps::ChildAdded(TDbgAppsEventHandler& handler, const std::shared_ptr<IDebugApplicationNode>& child) {
    TCustomDebugger* debugger = GetActiveDebugger();
    // Without an active debugger, or for a URL it does not know, the announcement is ignored.
    if (!debugger || !debugger->IsSourceFileKnown(NodeName(child, DOCUMENTNAMETYPE_URL))) return;
    TPropTreeNode* parent = handler.TreeNode;
    // Already there when a refresh listed it before the announcement came.
    for (auto& c : parent->Children)
        if (Data(c.get()).AppNode == child) return;
    AddAppNode(parent, child, 0);
}

void TfrmDbgApps::RemoveAppNode(TPropTreeNode* parent, const std::shared_ptr<IDebugApplicationNode>& appNode) {
    if (!parent || !appNode) return;
    // The child that stands for this document node; of two documents with one title, the other stays.
    TPropTreeNode* found = nullptr;
    for (auto& c : parent->Children)
        if (Data(c.get()).AppNode == appNode) {
            found = c.get();
            break;
        }
    if (!found) return;
    if (!found->Children.empty()) {
        // Deleting it now would take its children along, so it waits for them. If A holds B and A
        // is removed first, A is only marked; removing B then deletes B and, A being empty and
        // marked, A too.
        Data(found).RemovePending = true;
        return;
    }
    tv1->DeleteNode(found);
    // The root is left out, as it stands for no document and must outlast its children.
    if (parent != tv1->Root() && parent->Children.empty() && Data(parent).RemovePending) tv1->DeleteNode(parent);
}

}  // namespace orvik
