// The lock-held part of the slot pools: the chunks, their free slots, the list of pools.
#include "codemodel/items/slot_pool.h"

#include <cstring>
#include <new>
#include <type_traits>

namespace orvik {

// Records in static objects free into their pools at exit, so a pool must outlive them all.
static_assert(std::is_trivially_destructible_v<TSlotPoolBase>);

namespace {

std::atomic<TSlotPoolBase*> gPools{nullptr};

template <class TInfo>
void Unlink(TInfo* chunks, uint32_t& head, uint32_t chunk) noexcept {
    TInfo& info = chunks[chunk - 1];
    if (info.Prev) chunks[info.Prev - 1].Next = info.Next;
    else head = info.Next;
    if (info.Next) chunks[info.Next - 1].Prev = info.Prev;
    info.Prev = info.Next = 0;
}

template <class TInfo>
void PushFront(TInfo* chunks, uint32_t& head, uint32_t chunk) noexcept {
    TInfo& info = chunks[chunk - 1];
    info.Prev = 0;
    info.Next = head;
    if (head) chunks[head - 1].Prev = chunk;
    head = chunk;
}

}  // namespace

const char* ESlotPoolFull::what() const noexcept { return "slot pool: every handle is in use"; }

uint32_t TSlotPoolBase::Take(const TShape& shape) {
    const uint32_t slots = 1u << shape.ChunkShift;
    std::lock_guard lock(FLock);
    uint32_t chunk = FRoomy;
    if (!chunk) {
        uint32_t place = FUnused ? FUnused : FPlaces + 1;
        if (place > shape.MaxChunks) throw ESlotPoolFull();
        auto* made = static_cast<unsigned char*>(::operator new(size_t(shape.SlotSize) << shape.ChunkShift));
        if (place == FUnused) Unlink(shape.Chunks, FUnused, place);
        else FPlaces = place;
        chunk = place;
        shape.Chunks[chunk - 1] = TChunkInfo{};
        shape.Directory[chunk - 1].store(made, std::memory_order_release);
        PushFront(shape.Chunks, FRoomy, chunk);
        if (FChunks.fetch_add(1, std::memory_order_relaxed) == 0 && !FSlotSize) {
            FSlotSize = shape.SlotSize;
            FChunkSlots = slots;
            FNextPool = gPools.load(std::memory_order_relaxed);
            while (!gPools.compare_exchange_weak(FNextPool, this, std::memory_order_release,
                                                 std::memory_order_relaxed)) {
            }
        }
    }
    TChunkInfo& info = shape.Chunks[chunk - 1];
    uint32_t handle = info.Free;
    if (handle) {
        std::memcpy(&info.Free, SlotOf(shape, handle), sizeof info.Free);
    } else {
        handle = ((chunk - 1) << shape.ChunkShift) + info.Used + 1;
        ++info.Used;
    }
    ++info.Live;
    if (!info.Free && info.Used == slots) Unlink(shape.Chunks, FRoomy, chunk);
    FLive.fetch_add(1, std::memory_order_relaxed);
    return handle;
}

void TSlotPoolBase::Give(const TShape& shape, uint32_t handle) noexcept {
    const uint32_t slots = 1u << shape.ChunkShift;
    std::lock_guard lock(FLock);
    uint32_t chunk = ((handle - 1) >> shape.ChunkShift) + 1;
    TChunkInfo& info = shape.Chunks[chunk - 1];
    bool wasFull = !info.Free && info.Used == slots;
    std::memcpy(SlotOf(shape, handle), &info.Free, sizeof info.Free);
    info.Free = handle;
    --info.Live;
    FLive.fetch_sub(1, std::memory_order_relaxed);
    if (wasFull) PushFront(shape.Chunks, FRoomy, chunk);
    // An empty chunk goes back unless it is the only one with room: a pool that makes and frees
    // one object at a time keeps its chunk.
    if (info.Live == 0 && (info.Prev || info.Next)) {
        Unlink(shape.Chunks, FRoomy, chunk);
        unsigned char* memory = shape.Directory[chunk - 1].exchange(nullptr, std::memory_order_relaxed);
        ::operator delete(memory);
        PushFront(shape.Chunks, FUnused, chunk);
        FChunks.fetch_sub(1, std::memory_order_relaxed);
    }
}

size_t TSlotPoolBase::IdleBytes() noexcept {
    size_t idle = 0;
    for (const TSlotPoolBase* pool = gPools.load(std::memory_order_acquire); pool; pool = pool->FNextPool) {
        // The two counts are read apart: while other threads make and free, room may lag behind.
        size_t live = pool->LiveCount();
        size_t room = pool->ChunkCount() * size_t(pool->FChunkSlots);
        if (room > live) idle += (room - live) * pool->FSlotSize;
    }
    return idle;
}

}  // namespace orvik
