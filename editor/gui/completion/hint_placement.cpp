// Popup placement below or above a text line.
#include "editor/gui/completion/hint_placement.h"

#include <QGuiApplication>
#include <QPoint>
#include <QScreen>
#include <QWidget>

namespace orvik {

namespace {
// A function-local static is built on first use, so a hook can be installed during static
// initialisation.
TPlaceHintWindowProc& Hook() {
    static TPlaceHintWindowProc hook;
    return hook;
}
}  // namespace

void SetPlaceHintWindowHook(TPlaceHintWindowProc hook) { Hook() = std::move(hook); }

void PlaceHintWindow(QWidget& window, const QPoint& point, int lineHeight) {
    if (Hook()) {
        Hook()(window, point, lineHeight);
        return;
    }
    QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
    const QSize size = window.frameGeometry().size();
    int x = point.x();
    int y = point.y() + 2;
    // With the area ending at 1080, point y 1000, height 162 and line height 16, 1002 + 162 does
    // not fit, so y becomes 1000 - 16 - 162 - 2 = 820.
    if (y + size.height() > area.bottom() + 1) y = point.y() - lineHeight - size.height() - 2;
    if (x + size.width() > area.right() + 1) x = area.right() + 1 - size.width();
    // Checked last, so a window wider than the screen keeps its left edge visible.
    if (x < area.left()) x = area.left();
    window.move(x, y);
}

}  // namespace orvik
