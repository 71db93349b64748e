/*
 * Calls owners' handlers when the modification time of a file they named has changed. One lazily
 * made TFilesMonitor holds the files and their watchers; its thread gathers inotify notices by
 * full path and passes the names to Check, while the application timer passes it the files in
 * folders without a watch. Check compares times, marks the watchers due, calls them with FLock
 * released, and then drops those removed meanwhile. Remove and Check meet through each watcher's
 * state bits, which are changed under FLock.
 */
#include "documents/files/file_monitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/core/time_compare.h"
#include "foundation/files/files.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"

namespace orvik {

namespace {

// Notices that come within this time of each other are checked together.
constexpr int kGatherMs = 50;
// The folder is watched, not the file, so a file that is missing, deleted or replaced by a rename
// is still noticed. IN_ONLYDIR makes the call fail for a path that is no folder.
constexpr uint32_t kFolderMask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_MOVED_TO | IN_CREATE | IN_DELETE |
                                 IN_MOVED_FROM | IN_ONLYDIR;

// Bits of TWatcher.State. Check sets wsPending when it lists a watcher and adds wsCalling around
// the call, which gives 6; a removal during the call makes it 7, the end of the call leaves 1, and
// the clean-up erases it.
enum : uint8_t { wsRemoved = 1, wsPending = 2, wsCalling = 4 };

bool Ending() { return (AppState.load() & asTerminating) != 0; }

// Shared between the file's list and a running Check, so a watcher erased from the list stays
// alive until that check is done with it.
struct TWatcher {
    TFileChangeHandler Handler;
    // Only compared, never dereferenced.
    const void* Owner = nullptr;
    bool InMainThread = false;
    uint8_t State = 0;
    // 0 while a call for the main thread is still queued; the handler's thread once it runs.
    TThreadID CallingThread = 0;
};

struct TFileEntry {
    TDateTime Time = 0;
    std::vector<std::shared_ptr<TWatcher>> Watchers;
};

class TFilesMonitor : public TThread {
public:
    TFilesMonitor() {
        FInotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        FWake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        RegisterAppEvent(AppEventTimerTick, AppEventProc(this, "files monitor", [this](void*, bool&, int&) { Tick(); }));
    }
    // The order matters: the ticks are cut off first, then the thread is woken and waited for, and
    // only then are the descriptors it polls closed.
    ~TFilesMonitor() override {
        UnregisterAppEventObject(this);
        Terminate();
        WaitForNoThrow();
        if (FInotify >= 0) ::close(FInotify);
        if (FWake >= 0) ::close(FWake);
    }

    void Add(const std::string& fileName, TFileChangeHandler handler, const void* owner, bool inMain) {
        std::lock_guard lock(FLock);
        // Only the first watcher of a file records its time and watches its folder. Later ones
        // join the entry, and adding the same owner twice gives two watchers.
        auto [it, added] = FFiles.try_emplace(fileName);
        if (added) {
            it->second.Time = GetFileDateTime(fileName);
            WatchFolder(GetFilePath(fileName));
        }
        auto w = std::make_shared<TWatcher>();
        w->Handler = std::move(handler);
        w->Owner = owner;
        w->InMainThread = inMain;
        it->second.Watchers.push_back(std::move(w));
    }

    // One watcher of FileName (or every watcher of every file when FileName is null).
    void Remove(const std::string* fileName, const void* owner) {
        std::unique_lock lock(FLock);
        const TThreadID self = GetCurrentThreadID();
        auto visit = [&](const std::string& name) -> bool {
            bool found = false;
            auto it = FFiles.find(name);
            if (it == FFiles.end()) return false;
            // Runs from the back, so an erase does not shift the watchers still to be visited.
            // With a file name it stops at the first match, the one this owner added last.
            for (size_t i = it->second.Watchers.size(); i-- > 0;) {
                // The list may change while a running handler is waited for.
                it = FFiles.find(name);
                if (it == FFiles.end()) return found;
                if (i >= it->second.Watchers.size()) continue;
                std::shared_ptr<TWatcher> w = it->second.Watchers[i];
                if (w->Owner != owner || (w->State & wsRemoved)) continue;
                found = true;
                if (w->State & wsCalling) {
                    // Marked before the wait, so a call still queued for the main thread returns
                    // without running the handler. A handler that removes its own watcher does not
                    // wait, as CallingThread is its own thread.
                    w->State |= wsRemoved;
                    // The owner is not freed while its handler runs elsewhere.
                    while ((w->State & wsCalling) && w->CallingThread != self) {
                        // Check needs FLock to clear wsCalling, so waiting with it held would
                        // never end.
                        lock.unlock();
                        // The awaited call may be queued for this very thread, so the main thread
                        // must serve its queue here instead of sleeping.
                        if (IsMainThread()) CheckSynchronize(1);
                        else std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        lock.lock();
                    }
                } else if (w->State & wsPending) {
                    // Not erased, since Check already holds it in its list; the mark makes Check
                    // skip the call and clean up afterwards.
                    w->State |= wsRemoved;
                } else {
                    std::erase(it->second.Watchers, w);
                }
                if (fileName) break;
            }
            DropIfUnused(name);
            return found;
        };
        if (fileName) {
            visit(*fileName);
            return;
        }
        // The names are copied because visit can erase entries and can release the lock while it
        // waits.
        std::vector<std::string> names;
        for (const auto& [name, entry] : FFiles) names.push_back(name);
        for (const std::string& name : names) visit(name);
    }

    // On the timer's thread: files the system gave no watch for are compared.
    void Tick() {
        std::vector<std::string> names;
        {
            std::lock_guard lock(FLock);
            for (const auto& [name, entry] : FFiles)
                if (!FFolderWd.count(GetFilePath(name))) names.push_back(name);
        }
        // Called after the lock's scope has closed, since Check takes FLock itself and the mutex
        // is not recursive.
        if (!names.empty()) Check(names);
    }

protected:
    void TerminatedSet() override {
        const uint64_t one = 1;
        if (FWake >= 0) (void)!::write(FWake, &one, sizeof one);
    }

    void Execute() override {
        std::set<std::string> changed;
        while (!Terminated() && !Ending()) {
            pollfd fds[2] = {{FWake, POLLIN, 0}, {FInotify, POLLIN, 0}};
            // With nothing gathered it waits without limit. Otherwise each notice starts the 50 ms
            // again: notices at 0, 30 and 60 ms lead to one check at about 110 ms.
            const int n = ::poll(fds, FInotify >= 0 ? 2 : 1, changed.empty() ? -1 : kGatherMs);
            if (Terminated() || Ending()) break;
            if (n == 0) {
                Check(std::vector<std::string>(changed.begin(), changed.end()));
                changed.clear();
                continue;
            }
            if (n < 0) continue;
            if (fds[0].revents & POLLIN) {
                // Reading resets the eventfd's counter; otherwise poll would return at once every
                // time.
                uint64_t v;
                (void)!::read(FWake, &v, sizeof v);
            }
            if (FInotify >= 0 && (fds[1].revents & POLLIN)) ReadEvents(changed);
        }
    }

private:
    // The caller holds FLock. Files of one folder share one watch, and a folder that was refused
    // is not tried again while a file in it is still monitored.
    void WatchFolder(const std::string& dir) {
        if (dir.empty() || FFolderWd.count(dir) || FUnwatched.count(dir)) return;
        const int cap = FileMonitorWatchCap();
        int wd = -1;
        if (FInotify >= 0 && (cap < 0 || int(FFolderWd.size()) < cap))
            wd = ::inotify_add_watch(FInotify, ExcludeTrailingPathDelimiter(dir).c_str(), kFolderMask);
        if (wd >= 0) {
            FFolderWd[dir] = wd;
            FWdFolder[wd] = dir;
            return;
        }
        // Taken before the insert, which could change errno. Other failures, such as a missing
        // folder, also lead to comparing at the ticks but are not logged.
        const bool noWatches = FInotify < 0 || cap >= 0 || errno == ENOSPC || errno == ENOMEM;
        FUnwatched.insert(dir);
        if (noWatches && !FLimitReported) {
            FLimitReported = true;
            LogError("Files in \"" + dir +
                     "\" and other folders are compared at every timer tick, since the system gives no more inotify "
                     "watches (raise fs.inotify.max_user_watches)");
        }
    }

    // The caller holds FLock. The folder's watch goes only with the last monitored file in that
    // folder.
    void DropIfUnused(const std::string& name) {
        auto it = FFiles.find(name);
        if (it == FFiles.end() || !it->second.Watchers.empty()) return;
        const std::string dir = GetFilePath(name);
        FFiles.erase(it);
        for (const auto& [other, entry] : FFiles)
            if (GetFilePath(other) == dir) return;
        auto wd = FFolderWd.find(dir);
        if (wd != FFolderWd.end()) {
            ::inotify_rm_watch(FInotify, wd->second);
            // Notices of this watch that are still queued then find no folder in ReadEvents and
            // are skipped.
            FWdFolder.erase(wd->second);
            FFolderWd.erase(wd);
        }
        FUnwatched.erase(dir);
    }

    void ReadEvents(std::set<std::string>& changed) {
        alignas(inotify_event) char buf[16384];
        // The descriptor does not block, so the loop ends when read has nothing more to give.
        for (;;) {
            const ssize_t len = ::read(FInotify, buf, sizeof buf);
            if (len <= 0) return;
            std::lock_guard lock(FLock);
            for (char* p = buf; p < buf + len;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                auto it = FWdFolder.find(ev->wd);
                // Notices about the folder itself carry no name and are passed over. The folder
                // keeps its "/", so "/a/" and "b.txt" give "/a/b.txt", the key used in FFiles.
                if (it != FWdFolder.end() && ev->len > 0) changed.insert(it->second + ev->name);
                // Records vary in length: len counts the name with its padding.
                p += sizeof(inotify_event) + ev->len;
            }
        }
    }

    // The files of Names whose time changed: their watchers are called in order.
    void Check(const std::vector<std::string>& names) {
        std::vector<std::pair<std::string, std::shared_ptr<TWatcher>>> due;
        bool cleanUp = false;
        {
            std::lock_guard lock(FLock);
            for (const std::string& name : names) {
                auto it = FFiles.find(name);
                if (it == FFiles.end()) continue;
                const TDateTime now = GetFileDateTime(name);
                // A notice is only a hint; several notices of one write, or one that leaves the
                // time as it was, cause no further call.
                if (DateTimesEqual(now, it->second.Time)) continue;
                it->second.Time = now;
                for (const auto& w : it->second.Watchers) {
                    if (w->State & wsRemoved) {
                        cleanUp = true;
                        continue;
                    }
                    w->State |= wsPending;
                    due.emplace_back(name, w);
                }
            }
        }
        for (auto& [name, w] : due) {
            {
                std::lock_guard lock(FLock);
                // An earlier handler of this same round may have removed this watcher.
                if (w->State & wsRemoved) {
                    w->State &= uint8_t(~wsPending);
                    cleanUp = true;
                    continue;
                }
                w->State |= wsCalling;
                w->CallingThread = w->InMainThread ? 0 : GetCurrentThreadID();
            }
            // Copies the handler under the lock but runs it unlocked, so a handler may itself add
            // or remove watchers.
            auto call = [this, w, name = name] {
                TFileChangeHandler handler;
                {
                    std::lock_guard lock(FLock);
                    if (w->State & wsRemoved) return;
                    w->CallingThread = GetCurrentThreadID();
                    handler = w->Handler;
                }
                if (handler) handler(name);
            };
            try {
                if (w->InMainThread) TThread::Synchronize(nullptr, call);
                else call();
            } catch (const std::exception& e) {
                // The failure ends only this call; the remaining watchers still get theirs.
                LogError("A file change handler failed for \"" + name + "\": " + e.what());
            }
            std::lock_guard lock(FLock);
            // Ends the wait in Remove, which watches wsCalling.
            w->State &= uint8_t(~(wsCalling | wsPending));
            w->CallingThread = 0;
            if (w->State & wsRemoved) cleanUp = true;
        }
        if (!cleanUp) return;
        std::lock_guard lock(FLock);
        // DropIfUnused erases from FFiles, which must not happen while the loop walks it, so the
        // names are collected first.
        std::vector<std::string> touched;
        for (auto& [name, entry] : FFiles) {
            const size_t before = entry.Watchers.size();
            std::erase_if(entry.Watchers, [](const std::shared_ptr<TWatcher>& w) {
                // A removed watcher that is still pending or being called, perhaps by a check on
                // the other thread, is left for that check to clean up.
                return (w->State & wsRemoved) && !(w->State & (wsCalling | wsPending));
            });
            if (entry.Watchers.size() != before) touched.push_back(name);
        }
        for (const std::string& name : touched) DropIfUnused(name);
    }

    int FInotify = -1;
    int FWake = -1;
    // Guards the maps and sets below and the watchers' states; not held while a handler runs.
    std::mutex FLock;
    std::map<std::string, TFileEntry> FFiles;
    std::map<std::string, int> FFolderWd;  // folder with its "/"
    std::map<int, std::string> FWdFolder;
    std::set<std::string> FUnwatched;      // compared at the ticks
    bool FLimitReported = false;
};

std::mutex gMonitorLock;
std::unique_ptr<TFilesMonitor> gMonitor;

TFilesMonitor* Monitor(bool create) {
    // Ends the thread at the program's end before the wait for running threads (which is set up
    // before main, so it would otherwise wait its full time for this one).
    struct TEnder {
        ~TEnder() { StopFileMonitor(); }
    };
    // Made at the first call, after gMonitor, and static objects are destroyed in reverse order,
    // so its destructor still finds gMonitor alive.
    static TEnder ender;
    std::lock_guard lock(gMonitorLock);
    // Removing passes create as false, so it starts no thread when nothing was ever monitored.
    if (!gMonitor && create && !Ending()) {
        gMonitor = std::make_unique<TFilesMonitor>();
        gMonitor->Start();
    }
    return gMonitor.get();
}

}  // namespace

// Read whenever a folder is about to be watched; lowering it leaves existing watches in place.
int& FileMonitorWatchCap() {
    static int cap = -1;
    return cap;
}

void MonitorFile(const std::string& fileName, TFileChangeHandler handler, const void* owner, bool inMainThread) {
    if (Ending() || fileName.empty()) return;
    if (TFilesMonitor* m = Monitor(true)) m->Add(fileName, std::move(handler), owner, inMainThread);
}

void UnmonitorFile(const std::string& fileName, const void* owner) {
    if (TFilesMonitor* m = Monitor(false)) m->Remove(&fileName, owner);
}

void UnmonitorOwner(const void* owner) {
    if (TFilesMonitor* m = Monitor(false)) m->Remove(nullptr, owner);
}

void StopFileMonitor() {
    std::unique_ptr<TFilesMonitor> m;
    {
        std::lock_guard lock(gMonitorLock);
        // Moved out under the lock but destroyed after it is released: the destructor waits for
        // the thread, whose handler may need gMonitorLock to add or remove a watcher. A second
        // call finds nothing to end.
        m = std::move(gMonitor);
    }
    m.reset();
}

}  // namespace orvik
