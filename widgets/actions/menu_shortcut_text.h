// What a menu item bound to an action shows as its shortcut text: set by the key maps, so menus
// show every shortcut of the action, chords included. Unset: Qt's text of the action's shortcut.
#pragma once

#include <functional>
#include <string>

namespace orvik {

class TAction;

void SetMenuShortCutTextHook(std::function<std::string(TAction*)> hook);
const std::function<std::string(TAction*)>& MenuShortCutTextHook();

}  // namespace orvik
