/*
 * Exercises the lockable string lists, the lists that carry a raw or typed record per item, and
 * the method list. Single-threaded cases fix ordering, duplicates and return values; threaded ones
 * check that the lock keeps other threads out and that no item gets lost. A lock is held either by
 * pairing LockList with UnlockList or by a scoped Locked guard. Some lists live in an inner block,
 * so that the effects of their destruction can be checked after it.
 */
#include "foundation/lists/thread_lists.h"
#include "foundation/core/shared_lock.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

using namespace orvik;

TEST(ThreadStringList, OperationsOfTheWrapper) {
    auto l = NewThreadStringList(true, false);
    std::string s = "x";
    TObject* obj = IntToObj(1);
    EXPECT_FALSE(l->ExtractLast(s));
    EXPECT_EQ("", s);
    EXPECT_TRUE(l->IsEmpty());
    l->AddObject("b", IntToObj(2));
    l->Add("a");
    l->Add("C");
    EXPECT_EQ(3, l->Count());
    int index = -1;
    // The list sorts ignoring case, giving a, b, C, so "c" finds "C" at index 2; byte order would
    // put "C" at index 0.
    EXPECT_TRUE(l->Find("c", index));
    EXPECT_EQ(2, index);
    EXPECT_EQ(1, l->IndexOfObject(IntToObj(2)));
    EXPECT_TRUE(l->ExtractLast(s));
    EXPECT_EQ("C", s);

    auto* cls = dynamic_cast<TThreadStringListUTF8*>(l.get());
    EXPECT_TRUE(cls->ExtractLast(s, obj));
    EXPECT_EQ("b", s);
    EXPECT_EQ(2, ObjToInt(obj));
    l->Clear();
    EXPECT_TRUE(l->IsEmpty());
    l->FromArray({"1", "2"});
    l->SetCount(0);
    EXPECT_TRUE(l->IsEmpty());

    // errors of the inner list leave the lock free for other threads
    EXPECT_THROW(l->Get(5), EStringListError);
    // A lock left held by the exception would block this Add, and the join below would never
    // return.
    std::thread other([&] { l->Add("from other thread"); });
    other.join();
    EXPECT_EQ(1, l->Count());
}

TEST(ThreadStringList, CopyToAppendsAndKeepsSource) {
    TThreadStringListUTF8 src;
    src.FromArray({"a", "b"});
    auto dest = NewStringListUTF8();
    dest->Add("z");
    src.CopyTo(dest);
    EXPECT_EQ("z,a,b", dest->GetCommaText());
    EXPECT_EQ((TStringDynArray{"a", "b"}), src.ToArray());
}

TEST(ThreadStringList, FileNameListForSortingKeepsNamesThatDifferInCase) {
    auto l = IPtr<IFPThreadFileNameList>(new TThreadFileNameList(true));
    l->Add("/p/Readme.md");
    l->Add("/p/README.md");
    l->Add("/p/Readme.md");
    EXPECT_EQ(2, l->Count()) << "names that differ in case are different files here";
    EXPECT_EQ(-1, l->IndexOf("/p/readme.md"));
    IPtr<IFPFileNameList> inner;
    l->LockList(inner);
    EXPECT_TRUE(inner->GetSorted());
    // Names compare by byte value: 'E' (69) comes before 'e' (101), which decides at the second
    // letter of the file name.
    EXPECT_EQ("/p/README.md", inner->Get(0));
    l->UnlockList();
}

TEST(ThreadStringList, LockListLetsTheHolderCallLockedOperations) {
    TThreadStringListUTF8 l;
    std::atomic<bool> added{false};
    TStringListUTF8* inner = l.LockList();
    inner->Add("first");
    EXPECT_EQ(1, l.Count()) << "re-entrant lock";
    std::thread other([&] {
        l.Add("second");
        added = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(added) << "another thread waits while the list is locked";
    // The unlock has to come before the join: the other thread is waiting for this lock, so
    // joining first would deadlock.
    l.UnlockList();
    other.join();
    EXPECT_EQ((TStringDynArray{"first", "second"}), l.ToArray());
    {
        auto locked = l.Locked();
        locked->Delete(0);
        EXPECT_EQ("second", l.Get(0));
    }
}

TEST(ThreadStringList, DataListInitHandlerOncePerRecordZeroFilled) {
    // These variables live outside the block because the free handler also runs while the list is
    // destroyed.
    std::vector<void*> inited;
    bool zero = true;
    int freed = 0;
    {
        TThreadDataStringList l(
            16, [&](void*) { ++freed; }, false,
            [&](void* d) {
                for (int i = 0; i < 16; ++i) zero = zero && static_cast<unsigned char*>(d)[i] == 0;
                inited.push_back(d);
            });
        l.Add("a");
        l.AddObject("b", nullptr);
        l.Insert(0, "c");
        // Growing to 5 makes two more records after the three added ones, and the init handler
        // sees those too: 3 + 2 = 5.
        l.SetCount(5);
        EXPECT_EQ(5u, inited.size());
        EXPECT_TRUE(zero);
        // inited[0] belongs to "a", which the insert of "c" at 0 pushed to index 1; its record
        // kept the same address.
        EXPECT_EQ(inited[0], l.GetData(1));
        l.Delete(0);
        EXPECT_EQ(1, freed);
    }
    EXPECT_EQ(5, freed);
}

// inner holds its reference past the block in which holder drops the wrapper. The init handler has
// to survive with the inner list, since the later Add still calls it, and inits is declared before
// inner so that it outlives that use.
TEST(ThreadStringList, InnerListOutlivingItsWrapperStaysUsable) {
    int inits = 0;
    IPtr<IFPDataStringList> inner;
    {
        auto* l = new TThreadDataStringList(8, nullptr, false, [&](void*) { ++inits; });
        IPtr<IFPThreadDataStringList> holder(l);
        l->LockList(inner);
        l->UnlockList();
    }
    inner->Add("after the wrapper is gone");
    EXPECT_EQ(1, inits);
}

// ---- FreeIfEmpty ---------------------------------------------------------------------------

TEST(ThreadStringList, FreeIfEmptyCases) {
    TThreadStringListUTF8* list = nullptr;
    EXPECT_TRUE(TThreadStringListUTF8::FreeIfEmpty(list, "x"));

    list = new TThreadStringListUTF8();
    list->Add("only");
    // The match ignores case, so "ONLY" removes "only"; that empties the list, which is then freed
    // and the caller's pointer set to null.
    EXPECT_TRUE(TThreadStringListUTF8::FreeIfEmpty(list, "ONLY"));
    EXPECT_EQ(nullptr, list);

    list = new TThreadStringListUTF8();
    list->Add("a");
    list->Add("b");
    // The named item is removed even though another remains and the result is false.
    EXPECT_FALSE(TThreadStringListUTF8::FreeIfEmpty(list, "a"));
    ASSERT_NE(nullptr, list);
    EXPECT_EQ((TStringDynArray{"b"}), list->ToArray());
    EXPECT_FALSE(TThreadStringListUTF8::FreeIfEmpty(list, ""));
    EXPECT_TRUE(TThreadStringListUTF8::FreeIfEmpty(list, "b"));
    EXPECT_EQ(nullptr, list);
}

TEST(ThreadStringList, FreeIfEmptyLosesNoConcurrentAdd) {
    // Producers follow the protocol: under the shared-variable lock, read the variable, create the
    // list when it is missing, add. One consumer takes the first item and removes it with
    // FreeIfEmpty, which frees the list whenever it runs dry.
    static TThreadStringListUTF8* queue = nullptr;
    const int producers = 4, perProducer = 2000, total = producers * perProducer;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([p] {
            for (int i = 0; i < perProducer; ++i) {
                {
                    TSharedVarsLock shared;
                    if (!queue) queue = new TThreadStringListUTF8();
                    // Names run from p0-0 to p3-1999 without repeats, so seen must end with 8000
                    // keys.
                    queue->Add("p" + std::to_string(p) + "-" + std::to_string(i));
                }
                // pauses let the queue run dry now and then, so that it is freed and made again
                if (i % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        });
    }
    std::map<std::string, int> seen;
    int frees = 0;
    // The deadline turns a lost item into a failed count instead of an endless loop.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (int(seen.size()) < total && std::chrono::steady_clock::now() < deadline) {
        std::string item;
        {
            // The lock is released before FreeIfEmpty runs, so a producer may add in between, and
            // the list must then survive with the new item. With a single consumer, nobody else
            // removes the item read here.
            TSharedVarsLock shared;
            if (queue && !queue->IsEmpty()) item = queue->Get(0);
        }
        if (item.empty()) {
            if (TThreadStringListUTF8::FreeIfEmpty(queue, "")) ++frees;
            std::this_thread::yield();
            continue;
        }
        ++seen[item];
        if (TThreadStringListUTF8::FreeIfEmpty(queue, item)) ++frees;
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(size_t(total), seen.size()) << "every posted item was taken";
    for (auto& [item, n] : seen) ASSERT_EQ(1, n) << item;
    EXPECT_TRUE(TThreadStringListUTF8::FreeIfEmpty(queue, ""));
    EXPECT_EQ(nullptr, queue);
    EXPECT_GT(frees, 0);
}

// ---- Record lists ----------------------------------------------------------------------------

namespace {

// A record that counts its living instances. Declaring the copy constructor suppresses the
// implicit move, so moves copy and are counted too; assignment creates no object and leaves Live
// alone.
struct TRec {
    static inline std::atomic<int> Live{0};  // records are made and freed on several threads
    std::string Text;
    int Shared = 0;
    std::vector<std::string> Lines;
    TRec() noexcept { ++Live; }
    TRec(const TRec& o) : Text(o.Text), Shared(o.Shared), Lines(o.Lines) { ++Live; }
    TRec& operator=(const TRec&) = default;
    ~TRec() { --Live; }
};

}  // namespace

TEST(RecordStringList, SortedKeyedCaseSensitive) {
    TRec::Live = 0;
    {
        TGThreadRecordStringList<TRec> l(true, true);
        TRec r;
        r.Text = "two";
        l.Add("2", IntToObj(2), r);
        r.Text = "ten";
        l.Add("10", IntToObj(10), r);
        r.Text = "upper";
        l.Add("A", IntToObj(1), r);
        r.Text = "lower";
        l.Add("a", IntToObj(3), r);
        EXPECT_EQ((TStringDynArray{"10", "2", "A", "a"}), l.ToArray());
        TRec out;
        EXPECT_TRUE(l.FindRecord("a", out));
        EXPECT_EQ("lower", out.Text);
        // Take looks up by object rather than by name and removes the item, so the same call fails
        // the second time.
        EXPECT_TRUE(l.Take(IntToObj(2), out, true));
        EXPECT_EQ("two", out.Text);
        EXPECT_FALSE(l.Take(IntToObj(2), out, true));
        EXPECT_EQ(3, l.Count());
        l.Delete(0);
        // Delete(0) dropped "10", leaving "A" and "a"; their two records plus r and out make 4.
        EXPECT_EQ(2 + 2, TRec::Live.load()) << "records of deleted items are finalised (r and out live here)";
        r.Text = "again";
        EXPECT_EQ((TStringDynArray{"A", "a"}), l.ToArray());
        // No second item appears, yet the new record and object replace the old ones: "upper"
        // becomes "again" and object 1 becomes 7.
        EXPECT_EQ(0, l.Add("A", IntToObj(7), r)) << "a present key keeps its item";
        EXPECT_EQ(2, l.Count());
        EXPECT_TRUE(l.GetRecord(0, out));
        EXPECT_EQ("again", out.Text);
        EXPECT_EQ(7, ObjToInt(l.GetObject(0)));
    }
    EXPECT_EQ(0, TRec::Live.load()) << "freeing the list finalises every record";
}

TEST(RecordStringList, UnsortedByIndexWithEmptyNamesAndInitHook) {
    TGThreadRecordStringList<TRec> l(false, false, [](TRec& r) { r.Shared = -1; });
    TRec r;
    for (int i = 0; i < 3; ++i) {
        r.Text = std::to_string(i);
        EXPECT_EQ(i, l.Add("", IntToObj(100 + i), r)) << "empty names never merge";
    }
    EXPECT_EQ(3, l.Count());
    TRec out;
    EXPECT_TRUE(l.GetRecord(2, out));
    EXPECT_EQ("2", out.Text);
    EXPECT_FALSE(l.GetRecord(3, out));
    EXPECT_EQ(1, l.IndexOfObject(IntToObj(101)));
    {
        auto locked = l.Locked();
        // Record gives a pointer into the list instead of a copy, so the change shows up in a
        // later GetRecord. The lock is held while the pointer is in use.
        l.Record(0)->Lines.push_back("edited in place");
        // Adding through the inner list passes no record, so item 3 keeps the -1 that the init
        // hook set.
        locked->Add("");
    }
    EXPECT_EQ(-1, l.Record(3)->Shared) << "new records pass the init hook";
    EXPECT_TRUE(l.GetRecord(0, out));
    EXPECT_EQ(1u, out.Lines.size());
}

TEST(RecordStringList, UnsortedNamedInOrderAdded) {
    TGThreadRecordStringList<TRec> l;
    TRec r;
    for (auto name : {"Zulu", "alpha", "Mike"}) {
        r.Text = name;
        l.Add(name, nullptr, r);
    }
    EXPECT_EQ((TStringDynArray{"Zulu", "alpha", "Mike"}), l.ToArray());
    EXPECT_EQ(2, l.IndexOf("mike"));
}

TEST(RecordStringList, ConcurrentAddsAndTakes) {
    TGThreadRecordStringList<TRec> l(true, true);
    std::vector<std::thread> threads;
    std::atomic<int> taken{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // The ranges do not overlap: thread 0 uses 1 to 500, thread 1 uses 1001 to 1500. A
                // thread therefore takes back just what it added, however the others shift the
                // indexes meanwhile.
                int seq = t * 1000 + i + 1;
                TRec r;
                r.Text = std::to_string(seq);
                l.Add(std::to_string(seq), IntToObj(seq), r);
                TRec out;
                if (l.Take(IntToObj(seq), out, true) && out.Text == std::to_string(seq)) ++taken;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(2000, taken.load());
    EXPECT_TRUE(l.IsEmpty());
}

// ---- Method lists ----------------------------------------------------------------------------

namespace {

// Receiver that sums the values it is passed. With RemoveSelf it takes itself off List during the
// call, so List must be set first.
struct THandler {
    TThreadMethodList* List = nullptr;
    int Calls = 0;
    bool RemoveSelf = false;
    void Handle(int value) {
        Calls += value;
        if (RemoveSelf) List->Remove(MethodOf<&THandler::Handle>(this));
    }
};

void FreeHandler(void* data, int value) {
    *static_cast<int*>(data) += value;
}

}  // namespace

TEST(MethodList, AddKeepsEachMethodOnceAndMovesIt) {
    TThreadMethodList l;
    THandler a, b, c;
    auto ma = MethodOf<&THandler::Handle>(&a), mb = MethodOf<&THandler::Handle>(&b),
         mc = MethodOf<&THandler::Handle>(&c);
    EXPECT_EQ(ma, MethodOf<&THandler::Handle>(&a));
    l.Add(ma);
    l.Add(mb);
    l.Add(mc);
    // Adding a present method with true moves it to the end, giving b, c, a; false, used below,
    // moves it to the front.
    l.Add(ma, true);
    EXPECT_EQ(3, l.Count());
    // The walk goes from last to first, so inserting at the front of v restores list order.
    auto order = [&] {
        std::vector<void*> v;
        int index = l.Count();
        TMethod m;
        while (l.NextDownIndex(index, m)) v.insert(v.begin(), m.Data);
        return v;
    };
    EXPECT_EQ((std::vector<void*>{&b, &c, &a}), order());
    l.Add(mc, false);
    EXPECT_EQ((std::vector<void*>{&c, &b, &a}), order());
    l.Remove(mb);
    l.Remove(mb);
    EXPECT_EQ((std::vector<void*>{&c, &a}), order());

    int counter = 0;
    l.Add(MakeMethod(&FreeHandler, &counter));
    l.Add(MakeMethod(&FreeHandler, &a));  // same object, another function
    // Removal goes by object and ignores the function: c, a, counter, a becomes c, counter.
    l.RemoveAllMethodsOfObject(&a);
    EXPECT_EQ((std::vector<void*>{&c, &counter}), order());
    int index = l.Count();
    TMethod m;
    while (l.NextDownIndex(index, m)) {
        if (m.Data == &counter) CallMethod<int>(m, 5);
    }
    EXPECT_EQ(5, counter);
}

// Walking down tolerates self-removal: taking out index 2 of 5 shifts the old 3 and 4, already
// called, to 2 and 3, and the walk goes on with 1 and 0.
TEST(MethodList, WalkWhereAMethodRemovesItselfCallsEveryOtherOnce) {
    for (int remover = 0; remover < 5; ++remover) {
        SCOPED_TRACE(remover);
        TThreadMethodList l;
        THandler h[5];
        for (auto& x : h) {
            x.List = &l;
            l.Add(MethodOf<&THandler::Handle>(&x));
        }
        h[remover].RemoveSelf = true;
        int index = l.Count();
        TMethod m;
        while (l.NextDownIndex(index, m)) CallMethod<int>(m, 1);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(1, h[i].Calls) << i;
        EXPECT_EQ(4, l.Count());
        EXPECT_FALSE(l.Contains(MethodOf<&THandler::Handle>(&h[remover])));
    }
}

TEST(MethodList, NextDownIndexClampsToTheCurrentCount) {
    TThreadMethodList l;
    int x = 0;
    l.Add(MakeMethod(&FreeHandler, &x));
    // A start beyond the end is pulled back: with one method, 10 becomes 0, and the next step
    // reaches -1 and reports the end.
    int index = 10;
    TMethod m;
    EXPECT_TRUE(l.NextDownIndex(index, m));
    EXPECT_EQ(0, index);
    EXPECT_FALSE(l.NextDownIndex(index, m));
    EXPECT_EQ(-1, index);
}
