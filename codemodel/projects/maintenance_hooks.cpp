// The idle list and the clock of the project-driven maintenance.
#include "codemodel/projects/maintenance_hooks.h"

#include "foundation/core/helpers.h"

#include <mutex>

namespace orvik {

namespace {
std::mutex GHooksLock;
TIdleHook& IdleHookRef() {
    // The object is allocated once and not deleted, so a hook call made while statics are being
    // destroyed at exit still finds it.
    static auto* h = new TIdleHook;
    return *h;
}
TTickHook& TickHookRef() {
    static auto* h = new TTickHook;
    return *h;
}
}  // namespace

void SetIdleHook(TIdleHook hook) {
    std::lock_guard g(GHooksLock);
    IdleHookRef() = std::move(hook);
}

void AddIdleHandler(const void* key, TIdleProc proc) {
    TIdleHook hook;
    {
        std::lock_guard g(GHooksLock);
        // The hook is copied under the lock and called after it is released. A hook or handler may
        // then come back into these functions; GHooksLock is not recursive, so calling with it
        // held would deadlock.
        hook = IdleHookRef();
    }
    if (hook.Add) hook.Add(key, std::move(proc));
}

void RemoveIdleHandler(const void* key) {
    TIdleHook hook;
    {
        std::lock_guard g(GHooksLock);
        hook = IdleHookRef();
    }
    if (hook.Remove) hook.Remove(key);
}

void SetTickHook(TTickHook hook) {
    std::lock_guard g(GHooksLock);
    TickHookRef() = std::move(hook);
}

uint64_t GetMaintenanceTick() {
    TTickHook hook;
    {
        std::lock_guard g(GHooksLock);
        hook = TickHookRef();
    }
    return hook ? hook() : GetTickCount64Safe();
}

}  // namespace orvik
