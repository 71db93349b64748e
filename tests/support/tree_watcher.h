// A small inotify watcher of a folder tree for tests: one thread per watch calls Changed for every
// change below the folder (new subfolders are watched too). Unwatch may be called from Changed.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orvik::test {

// Watch opens an inotify descriptor, adds the folder tree to it and starts a thread that calls
// Changed when events arrive. Unwatch and the destructor take watches out of the map under FLock
// and stop them after releasing it. That order matters: Stop may join a thread whose Changed is
// itself waiting for FLock in Unwatch or Count.
class TTreeWatcher {
public:
    ~TTreeWatcher() {
        std::map<int, std::shared_ptr<TWatch>> all;
        {
            std::lock_guard lock(FLock);
            all.swap(FWatches);
        }
        for (auto& entry : all) Stop(*entry.second);
    }

    int Watch(const std::string& folder, std::function<void()> changed) {
        auto w = std::make_shared<TWatch>();
        w->Fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Zero means failure; real ids start at 1, because FNext is raised before use.
        if (w->Fd < 0) return 0;
        w->Changed = std::move(changed);
        AddTree(*w, folder);
        w->Thread = std::thread([w]() { Run(w); });
        std::lock_guard lock(FLock);
        int id = ++FNext;
        FWatches[id] = std::move(w);
        ++Started;
        return id;
    }

    void Unwatch(int id) {
        std::shared_ptr<TWatch> w;
        {
            std::lock_guard lock(FLock);
            auto it = FWatches.find(id);
            if (it == FWatches.end()) return;
            w = std::move(it->second);
            FWatches.erase(it);
        }
        Stop(*w);
    }

    int Count() {
        std::lock_guard lock(FLock);
        return int(FWatches.size());
    }

    // Counts the successful Watch calls and never goes down, unlike Count, which gives the watches
    // still held.
    std::atomic<int> Started{0};

private:
    struct TWatch {
        int Fd = -1;
        std::function<void()> Changed;
        std::thread Thread;
        std::atomic<bool> Stopped{false};
    };

    static void AddTree(TWatch& w, const std::string& folder) {
        const uint32_t mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE;
        inotify_add_watch(w.Fd, folder.c_str(), mask);
        std::error_code ec;
        // An inotify watch covers one folder, not its subfolders, so each gets its own; links to
        // folders are left out.
        for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec)) inotify_add_watch(w.Fd, it->path().c_str(), mask);
    }

    // The thread holds the watch, so that Unwatch from Changed leaves it alive until the loop ends.
    static void Run(std::shared_ptr<TWatch> w) {
        char buf[4096];
        while (!w->Stopped) {
            pollfd p{w->Fd, POLLIN, 0};
            // The 50 ms limit lets the loop see Stopped even when no event comes, so a join
            // doesn't wait for a change.
            if (poll(&p, 1, 50) <= 0) continue;
            // One read can take several events, so a burst of changes may give a single call of
            // Changed.
            ssize_t n = read(w->Fd, buf, sizeof buf);
            if (n <= 0 || w->Stopped) continue;
            w->Changed();
        }
        close(w->Fd);
    }

    static void Stop(TWatch& w) {
        w.Stopped = true;
        if (w.Thread.joinable()) {
            // A thread can't join itself. When Changed calls Unwatch, the thread is detached and
            // leaves its loop once Changed returns.
            if (w.Thread.get_id() == std::this_thread::get_id()) w.Thread.detach();
            else w.Thread.join();
        }
    }

    std::mutex FLock;
    std::map<int, std::shared_ptr<TWatch>> FWatches;
    int FNext = 0;
};

}  // namespace orvik::test
