#include "codemodel/items/made_on_write.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace orvik;

namespace {

// Each test has a type of its own, so the live count of its pool is its own.
template <int Tag>
struct TPart {
    std::string Text;
    int Value = 0;
};

// Writers racing to make the part keep one: every one of them gets the same object, and the
// others' copies go back to the pool.
TEST(MadeOnWrite, WritersRacingToMakeItKeepOne) {
    auto& pool = SlotPoolOf<TPart<1>>();
    for (int round = 0; round < 20; ++round) {
        TMadeOnWrite<TPart<1>> part;
        constexpr int kThreads = 8;
        std::vector<TPart<1>*> got(kThreads);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                ++ready;
                while (ready.load() < kThreads) {
                }
                got[t] = &part.Edit();
            });
        }
        for (auto& thread : threads) thread.join();
        for (TPart<1>* p : got) EXPECT_EQ(p, got[0]);
        EXPECT_EQ(&part.Get(), got[0]);
        EXPECT_EQ(pool.LiveCount(), 1u);
    }
    EXPECT_EQ(pool.LiveCount(), 0u);
}

// A copy gets a part of its own; a reset or an assignment rewrites the part in place; a move
// hands the part over; the last holder gives it back.
TEST(MadeOnWrite, CopiesNeverShareAndThePartStaysPut) {
    auto& pool = SlotPoolOf<TPart<2>>();
    {
        TMadeOnWrite<TPart<2>> a;
        EXPECT_FALSE(a.Made());
        EXPECT_TRUE(a.Get().Text.empty());
        EXPECT_EQ(pool.LiveCount(), 0u);
        TPart<2>* own = &a.Edit();
        own->Text = "first";
        TMadeOnWrite<TPart<2>> b = a;
        EXPECT_NE(&b.Get(), own);
        EXPECT_EQ(b.Get().Text, "first");
        b.Edit().Text = "second";
        EXPECT_EQ(a.Get().Text, "first");
        EXPECT_EQ(pool.LiveCount(), 2u);

        a = b;
        EXPECT_EQ(&a.Get(), own);
        EXPECT_EQ(a.Get().Text, "second");
        a = TMadeOnWrite<TPart<2>>();
        EXPECT_TRUE(a.Made());
        EXPECT_EQ(&a.Get(), own);
        EXPECT_TRUE(a.Get().Text.empty());

        const TPart<2>* bPart = &b.Get();
        TMadeOnWrite<TPart<2>> c = std::move(b);
        EXPECT_EQ(&c.Get(), bPart);
        EXPECT_FALSE(b.Made());
        EXPECT_EQ(pool.LiveCount(), 2u);
    }
    EXPECT_EQ(pool.LiveCount(), 0u);
}

}  // namespace
