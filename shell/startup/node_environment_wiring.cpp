#include "shell/startup/node_environment_wiring.h"

#include <map>
#include <memory>
#include <mutex>

#include "debug/framework/debugger.h"
#include "documents/files/file_monitor.h"
#include "documents/files/folder_tree_monitor.h"
#include "foundation/core/app_events.h"
#include "libmodels/nodejs/node_environment.h"

namespace orvik {

namespace {

const char kWiringTag = 0;

// Each monitored file is its own monitor owner, so that one can be dropped alone.
const void* OwnerOf(const std::string& fileName) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<char>> owners;
    std::lock_guard guard(lock);
    std::unique_ptr<char>& owner = owners[fileName];
    if (!owner) owner = std::make_unique<char>(0);
    return owner.get();
}

}  // namespace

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
    hooks.WatchFolderTree = [](const std::string& folder, std::function<void()> changed) {
        return WatchFolderTree(folder, std::move(changed));
    };
    hooks.UnwatchFolderTree = [](int handle) { UnwatchFolderTree(handle); };
}

void RemoveNodeEnvironmentWiring() {
    UnregisterAppEventObject(&kWiringTag);
    TNodeEnvironmentHooks& hooks = NodeEnvironmentHooks();
    hooks.MonitorFile = nullptr;
    hooks.UnmonitorFile = nullptr;
    hooks.WatchFolderTree = nullptr;
    hooks.UnwatchFolderTree = nullptr;
}

}  // namespace orvik
