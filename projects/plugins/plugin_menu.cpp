/*
 * Keeps the process-wide menu host and window hooks, and finds menu items by tag among direct
 * children.
 */
#include "projects/plugins/plugin_menu.h"

#include <atomic>

namespace orvik {

namespace {
std::atomic<IPluginMenuHost*> gHost{nullptr};
}

bool IPluginMenuItem::FindByTag(int tag, IPluginMenuItem*& item) {
    item = nullptr;
    for (int i = 0; i < Count(); ++i) {
        IPluginMenuItem* child = Item(i);
        if (child && child->Tag() == tag) {
            item = child;
            return true;
        }
    }
    return false;
}

IPluginMenuHost* PluginMenuHost() { return gHost.load(); }
void SetPluginMenuHost(IPluginMenuHost* host) { gHost = host; }

TPluginUiHooks& PluginUiHooks() {
    // Made on first use, with every hook empty, so callers must test a hook before calling it.
    static TPluginUiHooks hooks;
    return hooks;
}

}  // namespace orvik
