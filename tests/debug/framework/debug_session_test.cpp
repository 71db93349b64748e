// The run's session of the scripted back-end: made when a run starts and ended when it stops, the
// stop it shows as its event carried it, and the back-end's requests through IDebugProtocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "debug/framework/debug_protocol.h"
#include "debug/framework/debug_session.h"
#include "foundation/threads/waits.h"
#include "scripted_debugger.h"

namespace orvik::test {
namespace {

class DebugSessionTest : public TFrameworkFixture {
protected:
    void SetUp() override {
        TFrameworkFixture::SetUp();
        // what a listener of the states finds: the number of the session, 0 for none
        RegisterAppEvent(DebuggerStateEvent(), AppEventProc(this, "session", [this](void*, bool&, int&) {
                             const TDebugSession* s = ActiveDebugSession();
                             SessionsSeen.push_back(s ? s->Number() : 0);
                         }));
    }
    void TearDown() override {
        for (std::thread& t : Threads) t.join();
        TFrameworkFixture::TearDown();
    }
    // A debug run that stops at its first line.
    TDebugSession* DebugToTheFirstStop(const std::string& file) {
        if (!Debug(file, true)) return nullptr;
        Debugger->DoPaused(file, 2, 0, false);
        // the stop's event delivered: the session has its place
        Pump(2000, [] { return ActiveDebugSession() && ActiveDebugSession()->Location().Line == 2; });
        return ActiveDebugSession();
    }
    // The scripted back-end's evaluations: Values answer at once or, with Later, from a thread of
    // its own that hands the answer to the main thread (as a back-end's socket reader does).
    void AnswerEvaluations() {
        Debugger->Evaluator = [this](const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request) {
            Evaluated.push_back(expr);
            if (const size_t eq = expr.find('='); eq != std::string::npos) {
                Values[expr.substr(0, eq)] = expr.substr(eq + 1);
                info.Value = expr.substr(eq + 1);
                return true;
            }
            const auto it = Values.find(expr);
            if (it == Values.end()) return false;
            TDebugPropertyInfo found;
            found.Name = expr;
            found.Value = it->second;
            if (!Later || !request) {
                info = found;
                return true;
            }
            request->Pending = true;
            TDebugAsyncRequest answer = *request;
            Threads.emplace_back([answer, found] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                QueueDebugCall([answer, found] { answer.Callback(answer.Tag, {found}); });
            });
            return true;
        };
    }

    std::vector<int> SessionsSeen;
    std::vector<int> LinesSeen;
    std::map<std::string, std::string> Values;
    std::vector<std::string> Evaluated;
    std::vector<std::thread> Threads;
    bool Later = false;
};

TEST_F(DebugSessionTest, ARunMakesASessionAtItsStartAndEndsItAtItsEnd) {
    EXPECT_EQ(ActiveDebugSession(), nullptr) << "no run, no session";
    const std::string file = Script("a.js");
    ASSERT_TRUE(Debug(file));
    TDebugSession* first = ActiveDebugSession();
    ASSERT_TRUE(first);
    EXPECT_EQ(Manager().Session(), first);
    EXPECT_EQ(first->Debugger(), Debugger);
    EXPECT_EQ(first->EngineName(), "scripted");
    EXPECT_TRUE(first->Running());
    EXPECT_FALSE(first->Paused());
    EXPECT_FALSE(first->Captured());
    EXPECT_EQ(first->State(), TDebuggerState::Connected);
    const std::vector<std::string> files = first->DebuggedFiles();
    EXPECT_NE(std::find(files.begin(), files.end(), file), files.end()) << "the main file is debugged";
    // every state of the run, from Starting on, finds its session
    const int number = first->Number();
    EXPECT_EQ(SessionsSeen, std::vector<int>(5, number));

    // a run of another back-end while this one goes on is a side run: the session stays
    TScriptedDebugger* other = Register("other");
    Add(true, 11, 3001, "Other run", other);
    ASSERT_TRUE(other->Run(Script("b.js"), false, true, "", 3001, true, "", true, true, ""));
    EXPECT_EQ(ActiveDebugSession(), first);
    other->Stop(0);
    EXPECT_EQ(ActiveDebugSession(), first);

    SessionsSeen.clear();
    ASSERT_TRUE(Debugger->Stop(0));
    EXPECT_EQ(ActiveDebugSession(), nullptr);
    EXPECT_EQ(Manager().Session(), nullptr);
    // Stopping still has it; the listeners of Stopped find it ended
    EXPECT_EQ(SessionsSeen, (std::vector<int>{number, 0}));

    // the next run has a session of its own; a program that ends by itself ends it
    Debugger->SleepFor = "0.1";
    ASSERT_TRUE(Debug(file));
    ASSERT_TRUE(ActiveDebugSession());
    EXPECT_EQ(ActiveDebugSession()->Number(), number + 1);
    EXPECT_TRUE(Pump(5000, [] { return ActiveDebugSession() == nullptr; }));
    EXPECT_FALSE(Debugger->Running);
}

TEST_F(DebugSessionTest, AStartThatFailsEndsItsSession) {
    Debugger->ConnectOk = false;
    EXPECT_FALSE(Debug(Script("a.js")));
    EXPECT_EQ(ActiveDebugSession(), nullptr);
    ASSERT_FALSE(SessionsSeen.empty());
    EXPECT_NE(SessionsSeen.front(), 0) << "the start had a session";
    EXPECT_EQ(SessionsSeen.back(), 0) << "ended with the run";

    // a captured run without debugging: a session that is not running but captures the output
    Debugger->ConnectOk = true;
    ASSERT_TRUE(Debugger->Run(Script("b.js"), false, true, "", 2001, true, "", true, true, ""));
    const TDebugSession* run = ActiveDebugSession();
    ASSERT_TRUE(run);
    EXPECT_FALSE(run->Running());
    EXPECT_TRUE(run->Captured());
    Debugger->Stop(0);
    EXPECT_EQ(ActiveDebugSession(), nullptr);
}

// The session keeps the stop its event carried, whatever the back-end's fields say later; the
// windows hear the event after the session did.
TEST_F(DebugSessionTest, TheSessionShowsTheStopOfItsEventWhenTheBackEndMovesOn) {
    const std::string file = Script("a.js", "one();\ntwo();\nthree();\n");
    SubscribeDebugEvents(this, "windows", [this](const TDebugEventData& data, int&) {
        const TDebugSession* s = ActiveDebugSession();
        if (data.Code == dePaused) LinesSeen.push_back(s && s->Paused() ? s->Location().Line : -1);
    });
    ASSERT_TRUE(Debug(file, true));
    Debugger->DoPaused(file, 2, 0, false);
    // the back-end moves on before the event is delivered, and again after
    Debugger->Location->Line = 3;
    ASSERT_TRUE(Pump(2000, [this] { return !LinesSeen.empty(); }));
    Debugger->Location->Line = 7;
    Debugger->StepMode = smStepInto;
    TDebugSession* s = ActiveDebugSession();
    EXPECT_EQ(s->Location().FileName, file);
    EXPECT_EQ(s->Location().Line, 2);
    EXPECT_EQ(s->StepMode(), smStepOver) << "the step mode of the stop";
    EXPECT_EQ(LinesSeen, std::vector<int>{2}) << "a window hears the stop after the session took it";

    Calls.clear();
    s->StepOver();
    EXPECT_EQ(Calls, std::vector<std::string>{"DoStepOver"});
    EXPECT_FALSE(s->Paused());
    EXPECT_EQ(s->Location().Line, 0) << "no stop shown while running";
}

TEST_F(DebugSessionTest, AScriptedBackEndCompletesItsRequestsOnTheMainThread) {
    AnswerEvaluations();
    Values["n"] = "3";
    TDebugPropertyInfo member;
    member.Name = "a";
    member.Value = "1";
    Debugger->Properties = {member};
    const std::string file = Script("a.js", "one();\ntwo();\nthree();\n");
    TDebugSession* s = DebugToTheFirstStop(file);
    ASSERT_TRUE(s && s->Paused());
    IDebugProtocol& protocol = s->Protocol();
    std::vector<std::string> done;
    bool offMain = false;
    const auto note = [&](const std::string& what) {
        offMain = offMain || !IsMainThread();
        done.push_back(what);
    };

    // answered at once: during the call
    protocol.EvaluateAsync("n", [&](bool ok, const TDebugPropertyInfo& info) { note("n " + info.Value); });
    protocol.GetPropertiesAsync("o1", "", [&](bool ok, const TDebugPropertyInfoArray& vars) {
        note("members " + std::to_string(vars.size()));
    });
    protocol.SetValueAsync("n", "5", [&](bool ok, const std::string& text) { note((ok ? "set " : "not set ") + text); });
    protocol.EvaluateAsync("nothing", [&](bool ok, const TDebugPropertyInfo&) { note(ok ? "?" : "no answer"); });
    EXPECT_EQ(done, (std::vector<std::string>{"n 3", "members 1", "set 5", "no answer"}));

    // answered later, from the back-end's own thread: on the main thread, after the call
    done.clear();
    Later = true;
    protocol.EvaluateAsync("n", [&](bool ok, const TDebugPropertyInfo& info) { note(ok ? "later " + info.Value : "?"); });
    EXPECT_TRUE(done.empty()) << "not inside the call";
    EXPECT_TRUE(Pump(2000, [&] { return !done.empty(); }));
    EXPECT_EQ(done, std::vector<std::string>{"later 5"});
    Later = false;

    // the requests that go without an answer complete once sent
    done.clear();
    Calls.clear();
    protocol.SetBreakpointAsync(file, 3, 0, true, [&](bool ok) { note(ok ? "breakpoint" : "?"); });
    protocol.StepAsync(TDebugStep::Out, [&] { note("stepped"); });
    protocol.ResumeAsync(false, [&] { note("resumed"); });
    protocol.PauseAsync([&] { note("pausing"); });
    protocol.EvaluateAsync("n", [&](bool ok, const TDebugPropertyInfo&) { note(ok ? "?" : "not paused"); });
    EXPECT_EQ(done, (std::vector<std::string>{"breakpoint", "stepped", "resumed", "pausing", "not paused"}));
    EXPECT_EQ(Calls, (std::vector<std::string>{"DoSetBreakpoint " + file + ":3:0 on", "DoStepOut", "DoResume",
                                               "DoPause"}));
    EXPECT_FALSE(offMain);
}

// A back-end that lists part of the variables during the call and the rest later (the scopes it
// knows, then the members of one it had to ask for) answers once, with both parts in that order.
TEST_F(DebugSessionTest, AListingPartlyAtOnceAndPartlyLaterIsAnsweredOnceAndWhole) {
    const auto var = [](const std::string& name) {
        TDebugPropertyInfo v;
        v.Name = name;
        return v;
    };
    Debugger->Properties = {var("global"), var("this")};
    Debugger->LaterProperties = {var("a"), var("b")};
    TDebugSession* s = DebugToTheFirstStop(Script("a.js", "one();\ntwo();\n"));
    ASSERT_TRUE(s && s->Paused());
    std::vector<std::vector<std::string>> answers;
    s->Protocol().GetPropertiesAsync("", "", [&](bool ok, const TDebugPropertyInfoArray& vars) {
        std::vector<std::string> names;
        for (const TDebugPropertyInfo& v : vars) names.push_back(v.Name);
        if (ok) answers.push_back(names);
    });
    EXPECT_TRUE(answers.empty()) << "the later part is still to come";
    ASSERT_TRUE(Pump(2000, [&] { return !answers.empty(); }));
    Pump(100, [] { return false; });
    EXPECT_EQ(answers, (std::vector<std::vector<std::string>>{{"global", "this", "a", "b"}}));
}

}  // namespace
}  // namespace orvik::test
