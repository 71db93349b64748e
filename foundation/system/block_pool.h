#pragma once
// A pool of 16 KiB blocks, side by side in one reserved address range: the tool process gives the
// script engine's heap blocks from it (see app/tool_block_pool.cpp). Freed blocks are kept for
// reuse and handed back to the system in runs. Taking and giving allocate nothing from the C
// library, so that the pool can serve the C library's own allocation functions.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace orvik {

class TBlockPool {
public:
    static constexpr size_t kBlock = 16384;
    // Address space only (no memory is committed until a block is written).
    static constexpr size_t kDefaultReserve = size_t(32) << 30;
    // Freed blocks in runs shorter than this stay for reuse while the heap is large: each release is
    // a system call that stops every running thread of the process, and a heap after a collection
    // has thousands of scattered free blocks.
    static constexpr size_t kMinRun = 8;
    // Freed blocks kept without a trim before they are handed back anyway, when they are also far
    // more than the blocks in use.
    static constexpr size_t kKeepMax = 16384;
    // A heap of fewer blocks than this is at rest: a trim hands back every free block.
    static constexpr size_t kRestBlocks = 4096;

    constexpr explicit TBlockPool(size_t reserve = kDefaultReserve) : FReserve(reserve), FSlots(reserve / kBlock) {}
    TBlockPool(const TBlockPool&) = delete;
    TBlockPool& operator=(const TBlockPool&) = delete;
    // A pool lives as long as its process (blocks may be freed while the process ends); one made for
    // a test gives its ranges back.
    void Unmap();

    bool Contains(const void* p) const {
        const uintptr_t base = FBase.load(std::memory_order_acquire);
        return base && uintptr_t(p) - base < FReserve + kBlock;
    }
    // A block, or nullptr when the range is used up or cannot be reserved.
    void* Take();
    void Give(void* p);
    // Hands freed blocks back to the system: the long runs, and every one once the heap is back at
    // rest or holds fewer blocks than it has free.
    void Trim();

    // What the pool holds, for its tests.
    struct TStats {
        size_t Live = 0;
        size_t Kept = 0;        // freed blocks still in memory
        size_t HandedBack = 0;  // freed blocks whose memory went back to the system, listed for reuse
        size_t Span = 0;        // the blocks from the start of the range that are in use or listed
    };
    TStats Stats();
    size_t ListPagesResident();

private:
    bool Reserve();
    void* At(uint32_t slot) const { return reinterpret_cast<void*>(FFirst + size_t(slot) * kBlock); }
    void Release(size_t minRun);
    void LowerSpan();
    void ForgetTail(uint32_t* list, size_t count) const;

    const size_t FReserve;
    const size_t FSlots;
    std::atomic<uintptr_t> FBase{0};
    uintptr_t FFirst = 0;
    std::mutex FLock;
    size_t FBump = 0;
    size_t FLive = 0;
    uint32_t* FDirty = nullptr;  // freed blocks still in memory, reused first
    size_t FDirtyCount = 0;
    uint32_t* FClean = nullptr;  // freed blocks handed back to the system
    size_t FCleanCount = 0;
    bool FCleanSorted = true;    // highest first, so that the stack gives the lowest first
};

}  // namespace orvik
