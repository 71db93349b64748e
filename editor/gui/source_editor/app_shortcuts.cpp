/*
 * Holds a single shortcut hook in a function-local static, built on first use; setting again
 * replaces it.
 */
#include "editor/gui/source_editor/app_shortcuts.h"

namespace orvik {

namespace {
TIsShortcutHook& Hook() {
    static TIsShortcutHook hook;
    return hook;
}
}  // namespace

void SetMainFormIsShortcut(TIsShortcutHook hook) { Hook() = std::move(hook); }

bool MainFormIsShortcut(QKeyEvent& key) { return Hook() ? Hook()(key) : false; }

}  // namespace orvik
