// The tool process's pool for the script engine's heap blocks.
//
// Over the system allocator (the "Malloc=1" switch of the tool process) the engine takes each
// 16 KiB block of its heap with aligned_alloc(16384, 16384), and the C library serves an aligned
// request by carving it out of a chunk of twice the size: the gaps beside the blocks are never used
// again, so every engine object costs about half as much again as its own size. A large parse holds
// a gigabyte of such blocks. Here the blocks come from one reserved address range instead, side by
// side, and freed blocks are kept for reuse and handed back to the system in runs.
//
// Only the tool executable links this file. A sanitizer build keeps the sanitizer's own allocator.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ORVIK_NO_BLOCK_POOL 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVIK_NO_BLOCK_POOL 1
#endif

#ifndef ORVIK_NO_BLOCK_POOL

#include <dlfcn.h>
#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

extern "C" {
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
void* __libc_malloc(size_t size);
void* __libc_realloc(void* p, size_t size);
}

namespace {

constexpr size_t kBlock = 16384;
// Address space only (no memory is committed until a block is written); past it, the C library
// serves the blocks as before.
constexpr size_t kReserve = size_t(32) << 30;
constexpr size_t kSlots = kReserve / kBlock;
// Freed blocks in runs shorter than this stay for reuse while the heap is large: each release is a
// system call that stops every running thread of the process, and a heap after a collection has
// thousands of scattered free blocks.
constexpr size_t kMinRun = 8;
// Freed blocks kept without a trim before they are handed back anyway, when they are also far more
// than the blocks in use.
constexpr size_t kKeepMax = 16384;
// A heap of fewer blocks than this is at rest: a trim hands back every free block.
constexpr size_t kRestBlocks = 4096;

class TBlockPool {
public:
    bool Contains(const void* p) const {
        const uintptr_t base = FBase.load(std::memory_order_acquire);
        return base && uintptr_t(p) - base < kReserve + kBlock;
    }

    void* Take() {
        std::lock_guard g(FLock);
        if (!FBase.load(std::memory_order_relaxed) && !Reserve()) return nullptr;
        uint32_t slot;
        if (FDirtyCount) slot = FDirty[--FDirtyCount];
        else if (FCleanCount) slot = FClean[--FCleanCount];
        else if (FBump < kSlots) slot = uint32_t(FBump++);
        else return nullptr;
        ++FLive;
        return At(slot);
    }

    void Give(void* p) {
        std::lock_guard g(FLock);
        --FLive;
        FDirty[FDirtyCount++] = uint32_t((uintptr_t(p) - FFirst) / kBlock);
        if (FDirtyCount >= kKeepMax && FDirtyCount > 4 * FLive) Release(1);
    }

    // Hands freed blocks back to the system: the long runs, and every one once the heap is back at
    // rest or holds fewer blocks than it has free.
    void Trim() {
        std::lock_guard g(FLock);
        if (!FBase.load(std::memory_order_relaxed)) return;
        Release(kMinRun);
        if (FLive < kRestBlocks || FDirtyCount > FLive) Release(1);
    }

private:
    bool Reserve() {
        const int prot = PROT_READ | PROT_WRITE, flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
        void* range = ::mmap(nullptr, kReserve + kBlock, prot, flags, -1, 0);
        if (range == MAP_FAILED) return false;
        void* lists = ::mmap(nullptr, 2 * kSlots * sizeof(uint32_t), prot, flags, -1, 0);
        if (lists == MAP_FAILED) {
            ::munmap(range, kReserve + kBlock);
            return false;
        }
        FFirst = (uintptr_t(range) + kBlock - 1) & ~uintptr_t(kBlock - 1);
        FDirty = static_cast<uint32_t*>(lists);
        FClean = FDirty + kSlots;
        FBase.store(uintptr_t(range), std::memory_order_release);
        return true;
    }

    void* At(uint32_t slot) const { return reinterpret_cast<void*>(FFirst + size_t(slot) * kBlock); }

    void Release(size_t minRun) {
        std::sort(FDirty, FDirty + FDirtyCount);
        size_t kept = 0;
        for (size_t i = 0; i < FDirtyCount;) {
            size_t j = i + 1;
            while (j < FDirtyCount && FDirty[j] == FDirty[j - 1] + 1) ++j;
            if (j - i >= minRun) {
                ::madvise(At(FDirty[i]), (j - i) * kBlock, MADV_DONTNEED);
                for (size_t k = i; k < j; ++k) FClean[FCleanCount++] = FDirty[k];
            } else {
                for (size_t k = i; k < j; ++k) FDirty[kept++] = FDirty[k];
            }
            i = j;
        }
        FDirtyCount = kept;
    }

    std::atomic<uintptr_t> FBase{0};
    uintptr_t FFirst = 0;
    std::mutex FLock;
    size_t FBump = 0;
    size_t FLive = 0;
    uint32_t* FDirty = nullptr;  // freed blocks still in memory, reused first
    size_t FDirtyCount = 0;
    uint32_t* FClean = nullptr;  // freed blocks handed back to the system
    size_t FCleanCount = 0;
};

// Made before any code runs and never destroyed: blocks may be freed while the process ends.
constinit TBlockPool gPool;
TBlockPool& Pool() { return gPool; }

}  // namespace

extern "C" {

void* aligned_alloc(size_t alignment, size_t size) {
    if (alignment == kBlock && size == kBlock)
        if (void* p = Pool().Take()) return p;
    return __libc_memalign(alignment, size);
}

void free(void* p) {
    if (Pool().Contains(p)) Pool().Give(p);
    else __libc_free(p);
}

void* realloc(void* p, size_t size) {
    if (!p || !Pool().Contains(p)) return __libc_realloc(p, size);
    void* moved = __libc_malloc(size);
    if (moved) {
        std::memcpy(moved, p, std::min(size, kBlock));
        Pool().Give(p);
    }
    return moved;
}

size_t malloc_usable_size(void* p) {
    if (Pool().Contains(p)) return kBlock;
    using TUsable = size_t (*)(void*);
    static TUsable next = reinterpret_cast<TUsable>(::dlsym(RTLD_NEXT, "malloc_usable_size"));
    return next ? next(p) : 0;
}

// The engine's collection is followed by a trim (the tool's and the engine's own).
int malloc_trim(size_t pad) {
    Pool().Trim();
    using TTrim = int (*)(size_t);
    static TTrim next = reinterpret_cast<TTrim>(::dlsym(RTLD_NEXT, "malloc_trim"));
    return next ? next(pad) : 0;
}

}  // extern "C"

#endif  // ORVIK_NO_BLOCK_POOL
