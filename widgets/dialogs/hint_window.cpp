/*
 * Puts a hint window beside a text point so that it does not run past the right edge of the
 * monitor. ShellPlaceHintWindow picks the monitor for the point, measures the room below and above
 * it, and moves the widget. The editor reaches it through the hook that InstallPlaceHintWindowHook
 * sets. The hint needs its final size beforehand, since the size is only read here.
 */
#include "widgets/dialogs/hint_window.h"

#include "editor/gui/completion/hint_placement.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <climits>

namespace orvik {

namespace {

// The screen at Point, else the nearest one.
QScreen* MonitorAt(const QPoint& point) {
    if (QScreen* s = QGuiApplication::screenAt(point)) return s;
    QScreen* best = QGuiApplication::primaryScreen();
    long long bestDist = LLONG_MAX;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        // A coordinate within the screen's span counts 0. With a screen from 0 to 1919, x = 2000
        // gives 81.
        const long long dx = point.x() < g.left() ? g.left() - point.x() : std::max(0, point.x() - g.right());
        const long long dy = point.y() < g.top() ? g.top() - point.y() : std::max(0, point.y() - g.bottom());
        const long long d = dx * dx + dy * dy;
        if (d < bestDist) {
            bestDist = d;
            best = s;
        }
    }
    return best;
}

}  // namespace

TqxHintWindow::TqxHintWindow(QWidget* parent) : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(2);
}

void ShellPlaceHintWindow(QWidget& hint, const QPoint& point, int lineHeight) {
    const QSize size = hint.size();
    int left = point.x();
    const int topBelow = point.y() + 2;
    const int topAbove = point.y() - lineHeight - 2;
    int height = size.height();
    if (auto* frame = qobject_cast<QFrame*>(&hint); frame && frame->frameShape() != QFrame::NoFrame) height += 32;
    QScreen* screen = MonitorAt(point);
    // Halving INT_MAX keeps the sums below from overflowing.
    const QRect mon = screen ? screen->geometry() : QRect(0, 0, INT_MAX / 2, INT_MAX / 2);
    const int monRight = mon.x() + mon.width();
    const int monBottom = mon.y() + mon.height();
    left = std::min(left, monRight - size.width());
    // On a 1080-pixel monitor with y = 1000 and a line height of 16, a height of 60 fits the 78
    // pixels below and gives top 1002; a height of 100 goes above, to 982 - 100 = 882.
    const int spaceBelow = monBottom - topBelow;
    const int spaceAbove = point.y() - mon.y();
    int top;
    if (height < spaceBelow) top = topBelow;
    else if (height < spaceAbove) top = topAbove - height;
    else if (spaceBelow > spaceAbove) top = topBelow;
    else top = topAbove - height;
    hint.move(left, top);
}

void InstallPlaceHintWindowHook() { SetPlaceHintWindowHook(ShellPlaceHintWindow); }

}  // namespace orvik
