// The Node.js environment follows the debugger manager's choice of a command: a debug command of a
// JavaScript file served by a Node.js back-end whose program is node makes that node the one in use.
// Its "node_modules" watch is a directory monitor over the folder and its subfolders (real inotify).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "debug/framework/debugger.h"
#include "documents/files/dir_monitor.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/app_folders.h"
#include "libmodels/nodejs/node_environment.h"
#include "shell/startup/node_environment_wiring.h"
#include "support/test_util.h"
#include "support/user_env_fixture.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;

TEST(NodeEnvironmentWiringTest, TheDebuggerChoiceOfANodeCommandConfiguresThatNode) {
    const std::string real = "/usr/bin/node";
    ASSERT_TRUE(fs::exists(real)) << "the test needs Debian's node";
    TempDir tmp;
    const std::string root = tmp.Path() + "/";
    fs::create_directories(root + "home");
    fs::create_directories(root + "common");
    fs::create_directories(root + "other");
    TEnvScope env;
    env.Set("HOME", root + "home");
    env.Set("XDG_DATA_HOME", root + "home/.local/share");
    env.Set("XDG_DATA_DIRS", root + "common");
    env.Set("PATH", "/usr/bin:/bin");
    // Must follow the changes to the environment, or folders worked out for an earlier HOME would
    // stay in use.
    ResetUserDataFolderCache();
    ResetNodeEnvironment();
    NodeEnvironmentHooks().ReparseNodeFiles = [] {};
    const std::string link = root + "other/node";
    // The same node under a path outside PATH: if this path is later reported as the node in use,
    // it can only have come from the event.
    fs::create_symlink(real, link);

    InstallNodeEnvironmentWiring();
    std::string exe;
    // A run-only choice, or one of another back-end, leaves the node alone.
    auto choice = [&](const std::string& id, bool noDebug) {
        // The choices differ only in back-end and run mode, so a different outcome must be due to
        // one of these.
        TDebugChoiceData data;
        data.DebuggerId = id;
        data.NoDebug = noDebug;
        data.FileType = 11;
        data.Program = link;
        return data;
    };
    TDebugChoiceData run = choice("nodejs_1", true);
    FireAppEvent(DebugChoiceEvent(), &run);
    TDebugChoiceData chrome = choice("chrome", false);
    FireAppEvent(DebugChoiceEvent(), &chrome);
    GetNodeExe(exe, false);
    EXPECT_NE(exe, link);
    TDebugChoiceData debug = choice("nodejs_1", false);
    FireAppEvent(DebugChoiceEvent(), &debug);
    GetNodeExe(exe, false);
    EXPECT_EQ(exe, link);

    // The hooks are replaced only after the wiring is gone; this also drops the empty reparse
    // function set above.
    RemoveNodeEnvironmentWiring();
    ResetNodeEnvironment();
    NodeEnvironmentHooks() = TNodeEnvironmentHooks();
    ResetUserDataFolderCache();
}

// Calls the watch through the hooks that the wiring installs, as its users would. A handle of 0
// means that nothing is watched.
class ModulesWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallNodeEnvironmentWiring();
        ASSERT_TRUE(NodeEnvironmentHooks().WatchFolderTree && NodeEnvironmentHooks().UnwatchFolderTree);
    }
    void TearDown() override {
        // Done here, before the fixture's members are destroyed, because a watch still running
        // would call back into Reports.
        RemoveNodeEnvironmentWiring();
        EXPECT_FALSE(NodeEnvironmentHooks().WatchFolderTree);
        EXPECT_EQ(ModulesMonitorCount(), 0) << "the wiring's removal frees what still watches";
    }
    int Watch(std::function<void()> changed) { return NodeEnvironmentHooks().WatchFolderTree(Root, std::move(changed)); }
    void Unwatch(int handle) { NodeEnvironmentHooks().UnwatchFolderTree(handle); }
    void Write(const std::string& rel) {
        // The file follows right after its new folders, so a watch has to catch up with folders
        // that already have content when it learns of them.
        fs::create_directories(fs::path(Root + rel).parent_path());
        std::ofstream(Root + rel) << "x";
    }
    // Waits (generously) until the count passes Before.
    bool ReportedAfter(int before) {
        // Waits at most 1000 times 10 ms, about ten seconds, and stops at the first new report.
        for (int i = 0; i < 1000 && Reports.load() <= before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Reports.load() > before;
    }
    // Lets the watch settle: no report for a while after the last one.
    void Settle() {
        // No count equals -1, so at least one pause takes place. The loop ends once a whole pause
        // of 300 ms brings no new report.
        int last = -1;
        while (last != Reports.load()) {
            last = Reports.load();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }

    TempDir Tmp;
    // Initialised from Tmp, so it must stay declared after it.
    const std::string Root = Tmp.Path() + "/node_modules/";
    // Atomic because reports arrive on another thread while the test sleeps.
    std::atomic<int> Reports{0};
};

TEST_F(ModulesWatchTest, ChangesAnywhereBelowTheFolderAreReported) {
    Write("lodash/package.json");
    Write("lodash/fp/map.js");
    const int h = Watch([this] { ++Reports; });
    ASSERT_NE(h, 0);
    EXPECT_EQ(ModulesMonitorCount(), 1);
    // The order matters: the third case writes below the package that the second one creates,
    // which works only if new folders join the watch.
    struct {
        const char* What;
        std::function<void()> Do;
    } const cases[] = {
        {"a file two levels down", [this] { Write("lodash/fp/filter.js"); }},
        {"a new package", [this] { Write("express/package.json"); }},
        {"a file of the new package's new subfolder", [this] { Write("express/lib/router/index.js"); }},
        {"a removed package", [this] { fs::remove_all(Root + "lodash"); }},
    };
    for (const auto& c : cases) {
        // Otherwise a late report of the previous change could pass for one of this change.
        Settle();
        const int before = Reports.load();
        c.Do();
        EXPECT_TRUE(ReportedAfter(before)) << c.What;
    }
    Unwatch(h);
    EXPECT_EQ(ModulesMonitorCount(), 0);
    const int after = Reports.load();
    Write("late/package.json");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Reports.load(), after) << "nothing after the watch ended";
}

TEST_F(ModulesWatchTest, ALinkLoopIsWatchedOnceAndAMissingFolderNotAtAll) {
    Write("a/index.js");
    // The link leads back to the root, so a walk that followed it would go on through
    // a/loop/a/loop without end.
    fs::create_directory_symlink(Root, Root + "a/loop");
    const int h = Watch([this] { ++Reports; });
    ASSERT_NE(h, 0);
    Settle();
    const int before = Reports.load();
    Write("a/more.js");
    EXPECT_TRUE(ReportedAfter(before));
    Unwatch(h);
    EXPECT_EQ(NodeEnvironmentHooks().WatchFolderTree(Tmp.Path() + "/none", [] {}), 0);
    EXPECT_EQ(ModulesMonitorCount(), 0);
}

TEST_F(ModulesWatchTest, AReportMayEndItsOwnWatch) {
    Write("p/package.json");
    std::atomic<int> handle{0};
    // The callback ends the watch that is calling it, so an Unwatch that waited for the callback
    // to return would hang. The next write comes after the handle is stored, so the callback finds
    // the right one.
    handle = Watch([&] {
        ++Reports;
        Unwatch(handle.load());
    });
    ASSERT_NE(handle.load(), 0);
    Write("q/package.json");
    ASSERT_TRUE(ReportedAfter(0));
    // The count goes up before Unwatch is called, so the wait above can return while the watch is
    // still ending.
    Settle();
    EXPECT_EQ(ModulesMonitorCount(), 0);
    const int after = Reports.load();
    Write("r/package.json");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(Reports.load(), after);
}

TEST_F(ModulesWatchTest, TheEndOfTheProgramFreesAMonitorStillWatching) {
    Write("p/package.json");
    ASSERT_NE(Watch([this] { ++Reports; }), 0);
    // Compared as a difference, since other monitors may be alive in the process. The watch is
    // deliberately left open for StopModulesMonitors to free.
    const int live = LiveDirMonitorCount();
    StopModulesMonitors();
    EXPECT_EQ(ModulesMonitorCount(), 0);
    EXPECT_EQ(LiveDirMonitorCount(), live - 1);
}

}  // namespace
}  // namespace orvik
