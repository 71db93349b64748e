// What the program's options dialog does without a window: tidying a help location, the scripting
// help file's index registration, the help resolver that names the browser of a help source, and
// copying the user's data when the data folder moves.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvik {

class IFPThreadIniFileUTF8;

// A help location as it is kept: an "http://" or "ms-help://" address ends with "/"; any other
// text that is not a ".chm" file is a folder and ends with the path delimiter. Empty stays empty.
std::string TidyHelpPath(const std::string& text);

// "script56" of section "Help" of the vendor's common settings: a ".chm" file larger than
// 1,500,000 bytes is looked up through its help index (".1h.dbf"); anything else is not.
void UpdateScriptHelp();

// The help sources of the Help page, in order.
struct THelpSource {
    const char* Name;
    const char* Label;
};
extern const THelpSource kHelpSources[6];

// The browser of a help source: "Help"/Name + "_id" of the vendor's common settings. True with the
// browser's program and parameters when one was chosen and is installed; the default choice (0)
// answers False, so the help manager shows the page in the program's own help window.
bool ResolveHelpBrowser(const std::string& name, std::string& program, std::string& params);
// The program and parameters that start browser Id (0: the default browser); False when that
// browser is not installed.
bool GetBrowserCommand(int id, std::string& program, std::string& params);

// What the shell fills in: dropping a help database so that it is made again with the new
// location or browser (empty name: the unnamed one), and registering the help resolver.
struct TOptionsShellHooks {
    std::function<void(const std::string& name)> RemoveHelpDatabase;
};
TOptionsShellHooks& OptionsShellHooks();
void RemoveHelpDatabaseByName(const std::string& name);

// Copies "Common" and the program's own folder (AppShortName) of OldRoot into NewRoot. Refused
// (False, Error set, nothing copied) when NewRoot lies inside one of the folders to copy or is
// OldRoot itself; otherwise Failed names every file that could not be copied (False when any).
bool CopyUserDataFolders(const std::string& oldRoot, const std::string& newRoot, std::vector<std::string>& failed,
                         std::string& error);
// After the data folder changed: with CopyFiles the old root's folders go into the new root (the
// cached root is reset first). Reports a refusal or the files not copied; False then.
bool MoveUserData(bool copyFiles);

}  // namespace orvik
