// The directory change monitors on real inotify in fresh folders: merged sequences of changes,
// masks and kinds, delivery threads, Stop, folders made and renamed inside, multi-folder monitors,
// and the timer-driven check where the watches run out.
#include "documents/files/dir_monitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/core/app_events.h"
#include "foundation/threads/waits.h"
#include "support/test_util.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

// One delivered change, with the kind as a bare number and the path relative to Root. The cases
// below fix the numbers: 1 is added, 2 deleted, 3 modified, 4 and 5 the old and the new name of a
// rename.
struct TChange {
    int Kind;
    std::string RelName;
    bool operator==(const TChange&) const = default;
};

// gtest finds this operator when an expectation fails and prints a change as "3:a.js" instead of
// raw bytes.
std::ostream& operator<<(std::ostream& os, const TChange& c) { return os << c.Kind << ":" << c.RelName; }

class DirMonitorTest : public ::testing::Test {
protected:
    // The monitor is destroyed before the two settings are put back, so it runs its whole life
    // under the values its test chose. The settings outlive the fixture, and the next test would
    // otherwise inherit them.
    void TearDown() override {
        Monitor.reset();
        DirMonitorWatchCap() = -1;
        DirMonitorFailInstance() = false;
    }
    // Opening the stream truncates the file, so writing an existing name is a modification and
    // writing a new one an addition. The temporary stream is closed at the end of the statement.
    // Missing parent folders are made first and can be reported as changes of their own.
    void Write(const std::string& rel, const std::string& text = "x") {
        fs::create_directories(fs::path(Root + rel).parent_path());
        std::ofstream(Root + rel) << text;
    }
    // The handler runs on whichever thread delivers, so both lists are filled under Lock. It
    // captures this, so a monitor must not outlive the fixture.
    TFSChangeProc Recorder() {
        return [this](TFSNotifier& n) {
            std::lock_guard g(Lock);
            Changes.push_back({n.Action, n.RelName});
            OnMain.push_back(IsMainThread());
            EXPECT_EQ(n.FullPath, n.Dir + "/" + n.RelName);
            // Dir carries no trailing "/", so the one at the end of Root is cut off first. rfind
            // with position 0 matches only at the start: with Root "/t/w/", both "/t/w" and
            // "/t/w/sub" pass.
            EXPECT_EQ(n.Dir.rfind(Root.substr(0, Root.size() - 1), 0), 0u) << n.Dir;
            EXPECT_EQ(n.FileName, fs::path(n.RelName).filename().string());
        };
    }
    // The constructor's last argument holds the thread back until Start(), which leaves time to
    // set Actions and OnWatching before a change can be seen. With actions at 0 the default mask
    // applies.
    void Start(bool inMain = false, uint32_t actions = 0) {
        Monitor = std::make_unique<TFSMonitor>(Root, Recorder(), true, inMain, false, true);
        Monitor->Actions = actions;
        // A change made before the watches are in place may be missed: wait for them.
        auto watching = std::make_shared<std::atomic<bool>>(false);
        // The callback shares ownership of the flag, because it may still fire after the wait
        // below has run out and this function has returned.
        Monitor->OnWatching = [watching](TFSMonitor&) { *watching = true; };
        Monitor->Start();
        // Waits at most 1000 times 5 ms, about 5 s.
        for (int i = 0; i < 1000 && !*watching; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(*watching) << "the monitor watches its folder";
    }
    std::vector<TChange> Recorded() {
        std::lock_guard g(Lock);
        return Changes;
    }
    // Waits, running the main thread's queue, until nothing new arrived for a while.
    std::vector<TChange> Settle(int quietMs = 400) {
        // SIZE_MAX equals no real count, so at least one quiet period passes even when nothing was
        // recorded. With 400 ms that is 40 rounds of 10 ms; the loop ends once two counts in a row
        // agree, or after 100 periods.
        size_t last = SIZE_MAX;
        for (int i = 0; i < 100; ++i) {
            const size_t n = Recorded().size();
            if (n == last) break;
            last = n;
            // Running the queue instead of sleeping matters for monitors that deliver in the main
            // thread: their handler calls would otherwise stay queued and the count would look
            // settled.
            for (int t = 0; t < quietMs / 10; ++t) CheckSynchronize(10);
        }
        return Recorded();
    }
    // Both lists are emptied together, since entry i of OnMain belongs to entry i of Changes.
    void Clear() {
        std::lock_guard g(Lock);
        Changes.clear();
        OnMain.clear();
    }

    TempDir Tmp;
    // Root is built from Tmp, so Tmp has to be declared before it. The "/" at the end lets tests
    // append relative names directly.
    const std::string Root = Tmp.Path() + "/w/";
    std::mutex Lock;
    std::vector<TChange> Changes;
    std::vector<bool> OnMain;
    std::unique_ptr<TFSMonitor> Monitor;
};

// Each case compares the complete list, so an extra or reordered change fails as well as a missing
// one.
TEST_F(DirMonitorTest, SequencesMergeBeforeDelivery) {
    struct Case {
        const char* What;
        // Before prepares the folder while no monitor exists, so its changes are not reported. Do
        // runs once the watches are in place.
        std::function<void()> Before, Do;
        uint32_t Actions;
        std::vector<TChange> Expected;
    };
    const Case cases[] = {
        {"made and deleted before delivery", nullptr,
         [this] {
             // An addition followed by a deletion cancels out, as the file exists neither before
             // nor after.
             Write("a.js");
             fs::remove(Root + "a.js");
         },
         0, {}},
        {"deleted and made again", [this] { Write("a.js"); },
         [this] {
             // The file was there before and is there again, so deletion and addition merge into
             // one modification, kind 3.
             fs::remove(Root + "a.js");
             Write("a.js", "y");
         },
         0, {{3, "a.js"}}},
        {"a .tmp file under the default mask", [this] { fs::create_directories(Root + "sub"); },
         [this] {
             // The second name shows that the extension is matched regardless of letter case. The
             // folder sub is made in Before, or its own creation would appear in the list.
             Write("x.tmp");
             Write("sub/y.TMP");
             fs::remove(Root + "x.tmp");
         },
         0, {}},
        {"a rename in a subfolder", [this] { Write("sub/a.js"); },
         [this] { fs::rename(Root + "sub/a.js", Root + "sub/b.js"); }, 0, {{4, "sub/a.js"}, {5, "sub/b.js"}}},
        {"only additions asked for", [this] { Write("old.js"); },
         [this] {
             // The mask has one bit per kind: 1u << 1 lets kind 1 through. The modification and
             // deletion of old.js are dropped, and only the addition of new.js remains.
             Write("old.js", "changed");
             fs::remove(Root + "old.js");
             Write("new.js");
         },
         1u << 1, {{1, "new.js"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // The folder is emptied between cases while no monitor is alive, so the clean-up is not
        // recorded.
        fs::remove_all(Root);
        fs::create_directories(Root);
        if (c.Before) c.Before();
        Start(false, c.Actions);
        c.Do();
        EXPECT_EQ(Settle(), c.Expected);
        // The monitor goes before the lists are cleared; the other way round, a late change could
        // land in the next case.
        Monitor.reset();
        Clear();
    }
}

TEST_F(DirMonitorTest, AFolderMadeInsideIsWatchedAndWhatItHoldsIsReported) {
    fs::create_directories(Root);
    Start();
    // Written at once after the folder: some entries come before the folder's watch.
    fs::create_directories(Root + "new/deep");
    Write("new/a.js");
    Write("new/deep/b.js");
    // The reports about making the folders are let in and thrown away here, so the checks below
    // see only what follows.
    Settle();
    Clear();
    Write("new/deep/c.js");
    // The rename moves a folder that has a watched subfolder. The file written next lies in that
    // subfolder, so its reported path is right only if the stored names below the renamed folder
    // changed too.
    fs::rename(Root + "new", Root + "renamed");
    Write("renamed/deep/d.js");
    const std::vector<TChange> got = Settle();
    // Looks for a change anywhere in the list, since order and additional entries are not part of
    // this test.
    auto has = [&](int kind, const std::string& rel) {
        return std::find(got.begin(), got.end(), TChange{kind, rel}) != got.end();
    };
    EXPECT_TRUE(has(1, "new/deep/c.js"));
    EXPECT_TRUE(has(4, "new") && has(5, "renamed"));
    EXPECT_TRUE(has(1, "renamed/deep/d.js")) << "the renamed folder keeps its watches under the new name";
    Clear();
    // What was reported before the rename arrives too (checked in a fresh monitor).
    Monitor.reset();
    fs::remove_all(Root);
    fs::create_directories(Root);
    Start();
    fs::create_directories(Root + "made");
    Write("made/a.js");
    Write("made/b.js");
    const std::vector<TChange> made = Settle();
    // Each entry must arrive as an addition, whether its notice came through the new folder's
    // watch or the file was already there when that watch was set.
    for (const char* rel : {"made", "made/a.js", "made/b.js"})
        EXPECT_NE(std::find(made.begin(), made.end(), TChange{1, rel}), made.end()) << rel;
}

TEST_F(DirMonitorTest, DeliveryThreadAndStop) {
    fs::create_directories(Root);
    for (bool inMain : {true, false}) {
        SCOPED_TRACE(inMain ? "in the main thread" : "on the notifier's thread");
        Start(inMain);
        const std::string name = inMain ? "m.js" : "n.js";
        Write(name);
        const std::vector<TChange> got = Settle();
        ASSERT_FALSE(got.empty());
        // On a busy machine the creation may be delivered before the write comes in.
        EXPECT_EQ(got[0], (TChange{1, name}));
        for (size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], (TChange{3, name}));
        // OnMain is read without the lock, which relies on Settle having seen deliveries come to
        // rest.
        for (bool onMain : OnMain) EXPECT_EQ(onMain, inMain);
        Clear();
        // Stop ends a thread that waits for changes at once, and nothing comes after it.
        const auto t0 = std::chrono::steady_clock::now();
        Monitor->Stop();
        Monitor->WaitFor();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        // The folder still exists and changes, so an empty list shows that the stopped monitor
        // stays silent.
        Write(inMain ? "m2.js" : "n2.js");
        EXPECT_TRUE(Settle().empty());
        Monitor.reset();
    }
}

TEST_F(DirMonitorTest, ADeletedRootEndsTheMonitor) {
    fs::create_directories(Root);
    Start();
    fs::remove_all(Root);
    // Allows about 3 s while the main queue runs.
    for (int i = 0; i < 300 && !Monitor->Finished(); ++i) CheckSynchronize(10);
    EXPECT_TRUE(Monitor->Finished());
    // A folder that is not there ends it at once.
    TFSMonitor missing(Tmp.Path() + "/none", Recorder(), true, false, false, false);
    // This monitor was built to run without Start(). The wait has no time limit, so it returns
    // only because the missing folder ends the thread.
    missing.WaitFor();
    EXPECT_TRUE(missing.Finished());
}

TEST_F(DirMonitorTest, AMultiFolderMonitorGoesAfterItsLastMonitor) {
    fs::create_directories(Root + "a");
    fs::create_directories(Root + "b");
    // The count covers all living multi-folder monitors, so the test compares with the value at
    // its start instead of with 0.
    const int before = TFSMultiChangeMonitor::LiveCount();
    // The raw pointer is right here: the object frees itself after its last monitor, so it must
    // not be touched once StopAll() has been called.
    auto* multi = new TFSMultiChangeMonitor({"a", "b"}, Recorder(), Root, true, false, true, false);
    ASSERT_EQ(multi->Monitors().size(), 2u);
    EXPECT_EQ(multi->Monitors()[1]->Index, 1);
    EXPECT_TRUE(multi->FreeWhenEmpty);
    // No OnWatching is set for these monitors, so a short pause gives their watches time to get in
    // place.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Write("b/x.js");
    // The name is relative to the monitor's own folder, hence "x.js" and not "b/x.js".
    EXPECT_EQ(Settle(), (std::vector<TChange>{{1, "x.js"}}));
    multi->StopAll();
    for (int i = 0; i < 300 && TFSMultiChangeMonitor::LiveCount() > before; ++i) CheckSynchronize(10);
    EXPECT_EQ(TFSMultiChangeMonitor::LiveCount(), before);
    // Not freeing itself: the owner frees its monitors.
    auto* kept = new TFSMultiChangeMonitor({"a"}, Recorder(), Root, false, false, false, false);
    kept->StopAll();
    // Gives the object about 300 ms of queue running in which it could free itself; the count must
    // stay one above the start.
    for (int i = 0; i < 30; ++i) CheckSynchronize(10);
    EXPECT_EQ(TFSMultiChangeMonitor::LiveCount(), before + 1);
    delete kept;
    EXPECT_EQ(TFSMultiChangeMonitor::LiveCount(), before);
}

// With two watches allowed, three of the five folders are compared at the timer's ticks.
TEST_F(DirMonitorTest, FoldersBeyondTheWatchLimitAreCheckedAtTheTicks) {
    // The empty name stands for Root itself, so p becomes "" there and "a/b/" for "a/b".
    const std::vector<std::string> folders = {"", "a", "a/b", "c", "c/d"};
    for (const std::string& f : folders) {
        const std::string p = f.empty() ? "" : f + "/";
        Write(p + "gone.js");
        Write(p + "mod.js");
    }
    // The cap has to be set before the monitor starts setting its watches.
    DirMonitorWatchCap() = 2;
    std::atomic<int> notices{0}, watched{0}, polled{0};
    Monitor = std::make_unique<TFSMonitor>(Root, Recorder(), true, false, false, true);
    Monitor->OnWatchLimit = [&](TFSMonitor& m, int count) {
        watched = m.WatchCount();
        polled = count;
        // Raised last, so that once the loop below sees a notice, watched and polled already hold
        // their values.
        ++notices;
    };
    Monitor->Start();
    for (int i = 0; i < 200 && !notices; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(watched, 2);
    EXPECT_EQ(polled, 3);
    // A modification a second later: the snapshot compares times and sizes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (const std::string& f : folders) {
        const std::string p = f.empty() ? "" : f + "/";
        Write(p + "new.js");
        fs::remove(Root + p + "gone.js");
        // The text grows from 1 to 11 characters, so the size tells the change even if the two
        // time stamps were equal.
        Write(p + "mod.js", "longer text");
    }
    for (int tick = 0; tick < 2; ++tick) {
        FireAppEvent(AppEventTimerTick, nullptr);
        Settle(200);
    }
    const std::vector<TChange> got = Recorded();
    for (const std::string& f : folders) {
        const std::string p = f.empty() ? "" : f + "/";
        // All five folders must report all three kinds, so it does not matter which two of them
        // got the watches.
        for (const TChange& c : {TChange{1, p + "new.js"}, TChange{2, p + "gone.js"}, TChange{3, p + "mod.js"}})
            EXPECT_NE(std::find(got.begin(), got.end(), c), got.end()) << c;
    }
    // The limit is announced once; the ticks add no further notice.
    EXPECT_EQ(notices, 1);
    // No instance at all: everything is checked at the ticks.
    Monitor.reset();
    Clear();
    // Set before Start() builds the new monitor. Start() still waits for OnWatching, so that
    // callback has to come without inotify too.
    DirMonitorFailInstance() = true;
    Start();
    Write("c/d/late.js");
    FireAppEvent(AppEventTimerTick, nullptr);
    EXPECT_EQ(Settle(), (std::vector<TChange>{{1, "c/d/late.js"}}));
}

}  // namespace
}  // namespace orvik
