/*
 * Drives the queue of background console tools with a small shell script as the program, and
 * checks when runs start, restart, time out, are dropped and report. Execute puts a run into the
 * queue, ConsoleTools::Tick moves the queue on, and the callbacks collect what comes back. Tests
 * tick directly on the main thread or fire the timer event, in some from a second thread; the main
 * thread must then pump CheckSynchronize for the calls to arrive. In the snapshots 0 is waiting, 1
 * running, 2 running but replaced by a newer request, and 3 cancelled. The queue is shared by all
 * the tests, so TearDown empties it.
 */
#include "documents/tidy/console_tool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <signal.h>

#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/base.h"
#include "foundation/files/files.h"
#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "foundation/tools/tool_config_files.h"
#include "support/scoped_test_user.h"
#include "support/user_env_fixture.h"

namespace orvik::test {
namespace {

namespace fs = std::filesystem;

// The slow test program: "%output%,<seconds>,<exit code>,..." sleeps, writes its arguments (one a
// line) into the output file and exits with the code; "nooutput" as the first argument after the
// code writes nothing.
class ConsoleToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        Program = User.Bin + "/slowtool";
        Pids = User.Tmp.Path() + "/pids";
        // The script writes its process id here by redirection, which does not create folders.
        fs::create_directories(Pids);
        User.Env.Set("SLOWTOOL_PIDS", Pids);
        TIsolatedUser::WriteFile(Program,
                                 "#!/bin/sh\n"
                                 "out=\"$1\"; secs=\"$2\"; code=\"$3\"\n"
                                 "echo $$ > \"$SLOWTOOL_PIDS/${out##*/}.pid\"\n"
                                 "/bin/sleep \"$secs\"\n"
                                 "[ \"$4\" = nooutput ] || printf '%s\\n' \"$@\" > \"$out\"\n"
                                 "exit \"$code\"\n",
                                 0755);
    }
    // The callbacks capture the test object, so no run may stay in the queue when it is destroyed.
    void TearDown() override { ConsoleTools::Terminate(); }

    // Queues a run for FileName; its result lands in Results.
    bool Queue(TConsoleTool& tool, const std::string& fileName, const std::string& args, bool front = false,
               const std::string& text = "text") {
        // The output file is put in front of args, so "0.3,3" reaches the script as $1 the file,
        // $2 the seconds and $3 the exit code. 7 is the user data a result must bring back.
        return TConsoleTool::Execute(
            &tool, fileName,
            [this](const TConsoleToolResult& r) {
                Results.push_back(r);
                OnMain.push_back(IsMainThread());
            },
            "%output%," + args, "", 7, front, &text, ".html");
    }
    // Ticks until Done or about 10 seconds passed.
    void TickUntil(const std::function<bool()>& done) {
        // 200 rounds of 50 ms make the 10 seconds. Done is asked again right after the tick, so
        // the loop stops without another tick; tests that look at the queue just after a result
        // rely on this.
        for (int i = 0; i < 200 && !done(); ++i) {
            ConsoleTools::Tick();
            if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::vector<int> States() {
        std::vector<int> r;
        for (auto& [k, s] : ConsoleTools::Snapshot()) r.push_back(s);
        return r;
    }
    int TempFiles() {
        int n = 0;
        for (auto& e : fs::recursive_directory_iterator(GetAppTempFolder())) n += e.is_regular_file();
        return n;
    }
    // Signal 0 sends nothing and just asks whether the process exists. Zero and negative ids would
    // address process groups, hence the check. An ended child that has not been waited for still
    // exists, so false also means that it was reaped.
    static bool Alive(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }

    TIsolatedUser User;
    TScopedTestUser Scoped;
    std::string Program, Pids;
    std::vector<TConsoleToolResult> Results;
    std::vector<bool> OnMain;
};

TEST_F(ConsoleToolTest, ThreeStartAtOnceAndTheFourthWhenOneLeft) {
    TConsoleTool tool(Program, 60000, nullptr);
    ASSERT_TRUE(Queue(tool, "/d/a.html", "0.3,3"));
    ASSERT_TRUE(Queue(tool, "/d/b.html", "1.5,0"));
    ASSERT_TRUE(Queue(tool, "/d/c.html", "1.5,0"));
    ASSERT_TRUE(Queue(tool, "/d/d.html", "0,5"));
    ConsoleTools::Tick();
    // Three runs take the places and the fourth waits, though it would finish at once.
    EXPECT_EQ(States(), (std::vector<int>{1, 1, 1, 0}));
    TickUntil([&] { return !Results.empty(); });
    ASSERT_EQ(Results.size(), 1u);
    EXPECT_EQ(Results[0].FileName, "/d/a.html");
    EXPECT_EQ(Results[0].ExitCode, 3);
    EXPECT_EQ(Results[0].UserData, 7);
    EXPECT_NE(Results[0].Output.find("0.3\n3\n"), std::string::npos) << Results[0].Output;
    EXPECT_EQ(States(), (std::vector<int>{1, 1, 0})) << "a's entry left; d waits for the next tick";
    ConsoleTools::Tick();
    EXPECT_EQ(States(), (std::vector<int>{1, 1, 1}));
    TickUntil([&] { return Results.size() == 4; });
    ASSERT_EQ(Results.size(), 4u);
    // d started last but sleeps 0 seconds, so it overtakes b and c, which take 1.5.
    EXPECT_EQ(Results[1].FileName, "/d/d.html");
    EXPECT_EQ(Results[1].ExitCode, 5);
    for (bool main : OnMain) EXPECT_TRUE(main);
    EXPECT_EQ(ConsoleTools::Count(), 0);
    EXPECT_EQ(TempFiles(), 0) << "no temporary file is left";
}

TEST_F(ConsoleToolTest, ResultsReachTheMainThreadFromTheTimerThread) {
    TConsoleTool tool(Program, 60000, nullptr);
    ASSERT_TRUE(Queue(tool, "/d/a.html", "0,0"));
    std::atomic<bool> stop{false};
    std::thread timer([&] {
        while (!stop) {
            FireAppEvent(AppEventTimerTick, nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    });
    // The result comes from the timer's thread and can run only while this loop pumps the queued
    // calls. 300 rounds of 20 ms bound the wait to about 6 seconds.
    for (int i = 0; i < 300 && Results.empty(); ++i) {
        CheckSynchronize(20);
    }
    stop = true;
    timer.join();
    ASSERT_EQ(Results.size(), 1u);
    EXPECT_TRUE(OnMain[0]);
}

TEST_F(ConsoleToolTest, RestartAndFront) {
    TConsoleTool tool(Program, 60000, nullptr);
    ASSERT_TRUE(Queue(tool, "/d/a.html", "5,0,first"));
    ConsoleTools::Tick();
    std::string pidText;
    // The shell creates the pid file before it writes into it, so an existing file may still be
    // empty. The newline marks the number as complete.
    for (int i = 0; i < 200 && pidText.find('\n') == std::string::npos; ++i) {
        for (auto& e : fs::directory_iterator(Pids)) pidText = TIsolatedUser::ReadFile(e.path());
        if (pidText.find('\n') == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(pidText.find('\n'), std::string::npos) << "the program wrote its process id";
    const int pid = std::stoi(pidText);
    ASSERT_TRUE(Alive(pid));
    // A newer request for the running document: killed at the next tick, started a tick later.
    ASSERT_TRUE(Queue(tool, "/d/a.html", "0,4,second"));
    // The newer request shares the entry of the running one instead of adding a second.
    EXPECT_EQ(States(), (std::vector<int>{2}));
    ConsoleTools::Tick();
    EXPECT_EQ(States(), (std::vector<int>{0}));
    EXPECT_FALSE(Alive(pid)) << "the process group is gone";
    TickUntil([&] { return !Results.empty(); });
    ASSERT_EQ(Results.size(), 1u);
    // Code 4 belongs to the second request; with one result in all, the killed first run reported
    // nothing.
    EXPECT_EQ(Results[0].ExitCode, 4);
    EXPECT_NE(Results[0].Output.find("second"), std::string::npos);

    // Front for a document queued third: its old entry is cancelled, the new one runs first.
    Results.clear();
    ASSERT_TRUE(Queue(tool, "/d/x.html", "1,0"));
    ASSERT_TRUE(Queue(tool, "/d/y.html", "1,0"));
    ASSERT_TRUE(Queue(tool, "/d/z.html", "0,9"));
    ASSERT_TRUE(Queue(tool, "/d/z.html", "0,6", true));
    // The front request stands at the head, followed by x and y, and the old entry for z is marked
    // 3 at the end until a tick removes it.
    EXPECT_EQ(States(), (std::vector<int>{0, 0, 0, 3}));
    EXPECT_EQ(ConsoleTools::Snapshot()[0].first.rfind("/d/z.html", 0), 0u);
    TickUntil([&] { return Results.size() == 3; });
    ASSERT_EQ(Results.size(), 3u);
    // Three places are enough for z, x and y to start together. z sleeps 0 seconds against 1 for
    // the others and so reports first.
    EXPECT_EQ(Results[0].FileName, "/d/z.html");
    EXPECT_EQ(Results[0].ExitCode, 6);
    for (const auto& r : Results) EXPECT_NE(r.ExitCode, 9) << "the cancelled entry never ran";
}

TEST_F(ConsoleToolTest, TimeoutUnstartableAndMissingOutput) {
    // The limit is 300 ms and the script would sleep 30 seconds, so the run can leave the queue
    // within TickUntil's 10 seconds only by being killed.
    TConsoleTool slow(Program, 300, nullptr);
    ASSERT_TRUE(Queue(slow, "/d/slow.html", "30,0"));
    TickUntil([&] { return ConsoleTools::Count() == 0; });
    EXPECT_EQ(ConsoleTools::Count(), 0) << "killed and removed";
    EXPECT_TRUE(Results.empty()) << "no callback for a run past its time-out";

    TConsoleTool missing(User.Tmp.Path() + "/no such program", 60000, nullptr);
    ASSERT_TRUE(Queue(missing, "/d/a.html", "0,0"));
    ConsoleTools::Tick();
    EXPECT_EQ(ConsoleTools::Count(), 0);
    EXPECT_TRUE(Results.empty()) << "a program that cannot start gives no callback";

    TConsoleTool tool(Program, 60000, nullptr);
    // "nooutput" becomes $4, so the script exits with 2 and writes nothing. Unlike a time-out this
    // is still a finished run: it is reported, with an empty output.
    ASSERT_TRUE(Queue(tool, "/d/a.html", "0,2,nooutput"));
    TickUntil([&] { return !Results.empty(); });
    ASSERT_EQ(Results.size(), 1u);
    EXPECT_EQ(Results[0].ExitCode, 2);
    EXPECT_EQ(Results[0].Output, "");
    EXPECT_EQ(TempFiles(), 0);
}

TEST_F(ConsoleToolTest, ChangedConfigurationDropsTheRunsItGoverns) {
    TIsolatedUser::WriteFile(User.Home + "/.slowrc", "user\n");
    const std::string own = User.Tmp.Path() + "/own";
    TIsolatedUser::WriteFile(own + "/.slowrc", "own\n");
    TCustomConfigFile config("Slow", ".slowrc");
    TConsoleTool tool(Program, 60000, &config);
    // Two documents under the user's file (one running, one pending), one under its own file.
    auto queue = [&](const std::string& file, const std::string& args) {
        const std::string text = "x";
        return TConsoleTool::Execute(
            &tool, file, [this](const TConsoleToolResult& r) { Results.push_back(r); }, "%output%," + args + ",%config%",
            "", 0, false, &text, "");
    };
    ASSERT_TRUE(queue(User.Tmp.Path() + "/b.html", "2,0"));
    ASSERT_TRUE(queue(own + "/a.html", "1,1"));
    ASSERT_TRUE(queue(User.Tmp.Path() + "/c.html", "0,0"));
    ASSERT_TRUE(queue(User.Tmp.Path() + "/d.html", "0,0"));
    ConsoleTools::Tick();
    EXPECT_EQ(States(), (std::vector<int>{1, 1, 1, 0}));
    // Only the time stamp changes, not the content. Five seconds forward make it differ even where
    // a file system stores times coarsely.
    fs::last_write_time(User.Home + "/.slowrc", fs::last_write_time(User.Home + "/.slowrc") + std::chrono::seconds(5));
    FireAppEvent(AppEventTimerTick, nullptr);  // the configuration check and a tick of the queue
    TickUntil([&] { return ConsoleTools::Count() == 0; });
    // b, c and d fall under the changed file. c sleeps 0 seconds and may have ended before the
    // event, but its result had not been collected by a tick and must be dropped as well.
    ASSERT_EQ(Results.size(), 1u) << "only the document under its own file is reported";
    EXPECT_EQ(Results[0].FileName, own + "/a.html");
    EXPECT_NE(Results[0].Output.find(own + "/.slowrc"), std::string::npos);
}

TEST_F(ConsoleToolTest, BadInputAndTheEnd) {
    TConsoleTool tool(Program, 60000, nullptr);
    const std::string text = "x";
    try {
        TConsoleTool::Execute(&tool, "/d/a.html", nullptr, "-f,%src%", "", 0, false, &text, "");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TConsoleTool.ExecuteAsync: No Pattern");
    }
    // The refused request must not leave an entry behind.
    EXPECT_EQ(ConsoleTools::Count(), 0);

    // A document path with blanks, commas and quotes stays one argument.
    const std::string odd = User.Tmp.Path() + "/my \"odd\", file.html";
    TIsolatedUser::WriteFile(odd, "<p>");
    // Without a text "%src%" stands for the document's own path. The pattern is split at commas
    // and this path contains one, so the path has to go in as a finished argument; the check wants
    // it alone on one line.
    ASSERT_TRUE(TConsoleTool::Execute(
        &tool, odd, [this](const TConsoleToolResult& r) { Results.push_back(r); }, "%output%,0,0,%src%", "", 0, false,
        nullptr, ""));
    TickUntil([&] { return !Results.empty(); });
    ASSERT_EQ(Results.size(), 1u);
    EXPECT_NE(Results[0].Output.find("\n" + odd + "\n"), std::string::npos) << Results[0].Output;

    // The end of the program kills the runs and leaves no temporary file.
    ASSERT_TRUE(Queue(tool, "/d/long1.html", "30,0"));
    ASSERT_TRUE(Queue(tool, "/d/long2.html", "30,0"));
    ASSERT_TRUE(Queue(tool, "/d/long3.html", "30,0"));
    ASSERT_TRUE(Queue(tool, "/d/long4.html", "30,0"));
    // Three runs are started and the fourth still waits, so Terminate meets both kinds.
    ConsoleTools::Tick();
    ConsoleTools::Terminate();
    EXPECT_EQ(ConsoleTools::Count(), 0);
    // Gives a file that appears late the time to show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(TempFiles(), 0);
}

TEST_F(ConsoleToolTest, ANewProgramTimeStampCallsExeChangedOnceOnTheMainThread) {
    TConsoleTool tool(Program, 60000, nullptr);
    std::vector<bool> calls;
    tool.OnExeChanged = [&] { calls.push_back(IsMainThread()); };
    fs::last_write_time(Program, fs::last_write_time(Program) + std::chrono::seconds(30));
    std::atomic<bool> ticked{false};
    std::thread timer([&] {
        // The first tick sees the new stamp, the second must find it already noted; otherwise the
        // change would be reported twice.
        FireAppEvent(AppEventTimerTick, nullptr);
        FireAppEvent(AppEventTimerTick, nullptr);
        ticked = true;
    });
    while (!ticked) CheckSynchronize(10);
    timer.join();
    // Collects a call queued after the loop's last pass, when ticked was already true.
    CheckSynchronize(0);
    EXPECT_EQ(calls, std::vector<bool>{true});
    // Another program: ExeChanged again.
    tool.SetExeFile(User.Bin + "/other");
    // Setting the name on the main thread calls the handler at once, so no pump is needed before
    // the check.
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(ConsoleToolTest, ProgramNamesSetWhileTheTimerTicksKeepTheirOwnTimeStamps) {
    // Two programs with different time stamps; the main thread switches between them while the
    // timer's thread checks the stamp. A tick must never store one program's stamp under the
    // other's name (which would report a change that never happened).
    const std::string other = User.Bin + "/othertool";
    fs::copy_file(Program, other);
    fs::last_write_time(other, fs::last_write_time(Program) + std::chrono::seconds(60));
    TConsoleTool tool(Program, 60000, nullptr);
    int changes = 0;
    // A plain int is enough, as the handler runs on the main thread, directly or through
    // CheckSynchronize. It is set before the timer thread starts.
    tool.OnExeChanged = [&] { ++changes; };
    std::atomic<bool> stop{false};
    std::thread timer([&] {
        while (!stop) FireAppEvent(AppEventTimerTick, nullptr);
    });
    const int switches = 200;
    for (int i = 0; i < switches; ++i) {
        // The tool begins with Program and the first round sets other, so each of the 200 rounds
        // is a real change and the last one ends on Program.
        tool.SetExeFile(i % 2 ? Program : other);
        CheckSynchronize(0);
    }
    stop = true;
    timer.join();
    CheckSynchronize(0);
    // One call per switch and no more: a stamp stored under the wrong name would look like a
    // changed program at the next tick and push the count above 200.
    EXPECT_EQ(changes, switches);
    // One more tick with nothing changed shows that the last stamp kept belongs to the last name
    // set.
    FireAppEvent(AppEventTimerTick, nullptr);
    CheckSynchronize(0);
    EXPECT_EQ(changes, switches);
}

}  // namespace
}  // namespace orvik::test
