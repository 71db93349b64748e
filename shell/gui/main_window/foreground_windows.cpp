/*
 * Routes foreground queries to an installed object or, while none is set, to a built-in one that
 * raises a window before activating it.
 */
#include "shell/gui/main_window/foreground_windows.h"

#include <QApplication>
#include <QWidget>

namespace orvik {

namespace {

class TOwnWindows : public IForegroundWindows {
public:
    QWidget* Foreground() override { return QApplication::activeWindow(); }
    void SetForeground(QWidget* window) override {
        if (!window) return;
        window->raise();
        window->activateWindow();
    }
};

IForegroundWindows* installed = nullptr;

}  // namespace

// The pointer is not owned here and must stay valid until it is replaced.
void SetForegroundWindows(IForegroundWindows* windows) { installed = windows; }

IForegroundWindows& ForegroundWindows() {
    static TOwnWindows own;
    return installed ? *installed : own;
}

}  // namespace orvik
