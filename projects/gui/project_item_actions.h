// The project items' commands with their dialogs (add files, folders and virtual folders, create a
// folder or a file on disk), the popup-menu adapter the items fill, and the item images.
#pragma once

#include <functional>
#include <string>

#include "projects/model/project_menu.h"

class QAction;
class QMenu;

namespace orvik {

// Registers the five item commands (once).
void RegisterProjectItemCommands();
// The images of folders (from the window's image list) and of files (the shell's icons).
void InstallProjectItemImages();

// A popup menu filled by the items: an action is the window's action of that name (through
// FindAction), else a project command.
class TQMenuProjectMenu : public IProjectMenu {
public:
    TQMenuProjectMenu(QMenu* menu, std::function<QAction*(const std::string& name)> findAction);
    void AddAction(const std::string& actionName, bool checked = false) override;
    void AddSeparator() override;
    void AddItem(const std::string& caption, std::function<void()> onClick) override;
    bool IsEmpty() override;

private:
    QMenu* FMenu;
    std::function<QAction*(const std::string&)> FFindAction;
};

}  // namespace orvik
