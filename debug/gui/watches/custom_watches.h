// The common base of the debugger's two variable windows (Local Variables and the Watch List): a
// Name/Value/Type tree of the paused debuggee's values whose members are fetched from the active
// debugger when a node is first expanded (answered at once or later), the memory of the expanded
// nodes and the focus across refills, the copy commands and the view switches kept in the user's
// settings file.
#pragma once

#include <QPoint>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "debug/framework/debug_events.h"
#include "debug/model/debug_types.h"
#include "debug/watches/expanded_nodes.h"

class QAction;
class QMenu;
class QTabWidget;
class QVBoxLayout;

namespace orvik {

class IDebugProtocol;
struct TPropTreeNode;
class TqxVirtualStringTree;

// The record of every node.
struct TWatchNodeData {
    std::string Name;
    std::string Value;
    std::string TypeName;
    uint8_t Kind = 0;  // 1 object, 2 function, 6 evaluated by its full name
    bool Enabled = true;
    std::string Ref;
};

class TfrmCustomWatches : public QWidget, protected IWatchTreeAccess {
    Q_OBJECT
public:
    ~TfrmCustomWatches() override;

    // ---- fields ----
    std::unique_ptr<TExpandedNodeInfoManager> ExpandedNodes;
    std::vector<TPropTreeNode*> PendingEvaluations;
    std::vector<TPropTreeNode*> PendingChildren;
    bool ClearingValues = false;
    // This window while it tells the others of a value it changed (debug event 14).
    TfrmCustomWatches* EditingWindow = nullptr;
    bool ShowTypes = false;
    bool HideObj = false;
    bool HideFuncs = false;

    TqxVirtualStringTree* tv1 = nullptr;
    QTabWidget* pc1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* mnuShowTypes = nullptr;
    QAction* MenuItem1 = nullptr;
    QAction* mnuCopyName = nullptr;
    QAction* mnuCopyFullName = nullptr;
    QAction* mnuCopyValue = nullptr;

    // ---- virtual operations ----
    // Per node: clears values (ClearingValues) or shows and hides objects and functions.
    virtual void UpdateNode(TPropTreeNode* node);
    // The reaction to a debug event.
    virtual void RefreshView(int code) {}

    // ---- operations ----
    // Fetches the members of Node (none: the root) and adds them; how many were added now.
    int FillNode(TPropTreeNode* node);
    void EvaluateNode(TPropTreeNode* node);
    std::string GetFullName(TPropTreeNode* node);
    void ClearValues();
    void UpdateAllNodes();
    void SetShowTypes(bool value);
    void DeleteNodes(const std::vector<TPropTreeNode*>& nodes);
    // Viewport coordinates.
    bool GetTargetNodes(std::vector<TPropTreeNode*>& nodes, const QPoint& point);
    bool GetPopupNodes(std::vector<TPropTreeNode*>& nodes);
    int AddChildren(TPropTreeNode* node, const TDebugPropertyInfoArray& vars);
    void FillNodeData(TPropTreeNode* node, const TDebugPropertyInfo& info);
    // Later answers (main thread).
    void VariablesArrived(void* tag, const TDebugPropertyInfoArray& vars);
    void ValueArrived(void* tag, const TDebugPropertyInfoArray& answer);
    void OnDebugEvent(const TDebugEventData& data);
    // The stop the window shows, as its pause event carried it (empty while running).
    TStopLocation StopLocation;

    TWatchNodeData& Data(TPropTreeNode* node);
    // Prepares the popup menu for the point (viewport coordinates) where it opens; the context menu
    // runs it first, tests call it before they trigger an item.
    virtual void PopupMenu1Popup(const QPoint& point);
    QPoint PopupPoint() const { return FPopupPoint; }
    // Copies the popup node's name (0), value (1) or full name (2).
    void CopyClick(int tag);
    // The dock manager shows the window.
    bool IsWindowShown();
    // The cell text (Name, Value, Type).
    std::string CellText(TPropTreeNode* node, int column);
    // The debugger paused now, none otherwise.
    static TCustomDebugger* PausedDebugger();
    // The paused run's requests (they answer on the main thread, at once or later); none otherwise.
    static IDebugProtocol* PausedProtocol();

    // The cell handlers (the view's events call them; the descendants extend them).
    virtual bool tv1Editing(TPropTreeNode* node, int column) { return true; }
    virtual void tv1NewText(TPropTreeNode* node, int column, std::string text);
    // The keys the window takes from the tree (and from the shortcuts of the main window while the
    // focus is in the tree).
    virtual bool HandlesKey(int key, Qt::KeyboardModifiers modifiers);
    // Keys of the window before the tree has them; true when consumed.
    virtual bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers) { return false; }
    // Alt+Left / Alt+Right; true when consumed.
    bool tv1KeyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    TfrmCustomWatches(const char* name, const char* caption, bool showTypes, QWidget* parent);
    // Sets Node's value through the run's requests: the value read back replaces the typed text when
    // it comes (at once or later), unless the node went or a refresh asks again meanwhile.
    void SetValueWhenAnswered(IDebugProtocol& protocol, TPropTreeNode* node, const std::string& text);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QVBoxLayout* FLayout = nullptr;
    bool RightClickSelect = true;

    // ---- IWatchTreeAccess ----
    std::string NodeName(void* node) override;
    void* NodeParent(void* node) override;
    bool IsRootNode(void* node) override;
    void ExpandNode(void* node) override;
    std::vector<void*> NodeChildren(void* parent) override;
    void* FocusedNode() override;
    void FocusNode(void* node) override;
    void ClearTree() override;
    bool HasNodes() override;

private:
    void tv1InitChildren(TPropTreeNode* node);
    void tv1FreeNode(TPropTreeNode* node);
    // An evaluation's answer during the call (not ok: the node's value is cleared).
    void ValueCame(TPropTreeNode* node, bool ok, TDebugPropertyInfo info);
    void ShowPopup(const QPoint& point);

    QPoint FPopupPoint;
    bool FDestroyed = false;
    int FHiddenTypeWidth = 70;
    // Nodes freed while every node is visited (a visit may delete children).
    bool FCollectFreed = false;
    std::set<TPropTreeNode*> FFreed;
};

}  // namespace orvik
