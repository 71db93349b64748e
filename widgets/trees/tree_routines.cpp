/*
 * Routines over the virtual string tree that select, delete, expand, check and look up nodes, and
 * that carry the expanded state to and from a JSON configuration. Most work through the tree's own
 * calls on nodes, and the bulk ones walk the Children lists depth first. Saving and loading
 * identify a node by its text in column 0 at each level, so a stored state survives rebuilt nodes
 * as long as those texts stay the same.
 */
#include "widgets/trees/tree_routines.h"

#include <QItemSelectionModel>

#include <algorithm>

#include "foundation/settings/json_settings.h"
#include "widgets/trees/string_tree.h"

namespace orvik {

namespace {

// A null node stands for the root, so callers can address the whole tree without fetching it.
TPropTreeNode* OrRoot(TqxVirtualStringTree* tree, TPropTreeNode* node) { return node ? node : tree->Root(); }

void ClearFocus(TqxVirtualStringTree* tree) {
    tree->ClearSelection();
    tree->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

}  // namespace

// A null node only deselects, without moving the current index; the root is ignored. A negative
// column keeps the focused one.
void VTSelectNode(TqxVirtualStringTree* tree, TPropTreeNode* node, int column) {
    if (!tree || node == tree->Root()) return;
    tree->ClearSelection();
    if (!node) {
        if (TPropTreeNode* f = tree->FocusedNode()) tree->SetSelected(f, false);
        return;
    }
    const int col = column >= 0 ? column : tree->FocusedColumn();
    // NoUpdate moves the current index without touching the selection, which SetSelected then sets
    // on its own.
    tree->selectionModel()->setCurrentIndex(tree->IndexOf(node, col), QItemSelectionModel::NoUpdate);
    tree->SetSelected(node, true);
    tree->scrollTo(tree->IndexOf(node, col));
}

void VTSelectNodeAt(TqxVirtualStringTree* tree, int x, int y, bool selectIt) {
    TPropTreeNode* n = tree->NodeAt(QPoint(x, y));
    if (!n) {
        if (TPropTreeNode* f = tree->FocusedNode()) tree->SetSelected(f, false);
        ClearFocus(tree);
        return;
    }
    // A hit on the node that already has the focus changes nothing, so its selection stays as it
    // is.
    if (selectIt && n != tree->FocusedNode()) VTSelectNode(tree, n);
}

void VTDeleteNodeSelectNeighbour(TqxVirtualStringTree* tree, TPropTreeNode* node, bool reindex) {
    (void)reindex;  // rows are always kept
    if (!node || node == tree->Root() || !node->Parent) return;
    // The neighbour is picked before the deletion, while Row and Parent can still be read. Of rows
    // 0 to 2, deleting 1 picks the old row 2 and deleting 2 picks row 1; an only child yields its
    // parent, and a lone top-level node yields nothing.
    TPropTreeNode* parent = node->Parent;
    TPropTreeNode* pick = nullptr;
    if (node->Row + 1 < int(parent->Children.size())) pick = parent->Children[size_t(node->Row + 1)].get();
    else if (node->Row > 0) pick = parent->Children[size_t(node->Row - 1)].get();
    else if (parent != tree->Root()) pick = parent;
    tree->DeleteNode(node);
    if (pick) VTSelectNode(tree, pick);
}

// Mode 1 expands and 2 collapses; other values do nothing. The start node itself keeps its state.
void VTSetChildrenExpanded(TqxVirtualStringTree* tree, int mode, TPropTreeNode* node, bool recursive) {
    if (mode != 1 && mode != 2) return;
    node = OrRoot(tree, node);
    tree->setUpdatesEnabled(false);
    std::function<void(TPropTreeNode*)> walk = [&](TPropTreeNode* n) {
        for (size_t i = 0; i < n->Children.size(); ++i) {
            TPropTreeNode* c = n->Children[i].get();
            tree->SetExpanded(c, mode == 1);
            // Descending after the expansion lets the walk reach children that were made by it.
            if (recursive) walk(c);
        }
    };
    walk(node);
    tree->setUpdatesEnabled(true);
    if (mode == 2) ClearFocus(tree);
}

void VTSetCheckStateAll(TqxVirtualStringTree* tree, TPropTreeNode* node, Qt::CheckState state, bool firstLevelOnly) {
    node = OrRoot(tree, node);
    std::function<void(TPropTreeNode*)> walk = [&](TPropTreeNode* n) {
        for (auto& c : n->Children) {
            // A hidden or disabled node is skipped together with its whole subtree.
            if (!c->Visible || !c->Enabled) continue;
            tree->SetCheckState(c.get(), state, false);
            if (!firstLevelOnly) walk(c.get());
        }
    };
    walk(node);
    tree->viewport()->update();
}

// Searches direct children only; among equal texts the first wins, and a miss sets found to null.
bool VTFindChildByText(TqxVirtualStringTree* tree, const std::string& text, TPropTreeNode*& found,
                       TPropTreeNode* parent) {
    parent = OrRoot(tree, parent);
    for (auto& c : parent->Children)
        if (tree->GetText(c.get(), 0) == text) {
            found = c.get();
            return true;
        }
    found = nullptr;
    return false;
}

void VTSaveExpandedPaths(TqxVirtualStringTree* tree, TJSONConfig& config, const std::string& key, TPropTreeNode* node) {
    const std::string top = key.empty() ? "tree" : key;
    bool created = !config.TryOpenKey(top, true);
    if (!created) config.PopKey();
    config.OpenKey(top, true);
    std::function<void(TPropTreeNode*)> walk = [&](TPropTreeNode* n) {
        for (auto& c : n->Children) {
            // Expanded nodes below a collapsed one are not recorded, as the walk stops here.
            if (!tree->IsExpanded(c.get())) continue;
            const std::string name = tree->GetText(c.get(), 0);
            config.PushKey();
            if (config.TryOpenKey(name, true)) config.PopKey();
            else created = true;
            config.OpenKey(name, true);
            walk(c.get());
            config.PopKey();
        }
    };
    walk(OrRoot(tree, node));
    config.CloseKey();
    if (created && !config.Modified()) {
        // A created key alone does not mark the store changed; a value written and removed does,
        // so that the new keys are saved.
        config.WriteBoolean("/.expanded", true);
        config.DeletePath("/.expanded");
    }
}

void VTLoadExpandedPaths(TqxVirtualStringTree* tree, TJSONConfig& config, const std::string& key, TPropTreeNode* node) {
    if (config.TryOpenKey(key.empty() ? "tree" : key, false)) {
        std::function<void(TPropTreeNode*)> walk = [&](TPropTreeNode* n) {
            std::vector<std::string> names;
            config.ReadSubKeyNames(names);
            for (const std::string& name : names) {
                TPropTreeNode* child = nullptr;
                if (!VTFindChildByText(tree, name, child, n)) continue;
                // Expanding first gives OnInitChildren the chance to make the children that the
                // nested names are matched against.
                tree->SetExpanded(child, true);
                config.PushKey();
                if (config.TryOpenKey(name, false)) walk(child);
                config.PopKey();
            }
        };
        walk(OrRoot(tree, node));
    }
    config.CloseKey();
}

// Compares addresses, not contents, and returns the first position or -1.
int IndexOfPointer(const void* p, const std::vector<void*>& list) {
    auto it = std::find(list.begin(), list.end(), p);
    return it == list.end() ? -1 : int(it - list.begin());
}

}  // namespace orvik
