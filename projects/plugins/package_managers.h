// The package-manager plug-ins: the common package menu with its favourites dialog and install,
// uninstall and update commands; the npm plug-in (package.json, switching to yarn beside a
// "yarn.lock", the package's scripts as menu entries); and the base of wizards whose generator is
// an npm tool.
#pragma once

#include <string>
#include <vector>

#include "projects/plugins/plugin_menu.h"
#include "projects/plugins/shell_command_plugin.h"

namespace orvik {

class IJsonObject;

// Command tags of the package menu.
enum : int {
    pmInstallAll = 1,
    pmInstall = 2,
    pmUninstall = 3,
    pmUpdateAll = 4,
    pmUpdate = 5,
    pmSearch = 6,
    pmDocs = 7,
    pmFavourites = 8,
    pmYarnInit = 1001,
};
// The list dialog's flags of the install dialog and of the uninstall and update dialogs.
inline constexpr int PackageInstallDialogFlags = 1018;
inline constexpr int PackageOtherDialogFlags = 502;

class TCustomPackageManager : public TNpmCommandPlugin {
public:
    using TNpmCommandPlugin::TNpmCommandPlugin;
    void ActiveChanged() override;
    void MenuItemClick(IPluginMenuItem* item) override;
    bool BuildCommands(const std::string& command, int tag, std::vector<std::string>& lines, bool& redirect) override;

    // The favourites list file in the shared "Common" folder.
    std::string GetFavouritesFileName();
    // The package dialog's marking of its rows by the configuration file's dependencies.
    void MarkPackageRows(std::vector<TPackageDialogRow>& rows);

    int LastCommand = 0;
    std::string PackagesUrl;
    std::string DocsUrl;
    std::string FavouritesFile;
    std::string DefaultOptions = "--save";

protected:
    void BuildPackageMenu();
};

// Marks Rows for Command (2 install: the project's dependencies pinned; 3, 5: the others hidden)
// and appends the dependencies that match no row ("dependencies" first, each name once).
void MarkPackageDialogRows(std::vector<TPackageDialogRow>& rows, int command, const std::string& packageJsonText);

// One command-script line: the tool and the words of a dialog entry "name=options" (options split
// at blanks), each quoted.
std::string PackageCommandLine(const std::string& toolCall, const std::string& command, const std::string& entry);

class TNPMPlugin : public TCustomPackageManager {
public:
    TNPMPlugin(const std::string& name, TCustomProject* project, bool persist, bool hookEvents);
    ~TNPMPlugin() override;

    void ActiveChanged() override;
    void RebuildMenu() override;
    void AdjustCommand(int tag, std::string& command) override;
    void MenuItemClick(IPluginMenuItem* item) override;
    bool BuildCommands(const std::string& command, int tag, std::vector<std::string>& lines, bool& redirect) override;
    bool CheckTool(bool install) override;

    void SetMode(int mode);
    // The mode the project folder calls for (2 beside a "yarn.lock").
    int WantedMode();

    int Mode = 0;
    std::string AltToolName = "yarn";
    IPluginMenuItem* YarnInitItem = nullptr;
    // The scripts of the last "package.json" that parsed: a broken file keeps them in the menu.
    std::vector<std::string> LastScripts;
    // The parse error reported for the file now, empty while it parses.
    std::string ConfigError;

protected:
    void HandleEvent(void* data, int id) override;
    void TimerTick(const TConfigStat& stat) override;
};

class TNpmProjectWizard : public TShellCommandProjectWizard {
public:
    using TShellCommandProjectWizard::TShellCommandProjectWizard;
    bool GetCommand(std::string& exe, std::string& params, std::string& dir) override;

    std::string ToolName;
    std::string ToolPackage;
};

inline constexpr const char* rsRunScriptHint = "Keep SHIFT pressed to redirect output";
inline constexpr const char* rsFolderNameLowerCase = "The project folder name \"%s\" must be lower case";

// The npm plug-in's one instance (null before registration).
TNPMPlugin* NpmPlugin();

}  // namespace orvik
