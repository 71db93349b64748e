// debugpy sessions with the real python3: Stop ends the script and whatever it started (the
// adapter launches the script in a process group of its own), a value set while stopped is the
// value the script goes on with, and an adapter that never answers is waited for generously,
// shown in the status bar, and then named in the message.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/debug/python/python_session_fixture.h"
#include "tests/debug/framework/protocol_answers.h"
#include "tests/support/proc_cmdline.h"

namespace orvik::test {
namespace {

class DebugpyControlTest : public PythonSessionFixture {
protected:
    void SetUp() override {
        PythonSessionFixture::SetUp();
        DebugHooks().ShowStatus = [this](const std::string& text) { Statuses.push_back(text); };
    }
    // Live processes whose command line holds Part.
    static int ProcessesWith(const std::string& part) {
        int n = 0;
        for (const TProcessEntry& e : ListProcesses())
            if (e.State != 'Z' && ProcessCmdline(e.Pid).find(part) != std::string::npos) ++n;
        return n;
    }
    bool StatusShown(const std::string& part) const {
        for (const std::string& s : Statuses)
            if (s.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> Statuses;
};

TEST(DebugAdapterWaits, AreGenerousByDefault) {
    TPtvsdPythonDebugger d;
    EXPECT_EQ(d.ConnectRetryMs, 30000);
    EXPECT_EQ(d.InitializeTimeoutMs, 30000);
    EXPECT_EQ(d.InitializedWaitMs, 30000);
    EXPECT_EQ(d.AdapterName(), "debugpy");
}

// Stopped at a breakpoint or while it runs: Stop leaves neither the script's python nor the
// program the script started.
TEST_F(DebugpyControlTest, StopEndsTheScriptAndWhatItStarted) {
    ASSERT_TRUE(PythonHasDebugAdapter(RealPython())) << "python3 cannot import debugpy (python3-debugpy)";
    for (const bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        const std::string marker = paused ? "61721" : "61722";
        const std::string script = Write(paused ? "spawner_paused.py" : "spawner_running.py",
                                         "import subprocess, time\n"
                                         "child = subprocess.Popen(['/bin/sleep', '" + marker + "'])\n"
                                         "print('started', flush=True)\n"
                                         "n = 0\n"
                                         "while True:\n"
                                         "    n += 1\n"
                                         "    time.sleep(0.05)\n");
        DebugCommands();
        if (paused) Breakpoint(Dap, script, 6);
        ASSERT_TRUE(Debug(Dap, script, PtvsdCommandId)) << OutputText();
        if (paused) ASSERT_TRUE(PumpSession(Dap, [&] { return PausedAt(Dap, 6); })) << OutputText();
        else ASSERT_TRUE(PumpSession(Dap, [&] { return OutputHas("started"); })) << OutputText();
        ASSERT_TRUE(PumpUntil([&] { return ProcessesWith(marker) > 0; }, 10000));
        ASSERT_GT(ProcessesWith(script), 0);
        EXPECT_TRUE(Dap->Stop(0));
        ASSERT_TRUE(PumpSession(Dap, [&] { return Ended(Dap); })) << OutputText();
        EXPECT_TRUE(PumpUntil([&] { return ProcessesWith(script) == 0; }, 10000)) << "the script's python is left";
        EXPECT_TRUE(PumpUntil([&] { return ProcessesWith(marker) == 0; }, 10000)) << "the script's child is left";
        EXPECT_TRUE(OutputHas("--- script terminated ---")) << OutputText();
        if (paused) Breakpoint(Dap, script, 6);  // off again for the next case
    }
}

// A value set in a function's frame and at module level is the one the script prints.
TEST_F(DebugpyControlTest, AValueSetWhileStoppedIsUsedByTheScript) {
    ASSERT_TRUE(PythonHasDebugAdapter(RealPython())) << "python3 cannot import debugpy (python3-debugpy)";
    const std::string script = Write("values.py",
                                     "def f():\n"                 // 1
                                     "    x = 1\n"                // 2
                                     "    d = {'k': 1}\n"         // 3
                                     "    print('x is', x, d['k'])\n"  // 4
                                     "f()\n"                      // 5
                                     "z = 5\n"                    // 6
                                     "print('z is', z)\n");       // 7
    DebugCommands();
    Breakpoint(Dap, script, 4);
    Breakpoint(Dap, script, 7);
    ASSERT_TRUE(Debug(Dap, script, PtvsdCommandId)) << OutputText();
    ASSERT_TRUE(PumpSession(Dap, [&] { return PausedAt(Dap, 4); })) << OutputText();
    EXPECT_TRUE(ValueSet(*Dap, "x", "42"));
    EXPECT_TRUE(ValueSet(*Dap, "d['k']", "'seven'"));
    TDebugPropertyInfo x;
    ASSERT_TRUE(EvaluatedValue(*Dap, "x", x));
    EXPECT_EQ(x.Value, "42");
    Dap->Continue(false);
    ASSERT_TRUE(PumpSession(Dap, [&] { return PausedAt(Dap, 7); })) << OutputText();
    EXPECT_TRUE(ValueSet(*Dap, "z", "-3"));
    Dap->Continue(false);
    ASSERT_TRUE(PumpSession(Dap, [&] { return Ended(Dap); })) << OutputText();
    EXPECT_TRUE(OutputHas("x is 42 seven")) << OutputText();
    EXPECT_TRUE(OutputHas("z is -3")) << OutputText();
}

// An interpreter whose adapter listens and never answers, one whose adapter ends at once, and one
// whose adapter never listens: the session waits (shown in the status bar), then names the adapter
// and what it did not do.
TEST_F(DebugpyControlTest, AnAdapterThatNeverAnswersIsNamed) {
    const std::string silent = Write("silent_adapter.py",
                                     "import socket, sys, time\n"
                                     "port = int(sys.argv[sys.argv.index('--port') + 1])\n"
                                     "s = socket.socket()\n"
                                     "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
                                     "s.bind(('127.0.0.1', port))\n"
                                     "s.listen(1)\n"
                                     "c, _ = s.accept()\n"
                                     "time.sleep(60)\n");
    struct Case {
        const char* Name;
        const char* Adapter;  // what "-m debugpy.adapter ..." runs
        const char* Said;
    } cases[] = {
        {"silent", "exec python3 '%s' \"$@\"", "The debug adapter debugpy did not answer \"initialize\" within 2 s"},
        {"ends", "exit 1", "The debug adapter debugpy ended before it answered"},
        {"deaf", "exec /bin/sleep 60", "The debug adapter debugpy did not listen at 127.0.0.1:"},
    };
    const std::string script = Write("two.py", TwoArgScript);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string run = c.Adapter;
        if (const size_t at = run.find("%s"); at != std::string::npos) run.replace(at, 2, silent);
        const std::string fake = User.Bin + "/fakepy_" + c.Name;
        TIsolatedUser::WriteFile(fake, "#!/bin/sh\n[ \"$1\" = -c ] && exit 0\n" + run + "\n", 0755);
        DebugCommands(fake);
        Dap->ConnectRetryMs = Dap->InitializeTimeoutMs = Dap->InitializedWaitMs = 2000;
        Statuses.clear();
        EXPECT_FALSE(Debug(Dap, script, PtvsdCommandId));
        EXPECT_TRUE(OutputHas(c.Said)) << OutputText();
        EXPECT_FALSE(OutputHas("Cannot connect")) << OutputText();
        EXPECT_TRUE(StatusShown("Waiting for the debug adapter debugpy to start (up to 2 s)..."))
            << ::testing::PrintToString(Statuses);
        ASSERT_FALSE(Statuses.empty());
        EXPECT_EQ(Statuses.back(), "");
        EXPECT_FALSE(Dap->Running.load());
        // The adapter is told to end; on a busy machine it may take a moment to go.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (ProcessesWith(silent) > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(ProcessesWith(silent), 0) << "the adapter is ended";
    }
}

}  // namespace
}  // namespace orvik::test
