#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "foundation/system/block_pool.h"

using namespace orvik;

namespace {

constexpr size_t kBlock = TBlockPool::kBlock;
constexpr size_t kSlots = 65536;  // 1 GiB of address space, none of it written unless a test does

struct TPool {
    TBlockPool Pool{kSlots * kBlock};
    ~TPool() { Pool.Unmap(); }
    char* First = nullptr;
    // The block's number in the range, from the first block taken (the range's start).
    size_t Slot(void* p) const { return size_t(static_cast<char*>(p) - First) / kBlock; }
    std::vector<void*> Take(size_t n) {
        std::vector<void*> out;
        for (size_t i = 0; i < n; ++i) {
            void* p = Pool.Take();
            if (!p) break;
            if (!First) First = static_cast<char*>(p);
            out.push_back(p);
        }
        return out;
    }
};

}  // namespace

// A heap back at rest hands back every free block; the free blocks at the top of the range leave
// the lists, and blocks are taken lowest first after that. No block is ever given out twice, and a
// block taken again after it went back to the system reads as zeros.
TEST(BlockPool, AtRestTheFreeTopGoesAndTheLowestFreeBlocksComeFirst) {
    TPool t;
    std::vector<void*> blocks = t.Take(6000);
    ASSERT_EQ(blocks.size(), 6000u);
    for (size_t i = 0; i < blocks.size(); ++i) ASSERT_EQ(t.Slot(blocks[i]), i);
    std::memset(blocks[20], 0xAB, kBlock);
    std::set<size_t> live;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (i < 10 || i == 3000) live.insert(i);
        else t.Pool.Give(blocks[i]);
    }
    t.Pool.Trim();
    EXPECT_EQ(t.Pool.Stats().Live, 11u);
    EXPECT_EQ(t.Pool.Stats().Kept, 0u);
    EXPECT_EQ(t.Pool.Stats().Span, 3001u);  // the live block 3000 holds the span
    EXPECT_EQ(t.Pool.Stats().HandedBack, 3001u - 11u);
    for (size_t expected = 10; expected < 25; ++expected) {
        void* p = t.Pool.Take();
        ASSERT_TRUE(p);
        EXPECT_EQ(t.Slot(p), expected);
        EXPECT_TRUE(live.insert(t.Slot(p)).second);
        if (expected == 20) {
            EXPECT_EQ(static_cast<unsigned char*>(p)[0], 0u);
        }
    }
    // Once the block at the top is free as well, the span ends at the highest block in use.
    t.Pool.Give(blocks[3000]);
    t.Pool.Trim();
    EXPECT_EQ(t.Pool.Stats().Span, 25u);
    EXPECT_EQ(t.Pool.Stats().HandedBack, 0u);
    EXPECT_EQ(t.Slot(t.Pool.Take()), 25u);
}

// While the heap is large, short runs of free blocks stay in memory for reuse and are taken first;
// long runs go back to the system; the span stays.
TEST(BlockPool, ALargeHeapKeepsShortRunsAndHandsBackLongOnes) {
    TPool t;
    std::vector<void*> blocks = t.Take(5000);
    ASSERT_EQ(blocks.size(), 5000u);
    for (size_t i = 100; i < 108; ++i) t.Pool.Give(blocks[i]);
    for (size_t i = 200; i < 203; ++i) t.Pool.Give(blocks[i]);
    t.Pool.Trim();
    EXPECT_EQ(t.Pool.Stats().Kept, 3u);
    EXPECT_EQ(t.Pool.Stats().HandedBack, 8u);
    EXPECT_EQ(t.Pool.Stats().Span, 5000u);
    const size_t again = t.Slot(t.Pool.Take());
    EXPECT_TRUE(again >= 200 && again < 203) << again;
}

// After a heap of tens of thousands of blocks is freed, the pool's own lists hold no memory, and
// the whole range can be taken again, block by block, to its end.
TEST(BlockPool, AFreedLargeHeapLeavesNoListsBehindAndTheRangeIsWholeAgain) {
    TPool t;
    std::vector<void*> blocks = t.Take(kSlots + 1);
    EXPECT_EQ(blocks.size(), kSlots);  // past the range the caller takes its blocks elsewhere
    // Freed in an order that leaves scattered runs on the way, as a collection does.
    for (size_t step : {7u, 3u, 1u})
        for (size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i] && i % step == 0) {
                t.Pool.Give(blocks[i]);
                blocks[i] = nullptr;
            }
    EXPECT_GT(t.Pool.ListPagesResident(), 0u);
    t.Pool.Trim();
    EXPECT_EQ(t.Pool.Stats().Live, 0u);
    EXPECT_EQ(t.Pool.Stats().Span, 0u);
    EXPECT_EQ(t.Pool.Stats().Kept + t.Pool.Stats().HandedBack, 0u);
    EXPECT_EQ(t.Pool.ListPagesResident(), 0u);
    std::vector<void*> again = t.Take(kSlots + 1);
    ASSERT_EQ(again.size(), kSlots);
    std::set<void*> distinct(again.begin(), again.end());
    EXPECT_EQ(distinct.size(), kSlots);
}
