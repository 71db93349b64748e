/*
 * Shows a small frameless notice that runs on its own show and hide events. ShowAt sizes, places
 * and shows it; showEvent then starts a one-shot timer, and the timer or a mouse press hides it
 * again. Hiding leads to hideEvent, which queues the deletion of a notice that frees itself.
 * AutoHideInterval has to be set before showing, since showEvent reads it.
 */
#include "shell/gui/main_window/popup_notifier.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <QPointer>

#include <atomic>
#include <memory>

#include "editor/gui/idle/idle_handlers.h"

namespace orvik {

namespace {
std::atomic<int> notifiers{0};
}  // namespace

TqxPopupNotifier::TqxPopupNotifier(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    ++notifiers;
    setObjectName("PopupNotifier");
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(this);
    FTitle = new QLabel(this);
    QFont bold = FTitle->font();
    bold.setBold(true);
    FTitle->setFont(bold);
    FText = new QLabel(this);
    FText->setWordWrap(true);
    layout->addWidget(FTitle);
    layout->addWidget(FText);
}

TqxPopupNotifier::~TqxPopupNotifier() { --notifiers; }

int TqxPopupNotifier::Count() { return notifiers.load(); }

void TqxPopupNotifier::SetTitle(const QString& title) { FTitle->setText(title); }
void TqxPopupNotifier::SetText(const QString& text) { FText->setText(text); }
QString TqxPopupNotifier::Title() const { return FTitle->text(); }
QString TqxPopupNotifier::Text() const { return FText->text(); }

void TqxPopupNotifier::ShowAt(int x, int y) {
    // The default place is counted back from the size, so that comes first: in an area of 1920 by
    // 1040 at the origin, a notice of 200 by 60 goes to 1711, 971.
    adjustSize();
    if (x != 0) {
        move(x, y);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.right() - width() - 8, area.bottom() - height() - 8);
    }
    show();
}

void TqxPopupNotifier::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (AutoHideInterval > 0 && !FTimer) {
        FTimer = new QTimer(this);
        FTimer->setSingleShot(true);
        connect(FTimer, &QTimer::timeout, this, [this] {
            // This runs inside the timer's own signal, so the timer is freed later, and the
            // cleared pointer lets the next show make a new one.
            FTimer->deleteLater();
            FTimer = nullptr;
            hide();
        });
        FTimer->start(AutoHideInterval);
    }
}

void TqxPopupNotifier::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    if (!FreeOnClose || FFreeQueued) return;
    FFreeQueued = true;
    if (FTimer) {
        FTimer->stop();
        FTimer->deleteLater();
        FTimer = nullptr;
    }
    // Freed at the next idle pass, outside the handler that closed it.
    QPointer<TqxPopupNotifier> self(this);
    // The id is known only after AddIdleHandler returns, so the handler shares a cell that is
    // filled then.
    auto id = std::make_shared<int>(0);
    *id = AddIdleHandler([self, id] {
        RemoveIdleHandler(*id);
        delete self.data();
    });
}

void TqxPopupNotifier::mousePressEvent(QMouseEvent* e) {
    QWidget::mousePressEvent(e);
    hide();
}

}  // namespace orvik
