// Free routines on any of the program's trees: select a node, delete one keeping a sensible
// selection, expand or collapse a subtree, set check states, find a child by its text, and keep
// which nodes are expanded in a JSON settings store. A null node stands for the tree's root.
#pragma once

#include <QtCore/qnamespace.h>

#include <string>
#include <vector>

namespace orvik {

class TJSONConfig;
class TqxVirtualStringTree;
struct TPropTreeNode;

// Clears the selection, selects Node (null: deselects the focused node) and focuses it and Column
// (-1: the focused column stays). Nothing for the root.
void VTSelectNode(TqxVirtualStringTree* tree, TPropTreeNode* node, int column = -1);
// The node at X, Y (viewport coordinates): none clears the focus (and deselects); found with
// SelectIt and not focused yet: selected and focused.
void VTSelectNodeAt(TqxVirtualStringTree* tree, int x, int y, bool selectIt);
// Deletes Node, then focuses and selects its next sibling, else its previous, else its parent.
void VTDeleteNodeSelectNeighbour(TqxVirtualStringTree* tree, TPropTreeNode* node, bool reindex = true);
// Mode 1 expands, 2 collapses every child of Node (Recursive: all the way down), in one update.
// After a collapse the focus and the selection are cleared.
void VTSetChildrenExpanded(TqxVirtualStringTree* tree, int mode, TPropTreeNode* node, bool recursive);
// Every visible, enabled descendant of Node (only its children with FirstLevelOnly) gets State,
// without check events.
void VTSetCheckStateAll(TqxVirtualStringTree* tree, TPropTreeNode* node, Qt::CheckState state, bool firstLevelOnly);
// The first direct child of Parent whose column-0 text is Text (case-sensitive).
bool VTFindChildByText(TqxVirtualStringTree* tree, const std::string& text, TPropTreeNode*& found,
                       TPropTreeNode* parent);
// The expanded nodes under Key (empty: "tree") as nested keys named after their texts.
void VTSaveExpandedPaths(TqxVirtualStringTree* tree, TJSONConfig& config, const std::string& key,
                         TPropTreeNode* node = nullptr);
void VTLoadExpandedPaths(TqxVirtualStringTree* tree, TJSONConfig& config, const std::string& key,
                         TPropTreeNode* node = nullptr);
// The index of P in List, or -1.
int IndexOfPointer(const void* p, const std::vector<void*>& list);

}  // namespace orvik
