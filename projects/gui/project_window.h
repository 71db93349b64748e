// The project window: the active project as a tree (the project node on top, folders that load
// their entries when opened, sorted by kind and then by name in natural order), renaming of the
// items that allow it, opening of files, each item's own menu, and the expanded nodes kept in the
// project file under "tree". It follows the project model through application events only.
#pragma once

#include <QWidget>

#include <memory>
#include <unordered_map>
#include <unordered_set>

class QMenu;

namespace orvik {

class TCustomProject;
class TCustomProjectItem;
class TqxVirtualStringTree;
struct TPropTreeNode;

class TfrmProjects : public QWidget {
    Q_OBJECT
public:
    explicit TfrmProjects(QWidget* parent = nullptr);
    ~TfrmProjects() override;

    TqxVirtualStringTree* Tree() const { return tv1; }
    QMenu* PopupMenu() const { return FPopup; }
    // The node's item; for no node, the active project.
    TCustomProjectItem* ItemOfNode(TPropTreeNode* node) const;
    // The node that shows Item, else the tree's root.
    TPropTreeNode* NodeOfItem(TCustomProjectItem* item) const;
    // The project's own node (null when none is shown).
    TPropTreeNode* ProjectNode() const;

    // The right click at a viewport point: the node there selected under a tree lock and its menu
    // shown (also what tests call).
    void ContextMenuAt(const QPoint& viewportPos);
    // Fills the popup menu for the focused node (under a tree lock).
    void BuildPopupMenu();
    // Runs the item's OnActivate (Enter and double click).
    void ActivateNode(TPropTreeNode* node);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowProject(TCustomProject* project);
    void ClearProject();
    void SaveTreeState(void* data);
    void ItemAdded(TCustomProjectItem* item);
    void ItemRemoved(TCustomProjectItem* item);
    TPropTreeNode* AddNodeForItem(TPropTreeNode* parent, TCustomProjectItem* item, bool sorted);
    void InitChildren(TPropTreeNode* node);
    void RefreshNode(TPropTreeNode* node);
    int CompareNodes(TPropTreeNode* a, TPropTreeNode* b) const;
    // By sort order, then by name in natural order; a missing item first.
    static int CompareItems(TCustomProjectItem* a, TCustomProjectItem* b);
    void SetItemEvents(bool on);
    // The shown project is gone without its closing event: its items are freed, the nodes are
    // cleared at the next turn of the event loop.
    bool ProjectGone() const;

    TqxVirtualStringTree* tv1 = nullptr;
    QMenu* FPopup = nullptr;
    bool Initialising = false;
    bool FItemEvents = false;
    std::unordered_map<TCustomProjectItem*, TPropTreeNode*> FNodes;
    std::unordered_map<TPropTreeNode*, TCustomProjectItem*> FItems;
    std::unordered_set<TPropTreeNode*> FPendingRefresh;
    // The project the nodes show: the nodes hold raw pointers to its items.
    std::weak_ptr<TCustomProject> FShown;
    mutable bool FClearQueued = false;
};

}  // namespace orvik
