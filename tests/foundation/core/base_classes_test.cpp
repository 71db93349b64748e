/*
 * Tests the base classes and waiting helpers: reference counting, integer and string-row lists, a
 * parser base, timed waits and an asynchronous stream reader. The first groups are plain checks on
 * one thread. The later ones run callbacks on other threads, and where such a callback is
 * synchronised, the main thread has to run its queue or neither side gets on. Deadlines there are
 * generous, so a slow machine does not fail them, and lower time limits leave some slack.
 */
#include "foundation/core/base_classes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "foundation/core/helpers.h"
#include "foundation/threads/waits.h"
#include "support/test_util.h"

using namespace orvik;
using namespace std::chrono;

namespace {

// ---- TInterfacedObjectEx and TNoRefCountIntrefacedObject ----

struct THooked : TInterfacedObjectEx {
    THooked(int& hooks, int& destroyed) : Hooks(hooks), Destroyed(destroyed) {}
    ~THooked() override { ++Destroyed; }
    void ReleaseHook() noexcept override { ++Hooks; }
    int& Hooks;
    int& Destroyed;
};

TEST(InterfacedObjectEx, ReleaseHookRunsOnceAtThreshold) {
    int hooks = 0, destroyed = 0;
    // Starts with a count of 0, so the three AddRef calls bring it to 3. The object deletes itself
    // when the count returns to 0, hence the plain new without a delete.
    auto* obj = new THooked(hooks, destroyed);
    obj->AddRef();
    obj->AddRef();
    obj->AddRef();
    obj->Threshold = 1;
    obj->Release();  // 2
    EXPECT_EQ(hooks, 0);
    obj->Release();  // 1: the hook
    EXPECT_EQ(hooks, 1);
    // Using the threshold sets it back to 0, which means no hook; that is why reaching 1 again,
    // and later 0, does not call it.
    EXPECT_EQ(obj->Threshold.load(), 0);
    obj->AddRef();
    obj->Release();  // 1 again, but the threshold was used up
    EXPECT_EQ(hooks, 1);
    obj->Release();  // 0: destroyed without a hook call
    EXPECT_EQ(hooks, 1);
    EXPECT_EQ(destroyed, 1);
}

// Derived virtually, so that a class implementing several such interfaces holds a single
// IInterface.
struct IProbe : virtual IInterface {
    virtual int Value() = 0;
};
struct TNoRef : TNoRefCountIntrefacedObject, IProbe {
    int Value() override { return 7; }
};
// Not implemented by TNoRef, so a query for it has to come back empty.
struct IOther : virtual IInterface {};

TEST(NoRefCountObject, InterfacesDoNotOwnIt) {
    auto obj = std::make_unique<TNoRef>();
    // Both calls answer 1 and count nothing. The smart pointers below can therefore come and go
    // without deleting the object, and the unique_ptr stays its one owner.
    EXPECT_EQ(obj->AddRef(), 1);
    EXPECT_EQ(obj->Release(), 1);
    {
        IPtr<IInterface> any(static_cast<IProbe*>(obj.get()));
        IPtr<IProbe> probe = QueryIntf<IProbe>(any);
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->Value(), 7);
        EXPECT_FALSE(QueryIntf<IOther>(any));
    }
    EXPECT_EQ(obj->Value(), 7);  // still alive: the owner frees it
}

// ---- TIntegerList ----

TEST(IntegerList, SortedAddAndDuplicates) {
    struct TCase {
        TDuplicates Dup;
        int Index;
        const char* After;
    } cases[] = {
        {TDuplicates::dupIgnore, 1, "1,5,9"},
        {TDuplicates::dupAccept, 1, "1,5,5,9"},
    };
    for (const auto& c : cases) {
        TIntegerList list;
        list.Duplicates = c.Dup;
        list.SetSorted(true);
        list.Add(9);
        list.Add(1);
        list.Add(5);
        // The list holds 1, 5, 9 here. dupIgnore returns the index of the 5 already there and adds
        // nothing, dupAccept inserts the new one before it; both give 1, so just the text tells
        // the two apart.
        EXPECT_EQ(list.Add(5), c.Index);
        EXPECT_EQ(list.GetCommaText(), c.After);
    }

    TIntegerList strict;
    strict.Duplicates = TDuplicates::dupError;
    strict.SetSorted(true);
    strict.Add(5);
    try {
        strict.Add(5);
        FAIL() << "a duplicate must be refused";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Duplicates not allowed in this list ($00)");
    }
}

TEST(IntegerList, AcceptedDuplicateGoesBeforeTheOldOne) {
    TIntegerList list;
    list.Duplicates = TDuplicates::dupAccept;
    for (int v : {3, 5, 5, 5, 8, 1}) list.Add(v);
    // Turning sorting on also sorts what is already in the list, giving 1,3,5,5,5,8, to which the
    // indexes below refer.
    list.SetSorted(true);
    int index = -1;
    EXPECT_TRUE(list.Find(5, index));
    EXPECT_EQ(index, 2);  // the first of the equal values
    // For a missing value Find returns false and sets the index to where it would be inserted: 4
    // belongs before the first 5, at 2, and 100 after all six values, at 6.
    EXPECT_FALSE(list.Find(4, index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.Find(100, index));
    EXPECT_EQ(index, 6);
    EXPECT_EQ(list.IndexOf(8), 5);
    // Takes out one of the three equal values, not all of them.
    EXPECT_TRUE(list.Remove(5));
    EXPECT_EQ(list.GetCommaText(), "1,3,5,5,8");
    EXPECT_FALSE(list.Remove(42));
}

TEST(IntegerList, CommaText) {
    struct TCase {
        const char* Text;
        const char* Result;
    } cases[] = {
        {"1,2,x", ""}, {"3,1,2", "3,1,2"}, {" 4 , -5 ", "4,-5"}, {"", ""}, {"\"7\",8", "7,8"},
    };
    for (const auto& c : cases) {
        TIntegerList list;
        list.SetSorted(true);  // no sorting is applied
        list.Add(99);
        // Replaces the content, so the 99 is gone in each case. One part that is no number, as in
        // 1,2,x, leaves the list empty and not half filled, while blanks and quotes around a
        // number are accepted.
        list.SetCommaText(c.Text);
        EXPECT_EQ(list.GetCommaText(), c.Result) << c.Text;
    }
}

TEST(IntegerList, UnsortedOperationsAndErrors) {
    TIntegerList list;
    EXPECT_EQ(list.GetCommaText(), "");
    list.Add(4);
    list.Add(2);
    // Returns the index of the 4 already present; the missing 7 on the next line is appended and
    // gets index 2.
    EXPECT_EQ(list.AddIfMissing(4), 0);
    EXPECT_EQ(list.AddIfMissing(7), 2);
    // The list goes from 4,2,7 to 9,4,2,7 here, and setting index 1 then turns the 4 into 6.
    list.Insert(0, 9);
    list.SetValue(1, 6);
    EXPECT_EQ(list.GetCommaText(), "9,6,2,7");
    EXPECT_EQ(list.IndexOf(2), 2);
    // With four values the valid indexes are 0 to 3, so 4 is the first one past the end.
    EXPECT_THROW(list.GetValue(4), Exception);
    EXPECT_THROW(list.GetValue(-1), Exception);
    EXPECT_THROW(list.Insert(6, 1), Exception);
}

// ---- TStringsDataStringList ----

TEST(StringsDataStringList, RowsOfColumns) {
    // Two columns, kept sorted by the row's text: "a" is added second but goes to index 0 and
    // moves "b" to 1.
    TStringsDataStringList list(2, true);
    EXPECT_EQ(list.AddRow("b", {"b1", "b2", "b3"}), 0);
    EXPECT_EQ(list.AddRow("a", {"a1"}), 0);
    EXPECT_EQ(list.GetCell(1, 1), "b2");  // the third value had no column
    // A row has as many cells as the list has columns: values beyond that are dropped, and missing
    // ones read as empty, as in the row "a".
    EXPECT_EQ(list.Row(1).size(), 2u);
    EXPECT_EQ(list.GetCell(0, 0), "a1");
    EXPECT_EQ(list.GetCell(0, 1), "");
    try {
        list.GetCell(0, 2);
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_STREQ(e.what(), "List index (2) out of bounds");
    }
    EXPECT_THROW(list.GetCell(5, 0), Exception);
    // The cells move along with their row, so "b" is found at 0 again.
    list.Delete(0);
    EXPECT_EQ(list.GetCell(0, 0), "b1");

    // A request for no columns still gives one.
    TStringsDataStringList zero(0);
    EXPECT_EQ(zero.ColCount(), 1);
}

// ---- TCustomParser ----

// Reports every word; a word "stop" stops the scan.
class TWordParser : public TCustomParser {
public:
    using TCustomParser::TCustomParser;
    std::vector<std::string> Words;

protected:
    // Works on the Buffer and Length set up by the base class. Stopped is looked at between words,
    // so the word that stops the scan is itself still reported and stored, and the ones after it
    // are not.
    void Parse() override {
        size_t i = 0;
        while (i < Length && !Stopped()) {
            while (i < Length && Buffer[i] == ' ') ++i;
            size_t start = i;
            while (i < Length && Buffer[i] != ' ') ++i;
            // Nothing but blanks was left, so there is no further word to report.
            if (i == start) break;
            std::string word(Buffer + start, i - start);
            // Points to a local string, valid just during the call; a receiver that wants to keep
            // the word has to copy it.
            DoCallback(&word);
            Words.push_back(word);
            if (word == "stop") Stop();
        }
    }
};

// A plain function cannot capture the test's log, so LogCallback reaches it through this pointer,
// which must be set before parsing.
std::vector<std::string>* GCallbackLog;
void LogCallback(void* item) { GCallbackLog->push_back("cb:" + *static_cast<std::string*>(item)); }

TEST(CustomParser, CallbacksOrderAndStop) {
    std::vector<std::string> log;
    GCallbackLog = &log;
    TWordParser p(&LogCallback, [&](void* item) { log.push_back("h:" + *static_cast<std::string*>(item)); });
    p.ParseText("one stop three");
    EXPECT_EQ(p.Words, (std::vector<std::string>{"one", "stop"}));
    // For each item the handler is called before the callback.
    EXPECT_EQ(log, (std::vector<std::string>{"h:one", "cb:one", "h:stop", "cb:stop"}));

    // A new parse starts unstopped; null handlers fall back to doing nothing.
    p.SetCallback(nullptr);
    p.SetHandler(nullptr);
    p.Words.clear();
    p.ParseText("again");
    EXPECT_EQ(p.Words, std::vector<std::string>{"again"});
    p.ParseText("");
    EXPECT_EQ(p.Words, std::vector<std::string>{"again"});
}

TEST(CustomParser, ParseFile) {
    TempDir dir;
    TWordParser p;
    // A missing file is no error: nothing is thrown, nothing is parsed and FileName stays empty.
    p.ParseFile(dir.Path() + "/missing.txt");
    EXPECT_TRUE(p.Words.empty());
    EXPECT_EQ(p.FileName, "");

    std::string path = dir.Path() + "/words.txt";
    std::ofstream(path, std::ios::binary) << "alpha beta";
    p.ParseFile(path);
    EXPECT_EQ(p.FileName, path);
    EXPECT_EQ(p.Words, (std::vector<std::string>{"alpha", "beta"}));
    // A byte-order mark is no part of the text.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "\xEF\xBB\xBFgamma";
    p.ParseFile(path);
    // Words is not cleared between parses, so the two words of the first file are still in front
    // of the new one.
    EXPECT_EQ(p.Words, (std::vector<std::string>{"alpha", "beta", "gamma"}));
}

// ---- waits ----

class WaitTest : public ::testing::Test {
protected:
    // A flag left set by the program-end test would also end the waits of later tests.
    void TearDown() override { AppState &= static_cast<uint16_t>(~asTerminating); }
};

TEST_F(WaitTest, CallbackStopsTheWait) {
    int calls = 0;
    auto start = steady_clock::now();
    int r = WaitForCallback(
        30000,
        [&](TWaitThread*, void* data, bool& stop) {
            EXPECT_EQ(data, &calls);
            // The third call ends the wait, and what that call returns, 3 * 10, becomes the result
            // of the wait.
            if (++calls == 3) stop = true;
            return calls * 10;
        },
        &calls, 100);
    auto ms = duration_cast<milliseconds>(steady_clock::now() - start).count();
    EXPECT_EQ(r, 30);
    EXPECT_EQ(calls, 3);
    // Three calls 100 ms apart have at least two pauses between them; 150 leaves room for timer
    // inaccuracy.
    EXPECT_GE(ms, 150);
    EXPECT_LT(ms, 10000);
}

TEST_F(WaitTest, MainThreadKeepsRunningSynchronisedCallsWhileItWaits) {
    int onMain = 0;
    int r = WaitForCallback(
        20000,
        [&](TWaitThread* thread, void*, bool& stop) {
            // Would never return if the waiting main thread did not run its queue.
            TThread::Synchronize(thread, [&] { onMain += IsMainThread() ? 1 : 0; });
            // Synchronize returns after the main thread has run the call, so onMain can be read
            // here without a lock.
            stop = onMain == 2;
            return onMain;
        },
        nullptr, 10);
    EXPECT_EQ(r, 2);
}

TEST_F(WaitTest, CountDownEndsAtOrBelowZero) {
    // Each round takes the interval of 100 off the timeout, and the wait ends at zero or below:
    // 250 goes to 150, 50 and -50, which is three calls, and 100 goes to 0 after one. The result
    // is then -1, whatever the callback returned.
    struct TCase {
        int Timeout;
        int Calls;
    } cases[] = {{300, 3}, {250, 3}, {50, 1}, {100, 1}};
    for (const auto& c : cases) {
        int calls = 0;
        auto start = steady_clock::now();
        int r = WaitForCallback(
            c.Timeout, [&](TWaitThread*, void*, bool&) { return ++calls; }, nullptr, 100);
        auto ms = duration_cast<milliseconds>(steady_clock::now() - start).count();
        EXPECT_EQ(r, -1) << c.Timeout;
        EXPECT_EQ(calls, c.Calls) << c.Timeout;
        EXPECT_LT(ms, 10000) << c.Timeout;
    }
}

TEST_F(WaitTest, ZeroAndNegativeTimeouts) {
    int calls = 0;
    // A timeout of 0 returns 0 and not the -1 of an expired wait, and the callback is not called.
    EXPECT_EQ(WaitForCallback(0, [&](TWaitThread*, void*, bool&) { return ++calls; }, nullptr, 10), 0);
    EXPECT_EQ(calls, 0);

    // -1 never ends by count-down, only through the callback.
    int r = WaitForCallback(
        -1,
        [&](TWaitThread*, void*, bool& stop) {
            stop = ++calls == 12;
            return calls;
        },
        nullptr, 5);
    EXPECT_EQ(r, 12);
}

TEST_F(WaitTest, WatchedInteger) {
    // Differs from the expected value 1, so the setter thread can tell when the wait has written
    // it.
    std::atomic<int32_t> value{99};
    std::thread setter([&] {
        // Change it only after the wait thread has set it, however late that thread starts.
        auto deadline = steady_clock::now() + seconds(20);
        while (value.load() != 1 && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(1));
        std::this_thread::sleep_for(milliseconds(30));
        value = 5;
    });
    // WaitChange: the integer is first set to the expected value, then the wait ends on a change.
    int r = WaitForCondition(20000, &value, nullptr, reinterpret_cast<void*>(intptr_t(1)), 10, true);
    setter.join();
    EXPECT_EQ(r, 5);

    value = 0;
    std::thread setter2([&] {
        std::this_thread::sleep_for(milliseconds(60));
        value = 3;
    });
    // Without WaitChange the integer is not written first, and the wait ends when it equals the
    // expected value.
    EXPECT_EQ(WaitForCondition(20000, &value, nullptr, reinterpret_cast<void*>(intptr_t(3)), 10, false), 3);
    setter2.join();

    // The value stays at 3, so the 4 is not reached and the 50 ms run out.
    EXPECT_EQ(WaitForCondition(50, &value, nullptr, reinterpret_cast<void*>(intptr_t(4)), 10, false), -1);
}

TEST_F(WaitTest, ProgramEndEndsTheWait) {
    std::thread ender([] {
        std::this_thread::sleep_for(milliseconds(50));
        AppState |= asTerminating;
    });
    // Neither the timeout of -1 nor the callback, which leaves stop alone, can end this wait. The
    // flag does, with the same -1 as an expired wait.
    int r = WaitForCallback(-1, [](TWaitThread*, void*, bool&) { return 1; }, nullptr, 10);
    ender.join();
    EXPECT_EQ(r, -1);
}

TEST_F(WaitTest, PeriodicCallbackSkipsTheFirstRoundAndStops) {
    std::atomic<int> calls{0};
    std::atomic<bool> done{false};
    auto started = steady_clock::now();
    std::atomic<long long> firstCallMs{-1};
    StartPeriodicCallback(
        [&](TWaitThread*, void*, bool& stop) {
            // The counter is still 0 in the first call alone, so just that call's time is kept.
            if (calls == 0) firstCallMs = duration_cast<milliseconds>(steady_clock::now() - started).count();
            stop = ++calls == 3;
            if (stop) done = true;
            return 0;
        },
        nullptr, 30);
    auto deadline = steady_clock::now() + seconds(20);
    while (!done && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
    ASSERT_TRUE(done);
    EXPECT_GE(firstCallMs.load(), 20);  // not at once
    // More than three intervals of 30 ms, enough for a fourth call to show up if stop had no
    // effect.
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(calls.load(), 3);
}

// ---- TAsyncStreamReader ----

class TPipeStream : public TReadStream {
public:
    // Does not own the descriptor: TPipe closes it, so the pipe is declared before the stream and
    // outlives it.
    explicit TPipeStream(int fd) : Fd(fd) {}
    // Blocks while the pipe is empty and its write end open, and returns 0 once that end is closed
    // and all is read.
    long Read(void* buffer, size_t count) override { return ::read(Fd, buffer, count); }
    int Fd;
};

struct TPipe {
    TPipe() { EXPECT_EQ(::pipe2(Fds, O_CLOEXEC), 0); }
    ~TPipe() {
        CloseWrite();
        ::close(Fds[0]);
    }
    void Write(const std::string& s) { ASSERT_EQ(::write(Fds[1], s.data(), s.size()), ssize_t(s.size())); }
    void CloseWrite() {
        // The -1 marks the end as closed, so the destructor's second call does not close a
        // descriptor number that has been given out again meanwhile.
        if (Fds[1] >= 0) ::close(Fds[1]);
        Fds[1] = -1;
    }
    int Fds[2];
};

// Runs the main thread's queue until Cond holds (or the generous deadline passes).
template <class F>
bool PumpUntil(F cond) {
    auto deadline = steady_clock::now() + seconds(20);
    while (!cond()) {
        if (steady_clock::now() > deadline) return false;
        // Synchronised calls wait for the main thread, so a loop that merely slept could leave the
        // reader stuck and the condition unmet.
        CheckSynchronize(5);
    }
    return true;
}

TEST(AsyncStreamReader, DirectReadsOnItsThreadAndEndsAtEndOfStream) {
    TPipe pipe;
    TPipeStream stream(pipe.Fds[0]);
    std::mutex m;
    std::string received;
    std::thread::id readerThread;
    std::atomic<bool> terminated{false};
    // The pointer is not kept, because with true as the fourth argument the reader deletes itself
    // at its end. Stream and pipe must live until the termination callback has come.
    new TAsyncStreamReader(
        &stream, true,
        [&](const char* buf, int n) {
            std::lock_guard l(m);
            // The two writes may arrive as one chunk or as several, so the pieces are joined and
            // just the whole text is compared.
            received.append(buf, size_t(n));
            readerThread = std::this_thread::get_id();
        },
        true, [&](TThread*) { terminated = true; });
    pipe.Write("hello ");
    pipe.Write("world");
    pipe.CloseWrite();
    ASSERT_TRUE(PumpUntil([&] { return terminated.load(); }));
    std::lock_guard l(m);
    EXPECT_EQ(received, "hello world");
    EXPECT_NE(readerThread, std::this_thread::get_id());
}

TEST(AsyncStreamReader, SynchronizedCallsRunOnTheMainThread) {
    TPipe pipe;
    TPipeStream stream(pipe.Fds[0]);
    std::string received;
    bool onMain = true;
    std::atomic<bool> terminated{false};
    new TAsyncStreamReader(
        &stream, false,
        [&](const char* buf, int n) {
            received.append(buf, size_t(n));
            // Once false it stays false, so a single call on another thread fails the test.
            onMain = onMain && IsMainThread();
        },
        true, [&](TThread*) { terminated = true; });
    // More than a Linux pipe holds by default (65536 bytes), so the write blocks until the reader
    // takes data. It therefore needs its own thread, while this one runs the synchronised calls.
    std::string big(100000, 'x');
    std::thread writer([&] {
        pipe.Write(big);
        pipe.CloseWrite();
    });
    ASSERT_TRUE(PumpUntil([&] { return terminated.load(); }));
    writer.join();
    EXPECT_EQ(received.size(), big.size());
    EXPECT_TRUE(onMain);
}

TEST(AsyncStreamReader, OwnerStopsAndDeletesIt) {
    TPipe pipe;
    TPipeStream stream(pipe.Fds[0]);
    std::atomic<int> chunks{0};
    auto* reader = new TAsyncStreamReader(&stream, true, [&](const char*, int) { ++chunks; }, false);
    reader->SleepMs = 0;
    pipe.Write("a");
    ASSERT_TRUE(PumpUntil([&] { return chunks.load() == 1; }));
    // Cleared before the second write, so that "b" is not counted even if the reader gets to read
    // it.
    reader->SetOnData(nullptr);
    // The request must be made before the write below. In the other order the reader could take
    // "b", see no request and block in the next read, with nothing left to wake it.
    reader->Terminate();
    pipe.Write("b");  // the blocked read returns, and the loop sees the request
    delete reader;
    EXPECT_EQ(chunks.load(), 1);
}

}  // namespace
