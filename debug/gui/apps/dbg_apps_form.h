// "Running Documents": the machine's debuggable script applications, each with its document tree
// as the Active Scripting debugging platform reports it, listed again once a second while the
// window is shown and kept current in between by a listener on every document node. Here nothing
// serves that platform, so the window stays empty.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/activedebug/active_debug.h"

class QTimer;

namespace orvik {

class TfrmDbgApps;
class TqxVirtualStringTree;
struct TPropTreeNode;

// Listens to one document node's events for one tree node; stopped (and unsubscribed) when its
// tree node goes.
class TDbgAppsEventHandler : public virtual IDebugApplicationNodeEvents,
                             public std::enable_shared_from_this<TDbgAppsEventHandler> {
public:
    TDbgAppsEventHandler(TfrmDbgApps* form, TPropTreeNode* treeNode);
    ~TDbgAppsEventHandler() override;
    // Subscribes to AppNode's node events (nothing for a null node).
    void Connect(std::shared_ptr<IDebugApplicationNode> appNode);
    // Unsubscribes; later events do nothing.
    void Stop();

    HRESULT onAddChild(std::shared_ptr<IDebugApplicationNode> child) override;
    HRESULT onRemoveChild(std::shared_ptr<IDebugApplicationNode> child) override;
    HRESULT onDetach() override { return S_OK; }
    HRESULT onAttach(std::shared_ptr<IDebugApplicationNode>) override { return S_OK; }

    TPropTreeNode* TreeNode = nullptr;

private:
    TfrmDbgApps* FForm = nullptr;
    std::shared_ptr<IDebugApplicationNode> FAppNode;
    std::uint32_t FCookie = 0;
};

// The record of every tree node.
struct TDbgAppsRecord {
    bool Alive = false;
    std::string Text;        // the document node's title
    int ProcessId = 0;       // top-level nodes: the process running the application (0: not known)
    std::shared_ptr<TDbgAppsEventHandler> Handler;
    bool RemovePending = false;  // removed while it still had children
    // The document node the tree node stands for (a removal takes the node it names, not the
    // first of that title) and, on top-level nodes, the application (entries without a process
    // id are matched by it).
    std::shared_ptr<IDebugApplicationNode> AppNode;
    std::weak_ptr<IRemoteDebugApplication> App;
};

class TfrmDbgApps : public QWidget {
    Q_OBJECT
public:
    explicit TfrmDbgApps(QWidget* parent = nullptr);
    ~TfrmDbgApps() override;

    TqxVirtualStringTree* tv1 = nullptr;
    QTimer* Timer1 = nullptr;

    // Brings the top level up to date (only while the window is visible).
    void RefreshApps();
    // The timer's tick: the timer is off during the refresh and on again after it, also when
    // it throws (the error then goes on).
    void Timer1Timer();
    TPropTreeNode* AddAppNode(TPropTreeNode* parent, const std::shared_ptr<IDebugApplicationNode>& appNode,
                              int processId);
    void AddChildNodes(const std::shared_ptr<IDebugApplicationNode>& appNode, TPropTreeNode* treeNode);
    void RemoveAppNode(TPropTreeNode* parent, const std::shared_ptr<IDebugApplicationNode>& appNode);
    // The first child of Parent (null: the top level) whose text is Text, byte for byte.
    bool FindChildByText(TPropTreeNode* parent, const std::string& text, TPropTreeNode*& node);
    bool FindAppByProcessId(int processId, TPropTreeNode*& node);
    // A document a running session knows appeared below the node of Handler.
    void ChildAdded(TDbgAppsEventHandler& handler, const std::shared_ptr<IDebugApplicationNode>& child);

    TDbgAppsRecord& Data(TPropTreeNode* node);
    // The node's text (every column).
    std::string tv1GetText(TPropTreeNode* node, int column);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tv1FreeNode(TPropTreeNode* node);
    // The top-level node of a list entry: by process id, or by application for an entry without one.
    TPropTreeNode* FindApp(int processId, const std::shared_ptr<IRemoteDebugApplication>& app);
};

// The main window's one (made on first use of Running Documents; its destructor clears it).
extern TfrmDbgApps* frmDbgApps;

}  // namespace orvik
