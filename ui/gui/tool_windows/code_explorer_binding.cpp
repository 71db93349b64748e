/*
 * Lets the documents work with the code explorer window through the ICodeExplorer interface. The
 * methods that need the window ask GetCodeExplorer for it on each call and do nothing, or return
 * null or an empty result, while there is none; the binding itself holds no state. Tree nodes
 * cross the interface as TExplorerNode pointers, which N and E turn into the tree's own node type
 * and back. InstallCodeExplorerBinding hands the single instance to the hook, and has to run
 * before the documents can reach the window through it.
 */
#include "ui/gui/tool_windows/code_explorer_binding.h"

#include "codemodel/files/parsed_file.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/frames/text_frame_registration.h"
#include "documents/hooks/code_explorer.h"
#include "ui/gui/tool_windows/code_explorer.h"
#include "widgets/trees/string_tree.h"

namespace orvik {

namespace {

// N and E relabel the same address and convert nothing, so a TExplorerNode pointer must have come
// from this tree and goes stale as soon as the tree deletes that node.
TPropTreeNode* N(TExplorerNode* n) { return reinterpret_cast<TPropTreeNode*>(n); }
TExplorerNode* E(TPropTreeNode* n) { return reinterpret_cast<TExplorerNode*>(n); }

class TCodeExplorerBinding : public ICodeExplorer {
public:
    IPtr<ILangsFile> ShownModel() override {
        IPtr<ILangsFile> file;
        if (TfrmCodeExplore* w = GetCodeExplorer()) w->GetShownLangFile(file);
        return file;
    }
    void Refresh(const IPtr<ILangsFile>& model) override {
        TfrmCodeExplore* w = GetCodeExplorer();
        if (!w || !model) return;
        // The tree shows the active document.
        TfmeChild* frame = ActiveTextFrame();
        // Stays null without an active text frame. The comparison below then fails, since model is
        // known to be non-null, and the tree is left as it is.
        IPtr<ILangsFile> active;
        if (frame) frame->GetCodeModel(active);
        if (active.get() != model.get()) return;
        w->Rebuild();
    }
    void MakeVisible() override {
        TfrmCodeExplore* w = GetCodeExplorer();
        if (!w) return;
        // A Qt widget appears on screen only if its ancestors are shown too, so the whole parent
        // chain is shown, not just the explorer.
        for (QWidget* p = w; p; p = p->parentWidget()) p->show();
        w->raise();
    }
    void SelectItem(int32_t itemId) override {
        if (TfrmCodeExplore* w = GetCodeExplorer()) w->FindNodeByItemIndex(itemId);
    }
    void SelectMarkup(int32_t itemId) override { SelectItem(itemId); }
    int TreeRebuiltEventId() override { return TfrmCodeExplore::RebuildEventId(); }

    TExplorerNode* FocusedNode() override {
        TfrmCodeExplore* w = GetCodeExplorer();
        return w ? E(w->Tree()->FocusedNode()) : nullptr;
    }
    void FocusNode(TExplorerNode* node) override {
        TfrmCodeExplore* w = GetCodeExplorer();
        if (!w) return;
        if (!node) {
            w->Tree()->SetFocusedNode(nullptr);
            return;
        }
        // Focus is dropped first when the node already has it, so the second call is a real change
        // from no node to this one.
        if (w->Tree()->FocusedNode() == N(node)) w->Tree()->SetFocusedNode(nullptr);
        w->Tree()->SetFocusedNode(N(node));
    }
    std::vector<TExplorerNode*> AllNodes() override {
        std::vector<TExplorerNode*> out;
        if (TfrmCodeExplore* w = GetCodeExplorer()) {
            TqxVirtualStringTree* tree = w->Tree();
            tree->ForEach([&](TPropTreeNode* n) {
                // The tree's root is a mere container and is left out, in line with NodeParent,
                // which reports it as null.
                if (n != tree->Root()) out.push_back(E(n));
            });
        }
        return out;
    }
    std::vector<TExplorerNode*> RootNodes() override {
        std::vector<TExplorerNode*> out;
        // The children are held by the tree's smart pointers; callers get plain pointers and must
        // not delete them.
        if (TfrmCodeExplore* w = GetCodeExplorer())
            for (auto& c : w->Tree()->Root()->Children) out.push_back(E(c.get()));
        return out;
    }
    TExplorerNode* NodeParent(TExplorerNode* node) override {
        TfrmCodeExplore* w = GetCodeExplorer();
        if (!w || !node) return nullptr;
        TPropTreeNode* p = N(node)->Parent;
        // A top-level node answers null, so a caller climbing the parents stops there and never
        // sees the container root.
        return p == w->Tree()->Root() ? nullptr : E(p);
    }
    int ChildCount(TExplorerNode* node) override { return node ? int(N(node)->Children.size()) : 0; }
    TExplorerNodeData* NodeData(TExplorerNode* node) override {
        TfrmCodeExplore* w = GetCodeExplorer();
        return w && node ? w->NodeData(N(node)) : nullptr;
    }
    TExplorerNode* AddRootNode() override {
        TfrmCodeExplore* w = GetCodeExplorer();
        return w ? E(w->Tree()->InsertNode(nullptr, TVTNodeAttachMode::amAddChildLast)) : nullptr;
    }
    void MoveToFirstChild(TExplorerNode* node, TExplorerNode* parent) override {
        TfrmCodeExplore* w = GetCodeExplorer();
        if (!w || !node) return;
        w->Tree()->MoveTo(N(node), parent ? N(parent) : nullptr, TVTNodeAttachMode::amAddChildFirst);
    }
    void DeleteNode(TExplorerNode* node) override {
        if (TfrmCodeExplore* w = GetCodeExplorer(); w && node) w->Tree()->DeleteNode(N(node));
    }
    void GotoFocusedItem() override {
        if (TfrmCodeExplore* w = GetCodeExplorer()) w->GotoFocusedItem();
    }
    void SetDocumentHooks(const TCodeExplorerHooks& hooks) override {
        if (TfrmCodeExplore* w = GetCodeExplorer()) w->SetDocumentHooks(hooks);
    }
    void ClearDocumentHooks(const void* owner) override {
        if (TfrmCodeExplore* w = GetCodeExplorer()) w->ClearDocumentHooks(owner);
    }
    void ClearExitHook(const void* owner) override {
        if (TfrmCodeExplore* w = GetCodeExplorer()) w->ClearExitHook(owner);
    }
    void ShowRuleCommands(bool show) override {
        if (TfrmCodeExplore* w = GetCodeExplorer()) w->ShowRuleCommands(show);
    }
};

}  // namespace

ICodeExplorer* CodeExplorerBinding() {
    // Built on the first call and kept until the program exits, so the pointer given to the hook
    // stays valid whether or not a window exists.
    static TCodeExplorerBinding binding;
    return &binding;
}

void InstallCodeExplorerBinding() { SetCodeExplorer(CodeExplorerBinding()); }

}  // namespace orvik
