// Stops in the real firefox-esr, one session on the fixture page: a breakpoint in code that runs
// while the page loads, the call stack and its values, evaluation, an object's members, stepping,
// a timer's function, removing a breakpoint, pausing, an exception, and the end of the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/debug/firefox/firefox_real.h"
#include "tests/debug/framework/protocol_answers.h"

namespace orvik::test {
namespace {

class FirefoxStopsTest : public RealFirefoxFixture {
protected:
    void SetUp() override {
        RealFirefoxFixture::SetUp();
        const std::string fixtures = std::string(ORVIK_SOURCE_DIR) + "/tests/fixtures/debug/firefox/";
        std::filesystem::create_directories(Dir + "/site");
        for (const char* f : {"index.html", "app.js", "sources.html", "sources.js"})
            std::filesystem::copy_file(fixtures + f, Dir + "/site/" + f);
        PagePath = Dir + "/site/index.html";
        Script = Dir + "/site/app.js";
        SourcesPage = Dir + "/site/sources.html";
        SourcesScript = Dir + "/site/sources.js";
    }
    bool StopAt(int line, int event = dePaused, int timeoutMs = 30000) {
        if (!WaitEvent(event, CountOf(event) + 1, timeoutMs)) return false;
        return FF->Location->FileName == Script && FF->Location->Line == line;
    }
    std::string Where() const {
        return FF->Location->FileName + ":" + std::to_string(FF->Location->Line) + "\n" + OutputText();
    }
    // The value's text, the main thread turning until its answer came.
    std::string Value(const std::string& expr) { return EvaluatedText(*FF, expr); }
    std::vector<std::string> Locals() const {
        std::vector<std::string> vars;
        if (!FF->Location->Frames.empty())
            for (const auto& p : FF->Location->Frames[0].Properties) vars.push_back(p.Name + "=" + p.Value);
        return vars;
    }
    bool Has(const std::vector<std::string>& vars, const std::string& v) const {
        return std::find(vars.begin(), vars.end(), v) != vars.end();
    }
    std::string PagePath, Script, SourcesPage, SourcesScript;
};

TEST_F(FirefoxStopsTest, OneSessionOnTheFixturePage) {
    FF->ToggleBreakpoint(Script, 2, 2);
    ASSERT_TRUE(Run(PagePath)) << OutputText();
    Events.clear();

    // the load-time breakpoint, in the script
    ASSERT_TRUE(StopAt(2)) << Where();
    ASSERT_FALSE(FF->Location->Frames.empty());
    EXPECT_EQ(FF->Location->Frames[0].Name, "add");
    std::vector<std::string> vars;
    for (const auto& p : FF->Location->Frames[0].Properties) vars.push_back(p.Name + "=" + p.Value);
    EXPECT_NE(std::find(vars.begin(), vars.end(), "a=1"), vars.end()) << ::testing::PrintToString(vars);
    EXPECT_NE(std::find(vars.begin(), vars.end(), "b=2"), vars.end()) << ::testing::PrintToString(vars);
    EXPECT_EQ(Value("a + b"), "3");
    EXPECT_EQ(Value("a + \"q\\\\\""), "1q\\");

    // step over: the next line, where the object is made; then it holds its members
    FF->StepOver();
    ASSERT_TRUE(StopAt(3)) << Where();
    FF->StepOver();
    ASSERT_TRUE(StopAt(4)) << Where();
    TDebugPropertyInfoArray members;
    ASSERT_TRUE(ListedValues(*FF, "", "obj", members));
    std::vector<std::string> names;
    for (const auto& p : members) names.push_back(p.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"name", "size", "__proto__"}));

    // step out: in the caller, and the session goes on
    // (Firefox stops after the call's statement is done: on the line after it)
    FF->StepOut();
    ASSERT_TRUE(WaitEvent(dePaused, CountOf(dePaused) + 1, 30000)) << Where();
    EXPECT_EQ(FF->Location->FileName, Script);
    EXPECT_TRUE(FF->Location->Line == 21 || FF->Location->Line == 22) << Where();
    ASSERT_FALSE(FF->Location->Frames.empty());
    EXPECT_EQ(FF->Location->Frames[0].Name, "global");
    EXPECT_TRUE(FF->Running);

    // continue: the timer's function
    FF->ToggleBreakpoint(Script, 7, 2);
    FF->Continue(false);
    ASSERT_TRUE(StopAt(7)) << Where();
    EXPECT_EQ(FF->Location->Frames[0].Name, "tick");

    // without its breakpoint the page runs on
    FF->ToggleBreakpoint(Script, 7, 2);
    FF->ToggleBreakpoint(Script, 2, 2);
    const int stops = CountOf(dePaused);
    FF->Continue(false);
    PumpFor(2500);
    EXPECT_EQ(CountOf(dePaused), stops) << Where();
    EXPECT_FALSE(FF->Paused.load());

    // pause
    FF->Pause();
    ASSERT_TRUE(StopAt(15)) << Where();
    EXPECT_EQ(FF->Location->Frames[0].Name, "beat");

    // pausing on exceptions: the throwing line
    EXPECT_EQ(Value("window.failNow = true"), "true");
    FF->Options.Exclude(TDebuggerOption::IgnoreExceptions);
    FF->Continue(false);
    ASSERT_TRUE(StopAt(11, dePausedOnException)) << Where();

    // the end of the session leaves the browser running, the page not paused
    FF->Stop(0);
    EXPECT_EQ(FF->State.load(), TDebuggerState::Stopped);
    ASSERT_TRUE(FF->Browser && FF->Browser->IsActive());
    FF->Options.Include(TDebuggerOption::IgnoreExceptions);
    ASSERT_TRUE(Run(PagePath)) << OutputText();
    EXPECT_TRUE(PumpUntil([&] { return FF->LinkFlags.Has(TFFLinkFlag::PageLoaded); }, 30000));
}


// A page that makes new sources all the time (long "newSource" packets, read in pieces): a breakpoint is set,
// hit and evaluated while they arrive, ten times, and no request fails.
TEST_F(FirefoxStopsTest, BreakpointsAndEvaluationWhileLongPacketsArrive) {
    ASSERT_TRUE(Run(SourcesPage)) << OutputText();
    EXPECT_TRUE(PumpUntil([&] { return FF->LinkFlags.Has(TFFLinkFlag::PageLoaded); }, 30000));
    PumpFor(500);
    const int failedBefore = FF->RequestTimeouts;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        Events.clear();
        FF->ToggleBreakpoint(SourcesScript, 2, 2);
        ASSERT_TRUE(WaitEvent(dePaused, 1, 30000)) << OutputText();
        ASSERT_EQ(FF->Location->FileName, SourcesScript);
        ASSERT_EQ(FF->Location->Line, 2);
        const std::vector<std::string> vars = Locals();
        EXPECT_TRUE(Has(vars, "a=1") && Has(vars, "b=2")) << ::testing::PrintToString(vars);
        EXPECT_EQ(Value("a + b"), "3");
        EXPECT_EQ(Value("typeof made"), "number");
        TDebugPropertyInfoArray members;
        EXPECT_TRUE(ListedValues(*FF, "", "window.location", members));
        EXPECT_FALSE(members.empty());
        FF->ToggleBreakpoint(SourcesScript, 2, 2);
        FF->Continue(false);
        PumpFor(400);
    }
    EXPECT_EQ(FF->RequestTimeouts, failedBefore) << "requests failed";
}

// The first stop of a new browser fills Local Variables, and Refresh stops at the breakpoint again.
TEST_F(FirefoxStopsTest, TheFirstStopHasItsLocalsAndRefreshStopsAgain) {
    // what Local Variables reads at the moment it hears of each stop
    std::vector<std::vector<std::string>> heard;
    SubscribeDebugEvents(this, "locals", [&](const TDebugEventData& data, int&) {
        if (data.Code != dePaused) return;
        TDebugPropertyInfoArray now;
        FF->GetVariables("", now, false, nullptr);
        std::vector<std::string> names;
        for (const auto& p : now) names.push_back(p.Name + "=" + p.Value);
        heard.push_back(names);
    });
    FF->ToggleBreakpoint(Script, 2, 2);
    ASSERT_TRUE(Run(PagePath)) << OutputText();
    ASSERT_TRUE(StopAt(2)) << Where();
    TDebugPropertyInfoArray locals;
    FF->GetVariables("", locals, false, nullptr);
    std::vector<std::string> vars;
    for (const auto& p : locals) vars.push_back(p.Name + "=" + p.Value);
    EXPECT_TRUE(Has(vars, "a=1") && Has(vars, "b=2")) << ::testing::PrintToString(vars);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("refresh " + std::to_string(round + 1));
        const int stops = CountOf(dePaused);
        FF->Refresh(false);
        ASSERT_TRUE(WaitEvent(dePaused, stops + 1, 30000)) << Where();
        EXPECT_EQ(FF->Location->FileName, Script);
        EXPECT_EQ(FF->Location->Line, 2) << Where();
        locals.clear();
        FF->GetVariables("", locals, false, nullptr);
        vars.clear();
        for (const auto& p : locals) vars.push_back(p.Name + "=" + p.Value);
        EXPECT_TRUE(Has(vars, "a=1") && Has(vars, "b=2")) << ::testing::PrintToString(vars);
    }
    EXPECT_EQ(FF->RequestTimeouts, 0);
    ASSERT_EQ(heard.size(), 3u);
    for (const auto& names : heard) EXPECT_TRUE(Has(names, "a=1") && Has(names, "b=2")) << ::testing::PrintToString(names);
}

}  // namespace
}  // namespace orvik::test
