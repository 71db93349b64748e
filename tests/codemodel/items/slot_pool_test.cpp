#include "codemodel/items/slot_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <new>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace orvik;

namespace {

// Each test has a type of its own, so it starts with a fresh pool.
template <int Tag>
struct TProbe {
    explicit TProbe(int value = 0) : Value(value), Text(std::to_string(value)) {}
    int Value;
    std::string Text;
};

// A pool of 8 slots in two chunks.
using TTinyPool = TSlotPool<TProbe<0>, 2, 2>;
TTinyPool& TinyPool() {
    static constinit TTinyPool pool;
    return pool;
}

// Objects keep their address and value while others are made and freed across many chunks; the
// freed slots are taken again before any new chunk.
TEST(SlotPool, ObjectsStayPutWhileOthersComeAndGo) {
    auto& pool = SlotPoolOf<TProbe<1>>();
    std::map<uint32_t, const TProbe<1>*> kept;
    std::set<uint32_t> freed;
    std::vector<uint32_t> made;
    for (int i = 0; i < 3000; ++i) {
        made.push_back(pool.Make(i));
        ASSERT_NE(made.back(), 0u);
        kept[made.back()] = &pool.At(made.back());
    }
    for (int i = 0; i < 3000; i += 3) {
        pool.Free(made[i]);
        freed.insert(made[i]);
        kept.erase(made[i]);
    }
    size_t chunks = pool.ChunkCount();
    EXPECT_GE(chunks, 2u);
    EXPECT_EQ(pool.LiveCount(), kept.size());
    std::set<uint32_t> again;
    for (size_t i = 0; i < freed.size(); ++i) again.insert(pool.Make(-1));
    EXPECT_EQ(again, freed);
    EXPECT_EQ(pool.ChunkCount(), chunks);
    for (auto [h, object] : kept) {
        EXPECT_EQ(&pool.At(h), object);
        EXPECT_EQ(object->Text, std::to_string(object->Value));
        EXPECT_NE(object->Value % 3, 0);
    }
    for (uint32_t h : again) EXPECT_EQ(pool.At(h).Value, -1);
    for (auto [h, object] : kept) pool.Free(h);
    for (uint32_t h : again) pool.Free(h);
    EXPECT_EQ(pool.LiveCount(), 0u);
}

// Chunks whose objects are all gone go back to the heap, but for one spare: a pool that makes and
// frees one object at a time keeps its chunk.
TEST(SlotPool, EmptyChunksGoBackButOne) {
    auto& pool = SlotPoolOf<TProbe<4>>();
    for (int round = 0; round < 2; ++round) {
        std::vector<uint32_t> made;
        for (int i = 0; i < 5000; ++i) made.push_back(pool.Make(i));
        EXPECT_GE(pool.ChunkCount(), 10u);
        // Freed in no particular order, so chunks empty one after another all over the pool.
        std::shuffle(made.begin(), made.end(), std::mt19937(round));
        for (uint32_t h : made) pool.Free(h);
        EXPECT_EQ(pool.LiveCount(), 0u);
        EXPECT_EQ(pool.ChunkCount(), 1u);
    }
    for (int i = 0; i < 100; ++i) pool.Free(pool.Make(i));
    EXPECT_EQ(pool.ChunkCount(), 1u);
}

// A full pool says so and keeps what it holds; a freed slot makes room again.
TEST(SlotPool, AFullPoolThrowsAndLosesNothing) {
    TTinyPool& pool = TinyPool();
    std::vector<uint32_t> handles;
    for (int i = 0; i < 8; ++i) handles.push_back(pool.Make(i));
    EXPECT_THROW(pool.Make(8), ESlotPoolFull);
    try {
        pool.Make(8);
    } catch (const std::bad_alloc& e) {
        EXPECT_NE(std::string(e.what()).find("slot pool"), std::string::npos);
    }
    EXPECT_EQ(pool.LiveCount(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pool.At(handles[i]).Value, i);
    pool.Free(handles[3]);
    EXPECT_EQ(pool.Make(30), handles[3]);
    EXPECT_EQ(pool.At(handles[3]).Value, 30);
    for (uint32_t h : handles) pool.Free(h);
    EXPECT_EQ(pool.LiveCount(), 0u);
}

// An object whose making fails gives its slot back.
TEST(SlotPool, AFailedMakingGivesTheSlotBack) {
    struct TFails {
        explicit TFails(bool fail) {
            if (fail) throw std::runtime_error("no");
        }
        int Value = 0;
    };
    auto& pool = SlotPoolOf<TFails>();
    uint32_t first = pool.Make(false);
    pool.Free(first);
    EXPECT_THROW(pool.Make(true), std::runtime_error);
    EXPECT_EQ(pool.LiveCount(), 0u);
    EXPECT_EQ(pool.Make(false), first);
    pool.Free(first);
}

// Free slots count as idle bytes; a live object does not.
TEST(SlotPool, IdleBytesFollowTheFreeSlots) {
    auto& pool = SlotPoolOf<TProbe<2>>();
    pool.Free(pool.Make());  // makes the first chunk
    size_t idle = TSlotPoolBase::IdleBytes();
    uint32_t h = pool.Make(1);
    EXPECT_EQ(TSlotPoolBase::IdleBytes(), idle - sizeof(TProbe<2>));
    pool.Free(h);
    EXPECT_EQ(TSlotPoolBase::IdleBytes(), idle);
}

// Threads make, free and read at once: a handle handed over with release/acquire always finds the
// object it was made for, whatever chunks the other threads add meanwhile.
TEST(SlotPool, ManyThreadsMakeFreeAndReadAtOnce) {
    auto& pool = SlotPoolOf<TProbe<3>>();
    constexpr int kThreads = 6, kEach = 4000;
    std::vector<std::atomic<uint32_t>> shared(kThreads * kEach);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                int value = t * kEach + i;
                uint32_t h = pool.Make(value);
                if (i % 2) {
                    pool.Free(h);  // freed at once: the slot goes to whoever makes next
                } else {
                    shared[value].store(h, std::memory_order_release);
                }
                int other = ((t + 1 + i) % kThreads) * kEach + i / 2 * 2;
                if (uint32_t seen = shared[other].load(std::memory_order_acquire)) {
                    const TProbe<3>& object = pool.At(seen);
                    if (object.Value != other || object.Text != std::to_string(other)) ++wrong;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(pool.LiveCount(), size_t(kThreads * kEach / 2));
    for (int value = 0; value < kThreads * kEach; value += 2) {
        uint32_t h = shared[value].load();
        ASSERT_NE(h, 0u);
        EXPECT_EQ(pool.At(h).Value, value);
        pool.Free(h);
    }
    EXPECT_EQ(pool.LiveCount(), 0u);
}

}  // namespace
