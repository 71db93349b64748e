// The menus of "ui.xml" in the main window: the items it adds (each a TUICfgMenuItem, which
// starts the user's program when clicked), rebuilt whenever the file is saved, the "Customize
// Menu" command of the Tools menu, and the window's side of the configuration files' hooks.
#pragma once

#include <string>

#include "widgets/actions/menu_helpers.h"

class QMainWindow;

namespace orvik {

class TCustomMainForm;

class TUICfgMenuItem : public TqxMenuItem {
    Q_OBJECT
public:
    explicit TUICfgMenuItem(QObject* owner = nullptr);
    std::string Exe;
    std::string Params;
    std::string WorkingDir;
    // Starts Exe (environment references expanded, single quotes of the parameters made double).
    void Click();
};

// Removes the items built before and builds the "ui.xml" menus into Window's main menu again.
void ApplyMenuConfig(TCustomMainForm& window);
// Appends a separator and "Customize Menu" (actCustomizeUI, which opens "ui.xml") to "mnuTools".
void AddCustomizeMenuItem(TCustomMainForm& window);
// Installs the hooks of the configuration files for the published main window: the menus, the
// "Customize Menu" command and the editor text of a renumbered file.
void InstallUICfgWindowHooks();
void RemoveUICfgWindowHooks();

}  // namespace orvik
