// The folder-tree monitor on real inotify notices: changes deep below the folder, in folders made
// after the watch began, a link loop, and ending a watch from its own report.
#include "documents/files/folder_tree_monitor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/test_util.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

class FolderTreeMonitorTest : public ::testing::Test {
protected:
    // Ends watches that a failed test left behind; their callbacks capture this and count in
    // Reports, which are about to go.
    void TearDown() override { StopFolderTreeWatches(); }
    void Write(const std::string& rel) {
        fs::create_directories(fs::path(Root + rel).parent_path());
        std::ofstream(Root + rel) << "x";
    }
    // Waits (generously) until the count passes Before.
    bool ReportedAfter(int before) {
        // At most 1000 steps of 10 ms, about 10 s; a report ends the wait early.
        for (int i = 0; i < 1000 && Reports.load() <= before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Reports.load() > before;
    }
    // Lets the watch settle: no report for a while after the last one.
    void Settle() {
        // No count is ever -1, so at least one pause of 300 ms passes.
        int last = -1;
        while (last != Reports.load()) {
            last = Reports.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }

    TempDir Tmp;
    const std::string Root = Tmp.Path() + "/nm/";
    // Atomic because reports come in while the test thread reads the count.
    std::atomic<int> Reports{0};
};

TEST_F(FolderTreeMonitorTest, ChangesAnywhereBelowTheFolderAreReported) {
    Write("lodash/package.json");
    Write("lodash/fp/map.js");
    // The result is a handle for UnwatchFolderTree; 0 means that no watch was made.
    const int h = WatchFolderTree(Root, [this] { ++Reports; });
    ASSERT_NE(h, 0);
    EXPECT_EQ(FolderTreeWatchCount(), 1);
    // The order matters: the third case writes into the package that the second one created, so it
    // passes only if folders made after the start are watched as well.
    struct {
        const char* What;
        std::function<void()> Do;
    } const cases[] = {
        {"a file deep inside", [this] { Write("lodash/fp/filter.js"); }},
        {"a new package", [this] { Write("express/package.json"); }},
        {"a file of the new package's new subfolder", [this] { Write("express/lib/router/index.js"); }},
        {"a removed package", [this] { fs::remove_all(Root + "lodash"); }},
    };
    for (const auto& c : cases) {
        // Late reports of the previous change have to be in before the count is taken, or they
        // would pass for this case's report.
        Settle();
        const int before = Reports.load();
        c.Do();
        EXPECT_TRUE(ReportedAfter(before)) << c.What;
    }
    UnwatchFolderTree(h);
    EXPECT_EQ(FolderTreeWatchCount(), 0);
    // Taken after the watch has ended, so a report that came in during the removal does not count
    // as a late one.
    const int after = Reports.load();
    Write("late/package.json");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Reports.load(), after) << "nothing after the watch ended";
}

TEST_F(FolderTreeMonitorTest, ALinkLoopIsWatchedOnceAndAMissingFolderNotAtAll) {
    Write("a/index.js");
    // The link in a points back to Root, so following it blindly would lead through a/loop/a/loop
    // without end. The call returning at all is part of the check.
    fs::create_directory_symlink(Root, Root + "a/loop");
    const int h = WatchFolderTree(Root, [this] { ++Reports; });
    ASSERT_NE(h, 0);
    Settle();
    const int before = Reports.load();
    Write("a/more.js");
    EXPECT_TRUE(ReportedAfter(before));
    UnwatchFolderTree(h);
    // A missing folder gives handle 0 and adds nothing to the watch count.
    EXPECT_EQ(WatchFolderTree(Tmp.Path() + "/none", [] {}), 0);
    EXPECT_EQ(FolderTreeWatchCount(), 0);
}

TEST_F(FolderTreeMonitorTest, AReportMayEndItsOwnWatch) {
    Write("p/package.json");
    // The report reads the handle while another thread may run it, hence the atomic. The first
    // write comes only after the handle is stored, so the report does not see 0.
    std::atomic<int> handle{0};
    handle = WatchFolderTree(Root, [&] {
        ++Reports;
        // Ending the watch from inside its own report must not wait for that same report to
        // finish.
        UnwatchFolderTree(handle.load());
    });
    ASSERT_NE(handle.load(), 0);
    Write("q/package.json");
    ASSERT_TRUE(ReportedAfter(0));
    Settle();
    EXPECT_EQ(FolderTreeWatchCount(), 0);
    const int after = Reports.load();
    Write("r/package.json");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Reports.load(), after);
}

}  // namespace
}  // namespace orvik
