/*
 * Ties the tidy configuration file to the main window's menu and to the open HTML documents. Each
 * watch pass runs BeforeCheck, which hands the menu update to the main thread; a click on the item
 * copies the user-level file into the active project. A changed file arrives through
 * FileChangedSync and leads to a new check of the documents it governs.
 */
#include "documents/tidy/tidy_config_file.h"

#include "codemodel/files/files_list_intf.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/items/code_items.h"
#include "codemodel/registries/project_hooks.h"
#include "documents/frames/main_form.h"
#include "documents/tidy/html_tidy.h"
#include "documents/tidy/tidy_hooks.h"
#include "foundation/core/active_project.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/threads/thread.h"

#include <fstream>
#include <sstream>

namespace orvik {

namespace {

// The folder the configuration files' watch uses, else the code model's active project.
std::string ActiveProjectFolder() {
    const std::string dir = ActiveProjectDir();
    if (!dir.empty()) return dir;
    auto project = GetActiveProject();
    return project ? project->GetRootDir() : std::string();
}

}  // namespace

THtmlTidyConfigFile::THtmlTidyConfigFile() : TNameValueConfigFile("HtmlTidy", TidyConfigName) {
    FHelpFile = GetHelpFolder() + "HtmlTidy/HtmlTidy-QuickRef.html";
    SetDocFile(FHelpFile);
}

// Stops the watch while this class's overrides still exist; in the base destructor, virtual calls
// would no longer reach them.
THtmlTidyConfigFile::~THtmlTidyConfigFile() { SetWatching(false); }

void THtmlTidyConfigFile::BeforeCheck(TThread* thread) {
    TNameValueConfigFile::BeforeCheck(thread);
    if (AppState.load() & asTerminating) return;
    TThread::Synchronize(thread, [this] { UpdateMenuItem(); });
}

void THtmlTidyConfigFile::UpdateMenuItem() {
    // Tested again here because the application may have begun to end after BeforeCheck looked.
    if (AppState.load() & asTerminating) return;
    const TTidyWindowHooks& hooks = TidyWindowHooks();
    if (!FMenuItemMade) {
        if (!hooks.AddConfigMenuItem || !hooks.AddConfigMenuItem(FileName(), [this] { CreateProjectCopy(); })) return;
        // Set only when the hook reports success, so a missing hook or window is tried again at
        // the next pass.
        FMenuItemMade = true;
    }
    const std::string folder = ActiveProjectFolder();
    const bool hasProjectFile =
        !folder.empty() && CheckFileExists(IncludeTrailingPathDelimiter(folder) + FileName());
    if (hooks.EnableConfigMenuItem) hooks.EnableConfigMenuItem(!hasProjectFile);
}

void THtmlTidyConfigFile::CreateProjectCopy() {
    const std::string folder = ActiveProjectFolder();
    if (folder.empty()) return;
    const std::string target = IncludeTrailingPathDelimiter(folder) + FileName();
    std::string text;
    {
        std::ifstream in(UserFile(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    {
        // The inner block closes the stream before the file is opened below, so the editor finds
        // the whole text on disk.
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            ShowErrorBox("The file \"" + target + "\" could not be written");
            return;
        }
    }
    if (const auto& open = TidyWindowHooks().OpenFile) {
        open(target);
    } else if (TMainFormRef form; form) {
        IPtr<ICustomChildForm> doc;
        form->OpenDocument(target, true, doc, false);
    }
}

void THtmlTidyConfigFile::FileChangedSync(const std::string& fileName) { ConfigChanged(fileName); }

void THtmlTidyConfigFile::ConfigChanged(const std::string& fileName) {
    ILangsFilesList* files = GetLangsFilesIntf();
    if (!files) return;
    for (const IPtr<ILangsFile>& file : files->GetAllFiles()) {
        if (!file || !IsHtmlFileType(file->GetFileType())) continue;
        // The configuration in effect is worked out anew per document: when the user-level file
        // changes, a document governed by a project's own copy is skipped.
        if (!IsSameFileName(GetConfigFileFor(file->GetFileName()), fileName)) continue;
        files->CheckFileLibraries(file, false);
    }
}

}  // namespace orvik
