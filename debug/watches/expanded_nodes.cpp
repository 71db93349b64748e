// The expanded-node memory of the variables windows.
#include "debug/watches/expanded_nodes.h"

#include <algorithm>

namespace orvik {

bool TExpandedNodeInfo::FindChild(const std::string& name, TExpandedNodeInfo*& info) const {
    for (const auto& c : Children)
        if (c->Name == name) {
            info = c.get();
            return true;
        }
    info = nullptr;
    return false;
}

// An entry that RemoveChild kept as collapsed is found here and revived with its children intact,
// so their expansion can be restored too.
TExpandedNodeInfo* TExpandedNodeInfo::GetOrAddChild(const std::string& name) {
    TExpandedNodeInfo* info = nullptr;
    if (!FindChild(name, info)) {
        Children.push_back(std::make_unique<TExpandedNodeInfo>(name, this));
        info = Children.back().get();
    }
    info->Collapsed = false;
    return info;
}

bool TExpandedNodeInfo::RemoveChild(TExpandedNodeInfo* info) {
    if (!info) return true;
    // Erasing this entry would destroy its whole subtree. With a and a.b expanded, collapsing a
    // keeps a marked collapsed with b below it, so expanding a again can bring b back.
    if (!info->Children.empty()) {
        info->Collapsed = true;
        return false;
    }
    // Erasing destroys the info, so the caller must also drop its pointer from Infos, as
    // NodeCollapsed does.
    auto it = std::find_if(Children.begin(), Children.end(), [info](const auto& c) { return c.get() == info; });
    if (it != Children.end()) Children.erase(it);
    return true;
}

TExpandedNodeInfo* TExpandedNodeInfoManager::FindInfo(void* node) {
    if (!node || Tree.IsRootNode(node)) return Root.get();
    // Nodes and Infos run in parallel, so the position found in one is the index into the other.
    auto it = std::find(Nodes.begin(), Nodes.end(), node);
    return it == Nodes.end() ? nullptr : Infos[size_t(it - Nodes.begin())];
}

void TExpandedNodeInfoManager::SetInfo(void* node, TExpandedNodeInfo* info) {
    if (!node || Tree.IsRootNode(node)) return;
    auto it = std::find(Nodes.begin(), Nodes.end(), node);
    if (it == Nodes.end()) {
        // Clearing a node without an entry does nothing, so NodeFreed also works for nodes that
        // were not expanded.
        if (!info) return;
        Nodes.push_back(node);
        Infos.push_back(info);
        return;
    }
    const size_t i = size_t(it - Nodes.begin());
    if (info) {
        Infos[i] = info;
    } else {
        Nodes.erase(Nodes.begin() + long(i));
        Infos.erase(Infos.begin() + long(i));
    }
}

void TExpandedNodeInfoManager::NodeExpanding(void* node) {
    if (!node || Tree.IsRootNode(node)) return;
    // For a top-level node this gives Root, so its name is stored directly below it.
    TExpandedNodeInfo* parentInfo = FindInfo(Tree.NodeParent(node));
    // A node whose parent is not remembered (expanded while its parent was collapsed) is not kept.
    if (!parentInfo) return;
    SetInfo(node, parentInfo->GetOrAddChild(Tree.NodeName(node)));
}

void TExpandedNodeInfoManager::NodeCollapsed(void* node) {
    if (!node || Tree.IsRootNode(node)) return;
    TExpandedNodeInfo* parentInfo = FindInfo(Tree.NodeParent(node));
    // When RemoveChild only marks the info collapsed, the node keeps its entry and its children
    // can still find their parent info. When the info was erased, SetInfo drops the stale pointer
    // without reading it.
    if (parentInfo && parentInfo->RemoveChild(FindInfo(node))) SetInfo(node, nullptr);
}

void TExpandedNodeInfoManager::RestoreExpanded(TExpandedNodeInfo* parentInfo, void* node) {
    TExpandedNodeInfo* p = parentInfo ? parentInfo : Root.get();
    // Below a collapsed parent nothing is expanded, although its remembered children are still
    // stored.
    if (p->Collapsed) return;
    TExpandedNodeInfo* info = nullptr;
    if (p->FindChild(Tree.NodeName(node), info) && !info->Collapsed) Tree.ExpandNode(node);
}

std::string TExpandedNodeInfoManager::GetNodePath(void* node) {
    std::string path;
    // Climbs from the node and puts each name in front: "c", then "b.c", then "a.b.c".
    for (void* n = node; n && !Tree.IsRootNode(n); n = Tree.NodeParent(n))
        path = path.empty() ? Tree.NodeName(n) : Tree.NodeName(n) + "." + path;
    return path;
}

void TExpandedNodeInfoManager::BeginRefresh() {
    // An empty tree leaves FocusedPath alone, so a second call before the refill does not lose the
    // focus.
    if (!Tree.HasNodes()) return;
    // The path has to be taken before ClearTree, while the focused node still exists. Clearing
    // Infos frees nothing: Root owns the entries and carries them over the refill.
    FocusedPath = GetNodePath(Tree.FocusedNode());
    Tree.ClearTree();
    Nodes.clear();
    Infos.clear();
}

void TExpandedNodeInfoManager::EndRefresh() { FocusPath(FocusedPath); }

namespace {

// The first node named Name in tree order among the descendants of Parent (none: the whole tree).
void* FindInOrder(IWatchTreeAccess& tree, void* parent, const std::string& name) {
    // Depth first: a child's descendants are searched before its next sibling, so a deeper match
    // can come before a shallower one.
    for (void* child : tree.NodeChildren(parent)) {
        if (tree.NodeName(child) == name) return child;
        if (void* found = FindInOrder(tree, child, name)) return found;
    }
    return nullptr;
}

}  // namespace

void TExpandedNodeInfoManager::FocusPath(const std::string& path) {
    if (path.empty()) return;
    void* node = nullptr;
    size_t start = 0;
    while (true) {
        const size_t dot = path.find('.', start);
        // For "a.b" the first pass takes "a" and moves start to 2; the second finds no dot, takes
        // "b" and ends the loop.
        const std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Each part below the one before: a name that is also a member elsewhere is not taken for it.
        node = FindInOrder(Tree, node, part);
        if (!node) return;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    Tree.FocusNode(node);
}

}  // namespace orvik
