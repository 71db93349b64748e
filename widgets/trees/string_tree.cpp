/*
 * Shows a tree of TPropTreeNode objects in a QTreeView and edits their cells in place. The model
 * hands out indexes that point straight at the nodes; the view changes the nodes and announces the
 * changes through the model; the delegate opens editors and writes their text back, mostly through
 * the owner's callbacks. Between BeginUpdate and EndUpdate, nodes added with AddChild stay unknown
 * to the view: FNew marks them, and FCommitted counts the children already announced. Editing
 * state (FEditor, FEditedNode, FEditedColumn) is set in the delegate's createEditor and cleared in
 * closeEditor, so the various ways to end an edit meet there.
 */
#include "widgets/trees/string_tree.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <set>

#include "widgets/core/qt_text.h"
#include "widgets/trees/two_combo_editor.h"

namespace orvik {

// Adapts the node tree to Qt. An index carries its node as internal pointer and the node's Row as
// row, so Row must equal the node's position in its parent's Children whenever the view can ask.
// Root itself has no index: the invalid index stands for it.
class TPropTreeModel : public QAbstractItemModel {
public:
    explicit TPropTreeModel(TqxVirtualStringTree* tree) : QAbstractItemModel(tree), FTree(tree) {}

    TPropTreeNode Root;

    TPropTreeNode* NodeOf(const QModelIndex& index) const {
        return index.isValid() ? static_cast<TPropTreeNode*>(index.internalPointer()) : const_cast<TPropTreeNode*>(&Root);
    }
    QModelIndex IndexOf(TPropTreeNode* node, int column) const {
        if (!node || node == &Root) return {};
        return createIndex(node->Row, column, node);
    }
    // How many children the view may be told of. If a node has 3 committed children and a batch
    // adds 2, Children holds 5 but the answer stays 3 until EndUpdate announces rows 3 and 4. A
    // node that is itself new answers with its full count, as it is announced together with its
    // children.
    static int Known(const TPropTreeNode* n) { return n->FNew ? int(n->Children.size()) : n->FCommitted; }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        TPropTreeNode* p = NodeOf(parent);
        if (row < 0 || row >= Known(p) || column < 0 || column >= FTree->ColumnCount()) return {};
        return createIndex(row, column, p->Children[size_t(row)].get());
    }
    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid()) return {};
        TPropTreeNode* n = NodeOf(child);
        return IndexOf(n->Parent, 0);
    }
    int rowCount(const QModelIndex& parent) const override {
        // Children hang on column 0 alone, as Qt's views expect; the other cells of a row report
        // none.
        if (parent.isValid() && parent.column() != 0) return 0;
        return Known(NodeOf(parent));
    }
    bool hasChildren(const QModelIndex& parent) const override {
        if (parent.isValid() && parent.column() != 0) return false;
        TPropTreeNode* n = NodeOf(parent);
        // A node whose children are still to be created reports them in advance, so that it gets
        // an expander and can trigger their creation.
        return Known(n) > 0 || (n->HasChildren && !n->ChildrenInitialized);
    }
    bool canFetchMore(const QModelIndex& parent) const override {
        TPropTreeNode* n = NodeOf(parent);
        return parent.isValid() && n->HasChildren && !n->ChildrenInitialized;
    }
    void fetchMore(const QModelIndex& parent) override {
        TPropTreeNode* n = NodeOf(parent);
        if (!parent.isValid() || n->ChildrenInitialized) return;
        // Marked before the callback runs, so a query made while OnInitChildren adds nodes does
        // not start a second fetch.
        n->ChildrenInitialized = true;
        if (FTree->OnInitChildren) FTree->OnInitChildren(n);
    }
    int columnCount(const QModelIndex&) const override { return FTree->ColumnCount(); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        TPropTreeNode* n = NodeOf(index);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return ToQString(FTree->GetText(n, index.column()));
        case Qt::FontRole:
            if (FTree->OnPaintBold && FTree->OnPaintBold(n)) {
                QFont f = FTree->font();
                f.setBold(true);
                return f;
            }
            return {};
        case Qt::ForegroundRole:
            if (FTree->OnPaintColor) {
                const QColor c = FTree->OnPaintColor(n, index.column());
                // An invalid colour from the callback means the view's default text colour.
                if (c.isValid()) return c;
            }
            return {};
        case Qt::CheckStateRole:
            if (index.column() == 0 && n->HasCheckBox) return int(n->CheckState);
            return {};
        case Qt::DecorationRole:
            if (index.column() == 0 && !n->Image.isNull()) return n->Image;
            return {};
        default: return {};
        }
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        // Only check marks come in this way; edited text takes the delegate's setModelData. The
        // last argument makes OnChecked fire, as this is the path of a user's click.
        if (role != Qt::CheckStateRole || !index.isValid()) return false;
        FTree->SetCheckState(NodeOf(index), Qt::CheckState(value.toInt()), true);
        return true;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section < int(FTree->Columns().size()))
            return ToQString(FTree->Columns()[size_t(section)].Text);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::ItemIsDropEnabled;
        TPropTreeNode* n = NodeOf(index);
        Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
        if (n->Enabled) f |= Qt::ItemIsEnabled;
        if (FTree->NodesDraggable) f |= Qt::ItemIsDragEnabled;
        if (index.column() == 0 && n->HasCheckBox) f |= Qt::ItemIsUserCheckable;
        // Qt does not expand an item that carries this flag. It is therefore withheld as soon as a
        // node has children, promises them, once had one, or was asked to expand.
        if (index.column() == 0 && n->Children.empty() && !n->HasChildren && !n->FMayHaveChildren)
            f |= Qt::ItemNeverHasChildren;
        // With exactly two columns the first is taken as a name and is editable only if
        // NameColumnEditable is set; with another number of columns every column is editable.
        if (FTree->Editable && (FTree->Columns().size() != 2 || index.column() == 1 || FTree->NameColumnEditable))
            f |= Qt::ItemIsEditable;
        return f;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }

    // Runs a change of any size between the reset signals, then marks all nodes as known,
    // including those of an open batch. EndUpdate then finds nothing left to insert for them. A
    // reset makes the view drop its expansion, selection and current cell, so a caller that wants
    // them back must save them, as Sort does.
    void Reset(const std::function<void()>& change) {
        beginResetModel();
        change();
        Commit(&Root);
        endResetModel();
    }
    static void Commit(TPropTreeNode* n) {
        n->FCommitted = int(n->Children.size());
        n->FNew = false;
        for (auto& c : n->Children) Commit(c.get());
    }
    void BeginInsert(TPropTreeNode* parent, int first, int last) { beginInsertRows(IndexOf(parent, 0), first, last); }
    void EndInsert() { endInsertRows(); }
    void RowChanged(TPropTreeNode* node) {
        emit dataChanged(IndexOf(node, 0), IndexOf(node, FTree->ColumnCount() - 1));
    }
    void BeginRemove(TPropTreeNode* parent, int first, int last) { beginRemoveRows(IndexOf(parent, 0), first, last); }
    void EndRemove() { endRemoveRows(); }
    void ColumnsChanged(const std::function<void()>& change) { Reset(change); }

private:
    TqxVirtualStringTree* FTree;
};

// Opens the cell editors and carries text between them and the nodes. FLastApplied holds the text
// a combo editor has already applied during the current edit; it is mutable because Qt's
// createEditor is const.
class TPropTreeDelegate : public QStyledItemDelegate {
public:
    explicit TPropTreeDelegate(TqxVirtualStringTree* tree) : QStyledItemDelegate(tree), FTree(tree) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        TPropTreeNode* node = FTree->NodeOf(index);
        // The owner's OnEditing can refuse a cell. After it, OnCreateEditor has the first say on
        // the editor, then the two-combo editor if it is switched on; with neither, a null result
        // means no edit starts.
        if (!node || !FTree->Editable || (FTree->OnEditing && !FTree->OnEditing(node, index.column()))) return nullptr;
        QWidget* editor = FTree->OnCreateEditor ? FTree->OnCreateEditor(node, index.column(), parent) : nullptr;
        if (!editor && FTree->UseTwoCmbEditor) {
            TTwoCmbEditInfo info;
            info.CommitOnEnter = true;
            auto* link = new TqxTwoCmbEditLink(info, std::string(), true, false, parent);
            link->PrepareEdit(FTree, node, index.column());
            editor = link->Editor();
        }
        if (!editor) return nullptr;
        editor->setAutoFillBackground(true);
        // The tree learns of the editor here, since Qt creates editors by several routes (keys,
        // clicks, edit). The end flags and FLastApplied are cleared so that nothing of the
        // previous edit leaks into this one.
        FTree->FEditor = editor;
        FTree->FEditedNode = node;
        FTree->FEditedColumn = index.column();
        FTree->FEscapes = 0;
        FTree->EditJustEnded = false;
        FTree->EditEnded = false;
        FTree->EditCancelled = false;
        FLastApplied.reset();
        if (auto* combo = dynamic_cast<TqxVTTwoCmbEditor*>(editor)) {
            // An OnApply that the editor already has is kept. Otherwise the text is remembered
            // before it is applied, which lets setModelData recognise it later.
            if (!combo->OnApply)
                combo->OnApply = [this](const std::string& text) {
                    FLastApplied = std::make_unique<std::string>(text);
                    FTree->ApplyWhileEditing(text);
                };
        }
        FTree->EditorOpened();
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* link = dynamic_cast<IqxVTEditLink*>(editor)) {
            auto* combo = dynamic_cast<TqxVTTwoCmbEditor*>(editor);
            // A cell's own link keeps its opening value while live updates change the cell.
            if (combo && combo->Link() && combo->EditorDataSet()) return;
            // Editors that do not implement IqxVTEditLink never get here and must load their own
            // value.
            link->SetEditorText(index.data(Qt::EditRole).toString().toStdString());
            if (combo && combo->Link()) {
                combo->OpeningValueSet();
                combo->ValueBox()->lineEdit()->selectAll();
            }
        }
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        auto* link = dynamic_cast<IqxVTEditLink*>(editor);
        TPropTreeNode* node = FTree->NodeOf(index);
        if (!link || !node) return;
        // An editor with its own link writes its value through that link, so the generic path
        // below is skipped.
        if (auto* combo = dynamic_cast<TqxVTTwoCmbEditor*>(editor); combo && combo->Link()) {
            combo->Link()->EndEdit();
            return;
        }
        // If "abc" was applied live and the editor closes with "abc", nothing is written; if it
        // closes with "abcd", that text goes to OnNewText. Without that callback, columns 0 and 1
        // go to the node's name and value, and text of further columns is dropped.
        const std::string text = link->EditorText();
        // What the editor applied already is not written a second time.
        if (FLastApplied && *FLastApplied == text) return;
        if (FTree->OnNewText) FTree->OnNewText(node, index.column(), text);
        else if (index.column() == 0) node->Data.Name = text;
        else if (index.column() == 1) node->Data.Value = text;
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // At least 30 pixels wide (within the client area), 2 pixels above the cell.
        QRect r = option.rect;
        if (r.left() < 0) r.setLeft(0);
        const int client = FTree->viewport()->width();
        // A narrow cell grows away from the side its text is aligned to. A right-aligned cell from
        // 100 to 119 becomes 90 to 119; a left-aligned one becomes 100 to 129. The cut at the
        // client edge comes afterwards, so close to that edge the editor may end up narrower than
        // 30.
        if (r.width() < 30) {
            const bool rightAligned = (option.displayAlignment & Qt::AlignRight) != 0;
            if (rightAligned) r.setLeft(std::max(0, r.right() + 1 - 30));
            else r.setWidth(30);
        }
        if (r.right() >= client) r.setRight(client - 1);
        r.setTop(r.top() - 2);
        editor->setGeometry(r);
        (void)index;
    }
    bool eventFilter(QObject* object, QEvent* event) override {
        // The two-combo editor leads its own keys (it posts to the tree what it lets go).
        if (auto* combo = dynamic_cast<TqxVTTwoCmbEditor*>(object); combo && combo->Link() &&
            (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride))
            return false;
        // For the other editors the base class turns Enter, Tab and Escape into commit and close.
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TqxVirtualStringTree* FTree;
    mutable std::unique_ptr<std::string> FLastApplied;
};

TqxVirtualStringTree::TqxVirtualStringTree(QWidget* parent) : QTreeView(parent), FModel(new TPropTreeModel(this)) {
    FColumns = {{"Name", 130, coAllowFocus}, {"Value", 100, coAutoSize | coAllowFocus}};
    setModel(FModel);
    setItemDelegate(new TPropTreeDelegate(this));
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::DoubleClicked);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setUniformRowHeights(true);
    header()->setStretchLastSection(true);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        // Children promised by HasChildren are created now, before OnExpanded is told, so the
        // owner's handler finds them in place.
        if (FModel->canFetchMore(i)) FModel->fetchMore(i);
        if (OnExpanded) OnExpanded(NodeOf(i));
        // A user's expansion (not one made to show a node that is being focused).
        if (IsAlwaysShowEditor && !FEditor && !FSettingFocus && hasFocus() && NodeOf(i)) {
            SetFocusedNode(NodeOf(i), FocusedColumn());
            StartEditOnFocused();
        }
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        if (OnCollapsed) OnCollapsed(NodeOf(i));
        if (IsAlwaysShowEditor && !FEditor && !FSettingFocus && hasFocus() && NodeOf(i)) {
            SetFocusedNode(NodeOf(i), FocusedColumn());
            StartEditOnFocused();
        }
    });
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
        if (OnDblClick) OnDblClick(NodeOf(i));
    });
    // Entering and leaving count for the tree with its open editor.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
        // Moving the focus between the tree and its editor leaves both values true and reports
        // nothing. A null widget, as when the application loses focus, counts as outside.
        const bool was = inside(old), is = inside(now);
        if (was == is) return;
        if (is) {
            if (OnEnter) OnEnter();
        } else if (OnExit) {
            OnExit();
        }
    });
}

TqxVirtualStringTree::~TqxVirtualStringTree() {
    // Both callbacks are dropped first, so focus changes during the rest of the teardown no longer
    // call the owner.
    OnExit = nullptr;
    OnEnter = nullptr;
}

// ---- columns ----

void TqxVirtualStringTree::SetColumns(const std::vector<TVTColumn>& columns) {
    // The column count is part of the model's shape, so the columns are swapped inside a model
    // reset. Expansion, selection and the current cell are lost by it; the widths and resize modes
    // are set afterwards, when the header knows the new sections.
    FModel->ColumnsChanged([&] { FColumns = columns; });
    for (int i = 0; i < int(FColumns.size()); ++i) {
        const TVTColumn& c = FColumns[size_t(i)];
        setColumnWidth(i, c.Width);
        header()->setSectionResizeMode(i, (c.Options & coAutoSize) ? QHeaderView::Stretch : QHeaderView::Interactive);
    }
    header()->setStretchLastSection(FColumns.empty());
    header()->setSectionsMovable(std::any_of(FColumns.begin(), FColumns.end(),
                                             [](const TVTColumn& c) { return (c.Options & coMovable) != 0; }));
}

void TqxVirtualStringTree::SetColumnOptions(int column, unsigned options) {
    if (column < 0 || column >= int(FColumns.size())) return;
    FColumns[size_t(column)].Options = options;
    header()->setSectionResizeMode(column, (options & coAutoSize) ? QHeaderView::Stretch : QHeaderView::Interactive);
}

void TqxVirtualStringTree::SetHeaderVisible(bool visible) { setHeaderHidden(!visible); }

bool TqxVirtualStringTree::HeaderVisible() const { return !isHeaderHidden(); }

void TqxVirtualStringTree::SetMultiSelect(bool multi) {
    setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void TqxVirtualStringTree::SetFullRowSelect(bool fullRow) {
    setSelectionBehavior(fullRow ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

// ---- nodes ----

TPropTreeNode* TqxVirtualStringTree::Root() const { return &FModel->Root; }

// Appends a copy of data as the last child; a null parent means the top level. Outside a batch the
// row is announced at once. Inside one the node is only recorded, and its parent is queued if the
// view already knows that parent. A parent that is new itself is not queued, because its own
// insertion brings its children along.
TPropTreeNode* TqxVirtualStringTree::AddChild(TPropTreeNode* parent, const TTVPropDataRec& data) {
    if (!parent) parent = Root();
    auto node = std::make_unique<TPropTreeNode>();
    node->Data = data;
    node->Parent = parent;
    TPropTreeNode* raw = node.get();
    const int row = int(parent->Children.size());
    raw->Row = row;
    parent->FMayHaveChildren = true;
    if (FUpdateCount > 0) {
        raw->FNew = true;
        FBatchNodes.push_back(raw);
        parent->Children.push_back(std::move(node));
        if (!parent->FNew && std::find(FPendingParents.begin(), FPendingParents.end(), parent) == FPendingParents.end())
            FPendingParents.push_back(parent);
        return raw;
    }
    FModel->BeginInsert(parent, row, row);
    parent->Children.push_back(std::move(node));
    // Rows must be countable when endInsertRows runs, as the view may ask for them at once; so the
    // count is raised before EndInsert.
    parent->FCommitted = int(parent->Children.size());
    FModel->EndInsert();
    // A node that gets a child directly counts as filled, otherwise its expansion would still call
    // OnInitChildren.
    if (parent != Root() && parent->HasChildren) parent->ChildrenInitialized = true;
    return raw;
}

// Calls nest: only the outermost pair switches painting off and on, and the batch is announced at
// the last EndUpdate. An EndUpdate without a matching BeginUpdate does nothing.
void TqxVirtualStringTree::BeginUpdate() {
    if (FUpdateCount++ == 0) setUpdatesEnabled(false);
}

void TqxVirtualStringTree::EndUpdate() {
    if (FUpdateCount == 0 || --FUpdateCount > 0) return;
    // New nodes get their counts before any row is announced, so the view finds complete subtrees
    // when it looks into them.
    for (TPropTreeNode* n : FBatchNodes) {
        n->FCommitted = int(n->Children.size());
    }
    std::vector<TPropTreeNode*> parents;
    parents.swap(FPendingParents);
    for (TPropTreeNode* p : parents) {
        // With 3 known children and 5 present, rows 3 to 4 are announced in one step. If the added
        // children were deleted again, or a model reset has already committed them, last is below
        // first and the parent is skipped.
        const int first = p->FCommitted, last = int(p->Children.size()) - 1;
        if (last < first) continue;
        FModel->BeginInsert(p, first, last);
        p->FCommitted = last + 1;
        FModel->EndInsert();
    }
    // Must come before the pass over hidden rows, because ApplyRowHidden ignores nodes still
    // marked as new.
    for (TPropTreeNode* n : FBatchNodes) n->FNew = false;
    FBatchNodes.clear();
    // Hidden rows among the new ones.
    for (TPropTreeNode* p : parents)
        for (auto& c : p->Children)
            if (!c->Visible) ApplyRowHidden(c.get());
    setUpdatesEnabled(true);
}

// Tells the owner of a whole subtree, children before their parent. Callers run it before they
// remove anything, so the handler still sees the nodes with their data and links.
void TqxVirtualStringTree::NotifyFree(TPropTreeNode* node) {
    if (!OnFreeNode) return;
    for (auto& c : node->Children) NotifyFree(c.get());
    OnFreeNode(node);
}

// Takes ownership of the node and puts it next to or under target, announcing it at once. Without
// a target it lands at the top level: before turns into first, and after or nowhere into last,
// because the root has no siblings. With a real target, amNoWhere falls to the default and appends
// a child.
void TqxVirtualStringTree::PlaceNode(std::unique_ptr<TPropTreeNode> node, TPropTreeNode* target,
                                     TVTNodeAttachMode mode) {
    if (!target) {
        target = Root();
        if (mode == TVTNodeAttachMode::amInsertBefore) mode = TVTNodeAttachMode::amAddChildFirst;
        if (mode == TVTNodeAttachMode::amInsertAfter || mode == TVTNodeAttachMode::amNoWhere)
            mode = TVTNodeAttachMode::amAddChildLast;
    }
    TPropTreeNode* parent = target;
    int row = 0;
    switch (mode) {
    case TVTNodeAttachMode::amInsertBefore: parent = target->Parent, row = target->Row; break;
    case TVTNodeAttachMode::amInsertAfter: parent = target->Parent, row = target->Row + 1; break;
    case TVTNodeAttachMode::amAddChildFirst: row = 0; break;
    default: row = int(target->Children.size()); break;
    }
    node->Parent = parent;
    parent->FMayHaveChildren = true;
    FModel->BeginInsert(parent, row, row);
    parent->Children.insert(parent->Children.begin() + row, std::move(node));
    // The insertion shifts the siblings behind it, and their indexes are built from Row; they are
    // renumbered before EndInsert lets the view ask again.
    for (size_t i = size_t(row); i < parent->Children.size(); ++i) parent->Children[i]->Row = int(i);
    parent->FCommitted = int(parent->Children.size());
    FModel->EndInsert();
    if (parent != Root() && parent->HasChildren) parent->ChildrenInitialized = true;
}

// Adds an empty node for the caller to fill; the tree owns it. Passing the root is the same as
// passing no target.
TPropTreeNode* TqxVirtualStringTree::InsertNode(TPropTreeNode* target, TVTNodeAttachMode mode) {
    if (target == Root()) target = nullptr;
    auto node = std::make_unique<TPropTreeNode>();
    TPropTreeNode* raw = node.get();
    PlaceNode(std::move(node), target, mode);
    return raw;
}

// Takes the node out and places it again, keeping the object and its subtree, so OnFreeNode is not
// called. To the view this is a removal and an insertion, so the node's expansion and selection
// are not carried over.
void TqxVirtualStringTree::MoveTo(TPropTreeNode* node, TPropTreeNode* target, TVTNodeAttachMode mode) {
    if (!node || node == Root() || !node->Parent || mode == TVTNodeAttachMode::amNoWhere) return;
    if (target == Root()) target = nullptr;
    // Climbs from the target to the root: a node cannot be moved onto itself or into its own
    // subtree, which would cut that subtree off from the tree.
    for (TPropTreeNode* p = target; p; p = p->Parent)
        if (p == node) return;
    if (FEditedNode) CancelEditNode();
    TPropTreeNode* parent = node->Parent;
    const int row = node->Row;
    FModel->BeginRemove(parent, row, row);
    std::unique_ptr<TPropTreeNode> taken = std::move(parent->Children[size_t(row)]);
    parent->Children.erase(parent->Children.begin() + row);
    for (size_t i = size_t(row); i < parent->Children.size(); ++i) parent->Children[i]->Row = int(i);
    --parent->FCommitted;
    FModel->EndRemove();
    // The target's Row is read only now, after the renumbering. Moving B behind D in A, B, C, D
    // first leaves D at row 2, so B goes in at row 3 and the order is A, C, D, B.
    PlaceNode(std::move(taken), target, mode);
}

// Frees the node with its subtree, so pointers to them end here. The owner is told first, then an
// edit in the subtree is cancelled while its node still exists. The root cannot be deleted.
void TqxVirtualStringTree::DeleteNode(TPropTreeNode* node) {
    if (!node || node == Root() || !node->Parent) return;
    NotifyFree(node);
    if (FEditedNode) {
        for (TPropTreeNode* p = FEditedNode; p; p = p->Parent)
            if (p == node) {
                CancelEditNode();
                break;
            }
    }
    const int row = node->Row;
    TPropTreeNode* parent = node->Parent;
    const bool known = row < TPropTreeModel::Known(parent);
    if (FUpdateCount > 0) {
        // A node the view has not seen yet goes quietly; pending batches are dropped with it.
        FBatchNodes.erase(std::remove_if(FBatchNodes.begin(), FBatchNodes.end(),
                                         [node](TPropTreeNode* n) {
                                             // Batch entries below the deleted node go too, since
                                             // they are freed along with it.
                                             for (TPropTreeNode* p = n; p; p = p->Parent)
                                                 if (p == node) return true;
                                             return false;
                                         }),
                          FBatchNodes.end());
        FPendingParents.erase(std::remove(FPendingParents.begin(), FPendingParents.end(), node), FPendingParents.end());
    }
    // Only rows the view has seen are announced as removed. The second test is needed because
    // Known counts all children of a new parent, although the view has seen none of them.
    if (known && !parent->FNew) FModel->BeginRemove(parent, row, row);
    parent->Children.erase(parent->Children.begin() + row);
    for (size_t i = size_t(row); i < parent->Children.size(); ++i) parent->Children[i]->Row = int(i);
    if (known && !parent->FNew) {
        --parent->FCommitted;
        FModel->EndRemove();
    }
}

// Deletes from the back, so no remaining sibling has to be renumbered. A null node means the top
// level.
void TqxVirtualStringTree::DeleteChildren(TPropTreeNode* node) {
    if (!node) node = Root();
    while (!node->Children.empty()) DeleteNode(node->Children.back().get());
}

void TqxVirtualStringTree::Clear() {
    CancelEditNode();
    for (auto& c : Root()->Children) NotifyFree(c.get());
    // The batch lists hold plain pointers to nodes about to be freed, so they are emptied before
    // the reset destroys them. The update count is untouched: a batch in progress goes on with an
    // empty tree.
    FPendingParents.clear();
    FBatchNodes.clear();
    FModel->Reset([this] { Root()->Children.clear(); });
}

// Visits a node before its children and leaves out the root. The visitor must not add, remove or
// reorder nodes among the siblings being walked, as that invalidates the running loop.
void TqxVirtualStringTree::ForEach(const std::function<void(TPropTreeNode*)>& visit) const {
    std::function<void(TPropTreeNode*)> walk = [&](TPropTreeNode* n) {
        for (auto& c : n->Children) {
            visit(c.get());
            walk(c.get());
        }
    };
    walk(Root());
}

// Sorts each level by OnCompareNodes; without it nothing happens. The model reset wipes the view's
// state, so expanded, selected and focused nodes are remembered by pointer. These stay valid
// because sorting moves only the owning pointers, not the nodes.
void TqxVirtualStringTree::Sort() {
    if (!OnCompareNodes) return;
    std::set<TPropTreeNode*> open;
    ForEach([&](TPropTreeNode* n) {
        if (IsExpanded(n)) open.insert(n);
    });
    std::vector<TPropTreeNode*> selected = SelectedNodes();
    TPropTreeNode* focused = FocusedNode();
    const int column = FocusedColumn();
    FModel->Reset([this] {
        std::function<void(TPropTreeNode*)> sortLevel = [&](TPropTreeNode* n) {
            // A negative result puts the first node in front. Nodes that compare equal keep their
            // present order, so sorting by one key and then by another keeps the first as a
            // tie-breaker.
            std::stable_sort(n->Children.begin(), n->Children.end(),
                             [this](const auto& a, const auto& b) { return OnCompareNodes(a.get(), b.get()) < 0; });
            for (size_t i = 0; i < n->Children.size(); ++i) n->Children[i]->Row = int(i);
            for (auto& c : n->Children) sortLevel(c.get());
        };
        sortLevel(Root());
    });
    // Row hiding belongs to the view and is lost in the reset, so it is set again from Visible.
    ForEach([&](TPropTreeNode* n) {
        if (!n->Visible) ApplyRowHidden(n);
    });
    for (TPropTreeNode* n : open) setExpanded(IndexOf(n), true);
    for (TPropTreeNode* n : selected) SetSelected(n, true);
    // NoUpdate moves the focus without touching the selection just restored.
    if (focused) selectionModel()->setCurrentIndex(IndexOf(focused, column), QItemSelectionModel::NoUpdate);
}

void TqxVirtualStringTree::SetExpanded(TPropTreeNode* node, bool expanded) {
    if (!node || node == Root()) return;
    // A leaf asked to expand keeps that for the children it may get.
    if (expanded) node->FMayHaveChildren = true;
    const QModelIndex i = IndexOf(node);
    // The children are created before the view expands the node, so it opens with its rows
    // present.
    if (expanded && FModel->canFetchMore(i)) FModel->fetchMore(i);
    setExpanded(i, expanded);
}

bool TqxVirtualStringTree::IsExpanded(TPropTreeNode* node) const {
    return node && node != Root() && isExpanded(IndexOf(node));
}

void TqxVirtualStringTree::InvalidateNode(TPropTreeNode* node) {
    if (node && node != Root())
        FModel->RowChanged(node);
    else
        viewport()->update();
}

std::string TqxVirtualStringTree::GetText(TPropTreeNode* node, int column) const {
    if (!node) return std::string();
    if (OnGetText) return OnGetText(node, column);
    return column == 0 ? node->Data.Name : column == 1 ? node->Data.Value : std::string();
}

TPropTreeNode* TqxVirtualStringTree::NodeAt(const QPoint& viewportPos) const {
    return NodeOf(indexAt(viewportPos));
}

// Lists a node once even if several of its cells are selected: name and value of one row give one
// entry. With row selection, column 0 stands for the row and the other cells are skipped early.
std::vector<TPropTreeNode*> TqxVirtualStringTree::SelectedNodes() const {
    std::vector<TPropTreeNode*> out;
    if (!selectionModel()) return out;
    for (const QModelIndex& i : selectionModel()->selectedIndexes()) {
        if (i.column() != 0 && selectionBehavior() == QAbstractItemView::SelectRows) continue;
        TPropTreeNode* n = NodeOf(i);
        if (n && std::find(out.begin(), out.end(), n) == out.end()) out.push_back(n);
    }
    return out;
}

// Selects or deselects the full row whatever the selection behaviour is, and leaves the other rows
// alone. IsSelected looks at column 0 only, so a lone selected value cell does not count there.
void TqxVirtualStringTree::SetSelected(TPropTreeNode* node, bool selected) {
    if (!node || node == Root()) return;
    selectionModel()->select(IndexOf(node, 0), (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                                   QItemSelectionModel::Rows);
}

bool TqxVirtualStringTree::IsSelected(TPropTreeNode* node) const {
    return node && node != Root() && selectionModel()->isSelected(IndexOf(node, 0));
}

void TqxVirtualStringTree::ClearSelection() { selectionModel()->clearSelection(); }

// ---- flags ----

void TqxVirtualStringTree::SetCheckBox(TPropTreeNode* node, bool hasCheckBox) {
    if (!node || node->HasCheckBox == hasCheckBox) return;
    node->HasCheckBox = hasCheckBox;
    InvalidateNode(node);
}

void TqxVirtualStringTree::SetCheckState(TPropTreeNode* node, Qt::CheckState state, bool fireEvent) {
    // Setting the present state again is no change and does not fire OnChecked, which also ends a
    // handler that sets the same state back.
    if (!node || node == Root() || node->CheckState == state) return;
    node->CheckState = state;
    // A node of an open batch has no row in the view yet, so there is nothing to repaint.
    if (!FUpdateCount && !node->FNew) InvalidateNode(node);
    if (fireEvent && OnChecked) OnChecked(node);
}

void TqxVirtualStringTree::ApplyRowHidden(TPropTreeNode* node) {
    // A row the view does not know cannot be hidden yet. Visible keeps the wish, and EndUpdate
    // applies it to the children it announces.
    if (node->FNew || node->Row >= TPropTreeModel::Known(node->Parent)) return;
    setRowHidden(node->Row, IndexOf(node->Parent, 0), !node->Visible);
}

void TqxVirtualStringTree::SetNodeVisible(TPropTreeNode* node, bool visible) {
    if (!node || node == Root()) return;
    node->Visible = visible;
    ApplyRowHidden(node);
}

void TqxVirtualStringTree::SetNodeEnabled(TPropTreeNode* node, bool enabled) {
    if (!node || node == Root()) return;
    node->Enabled = enabled;
    InvalidateNode(node);
}

// Promises or withdraws children without creating any. Clearing ChildrenInitialized makes the next
// expansion of a promising node call OnInitChildren, even if it ran before.
void TqxVirtualStringTree::SetHasChildren(TPropTreeNode* node, bool hasChildren) {
    if (!node || node == Root()) return;
    node->HasChildren = hasChildren;
    node->ChildrenInitialized = false;
    InvalidateNode(node);
}

// ---- focus and editing ----

TPropTreeNode* TqxVirtualStringTree::FocusedNode() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? NodeOf(i) : nullptr;
}

int TqxVirtualStringTree::FocusedColumn() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : 0;
}

// Makes the cell current, selects it alone and scrolls to it; a null node or the root clears the
// current cell but leaves the selection.
void TqxVirtualStringTree::SetFocusedNode(TPropTreeNode* node, int column) {
    if (!node || node == Root()) {
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
        return;
    }
    const QModelIndex i = IndexOf(node, column);
    const bool was = FSettingFocus;
    // scrollTo expands closed ancestors, and the expanded handler would take that for a user's
    // action and open an editor on the ancestor. The old value is restored, not just false, so
    // nested calls keep the guard.
    FSettingFocus = true;
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    scrollTo(i);
    FSettingFocus = was;
}

void TqxVirtualStringTree::SetFocusedColumn(int column) {
    TPropTreeNode* n = FocusedNode();
    if (!n || column < 0 || column >= ColumnCount()) return;
    selectionModel()->setCurrentIndex(IndexOf(n, column), QItemSelectionModel::ClearAndSelect);
}

void TqxVirtualStringTree::EditNode(TPropTreeNode* node, int column) {
    if (!node || node == Root()) return;
    const QModelIndex i = IndexOf(node, column);
    const bool was = FSettingFocus;
    FSettingFocus = true;
    if (currentIndex() != i) selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    // An editor that is already open is left alone; it has to be ended first for a new one to
    // start.
    if (!FEditor) edit(i);
    FSettingFocus = was;
}

void TqxVirtualStringTree::StartEditOnFocused() {
    // Asks for the focus of the tree itself, so an editor is not opened while the user works in
    // another widget.
    if (FEditor || !hasFocus()) return;
    if (TPropTreeNode* n = FocusedNode()) EditNode(n, FocusedColumn());
}

void TqxVirtualStringTree::EndEditNode() {
    if (!FEditor) return;
    QWidget* editor = FEditor;
    // The commit comes first, since setModelData reads the text from the editor that closeEditor
    // then gives up.
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TqxVirtualStringTree::CancelEditNode() {
    if (!FEditor) return;
    // A linked combo editor is told of the cancel first. The revert hint below makes closeEditor
    // record the edit as cancelled.
    if (auto* combo = dynamic_cast<TqxVTTwoCmbEditor*>(FEditor); combo && combo->Link()) combo->Link()->CancelEdit();
    closeEditor(FEditor, QAbstractItemDelegate::RevertModelCache);
}

bool TqxVirtualStringTree::IsEditing() const { return FEditor != nullptr; }

IqxVTEditLink* TqxVirtualStringTree::EditLink() const { return dynamic_cast<IqxVTEditLink*>(FEditor); }

TPropTreeNode* TqxVirtualStringTree::EditedNode() const { return FEditor ? FEditedNode : nullptr; }

QModelIndex TqxVirtualStringTree::IndexOf(TPropTreeNode* node, int column) const {
    return FModel->IndexOf(node, column);
}

// Gives null for an invalid index, unlike the model's own NodeOf, which gives the root.
TPropTreeNode* TqxVirtualStringTree::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? FModel->NodeOf(index) : nullptr;
}

// Passes an intermediate value to the owner while the editor stays open. AppliedWhileEditing is
// true just during the call, so the handler can tell it from a final value. Without OnNewText the
// value goes nowhere.
void TqxVirtualStringTree::ApplyWhileEditing(const std::string& text) {
    if (!FEditedNode || !OnNewText) return;
    AppliedWhileEditing = true;
    OnNewText(FEditedNode, FEditedColumn < 0 ? 1 : FEditedColumn, text);
    AppliedWhileEditing = false;
}

void TqxVirtualStringTree::EditorOpened() {
    // Lets the delayed start in currentChanged notice that an editor was opened after it was
    // scheduled.
    ++FEditGeneration;
    if (IsGridExtOnEdit) FGridExt = true;
}

void TqxVirtualStringTree::EditorClosed() {
    if (FGridExt) {
        FGridExt = false;
        viewport()->update();
    }
}

void TqxVirtualStringTree::focusInEvent(QFocusEvent* e) { QTreeView::focusInEvent(e); }

void TqxVirtualStringTree::focusOutEvent(QFocusEvent* e) { QTreeView::focusOutEvent(e); }

void TqxVirtualStringTree::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (IsEditOnEnter && enter && !FEditor) {
        if (TPropTreeNode* n = FocusedNode()) {
            // In the two-column layout Enter on the name opens the value: with column 0 focused
            // the editor still appears in column 1, unless names are editable.
            EditNode(n, FColumns.size() == 2 && !NameColumnEditable ? 1 : FocusedColumn());
            return;
        }
    }
    // Escape that reaches the tree during an edit ends it through EndEditNode, so the text is
    // committed, not reverted.
    if (IsAlwaysEndEditorOnDblEscape && e->key() == Qt::Key_Escape && FEditor) {
        EndEditNode();
        return;
    }
    QTreeView::keyPressEvent(e);
}

void TqxVirtualStringTree::mouseReleaseEvent(QMouseEvent* e) {
    QTreeView::mouseReleaseEvent(e);
    if (e->button() != Qt::LeftButton) return;
    // Runs after the base class has moved the current cell to the clicked one, so the editor opens
    // there.
    if (IsAlwaysShowEditor && !FEditor) StartEditOnFocused();
    if (SelectOnClick) {
        TPropTreeNode* n = NodeAt(e->position().toPoint());
        // A click on empty space drops both the selection and the current cell.
        if (!n) {
            ClearSelection();
            selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
        } else if (n != FocusedNode()) {
            SetFocusedNode(n, FocusedColumn());
        }
        (void)SelectOnClickFocus;
    }
}

void TqxVirtualStringTree::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (OnFocusChanged && current.isValid()) OnFocusChanged(NodeOf(current), current.column());
    if (IsAlwaysShowEditor && current.isValid() && hasFocus() && !FEditor) {
        // After the view has settled its own state for the change.
        const int generation = FEditGeneration;
        // If the generation was 4 when scheduled and an editor has opened since, it is 5 now and
        // the timer does nothing. Otherwise an editor the user has just closed would open again.
        QTimer::singleShot(0, this, [this, generation] {
            // Not when an editor came and went meanwhile.
            if (generation == FEditGeneration) StartEditOnFocused();
        });
    }
}

void TqxVirtualStringTree::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // The state is cleared before the base class runs, because for a hint such as EditNextItem it
    // opens the next editor at once. That goes through createEditor, and clearing afterwards would
    // wipe the new editor's state.
    if (editor == FEditor) {
        EditJustEnded = true;
        EditEnded = true;
        EditCancelled = hint == QAbstractItemDelegate::RevertModelCache;
        FEditor = nullptr;
        FEditedNode = nullptr;
        FEditedColumn = -1;
        EditorClosed();
    }
    QTreeView::closeEditor(editor, hint);
}

void TqxVirtualStringTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QTreeView::drawRow(painter, option, index);
    // FGridExt brings the grid in for the length of an edit, even when ShowGridLines is off.
    if (!ShowGridLines && !FGridExt) return;
    // Grid lines under each row and between the columns.
    painter->save();
    painter->setPen(palette().color(QPalette::Midlight));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    for (int c = 1; c < ColumnCount(); ++c) {
        // The line takes the last pixel of the column before: if column 1 starts at 130, it is
        // drawn at 129.
        const int x = columnViewportPosition(c);
        painter->drawLine(QPoint(x - 1, option.rect.top()), QPoint(x - 1, option.rect.bottom()));
    }
    painter->restore();
}

void TqxVirtualStringTree::dragEnterEvent(QDragEnterEvent* e) {
    // The drag is let in wherever it enters, so that move events follow; dragMoveEvent then
    // decides node by node.
    if (OnDragOver || OnDragDrop) e->acceptProposedAction();
    else QTreeView::dragEnterEvent(e);
}

void TqxVirtualStringTree::dragMoveEvent(QDragMoveEvent* e) {
    if (!OnDragOver && !OnDragDrop) return QTreeView::dragMoveEvent(e);
    TPropTreeNode* n = NodeAt(e->position().toPoint());
    // Without OnDragOver each place is accepted, including empty space, where the node is null.
    if (!OnDragOver || OnDragOver(n, e->mimeData())) e->acceptProposedAction();
    else e->ignore();
}

void TqxVirtualStringTree::dropEvent(QDropEvent* e) {
    if (!OnDragDrop) return QTreeView::dropEvent(e);
    TPropTreeNode* n = NodeAt(e->position().toPoint());
    // The node under the mouse is asked about once more at the drop itself, and a refusal keeps
    // OnDragDrop from running.
    if (OnDragOver && !OnDragOver(n, e->mimeData())) return e->ignore();
    OnDragDrop(n, e->mimeData());
    e->acceptProposedAction();
}

}  // namespace orvik
