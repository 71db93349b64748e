// The tree of the property editors and the code explorer: nodes that each carry a property record,
// shown in a Name and a Value column with grid lines, where the owner decides what is shown, what
// edits and what an edit writes. Its owner answers through the function members.
#pragma once

#include <QTreeView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/text/prop_data_rec.h"

namespace orvik {

class TPropTreeModel;
class IqxVTEditLink;

struct TPropTreeNode {
    TTVPropDataRec Data;
    TPropTreeNode* Parent = nullptr;
    std::vector<std::unique_ptr<TPropTreeNode>> Children;
    int Index() const;  // among its parent's children
};

class TqxVirtualStringTree : public QTreeView {
    Q_OBJECT
public:
    explicit TqxVirtualStringTree(QWidget* parent = nullptr);
    ~TqxVirtualStringTree() override;

    // ---- nodes ----
    TPropTreeNode* Root() const;
    TPropTreeNode* AddChild(TPropTreeNode* parent, const TTVPropDataRec& data);
    void DeleteNode(TPropTreeNode* node);
    void Clear();
    // Every node depth first (parents before their children).
    void ForEach(const std::function<void(TPropTreeNode*)>& visit) const;
    // Sorts every level by OnCompareNodes (ascending).
    void Sort();
    void SetExpanded(TPropTreeNode* node, bool expanded);
    bool IsExpanded(TPropTreeNode* node) const;
    // Repaints the node's row (or every row).
    void InvalidateNode(TPropTreeNode* node = nullptr);

    // ---- focus and editing ----
    TPropTreeNode* FocusedNode() const;
    int FocusedColumn() const;
    void SetFocusedNode(TPropTreeNode* node, int column = 0);
    void EditNode(TPropTreeNode* node, int column);
    // Ends an edit in progress keeping its value; CancelEditNode drops it.
    void EndEditNode();
    void CancelEditNode();
    bool IsEditing() const;
    // The open editor, nil when none.
    IqxVTEditLink* EditLink() const;
    TPropTreeNode* EditedNode() const;

    QModelIndex IndexOf(TPropTreeNode* node, int column = 0) const;
    TPropTreeNode* NodeOf(const QModelIndex& index) const;

    bool IsAlwaysShowEditor = false;
    bool IsAlwaysEndEditorOnDblEscape = false;
    bool IsEditOnEnter = true;
    bool IsGridExtOnEdit = false;
    // States the owners read: an edit has just ended, and whether it was cancelled; a value the
    // editor applied while it stayed open.
    bool EditJustEnded = false;
    bool EditCancelled = false;
    bool AppliedWhileEditing = false;

    // ---- what the owner answers ----
    std::function<std::string(TPropTreeNode* node, int column)> OnGetText;
    std::function<bool(TPropTreeNode* node, int column)> OnEditing;
    std::function<void(TPropTreeNode* node, int column, std::string text)> OnNewText;
    // The editor widget (it implements IqxVTEditLink); nil: no edit.
    std::function<QWidget*(TPropTreeNode* node, int column, QWidget* parent)> OnCreateEditor;
    std::function<bool(TPropTreeNode* node)> OnPaintBold;
    std::function<int(TPropTreeNode* a, TPropTreeNode* b)> OnCompareNodes;
    std::function<void(TPropTreeNode* node, int column)> OnFocusChanged;
    std::function<void()> OnEnter;
    std::function<void()> OnExit;
    std::function<void(TPropTreeNode* node)> OnExpanded;
    std::function<void(TPropTreeNode* node)> OnCollapsed;
    std::function<void(TPropTreeNode* node)> OnDblClick;

    // Applies Text to the edited node while its editor stays open.
    void ApplyWhileEditing(const std::string& text);

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    friend class TPropTreeModel;
    friend class TPropTreeDelegate;
    TPropTreeModel* FModel;
    QWidget* FEditor = nullptr;
    TPropTreeNode* FEditedNode = nullptr;
    int FEscapes = 0;
    bool FInEnter = false;
};

}  // namespace orvik
