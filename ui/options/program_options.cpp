/*
 * Holds the rules behind the options dialog: normalising help locations, finding the program that
 * starts a browser, and copying user data to a new root. ResolveHelpBrowser reads the choice for a
 * help source and leaves the lookup to GetBrowserCommand. MoveUserData finds the old and new
 * roots, and CopyUserDataFolders checks them before CopyTree walks the folders. Failed copies are
 * collected instead of ending the walk.
 */
#include "ui/options/program_options.h"

#include <filesystem>

#include "codemodel/scriptlangs/help_index_map.h"
#include "documents/browsers/installed_browsers.h"
#include "foundation/core/helpers.h"
#include "foundation/core/identity.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/text/strings.h"
#include "foundation/core/scope_guard.h"

namespace orvik {

const THelpSource kHelpSources[6] = {
    {"script56", "Microsoft Windows Script Technologies"},
    {"htm4.01", "HTML 4.01 Specification"},
    {"css2.1", "CSS 2.1 Specification"},
    {"extjs", "ExtJs 4 Docs"},
    {"jquery", "jQuery API"},
    {"jqueryui", "jQuery UI "},
};

std::string TidyHelpPath(const std::string& text) {
    if (text.empty()) return text;
    const std::string lower = LowerCase(text);
    if (lower.rfind("http://", 0) == 0 || lower.rfind("ms-help://", 0) == 0)
        return text.back() == '/' ? text : text + "/";
    if (HasFileExt(text, ".chm")) return text;
    return IncludeTrailingPathDelimiter(text);
}

void UpdateScriptHelp() {
    const std::string path = IniReadString(GetVendorCommonIniFileName(), "Help", "script56", "");
    // The size must exceed 1500000 bytes, so a file of exactly that size loses its entry. The else
    // branch also clears an entry left by an earlier location.
    if (!path.empty() && HasFileExt(path, ".chm") && CheckFileExists(path) && GetFileSize(path) > 1500000)
        SetHelpIndexEntry("script56", ".1h.dbf");
    else
        RemoveHelpIndexEntry("script56");
}

bool GetBrowserCommand(int id, std::string& program, std::string& params) {
    program.clear();
    params.clear();
    int kind = id;
    TBrowsers::ValidateBrowserId(kind);
    if (kind == bkDefault) kind = GetBrowsers().DefaultBrowser();
    std::string path, args;
    // Detection comes first, so a browser that is not found returns False before the user's own
    // path settings are read.
    if (!DetectBrowser(kind, path, args) || path.empty()) return false;
    if (!BrowserPathKey(kind).empty()) {
        IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName());
        if (ini) {
            IPtr<IFPIniFileUTF8> locked = ini->LockIni();
            // The guard unlocks the ini file when the block ends, also when LoadBrowserPath
            // throws.
            TScopeGuard unlock([&ini] { ini->UnlockIni(); });
            LoadBrowserPath(kind, path, args, *locked);
        }
    }
    if (path.empty()) return false;
    program = path;
    params = args;
    return true;
}

bool ResolveHelpBrowser(const std::string& name, std::string& program, std::string& params) {
    program.clear();
    params.clear();
    // The default choice leaves the help to the program's own help window.
    const int id = IniReadInteger(GetVendorCommonIniFileName(), "Help", name + "_id", bkDefault);
    if (id == bkDefault) return false;
    return GetBrowserCommand(id, program, params);
}

TOptionsShellHooks& OptionsShellHooks() {
    // Made on the first call, so the shell can fill in the hooks at any point of start-up.
    static TOptionsShellHooks hooks;
    return hooks;
}

void RemoveHelpDatabaseByName(const std::string& name) {
    // Without a hook set by the shell the call does nothing.
    if (OptionsShellHooks().RemoveHelpDatabase) OptionsShellHooks().RemoveHelpDatabase(name);
}

namespace {

// Copies the tree below Source into Dest, file by file; the files that fail are collected.
void CopyTree(const std::filesystem::path& source, const std::filesystem::path& dest,
              std::vector<std::string>& failed) {
    std::error_code ec;
    // A source folder that does not exist is skipped and not counted as a failure, so a root with
    // only one of the two folders still copies.
    if (!std::filesystem::is_directory(source, ec)) return;
    std::filesystem::create_directories(dest, ec);
    if (ec) {
        failed.push_back(dest.string());
        return;
    }
    for (auto it = std::filesystem::directory_iterator(source, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::filesystem::path target = dest / it->path().filename();
        // Each entry has its own error code; sharing ec would let one failed file end the loop.
        std::error_code e;
        if (it->is_directory(e)) {
            CopyTree(it->path(), target, failed);
        } else if (!std::filesystem::copy_file(it->path(), target, std::filesystem::copy_options::overwrite_existing, e)) {
            failed.push_back(it->path().string());
        }
    }
    // An error in listing the folder ends the loop early, so the folder itself is reported because
    // some entries may not have been reached.
    if (ec) failed.push_back(source.string());
}

bool IsInside(const std::string& folder, const std::string& path) {
    // The delimiter on both sides keeps "/d/Common2" from counting as inside "/d/Common", while a
    // folder does count as inside itself.
    const std::string f = IncludeTrailingPathDelimiter(folder);
    const std::string p = IncludeTrailingPathDelimiter(path);
    return FileNameStartsWith(f, p);
}

}  // namespace

bool CopyUserDataFolders(const std::string& oldRoot, const std::string& newRoot, std::vector<std::string>& failed,
                         std::string& error) {
    failed.clear();
    error.clear();
    const std::string from = IncludeTrailingPathDelimiter(oldRoot);
    const std::string to = IncludeTrailingPathDelimiter(newRoot);
    const std::string folders[] = {"Common", AppShortName};
    // A copy into a folder that is being copied would copy its own copies without end.
    if (IsSameFileName(from, to)) {
        error = "The new data folder \"" + to + "\" is the old one.";
        return false;
    }
    for (const std::string& f : folders)
        if (IsInside(from + f, to)) {
            error = "The new data folder \"" + to + "\" lies inside \"" + from + f + "\", which is copied into it.";
            return false;
        }
    for (const std::string& f : folders) CopyTree(from + f, to + f, failed);
    return failed.empty();
}

bool MoveUserData(bool copyFiles) {
    if (!copyFiles) return true;
    // The old root must be read before the cache is reset, as the same function answers with the
    // new root afterwards.
    const std::string oldRoot = GetVendorDataFolder(false);
    ResetUserDataFolderCache();
    const std::string newRoot = GetVendorDataFolder(true);
    std::vector<std::string> failed;
    std::string error;
    if (CopyUserDataFolders(oldRoot, newRoot, failed, error)) return true;
    // An empty error with a False result means the copy ran but some files failed; a refusal has
    // already set its own text.
    if (error.empty()) {
        error = "These files were not copied into \"" + newRoot + "\":";
        for (const std::string& f : failed) error += "\n" + f;
    }
    ShowErrorBox(error);
    return false;
}

}  // namespace orvik
