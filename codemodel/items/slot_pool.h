// Objects of one type kept in fixed chunks that never move, named by a 32-bit handle (slot number
// + 1; 0 names none). A field that holds a handle takes 4 bytes instead of a pointer's 8, and the
// objects carry no allocator header. Making and freeing take the pool's lock; reading does not:
// a chunk is published before any handle into it, so a thread that got a handle through a
// synchronising load finds its object. Freed slots are reused; a chunk whose objects are all gone
// goes back to the heap (one spare stays), so closing a large file gives its memory back. A pool
// lives in static storage (SlotPoolOf).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace orvik {

// Thrown when a pool has handed out every handle it has.
class ESlotPoolFull : public std::bad_alloc {
public:
    const char* what() const noexcept override;
};

class TSlotPoolBase {
public:
    constexpr TSlotPoolBase() noexcept = default;
    TSlotPoolBase(const TSlotPoolBase&) = delete;
    TSlotPoolBase& operator=(const TSlotPoolBase&) = delete;

    size_t LiveCount() const noexcept { return FLive.load(std::memory_order_relaxed); }
    size_t ChunkCount() const noexcept { return FChunks.load(std::memory_order_relaxed); }
    // Bytes in the chunks of every pool that hold no object.
    static size_t IdleBytes() noexcept;

protected:
    // Kept under the lock. Chunk numbers in links are the chunk's place in the directory + 1.
    struct TChunkInfo {
        uint32_t Free;  // handle of the chunk's first free slot; each free slot holds the next one
        uint32_t Used;  // slots of the chunk handed out at least once
        uint32_t Live;
        uint32_t Prev, Next;  // in the list of chunks with room, or of unused directory places
    };
    struct TShape {
        std::atomic<unsigned char*>* Directory;
        TChunkInfo* Chunks;
        uint32_t SlotSize, ChunkShift, MaxChunks;
    };
    static unsigned char* SlotOf(const TShape& shape, uint32_t handle) noexcept {
        uint32_t n = handle - 1;
        return shape.Directory[n >> shape.ChunkShift].load(std::memory_order_acquire) +
               size_t(n & ((1u << shape.ChunkShift) - 1)) * shape.SlotSize;
    }
    // A free slot's handle; the slot holds no object yet.
    uint32_t Take(const TShape& shape);
    // Back to the free list; the slot's object is gone.
    void Give(const TShape& shape, uint32_t handle) noexcept;

private:
    std::mutex FLock;
    uint32_t FRoomy = 0;   // first chunk with room
    uint32_t FUnused = 0;  // first directory place whose chunk went back
    uint32_t FPlaces = 0;  // directory places used so far
    std::atomic<uint32_t> FLive{0}, FChunks{0};
    // Set before the pool joins the list of pools, for IdleBytes.
    uint32_t FSlotSize = 0, FChunkSlots = 0;
    TSlotPoolBase* FNextPool = nullptr;
};

// 2^ChunkShift slots per chunk, at most MaxChunks chunks; the directory of chunks and their
// counts sit in the pool (zero pages until a chunk is made).
template <class T, uint32_t ChunkShift = 9, uint32_t MaxChunks = (1u << 18)>
class TSlotPool : public TSlotPoolBase {
    static_assert(sizeof(T) >= sizeof(uint32_t), "a free slot holds the next free handle");
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    static_assert((uint64_t(MaxChunks) << ChunkShift) < (uint64_t(1) << 32));

public:
    constexpr TSlotPool() noexcept = default;

    template <class... A>
    uint32_t Make(A&&... args) {
        uint32_t handle = Take(Shape());
        try {
            ::new (static_cast<void*>(SlotOf(Shape(), handle))) T(std::forward<A>(args)...);
        } catch (...) {
            Give(Shape(), handle);
            throw;
        }
        return handle;
    }
    void Free(uint32_t handle) noexcept {
        std::destroy_at(&At(handle));
        Give(Shape(), handle);
    }
    T& At(uint32_t handle) const noexcept {
        return *std::launder(reinterpret_cast<T*>(SlotOf(Shape(), handle)));
    }

private:
    mutable std::atomic<unsigned char*> FChunkOf[MaxChunks]{};
    mutable TChunkInfo FChunkInfo[MaxChunks]{};

    TShape Shape() const noexcept { return {FChunkOf, FChunkInfo, uint32_t(sizeof(T)), ChunkShift, MaxChunks}; }
};

// The pool of T's: one per type for the whole program, never destroyed (records in other static
// objects may still free into it at exit).
template <class T>
TSlotPool<T>& SlotPoolOf() noexcept {
    static constinit TSlotPool<T> pool;
    return pool;
}

}  // namespace orvik
