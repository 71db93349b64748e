// Which reported stops are shown, and what the base asks the back-end for otherwise.
#include <gtest/gtest.h>

#include "debug/framework/debug_hooks.h"
#include "../framework/scripted_debugger.h"

namespace orvik::test {
namespace {

// Feeds reported stops to a scripted debugger and checks whether each is shown, continued, stepped
// past or ignored, and goes on to stepping, evaluation and page reloads. Calls collects what the
// back-end was asked to do and Events the numbers of the events raised; both keep growing, so they
// are cleared before each part that checks them. Start leaves a session running on Main with both
// lists empty. A shown stop is posted and its event appears only after Pump, while the resume
// event 11 is there at once.
class DoPausedTest : public TFrameworkFixture {
protected:
    void Start(bool stepFirst = false) {
        Main = Script("main.js", "a();\nb();\nc();\n");
        Other = Script("other.js", "x();\n");
        ASSERT_TRUE(Debug(Main, stepFirst));
        Calls.clear();
        Events.clear();
    }
    std::string Main, Other;
};

TEST_F(DoPausedTest, StopsAsATable) {
    Start();
    // Running at a line without an entry: continued, nothing cleared.
    Debugger->DoPaused(Main, 2, 0, false);
    EXPECT_EQ(Calls, (std::vector<std::string>{"DoResume"}));
    EXPECT_EQ(Debugger->AutoContinueCount, 1);
    EXPECT_FALSE(Debugger->Paused);
    EXPECT_EQ(Events, (std::vector<int>{11})) << "the continue resumed";
    // An exception is shown with event 13, after DoPaused returned.
    Calls.clear();
    Events.clear();
    Debugger->DoPaused(Main, 3, 0, true);
    EXPECT_TRUE(Debugger->Paused);
    EXPECT_TRUE(Events.empty()) << "posted, not sent";
    Pump();
    EXPECT_EQ(Events, (std::vector<int>{13}));
    EXPECT_EQ(Debugger->Location->Line, 3);
    // The automatic continue above had raised the count to 1; a stop that is shown sets it back.
    EXPECT_EQ(Debugger->AutoContinueCount, 0);
    // A repeat at the shown place is ignored.
    Events.clear();
    Debugger->DoPaused(Main, 3, 0, false);
    Pump();
    EXPECT_TRUE(Events.empty());
    // A file missing on disk is stepped out of.
    Debugger->Continue(false);
    Calls.clear();
    Debugger->DoPaused(User.Tmp.Path() + "/gone.js", 1, 0, false);
    EXPECT_EQ(Calls, (std::vector<std::string>{"DoStepOut"}));
    // A requested break shows the stop with event 10.
    Calls.clear();
    Events.clear();
    Debugger->Pause();
    Debugger->DoPaused(Main, 1, 0, false);
    Pump();
    EXPECT_EQ(Events, (std::vector<int>{10}));
    // Nothing while InStop or not running.
    Debugger->InStop = true;
    Debugger->Continue(false);
    Calls.clear();
    Debugger->DoPaused(Main, 2, 0, true);
    EXPECT_FALSE(Debugger->Paused);
    Debugger->InStop = false;
}

TEST_F(DoPausedTest, AStartAtTheFirstStatementSkipsToTheMainFile) {
    Start(true);
    Debugger->DoPaused(Other, 1, 0, false);
    // A stop outside the main file is left by stepping out, and the skip stays in force until Main
    // is reached.
    EXPECT_EQ(Calls, (std::vector<std::string>{"DoStepOut"}));
    EXPECT_EQ(Debugger->StepMode, smStepOver);
    EXPECT_FALSE(Debugger->Paused);
    Debugger->DoPaused(Main, 1, 0, false);
    EXPECT_TRUE(Debugger->Paused) << "the first stop in the main file shows";
    EXPECT_FALSE(Debugger->Status.Has(TDebuggerStatus::SkipToMainFile));
}

TEST_F(DoPausedTest, SteppingAndEvaluation) {
    Start();
    TDebugPropertyInfo info;
    EXPECT_FALSE(Debugger->Evaluate("a", info, nullptr)) << "nothing unless paused";
    // Stands in for the back-end: "o" is an object with a ref and members, and anything else reads
    // as "1". That is why setting "a" to "1" succeeds below and "01" fails.
    Debugger->Evaluator = [](const std::string& expr, TDebugPropertyInfo& i, TDebugAsyncRequest*) {
        i.Value = expr == "o" ? "Object" : "1";
        i.HasChildren = expr == "o";
        i.Ref = expr == "o" ? "ref" : "";
        return true;
    };
    // y has an empty value, so the hint leaves it out and lists only x and z under the object's
    // own text.
    Debugger->Properties = {{"x", "", "1"}, {"y", "", ""}, {"z", "", "3"}};
    Debugger->Pause();
    Debugger->DoPaused(Main, 2, 0, false);
    ASSERT_TRUE(Debugger->Paused);
    std::string text;
    Debugger->EvaluateHint("o", text);
    EXPECT_EQ(text, "Object\nx = 1\nz = 3");
    EXPECT_TRUE(Debugger->Evaluate("a", info, nullptr));
    EXPECT_EQ(info.Name, "a");
    EXPECT_TRUE(Debugger->SetValue("a", "1"));
    EXPECT_FALSE(Debugger->SetValue("a", "01")) << "the re-read text must equal the value";
    Calls.clear();
    Events.clear();
    Debugger->StepOver();
    EXPECT_EQ(Calls, (std::vector<std::string>{"DoStepOver"}));
    // The starting line is remembered so that a stop reported there again can be told from a
    // finished step.
    EXPECT_EQ(Debugger->StepOverLine, 2);
    EXPECT_EQ(Events, (std::vector<int>{11}));
    EXPECT_EQ(Debugger->Location->Line, 0) << "AfterResume clears the location";
    // A step over that ends on its starting line steps over again.
    Calls.clear();
    Debugger->DoPaused(Main, 2, 0, false);
    EXPECT_EQ(Calls, (std::vector<std::string>{"DoStepOver"}));
    Debugger->Continue(true);
    EXPECT_EQ(Calls.back(), "DoStepOver") << "Continue(True) repeats the last step kind";
}

TEST_F(DoPausedTest, PageReloads) {
    struct Case {
        const char* What;
        bool Pending, Watching, Foreground, Deactivated;
        std::vector<std::string> Calls;
        // The expected state after the reload; the flags above set the state before it.
        bool PausedAfterReload, DeactivatedAfter;
    } cases[] = {
        {"our own load, not watching", true, false, false, false, {}, false, false},
        {"our own load, watching", true, true, false, true, {"Activate", "DoPause"}, true, false},
        {"a reload in the foreground", false, false, true, false, {"DoPause"}, true, false},
        {"a reload in the background", false, false, false, false, {"Deactivate"}, false, true},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // One debugger serves all rows, so the flags a former row may have left are cleared first.
        // ReloadPending needs no clearing, as each row checks that it ended unset.
        Debugger->Status.Exclude(TDebuggerStatus::PausedAfterReload);
        Debugger->Status.Exclude(TDebuggerStatus::BreakpointsDeactivated);
        if (c.Pending) Debugger->Status.Include(TDebuggerStatus::ReloadPending);
        if (c.Deactivated) Debugger->Status.Include(TDebuggerStatus::BreakpointsDeactivated);
        Debugger->Watching = c.Watching;
        // The hook reads Foreground through a reference to this row, so it is set anew in each
        // turn.
        DebugHooks().IsLaunchedProcessInForeground = [&c] { return c.Foreground; };
        // Any count other than 0 would do: it shows that the reload resets the number in each of
        // the four cases.
        Debugger->FilesChanged.store(3);
        Calls.clear();
        Debugger->OnPageReloaded();
        EXPECT_EQ(Calls, c.Calls);
        EXPECT_FALSE(Debugger->Status.Has(TDebuggerStatus::ReloadPending));
        EXPECT_EQ(Debugger->Status.Has(TDebuggerStatus::PausedAfterReload), c.PausedAfterReload);
        EXPECT_EQ(Debugger->Status.Has(TDebuggerStatus::BreakpointsDeactivated), c.DeactivatedAfter);
        EXPECT_EQ(Debugger->FilesChanged.load(), 0);
    }
}

}  // namespace
}  // namespace orvik::test
