// Stores whose items were dropped (the item list cleared, or the store discarded with its file):
// whoever keeps raw pointers to items of a store lets go of them here. Handlers run on the main
// thread; a store dropped on another thread is announced there through the main-thread queue.
#pragma once

#include <functional>

namespace orvik {

class ILangsFileItems;

using TItemsDroppedHandler = std::function<void(ILangsFileItems* items)>;
// One handler per owner; a second one replaces the first.
void AddItemsDroppedHandler(const void* owner, TItemsDroppedHandler handler);
void RemoveItemsDroppedHandler(const void* owner);
// Called by a store after its items went.
void NotifyItemsDropped(ILangsFileItems* items);

}  // namespace orvik
