/*
 * Watches folders through inotify, and compares directory snapshots at the application's timer
 * ticks for those that get no watch. Each monitor's thread turns events into a relative name and a
 * kind (1 added, 2 removed, 3 changed, 4 renamed from, 5 renamed to), filters them and merges them
 * into its core's pending list. One notifier thread at a time, started on demand, walks the
 * registered cores and calls the handlers, on the main thread if asked. Where the registry lock
 * and a core's M are held together, the registry lock is taken first. A multi-folder monitor owns
 * one monitor per folder.
 */
#include "documents/files/dir_monitor.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/threads/waits.h"

namespace orvik {

namespace {

// IN_ONLYDIR makes the kernel refuse a path that has stopped being a folder between the stat in
// Execute and the call that adds the watch.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_ONLYDIR;
// A read must have room for at least one whole record with the longest file name, or inotify fails
// it; this size takes many records at once.
constexpr size_t kReadBuffer = 64 * 1024;
constexpr int kNotifierPauseMs = 10;

bool Ending() { return (AppState.load() & asTerminating) != 0; }

std::string NamePart(const std::string& rel) {
    const size_t p = rel.rfind('/');
    return p == std::string::npos ? rel : rel.substr(p + 1);
}

std::string JoinRel(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// The separator is checked so that a common prefix is not enough: "a/b" is under "a", "ab" is not.
// A folder counts as under itself.
bool UnderRel(const std::string& path, const std::string& folder) {
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

}  // namespace

// What the watching thread and the notifier share; it outlives either of them.
struct TFSMonitorCore {
    std::mutex M;
    std::condition_variable CV;
    // Cleared by Stop; an empty handler tells the notifier to deliver nothing more from this core.
    TFSChangeProc OnChange;
    // Deliveries in progress. Raised under M before the handler is reached and lowered after it
    // returns, so Stop can wait for zero.
    int Calling = 0;
    // The thread now inside the handler, 0 while a delivery is still queued for the main thread.
    // It lets a handler call Stop on its own monitor without waiting for itself.
    TThreadID CallingThread = 0;
    // Changes in order of first report, at most one entry per name; PendingIndex holds an iterator
    // to each entry, so both are changed together under M.
    std::list<std::pair<std::string, uint8_t>> Pending;
    std::unordered_map<std::string, std::list<std::pair<std::string, uint8_t>>::iterator> PendingIndex;
    TFSMonitor* Monitor = nullptr;
    std::weak_ptr<void> Wake;  // the watching thread's wake-up (a TWake)
    std::string Dir;
    bool InMain = false;
    std::string Mask = "*.tmp";
    bool MasksExclude = true;
    uint32_t Actions = 0;

    // The merge of a new change into the pending list; true when it is to be delivered.
    bool Merge(const std::string& name, uint8_t kind) {
        // One entry per name holds the net effect. Added (1) then changed (3) stays 1; added then
        // removed (2) cancels out and leaves no entry; removed then added again becomes 3. In
        // other cases the newer kind replaces the older, and the entry keeps its place in the
        // list.
        auto it = PendingIndex.find(name);
        if (it == PendingIndex.end()) {
            Pending.emplace_back(name, kind);
            PendingIndex[name] = std::prev(Pending.end());
            return true;
        }
        uint8_t& k = it->second->second;
        const bool appeared = k == 1 || k == 5, went = k == 2 || k == 4;
        if (appeared && (kind == 2 || kind == 4)) {
            Pending.erase(it->second);
            PendingIndex.erase(it);
            return false;
        }
        if (appeared && kind == 3) return true;
        if (went && (kind == 1 || kind == 5)) k = 3;
        else k = kind;
        return true;
    }
};

namespace {

struct TRegistry {
    // Guards Live and Notifier. It may be held while a core's M is taken, so it must not be
    // requested by code that holds an M.
    std::mutex Lock;
    std::atomic<bool> StopAll{false};
    std::vector<std::shared_ptr<TFSMonitorCore>> Live;
    TFSNotifier* Notifier = nullptr;
};

// Never freed, so threads still running while the process shuts down find the lock intact.
TRegistry& Registry() {
    static auto* r = new TRegistry;
    return *r;
}

// Tests and sets the pointer under one lock, so two monitors reporting at once cannot start two
// notifiers.
void WakeNotifier() {
    TRegistry& r = Registry();
    std::lock_guard g(r.Lock);
    if (r.Notifier || Ending()) return;
    r.Notifier = new TFSNotifier;
    r.Notifier->Start();
}

struct TStamp {
    bool Dir = false;
    int64_t Size = 0;
    int64_t Time = 0;
    bool operator==(const TStamp&) const = default;
};
using TSnapshot = std::map<std::string, TStamp>;

// Fills Out with the entries directly in the folder; on failure it returns false and leaves Out
// empty.
bool ListFolder(const std::string& full, TSnapshot& out) {
    out.clear();
    DIR* d = ::opendir(full.c_str());
    if (!d) return false;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // stat follows links, so a link to a folder counts as a folder; lstat still gives a stamp
        // for a link whose target is missing. An entry that fails both has gone since it was
        // listed.
        if (::stat((full + "/" + name).c_str(), &st) != 0 && ::lstat((full + "/" + name).c_str(), &st) != 0) continue;
        TStamp s;
        s.Dir = S_ISDIR(st.st_mode);
        s.Size = st.st_size;
        // Nanoseconds in one number: 2 s and 5 ns give 2000000005, so two writes within the same
        // second can still differ.
        s.Time = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        out[name] = s;
    }
    ::closedir(d);
    return true;
}

// The flag a timer tick raises for a polling monitor, and the descriptor that wakes its thread.
struct TWake {
    int Fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    std::atomic<bool> Tick{false};
    ~TWake() {
        if (Fd >= 0) ::close(Fd);
    }
    // Adds to the descriptor's counter, which makes poll return. Several signals before the next
    // read collapse into one wake-up.
    void Signal() {
        const uint64_t one = 1;
        (void)!::write(Fd, &one, sizeof one);
    }
};

}  // namespace

// Negative means no cap. With 3, the fourth folder added while three watches are held is polled;
// with 0, every folder is.
int& DirMonitorWatchCap() {
    static int cap = -1;
    return cap;
}

// When true, no inotify instance is made and the monitor relies on polling alone.
bool& DirMonitorFailInstance() {
    static bool fail = false;
    return fail;
}

// Signals every registered monitor and waits for them to be destroyed, not merely ended, or for
// about TimeoutMs. StopAll is not lowered again here, so a monitor started later leaves its loop
// at the first test.
void StopDirMonitors(int timeoutMs) {
    TRegistry& r = Registry();
    {
        std::lock_guard g(r.Lock);
        r.StopAll = true;
        for (const auto& core : r.Live)
            if (auto wake = std::static_pointer_cast<TWake>(core->Wake.lock())) wake->Signal();
    }
    for (int waited = 0; waited < timeoutMs && LiveDirMonitorCount() > 0; waited += 5) {
        // Ending threads may hand calls to the main thread; sleeping there instead of running them
        // would hold those threads up until the timeout.
        if (IsMainThread()) CheckSynchronize(5);
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Counts monitors from construction to destruction, including ones not started or already
// finished.
int LiveDirMonitorCount() {
    TRegistry& r = Registry();
    std::lock_guard g(r.Lock);
    return int(r.Live.size());
}

bool DirNotifierRunning() {
    TRegistry& r = Registry();
    std::lock_guard g(r.Lock);
    return r.Notifier != nullptr;
}

// ---- the watching thread's state ----

struct TFSMonitor::TWatcher {
    std::shared_ptr<TWake> Wake = std::make_shared<TWake>();
    int Fd = -1;
    // Kept apart because losing this watch ends the whole monitor, and because dropFolder must
    // never remove it.
    int RootWd = -1;
    std::unordered_map<int, std::string> Watches;  // watch -> folder below Dir ("" the root)
    // Device and inode of each watched folder, needed to take it out of Seen again when its watch
    // goes.
    std::unordered_map<int, std::pair<dev_t, ino_t>> WatchIds;
    std::set<std::pair<dev_t, ino_t>> Seen;        // folders watched or polled, so a link loop ends
    std::map<std::string, TSnapshot> Polled;       // folders checked at the ticks
    std::map<std::string, std::pair<dev_t, ino_t>> PolledIds;
    std::map<uint32_t, std::string> MovedFrom;     // folder renames waiting for their other half
    bool TickRegistered = false;
    bool LimitReported = false;
    bool RootGone = false;
};

TFSMonitor::TFSMonitor(const std::string& dir, TFSChangeProc onChange, bool watchSubtree, bool notifyInMainThread,
                       bool freeOnTerminate, bool createSuspended)
    : Dir(ExcludeTrailingPathDelimiter(dir)),
      WatchSubtree(watchSubtree),
      NotifyInMainThread(notifyInMainThread),
      FCore(std::make_shared<TFSMonitorCore>()),
      FWatcher(std::make_unique<TWatcher>()) {
    FCore->OnChange = std::move(onChange);
    FCore->Monitor = this;
    FCore->Dir = Dir;
    FCore->InMain = notifyInMainThread;
    // Held weakly, so a core kept alive by the notifier does not keep the wake-up descriptor open.
    FCore->Wake = FWatcher->Wake;
    SetFreeOnTerminate(freeOnTerminate);
    {
        TRegistry& r = Registry();
        std::lock_guard g(r.Lock);
        // Registered before the thread can start, so its first change already finds the core in
        // the notifier's list.
        r.Live.push_back(FCore);
    }
    if (!createSuspended) Start();
}

TFSMonitor::~TFSMonitor() {
    // The object is already being destroyed, so the end of its thread must not free it a second
    // time.
    SetFreeOnTerminate(false);
    Stop();
    {
        TRegistry& r = Registry();
        std::lock_guard g(r.Lock);
        r.Live.erase(std::remove(r.Live.begin(), r.Live.end(), FCore), r.Live.end());
    }
    // Execute uses the watcher's state: it ends before that goes.
    if (Started() && ThreadID() != GetCurrentThreadID()) WaitForNoThrow();
    UnregisterAppEventObject(FCore.get());
    std::lock_guard g(FCore->M);
    // The notifier may still hold the core through its own shared pointer; a null Monitor makes it
    // pass over it.
    FCore->Monitor = nullptr;
    FCore->Pending.clear();
    FCore->PendingIndex.clear();
}

void TFSMonitor::SetMask(const std::string& mask) {
    std::lock_guard g(FCore->M);
    FCore->Mask = mask;
}

std::string TFSMonitor::Mask() const {
    std::lock_guard g(FCore->M);
    return FCore->Mask;
}

// Ends delivery first and the thread second. It waits for a running handler call but not for the
// thread, which the destructor does.
void TFSMonitor::Stop() {
    {
        std::unique_lock l(FCore->M);
        FCore->OnChange = nullptr;
        // The owner is not freed while its method runs on another thread; on the main thread the
        // queued calls keep running, since a delivery may wait there.
        const TThreadID self = GetCurrentThreadID();
        while (FCore->Calling > 0 && FCore->CallingThread != self) {
            if (IsMainThread()) {
                // The queued delivery takes M itself, so holding the lock here while running it
                // would deadlock. It then finds the handler cleared and returns without calling.
                l.unlock();
                CheckSynchronize(1);
                l.lock();
            } else {
                FCore->CV.wait_for(l, std::chrono::milliseconds(1));
            }
        }
    }
    Terminate();
}

// The thread sleeps in poll without a timeout, so it would not notice the terminated flag without
// this signal.
void TFSMonitor::TerminatedSet() { FWatcher->Wake->Signal(); }

int TFSMonitor::WatchCount() const { return int(FWatcher->Watches.size()); }
int TFSMonitor::PolledCount() const { return int(FWatcher->Polled.size()); }

void TFSMonitor::Execute() {
    TWatcher& w = *FWatcher;
    TFSMonitorCore& core = *FCore;
    {
        std::lock_guard g(core.M);
        // Copied once as the thread starts: later changes to these two fields have no effect on
        // this run, while SetMask works at any time.
        core.Actions = Actions;
        core.MasksExclude = MasksExclude;
    }
    struct stat rootSt {};
    // A missing folder, or no wake-up descriptor, ends the thread before OnWatching is called.
    if (::stat(Dir.c_str(), &rootSt) != 0 || !S_ISDIR(rootSt.st_mode) || w.Wake->Fd < 0) return;

    // Filters a change and queues it. Rejected changes never reach Merge, so they cannot alter an
    // entry already pending.
    auto report = [&](const std::string& rel, uint8_t kind) {
        bool deliver = false;
        {
            std::lock_guard g(core.M);
            // Bit number equals kind: Actions 6 (bits 1 and 2) lets added and removed through; 0
            // lets every kind through.
            if (core.Actions && !(core.Actions & (1u << kind))) return;
            if (!core.Mask.empty()) {
                const bool matches = MatchesMaskList(NamePart(rel), core.Mask);
                // Tests the last part of the name only. With the default mask excluding "*.tmp",
                // "a/x.tmp" is dropped; with MasksExclude false it would be one of the few let
                // through.
                if (core.MasksExclude == matches) return;
            }
            deliver = core.Merge(rel, kind);
        }
        // Called after M is released, because WakeNotifier takes the registry lock and the
        // notifier takes the two in the opposite order.
        if (deliver) WakeNotifier();
    };

    // Takes the starting snapshot; the first tick reports what differs from it.
    auto pollFolder = [&](const std::string& rel, const std::pair<dev_t, ino_t>& id) {
        TSnapshot snap;
        ListFolder(rel.empty() ? Dir : Dir + "/" + rel, snap);
        w.Polled[rel] = std::move(snap);
        w.PolledIds[rel] = id;
    };

    // Watches Folder, or checks it at the ticks when the system (or the test cap) gives no more
    // watches; false when it cannot be opened or was seen already.
    auto addFolder = [&](const std::string& rel) -> bool {
        const std::string full = rel.empty() ? Dir : Dir + "/" + rel;
        struct stat st {};
        if (::stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        const auto id = std::make_pair(st.st_dev, st.st_ino);
        // Identity is device and inode rather than path, so a link back to a parent folder is
        // refused here and addTree stops descending.
        if (!w.Seen.insert(id).second) return false;
        const int cap = DirMonitorWatchCap();
        if (w.Fd >= 0 && (cap < 0 || int(w.Watches.size()) < cap)) {
            const int wd = ::inotify_add_watch(w.Fd, full.c_str(), kWatchMask);
            if (wd >= 0) {
                w.Watches[wd] = rel;
                w.WatchIds[wd] = id;
                if (rel.empty()) w.RootWd = wd;
                return true;
            }
            // Only a shortage of watches or memory falls back to polling. On other errors the
            // folder is forgotten, so a later attempt is not refused as already seen.
            if (errno != ENOSPC && errno != ENOMEM) {
                w.Seen.erase(id);
                return false;
            }
        }
        pollFolder(rel, id);
        return true;
    };

    // Folder and, with subfolders watched, every folder below; ReportEntries: what it holds is
    // reported added (a folder made just now may have been filled before its watch landed).
    std::function<void(const std::string&, bool)> addTree = [&](const std::string& rel, bool reportEntries) {
        // The folder is watched before it is listed. In the other order, an entry made between the
        // two steps would be missed; this way it may be reported twice, which Merge folds together
        // while pending.
        if (!addFolder(rel) || !WatchSubtree) return;
        TSnapshot entries;
        ListFolder(rel.empty() ? Dir : Dir + "/" + rel, entries);
        for (const auto& [name, stamp] : entries) {
            if (Terminated()) return;
            const std::string child = JoinRel(rel, name);
            if (reportEntries) report(child, 1);
            if (stamp.Dir) addTree(child, reportEntries);
        }
    };

    // Forgets a folder and everything below it, watched or polled, except the root. The kernel
    // answers each removed watch with IN_IGNORED, which readEvents passes over since the watch is
    // no longer listed.
    auto dropFolder = [&](const std::string& rel) {
        for (auto it = w.Watches.begin(); it != w.Watches.end();) {
            if (UnderRel(it->second, rel) && it->first != w.RootWd) {
                ::inotify_rm_watch(w.Fd, it->first);
                w.Seen.erase(w.WatchIds[it->first]);
                w.WatchIds.erase(it->first);
                it = w.Watches.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = w.Polled.begin(); it != w.Polled.end();) {
            if (UnderRel(it->first, rel) && !it->first.empty()) {
                w.Seen.erase(w.PolledIds[it->first]);
                w.PolledIds.erase(it->first);
                it = w.Polled.erase(it);
            } else {
                ++it;
            }
        }
    };

    // Watches follow the inode through a rename, so only the stored paths change: from "a" to "b",
    // "a/x" becomes "b/x" and "ab" stays. Map keys cannot be edited in place, hence the rebuilt
    // maps.
    auto renameFolder = [&](const std::string& from, const std::string& to) {
        for (auto& [wd, rel] : w.Watches)
            if (UnderRel(rel, from)) rel = to + rel.substr(from.size());
        std::map<std::string, TSnapshot> polled;
        for (auto& [rel, snap] : w.Polled) {
            std::string key = UnderRel(rel, from) ? to + rel.substr(from.size()) : rel;
            polled[key] = std::move(snap);
        }
        w.Polled.swap(polled);
        std::map<std::string, std::pair<dev_t, ino_t>> ids;
        for (auto& [rel, id] : w.PolledIds) ids[UnderRel(rel, from) ? to + rel.substr(from.size()) : rel] = id;
        w.PolledIds.swap(ids);
    };

    auto limitCheck = [&] {
        if (w.Polled.empty()) return;
        if (!w.TickRegistered) {
            w.TickRegistered = true;
            // The tick handler holds the wake-up weakly, so a late tick after the watcher has gone
            // does nothing. It only raises the flag; the folders are read on the watching thread.
            std::weak_ptr<TWake> wake = w.Wake;
            RegisterAppEvent(AppEventTimerTick, AppEventProc(FCore.get(), "dir monitor tick", [wake](void*, bool&, int&) {
                                 if (auto s = wake.lock()) {
                                     s->Tick = true;
                                     s->Signal();
                                 }
                             }));
        }
        // Logged and passed to OnWatchLimit once per monitor, with the number of polled folders at
        // that moment, even if more are added later.
        if (!w.LimitReported) {
            w.LimitReported = true;
            LogError("Folder changes under \"" + Dir + "\": " + std::to_string(w.Polled.size()) +
                     " folders are checked at every timer tick, since the system gives no more inotify watches "
                     "(raise fs.inotify.max_user_watches, or fs.inotify.max_user_instances)");
            if (OnWatchLimit) OnWatchLimit(*this, int(w.Polled.size()));
        }
    };

    auto checkPolled = [&] {
        // Works from a copy of the keys, since addTree and dropFolder change Polled during the
        // loop; each folder is looked up again for the same reason.
        std::vector<std::string> folders;
        for (const auto& [rel, snap] : w.Polled) folders.push_back(rel);
        for (const std::string& rel : folders) {
            auto it = w.Polled.find(rel);
            if (it == w.Polled.end()) continue;
            TSnapshot now;
            if (!ListFolder(rel.empty() ? Dir : Dir + "/" + rel, now)) {
                // Gone: its parent reports it; the root gone ends the watch.
                if (rel.empty()) w.RootGone = true;
                w.Seen.erase(w.PolledIds[rel]);
                w.PolledIds.erase(rel);
                w.Polled.erase(rel);
                continue;
            }
            TSnapshot before = std::move(it->second);
            it->second = now;
            for (const auto& [name, stamp] : now) {
                const std::string child = JoinRel(rel, name);
                auto old = before.find(name);
                if (old == before.end()) {
                    report(child, 1);
                    // The new folder may get a real watch if one is free by now. Its contents are
                    // reported too, as they were not in any earlier snapshot.
                    if (stamp.Dir && WatchSubtree) addTree(child, true);
                } else if (!stamp.Dir && !(old->second == stamp)) {
                    report(child, 3);
                }
            }
            for (const auto& [name, stamp] : before)
                if (!now.count(name)) {
                    report(JoinRel(rel, name), 2);
                    if (stamp.Dir) dropFolder(JoinRel(rel, name));
                }
        }
        limitCheck();
    };

    // On the heap and made at the first event: as a thread_local it was a 64 KiB block zeroed in
    // every thread the program starts. New memory is aligned for any event record.
    std::unique_ptr<char[]> buffer;
    auto readEvents = [&] {
        if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(kReadBuffer);
        char* const buf = buffer.get();
        for (;;) {
            // The descriptor is non-blocking, so the loop drains the queue and ends when read has
            // nothing more to give.
            const ssize_t len = ::read(w.Fd, buf, kReadBuffer);
            if (len <= 0) break;
            for (char* p = buf; p < buf + len;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                // Records vary in length: the fixed part plus a name padded with zero bytes.
                // Building a string from ev->name stops at the first zero.
                p += sizeof(inotify_event) + ev->len;
                if (ev->mask & IN_Q_OVERFLOW) {
                    // Changes were lost: the folder as a whole counts as changed.
                    report(std::string(), 1);
                    continue;
                }
                auto folder = w.Watches.find(ev->wd);
                // The kernel has dropped the watch, for instance because the folder was deleted.
                // Taking its identity out of Seen lets a folder that reuses the inode be watched.
                if (ev->mask & IN_IGNORED) {
                    if (ev->wd == w.RootWd) w.RootGone = true;
                    if (folder != w.Watches.end()) {
                        w.Seen.erase(w.WatchIds[ev->wd]);
                        w.WatchIds.erase(ev->wd);
                        w.Watches.erase(folder);
                    }
                    continue;
                }
                if (folder == w.Watches.end()) continue;
                if (ev->mask & IN_DELETE_SELF) {
                    if (ev->wd == w.RootWd) w.RootGone = true;
                    // A subfolder's removal is reported by its parent's IN_DELETE, and the
                    // IN_IGNORED that follows does the cleaning up.
                    continue;
                }
                if (ev->len == 0) continue;
                const std::string rel = JoinRel(folder->second, ev->name);
                const bool isDir = (ev->mask & IN_ISDIR) != 0;
                if (ev->mask & IN_CREATE) {
                    report(rel, 1);
                    if (isDir && WatchSubtree) addTree(rel, true);
                } else if (ev->mask & IN_DELETE) {
                    report(rel, 2);
                } else if (ev->mask & IN_MOVED_FROM) {
                    report(rel, 4);
                    // Both halves of a rename carry the same cookie. The old path waits here for
                    // the IN_MOVED_TO that tells a move within the tree from one out of it.
                    if (isDir) w.MovedFrom[ev->cookie] = rel;
                } else if (ev->mask & IN_MOVED_TO) {
                    report(rel, 5);
                    if (isDir) {
                        auto from = w.MovedFrom.find(ev->cookie);
                        if (from != w.MovedFrom.end()) {
                            renameFolder(from->second, rel);
                            w.MovedFrom.erase(from);
                        } else if (WatchSubtree) {
                            // No first half was seen, so the folder came from outside. It is
                            // reported as one arrival, and its contents are watched but not
                            // reported.
                            addTree(rel, false);
                        }
                    }
                } else if (ev->mask & (IN_MODIFY | IN_ATTRIB)) {
                    if (!isDir) report(rel, 3);
                }
            }
        }
        // A folder moved out of the tree: its watches would report paths that are no longer here.
        for (const auto& [cookie, rel] : w.MovedFrom) dropFolder(rel);
        w.MovedFrom.clear();
        limitCheck();
    };

    if (!DirMonitorFailInstance()) w.Fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Running out of instances, descriptors or memory leads to polling; any other failure ends the
    // thread.
    if (w.Fd < 0 && !DirMonitorFailInstance() && errno != EMFILE && errno != ENFILE && errno != ENOMEM) return;
    if (WatchSubtree) addTree(std::string(), false);
    else addFolder(std::string());
    // Nothing could be opened, so no event or tick could ever bring a change.
    if (w.Watches.empty() && w.Polled.empty()) return;
    limitCheck();
    // Runs on this thread once the whole starting tree is covered; changes made after it are
    // noticed.
    if (OnWatching) OnWatching(*this);

    while (!Terminated() && !Ending() && !w.RootGone && !Registry().StopAll) {
        pollfd fds[2] = {{w.Wake->Fd, POLLIN, 0}, {w.Fd, POLLIN, 0}};
        // Without an inotify descriptor only the wake-up is polled, and fds[1].revents keeps its
        // 0.
        const int n = ::poll(fds, w.Fd >= 0 ? 2 : 1, -1);
        if (Terminated() || Ending() || Registry().StopAll) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents & POLLIN) {
            // Reading resets the counter to zero; otherwise poll would return at once on every
            // round.
            uint64_t v;
            (void)!::read(w.Wake->Fd, &v, sizeof v);
            // The same descriptor serves ticks and termination, so the flag tells whether a folder
            // check is due.
            if (w.Wake->Tick.exchange(false)) checkPolled();
        }
        if (w.Fd >= 0 && (fds[1].revents & POLLIN)) readEvents();
    }
    if (w.TickRegistered) UnregisterAppEventObject(FCore.get());
    if (w.Fd >= 0) ::close(w.Fd);
    w.Fd = -1;
}

// ---- multi-folder monitors ----

TFSMonitorForMulti::TFSMonitorForMulti(TFSMultiChangeMonitor* owner, const std::string& dir, TFSChangeProc onChange,
                                       bool watchSubtree, bool notifyInMainThread, bool freeOnTerminate)
    : TFSMonitor(dir, std::move(onChange), watchSubtree, notifyInMainThread, freeOnTerminate, true), Owner(owner) {}

// The thread ends while this is still a monitor of its owner: its last virtual calls (DoTerminate)
// must not meet an object half destroyed.
TFSMonitorForMulti::~TFSMonitorForMulti() {
    SetFreeOnTerminate(false);
    Stop();
    if (Started() && ThreadID() != GetCurrentThreadID()) WaitForNoThrow();
}

// Runs as the thread ends, and waits for the main thread to take this monitor off its owner's
// list.
void TFSMonitorForMulti::DoTerminate() {
    TFSMonitor::DoTerminate();
    // On the main thread, before a self-freeing monitor goes.
    Synchronize([this] { Owner->MonitorEnded(this); });
}

struct TFSMultiChangeMonitor::TList {
    mutable std::mutex Lock;
    std::vector<TFSMonitorForMulti*> Items;
};

namespace {
std::atomic<int> gLiveMulti{0};
}

TFSMultiChangeMonitor::TFSMultiChangeMonitor(const std::vector<std::string>& folders, TFSChangeProc onChange,
                                             const std::string& baseDir, bool watchSubtree, bool notifyInMainThread,
                                             bool freeOnTerminate, bool createSuspended)
    : FreeWhenEmpty(freeOnTerminate), FList(std::make_unique<TList>()) {
    ++gLiveMulti;
    for (const std::string& folder : folders) {
        const std::string dir = baseDir.empty() ? folder : IncludeTrailingPathDelimiter(baseDir) + folder;
        // Built suspended, so Index and the owner's list are complete before any of the threads
        // runs.
        auto* m = new TFSMonitorForMulti(this, dir, onChange, watchSubtree, notifyInMainThread, freeOnTerminate);
        std::lock_guard g(FList->Lock);
        m->Index = int(FList->Items.size());
        FList->Items.push_back(m);
    }
    if (!createSuspended)
        for (TFSMonitorForMulti* m : Monitors()) m->Start();
}

TFSMultiChangeMonitor::~TFSMultiChangeMonitor() {
    // Makes MonitorEnded return at once, so monitors ending during the deletes below cannot delete
    // this object again.
    Destroying = true;
    std::vector<TFSMonitorForMulti*> items;
    {
        std::lock_guard g(FList->Lock);
        // Taken out under the lock but deleted outside it, since each delete waits for a thread to
        // end.
        items.swap(FList->Items);
    }
    for (TFSMonitorForMulti* m : items) {
        m->SetFreeOnTerminate(false);
        delete m;
    }
    --gLiveMulti;
}

void TFSMultiChangeMonitor::StopAll() {
    std::vector<TFSMonitorForMulti*> items = Monitors();
    for (auto it = items.rbegin(); it != items.rend(); ++it) (*it)->Stop();
}

std::vector<TFSMonitorForMulti*> TFSMultiChangeMonitor::Monitors() const {
    std::lock_guard g(FList->Lock);
    return FList->Items;
}

int TFSMultiChangeMonitor::LiveCount() { return gLiveMulti.load(); }

// Deletes the owner when the last monitor has ended, so one created with freeOnTerminate must come
// from new. With three folders, the first two calls shorten the list and the third deletes.
void TFSMultiChangeMonitor::MonitorEnded(TFSMonitorForMulti* monitor) {
    if (Destroying || !FreeWhenEmpty) return;
    bool empty;
    {
        std::lock_guard g(FList->Lock);
        auto& items = FList->Items;
        items.erase(std::remove(items.begin(), items.end(), monitor), items.end());
        empty = items.empty();
    }
    // Must come after the lock's scope has closed, as the mutex is destroyed with the object.
    if (empty) delete this;
}

// ---- the notifier ----

TFSNotifier::TFSNotifier() { SetFreeOnTerminate(true); }

// Goes round the registered cores, delivering at most one change per core and pass, so a busy
// folder cannot hold back the others. At the end of a pass it resumes at the first core with
// something pending, or ends if there is none.
void TFSNotifier::Execute() {
    TRegistry& r = Registry();
    size_t index = 0;
    for (;;) {
        std::shared_ptr<TFSMonitorCore> core;
        {
            std::lock_guard g(r.Lock);
            if (Terminated() || Ending()) {
                r.Notifier = nullptr;
                return;
            }
            if (index >= r.Live.size()) {
                index = r.Live.size();
                for (size_t i = 0; i < r.Live.size(); ++i) {
                    std::lock_guard c(r.Live[i]->M);
                    if (!r.Live[i]->Pending.empty()) {
                        index = i;
                        break;
                    }
                }
                // Deciding to end and clearing the pointer under one lock: a change reported after
                // this starts a new notifier.
                if (index >= r.Live.size()) {
                    r.Notifier = nullptr;
                    return;
                }
            }
            // The shared pointer keeps the core alive once the registry lock is released, even if
            // its monitor is destroyed meanwhile.
            core = r.Live[index];
        }
        // Gives changes time to merge before a pass from the first core: a file created and
        // removed within the pause usually cancels out and is never delivered.
        if (index == 0) std::this_thread::sleep_for(std::chrono::milliseconds(kNotifierPauseMs));
        ++index;

        std::unique_lock l(core->M);
        if (core->Pending.empty() || !core->OnChange || !core->Monitor) continue;
        // Copied and removed before the call, so a change to the same name during the handler
        // starts a new entry.
        auto [name, kind] = core->Pending.front();
        core->PendingIndex.erase(name);
        core->Pending.pop_front();
        // The handler receives the notifier itself, so these fields describe the change to it and
        // hold until the call returns.
        Monitor = core->Monitor;
        Dir = core->Dir;
        Action = kind;
        RelName = name;
        FullPath = core->Dir + "/" + name;
        FileName = NamePart(name);
        ++core->Calling;
        if (core->InMain) {
            core->CallingThread = 0;
            l.unlock();
            try {
                Synchronize([this, core] {
                    std::unique_lock m(core->M);
                    // Read again on the main thread, since Stop may have cleared the handler while
                    // the call was queued. The local copy keeps the function alive if the handler
                    // itself calls Stop.
                    TFSChangeProc call = core->OnChange;
                    if (!call) return;
                    core->CallingThread = GetCurrentThreadID();
                    // The handler runs without M, so it may call Stop or SetMask on its monitor.
                    m.unlock();
                    call(*this);
                });
            } catch (const std::exception& e) {
                LogError(std::string("A folder change handler failed: ") + e.what());
            }
        } else {
            TFSChangeProc call = core->OnChange;
            core->CallingThread = GetCurrentThreadID();
            l.unlock();
            try {
                call(*this);
            } catch (const std::exception& e) {
                LogError(std::string("A folder change handler failed: ") + e.what());
            }
        }
        l.lock();
        --core->Calling;
        core->CallingThread = 0;
        Monitor = nullptr;
        // Wakes a Stop waiting on another thread, which may then let the handler's owner be freed.
        core->CV.notify_all();
    }
}

}  // namespace orvik
