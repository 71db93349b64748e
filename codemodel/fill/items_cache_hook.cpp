// The installed items cache.
#include "codemodel/fill/items_cache_hook.h"

#include <atomic>

namespace orvik {

namespace {
std::atomic<IItemsCacheHook*> GHook{nullptr};
}

IItemsCacheHook* GetItemsCacheHook() { return GHook.load(); }
void SetItemsCacheHook(IItemsCacheHook* hook) { GHook.store(hook); }

}  // namespace orvik
