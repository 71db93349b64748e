// A tool plug-in's timer tick against the main thread: the timer's thread stats only a copy of the
// configuration file's name, and what it found reaches the plug-in on the main thread, while the
// project's folder changes and the project closes and opens there at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>

#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/threads/thread.h"
#include "projects/plugins/plugin_fixture.h"
#include "projects/plugins/shell_command_plugin.h"

namespace orvik {

namespace {

class TWatchingTool : public TShellCommandPlugin {
public:
    TWatchingTool() : TShellCommandPlugin("Tool", nullptr, false, true) { ConfigFileName = "tool.json"; }
    // Main thread.
    void TimerTick(const TConfigStat& stat) override {
        ++Ticks;
        if (!stat.FileName.empty()) {
            ++Stats;
            StatNames.insert(stat.FileName);
        }
        TShellCommandPlugin::TimerTick(stat);
        // After the tick the plug-in follows the folder it now has, never a mix of two.
        if (Active != CheckFileExists(GetConfigFileName())) ++Mixed;
    }
    int Ticks = 0;
    int Stats = 0;
    int Mixed = 0;
    std::set<std::string> StatNames;
};

// Fires the application timer's tick from a thread of its own, as the timer does.
class TTicker : public TThread {
public:
    std::atomic<int> Count{0};

protected:
    void Execute() override {
        while (!Terminated()) {
            FireAppEvent(AppEventTimerTick, this);
            ++Count;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
};

}  // namespace

class PluginTimerTest : public PluginFixture {};

TEST_F(PluginTimerTest, TimerTickAndProjectChangesOnTheMainThreadAtOnce) {
    auto tool = std::make_unique<TWatchingTool>();
    const std::string withConfig = Dir;
    const std::string without = Dir + "/elsewhere";
    ForceDirs(without);
    Write("tool.json", "{}");
    OpenProject();
    ASSERT_TRUE(tool->Active);

    TTicker ticker;
    ticker.Start();
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    int changes = 0;
    while ((changes < 400 || tool->Stats < 20) && Clock::now() < deadline) {
        ++changes;
        if (changes % 50 == 0) {
            FreeActiveProject();
            EXPECT_FALSE(tool->Active);
            OpenProject();
        } else {
            Active()->SetWorkingDir(changes % 2 ? without : withConfig);
        }
        CheckSynchronize(1);
    }
    ticker.Terminate();
    ticker.WaitFor();
    CheckSynchronize(0);
    EXPECT_GT(ticker.Count.load(), 0);
    EXPECT_GE(tool->Stats, 20) << "the timer thread's stats reach the main thread";
    EXPECT_EQ(tool->Mixed, 0);
    for (const std::string& name : tool->StatNames)
        EXPECT_TRUE(name == withConfig + "/tool.json" || name == without + "/tool.json") << name;

    // Settled: each folder's state at the next tick.
    Active()->SetWorkingDir(without);
    Tick();
    EXPECT_FALSE(tool->Active);
    Active()->SetWorkingDir(withConfig);
    Tick();
    EXPECT_TRUE(tool->Active);
    FreeActiveProject();
    tool.reset();
}

}  // namespace orvik
