// What the variable windows ask of the main window that docks them.
#pragma once

#include <functional>

class QWidget;

namespace orvik {

struct TWatchWindowsHooks {
    // The dock manager shows the window (unset: the window is visible).
    std::function<bool(QWidget* window)> IsShown;
};

TWatchWindowsHooks& WatchWindowsHooks();

}  // namespace orvik
