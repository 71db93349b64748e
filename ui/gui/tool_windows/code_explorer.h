// TfrmCodeExplore: the code explorer tool window. It shows the items of the active document's file
// model as a tree under the language's group headings, sorted by position or by name, keeps per
// file which nodes were open (in the model's layout, which the parsed-file cache stores), jumps to
// an item and selects its name, and adds or deletes style-sheet rules from its popup menu.
#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "foundation/core/base.h"

class QMenu;

namespace orvik {

class ILangsFile;
class ILangsFileItems;
class IFPIniFileUTF8;
class TAction;
class TActionList;
class TqxMenuItem;
class TqxVirtualStringTree;
struct TLangsVarInfRec;
struct TPropTreeNode;
struct TExplorerNodeData;
struct TCodeExplorerHooks;

// A group heading of a language: its caption and the index of the heading it sits under (-1: top).
struct TLangGroup {
    std::string Caption;
    int Parent = -1;
};

// What the explorer keeps per node.
struct TCodeExpNode {
    int Index = -1;     // the item index (an item node) or the group index (a group node)
    int NodeKind = 0;   // 1 = group heading, 2 = code item
    int Flags = 0;      // bit 1: listed from the library's root members
};

class TfrmCodeExplore : public QWidget {
    Q_OBJECT
public:
    explicit TfrmCodeExplore(QWidget* parent = nullptr);
    ~TfrmCodeExplore() override;

    // ---- options (section "frmCodeExplore") ----
    bool GotoOnSel = false;
    bool ShowAll = false;
    bool SortByName = false;
    // 1 and 2: "Show All"; 4: "Show Predefined".
    int Filter = 0;
    bool Building = false;
    // May veto the jump of a focus change (Allow false).
    std::function<void(TPropTreeNode* node, bool& allow)> FocusHook;

    // ---- the main window's operations ----
    void ClearExplorer(const IPtr<ILangsFile>& file);
    void ResetForFile(const IPtr<ILangsFile>& file);
    // Ends tree edits and stores the tree state of the shown model.
    void SaveTreeState();

    // ---- the document frames' operations ----
    void Rebuild();
    // The go-to-item action (double click, Enter).
    void GotoFocusedItem();
    void GetShownLangFile(IPtr<ILangsFile>& file) const;
    void SetShownItems(const IPtr<ILangsFileItems>& items);
    // The item record of an item node (null for groups and nodes without an item).
    TLangsVarInfRec* GetNodeItem(TPropTreeNode* node) const;
    TPropTreeNode* FindNodeByItemIndex(int index);
    TPropTreeNode* FindNodeByPosition(int position);
    bool TreeHasFocus() const;
    void SetShowAll(bool value);
    void SetShowPredef(bool value);
    void SetSortByName(bool value);
    void SetGotoOnSel(bool value) { GotoOnSel = value; }
    void SortTree();

    // ---- the tree's texts ----
    std::string NodeCaption(TPropTreeNode* node) const;
    // Shown grey after the caption: ": type", "Interface" or "Type".
    std::string NodeStaticText(TPropTreeNode* node) const;
    std::string NodeHint(TPropTreeNode* node) const;
    bool NodeBold(TPropTreeNode* node) const;
    // A node's id: the item index of an item node, -(group index) - 2 of a group node, -1 for none.
    int NodeId(TPropTreeNode* node) const;
    const std::vector<int>& ExpandedIds() const { return FExpandedIds; }
    const std::vector<TLangGroup>& Groups() const { return FGroups; }

    // ---- popup commands ----
    void CopyClick();
    void InsertClick();
    void NewClick();
    void DeleteClick();
    void OpenLinkedFileClick();
    void ExpandAll();
    void CollapseAll();
    // Fills the popup for the focused node (as before it shows).
    void PreparePopup();

    // ---- settings (read at event 10, written at event 13) ----
    void LoadSettings(IFPIniFileUTF8* ini);
    void SaveSettings(IFPIniFileUTF8* ini);

    // ---- the documents' hooks ----
    void SetDocumentHooks(const TCodeExplorerHooks& hooks);
    void ClearDocumentHooks(const void* owner);
    void ClearExitHook(const void* owner);
    void ShowRuleCommands(bool show);
    TExplorerNodeData* NodeData(TPropTreeNode* node) const;
    // The tree fires it with 1 before and 2 after each rebuild.
    static int RebuildEventId();

    TqxVirtualStringTree* Tree() const { return tv1; }
    QMenu* ExplorerMenu = nullptr;
    TqxMenuItem* mnuCopy = nullptr;
    TqxMenuItem* mnuInsert = nullptr;
    TqxMenuItem* mnuGotoOnSel = nullptr;
    TqxMenuItem* mnuSeparator = nullptr;
    TqxMenuItem* mnuNew = nullptr;
    TqxMenuItem* mnuDelete = nullptr;
    TqxMenuItem* mnuShowAll = nullptr;
    TqxMenuItem* mnuShowPredef = nullptr;
    TqxMenuItem* mnuSortByName = nullptr;
    TAction* actExpandAll = nullptr;
    TAction* actCollapseAll = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct THooks;
    void SaveState();
    bool AcceptItem(ILangsFileItems* items, const TLangsVarInfRec& item) const;
    TPropTreeNode* EnsureGroupNode(int group, int depth = 0);
    TPropTreeNode* EnsureItemNode(ILangsFileItems* items, int index, int depth = 0);
    void AddRootMembers(ILangsFileItems* items);
    void FocusChanged(TPropTreeNode* node);
    void MarkNeedParse();
    void MarkCssChanged();
    std::string FocusedText() const;

    TqxVirtualStringTree* tv1 = nullptr;
    TActionList* actlCodeExplorer = nullptr;
    IPtr<ILangsFile> FShownFile;
    IPtr<ILangsFileItems> FShownItems;
    // The file whose explorer state is held.
    IPtr<ILangsFile> FStateFile;
    std::vector<int> FExpandedIds;
    std::vector<TLangGroup> FGroups;
    std::vector<TPropTreeNode*> FItemNodes;   // by item index
    std::vector<TPropTreeNode*> FGroupNodes;  // by group index
    std::vector<int> FScopeOwners;            // a scope instance's function, by item index
    TPropTreeNode* FoundNode = nullptr;
    bool FSilentFocus = false;
    THooks* FHooks = nullptr;
};

// The one explorer of the program (none before the main window made it).
TfrmCodeExplore* GetCodeExplorer();

// The group headings of a language's options: the captions of its item categories at the top
// level, else its built-in heading items with their parents.
class TCustomLangOpts;
void GetLangGroups(TCustomLangOpts* opts, std::vector<TLangGroup>& groups);

// True while the program shuts down or a project is being opened.
bool IsProgramBusy();

}  // namespace orvik
