// Directory change monitors on inotify. A TFSMonitor is a thread that watches one folder (with its
// subfolders when asked), filters the changes by kind and file-name masks, and merges repeated
// changes of one name into a pending list. One shared notifier thread (TFSNotifier) hands the
// pending changes of every monitor, round robin, to the owners, so a slow owner holds up no watch.
// Where the system refuses more watches, the unwatched folders are compared with a snapshot at each
// application-timer tick instead (event 32); the changes go through the same filter and merge.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codemodel/projects/project_events.h"
#include "foundation/threads/thread.h"

namespace orvik {

class TFSNotifier;
class TFSMultiChangeMonitor;
struct TFSMonitorCore;

// The owner's method; Sender carries the change (Dir, Action, FullPath, FileName, RelName).
using TFSChangeProc = std::function<void(TFSNotifier& sender)>;

class TFSMonitor : public TThread {
public:
    TFSMonitor(const std::string& dir, TFSChangeProc onChange, bool watchSubtree, bool notifyInMainThread,
               bool freeOnTerminate, bool createSuspended);
    ~TFSMonitor() override;

    // Kinds to report as bits (1 << kind, kinds 1..5); 0 reports all. Set before the thread starts.
    uint32_t Actions = 0;
    // The watched folder, without its trailing "/".
    const std::string Dir;
    const bool WatchSubtree;
    const bool NotifyInMainThread;
    // True: names matching the masks are dropped; False: only matching names are reported.
    bool MasksExclude = true;
    // The position in a multi-folder monitor.
    int Index = 0;

    // ";"-separated masks matched against the file-name part ("*.tmp" at first).
    void SetMask(const std::string& mask);
    std::string Mask() const;
    // No more calls of the owner's method once it returns (unless called from that method); the
    // thread ends at once.
    virtual void Stop();

    // Called once, on the monitor's thread, when some folders are checked at the timer's ticks
    // because the system gave no more watches: the number of such folders.
    std::function<void(TFSMonitor& monitor, int polledFolders)> OnWatchLimit;
    // Called once, on the monitor's thread, when its folders are watched (or checked at the ticks)
    // and it begins to wait for changes (benches time the set-up with it).
    std::function<void(TFSMonitor& monitor)> OnWatching;
    // Folders watched through the system, and folders checked at the ticks (for tests).
    int WatchCount() const;
    int PolledCount() const;

protected:
    void Execute() override;
    void TerminatedSet() override;

private:
    friend class TFSNotifier;
    std::shared_ptr<TFSMonitorCore> FCore;
    struct TWatcher;
    std::unique_ptr<TWatcher> FWatcher;
};

// A monitor that belongs to a multi-folder monitor.
class TFSMonitorForMulti : public TFSMonitor {
public:
    TFSMonitorForMulti(TFSMultiChangeMonitor* owner, const std::string& dir, TFSChangeProc onChange, bool watchSubtree,
                       bool notifyInMainThread, bool freeOnTerminate);
    ~TFSMonitorForMulti() override;
    TFSMultiChangeMonitor* const Owner;

protected:
    void DoTerminate() override;
};

// The delivery thread; as the owners' Sender it names the change being delivered.
class TFSNotifier : public TThread, public FilesChangedData {
public:
    TFSNotifier();
    // The monitor whose change is being delivered.
    TFSMonitor* Monitor = nullptr;

protected:
    void Execute() override;
};

// Several folders watched alike. With FreeWhenEmpty the object deletes itself (on the main thread)
// once its last monitor ended.
class TFSMultiChangeMonitor {
public:
    TFSMultiChangeMonitor(const std::vector<std::string>& folders, TFSChangeProc onChange, const std::string& baseDir,
                          bool watchSubtree, bool notifyInMainThread, bool freeOnTerminate, bool createSuspended);
    ~TFSMultiChangeMonitor();
    TFSMultiChangeMonitor(const TFSMultiChangeMonitor&) = delete;
    TFSMultiChangeMonitor& operator=(const TFSMultiChangeMonitor&) = delete;

    void StopAll();
    std::vector<TFSMonitorForMulti*> Monitors() const;
    bool Destroying = false;
    bool FreeWhenEmpty = false;
    // Multi-folder monitors alive (for tests).
    static int LiveCount();

private:
    friend class TFSMonitorForMulti;
    void MonitorEnded(TFSMonitorForMulti* monitor);
    struct TList;
    std::unique_ptr<TList> FList;
};

// Test support: at most this many system watches per monitor (-1: the system's limit), and a
// monitor that gets no inotify instance at all.
int& DirMonitorWatchCap();
bool& DirMonitorFailInstance();
// The end of the program: every monitor's thread ends (they do not start again); waits, serving
// the main thread's queue, until the self-freeing ones are gone, at most TimeoutMs.
void StopDirMonitors(int timeoutMs = 2000);
// Monitors alive, and whether the notifier runs.
int LiveDirMonitorCount();
bool DirNotifierRunning();

}  // namespace orvik
