/*
 * Shows a list of items that can be narrowed by text and by kind, and runs the one selected.
 * ShowGotoAnyItems copies the items and fills the tree with nodes that carry only an index into
 * Items, so the two must be filled and emptied together. Changes of the filter or the kind do not
 * filter at once: they queue one idle handler, and ApplyFilter then hides rows and selects the
 * first one left. Keys from the child controls pass through eventFilter to FormKeyDown before the
 * controls get them. Hiding the window cancels the pending filtering and empties the list.
 */
#include "ui/gui/gotoany/goto_any_form.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

#include "editor/gui/idle/idle_handlers.h"
#include "foundation/text/strings.h"
#include "widgets/core/qt_text.h"
#include "widgets/trees/string_tree.h"

namespace orvik {

namespace {

// The name column in bold.
class TBoldColumnDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call fills the option, font included, from the model, so bold has to be set after
    // it.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->font.setBold(true);
    }
};

bool IsListKey(int key) {
    return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up || key == Qt::Key_Down;
}

}  // namespace

TfrmGotoAny::TfrmGotoAny(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName("frmGotoAny");
    setWindowTitle("Goto Anything");
    resize(511, 264);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName("pnlTop");
    pnlTop->setFixedHeight(24);
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(2);
    edFilter = new QLineEdit(pnlTop);
    edFilter->setObjectName("edFilter");
    edFilter->setMinimumWidth(120);
    cmbFilter = new QComboBox(pnlTop);
    cmbFilter->setObjectName("cmbFilter");
    cmbFilter->setFixedWidth(129);
    top->addWidget(edFilter, 1);
    top->addWidget(cmbFilter);
    layout->addWidget(pnlTop);

    tv = new TqxVirtualStringTree(this);
    tv->setObjectName("tv");
    tv->SetColumns({{"", 50, 0}, {"", 250, 0}, {"", 100, coAutoSize}});
    tv->SetHeaderVisible(false);
    tv->SetFullRowSelect(true);
    tv->SetMultiSelect(false);
    tv->setRootIsDecorated(false);
    tv->Editable = false;
    tv->IsEditOnEnter = false;
    tv->ShowGridLines = false;
    tv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view does not take ownership of a delegate; the tree as its parent deletes it.
    tv->setItemDelegateForColumn(1, new TBoldColumnDelegate(tv));
    tv->OnGetText = [this](TPropTreeNode* node, int column) -> std::string {
        const TGotoAnyItem* item = ItemOf(node);
        if (!item) return std::string();
        return column == 0 ? item->Kind : column == 1 ? item->Name : item->Hint;
    };
    tv->OnDblClick = [this](TPropTreeNode*) { tvDblClick(); };
    layout->addWidget(tv, 1);

    connect(edFilter, &QLineEdit::textChanged, this, [this] { edFilterChange(); });
    connect(cmbFilter, &QComboBox::currentIndexChanged, this, [this] { cmbFilterSelect(); });
    // Key preview: the window sees the keys of its controls first.
    for (QWidget* w : {static_cast<QWidget*>(edFilter), static_cast<QWidget*>(cmbFilter), static_cast<QWidget*>(tv)})
        w->installEventFilter(this);
    setFocusProxy(edFilter);
}

// The idle handler captures this window and must not outlive it.
TfrmGotoAny::~TfrmGotoAny() { SetRefreshOnIdle(false); }

// The pointer leads into Items and is dead once Items is assigned or cleared. An index outside the
// array gives null, so a stale node shows empty text and cannot be run.
const TGotoAnyItem* TfrmGotoAny::ItemOf(TPropTreeNode* node) const {
    const int* index = node ? node->FindData<int>() : nullptr;
    if (!index || *index < 0 || std::size_t(*index) >= Items.size()) return nullptr;
    return &Items[std::size_t(*index)];
}

// A non-zero FIdleId means a filtering is already queued, so several keystrokes before the next
// idle moment cost one pass.
void TfrmGotoAny::SetRefreshOnIdle(bool value) {
    if (value == RefreshOnIdle()) return;
    if (value) {
        FIdleId = AddIdleHandler([this] { ApplyFilter(); });
    } else {
        RemoveIdleHandler(FIdleId);
        FIdleId = 0;
    }
}

void TfrmGotoAny::ShowGotoAnyItems(const std::vector<std::string>& kinds, const TGotoAnyItemArray& items) {
    Items = items;
    tv->Clear();
    // The kinds by name, each carrying its index in Kinds.
    std::vector<std::pair<std::string, int>> sorted;
    // Sorting changes the positions but not the indexes: kinds "File", "Command" are listed as
    // Command (1), File (0). The index kept as the entry's data is what ApplyFilter compares with
    // KindIndex.
    for (std::size_t i = 0; i < kinds.size(); ++i) sorted.emplace_back(kinds[i], int(i));
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    {
        // Without the block, refilling the box would call cmbFilterSelect, which would overwrite
        // LastKind before it is looked up below.
        const QSignalBlocker block(cmbFilter);
        cmbFilter->clear();
        cmbFilter->addItem("All", 0);
        // Position 0 is "All", used when the last kind is not offered this time. LastKind itself
        // stays, so the kind is chosen again when it comes back.
        int chosen = 0;
        for (const auto& [name, index] : sorted) {
            cmbFilter->addItem(ToQString(name), index);
            if (!LastKind.empty() && name == LastKind && chosen == 0) chosen = cmbFilter->count() - 1;
        }
        cmbFilter->setCurrentIndex(chosen);
    }
    edFilter->clear();
    // Nameless items get no row, but a node stores the item's position in Items, so the gaps do
    // not shift the other indexes.
    tv->BeginUpdate();
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (!Items[i].Name.empty()) tv->AddChildData<int>(nullptr, int(i));
    tv->EndUpdate();
    SelectFirstVisible();
    show();
    raise();
    activateWindow();
    edFilter->setFocus();
}

// Relies on the Visible flags being up to date. With no visible row the focus is cleared, and
// RunSelected then finds nothing to run.
void TfrmGotoAny::SelectFirstVisible() {
    tv->ClearSelection();
    for (const auto& child : tv->Root()->Children)
        if (child->Visible) {
            tv->SetFocusedNode(child.get());
            return;
        }
    tv->SetFocusedNode(nullptr);
}

// The handler removes itself first, so one request gives one pass. The text is matched anywhere in
// the name, ignoring case: "open" finds "Reopen file". Kind and hint are not searched.
void TfrmGotoAny::ApplyFilter() {
    SetRefreshOnIdle(false);
    tv->ClearSelection();
    tv->BeginUpdate();
    FilterText = LowerCaseUTF8(ToStdString(edFilter->text()));
    // The position is tested, not the data, because "All" carries 0, which is also the index of
    // the first kind.
    const bool allKinds = cmbFilter->currentIndex() <= 0;
    const int kind = cmbFilter->currentData().toInt();
    for (const auto& child : tv->Root()->Children) {
        const TGotoAnyItem* item = ItemOf(child.get());
        if (!item) continue;
        bool visible = FilterText.empty() || LowerCaseUTF8(item->Name).find(FilterText) != std::string::npos;
        if (!allKinds && item->KindIndex != kind) visible = false;
        tv->SetNodeVisible(child.get(), visible);
        tv->SetNodeEnabled(child.get(), !item->Disabled);
    }
    tv->EndUpdate();
    tv->InvalidateNode();
    SelectFirstVisible();
}

bool TfrmGotoAny::RunSelected() {
    TPropTreeNode* node = tv->FocusedNode();
    if (!node || !node->Visible) return false;
    const TGotoAnyItem* item = ItemOf(node);
    if (!item || item->Disabled || !item->OnRun) return false;
    // The copy is needed because hide() leads to hideEvent, which clears Items and would leave the
    // item pointer dangling while OnRun runs.
    TGotoAnyItem copy = *item;
    hide();
    copy.OnRun(copy);
    return true;
}

void TfrmGotoAny::edFilterChange() { SetRefreshOnIdle(true); }

void TfrmGotoAny::cmbFilterSelect() {
    // The kind is remembered by name, since its index may differ the next time the window is
    // shown.
    LastKind = cmbFilter->currentIndex() > 0 ? ToStdString(cmbFilter->currentText()) : std::string();
    SetRefreshOnIdle(true);
}

void TfrmGotoAny::tvDblClick() { RunSelected(); }

bool TfrmGotoAny::FormKeyDown(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        RunSelected();
        return true;
    }
    if (key == Qt::Key_Escape) {
        hide();
        return true;
    }
    // The keypad bit is ignored so that keypad arrows count as plain. Inside the list and the kind
    // box the arrows keep their usual effect.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    QWidget* focus = QApplication::focusWidget();
    const bool inList = focus == tv || (focus && tv->isAncestorOf(focus));
    if (plain && IsListKey(key) && !inList && focus != cmbFilter) {
        // A key the list cannot follow (past its ends, or no row) comes back up to this window: it ends here.
        if (FForwardingListKey) return true;
        // The list moves while the user types in the filter box.
        QKeyEvent copy(event->type(), key, event->modifiers(), event->text());
        // Two marks guard the forwarded key. The property lets it past this window's own filter on
        // the tree; the flag stops it when the tree ignores it and it arrives in keyPressEvent,
        // where the focus is still in the filter box and it would be forwarded again without end.
        const QScopedValueRollback<bool> forwarding(FForwardingListKey, true);
        tv->setProperty("gotoAnyForwarded", true);
        QApplication::sendEvent(tv, &copy);
        tv->setProperty("gotoAnyForwarded", false);
        return true;
    }
    return false;
}

bool TfrmGotoAny::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && !(watched == tv && tv->property("gotoAnyForwarded").toBool()))
        if (FormKeyDown(static_cast<QKeyEvent*>(event))) return true;
    return QWidget::eventFilter(watched, event);
}

void TfrmGotoAny::keyPressEvent(QKeyEvent* event) {
    if (!FormKeyDown(event)) QWidget::keyPressEvent(event);
}

void TfrmGotoAny::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    SetRefreshOnIdle(true);
}

void TfrmGotoAny::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Cancelled before the list is emptied, so no filtering stays queued for a hidden window.
    SetRefreshOnIdle(false);
    tv->Clear();
    Items.clear();
}

void TfrmGotoAny::closeEvent(QCloseEvent* event) {
    // Closing only hides.
    QWidget::closeEvent(event);
}

void TfrmGotoAny::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // ActivationChange comes on gaining and on losing activation, hence the isActiveWindow test.
    // The visibility test skips a window that is already hidden, as after RunSelected.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) hide();
}

}  // namespace orvik
