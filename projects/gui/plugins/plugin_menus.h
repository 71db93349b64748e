// The tool plug-ins' menus and window services over the real main window: root menus before the
// Project menu, the Project menu's "Init" submenu, the package dialog, Shift, opening files.
#pragma once

namespace orvik {

// Installs the menu host and the plug-ins' window hooks; Remove clears them.
void InstallPluginGuiHooks();
void RemovePluginGuiHooks();

}  // namespace orvik
