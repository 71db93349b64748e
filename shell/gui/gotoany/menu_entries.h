// The main menu as Go to Anything's plain menu tree: captions, actions with their hints and
// shortcut texts, the generic group actions marked so that they are not listed.
#pragma once

#include "shell/gotoany/goto_anything.h"

#include <functional>

class QAction;
class QMenuBar;

namespace orvik {

// IsGeneric: the action runs the base window's generic group handler. UpdateAction runs the
// action's update handler (before its enabled state is read).
TGotoAnyMenuNode MenuTreeOf(QMenuBar* menuBar, std::function<bool(QAction*)> isGeneric,
                            std::function<void(QAction*)> updateAction = nullptr);

}  // namespace orvik
