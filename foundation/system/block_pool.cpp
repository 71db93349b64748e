/*
 * Deals out blocks by slot number from two stacks and a bump pointer. Take prefers a freed block
 * still in memory, then one handed back to the system, then the next slot never used or given up
 * by LowerSpan. Give pushes onto the first stack, and Release moves runs of neighbouring slots
 * from it to the second. Both stacks share one mapping of their own, so growing them needs no heap
 * memory. The private helpers rely on the public caller holding FLock.
 */
#include "foundation/system/block_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvik {

// No block may be in use any more. A second call finds FBase zero and returns, and a later Take
// reserves new ranges.
void TBlockPool::Unmap() {
    std::lock_guard g(FLock);
    const uintptr_t base = FBase.exchange(0);
    if (!base) return;
    ::munmap(reinterpret_cast<void*>(base), FReserve + kBlock);
    ::munmap(FDirty, 2 * FSlots * sizeof(uint32_t));
    FFirst = 0;
    FBump = FLive = FDirtyCount = FCleanCount = 0;
    FDirty = FClean = nullptr;
    FCleanSorted = true;
}

bool TBlockPool::Reserve() {
    const int prot = PROT_READ | PROT_WRITE, flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    void* range = ::mmap(nullptr, FReserve + kBlock, prot, flags, -1, 0);
    if (range == MAP_FAILED) return false;
    void* lists = ::mmap(nullptr, 2 * FSlots * sizeof(uint32_t), prot, flags, -1, 0);
    if (lists == MAP_FAILED) {
        ::munmap(range, FReserve + kBlock);
        return false;
    }
    // mmap aligns to pages only, so the start is rounded up to a block: 0x7f0000001000 becomes
    // 0x7f0000004000. The extra kBlock in the mapping makes up for the bytes skipped.
    FFirst = (uintptr_t(range) + kBlock - 1) & ~uintptr_t(kBlock - 1);
    FDirty = static_cast<uint32_t*>(lists);
    // Each half has room for every slot, and a freed slot is in one list at a time, so the pushes
    // need no bounds check. The default 32 GiB makes 2,097,152 slots and 16 MiB of list space.
    FClean = FDirty + FSlots;
    // Stored last, because Contains reads it without the lock.
    FBase.store(uintptr_t(range), std::memory_order_release);
    return true;
}

void* TBlockPool::Take() {
    std::lock_guard g(FLock);
    if (!FBase.load(std::memory_order_relaxed) && !Reserve()) return nullptr;
    uint32_t slot;
    if (FDirtyCount) slot = FDirty[--FDirtyCount];
    else if (FCleanCount) slot = FClean[--FCleanCount];
    else if (FBump < FSlots) slot = uint32_t(FBump++);
    else return nullptr;
    ++FLive;
    return At(slot);
}

// P must come from Take of this pool and be given back once; the slot is computed from the address
// without a check.
void TBlockPool::Give(void* p) {
    std::lock_guard g(FLock);
    --FLive;
    FDirty[FDirtyCount++] = uint32_t((uintptr_t(p) - FFirst) / kBlock);
    // With 1000 blocks in use this happens at 16384 freed ones, with 5000 in use only at 20001.
    if (FDirtyCount >= kKeepMax && FDirtyCount > 4 * FLive) Release(1);
}

void TBlockPool::Trim() {
    std::lock_guard g(FLock);
    if (!FBase.load(std::memory_order_relaxed)) return;
    Release(kMinRun);
    // The long runs have gone by now, so FDirtyCount counts just the scattered rest.
    if (FLive < kRestBlocks || FDirtyCount > FLive) Release(1);
    if (FLive < kRestBlocks) LowerSpan();
    // After a large heap, the lists' pages past their ends hold only stale entries.
    ForgetTail(FDirty, FDirtyCount);
    ForgetTail(FClean, FCleanCount);
}

// Sorting brings neighbours together, so one madvise covers a whole run. Slots 3, 4, 5, 9 with
// minRun 3 hand back 3 to 5 and keep 9. Kept slots are packed at the front of the same array; kept
// never passes i, so no unread entry is overwritten.
void TBlockPool::Release(size_t minRun) {
    std::sort(FDirty, FDirty + FDirtyCount);
    size_t kept = 0;
    for (size_t i = 0; i < FDirtyCount;) {
        size_t j = i + 1;
        while (j < FDirtyCount && FDirty[j] == FDirty[j - 1] + 1) ++j;
        if (j - i >= minRun) {
            ::madvise(At(FDirty[i]), (j - i) * kBlock, MADV_DONTNEED);
            for (size_t k = i; k < j; ++k) FClean[FCleanCount++] = FDirty[k];
            FCleanSorted = false;
        } else {
            for (size_t k = i; k < j; ++k) FDirty[kept++] = FDirty[k];
        }
        i = j;
    }
    FDirtyCount = kept;
}

// At rest, the handed-back blocks at the top of the span go back behind the bump pointer, and
// their list entries with them (a large parse leaves hundreds of thousands). The others are taken
// lowest first from then on, so that the blocks in use gather at the bottom.
void TBlockPool::LowerSpan() {
    if (!FCleanSorted) {
        std::sort(FClean, FClean + FCleanCount, [](uint32_t a, uint32_t b) { return a > b; });
        FCleanSorted = true;
    }
    size_t top = 0;
    // With FBump 10 and the list 9, 8, 5 the bump pointer drops to 8 and only 5 stays listed.
    while (top < FCleanCount && FClean[top] + 1 == FBump) {
        --FBump;
        ++top;
    }
    if (!top) return;
    FCleanCount -= top;
    std::memmove(FClean, FClean + top, FCleanCount * sizeof(uint32_t));
}

void TBlockPool::ForgetTail(uint32_t* list, size_t count) const {
    const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    // Rounding up spares the page that still holds the last valid entries.
    const uintptr_t from = (uintptr_t(list + count) + page - 1) & ~(page - 1), end = uintptr_t(list + FSlots);
    if (from < end) ::madvise(reinterpret_cast<void*>(from), end - from, MADV_DONTNEED);
}

TBlockPool::TStats TBlockPool::Stats() {
    std::lock_guard g(FLock);
    return {FLive, FDirtyCount, FCleanCount, FBump};
}

size_t TBlockPool::ListPagesResident() {
    std::lock_guard g(FLock);
    if (!FDirty) return 0;
    const size_t page = size_t(::sysconf(_SC_PAGESIZE)), bytes = 2 * FSlots * sizeof(uint32_t);
    std::vector<unsigned char> in((bytes + page - 1) / page);
    if (::mincore(FDirty, bytes, in.data()) != 0) return 0;
    // mincore sets the lowest bit of a page's byte when the page is in memory.
    return size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
}

}  // namespace orvik
