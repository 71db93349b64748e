// The fill's hooks, and the stand-in deferred-free list: objects wait until their time has come
// and are freed by the next hand-over or check, or all at once at the end.
#include "codemodel/fill/fill_hooks.h"

#include "foundation/core/base.h"

#include <algorithm>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace orvik {

TTypeNameResolver TypeNameResolver;
TDeclarationResolver DeclarationResolver;
TResolveItemReferenceHook ResolveItemReferenceHook;
TLoadLinkedFileHook LoadLinkedFileHook;
TParseAheadHook ParseAheadHook;
TTextReadAheadHook TextReadAheadHook;

namespace {
struct TDeferred {
    std::chrono::steady_clock::time_point Due;
    std::unique_ptr<TObject> Obj;
};
std::mutex DeferredLock;
std::vector<TDeferred> Deferred;
TAsyncFreeObjectHook FreeHook;
std::atomic<int32_t> DelayOverride{-1};

// Takes the objects that are due out of the list (under its lock); they are freed by the caller.
std::vector<std::unique_ptr<TObject>> TakeDue(bool all) {
    std::vector<std::unique_ptr<TObject>> due;
    auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(DeferredLock);
    for (auto it = Deferred.begin(); it != Deferred.end();) {
        if (all || it->Due <= now) {
            due.push_back(std::move(it->Obj));
            it = Deferred.erase(it);
        } else {
            ++it;
        }
    }
    return due;
}
}  // namespace

void SetAsyncFreeObjectHook(TAsyncFreeObjectHook hook) {
    std::lock_guard lock(DeferredLock);
    FreeHook = std::move(hook);
}

void SetDeferredFreeDelayOverride(int32_t delayMs) { DelayOverride = delayMs; }

void AsyncFreeObject(std::unique_ptr<TObject> obj, int32_t delayMs) {
    if (!obj) return;
    TAsyncFreeObjectHook hook;
    {
        std::lock_guard lock(DeferredLock);
        hook = FreeHook;
    }
    if (hook) {
        hook(std::move(obj), delayMs);
        return;
    }
    int32_t over = DelayOverride.load();
    int32_t delay = over >= 0 ? over : delayMs;
    {
        std::lock_guard lock(DeferredLock);
        Deferred.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(delay, 0)),
                            std::move(obj)});
    }
    FreeDueObjects();
}

size_t FreeDueObjects() {
    TakeDue(false);  // freed here, outside the lock
    std::lock_guard lock(DeferredLock);
    return Deferred.size();
}

void FreeDeferredObjectsNow() { TakeDue(true); }

}  // namespace orvik
