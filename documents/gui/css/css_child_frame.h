// The style-sheet document frame: the text frame's source page ("Code") and a "Design" page on
// which the CSS designer works on the same editor. In the design view the code explorer lists the
// sheet's rules and chooses the one the designer edits; the frame keeps the explorer, the caret,
// the property tree and the preview in step.
#pragma once

#include "documents/gui/frames/text_frame.h"

#include <QPointer>

#include <string>

class QTabWidget;
class QMenu;
class QAction;
class QObject;

namespace orvik {

class TCssDesignFrame;
class TExplorerNode;
class TqxVirtualStringTree;
struct TLangsVarInfRec;

class TfmeCssChild : public TfmeChild {
public:
    static const TChildFrameClass& CssFrameClass();
    const TChildFrameClass& FrameClass() const override { return CssFrameClass(); }
    TfmeCssChild();

    QWidget* GetWidget() override;
    QTabWidget* Pages() const { return pc1; }
    TCssDesignFrame* Designer() const { return fmeDesign; }
    TqxVirtualStringTree* PropTree() const { return FPropTree; }
    bool InDesignView() { return GetViewMode() == 0; }

    // ---- overrides ----
    bool GetModified() override;
    void DoLoadFromFile(const std::string& fileName, const std::string& encoding,
                        const IPtr<IInterface>& data) override;
    void ShowContextHelp() override;
    void Initialize() override;
    void Activated() override;
    void FinishInit() override;
    void Deactivated() override;
    void DoClose(TCloseAction& action) override;
    bool IsKeywordAtCaret() override;
    void Undo() override;
    void Redo() override;
    bool FillItemInfo(TLangsItemInfo& itemInfo, TPoint& pos, bool force, bool posIsLogical) override;
    bool PrepareItemInfo(TLangsItemInfo& itemInfo, bool atCaret) override;
    // 1002 switches between the pages; others go to the text frame's.
    intptr_t FrameMessage(int command, intptr_t param) override;

    // ---- the design view ----
    // The re-parse request: the check parses the text, the explorer rebuilds its tree, then the
    // rule at the caret is selected.
    void SetCssChanged(bool value);
    void SelectRuleAtCaret();
    // Focuses the explorer's node of the rule named Name; True when there is one.
    bool SelectRuleNode(const std::string& name);
    void UpdatePreview(bool textChanged);
    // Marks in the preview the element the selector matches; the wait for a busy page is bounded.
    void SyncPreviewSelection();
    void ReparseNow();

    // ---- handlers ----
    void pc1Change();
    void tabDesignResize();
    void mnuOpenClick();
    // The explorer's item-focus hook: the rule the design view edits.
    void SelectRule(TExplorerNode* node, bool& doDefault);
    // The explorer's caption edit of a rule's node.
    void RenameRule(TExplorerNode* node, const std::string& text);

    // ---- state ----
    bool CssChanged = false;
    bool UndoRedoDone = false;
    TPoint RuleStartXY{0, 0}, RuleEndXY{0, 0};
    uint32_t SavedStateFlags = 0;
    bool PendingChange = false;
    // How often the preview page was refreshed and the document re-parsed at once (tests read them).
    int PreviewRefreshes = 0;
    int ImmediateParses = 0;
    // The bound of the wait for a busy preview page (ms).
    int PreviewBusyLimitMs = 3000;

    // The popup of the designer's file list with its "Open" item.
    QMenu* popWBFiles = nullptr;
    QAction* mnuOpen = nullptr;

protected:
    ~TfmeCssChild() override;

private:
    void DesignChange();
    void DesignStatusChange(bool force);
    void DesignEnter();
    void SelectorChange();
    void InstallExplorerHooks();
    void RuleTreeRebuilt(void* data);
    void RequestDefinitionsCheck();
    TLangsVarInfRec* NodeItem(TExplorerNode* node);
    bool ExplorerShowsThis();
    bool CaretInsideRule(const TPoint& caret) const;

    QPointer<QWidget> FContainer;
    QTabWidget* pc1 = nullptr;
    QWidget* tabDesign = nullptr;
    QWidget* FCodePanel = nullptr;
    TCssDesignFrame* fmeDesign = nullptr;
    TqxVirtualStringTree* FPropTree = nullptr;
    QObject* FEditorEvents = nullptr;
    bool FSwitching = false;
    bool FChangeQueued = false;
    bool FChangeHadFocus = false;
    bool FRebuiltRegistered = false;
    int FRebuiltEvent = 0;
    int FLastCaretX = -1, FLastCaretY = -1;
};

// The frame that was activated last (main thread); null when none.
TfmeCssChild* ActiveCssFrame();
void SetActiveCssFrame(TfmeCssChild* frame);

}  // namespace orvik
