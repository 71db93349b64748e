#include "documents/files/folder_tree_monitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace orvik {

namespace {

namespace fs = std::filesystem;

// Notices that come within this time of each other make one call.
constexpr int kGatherMs = 50;
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                           IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

struct TTreeWatch {
    int Inotify = -1;
    int Wake = -1;
    std::function<void()> Changed;
    std::thread Thread;
    std::atomic<bool> Stopped{false};
    std::map<int, std::string> Folders;  // watch descriptor -> folder (only the watch's thread)

    ~TTreeWatch() {
        // The last owner may be the watch's own thread, ending.
        if (Thread.joinable()) Thread.detach();
        if (Inotify >= 0) ::close(Inotify);
        if (Wake >= 0) ::close(Wake);
    }

    void AddFolder(const std::string& folder) {
        const int wd = ::inotify_add_watch(Inotify, folder.c_str(), kMask);
        if (wd >= 0) Folders[wd] = folder;
    }
    // Folder and the folders below it; links are not entered. When the system's number of watches
    // runs out, what is watched so far stays.
    void AddTree(const std::string& folder) {
        AddFolder(folder);
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec)) AddFolder(it->path().string());
    }

    void ReadEvents(bool& changed) {
        alignas(inotify_event) char buf[16384];
        for (;;) {
            const ssize_t len = ::read(Inotify, buf, sizeof buf);
            if (len <= 0) return;
            for (char* p = buf; p < buf + len;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                p += sizeof(inotify_event) + ev->len;
                if (ev->mask & IN_IGNORED) {
                    Folders.erase(ev->wd);
                    continue;
                }
                changed = true;
                // A folder made or moved in is watched with what it already holds.
                auto it = Folders.find(ev->wd);
                if (it != Folders.end() && ev->len > 0 && (ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO)))
                    AddTree(it->second + "/" + ev->name);
            }
        }
    }

    // The thread holds the watch, so that an unwatch from Changed leaves it alive until the loop ends.
    static void Run(std::shared_ptr<TTreeWatch> w) {
        bool changed = false;
        while (!w->Stopped) {
            pollfd fds[2] = {{w->Inotify, POLLIN, 0}, {w->Wake, POLLIN, 0}};
            const int n = ::poll(fds, 2, changed ? kGatherMs : -1);
            if (w->Stopped) break;
            if (n == 0) {
                changed = false;
                if (w->Changed) w->Changed();
                continue;
            }
            if (n > 0 && (fds[0].revents & POLLIN)) w->ReadEvents(changed);
        }
    }

    void Stop() {
        Stopped = true;
        const uint64_t one = 1;
        (void)!::write(Wake, &one, sizeof one);
        if (!Thread.joinable()) return;
        if (Thread.get_id() == std::this_thread::get_id()) Thread.detach();
        else Thread.join();
    }
};

std::mutex gLock;
std::map<int, std::shared_ptr<TTreeWatch>> gWatches;
int gNext = 0;

}  // namespace

int WatchFolderTree(const std::string& folder, std::function<void()> changed) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return 0;
    auto w = std::make_shared<TTreeWatch>();
    w->Inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    w->Wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (w->Inotify < 0 || w->Wake < 0) return 0;
    w->Changed = std::move(changed);
    w->AddTree(folder);
    if (w->Folders.empty()) return 0;
    w->Thread = std::thread([w] { TTreeWatch::Run(w); });
    std::lock_guard lock(gLock);
    const int handle = ++gNext;
    gWatches[handle] = std::move(w);
    return handle;
}

void UnwatchFolderTree(int handle) {
    std::shared_ptr<TTreeWatch> w;
    {
        std::lock_guard lock(gLock);
        auto it = gWatches.find(handle);
        if (it == gWatches.end()) return;
        w = std::move(it->second);
        gWatches.erase(it);
    }
    w->Stop();
}

int FolderTreeWatchCount() {
    std::lock_guard lock(gLock);
    return int(gWatches.size());
}

void StopFolderTreeWatches() {
    std::map<int, std::shared_ptr<TTreeWatch>> all;
    {
        std::lock_guard lock(gLock);
        all.swap(gWatches);
    }
    for (auto& [handle, w] : all) w->Stop();
}

}  // namespace orvik
