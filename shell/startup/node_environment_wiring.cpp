#include "shell/startup/node_environment_wiring.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "debug/framework/debugger.h"
#include "documents/files/dir_monitor.h"
#include "documents/files/file_monitor.h"
#include "foundation/core/app_events.h"
#include "foundation/files/files.h"
#include "libmodels/nodejs/node_environment.h"

namespace orvik {

namespace {

const char kWiringTag = 0;
// A huge "node_modules" is not waited for past this; its later folders are watched a little later.
constexpr int kWatchSetUpWaitMs = 5000;

// Each monitored file is its own monitor owner, so that one can be dropped alone.
const void* OwnerOf(const std::string& fileName) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<char>> owners;
    std::lock_guard guard(lock);
    std::unique_ptr<char>& owner = owners[fileName];
    if (!owner) owner = std::make_unique<char>(0);
    return owner.get();
}

// The "node_modules" monitors by handle. They are owned here rather than freeing themselves, so a
// change report may end its own monitor and a handle never points at a freed one.
struct TModulesMonitors {
    std::mutex Lock;
    int Next = 1;
    std::map<int, std::unique_ptr<TFSMonitor>> Items;
};

TModulesMonitors& ModulesMonitors() {
    static auto* m = new TModulesMonitors;
    return *m;
}

int WatchModulesFolder(const std::string& folder, std::function<void()> changed) {
    if (!CheckDirExists(folder)) return 0;
    // Not in the main thread: the Node.js model only drops its cached list.
    auto monitor = std::make_unique<TFSMonitor>(
        folder, [changed = std::move(changed)](TFSNotifier&) { changed(); }, true, false, false, true);
    // Changes count from the return on: the watches are set up before it.
    auto watching = std::make_shared<std::atomic<bool>>(false);
    monitor->OnWatching = [watching](TFSMonitor&) { watching->store(true); };
    monitor->Start();
    for (int i = 0; i < kWatchSetUpWaitMs && !watching->load() && !monitor->Finished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TModulesMonitors& m = ModulesMonitors();
    std::lock_guard g(m.Lock);
    const int handle = m.Next++;
    m.Items[handle] = std::move(monitor);
    return handle;
}

void UnwatchModulesFolder(int handle) {
    std::unique_ptr<TFSMonitor> monitor;
    {
        TModulesMonitors& m = ModulesMonitors();
        std::lock_guard g(m.Lock);
        auto it = m.Items.find(handle);
        if (it == m.Items.end()) return;
        monitor = std::move(it->second);
        m.Items.erase(it);
    }
    // Outside the lock: this waits for a report running on another thread, which may watch anew.
    monitor.reset();
}

}  // namespace

int ModulesMonitorCount() {
    TModulesMonitors& m = ModulesMonitors();
    std::lock_guard g(m.Lock);
    return int(m.Items.size());
}

void StopModulesMonitors() {
    std::map<int, std::unique_ptr<TFSMonitor>> items;
    {
        TModulesMonitors& m = ModulesMonitors();
        std::lock_guard g(m.Lock);
        items.swap(m.Items);
    }
    items.clear();
}

void InstallNodeEnvironmentWiring() {
    RegisterAppEvent(DebugChoiceEvent(), AppEventProc(&kWiringTag, "NodeFromDebuggerChoice",
                                                      [](void* data, bool&, int&) {
                                                          auto* c = static_cast<TDebugChoiceData*>(data);
                                                          if (c) NodeFromDebuggerChoice(c->DebuggerId, c->NoDebug,
                                                                                        c->FileType, c->Program);
                                                      }));
    TNodeEnvironmentHooks& hooks = NodeEnvironmentHooks();
    hooks.MonitorFile = [](const std::string& fileName, std::function<void()> changed) {
        MonitorFile(fileName, [changed](const std::string&) { changed(); }, OwnerOf(fileName), false);
    };
    hooks.UnmonitorFile = [](const std::string& fileName) { UnmonitorOwner(OwnerOf(fileName)); };
    hooks.WatchFolderTree = &WatchModulesFolder;
    hooks.UnwatchFolderTree = &UnwatchModulesFolder;
}

void RemoveNodeEnvironmentWiring() {
    UnregisterAppEventObject(&kWiringTag);
    TNodeEnvironmentHooks& hooks = NodeEnvironmentHooks();
    hooks.MonitorFile = nullptr;
    hooks.UnmonitorFile = nullptr;
    hooks.WatchFolderTree = nullptr;
    hooks.UnwatchFolderTree = nullptr;
    StopModulesMonitors();
}

}  // namespace orvik
