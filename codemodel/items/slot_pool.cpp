// The lock-held part of the slot pools: free list, chunks, the list of pools.
#include "codemodel/items/slot_pool.h"

#include <cstring>
#include <type_traits>

namespace orvik {

// Records in static objects free into their pools at exit, so a pool must outlive them all.
static_assert(std::is_trivially_destructible_v<TSlotPoolBase>);

namespace {
std::atomic<TSlotPoolBase*> gPools{nullptr};
}  // namespace

const char* ESlotPoolFull::what() const noexcept { return "slot pool: every handle is in use"; }

uint32_t TSlotPoolBase::Take(const TShape& shape) {
    std::lock_guard lock(FLock);
    uint32_t handle = FFree;
    if (handle) {
        std::memcpy(&FFree, SlotOf(shape, handle), sizeof FFree);
    } else {
        uint32_t n = FUsed;
        uint32_t chunk = n >> shape.ChunkShift;
        if ((n & ((1u << shape.ChunkShift) - 1)) == 0) {
            if (chunk >= shape.MaxChunks) throw ESlotPoolFull();
            auto* made = static_cast<unsigned char*>(::operator new(size_t(shape.SlotSize) << shape.ChunkShift));
            shape.Directory[chunk].store(made, std::memory_order_release);
            if (FChunks.fetch_add(1, std::memory_order_relaxed) == 0) {
                FSlotSize = shape.SlotSize;
                FChunkSlots = 1u << shape.ChunkShift;
                FNextPool = gPools.load(std::memory_order_relaxed);
                while (!gPools.compare_exchange_weak(FNextPool, this, std::memory_order_release,
                                                     std::memory_order_relaxed)) {
                }
            }
        }
        FUsed = n + 1;
        handle = n + 1;
    }
    FLive.fetch_add(1, std::memory_order_relaxed);
    return handle;
}

void TSlotPoolBase::Give(const TShape& shape, uint32_t handle) noexcept {
    std::lock_guard lock(FLock);
    std::memcpy(SlotOf(shape, handle), &FFree, sizeof FFree);
    FFree = handle;
    FLive.fetch_sub(1, std::memory_order_relaxed);
}

size_t TSlotPoolBase::IdleBytes() noexcept {
    size_t idle = 0;
    for (const TSlotPoolBase* pool = gPools.load(std::memory_order_acquire); pool; pool = pool->FNextPool) {
        // Live first: it never exceeds the room of the chunks counted after it.
        size_t live = pool->LiveCount();
        size_t room = pool->ChunkCount() * size_t(pool->FChunkSlots);
        idle += (room - live) * pool->FSlotSize;
    }
    return idle;
}

}  // namespace orvik
