/*
 * Application events drive a small state machine that decides when the cached entry list must be
 * rebuilt by walking the working folder. Opening a project or a relevant file change only sets
 * FDirty, and the next timer tick does the walk, so a burst of changes costs one rebuild. FLock
 * guards the flags and the finished list but is not held during the walk. Readers wait on FDone
 * while FBusy is set. GetFiles stands apart: it walks the disk itself and touches none of this
 * state.
 */
#include "projects/files/project_file_list.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "codemodel/projects/project_events.h"
#include "codemodel/registries/project_hooks.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/enum_files.h"
#include "foundation/files/files.h"
#include "projects/model/custom_project.h"

namespace orvik {

namespace {
std::unique_ptr<TProjectFiles> gList;

// Polled during long work and waits, so that neither holds up the program's end.
bool Ending() { return (AppState.load() & asTerminating) != 0; }
}  // namespace

TProjectFiles::TProjectFiles() {
    RegisterAppEvents(AppEventIdProc(this, "files", [this](void* data, bool&, int&, int id) { HandleEvent(data, id); }),
                      {AppEventProjectOpened, AppEventProjectClosing, AppEventTerminating, AppEventProjectFilesChanged,
                       AppEventTimerTick});
}

TProjectFiles::~TProjectFiles() { UnregisterAppEventObject(this); }

void TProjectFiles::HandleEvent(void* data, int id) {
    if (id == AppEventProjectOpened) {
        std::lock_guard g(FLock);
        FActive = true;
        FDirty = true;
        return;
    }
    {
        std::lock_guard g(FLock);
        if (!FActive) return;
        if (id == AppEventTerminating || id == AppEventProjectClosing) {
            FActive = false;
            return;
        }
        // Only these three actions mark the list dirty; other changes leave it as it is.
        if (id == AppEventProjectFilesChanged) {
            auto* change = static_cast<FilesChangedData*>(data);
            if (change && (change->Action == 1 || change->Action == 2 || change->Action == 5)) FDirty = true;
            return;
        }
        if (id != AppEventTimerTick || !FDirty) return;
    }
    // Called after the lock's scope has closed, because Rebuild takes the same non-recursive FLock
    // and would deadlock inside it.
    Rebuild();
}

void TProjectFiles::Rebuild() {
    {
        std::lock_guard g(FLock);
        // Cleared before the walk, not after: a change reported while the walk runs sets it again,
        // and the next tick rebuilds once more.
        FDirty = false;
        FBusy = true;
    }
    // A new list replaces the old one at the end: readers never see a half-built one.
    std::vector<TProjectFileEntry> files;
    std::shared_ptr<TCustomProject> project = GetActiveCustomProject();
    if (project && !project->WorkingDir.empty()) {
        files.reserve(1000);
        EnumFiles(
            project->WorkingDir,
            [&](const TSearchRec& rec, const std::string& folder, int& stop) {
                if (Ending()) {
                    stop = esStop;
                    return;
                }
                const std::string full = IncludeTrailingPathDelimiter(folder) + rec.Name;
                if (!project->ContainsFile(full)) {
                    // Attribute bit 16 marks a folder. One that the project doesn't contain is
                    // skipped with everything below it, while a rejected file is just passed over.
                    if (rec.Attr & 16) stop = esSkipDir;
                    return;
                }
                if (rec.Attr & 16) return;
                if (files.size() == files.capacity()) files.reserve(files.size() + 1000);
                files.push_back({IncludeTrailingPathDelimiter(folder), rec.Name});
            },
            "*.*", MaxDepth);
    }
    {
        std::lock_guard g(FLock);
        // A walk cut short by the program's end holds a partial list, so the previous one stays.
        // FBusy is cleared either way, or readers would go on waiting.
        if (!Ending()) {
            files.shrink_to_fit();
            FFiles = std::move(files);
        }
        FBusy = false;
    }
    FDone.notify_all();
}

std::vector<TProjectFileEntry> TProjectFiles::GetFileEntries() {
    // The wait ends after at most 100 ms to test Ending() again, since setting the terminating
    // flag doesn't notify FDone.
    std::unique_lock g(FLock);
    while (FBusy && !Ending()) FDone.wait_for(g, std::chrono::milliseconds(100));
    return FFiles;
}

bool TProjectFiles::Active() const {
    std::lock_guard g(FLock);
    return FActive;
}

bool TProjectFiles::Dirty() const {
    std::lock_guard g(FLock);
    return FDirty;
}

bool TProjectFiles::Busy() const {
    std::lock_guard g(FLock);
    return FBusy;
}

// Unlike the cached list, this walk has no depth limit and returns sorted paths. Without an active
// project or a root folder the result is empty.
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

TProjectFiles* ProjectFiles() { return gList.get(); }

void CreateProjectFiles() {
    // A repeated call keeps the existing list, so its event registration isn't made twice.
    if (!gList) gList = std::make_unique<TProjectFiles>();
}

void FreeProjectFiles() { gList.reset(); }

}  // namespace orvik
