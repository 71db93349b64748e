// The tool process's pool for the script engine's heap blocks.
//
// Over the system allocator (the "Malloc=1" switch of the tool process) the engine takes each
// 16 KiB block of its heap with aligned_alloc(16384, 16384), and the C library serves an aligned
// request by carving it out of a chunk of twice the size: the gaps beside the blocks are never used
// again, so every engine object costs about half as much again as its own size. A large parse holds
// a gigabyte of such blocks. Here the blocks come from one reserved address range instead, side by
// side (foundation/system/block_pool.h), and freed blocks are kept for reuse and handed back to the
// system in runs.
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

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "foundation/system/block_pool.h"

extern "C" {
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* p);
void* __libc_malloc(size_t size);
void* __libc_realloc(void* p, size_t size);
}

namespace {

using orvik::TBlockPool;
constexpr size_t kBlock = TBlockPool::kBlock;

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
