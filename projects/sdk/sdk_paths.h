// Finding the development kits that some tool commands need (a Java JDK, the Android SDK): through
// the kit's variable, the PATH, or a dialog that searches the usual install folders; a confirmed kit
// goes into the program's own environment settings. Also the program-wide add-on SDK location.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvik {

// What the kit dialog is asked for.
struct TSdkPathRequest {
    std::string RelProgram;   // "platform-tools/adb": proves the kit, relative to its folder
    std::string SubDirs;      // comma-separated sub-folders that go on the PATH as well
    std::string Caption;      // head + "|" + purpose
    std::string DownloadUrl;
    std::string EnvVar;       // the variable naming the kit folder
    std::string SearchMask;   // install folders to search ("java/jdk*"); empty: none
    std::string InitialDir;   // the variable's current value
    bool NoPath = false;      // the kit's program folder stays off the PATH
    int Flag = 0;
};

// The dialog: True with KitDir the confirmed folder (already stored). Installed by the windows;
// unset, the check fails without asking.
using TSdkPathDialogHook = std::function<bool(const TSdkPathRequest& request, std::string& kitDir)>;
TSdkPathDialogHook& SdkPathDialogHook();

bool CheckSdkPath(const std::string& relProgram, const std::string& subDirs, const std::string& captionHead,
                  const std::string& downloadUrl, std::string& kitDir, const std::string& envVar,
                  const std::string& purpose, const std::string& searchMask, bool noPath, int flag);
bool CheckJava(const std::string& purpose, const std::string& suffix);
bool CheckAndroidSdk(const std::string& purpose, const std::string& suffix);

// The kits' download pages.
extern const char* const JavaDownloadUrl;
extern const char* const AndroidSdkDownloadUrl;

// Where the dialog's search looks after the PATHs: the program folders (with the search mask and
// its last part) and the system's JVM folder (every sub-folder). Tests point them elsewhere.
struct TSdkInstallFolders {
    std::vector<std::string> ProgramFolders;
    std::string JvmFolder;
};
std::function<TSdkInstallFolders()>& SdkInstallFoldersHook();

// The dialog's search: RelProgram in the folders of the user's stored PATH, of the process's PATH,
// then in the install folders (only with a search mask). KitDir is the folder above RelProgram.
bool FindSdkKit(const std::string& relProgram, const std::string& searchMask, std::string& kitDir);

// Stores a kit folder that holds RelProgram: the variable, and without NoPath the program's folder
// and each of SubDirs as PATH entries relative to it, each once. False (nothing stored) when the
// folder does not hold RelProgram.
bool StoreSdkPath(const std::string& kitDir, const std::string& relProgram, const std::string& envVar,
                  const std::string& subDirs, bool noPath);

// The Firefox add-on SDK folder ("Paths"/"MozAddonSDK" of the main settings file, with its "/"),
// read when the settings are loaded. Nothing here uses it.
struct TMozillaStatic {
    static std::string AddonSdkPath();
    static void SetAddonSdkPath(const std::string& path);
};
void RegisterSdkSettingsEvents();
void UnregisterSdkSettingsEvents();

}  // namespace orvik
