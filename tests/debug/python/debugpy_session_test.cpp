// Debugging a script end to end with the real python3 and debugpy: breakpoint, call stack, scopes,
// locals, evaluation, steps, output and the session's end; arguments; a missing adapter.
#include <gtest/gtest.h>

#include "tests/debug/python/python_session_fixture.h"
#include "tests/debug/framework/protocol_answers.h"

namespace orvik::test {
namespace {

// Runs small Python scripts under debugpy and checks what the debugger reports from start to end.
// A test writes its script, calls DebugCommands, sets breakpoints and starts the session with
// Debug; after that it pumps until a condition holds, because pauses, steps and the end arrive
// while the session is pumped and not inside the call that asks for them. Output and Messages
// collect what a user would have seen, and the checks read them afterwards.
class DebugpySessionTest : public PythonSessionFixture {
protected:
    // A member and not a local of the test: the hook that counts here captures this, so a call
    // that comes after the test body has returned still finds a live counter.
    int ResetMainFileInfoCalls = 0;
    void SetUp() override {
        PythonSessionFixture::SetUp();
        // A fatal failure in SetUp keeps gtest from running the test body, so a machine without
        // the adapter gives this one message instead of a series of timeouts.
        ASSERT_TRUE(PythonHasDebugAdapter(RealPython()))
            << RealPython() << " cannot import debugpy (Debian package python3-debugpy)";
    }
};

TEST_F(DebugpySessionTest, BreakpointStackValuesStepsAndEnd) {
    const std::string script = Write("two.py", TwoArgScript);
    DebugCommands();
    Breakpoint(Dap, script, 3);
    ASSERT_TRUE(Debug(Dap, script, PtvsdCommandId, "one two")) << OutputText();
    // Read while the session is alive, for the check after its end that this process is gone.
    // Without a launcher the id is 0 and the next assertion stops the test.
    const pid_t adapter = Dap->Launcher ? Dap->Launcher->ProcessId : 0;
    ASSERT_GT(adapter, 0);
    ASSERT_TRUE(PumpSession(Dap, [&] { return PausedAt(Dap, 3); })) << OutputText();
    EXPECT_EQ(Dap->Location->FileName, script);
    // Frames run from the innermost outwards: f is where the script stopped, the module is its
    // caller.
    ASSERT_EQ(Dap->Location->Frames.size(), 2u);
    EXPECT_EQ(Dap->Location->Frames[0].Name, "f");
    EXPECT_EQ(Dap->Location->Frames[1].Name, "<module>");

    TDebugPropertyInfoArray scopes;
    // An empty reference asks for the scopes of the stop; a scope's own Ref, passed back the same
    // way, lists the names in it.
    ASSERT_TRUE(ListedValues(*Dap, "", "", scopes));
    ASSERT_EQ(scopes.size(), 2u);
    EXPECT_EQ(scopes[0].Name, "Locals");
    EXPECT_EQ(scopes[1].Name, "Globals");
    EXPECT_EQ(scopes[0].Kind, 4);
    TDebugPropertyInfoArray locals;
    ASSERT_TRUE(ListedValues(*Dap, scopes[0].Ref, "", locals));
    // Keyed by name so that the adapter's order does not matter. A missing name reads as an empty
    // string and fails the comparison.
    std::map<std::string, std::string> values;
    for (const TDebugPropertyInfo& p : locals) values[p.Name] = p.Value;
    EXPECT_EQ(values["a"], "10");
    EXPECT_EQ(values["b"], "2");

    TDebugPropertyInfo sum;
    ASSERT_TRUE(EvaluatedValue(*Dap, "a + b", sum));
    EXPECT_EQ(sum.Value, "12");
    EXPECT_EQ(sum.TypeName, "int");

    Dap->StepOver();
    ASSERT_TRUE(PumpSession(Dap, [&] { return PausedAt(Dap, 4); })) << OutputText();
    Dap->StepOut();
    // Stepping out of f ends on the line that called it, so the top frame is the module's again.
    ASSERT_TRUE(PumpSession(Dap, [&] { return Dap->Paused.load() && Dap->Location->Line == 7; })) << OutputText();
    ASSERT_FALSE(Dap->Location->Frames.empty());
    EXPECT_EQ(Dap->Location->Frames[0].Name, "<module>");

    Dap->Continue(false);
    ASSERT_TRUE(PumpSession(Dap, [&] { return Ended(Dap); })) << OutputText();
    // The value computed from a = 10 and b = 2 is 12 and the script prints its double, 24. The
    // argument string "one two" has to arrive as two separate arguments.
    EXPECT_TRUE(OutputHas("result 24 ['one', 'two']")) << OutputText();
    EXPECT_TRUE(OutputHas("--- script completed ---")) << OutputText();
    EXPECT_EQ(Dap->State.load(), TDebuggerState::Stopped);
    // The adapter may outlive the session's end by a moment, so its exit is polled for up to 5 s.
    EXPECT_TRUE(PumpUntil([&] { return !ProcessAlive(adapter); }, 5000)) << "the adapter process is left";
}

TEST_F(DebugpySessionTest, AnInterpreterWithoutTheAdapterIsReportedAndCheckedAgain) {
    // a python3 that cannot import the adapter (a module of that name that fails)
    const std::string fake = User.Bin + "/fakepy";
    // The fake interpreter appends its arguments to a log, one line for each run, and fails. The
    // log then tells exactly how often it was started and what for.
    TIsolatedUser::WriteFile(fake, "#!/bin/sh\necho \"$@\" >> '" + Dir + "/fakepy.log'\nexit 1\n", 0755);
    const std::string script = Write("two.py", TwoArgScript);
    DebugCommands(fake);
    ResetMainFileInfoCalls = 0;
    DebugHooks().ResetMainFileInfo = [this] { ++ResetMainFileInfoCalls; };
    EXPECT_FALSE(Debug(Dap, script, PtvsdCommandId));
    PumpFor(50);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0],
              "\"debugpy\" is not installed. Install the Debian package python3-debugpy (apt install python3-debugpy).");
    EXPECT_EQ(ResetMainFileInfoCalls, 1);
    std::string log = TIsolatedUser::ReadFile(Dir + "/fakepy.log");
    EXPECT_EQ(log, "-c import debugpy.adapter\n") << "only the check ran: no pip, no script";
    // the next Debug checks again
    EXPECT_FALSE(Debug(Dap, script, PtvsdCommandId));
    log = TIsolatedUser::ReadFile(Dir + "/fakepy.log");
    // A second line in the log: the failed check is not remembered, so a package installed in the
    // meantime would be noticed without a restart.
    EXPECT_EQ(log, "-c import debugpy.adapter\n-c import debugpy.adapter\n");

    // no interpreter at all: the download offer
    Messages.clear();
    // This path does not exist, which is a different case from an interpreter that runs and fails
    // the import, and it has its own message.
    DebugCommands(Dir + "/no-such-python");
    EXPECT_FALSE(Debug(Dap, script, PtvsdCommandId));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("\"Python\" is not installed"), std::string::npos) << Messages[0];
    EXPECT_NE(Messages[0].find("python3"), std::string::npos) << Messages[0];
}

}  // namespace
}  // namespace orvik::test

namespace orvik::test {
namespace {

TEST_F(DebugpySessionTest, PauseStopsARunningScriptAndOutputIsTheScriptsOwn) {
    // The loop lasts about 30 s (600 times 0.05 s): long enough to be paused in the middle, yet it
    // ends by itself.
    const std::string script = Write("loop.py",
                                     "import time\n"
                                     "print('started')\n"
                                     "n = 0\n"
                                     "while n < 600:\n"
                                     "    n += 1\n"
                                     "    time.sleep(0.05)\n");
    DebugCommands();
    ASSERT_TRUE(Debug(Dap, script, PtvsdCommandId));
    ASSERT_TRUE(PumpSession(Dap, [&] { return OutputHas("started"); })) << OutputText();
    EXPECT_TRUE(Dap->CanPause());
    Dap->Pause();
    // The pause can land on any line of the loop, 4 to 6, so only the lower bound is checked.
    // time.sleep has no Python frame of its own, so the file is still the script.
    ASSERT_TRUE(PumpSession(Dap, [&] { return Dap->Paused.load() && Dap->Location && Dap->Location->Line >= 4; }))
        << OutputText();
    EXPECT_EQ(Dap->Location->FileName, script);
    EXPECT_TRUE(Dap->Stop(0));
    ASSERT_TRUE(PumpSession(Dap, [&] { return Ended(Dap); })) << OutputText();
    // the command line, an empty line, the script's line and the end: nothing of the adapter's own
    for (const std::string& l : Output)
        EXPECT_TRUE(l.empty() || l == "started" || l.find("--- script") != std::string::npos ||
                    l.find("debugpy.adapter") != std::string::npos)
            << l;
}

}  // namespace
}  // namespace orvik::test
