/*
 * Opening the active project starts a scan of its working folder; when that scan ends uncancelled,
 * a folder monitor takes over and passes changes on as events. Beside them a thread waits a
 * little, walks the project tree and has items inserted or removed on the main thread, one update
 * at a time. Scan and monitor share one state under a lock, while two atomic flags govern the tree
 * update. Scanner and monitor are stored in that state before their threads start, since their end
 * handlers compare against it.
 */
#include "projects/scanning/project_scanning.h"

#include <mutex>

#include "documents/files/dir_monitor.h"
#include "documents/frames/main_form.h"
#include "foundation/core/app_events.h"
#include "foundation/core/caught.h"
#include "foundation/core/helpers.h"
#include "foundation/files/enum_files.h"
#include "foundation/files/files.h"
#include "projects/model/custom_project.h"

namespace orvik {

namespace {

bool Ending() { return (AppState.load() & asTerminating) != 0; }

// ---- the children update ----

std::atomic<bool> gUpdateRunning{false};
// Set when an update is asked for while one runs. The worker clears it before each walk and reads
// it afterwards, so a request during the initial pause is served by the first walk, and one during
// a walk brings another.
std::atomic<bool> gUpdateAgain{false};

class TUpdateChildrenThread : public TThread {
public:
    explicit TUpdateChildrenThread(std::shared_ptr<TCustomProject> project) : FProject(std::move(project)) {
        SetFreeOnTerminate(true);
        RegisterAppEvent(AppEventProjectClosing, AppEventProc(this, "closing", [this](void*, bool&, int&) {
                             Terminate();
                         }));
    }
    ~TUpdateChildrenThread() override { UnregisterAppEventObject(this); }

protected:
    void Execute() override {
        // With the default 100 ms the walk begins after 10 x 100 ms = 1 second, so changes made
        // meanwhile share one pass. TerminatedSet sets FWake, which cuts a wait short; the other
        // stop reasons are noticed when the current pause ends.
        for (int i = 0; i < 10; ++i) {
            FWake.WaitFor(ChildrenUpdatePauseMs());
            if (Stopped()) return Done();
        }
        do {
            gUpdateAgain = false;
            FProject->UpdateChildren([this](TCustomProjectItem* item, int kind, bool& stop) { Apply(item, kind, stop); });
        } while (gUpdateAgain.load() && !Stopped());
        Done();
    }
    void TerminatedSet() override { FWake.SetEvent(); }

private:
    bool Stopped() const { return Terminated() || Ending() || FProject->LockTreeCount() > 0; }
    // An item of kind 1 is new and belongs to no one until AddChild takes it over. Any other kind
    // asks for an item's removal, so on a stop that item is left alone.
    void Apply(TCustomProjectItem* item, int kind, bool& stop) {
        if (Stopped()) {
            stop = true;
            if (kind == 1) delete item;  // made for this pass, never inserted
            return;
        }
        // The tree changes on the main thread only, where the window hears of it.
        Synchronize([item, kind] {
            if (!item->Parent) return;
            if (kind == 1) item->Parent->AddChild(std::unique_ptr<TCustomProjectItem>(item));
            else item->Parent->RemoveChild(item);
        });
    }
    // Execute calls this last on both of its paths. It closes the BeginUpdateTreeProject of
    // StartChildrenUpdate and frees the slot for the next update; FProject is moved away, so
    // nothing may use it afterwards.
    void Done() {
        FProject->EndUpdateTreeProject();
        gUpdateRunning = false;
        // The project goes on the main thread, never here.
        Queue(nullptr, [p = std::move(FProject)] {});
    }

    std::shared_ptr<TCustomProject> FProject;
    TEvent FWake;
};

// ---- the project monitor ----

struct TMonitorState {
    std::mutex Lock;
    TProjectScanner* Scanner = nullptr;
    TFSMonitor* FSMonitor = nullptr;  // frees itself; cleared by its OnTerminate on the main thread
    std::shared_ptr<TCustomProject> Project;
    bool Started = false;
};

// Allocated once and never deleted, so a thread that ends during program exit can still take the
// lock.
TMonitorState& Monitor() {
    static auto* m = new TMonitorState;
    return *m;
}

// On the main thread (events 17 and 20 and the scanner's end come there).
void StopRunning() {
    TMonitorState& m = Monitor();
    TFSMonitor* monitor = nullptr;
    {
        std::lock_guard g(m.Lock);
        if (m.Scanner) {
            // Its end finds itself no longer the running scanner (OnTerminate is read by its thread).
            m.Scanner->Cancelled = true;
            m.Scanner->Terminate();
            m.Scanner = nullptr;
        }
        // The monitor is taken out under the lock but stopped after its release, as the monitor's
        // OnTerminate handler takes the same lock and std::mutex is not recursive.
        monitor = std::exchange(m.FSMonitor, nullptr);
    }
    if (monitor) monitor->Stop();
}

// On the notifier's thread.
void FilesChanged(const std::weak_ptr<TCustomProject>& weak, TFSNotifier& notifier) {
    // The callback holds a weak reference, so watching alone keeps no project alive. Changes are
    // dropped while the project is still opening.
    std::shared_ptr<TCustomProject> project = weak.lock();
    if (!project || (project->State & psOpening)) return;
    FireAppEvent(AppEventProjectFilesChanged, static_cast<FilesChangedData*>(&notifier));
    // The project goes on the main thread, never here.
    TThread::Queue(nullptr, [p = std::move(project)] {});
}

// Once per project: the folders the system gives no watches for are checked at the timer's ticks.
void WatchLimitReached(const std::weak_ptr<TCustomProject>& weak, int polledFolders) {
    TThread::Queue(nullptr, [weak, polledFolders] {
        std::shared_ptr<TCustomProject> project = weak.lock();
        if (!project || project != GetActiveCustomProject()) return;
        if (IMainForm* form = MainForm())
            form->ShowPopupNotice("The system gives no more folder watches: " + std::to_string(polledFolders) +
                                      " folders of the project are checked for changes every half second "
                                      "(raise fs.inotify.max_user_watches)",
                                  "Project", 8000, -1, -1);
    });
}

void ScannerDone(TThread* thread) {
    TMonitorState& m = Monitor();
    auto* scanner = static_cast<TProjectScanner*>(thread);
    std::shared_ptr<TCustomProject> project;
    {
        std::lock_guard g(m.Lock);
        // A scanner that StopRunning dropped, or that a newer one replaced, no longer matches and
        // must not start a monitor.
        if (m.Scanner != scanner) return;
        m.Scanner = nullptr;
        if (scanner->Cancelled) return;
        project = m.Project;
    }
    if (!project) return;
    std::weak_ptr<TCustomProject> weak = project;
    auto* monitor = new TFSMonitor(project->WorkingDir, [weak](TFSNotifier& n) { FilesChanged(weak, n); }, true, false,
                                   true, true);
    monitor->OnWatchLimit = [weak](TFSMonitor&, int polled) { WatchLimitReached(weak, polled); };
    monitor->OnTerminate = [](TThread* t) {
        std::lock_guard g(Monitor().Lock);
        // A newer monitor may be stored by the time an old one ends, so only its own pointer is
        // cleared.
        if (Monitor().FSMonitor == t) Monitor().FSMonitor = nullptr;
    };
    {
        // Stored before Start, or a monitor that ended at once would find nothing to clear and
        // leave a dangling pointer.
        std::lock_guard g(m.Lock);
        m.FSMonitor = monitor;
    }
    monitor->Start();
}

void ProjectOpened(void* data) {
    auto* base = static_cast<TProjectBase*>(data);
    std::shared_ptr<TCustomProject> project = GetActiveCustomProject();
    if (!project || static_cast<TProjectBase*>(project.get()) != base) return;
    StopRunning();
    TMonitorState& m = Monitor();
    auto* scanner = new TProjectScanner(project);
    scanner->OnTerminate = &ScannerDone;
    {
        std::lock_guard g(m.Lock);
        m.Project = project;
        m.Scanner = scanner;
    }
    scanner->Start();
}

void ProjectClosing() {
    StopRunning();
    // Declared outside the lock's block, so that if this is the last reference the project is
    // destroyed with the lock released.
    std::shared_ptr<TCustomProject> old;
    {
        std::lock_guard g(Monitor().Lock);
        old = std::move(Monitor().Project);
    }
}

}  // namespace

uint32_t& ChildrenUpdatePauseMs() {
    static uint32_t ms = 100;
    return ms;
}

// ---- the scanner ----

TProjectScanner::TProjectScanner(std::shared_ptr<TCustomProject> project) : FProject(std::move(project)) {
    SetFreeOnTerminate(true);
    RegisterAppEvent(AppEventProjectClosing, AppEventProc(this, "closing", [this](void*, bool&, int&) { Terminate(); }));
}

TProjectScanner::~TProjectScanner() {
    UnregisterAppEventObject(this);
    if (FProject) Queue(nullptr, [p = std::move(FProject)] {});
}

void TProjectScanner::Execute() {
    TCustomProject* project = FProject.get();
    TPelmoraEnumFiles walk;
    walk.AddDir(project->WorkingDir);
    walk.IncludeMask.clear();
    // The handlers need the entries' kinds, not their sizes and times: a lookup per file would
    // be most of the scan's time.
    walk.ListingOnly = true;
    walk.EnumWithMethod([&](const TSearchRec& rec, const std::string& folder, int& stop) {
        if (Terminated() || Ending()) {
            stop = esStop;
            return;
        }
        // Folders the project contains are passed over without an event; only files are reported.
        // For b.js in /w/src, Dir is "/w/src/" and Name "b.js". The fields are overwritten for the
        // next file, so a listener has to copy what it keeps.
        FullPath = IncludeTrailingPathDelimiter(folder) + rec.Name;
        if (!project->ContainsFile(FullPath)) {
            if (rec.Attr & 16) stop = esSkipDir;  // an excluded folder is not entered
            return;
        }
        if (rec.Attr & 16) return;
        Attr = rec.Attr;
        Name = rec.Name;
        Dir = IncludeTrailingPathDelimiter(folder);
        Ext = GetFileExt(rec.Name);
        // The cast matters: ScanStepData is the second base, so its address can differ from the
        // thread object's, and listeners receive a void pointer.
        FireAppEvent(AppEventProjectScanStep, static_cast<ScanStepData*>(this));
    });
    // A stopped walk sends no final event. After a complete one a last event goes out with
    // Finished set and the file fields blank.
    if (Terminated() || Ending()) return;
    ScanStepData::Finished = true;
    FullPath.clear();
    Name.clear();
    Dir.clear();
    Ext.clear();
    Attr = 0;
    FireAppEvent(AppEventProjectScanStep, static_cast<ScanStepData*>(this));
}

// ---- services ----

void StartChildrenUpdate(TCustomProject* project) {
    std::shared_ptr<TCustomProject> active = GetActiveCustomProject();
    if (!active || active.get() != project || project->LockTreeCount() > 0) return;
    // exchange claims the slot in one step, so of two simultaneous callers one starts the thread
    // and the other only asks for another pass.
    if (gUpdateRunning.exchange(true)) {
        gUpdateAgain = true;
        return;
    }
    try {
        project->BeginUpdateTreeProject();
    } catch (const Exception&) {
        LogCaught("Starting the update of the project tree");
        // Without this the slot would stay taken and no later update could start.
        gUpdateRunning = false;
        return;
    }
    (new TUpdateChildrenThread(active))->Start();
}

bool ChildrenUpdateRunning() { return gUpdateRunning.load(); }

void StartProjectMonitor() {
    TMonitorState& m = Monitor();
    if (m.Started) return;
    m.Started = true;
    RegisterAppEvent(AppEventProjectOpened, AppEventProc(&m, "opened", [](void* data, bool&, int&) { ProjectOpened(data); }));
    RegisterAppEvent(AppEventProjectClosing, AppEventProc(&m, "closing", [](void*, bool&, int&) { ProjectClosing(); }));
    ChildrenUpdateStartHook() = &StartChildrenUpdate;
}

void StopProjectMonitor() {
    TMonitorState& m = Monitor();
    if (!m.Started) return;
    m.Started = false;
    // Handlers and hook go first, so they start nothing new while ProjectClosing ends the running
    // scan or monitor.
    UnregisterAppEventObject(&m);
    ChildrenUpdateStartHook() = nullptr;
    ProjectClosing();
}

bool ProjectScanRunning() {
    std::lock_guard g(Monitor().Lock);
    return Monitor().Scanner != nullptr;
}

bool ProjectFolderWatched() {
    std::lock_guard g(Monitor().Lock);
    return Monitor().FSMonitor != nullptr;
}

}  // namespace orvik
