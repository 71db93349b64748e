// The code explorer as the documents see it: the tool window that shows the items of one file
// model as a tree. Its subsystem installs it at start-up; unset, nothing is refreshed, shown or
// selected.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/base.h"

namespace orvik {

class ILangsFile;
// A node of the explorer's tree (the explorer's own type; the documents only hand it back).
class TExplorerNode;

// What a node carries: the index of its item among the shown model's items (-1 for none), and for
// a group node its mark and the kind of the items under it.
struct TExplorerNodeData {
    int32_t ItemIndex = -1;
    bool GroupMark = false;
    int Kind = 0;
};

// The handlers a document installs on the explorer's tree while it is active (Owner tells whose
// they are). Unset members: the explorer does as usual.
struct TCodeExplorerHooks {
    const void* Owner = nullptr;
    // Before the focus moves to another node.
    std::function<void()> FocusChanging;
    // May Node's caption be edited.
    std::function<bool(TExplorerNode* node)> Editing;
    // Node's caption was edited to Text.
    std::function<void(TExplorerNode* node, const std::string& text)> NewText;
    // The tree lost the focus.
    std::function<void()> Exit;
    // A node (none: null) was focused; DoDefault false keeps the explorer from its own handling.
    std::function<void(TExplorerNode* node, bool& doDefault)> ItemFocus;
};

class ICodeExplorer {
public:
    virtual ~ICodeExplorer() = default;
    // The file model the tree shows; none when it shows nothing.
    virtual IPtr<ILangsFile> ShownModel() = 0;
    // Rebuilds the tree from Model's items.
    virtual void Refresh(const IPtr<ILangsFile>& model) = 0;
    virtual void MakeVisible() = 0;
    // Selects the node of an item id: of the code items, or of the markup items (HTML and CSS).
    virtual void SelectItem(int32_t itemId) = 0;
    virtual void SelectMarkup(int32_t itemId) = 0;
    // The run-time application event the tree fires around a rebuild (data 1 when it starts, 2
    // when it has finished).
    virtual int TreeRebuiltEventId() = 0;

    // ---- the tree's nodes (the least explorer has none) ----
    virtual TExplorerNode* FocusedNode() { return nullptr; }
    // Focuses and selects Node (the item-focus handling runs); null clears the focus.
    virtual void FocusNode(TExplorerNode* node) {}
    // Every node, in tree order; the root level's nodes.
    virtual std::vector<TExplorerNode*> AllNodes() { return {}; }
    virtual std::vector<TExplorerNode*> RootNodes() { return {}; }
    virtual TExplorerNode* NodeParent(TExplorerNode* node) { return nullptr; }
    virtual int ChildCount(TExplorerNode* node) { return 0; }
    virtual TExplorerNodeData* NodeData(TExplorerNode* node) { return nullptr; }
    // A new node at the end of the root level.
    virtual TExplorerNode* AddRootNode() { return nullptr; }
    // Node moves to the first child place of Parent.
    virtual void MoveToFirstChild(TExplorerNode* node, TExplorerNode* parent) {}
    virtual void DeleteNode(TExplorerNode* node) {}
    // The go-to-item action (the tree's double click): the caret goes to the focused node's item.
    virtual void GotoFocusedItem() {}
    // The document's handlers; ClearDocumentHooks drops them when they are Owner's, ClearExitHook
    // gives the tree its own exit handling back.
    virtual void SetDocumentHooks(const TCodeExplorerHooks& hooks) {}
    virtual void ClearDocumentHooks(const void* owner) {}
    virtual void ClearExitHook(const void* owner) {}
    // The style-sheet rule commands ("New", "Delete" and the separator before them).
    virtual void ShowRuleCommands(bool show) {}
};

inline constexpr intptr_t kExplorerRebuildStarted = 1;
inline constexpr intptr_t kExplorerRebuildFinished = 2;

// The installed explorer (not owned); null when none.
void SetCodeExplorer(ICodeExplorer* explorer);
ICodeExplorer* CodeExplorer();

}  // namespace orvik
