// The Node.js environment follows the debugger manager's choice of a command: a debug command of a
// JavaScript file served by a Node.js back-end whose program is node makes that node the one in use.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "debug/framework/debugger.h"
#include "documents/files/folder_tree_monitor.h"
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
    ResetUserDataFolderCache();
    ResetNodeEnvironment();
    NodeEnvironmentHooks().ReparseNodeFiles = [] {};
    const std::string link = root + "other/node";
    fs::create_symlink(real, link);

    InstallNodeEnvironmentWiring();
    std::string exe;
    // A run-only choice, or one of another back-end, leaves the node alone.
    auto choice = [&](const std::string& id, bool noDebug) {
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

    RemoveNodeEnvironmentWiring();
    ResetNodeEnvironment();
    NodeEnvironmentHooks() = TNodeEnvironmentHooks();
    ResetUserDataFolderCache();
}

TEST(NodeEnvironmentWiringTest, TheModulesFolderIsWatchedByTheFolderTreeMonitor) {
    TempDir tmp;
    const std::string nm = tmp.Path() + "/node_modules/";
    fs::create_directories(nm + "lodash/fp");
    InstallNodeEnvironmentWiring();
    ASSERT_TRUE(NodeEnvironmentHooks().WatchFolderTree && NodeEnvironmentHooks().UnwatchFolderTree);
    std::atomic<int> changes{0};
    const int h = NodeEnvironmentHooks().WatchFolderTree(nm, [&] { ++changes; });
    ASSERT_NE(h, 0);
    EXPECT_EQ(FolderTreeWatchCount(), 1);
    std::ofstream(nm + "lodash/fp/map.js") << "x";
    for (int i = 0; i < 1000 && changes.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(changes.load(), 0) << "a change two levels down is reported";
    NodeEnvironmentHooks().UnwatchFolderTree(h);
    EXPECT_EQ(FolderTreeWatchCount(), 0);
    RemoveNodeEnvironmentWiring();
    EXPECT_FALSE(NodeEnvironmentHooks().WatchFolderTree);
}

}  // namespace
}  // namespace orvik
