/*
 * Asks the installed hook first; otherwise queries the live modifiers, not those of the last event
 * Qt handled.
 */
#include "shell/gui/main_window/keyboard_state.h"

#include <QGuiApplication>

namespace orvik {

namespace {
std::function<bool()>& Hook() {
    static std::function<bool()> hook;
    return hook;
}
}  // namespace

bool ShiftKeyHeld() {
    if (Hook()) return Hook()();
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

void SetShiftKeyHook(std::function<bool()> hook) { Hook() = std::move(hook); }

}  // namespace orvik
