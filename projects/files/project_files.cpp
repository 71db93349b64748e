#include "projects/files/project_files.h"
#include "foundation/core/identity.h"

#include <sstream>

#include "codemodel/registries/project_hooks.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/process.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>

namespace orvik {

namespace {

struct TProjectFilesCache {
    std::mutex Lock;
    std::optional<std::vector<std::string>> Files;
};

TProjectFilesCache& Cache() {
    static TProjectFilesCache cache;
    return cache;
}

}  // namespace

void FindProjectFiles(std::vector<std::string>& list) {
    TProjectFilesCache& c = Cache();
    std::lock_guard<std::mutex> lock(c.Lock);
    if (!c.Files) {
        std::vector<std::string> found;
        const std::string ext = GetProjectFileExt();
        namespace fs = std::filesystem;
        for (const std::string& dir :
             SplitCommaText(IniReadString(GetUserIniFileName(), "Common", "ProjectsDirs", ""), true)) {
            if (dir.empty()) continue;
            std::error_code ec;
            std::vector<std::string> inDir;
            // The folder itself and its sub-folders (one level deep).
            auto scan = [&](const fs::path& folder) {
                for (const auto& e : fs::directory_iterator(folder, ec))
                    if (e.is_regular_file() && HasFileExt(e.path().string(), ext)) inDir.push_back(e.path().string());
            };
            scan(dir);
            for (const auto& e : fs::directory_iterator(dir, ec))
                if (e.is_directory()) scan(e.path());
            std::sort(inDir.begin(), inDir.end());
            found.insert(found.end(), inDir.begin(), inDir.end());
        }
        c.Files = std::move(found);
    }
    list = *c.Files;
}

void ClearProjectFilesCache() {
    std::lock_guard<std::mutex> lock(Cache().Lock);
    Cache().Files.reset();
}

std::string GetProjectsFolder() { return GetMyDocumentsFolder() + AppShortName + "/"; }

std::string GetDefaultProjectFileName() { return GetProjectsFolder() + "default" + GetProjectFileExt(); }

void AddProjectsDir(const std::string& folder) {
    if (folder.empty()) return;
    IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName());
    if (!ini) return;
    std::vector<std::string> dirs;
    std::stringstream ss(ini->ReadString("Common", "ProjectsDirs", ""));
    std::string part;
    while (std::getline(ss, part, ','))
        if (!part.empty()) dirs.push_back(part);
    const std::string dir = ExcludeTrailingPathDelimiter(folder);
    if (std::find(dirs.begin(), dirs.end(), dir) != dirs.end()) return;
    dirs.push_back(dir);
    std::sort(dirs.begin(), dirs.end());
    std::string text;
    for (const std::string& d : dirs) text += (text.empty() ? "" : ",") + d;
    ini->WriteString("Common", "ProjectsDirs", text);
    try {
        ini->UpdateFile();
    } catch (...) {
    }
    ClearProjectFilesCache();
}

std::vector<std::string> TProjectFiles::GetFiles() {
    std::vector<std::string> files;
    auto project = GetActiveProject();
    if (!project) return files;
    const std::string root = project->GetRootDir();
    if (root.empty()) return files;
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file() && project->ContainsFile(it->path().string())) files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace orvik
