// The HTML Tidy settings file's item in the main window's Tools > "Init" menu, where the tool
// configuration files offer their project copies.
#pragma once

namespace orvik {

class TCustomMainForm;

// Makes the "Init" submenu of the Tools menu (when missing) and lets the Tidy settings file put
// its item there; Remove takes the hooks back when the window goes.
void InstallTidyMenu(TCustomMainForm& window);
void RemoveTidyMenu(TCustomMainForm& window);

inline constexpr const char* ToolsInitMenuName = "mnuToolsInit";
inline constexpr const char* TidyConfigMenuItemName = "mnuTidyConfig";

}  // namespace orvik
