// The main window's shortcut handling as the editors see it: the shell installs the hook; an
// editor that lets the main window's shortcuts win offers it every key with a modifier first.
#pragma once

#include <functional>

class QKeyEvent;

namespace orvik {

// True when one of the main window's actions took the key.
using TIsShortcutHook = std::function<bool(QKeyEvent&)>;
void SetMainFormIsShortcut(TIsShortcutHook hook);
// False when no hook is installed.
bool MainFormIsShortcut(QKeyEvent& key);

}  // namespace orvik
