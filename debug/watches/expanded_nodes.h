// Which nodes of a variables tree the user had expanded and which one had the focus, kept across
// every refill of the tree: a tree of expanded names (TExpandedNodeInfo) and, per tree node shown
// now, the name it stands for. The memory sees the tree only through ITreeAccess.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orvik {

// The tree as the memory sees it: nodes are opaque handles; none (null) is the root.
class IWatchTreeAccess {
public:
    virtual std::string NodeName(void* node) = 0;
    // The parent, none for a top-level node.
    virtual void* NodeParent(void* node) = 0;
    virtual bool IsRootNode(void* node) = 0;
    // Expands the node (its children are made on the first expansion).
    virtual void ExpandNode(void* node) = 0;
    // The children of Parent (none: the top level) as they are now, in order; nothing is fetched.
    virtual std::vector<void*> NodeChildren(void* parent) = 0;
    virtual void* FocusedNode() = 0;
    // Expands the node's parents, scrolls it into view and focuses it.
    virtual void FocusNode(void* node) = 0;
    virtual void ClearTree() = 0;
    virtual bool HasNodes() = 0;

protected:
    ~IWatchTreeAccess() = default;
};

class TExpandedNodeInfo {
public:
    explicit TExpandedNodeInfo(std::string name = std::string(), TExpandedNodeInfo* parent = nullptr)
        : Name(std::move(name)), Parent(parent) {}
    ~TExpandedNodeInfo() = default;
    TExpandedNodeInfo(const TExpandedNodeInfo&) = delete;
    TExpandedNodeInfo& operator=(const TExpandedNodeInfo&) = delete;

    std::vector<std::unique_ptr<TExpandedNodeInfo>> Children;
    // Collapsed, but kept because a descendant is still expanded.
    bool Collapsed = false;
    std::string Name;
    TExpandedNodeInfo* Parent = nullptr;

    // Exact comparison.
    bool FindChild(const std::string& name, TExpandedNodeInfo*& info) const;
    // The child of that name, made when missing; it is no longer collapsed.
    TExpandedNodeInfo* GetOrAddChild(const std::string& name);
    // True when Info went (or there was none); a child with expanded children of its own is only
    // marked collapsed (False).
    bool RemoveChild(TExpandedNodeInfo* info);
};

class TExpandedNodeInfoManager {
public:
    explicit TExpandedNodeInfoManager(IWatchTreeAccess& tree) : Tree(tree), Root(std::make_unique<TExpandedNodeInfo>()) {}

    // Remembers the focused node's path and empties the tree and the node lists.
    void BeginRefresh();
    // Focuses the remembered path again.
    void EndRefresh();
    void NodeExpanding(void* node);
    void NodeCollapsed(void* node);
    // Expands Node when ParentInfo (none: the top level) remembers it expanded.
    void RestoreExpanded(TExpandedNodeInfo* parentInfo, void* node);
    // The root's info for none or the root; the info of an expanded node; else none.
    TExpandedNodeInfo* FindInfo(void* node);
    void SetInfo(void* node, TExpandedNodeInfo* info);
    // A node that goes (freed): out of the lists.
    void NodeFreed(void* node) { SetInfo(node, nullptr); }
    // The names from the top level down to Node joined with ".".
    std::string GetNodePath(void* node);
    // Focuses the node the path names; a part that is not found leaves everything as it is.
    void FocusPath(const std::string& path);

    std::string FocusedPath;
    IWatchTreeAccess& Tree;
    std::unique_ptr<TExpandedNodeInfo> Root;
    // Tree node i is expanded with info i.
    std::vector<void*> Nodes;
    std::vector<TExpandedNodeInfo*> Infos;
};

}  // namespace orvik
