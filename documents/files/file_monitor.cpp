#include "documents/files/file_monitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "foundation/files/files.h"
#include "foundation/threads/thread.h"

namespace orvik {

namespace {

// Notices that come within this time of each other are delivered together.
constexpr int kGatherMs = 50;

struct TWatch {
    std::string FileName;
    TFileChangeHandler Handler;
    const void* Owner;
};

class TInotifyMonitor : public TThread {
public:
    TInotifyMonitor() {
        FInotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        FWake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    ~TInotifyMonitor() override {
        Terminate();
        WaitForNoThrow();
        TThread::RemoveQueuedEvents(this);
        if (FInotify >= 0) ::close(FInotify);
        if (FWake >= 0) ::close(FWake);
    }

    void Add(const std::string& fileName, TFileChangeHandler handler, const void* owner) {
        std::lock_guard lock(FLock);
        const std::string dir = GetFileDir(fileName);
        if (dir.empty() || FInotify < 0) return;
        if (!FFolderWd.count(dir)) {
            const int wd = ::inotify_add_watch(FInotify, dir.c_str(),
                                               IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM);
            if (wd < 0) return;
            FFolderWd[dir] = wd;
            FWdFolder[wd] = dir;
        }
        FWatches.push_back(TWatch{fileName, std::move(handler), owner});
    }

    void RemoveOwner(const void* owner) {
        std::lock_guard lock(FLock);
        std::erase_if(FWatches, [owner](const TWatch& w) { return w.Owner == owner; });
        // Folders nobody watches any more are let go.
        for (auto it = FFolderWd.begin(); it != FFolderWd.end();) {
            const std::string& dir = it->first;
            const bool used = std::any_of(FWatches.begin(), FWatches.end(),
                                          [&](const TWatch& w) { return GetFileDir(w.FileName) == dir; });
            if (used) {
                ++it;
                continue;
            }
            ::inotify_rm_watch(FInotify, it->second);
            FWdFolder.erase(it->second);
            it = FFolderWd.erase(it);
        }
    }

protected:
    void TerminatedSet() override {
        const uint64_t one = 1;
        if (FWake >= 0) (void)!::write(FWake, &one, sizeof one);
    }

    void Execute() override {
        std::set<std::string> changed;
        while (!Terminated()) {
            pollfd fds[2] = {{FInotify, POLLIN, 0}, {FWake, POLLIN, 0}};
            const int n = ::poll(fds, 2, changed.empty() ? -1 : kGatherMs);
            if (Terminated()) break;
            if (n == 0) {
                Deliver(changed);
                changed.clear();
                continue;
            }
            if (n < 0) continue;
            if (fds[1].revents & POLLIN) {
                uint64_t v;
                (void)!::read(FWake, &v, sizeof v);
            }
            if (fds[0].revents & POLLIN) ReadEvents(changed);
        }
    }

private:
    void ReadEvents(std::set<std::string>& changed) {
        alignas(inotify_event) char buf[16384];
        for (;;) {
            const ssize_t len = ::read(FInotify, buf, sizeof buf);
            if (len <= 0) return;
            std::lock_guard lock(FLock);
            for (char* p = buf; p < buf + len;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                auto it = FWdFolder.find(ev->wd);
                if (it != FWdFolder.end() && ev->len > 0) changed.insert(it->second + "/" + ev->name);
                p += sizeof(inotify_event) + ev->len;
            }
        }
    }

    void Deliver(const std::set<std::string>& changed) {
        std::vector<std::string> names(changed.begin(), changed.end());
        // Handlers are looked up again on the main thread: an owner removed meanwhile hears nothing.
        TThread::Queue(this, [this, names] {
            for (const std::string& name : names) {
                std::vector<TWatch> hit;
                {
                    std::lock_guard lock(FLock);
                    for (const TWatch& w : FWatches)
                        if (IsSameFileName(w.FileName, name)) hit.push_back(w);
                }
                for (const TWatch& w : hit) {
                    bool still = false;
                    {
                        std::lock_guard lock(FLock);
                        for (const TWatch& x : FWatches)
                            if (x.Owner == w.Owner && IsSameFileName(x.FileName, name)) still = true;
                    }
                    if (still && w.Handler) w.Handler(name);
                }
            }
        });
    }

    int FInotify = -1;
    int FWake = -1;
    std::recursive_mutex FLock;
    std::vector<TWatch> FWatches;
    std::map<std::string, int> FFolderWd;
    std::map<int, std::string> FWdFolder;
};

std::mutex gMonitorLock;
std::unique_ptr<TInotifyMonitor> gMonitor;

TInotifyMonitor& Monitor() {
    // Ends the thread at the program's end before the wait for running threads (which is set up
    // before main, so it would otherwise wait its full time for this one).
    struct TEnder {
        ~TEnder() { StopFileMonitor(); }
    };
    static TEnder ender;
    std::lock_guard lock(gMonitorLock);
    if (!gMonitor) {
        gMonitor = std::make_unique<TInotifyMonitor>();
        gMonitor->Start();
    }
    return *gMonitor;
}

}  // namespace

void MonitorFile(const std::string& fileName, TFileChangeHandler handler, const void* owner) {
    Monitor().Add(fileName, std::move(handler), owner);
}

void RemoveFileMonitors(const void* owner) {
    std::lock_guard lock(gMonitorLock);
    if (gMonitor) gMonitor->RemoveOwner(owner);
}

void StopFileMonitor() {
    std::unique_ptr<TInotifyMonitor> m;
    {
        std::lock_guard lock(gMonitorLock);
        m = std::move(gMonitor);
    }
    m.reset();
}

}  // namespace orvik
