// A code explorer double for the style-sheet frame's tests: the shown model's rule items under one
// group node per kind (parent index -(kind + 1)), a focused node, the document's hooks, and the
// tree-rebuilt event around every rebuild. The go-to-item action puts the active frame's caret on
// the focused item.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/store/file_items_intf.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/frames/text_frame_registration.h"
#include "documents/hooks/code_explorer.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/core/app_events.h"

namespace orvik::test {

// The double keeps its tree as owned nodes: Roots owns the top ones and each node owns its
// children, while Parent and Focused are plain pointers into that tree. Refresh rebuilds
// everything from the model's items, which ends the life of the node handles given out before, and
// Generation lets FocusNode notice it. Focus changes, caption edits and leaving the tree run the
// document's hooks, and the counters and flags record what the document asked for.
class TRuleExplorer : public ICodeExplorer {
public:
    struct TNode {
        TExplorerNodeData Data;
        std::string Name;
        TNode* Parent = nullptr;
        std::vector<std::unique_ptr<TNode>> Children;
    };

    TRuleExplorer() { EventId = AllocAppEventIds(1); }
    ~TRuleExplorer() override = default;

    IPtr<ILangsFile> Shown;
    int EventId = 0;
    TCodeExplorerHooks Hooks;
    bool RuleCommands = false;
    int Refreshes = 0, Gotos = 0, Exits = 0;
    std::vector<std::unique_ptr<TNode>> Roots;
    TNode* Focused = nullptr;

    // A handle is the address of a TNode under another type, so it must go back through N before
    // use. Null stays null both ways.
    static TNode* N(TExplorerNode* n) { return reinterpret_cast<TNode*>(n); }
    static TExplorerNode* E(TNode* n) { return reinterpret_cast<TExplorerNode*>(n); }

    // ---- ICodeExplorer ----
    IPtr<ILangsFile> ShownModel() override { return Shown; }
    void Refresh(const IPtr<ILangsFile>& model) override {
        ++Refreshes;
        // The notice goes out before anything is freed, so a listener can still read the old
        // nodes. The event's pointer argument carries a constant, not an address.
        FireAppEvent(EventId, reinterpret_cast<void*>(kExplorerRebuildStarted));
        // The focused node is remembered by value, because clearing Roots destroys it.
        std::string focusedName = Focused ? Focused->Name : std::string();
        const bool focusedGroup = Focused && Focused->Data.GroupMark;
        const int focusedKind = Focused ? Focused->Data.Kind : 0;
        Focused = nullptr;
        Roots.clear();
        // A FocusNode call still running further up the stack compares this number to learn that
        // its target is gone.
        ++Generation;
        Shown = model;
        IPtr<ILangsFileItems> items;
        if (model) model->GetItems(items);
        for (int32_t i = 0; items && i < items->Count(); ++i) {
            const TLangsVarInfRec* rec = items->GetItem(i);
            if (!rec || rec->ParentIndex > -2 || rec->ParentIndex < -5) continue;
            // Parent indexes -2 to -5 pass the filter and give kinds 1 to 4; -3, for example,
            // gives kind 2.
            const int kind = -rec->ParentIndex - 1;
            TNode* group = Group(kind, true);
            auto node = std::make_unique<TNode>();
            node->Data.ItemIndex = i;
            node->Name = rec->Name;
            node->Parent = group;
            group->Children.push_back(std::move(node));
        }
        // The focus stays on the node of the same name (silently, as a rebuild keeps it).
        for (TNode* n : All())
            if (!focusedName.empty() && n->Name == focusedName && n->Data.GroupMark == focusedGroup &&
                (!focusedGroup || n->Data.Kind == focusedKind)) {
                // The first match in tree order wins when names repeat. Without a match Focused
                // stays null.
                Focused = n;
                break;
            }
        FireAppEvent(EventId, reinterpret_cast<void*>(kExplorerRebuildFinished));
    }
    void MakeVisible() override {}
    void SelectItem(int32_t) override {}
    void SelectMarkup(int32_t) override {}
    int TreeRebuiltEventId() override { return EventId; }

    TExplorerNode* FocusedNode() override { return E(Focused); }
    void FocusNode(TExplorerNode* node) override {
        TNode* target = N(node);
        if (Hooks.FocusChanging) {
            // The hook may rebuild the tree: the target is found again by its name.
            const std::string name = target ? target->Name : std::string();
            const int generation = Generation;
            Hooks.FocusChanging();
            // With Generation unchanged the pointer still holds. After a rebuild only the name is
            // left to go by, and FindByName passes over group nodes.
            if (generation != Generation) target = FindByName(name);
        }
        Focused = target;
        bool doDefault = true;
        // Focused is already set, so the hook sees the new node as the focused one. By clearing
        // doDefault it keeps the caret from being moved.
        if (Hooks.ItemFocus) Hooks.ItemFocus(E(target), doDefault);
        if (doDefault && target) GotoFocusedItem();
    }
    std::vector<TExplorerNode*> AllNodes() override {
        std::vector<TExplorerNode*> out;
        for (TNode* n : All()) out.push_back(E(n));
        return out;
    }
    std::vector<TExplorerNode*> RootNodes() override {
        std::vector<TExplorerNode*> out;
        for (auto& r : Roots) out.push_back(E(r.get()));
        return out;
    }
    TExplorerNode* NodeParent(TExplorerNode* node) override { return node ? E(N(node)->Parent) : nullptr; }
    int ChildCount(TExplorerNode* node) override { return node ? int(N(node)->Children.size()) : 0; }
    TExplorerNodeData* NodeData(TExplorerNode* node) override { return node ? &N(node)->Data : nullptr; }
    TExplorerNode* AddRootNode() override {
        // Nodes live on the heap behind their owners, so handles stay good when this vector grows.
        Roots.push_back(std::make_unique<TNode>());
        return E(Roots.back().get());
    }
    void MoveToFirstChild(TExplorerNode* node, TExplorerNode* parent) override {
        // Ownership is taken out first, so the node keeps its own children through the move.
        // Parent may change only afterwards, since Detach reads the old one to find the list that
        // holds the node.
        std::unique_ptr<TNode> owned = Detach(N(node));
        owned->Parent = N(parent);
        N(parent)->Children.insert(N(parent)->Children.begin(), std::move(owned));
    }
    void DeleteNode(TExplorerNode* node) override {
        if (Focused == N(node)) Focused = nullptr;
        // The returned owner is dropped at once, which frees the node and its children.
        Detach(N(node));
    }
    void GotoFocusedItem() override {
        // Calls are counted even when the caret does not move, as with no frame or no item.
        ++Gotos;
        const TLangsVarInfRec* rec = Focused ? Item(Focused) : nullptr;
        TfmeChild* frame = ActiveTextFrame();
        if (rec && frame && rec->StartPos >= 0) frame->Editor()->SetCaretPos(rec->StartPos);
    }
    void SetDocumentHooks(const TCodeExplorerHooks& hooks) override { Hooks = hooks; }
    void ClearDocumentHooks(const void* owner) override {
        // Hooks that another owner has installed in the meantime stay in place.
        if (Hooks.Owner == owner) Hooks = TCodeExplorerHooks();
    }
    void ClearExitHook(const void* owner) override {
        // Owner and the other hooks remain, so the same owner can still clear them later.
        if (Hooks.Owner == owner) Hooks.Exit = nullptr;
    }
    void ShowRuleCommands(bool show) override { RuleCommands = show; }

    // ---- what a user does in the tree ----
    // A caption edit; false when the document refused it.
    bool EditCaption(TExplorerNode* node, const std::string& text) {
        if (Hooks.Editing && !Hooks.Editing(node)) return false;
        // The name changes before NewText runs, so the hook reads the new caption from the tree.
        // The node is not touched after the hook, which may rebuild the tree.
        N(node)->Name = text;
        if (Hooks.NewText) Hooks.NewText(node, text);
        return true;
    }
    void LeaveTree() {
        ++Exits;
        if (Hooks.Exit) Hooks.Exit();
    }

    // ---- test helpers ----
    std::vector<TNode*> All() const {
        std::vector<TNode*> out;
        for (auto& r : Roots) Collect(r.get(), out);
        return out;
    }
    TNode* FindByName(const std::string& name) const {
        for (TNode* n : All())
            if (!n->Data.GroupMark && n->Name == name) return n;
        return nullptr;
    }
    // A missing group gives null unless make is set. New groups go to the end, so a rebuild lists
    // them in the order in which the first item of each kind turns up.
    TNode* Group(int kind, bool make = false) {
        for (auto& r : Roots)
            if (r->Data.GroupMark && r->Data.Kind == kind) return r.get();
        if (!make) return nullptr;
        auto g = std::make_unique<TNode>();
        g->Data.GroupMark = true;
        g->Data.Kind = kind;
        g->Name = "group " + std::to_string(kind);
        Roots.push_back(std::move(g));
        return Roots.back().get();
    }
    const TLangsVarInfRec* Item(TNode* n) const {
        IPtr<ILangsFileItems> items;
        if (Shown) Shown->GetItems(items);
        // An index outside the shown model's items gives null, as does having no model.
        if (!items || !n || n->Data.ItemIndex < 0 || n->Data.ItemIndex >= items->Count()) return nullptr;
        return items->GetItem(n->Data.ItemIndex);
    }
    std::string FocusedName() const { return Focused ? Focused->Name : std::string(); }

private:
    // A parent comes before its children, depth first, and searches by name follow that order.
    static void Collect(TNode* n, std::vector<TNode*>& out) {
        out.push_back(n);
        for (auto& c : n->Children) Collect(c.get(), out);
    }
    // The node must stand in its parent's list, or in Roots when it has no parent.
    std::unique_ptr<TNode> Detach(TNode* n) {
        auto& list = n->Parent ? n->Parent->Children : Roots;
        auto it = std::find_if(list.begin(), list.end(), [n](const std::unique_ptr<TNode>& p) { return p.get() == n; });
        std::unique_ptr<TNode> owned = std::move(*it);
        // The owner has been moved out by now, so erasing removes an empty pointer and not the
        // node.
        list.erase(it);
        return owned;
    }
    int Generation = 0;
};

}  // namespace orvik::test
