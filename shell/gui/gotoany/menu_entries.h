// The main menu as Go to Anything's plain menu tree: captions, actions with their hints and
// shortcut texts, the generic group actions marked so that they are not listed.
#pragma once

#include "shell/gotoany/goto_anything.h"

#include <functional>

class QAction;
class QMenuBar;
class QString;

namespace orvik {

// IsGeneric: the action runs the base window's generic group handler. UpdateAction runs the
// action's update handler (before its enabled state is read).
TGotoAnyMenuNode MenuTreeOf(QMenuBar* menuBar, std::function<bool(QAction*)> isGeneric,
                            std::function<void(QAction*)> updateAction = nullptr);

// An action's shortcut as text; empty when it has none.
QString GetActionShortcutText(const QAction* action);

}  // namespace orvik
