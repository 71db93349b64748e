// The place of the item-store observer.
#include "codemodel/store/items_observer.h"

#include <atomic>

namespace orvik {

namespace {
std::atomic<IItemsObserver*> GObserver{nullptr};
}  // namespace

IItemsObserver* GetItemsObserver() { return GObserver.load(std::memory_order_acquire); }
void SetItemsObserver(IItemsObserver* observer) { GObserver.store(observer, std::memory_order_release); }

}  // namespace orvik
