/*
 * Copies the program's default files into the user's folders, then replaces a modules folder that
 * lacks "index.js" by unpacking "app.zip". An exception ends the seeding at that step, but the ini
 * cache is dropped in either case.
 */
#include "shell/startup/default_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/core/identity.h"
#include "foundation/files/files.h"
#include "foundation/files/zip.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"

namespace orvik {

std::string GetDefaultFilesFolder() { return GetProgramFolder() + "DefaultFiles/"; }

namespace {

bool IsLink(const std::string& path) {
    // lstat looks at the link itself, so a link to a folder is a link here and not a folder for
    // IsFolder.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A "modules" folder without "index.js" is unusable and goes. A link is only unlinked: what it
// points to belongs to someone else.
void DropUnusableModules(const std::string& modules) {
    if (CheckFileExists(modules + "/index.js")) return;
    if (IsLink(modules)) ::unlink(modules.c_str());
    else if (IsFolder(modules)) DeleteDir(modules);
}

}  // namespace

void SeedDefaultFiles() {
    const std::string source = GetDefaultFilesFolder();
    const uint32_t keepUsers = cfFailIfExists;
    try {
        const std::string common = GetVendorCommonFolder(true);
        // Renamed before the copy, so the user's old settings hold the new name first and
        // cfFailIfExists keeps them.
        RenameFileMsg(common + "codecomp_js.ini", common + "codecomp.ini", false);
        CopyDirTree(source + "Common", common, keepUsers);
        CopyDirTree(source + "Template", GetUserTemplateFolder(true), keepUsers);
        CopyDirTree(source + AppShortName, GetUserAppFolder(true), keepUsers);
        CopyDirTree(source + "user", GetUserProfileFolder(), keepUsers);
        // With a trailing slash lstat would follow a link, and IsLink would miss it.
        const std::string modules = ExcludeTrailingPathDelimiter(GetUserModulesFolder(false));
        DropUnusableModules(modules);
        struct stat st {};
        // A plain file named like the folder still counts as present and blocks unpacking.
        if (::lstat(modules.c_str(), &st) != 0 && CheckFileExists(source + "app.zip") &&
            !UnzipToFolder(source + "app.zip", modules))
            DeleteDir(modules);  // a damaged archive leaves nothing half unpacked
    } catch (...) {
        // Seeding never stops the start.
    }
    ClearIniCache();
}

}  // namespace orvik
