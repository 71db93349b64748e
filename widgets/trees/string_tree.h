// The tree every outline, list and property grid of the program stands on: a QTreeView over a
// model of its own whose nodes know their row, carry a record the owner chooses (the property
// record of the property trees, or any payload), a check box, visible and enabled flags, an image,
// and children made on first expansion. It edits like a property grid (edit on Enter, editor
// always open, Escape ends the edit, grid lines while editing); the owner answers through the
// function members.
#pragma once

#include <QIcon>
#include <QTreeView>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/text/prop_data_rec.h"

class QMimeData;

namespace orvik {

class TPropTreeModel;
class IqxVTEditLink;

// A node's own record (the Part's node data): any type, one per node.
struct TVTNodePayload {
    virtual ~TVTNodePayload() = default;
};
template <class T>
struct TVTNodePayloadOf : TVTNodePayload {
    T Value{};
};

struct TPropTreeNode {
    TTVPropDataRec Data;  // the property trees' record
    TPropTreeNode* Parent = nullptr;
    std::vector<std::unique_ptr<TPropTreeNode>> Children;
    int Row = 0;  // among its parent's children, kept on insert and delete
    bool HasCheckBox = false;
    Qt::CheckState CheckState = Qt::Unchecked;
    bool Visible = true;
    bool Enabled = true;
    bool MultiLine = false;
    // Children are made by the tree's OnInitChildren on the first expansion.
    bool HasChildren = false;
    bool ChildrenInitialized = false;
    QIcon Image;
    std::unique_ptr<TVTNodePayload> Payload;

    int Index() const { return Row; }
    // The node's record of type T, made on first use.
    template <class T>
    T& GetData() {
        if (!Payload) Payload = std::make_unique<TVTNodePayloadOf<T>>();
        return static_cast<TVTNodePayloadOf<T>*>(Payload.get())->Value;
    }
    template <class T>
    const T* FindData() const {
        auto* p = dynamic_cast<const TVTNodePayloadOf<T>*>(Payload.get());
        return p ? &p->Value : nullptr;
    }

private:
    friend class TqxVirtualStringTree;
    friend class TPropTreeModel;
    int FCommitted = 0;  // children the view knows of (the rest arrive at the end of an update)
    bool FNew = false;   // made inside the running update
    // Has had children or was asked to expand. A leaf without it tells the view it never has
    // children, so that expanding everything keeps no state for each leaf.
    bool FMayHaveChildren = false;
};
using TVTNode = TPropTreeNode;

// Column options.
enum : unsigned {
    coAutoSize = 1,    // takes the width the others leave
    coMovable = 2,     // may be dragged to another place
    coAllowFocus = 4,  // may take the focus (and the editor)
};

// Where InsertNode and MoveTo place a node relative to the target.
enum class TVTNodeAttachMode { amNoWhere, amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast };

struct TVTColumn {
    std::string Text;
    int Width = 100;
    unsigned Options = coAllowFocus;
};

class TqxVirtualStringTree : public QTreeView {
    Q_OBJECT
public:
    explicit TqxVirtualStringTree(QWidget* parent = nullptr);
    ~TqxVirtualStringTree() override;

    // ---- columns and header ----
    // Starts with "Name" and "Value" (the property grids); no column at all shows one implicit column.
    void SetColumns(const std::vector<TVTColumn>& columns);
    const std::vector<TVTColumn>& Columns() const { return FColumns; }
    int ColumnCount() const { return FColumns.empty() ? 1 : int(FColumns.size()); }
    void SetColumnOptions(int column, unsigned options);
    void SetHeaderVisible(bool visible);
    bool HeaderVisible() const;
    void SetMultiSelect(bool multi);
    // Whole rows selected (the default) or single cells.
    void SetFullRowSelect(bool fullRow);

    // ---- nodes ----
    TPropTreeNode* Root() const;
    TPropTreeNode* AddChild(TPropTreeNode* parent, const TTVPropDataRec& data = TTVPropDataRec());
    // Adds a child whose record is T.
    template <class T>
    TPropTreeNode* AddChildData(TPropTreeNode* parent, T value) {
        TPropTreeNode* n = AddChild(parent);
        n->GetData<T>() = std::move(value);
        return n;
    }
    // A new node at Mode relative to Target (none: the root, where before and after become first
    // and last child). Outside an update.
    TPropTreeNode* InsertNode(TPropTreeNode* target, TVTNodeAttachMode mode);
    // Moves Node with its subtree to Mode relative to Target (the node comes back collapsed); nothing
    // when Target lies inside Node or for amNoWhere. Outside an update.
    void MoveTo(TPropTreeNode* node, TPropTreeNode* target, TVTNodeAttachMode mode);
    void DeleteNode(TPropTreeNode* node);
    void DeleteChildren(TPropTreeNode* node);
    void Clear();
    // Inside an update nodes are added without telling the view; EndUpdate tells it once.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return FUpdateCount > 0; }
    // Every node depth first (parents before their children).
    void ForEach(const std::function<void(TPropTreeNode*)>& visit) const;
    // Sorts every level by OnCompareNodes (ascending).
    void Sort();
    void SetExpanded(TPropTreeNode* node, bool expanded);
    bool IsExpanded(TPropTreeNode* node) const;
    // Repaints the node's row (or every row).
    void InvalidateNode(TPropTreeNode* node = nullptr);
    // The node's text in Column (OnGetText, else the record's name and value).
    std::string GetText(TPropTreeNode* node, int column) const;
    TPropTreeNode* NodeAt(const QPoint& viewportPos) const;
    std::vector<TPropTreeNode*> SelectedNodes() const;
    void SetSelected(TPropTreeNode* node, bool selected);
    bool IsSelected(TPropTreeNode* node) const;
    void ClearSelection();

    // ---- flags ----
    void SetCheckBox(TPropTreeNode* node, bool hasCheckBox);
    // Sets the state; with FireEvent OnChecked hears of it.
    void SetCheckState(TPropTreeNode* node, Qt::CheckState state, bool fireEvent = false);
    void SetNodeVisible(TPropTreeNode* node, bool visible);
    void SetNodeEnabled(TPropTreeNode* node, bool enabled);
    void SetHasChildren(TPropTreeNode* node, bool hasChildren);

    // ---- focus and editing ----
    TPropTreeNode* FocusedNode() const;
    int FocusedColumn() const;
    void SetFocusedNode(TPropTreeNode* node, int column = 0);
    // Makes the column the focused one, the focused node staying.
    void SetFocusedColumn(int column);
    void EditNode(TPropTreeNode* node, int column);
    // Ends an edit in progress keeping its value; CancelEditNode drops it.
    void EndEditNode();
    void CancelEditNode();
    bool IsEditing() const;
    // The open editor, nil when none.
    IqxVTEditLink* EditLink() const;
    IqxVTEditLink* qxEditLink() const { return EditLink(); }
    TPropTreeNode* EditedNode() const;
    int EditedColumn() const { return FEditedColumn; }
    QWidget* EditorWidget() const { return FEditor; }
    // Whether grid lines are drawn (the grid extensions, on while an editor is open with IsGridExtOnEdit).
    bool GridExtensions() const { return FGridExt; }

    QModelIndex IndexOf(TPropTreeNode* node, int column = 0) const;
    TPropTreeNode* NodeOf(const QModelIndex& index) const;

    bool IsAlwaysShowEditor = false;
    bool IsAlwaysEndEditorOnDblEscape = false;
    bool IsEditOnEnter = true;
    bool IsGridExtOnEdit = false;
    // Create the two-combo editor when OnCreateEditor supplies none.
    bool UseTwoCmbEditor = false;
    // Cells may be edited at all (the editable option).
    bool Editable = true;
    // In a two-column grid the name column edits too (else only the value column).
    bool NameColumnEditable = false;
    // Horizontal and vertical grid lines (the property grids' look).
    bool ShowGridLines = true;
    bool SelectOnClick = false;
    // Nodes may be dragged (the view's automatic drag).
    bool NodesDraggable = false;
    bool SelectOnClickFocus = false;
    // States the owners read: an edit has just ended, and whether it was cancelled; a value the
    // editor applied while it stayed open.
    bool EditJustEnded = false;
    bool EditEnded = false;
    bool EditCancelled = false;
    bool AppliedWhileEditing = false;

    // ---- what the owner answers ----
    std::function<std::string(TPropTreeNode* node, int column)> OnGetText;
    std::function<bool(TPropTreeNode* node, int column)> OnEditing;
    std::function<void(TPropTreeNode* node, int column, std::string text)> OnNewText;
    // The editor widget (it implements IqxVTEditLink); nil: the two-combo editor with
    // UseTwoCmbEditor, else no edit.
    std::function<QWidget*(TPropTreeNode* node, int column, QWidget* parent)> OnCreateEditor;
    std::function<bool(TPropTreeNode* node)> OnPaintBold;
    // A text colour of the owner's for the cell (invalid: the default).
    std::function<QColor(TPropTreeNode* node, int column)> OnPaintColor;
    std::function<int(TPropTreeNode* a, TPropTreeNode* b)> OnCompareNodes;
    std::function<void(TPropTreeNode* node, int column)> OnFocusChanged;
    std::function<void()> OnEnter;
    std::function<void()> OnExit;
    std::function<void(TPropTreeNode* node)> OnExpanded;
    std::function<void(TPropTreeNode* node)> OnCollapsed;
    std::function<void(TPropTreeNode* node)> OnDblClick;
    std::function<void(TPropTreeNode* node)> OnChecked;
    // Makes the children of a node marked HasChildren on its first expansion.
    std::function<void(TPropTreeNode* node)> OnInitChildren;
    // Hears of every node that goes (deleted with its parent, cleared), children before parents.
    std::function<void(TPropTreeNode* node)> OnFreeNode;
    // Drops: whether Data may be dropped onto Node (null: the empty space), and the drop itself.
    std::function<bool(TPropTreeNode* node, const QMimeData* data)> OnDragOver;
    std::function<void(TPropTreeNode* node, const QMimeData* data)> OnDragDrop;

    // Applies Text to the edited node while its editor stays open.
    void ApplyWhileEditing(const std::string& text);

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    friend class TPropTreeModel;
    friend class TPropTreeDelegate;
    friend class TqxTwoCmbEditLink;
    void StartEditOnFocused();
    void ApplyRowHidden(TPropTreeNode* node);
    void NotifyFree(TPropTreeNode* node);
    void PlaceNode(std::unique_ptr<TPropTreeNode> node, TPropTreeNode* target, TVTNodeAttachMode mode);
    void EditorOpened();
    void EditorClosed();
    TPropTreeModel* FModel;
    std::vector<TVTColumn> FColumns;
    QWidget* FEditor = nullptr;
    TPropTreeNode* FEditedNode = nullptr;
    int FEditedColumn = -1;
    int FEscapes = 0;
    int FEditGeneration = 0;
    int FUpdateCount = 0;
    std::vector<TPropTreeNode*> FPendingParents;
    std::vector<TPropTreeNode*> FBatchNodes;
    bool FGridExt = false;
    bool FInEnter = false;
    bool FSettingFocus = false;
};

}  // namespace orvik
