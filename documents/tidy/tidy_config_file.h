// The ".htmltidyrc" configuration file of HTML Tidy at user and project level: the project copy
// offered in the main window's menu, and the re-check of the HTML documents that use a file that
// changed.
#pragma once

#include "foundation/tools/tool_config_files.h"

#include <string>

namespace orvik {

class THtmlTidyConfigFile : public TNameValueConfigFile {
public:
    THtmlTidyConfigFile();
    ~THtmlTidyConfigFile() override;

    // The help page of the options.
    std::string HelpFile() const { return FHelpFile; }
    // On the main thread: creates the menu item once and enables it while the active project's
    // folder has no ".htmltidyrc".
    void UpdateMenuItem();
    // The window that held the item is gone: the next pass makes it again in the window then up.
    void MenuItemRemoved() { FMenuItemMade = false; }
    // The menu item's click: the user-level file copied into the active project's folder and opened.
    void CreateProjectCopy();
    // Re-checks the open HTML, ASP and PHP models whose configuration in effect is FileName.
    void ConfigChanged(const std::string& fileName);

protected:
    void BeforeCheck(TThread* thread) override;
    void FileChangedSync(const std::string& fileName) override;

private:
    std::string FHelpFile;
    bool FMenuItemMade = false;
};

}  // namespace orvik
