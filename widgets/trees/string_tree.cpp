#include "widgets/controls/prop_tree.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <algorithm>
#include <set>

#include "widgets/controls/two_combo_editor.h"

namespace orvik {

int TPropTreeNode::Index() const {
    if (!Parent) return 0;
    for (size_t i = 0; i < Parent->Children.size(); ++i)
        if (Parent->Children[i].get() == this) return int(i);
    return 0;
}

class TPropTreeModel : public QAbstractItemModel {
public:
    explicit TPropTreeModel(TqxVirtualStringTree* tree) : QAbstractItemModel(tree), FTree(tree) {}

    TPropTreeNode Root;

    TPropTreeNode* NodeOf(const QModelIndex& index) const {
        return index.isValid() ? static_cast<TPropTreeNode*>(index.internalPointer()) : const_cast<TPropTreeNode*>(&Root);
    }
    QModelIndex IndexOf(TPropTreeNode* node, int column) const {
        if (!node || node == &Root) return {};
        return createIndex(node->Index(), column, node);
    }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        TPropTreeNode* p = NodeOf(parent);
        if (row < 0 || row >= int(p->Children.size()) || column < 0 || column > 1) return {};
        return createIndex(row, column, p->Children[size_t(row)].get());
    }
    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid()) return {};
        TPropTreeNode* n = NodeOf(child);
        return IndexOf(n->Parent, 0);
    }
    int rowCount(const QModelIndex& parent) const override {
        if (parent.isValid() && parent.column() != 0) return 0;
        return int(NodeOf(parent)->Children.size());
    }
    int columnCount(const QModelIndex&) const override { return 2; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        TPropTreeNode* n = NodeOf(index);
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            std::string text = FTree->OnGetText ? FTree->OnGetText(n, index.column())
                                                : (index.column() == 0 ? n->Data.Name : n->Data.Value);
            return QString::fromStdString(text);
        }
        if (role == Qt::FontRole && FTree->OnPaintBold && FTree->OnPaintBold(n)) {
            QFont f = FTree->font();
            f.setBold(true);
            return f;
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole) return section == 0 ? QString("Name") : QString("Value");
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.column() == 1) f |= Qt::ItemIsEditable;
        return f;
    }
    void Reset(const std::function<void()>& change) {
        beginResetModel();
        change();
        endResetModel();
    }
    void Inserted(TPropTreeNode* parent, int row) {
        beginInsertRows(IndexOf(parent, 0), row, row);
        endInsertRows();
    }
    void RowChanged(TPropTreeNode* node) {
        emit dataChanged(IndexOf(node, 0), IndexOf(node, 1));
    }
    void Removing(TPropTreeNode* parent, int row) { beginRemoveRows(IndexOf(parent, 0), row, row); }
    void Removed() { endRemoveRows(); }

private:
    TqxVirtualStringTree* FTree;
};

class TPropTreeDelegate : public QStyledItemDelegate {
public:
    explicit TPropTreeDelegate(TqxVirtualStringTree* tree) : QStyledItemDelegate(tree), FTree(tree) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        TPropTreeNode* node = FTree->NodeOf(index);
        if (!node || (FTree->OnEditing && !FTree->OnEditing(node, index.column()))) return nullptr;
        QWidget* editor = FTree->OnCreateEditor ? FTree->OnCreateEditor(node, index.column(), parent) : nullptr;
        if (!editor) return nullptr;
        editor->setAutoFillBackground(true);
        FTree->FEditor = editor;
        FTree->FEditedNode = node;
        FTree->FEscapes = 0;
        FTree->EditJustEnded = false;
        FTree->EditCancelled = false;
        FLastApplied.reset();
        if (auto* combo = dynamic_cast<TqxVTTwoCmbEditor*>(editor))
            combo->OnApply = [this](const std::string& text) {
                FLastApplied = std::make_unique<std::string>(text);
                FTree->ApplyWhileEditing(text);
            };
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        if (auto* link = dynamic_cast<IqxVTEditLink*>(editor))
            link->SetEditorText(index.data(Qt::EditRole).toString().toStdString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
        auto* link = dynamic_cast<IqxVTEditLink*>(editor);
        TPropTreeNode* node = FTree->NodeOf(index);
        if (!link || !node) return;
        const std::string text = link->EditorText();
        // What the editor applied already is not written a second time.
        if (FLastApplied && *FLastApplied == text) return;
        if (FTree->OnNewText) FTree->OnNewText(node, index.column(), text);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override {
        editor->setGeometry(option.rect);
    }

private:
    TqxVirtualStringTree* FTree;
    mutable std::unique_ptr<std::string> FLastApplied;
};

TqxVirtualStringTree::TqxVirtualStringTree(QWidget* parent) : QTreeView(parent), FModel(new TPropTreeModel(this)) {
    setModel(FModel);
    setItemDelegate(new TPropTreeDelegate(this));
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::DoubleClicked);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    header()->setStretchLastSection(true);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& i) {
        if (OnExpanded) OnExpanded(NodeOf(i));
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
        if (OnCollapsed) OnCollapsed(NodeOf(i));
    });
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
        if (OnDblClick) OnDblClick(NodeOf(i));
    });
    // Entering and leaving count for the tree with its open editor.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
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
    OnExit = nullptr;
    OnEnter = nullptr;
}

TPropTreeNode* TqxVirtualStringTree::Root() const { return &FModel->Root; }

TPropTreeNode* TqxVirtualStringTree::AddChild(TPropTreeNode* parent, const TTVPropDataRec& data) {
    if (!parent) parent = Root();
    auto node = std::make_unique<TPropTreeNode>();
    node->Data = data;
    node->Parent = parent;
    TPropTreeNode* raw = node.get();
    const int row = int(parent->Children.size());
    parent->Children.push_back(std::move(node));
    FModel->Inserted(parent, row);
    return raw;
}

void TqxVirtualStringTree::DeleteNode(TPropTreeNode* node) {
    if (!node || node == Root() || !node->Parent) return;
    if (FEditedNode && (FEditedNode == node || [&] {
            for (TPropTreeNode* p = FEditedNode; p; p = p->Parent)
                if (p == node) return true;
            return false;
        }()))
        CancelEditNode();
    const int row = node->Index();
    TPropTreeNode* parent = node->Parent;
    FModel->Removing(parent, row);
    parent->Children.erase(parent->Children.begin() + row);
    FModel->Removed();
}

void TqxVirtualStringTree::Clear() {
    CancelEditNode();
    FModel->Reset([this] { Root()->Children.clear(); });
}

void TqxVirtualStringTree::ForEach(const std::function<void(TPropTreeNode*)>& visit) const {
    std::function<void(TPropTreeNode*)> walk = [&](TPropTreeNode* n) {
        for (auto& c : n->Children) {
            visit(c.get());
            walk(c.get());
        }
    };
    walk(Root());
}

void TqxVirtualStringTree::Sort() {
    if (!OnCompareNodes) return;
    std::set<TPropTreeNode*> open;
    ForEach([&](TPropTreeNode* n) {
        if (IsExpanded(n)) open.insert(n);
    });
    TPropTreeNode* focused = FocusedNode();
    const int column = FocusedColumn();
    FModel->Reset([this] {
        std::function<void(TPropTreeNode*)> sortLevel = [&](TPropTreeNode* n) {
            std::stable_sort(n->Children.begin(), n->Children.end(),
                             [this](const auto& a, const auto& b) { return OnCompareNodes(a.get(), b.get()) < 0; });
            for (auto& c : n->Children) sortLevel(c.get());
        };
        sortLevel(Root());
    });
    for (TPropTreeNode* n : open) setExpanded(IndexOf(n), true);
    if (focused) selectionModel()->setCurrentIndex(IndexOf(focused, column), QItemSelectionModel::NoUpdate);
}

void TqxVirtualStringTree::SetExpanded(TPropTreeNode* node, bool expanded) {
    if (node && node != Root()) setExpanded(IndexOf(node), expanded);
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

TPropTreeNode* TqxVirtualStringTree::FocusedNode() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? NodeOf(i) : nullptr;
}

int TqxVirtualStringTree::FocusedColumn() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.column() : 0;
}

void TqxVirtualStringTree::SetFocusedNode(TPropTreeNode* node, int column) {
    if (!node || node == Root()) {
        setCurrentIndex({});
        return;
    }
    const QModelIndex i = IndexOf(node, column);
    selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    scrollTo(i);
}

void TqxVirtualStringTree::EditNode(TPropTreeNode* node, int column) {
    if (!node || node == Root()) return;
    const QModelIndex i = IndexOf(node, column);
    if (currentIndex() != i) selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
    if (!FEditor) edit(i);
}

void TqxVirtualStringTree::EndEditNode() {
    if (!FEditor) return;
    QWidget* editor = FEditor;
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TqxVirtualStringTree::CancelEditNode() {
    if (!FEditor) return;
    closeEditor(FEditor, QAbstractItemDelegate::RevertModelCache);
}

bool TqxVirtualStringTree::IsEditing() const { return FEditor != nullptr; }

IqxVTEditLink* TqxVirtualStringTree::EditLink() const { return dynamic_cast<IqxVTEditLink*>(FEditor); }

TPropTreeNode* TqxVirtualStringTree::EditedNode() const { return FEditor ? FEditedNode : nullptr; }

QModelIndex TqxVirtualStringTree::IndexOf(TPropTreeNode* node, int column) const {
    return FModel->IndexOf(node, column);
}

TPropTreeNode* TqxVirtualStringTree::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? FModel->NodeOf(index) : nullptr;
}

void TqxVirtualStringTree::ApplyWhileEditing(const std::string& text) {
    if (!FEditedNode || !OnNewText) return;
    AppliedWhileEditing = true;
    OnNewText(FEditedNode, 1, text);
    AppliedWhileEditing = false;
}

void TqxVirtualStringTree::focusInEvent(QFocusEvent* e) { QTreeView::focusInEvent(e); }

void TqxVirtualStringTree::focusOutEvent(QFocusEvent* e) { QTreeView::focusOutEvent(e); }

void TqxVirtualStringTree::keyPressEvent(QKeyEvent* e) {
    if (IsEditOnEnter && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !FEditor) {
        if (TPropTreeNode* n = FocusedNode()) {
            EditNode(n, 1);
            return;
        }
    }
    QTreeView::keyPressEvent(e);
}

void TqxVirtualStringTree::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (OnFocusChanged && current.isValid()) OnFocusChanged(NodeOf(current), current.column());
}

void TqxVirtualStringTree::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (editor == FEditor) {
        EditJustEnded = true;
        EditCancelled = hint == QAbstractItemDelegate::RevertModelCache;
        FEditor = nullptr;
        FEditedNode = nullptr;
    }
    QTreeView::closeEditor(editor, hint);
}

void TqxVirtualStringTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QTreeView::drawRow(painter, option, index);
    // Grid lines under each row and between the columns.
    painter->save();
    painter->setPen(palette().color(QPalette::Midlight));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    const int x = columnViewportPosition(1);
    painter->drawLine(QPoint(x - 1, option.rect.top()), QPoint(x - 1, option.rect.bottom()));
    painter->restore();
}

}  // namespace orvik
