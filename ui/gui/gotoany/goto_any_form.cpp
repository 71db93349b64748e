#include "ui/gui/gotoany/goto_any_form.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace orvik {

TfrmGotoAny::TfrmGotoAny(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Go to Anything"));
    FFilter = new QLineEdit(this);
    FList = new QListWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FFilter);
    layout->addWidget(FList);
    resize(600, 400);
    connect(FFilter, &QLineEdit::textChanged, this, &TfrmGotoAny::SetFilter);
    connect(FList, &QListWidget::itemActivated, this, [this] { RunCurrent(); });
    FFilter->installEventFilter(this);
}

void TfrmGotoAny::LoadEntries() { SetEntries(GetGotoAny().CollectEntries()); }

void TfrmGotoAny::SetEntries(std::vector<TGotoAnyEntry> entries) {
    FEntries = std::move(entries);
    FList->clear();
    for (std::size_t i = 0; i < FEntries.size(); ++i) {
        const TGotoAnyEntry& e = FEntries[i];
        auto* item = new QListWidgetItem(QString::fromStdString(e.Name) + QStringLiteral("    ") +
                                             QString::fromStdString(e.Detail),
                                         FList);
        item->setData(Qt::UserRole, int(i));
        // Greyed, and not chosen.
        if (e.Disabled) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    SetFilter(FFilter->text());
}

void TfrmGotoAny::SetFilter(const QString& text) {
    QListWidgetItem* first = nullptr;
    for (int i = 0; i < FList->count(); ++i) {
        QListWidgetItem* item = FList->item(i);
        const TGotoAnyEntry& e = FEntries[std::size_t(item->data(Qt::UserRole).toInt())];
        const bool shown = text.isEmpty() || QString::fromStdString(e.Name).contains(text, Qt::CaseInsensitive);
        item->setHidden(!shown);
        if (shown && !first && (item->flags() & Qt::ItemIsEnabled)) first = item;
    }
    FList->setCurrentItem(first);
}

bool TfrmGotoAny::RunCurrent() {
    QListWidgetItem* item = FList->currentItem();
    if (!item || item->isHidden() || !(item->flags() & Qt::ItemIsEnabled)) return false;
    const TGotoAnyEntry entry = FEntries[std::size_t(item->data(Qt::UserRole).toInt())];
    accept();
    if (entry.Handler) entry.Handler(entry);
    return true;
}

bool TfrmGotoAny::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FFilter && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            RunCurrent();
            return true;
        }
        if (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up) {
            QApplication::sendEvent(FList, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString GetActionShortcutText(const QAction* action) {
    return action ? action->shortcut().toString(QKeySequence::NativeText) : QString();
}

}  // namespace orvik
