// The parsed-file cache follows the project's life: it preloads the models of a scanned project one
// file per queued call, marks the models that belong to an opening project, and gives the items of
// a closed project's models back fifteen minutes after the project closed.
#include "codemodel/cache/parsed_file_cache.h"

#include "codemodel/filetypes/file_types.h"
#include "codemodel/files/parsed_file.h"
#include "codemodel/projects/maintenance_hooks.h"
#include "codemodel/projects/project_events.h"
#include "codemodel/registries/file_hosts.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/startup/code_model_startup.h"
#include "codemodel/store/file_items_store.h"
#include "codemodel/store/items_observer.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/lists/containers.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/strings.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "foundation/core/scope_guard.h"

#include <algorithm>

namespace orvik {

namespace {

constexpr uint64_t ReleaseDelayMs = 900000;  // 15 minutes
// The limit holds for scan steps alone. A name is added while the size is at most 1000, so a scan
// can fill the queue to 1001 names.
constexpr size_t MaxPreloadNames = 1000;
constexpr uint32_t Bit(uint8_t n) { return 1u << n; }

bool Terminating() { return AppState.load() & asTerminating; }

// The queued calls name the cache they were queued by; a cache freed meanwhile is not called.
void QueuePreloadNext(TLangsFilesList* cache) {
    TThread::ForceQueue(nullptr, [cache] {
        if (GetLangsFilesList() == cache) cache->PreloadNext();
    });
}

TProjectBase* ProjectOf(void* data) { return static_cast<TProjectBase*>(data); }

// The idle list belongs to the main thread; the timer's tick may come from another.
void JoinIdleList(TLangsFilesList* cache) {
    // The cache is looked up again when this runs, as it may have been freed while the call
    // waited. The idle handler itself uses the bare pointer, so UnregisterEventHandlers must
    // remove it before the cache goes.
    auto join = [cache] {
        if (GetLangsFilesList() == cache) AddIdleHandler(cache, [cache] { cache->ReleaseNext(); });
    };
    if (IsMainThread()) {
        join();
    } else {
        TThread::Queue(nullptr, join);
    }
}

}  // namespace

bool TLangsFilesList::IsExcludedFile(const std::string& fileName, uint8_t fileType) {
    std::string path = CacheFileName(fileName);
    if (std::shared_ptr<TProjectBase> project = GetActiveProject()) {
        std::string relative, root;
        // The leading slash lets a top-level folder match: a relative "bin/a.js" becomes
        // "/bin/a.js", which holds "/bin/". Using the part below the root also keeps a project
        // stored under some ".../out/..." folder from being excluded as a whole.
        if (project->SplitProjectPath(path, relative, root)) path = "/" + relative;
    }
    std::string lower = LowerCaseUTF8(path);
    for (const std::string& folder : GetExcludedFolders())
        if (lower.find(LowerCaseUTF8(folder)) != std::string::npos) return true;
    return fileType == 11 && IsSameFileExt(GetFileExt(path), ".map");
}

void TLangsFilesList::OnProjectScanStep(void* data, bool&, int&) {
    auto* entry = static_cast<ScanStepData*>(data);
    if (!entry || entry->IsDirectory()) return;
    // Scan steps just collect names; loading starts with the closing step. That step must not
    // carry the folder bit, since folder entries have already returned above.
    if (entry->Finished) {
        QueuePreloadNext(this);
        return;
    }
    std::string name = CacheFileName(entry->FullPath);
    if (name.empty()) return;
    {
        std::lock_guard g(FPreloadLock);
        // A full queue ends the step early, before the type and project are looked up. The lock is
        // released for those lookups, so the size is tested again before the push.
        if (FPreloadQueue.size() > MaxPreloadNames) return;
    }
    uint8_t type = GetFileTypeByName(name, false);
    // Types 9, 10 and 11 are taken on their type alone; 3, 4 and 5 also have to belong to the
    // active project and not be excluded.
    bool add = type == 9 || type == 10 || type == 11;
    if (!add && (type == 3 || type == 4 || type == 5)) {
        std::shared_ptr<TProjectBase> project = GetActiveProject();
        add = project && project->ContainsFile(name) && !IsExcludedFile(name, type);
    }
    if (!add) return;
    std::lock_guard g(FPreloadLock);
    if (FPreloadQueue.size() <= MaxPreloadNames) FPreloadQueue.push_back({name, 0});
}

void TLangsFilesList::OnProjectFilesChanged(void* data, bool&, int&) {
    auto* change = static_cast<FilesChangedData*>(data);
    if (!change || (change->Action != 1 && change->Action != 5)) return;
    std::string name = CacheFileName(change->FullPath);
    if (name.empty()) return;
    uint8_t type = GetFileTypeByName(name, false);
    std::shared_ptr<TProjectBase> project = GetActiveProject();
    if (!project || !project->ContainsFile(name) || IsExcludedFile(name, type)) return;
    {
        std::lock_guard g(FPreloadLock);
        // The 1 becomes the true passed to GetFile in PreloadNext. The entry goes to the back,
        // where PreloadNext takes from, so a changed file comes before names left over from a
        // scan.
        FPreloadQueue.push_back({name, 1});
    }
    QueuePreloadNext(this);
}

void TLangsFilesList::PreloadNext() {
    // Returning without queuing another call ends the chain at shutdown.
    if (Terminating()) return;
    TPreloadEntry entry;
    bool found = false, more = false;
    {
        std::lock_guard g(FPreloadLock);
        if (!FPreloadQueue.empty()) {
            entry = std::move(FPreloadQueue.back());
            FPreloadQueue.pop_back();
            found = true;
        }
        // Read under the same lock as the removal, so it describes the queue just after this entry
        // left. With three names queued, the third call finds more false and stops.
        more = !FPreloadQueue.empty();
    }
    if (found) {
        IPtr<ILangsFile> file;
        // The returned model is not used here; the call is made for its effect on the cache.
        GetFile(entry.FileName, 0, file, entry.Value == 1);
    }
    // Each call handles one file and queues the next call, so other queued work can run between
    // two files.
    if (more) QueuePreloadNext(this);
}

void TLangsFilesList::OnProjectClosing(void* data, bool&, int&) {
    // Pending releases, preloads and rechecks are dropped before the project is looked at, so this
    // happens even when the event carries none.
    ReleaseQueue->Clear();
    {
        std::lock_guard g(FPreloadLock);
        FPreloadQueue.clear();
    }
    ClearRecheckQueue();
    TProjectBase* project = ProjectOf(data);
    if (!project) return;
    std::string name = project->GetFileName();
    if (name.empty()) return;
    // The whole 64-bit tick is kept: a stored low half would make every entry look expired once
    // the system has run 2^32 ms.
    uint64_t now = GetMaintenanceTick();
    std::lock_guard g(FProjectsLock);
    // The list stays sorted by file name with one entry per project. Closing the same project
    // again replaces its tick and so restarts the fifteen minutes.
    auto at = std::lower_bound(FClosedProjects.begin(), FClosedProjects.end(), name,
                               [](const TClosedProjectEntry& e, const std::string& n) { return e.FileName < n; });
    if (at != FClosedProjects.end() && at->FileName == name) {
        at->Tick = now;
    } else {
        FClosedProjects.insert(at, {name, now});
    }
}

void TLangsFilesList::OnProjectOpening(void* data, bool&, int&) {
    {
        std::lock_guard g(FProjectsLock);
        // The defaults are put back at each opening. IsExcludedFile looks for them as substrings,
        // and the slashes on both sides keep "/bin/" from matching "/cabin/".
        FExcludedFolders = {"/bin/", "/dist/", "/test/", "/out/", "/node_modules/"};
    }
    TProjectBase* project = ProjectOf(data);
    if (!project) return;
    // The name mask covers the folder entry itself and the path mask what lies below it. The
    // filter ignores masks it already has, so opening a project again adds nothing.
    project->GetFilter().AddNameMask("node_modules");
    project->GetFilter().AddPathMask("*/node_modules/*");
    std::string root = GetProjectRootFolder();
    // No project may be active yet at this point, which leaves the global folder empty; the
    // opening project's own root then stands in.
    if (root.empty()) root = project->GetRootDir();
    for (const IPtr<ILangsFile>& file : GetAllFiles()) {
        TLockedFile locked(file);
        std::string name = locked.Info.FileName;
        bool contained = project->ContainsFile(name);
        // The flag is written for each model, not just set for the contained ones, so a mark left
        // by an earlier project is cleared. OnProjectOpened and ReleaseClosedProjects read it.
        file->SetFlag(4, contained);
        file->SetFlag(5, !root.empty() && FileNameStartsWith(root, name));
        if (contained && !file->HasFlag(7)) file->SetChanged(true);
    }
}

void TLangsFilesList::OnProjectOpened(void* data, bool&, int&) {
    if (TProjectBase* project = ProjectOf(data)) {
        std::string name = project->GetFileName();
        std::lock_guard g(FProjectsLock);
        // A project opened again within the fifteen minutes leaves the list, so the timer does not
        // release its models.
        std::erase_if(FClosedProjects, [&](const TClosedProjectEntry& e) { return e.FileName == name; });
    }
    for (const IPtr<ILangsFile>& file : GetAllFiles()) {
        // Flag 4 is set by OnProjectOpening, so that event has to come before this one.
        if (!file->HasFlag(4)) continue;
        InitFileHostKind(file);
        CheckFileLibraries(file, false);
    }
}

void TLangsFilesList::ReleaseClosedProjects(void*, bool&, int&) {
    uint64_t now = GetMaintenanceTick();
    std::string projectName;
    {
        std::lock_guard g(FProjectsLock);
        for (const TClosedProjectEntry& e : FClosedProjects)
            if (e.Tick > now || now - e.Tick > ReleaseDelayMs) {
                projectName = e.FileName;
                break;
            }
    }
    if (projectName.empty()) return;
    std::string folder = GetFilePath(projectName);
    std::string programFolder = GetProgramFolder();
    bool queued = false;
    for (const IPtr<ILangsFile>& file : GetAllFiles()) {
        // The active project is asked for again with each file, since it can change during the
        // loop. Stopping early keeps the project in FClosedProjects, so a later tick tries again,
        // while the files queued so far still go to the idle list.
        std::shared_ptr<TProjectBase> active = GetActiveProject();
        if (Terminating() || (active && (active->IsBusy() || active->GetFileName() == projectName))) {
            if (queued) JoinIdleList(this);
            return;
        }
        if (file->GetDefinition() || file->GetLibraryDefinition()) continue;
        uint32_t flags = file->GetFlags();
        // 0x1038 is bits 3, 4, 5 and 12; a model with one of them is kept. Bits 4 and 5 are the
        // ones OnProjectOpening sets for files of the project or below its root.
        if (flags & 0x1038) continue;
        std::string name = file->GetFileName();
        if (!programFolder.empty() && FileIsInFolder(name, programFolder)) continue;
        // Of the models that get this far, one with bits 9 and 7 set is kept when it lies outside
        // the closed project's folder.
        if ((flags & Bit(9)) && !FileIsInFolder(name, folder) && (flags & (Bit(4) | Bit(7)))) continue;
        // A pass that was broken off and repeated meets the same files again, so those still
        // waiting must not be added twice.
        ReleaseQueue->AddIfMissing(IPtr<IInterface>(file.get()));
        queued = true;
    }
    if (queued) JoinIdleList(this);
    // The entry goes only after a full pass over the files. FProjectsLock is not held during that
    // pass, so the entry is found by name again.
    std::lock_guard g(FProjectsLock);
    std::erase_if(FClosedProjects, [&](const TClosedProjectEntry& e) { return e.FileName == projectName; });
}

void TLangsFilesList::ReleaseNext() {
    IPtr<ILangsFile> file;
    bool empty;
    {
        ReleaseQueue->Lock();
        // The lock covers just the taking of one entry. The observer and the exchange of stores
        // below run without it.
        TScopeGuard unlock([this] { ReleaseQueue->Unlock(); });
        if (Terminating()) {
            ReleaseQueue->Clear();
        } else if (ReleaseQueue->GetCount() > 0) {
            IPtr<IInterface> last = ReleaseQueue->Last();
            ReleaseQueue->Delete(ReleaseQueue->GetCount() - 1);
            // The queue holds plain interfaces; an entry that is not a file gives null here and is
            // skipped below.
            file = IPtr<ILangsFile>(dynamic_cast<ILangsFile*>(last.get()));
        }
        // Counted after the removal and under the same lock, so the pass that takes the last file
        // also leaves the idle list.
        empty = ReleaseQueue->GetCount() == 0;
    }
    if (file) {
        IPtr<ILangsFileItems> items;
        file->GetItems(items);
        // The observer is told while the old items are still the file's own; the local reference
        // keeps them alive until this block ends.
        if (IItemsObserver* observer = GetItemsObserver(); observer && items) observer->ItemsReleasing(items);
        // The model object stays in the cache; only its store is exchanged for a new one, which
        // lets go of the old items.
        file->SetNewItems(TILangsFileItems::Create(file), nullptr);
        file->SetModified(true);
    }
    if (empty) RemoveIdleHandler(this);
}

std::vector<TPreloadEntry> TLangsFilesList::GetPreloadQueue() {
    std::lock_guard g(FPreloadLock);
    return FPreloadQueue;
}

std::vector<TClosedProjectEntry> TLangsFilesList::GetClosedProjects() {
    std::lock_guard g(FProjectsLock);
    return FClosedProjects;
}

std::vector<std::string> TLangsFilesList::GetExcludedFolders() {
    std::lock_guard g(FProjectsLock);
    return FExcludedFolders;
}

void TLangsFilesList::RegisterEventHandlers() {
    // Put at the front of each list: the cache reacts after the handlers already there.
    RegisterAppEvent(AppEventProjectScanStep, AppEventMethod(this, &TLangsFilesList::OnProjectScanStep), false);
    RegisterAppEvent(AppEventProjectFilesChanged, AppEventMethod(this, &TLangsFilesList::OnProjectFilesChanged),
                     false);
    RegisterAppEvent(AppEventProjectClosing, AppEventMethod(this, &TLangsFilesList::OnProjectClosing), false);
    RegisterAppEvent(AppEventProjectOpening, AppEventMethod(this, &TLangsFilesList::OnProjectOpening), false);
    RegisterAppEvent(AppEventProjectOpened, AppEventMethod(this, &TLangsFilesList::OnProjectOpened), false);
    RegisterAppEvent(LangsFillStateEvent(), AppEventMethod(this, &TLangsFilesList::OnFillState), false);
    // The timer only finds due projects and fills the release queue; the exchange of stores is
    // left to ReleaseNext on idle passes.
    RegisterAppEvent(AppEventTimerTick, AppEventMethod(this, &TLangsFilesList::ReleaseClosedProjects), false);
}

void TLangsFilesList::UnregisterEventHandlers() {
    // Both the event handlers and the idle handler hold this object's bare pointer, so both must
    // be gone before the cache is destroyed.
    UnregisterAppEventObject(this);
    RemoveIdleHandler(this);
}

}  // namespace orvik
