#include "shell/gui/hints/hint_refresh.h"

#include "editor/gui/idle/idle_handlers.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

namespace orvik {

THintRefresher::THintRefresher(QObject* parent) : QObject(parent) {
    ShowHintAt = [](const QPoint& pos) {
        QWidget* w = QApplication::widgetAt(pos);
        if (!w) return;
        QHelpEvent e(QEvent::ToolTip, w->mapFromGlobal(pos), pos);
        QApplication::sendEvent(w, &e);
    };
    qApp->installEventFilter(this);
    FIdleId = AddIdleHandler([this] { Idle(); }, true);
}

THintRefresher::~THintRefresher() {
    RemoveIdleHandler(FIdleId);
    if (qApp) qApp->removeEventFilter(this);
}

bool THintRefresher::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (pos != FLastPos) {
            FLastPos = pos;
            FPending = true;
            QToolTip::hideText();
        }
    }
    return false;
}

void THintRefresher::Idle() {
    if (!FPending) return;
    FPending = false;
    if (ShowHintAt) ShowHintAt(FLastPos);
}

}  // namespace orvik
