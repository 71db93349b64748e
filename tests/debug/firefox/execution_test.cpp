// Execution on the scripted server: the resume packets, the interrupts older Firefox needs for
// breakpoint changes, breakpoints per generation, the "paused" packets, values, evaluation and a
// script's source map.
#include <gtest/gtest.h>

#include "codemodel/files/parsed_file.h"
#include "debug/framework/message_window.h"
#include "foundation/files/files.h"
#include "tests/debug/firefox/ff_fixture.h"
#include "tests/debug/framework/protocol_answers.h"
#include "tests/debug/launchers/window_answers.h"

namespace orvik::test {
namespace {

// Plays debug sessions against TFFPeer, a scripted server, and checks the packets sent, the events
// and the debugger's state. Start connects a session; SetAnswer fixes what the peer replies to one
// "to/type", Send delivers a packet unasked, and Received shows what arrived, which Types shortens
// to "to/type" while dropping text that is not JSON. Answers are handled as the main thread turns,
// so checks come after PumpUntil, PumpFor or WaitReceived. Several tests set Paused or add a frame
// by hand instead of playing a whole stop.
std::vector<std::string> Types(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const std::string& t : texts) {
        IPtr<IJsonObject> o;
        if (JsonParseObject(t, o, false) && o) out.push_back(o->ReadString("to", "") + "/" + o->ReadString("type", ""));
    }
    return out;
}

// A grip as a packet carries it: a member.
IPtr<IJSONData> Grip(const std::string& json) {
    IPtr<IJsonObject> o;
    IPtr<IJSONData> d;
    // The parser wants an object at the root, so a bare value is wrapped: 3 becomes {"v":3}. A
    // failure is only recorded, and the caller then gets a null value.
    EXPECT_TRUE(JsonParseObject("{\"v\":" + json + "}", o, false) && o->TryGetMember("v", d)) << json;
    return d;
}

// DoEvaluate's answer by callback, the main thread turning until it came: false when it was not
// sent or gave no value (Value: the answer's, else empty).
bool EvaluatedByCallback(TFFDebugger40& ff, const std::string& expr, TDebugPropertyInfo& value, int ms = 10000) {
    // Shared with the callback, which may still run after this function has given up and returned;
    // a reference to a local would then dangle.
    auto got = std::make_shared<std::pair<bool, TDebugPropertyInfoArray>>();
    TDebugAsyncRequest request;
    request.Callback = [got](void*, const TDebugPropertyInfoArray& answer) { *got = {true, answer}; };
    // Cleared first, so that a caller reusing its variable does not take an older value for this
    // answer.
    value = TDebugPropertyInfo{};
    const bool sent = ff.DoEvaluate(expr, value, &request);
    if (!sent) return false;
    // An accepted request is marked as pending, which tells the caller that the callback will
    // bring the value.
    EXPECT_TRUE(request.Pending);
    if (!PumpUntil([&] { return got->first; }, ms)) return false;
    // An empty array is an answer too: it says that there is no value.
    if (got->second.empty()) return false;
    value = got->second.front();
    return true;
}

class FirefoxExecutionTest : public FirefoxFixture {
protected:
    void SetUp() override {
        FirefoxFixture::SetUp();
        PagePath = Write("site/index.html", "<html><body><script src=\"app.js\"></script></body></html>\n");
        Script = Write("site/app.js", "function add(a, b) {\n  var s = a + b;\n  return s;\n}\nadd(1, 2);\n");
        // Fills ScriptUrl. The packets written by hand below must use exactly this text, or their
        // source would not be matched to Script.
        FF->PathsManager->MapFileToUrl(Script, ScriptUrl);
    }
    // The version and the peer's number have to fit together: 74 goes with "74.0", and 0 with
    // "153.0". False is returned when the session does not start or when the second "navigateTo"
    // does not arrive.
    bool Start(TFFPeer& peer, const std::string& version) {
        Command(FakeFirefox(version), "", peer.Port());
        if (!Run(PagePath)) return false;
        // the load after the breakpoints has reached the peer
        return peer.WaitReceived("navigateTo", 2);
    }
    // The thread names the script's source actor.
    void NewSource(TFFPeer& peer, const std::string& actor, const std::string& thread = "thread1",
                   const std::string& extra = "") {
        // extra is placed right after the address's closing quote, so it must begin with a comma,
        // as in ,"sourceMapURL":"maps/none.map".
        peer.Send(R"({"from":")" + thread + R"(","type":"newSource","source":{"actor":")" + actor + R"(","url":")" +
                  ScriptUrl + "\"" + extra + "}}");
        // Returns once the script's record carries the actor, so a test can use the source in its
        // next step. A failed assertion leaves only this helper; the test itself goes on.
        ASSERT_TRUE(PumpUntil(
            [&] {
                TDebugFileRec rec;
                return FF->GetDebugFileRecByName(Script, rec, false) && rec.RemoteName == actor;
            },
            3000));
    }
    // Gives the id of the first breakpoint recorded on the line. The text is empty both when there
    // is no such breakpoint and when its answer has not come yet, so callers poll until it is
    // filled.
    std::string RemoteIdOf(int line) {
        TDebugFileRec rec;
        FF->GetDebugFileRecByName(Script, rec, false);
        for (const auto& e : rec.Lines)
            if (e.Line == line) return e.RemoteId;
        return "";
    }
    // What the peer got after Action, as "to/type".
    std::vector<std::string> After(TFFPeer& peer, const std::function<void()>& action, int settleMs = 150) {
        // Packets of earlier steps are dropped, so the result belongs to action alone. Whatever is
        // sent later than settleMs is missed; a slow step needs a longer time.
        peer.ClearReceived();
        action();
        PumpFor(settleMs);
        return Types(peer.Received());
    }
    std::string PagePath, Script, ScriptUrl;
};

TEST_F(FirefoxExecutionTest, ResumePackets) {
    TFFPeer peer(74);
    ASSERT_TRUE(Start(peer, "74.0")) << OutputText();
    // Want is the packet's full text, so the order of its members counts. A step differs from a
    // plain resume by its "resumeLimit". Where exceptions are to be ignored, "pauseOnExceptions"
    // is left out and not sent as false.
    struct Case {
        const char* Name;
        bool PauseOnExceptions;
        std::function<void()> Action;
        std::string Want;
    } cases[] = {
        {"continue", true, [&] { FF->DoResume(false); },
         R"({"to":"thread1","type":"resume","pauseOnExceptions":true,"options":{}})"},
        {"step into", false, [&] { FF->DoStepInto(); },
         R"({"to":"thread1","type":"resume","resumeLimit":{"type":"step"},"options":{}})"},
        {"step over", false, [&] { FF->DoStepOver(); },
         R"({"to":"thread1","type":"resume","resumeLimit":{"type":"next"},"options":{}})"},
        {"step out", false, [&] { FF->DoStepOut(); },
         R"({"to":"thread1","type":"resume","resumeLimit":{"type":"finish"},"options":{}})"},
        {"step out, exceptions on", true, [&] { FF->DoStepOut(); },
         R"({"to":"thread1","type":"resume","resumeLimit":{"type":"finish"},"pauseOnExceptions":true,"options":{}})"},
        {"continue, exceptions off", false, [&] { FF->DoResume(false); },
         R"({"to":"thread1","type":"resume","options":{}})"},
        {"pause", false, [&] { FF->DoPause(); }, R"({"to":"thread1","type":"interrupt","when":"onNext","options":{}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The option is the reverse of the case's flag: pausing on exceptions means that
        // IgnoreExceptions is absent.
        if (c.PauseOnExceptions) FF->Options.Exclude(TDebuggerOption::IgnoreExceptions);
        else FF->Options.Include(TDebuggerOption::IgnoreExceptions);
        peer.ClearReceived();
        c.Action();
        PumpFor(100);
        // Asserted and not just expected, because the next line reads the first packet.
        ASSERT_EQ(peer.Received().size(), 1u);
        EXPECT_EQ(peer.Received()[0], c.Want);
    }
    // Set by hand to show that a resume clears the mark, even though no interrupt was sent before
    // it.
    FF->Interrupted = true;
    FF->DoResume(false);
    EXPECT_FALSE(FF->Interrupted);
}

TEST_F(FirefoxExecutionTest, InterruptsForBreakpointsBefore75) {
    // Both breakpoints exist before the session does, so each SendAllBreakpoints below has a batch
    // of two.
    FF->ToggleBreakpoint(Script, 2, 2);
    FF->ToggleBreakpoint(Script, 3, 2);
    TFFPeer peer(70);
    ASSERT_TRUE(Start(peer, "70.0")) << OutputText();
    // running: one interrupt around the batch, one resume after it
    EXPECT_EQ(After(peer, [&] { FF->SendAllBreakpoints(); }),
              (std::vector<std::string>{"thread1/interrupt", "thread1/setBreakpoint", "thread1/setBreakpoint",
                                        "thread1/resume"}));
    // The resume that ends the batch brings the count back to 0.
    EXPECT_EQ(FF->InterruptCount, 0);
    // paused: nothing interrupted, nothing resumed
    FF->Paused.store(true);
    EXPECT_EQ(After(peer, [&] { FF->SendAllBreakpoints(); }),
              (std::vector<std::string>{"thread1/setBreakpoint", "thread1/setBreakpoint"}));
    // Both flags are put back by hand, since the next steps need a thread that is neither paused
    // nor interrupted.
    FF->Paused.store(false);
    FF->Interrupted = false;
    // no nesting
    FF->InInterrupt = true;
    EXPECT_FALSE(FF->InterruptForBreakpoints(nullptr));
    FF->InInterrupt = false;
    // an interrupt nobody answers changes nothing
    peer.SetAnswer("thread1/interrupt", {});
    // The breakpoints and the resume wait for the interrupt's answer, so within the 150 ms of
    // After the interrupt is the only packet.
    EXPECT_EQ(After(peer, [&] { FF->SendAllBreakpoints(); }), std::vector<std::string>{"thread1/interrupt"});
    EXPECT_FALSE(FF->Interrupted);
    EXPECT_EQ(FF->InterruptCount, 0);
}

// The slowest of the key events posted to the window while the main thread turns for Ms.
long long SlowestKeyDuring(int ms) {
    long long slowest = 0;
    // The time is checked between keys only, so the last round may run past the end. With 200 ms
    // of turning after each key, 4000 ms give at most 20 keys.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
         std::chrono::steady_clock::now() < end;) {
        const long long k = KeyHandledAfterMs();
        // A negative time means that the key was not handled. It counts as 100000, so it breaks
        // the callers' limit of 100 instead of passing as the quickest.
        slowest = k < 0 ? 100000 : std::max(slowest, k);
        PumpFor(200);
    }
    return slowest;
}

// The interrupt before a breakpoint change is answered only after 4 s (under its 5 s limit): the
// window answers meanwhile, and the breakpoint and the resume follow the answer, in order.
TEST_F(FirefoxExecutionTest, TheWindowAnswersWhileTheInterruptIsHeld) {
    FF->ToggleBreakpoint(Script, 2, 2);
    TFFPeer peer(70);
    ASSERT_TRUE(Start(peer, "70.0")) << OutputText();
    // An empty list leaves the packet unanswered. It is set after Start, so only the interrupts
    // sent from here on are held.
    peer.SetAnswer("thread1/interrupt", {});
    peer.ClearReceived();
    const auto asked = std::chrono::steady_clock::now();
    FF->SendAllBreakpoints();
    // This change arrives while the first batch still waits. It has to line up behind that batch
    // and must not send its packets in between.
    FF->ToggleBreakpoint(Script, 3, 2);
    // Covers both calls: neither may wait for the interrupt's answer.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(100));
    ASSERT_TRUE(peer.WaitReceived("interrupt"));
    const long long slowest = SlowestKeyDuring(4000);
    EXPECT_GE(slowest, 0);
    EXPECT_LT(slowest, 100);
    // Four seconds later the interrupt is still alone: no breakpoint is sent to a thread that has
    // not confirmed its stop.
    EXPECT_EQ(Types(peer.Received()), std::vector<std::string>{"thread1/interrupt"});
    // The usual answer is restored before the held one is sent by hand, because the second batch
    // sends an interrupt of its own, which the peer then has to answer by itself.
    peer.SetAnswer("thread1/interrupt", peer.TableAnswer("thread1", "interrupt"));
    peer.Send(R"({"from":"thread1","type":"paused","actor":"pause1","why":{"type":"interrupted"}})");
    // Two resumes, one for each batch: when the second has arrived, both batches are through.
    ASSERT_TRUE(peer.WaitReceived("resume", 2));
    PumpFor(100);
    // the second change's own batch finds the thread running again
    EXPECT_EQ(Types(peer.Received()),
              (std::vector<std::string>{"thread1/interrupt", "thread1/setBreakpoint", "thread1/resume",
                                        "thread1/interrupt", "thread1/setBreakpoint", "thread1/resume"}));
    EXPECT_EQ(FF->InterruptCount, 0);
    EXPECT_EQ(FF->StepsQueued(), 0u);
    // A stop caused by the debugger's own interrupt is not reported as a pause.
    EXPECT_EQ(CountOf(dePaused), 0);
}

TEST_F(FirefoxExecutionTest, NoInterruptFrom75On) {
    FF->ToggleBreakpoint(Script, 2, 2);
    TFFPeer peer(80);
    ASSERT_TRUE(Start(peer, "80.0")) << OutputText();
    // The breakpoint goes to the running thread as it is. The batch and the single change below
    // give the same list, with neither an interrupt nor a resume around them.
    EXPECT_EQ(After(peer, [&] { FF->SendAllBreakpoints(); }), std::vector<std::string>{"thread1/setBreakpoint"});
    EXPECT_EQ(After(peer, [&] { FF->ToggleBreakpoint(Script, 3, 2); }),
              std::vector<std::string>{"thread1/setBreakpoint"});
    EXPECT_TRUE(peer.ReceivedOf("interrupt").empty());
}

TEST_F(FirefoxExecutionTest, BreakpointsThroughTheSourceActorOn66) {
    TFFPeer peer(66);
    // The actor in this answer becomes the breakpoint's id. Without it the later removal would
    // have no one to address.
    peer.SetAnswer("source1/setBreakpoint", {R"({"from":"source1","actor":"bp7"})"});
    ASSERT_TRUE(Start(peer, "66.0")) << OutputText();
    // The breakpoint is sent to the source's own actor, so the source must be known before the
    // line is toggled.
    NewSource(peer, "source1");
    peer.ClearReceived();
    FF->ToggleBreakpoint(Script, 2, 2);
    // the answer's actor is the breakpoint's (a loaded machine answers late)
    ASSERT_TRUE(peer.WaitReceived("setBreakpoint"));
    ASSERT_TRUE(PumpUntil([&] { return !RemoteIdOf(2).empty(); }, 5000));
    // Leaves time for a second "setBreakpoint" to show up before exactly one is asserted.
    PumpFor(100);
    const auto sets = peer.ReceivedOf("setBreakpoint", "source1");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0], R"({"to":"source1","type":"setBreakpoint","location":{"url":")" + ScriptUrl +
                           R"(","line":2,"column":2}})");
    EXPECT_EQ(RemoteIdOf(2), "bp7");
    // Toggling the same place again removes the breakpoint. The packet goes to bp7, the actor from
    // the answer, and not to source1.
    FF->ToggleBreakpoint(Script, 2, 2);
    ASSERT_TRUE(peer.WaitReceived("delete"));
    EXPECT_EQ(peer.ReceivedOf("delete")[0], R"({"to":"bp7","type":"delete"})");
}

TEST_F(FirefoxExecutionTest, BreakpointsThroughTheThreadOn67) {
    TFFPeer peer(67);
    ASSERT_TRUE(Start(peer, "67.0")) << OutputText();
    peer.ClearReceived();
    FF->ToggleBreakpoint(Script, 2, 2);
    // The removal follows at once and waits for no id, since here a breakpoint is named by its
    // location and not by an actor.
    FF->ToggleBreakpoint(Script, 2, 2);
    ASSERT_TRUE(peer.WaitReceived("removeBreakpoint"));
    PumpFor(100);
    // Both packets carry the same location, down to the column; with another one the removal would
    // not name the breakpoint that was set.
    const std::string location = R"("location":{"sourceUrl":")" + ScriptUrl + R"(","line":2,"column":2})";
    ASSERT_EQ(peer.ReceivedOf("setBreakpoint", "thread1").size(), 1u);
    EXPECT_EQ(peer.ReceivedOf("setBreakpoint", "thread1")[0],
              R"({"to":"thread1","type":"setBreakpoint",)" + location + R"(,"options":{}})");
    ASSERT_EQ(peer.ReceivedOf("removeBreakpoint", "thread1").size(), 1u);
    EXPECT_EQ(peer.ReceivedOf("removeBreakpoint", "thread1")[0],
              R"({"to":"thread1","type":"removeBreakpoint",)" + location + R"(,"options":{}})");
}

TEST_F(FirefoxExecutionTest, BreakpointPositionsInWatcherMode) {
    TFFPeer peer(0);
    peer.SetAnswer("source1/getBreakpointPositionsCompressed",
                   {R"({"from":"source1","positions":{"2":[10,20],"3":[2]}})"});
    ASSERT_TRUE(Start(peer, "153.0")) << OutputText();
    // no source known yet: the editor's column
    peer.ClearReceived();
    FF->ToggleBreakpoint(Script, 3, 2);
    PumpFor(50);
    ASSERT_EQ(peer.ReceivedOf("setBreakpoint", "bplist1").size(), 1u);
    EXPECT_NE(peer.ReceivedOf("setBreakpoint", "bplist1")[0].find(R"("line":3,"column":2})"), std::string::npos);
    // In this mode the breakpoint list is addressed and the thread gets nothing.
    EXPECT_TRUE(peer.ReceivedOf("setBreakpoint", "thread1").empty());
    FF->ToggleBreakpoint(Script, 3, 2);
    NewSource(peer, "source1");
    // The first position at or after the editor's column is taken: 2 gives 10, 10 stays 10 and 15
    // gives 20. 25 lies behind the last position and falls back to the line's first, 10.
    struct Case {
        int EditorColumn, Want;
    } cases[] = {{2, 10}, {10, 10}, {15, 20}, {25, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.EditorColumn);
        peer.ClearReceived();
        FF->ToggleBreakpoint(Script, 2, c.EditorColumn);
        // the position is asked first: the breakpoint goes out with its answer
        ASSERT_TRUE(peer.WaitReceived("setBreakpoint"));
        const std::string at = R"("location":{"sourceUrl":")" + ScriptUrl + R"(","line":2,"column":)" +
                               std::to_string(c.Want) + "}";
        ASSERT_EQ(peer.ReceivedOf("setBreakpoint", "bplist1").size(), 1u);
        EXPECT_EQ(peer.ReceivedOf("setBreakpoint", "bplist1")[0],
                  R"({"to":"bplist1","type":"setBreakpoint",)" + at + R"(,"options":{}})");
        // The column that was sent is kept as the id. An editor column of 15 leaves "20", which
        // the removal then uses although the toggle names 15 again.
        EXPECT_EQ(RemoteIdOf(2), std::to_string(c.Want));
        // removal names the position the list has
        FF->ToggleBreakpoint(Script, 2, c.EditorColumn);
        ASSERT_TRUE(peer.WaitReceived("removeBreakpoint"));
        PumpFor(50);
        ASSERT_EQ(peer.ReceivedOf("removeBreakpoint", "bplist1").size(), 1u);
        EXPECT_EQ(peer.ReceivedOf("removeBreakpoint", "bplist1")[0],
                  R"({"to":"bplist1","type":"removeBreakpoint",)" + at + R"(,"options":{}})");
    }
}

TEST_F(FirefoxExecutionTest, PausedPackets) {
    TFFPeer peer(74);
    ASSERT_TRUE(Start(peer, "74.0")) << OutputText();
    NewSource(peer, "source1");
    auto paused = [](const std::string& why, const std::string& where = R"({"actor":"source1","line":2,"column":2})") {
        return R"({"from":"thread1","type":"paused","actor":"p1","frame":{"actor":"frame1","type":"call","displayName":"add","arguments":[1,2],"this":{"type":"undefined"},"where":)" +
               where + R"(,"environment":{"bindings":{"arguments":[{"a":{"value":1}},{"b":{"value":2}}],"variables":{"s":{"value":{"type":"undefined"}}}}}},"why":)" +
               why + "}";
    };
    // The reason decides about the stop. "interrupted" is shown only with "onNext", which marks a
    // pause that was asked for; without it the stop is the debugger's own and just sets
    // Interrupted. A finished frame counts as an exception if it threw, and its preview is printed
    // as "TypeError: x is null", followed by one output line for each line of the stack. A place
    // without a line or a column gives no stop.
    struct Case {
        const char* Name;
        std::string Packet;
        int Event;  // 0: no stop shown
        bool Interrupted;
        std::vector<std::string> Output;
    } cases[] = {
        {"breakpoint", paused(R"({"type":"breakpoint","actors":["bp1"]})"), dePaused, false, {}},
        {"pause asked", paused(R"({"type":"interrupted","onNext":true})"), dePaused, false, {}},
        {"an interrupt of ours", paused(R"({"type":"interrupted"})"), 0, true, {}},
        {"debugger statement", paused(R"({"type":"debuggerStatement"})"), dePaused, false, {}},
        {"exception", paused(R"({"type":"exception","exception":{"type":"object","class":"Error"}})"),
         dePausedOnException, false, {}},
        {"frame finished, returning", paused(R"({"type":"resumeLimit","frameFinished":{"return":3}})"), dePaused,
         false, {}},
        {"frame finished, throwing",
         paused(R"({"type":"resumeLimit","frameFinished":{"throw":{"type":"object","class":"Error","preview":{"name":"TypeError","message":"x is null","stack":"f@app.js:2:3\n@app.js:5:1\n"}}}})"),
         dePausedOnException, false, {"TypeError: x is null", "f@app.js:2:3", "@app.js:5:1"}},
        {"no line", paused(R"({"type":"breakpoint"})", R"({"actor":"source1","column":2})"), 0, false, {}},
        {"no column", paused(R"({"type":"breakpoint"})", R"({"actor":"source1","line":2})"), 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from the same flags and empty records, since the one before may have
        // changed them.
        FF->Status.Include(TDebuggerStatus::ShowNextStop);
        FF->Interrupted = false;
        Events.clear();
        Output.clear();
        peer.Send(c.Packet);
        if (c.Event) {
            ASSERT_TRUE(WaitEvent(c.Event, 1, 3000)) << OutputText();
            EXPECT_EQ(FF->Location->FileName, Script);
            EXPECT_EQ(FF->Location->Line, 2);
            // The packet brings one frame, yet the list has two entries: the function's own, and a
            // second one that a later test finds without name and variables.
            ASSERT_EQ(FF->Location->Frames.size(), 2u);
            EXPECT_EQ(FF->Location->Frames[0].Name, "add");
            EXPECT_EQ(FF->Location->Frames[0].Id, "frame1");
            // A paused session still counts as running.
            EXPECT_TRUE(FF->Running);
        } else {
            // An absent event cannot be waited for, so the thread turns for 200 ms before none is
            // expected.
            PumpFor(200);
            EXPECT_EQ(CountOf(dePaused) + CountOf(dePausedOnException), 0);
        }
        EXPECT_EQ(FF->Interrupted, c.Interrupted);
        // A "debugger" statement must leave the flag set; the test makes no such demand on the
        // other reasons.
        if (std::string(c.Name) == "debugger statement") {
            EXPECT_TRUE(FF->Status.Has(TDebuggerStatus::ShowNextStop));
        }
        EXPECT_EQ(Output, c.Output);
        FF->Continue(false);
        // Cleared by hand, so that each case begins unpaused, also after the packets that showed
        // no stop.
        FF->Paused.store(false);
        // the peer's "resumed" comes before the next case
        PumpFor(150);
    }
    // "attached"
    FF->Attached = false;
    peer.Send(paused(R"({"type":"attached"})"));
    ASSERT_TRUE(PumpUntil([&] { return FF->Attached; }, 3000));
    // The stop that comes with attaching is treated like an interrupt and not shown as a pause.
    EXPECT_TRUE(FF->Interrupted);
    FF->Interrupted = false;

    // during an evaluation pauses and sources are not handled
    FF->Status.Include(TDebuggerStatus::BackEndFlag3);
    FF->Status.Include(TDebuggerStatus::ShowNextStop);
    Events.clear();
    peer.Send(paused(R"({"type":"breakpoint"})"));
    // The same script under another actor: if the packet were handled, the record's RemoteName
    // would change from source1 to source9.
    peer.Send(R"({"from":"thread1","type":"newSource","source":{"actor":"source9","url":")" + ScriptUrl + "\"}}");
    PumpFor(200);
    EXPECT_EQ(CountOf(dePaused), 0);
    TDebugFileRec rec;
    FF->GetDebugFileRecByName(Script, rec, false);
    EXPECT_EQ(rec.RemoteName, "source1");
    FF->Status.Exclude(TDebuggerStatus::BackEndFlag3);

    // "resumed" while paused by a stop continues the session
    peer.Send(paused(R"({"type":"breakpoint"})"));
    ASSERT_TRUE(WaitEvent(dePaused, 1, 3000));
    // Sent by the peer without a resume having been asked for; the debugger must still follow it
    // and leave its pause.
    peer.Send(R"({"from":"thread1","type":"resumed"})");
    ASSERT_TRUE(PumpUntil([&] { return !FF->Paused.load(); }, 3000));
    EXPECT_TRUE(FF->Running);

    // no file at all: nothing shown
    FF->DebugFiles->Clear();
    FF->Status.Include(TDebuggerStatus::ShowNextStop);
    Events.clear();
    peer.Send(paused(R"({"type":"breakpoint"})"));
    PumpFor(200);
    EXPECT_EQ(CountOf(dePaused), 0);
}

TEST_F(FirefoxExecutionTest, ALoadTimeStopBeforeItsSourceAsksForTheSources) {
    TFFPeer peer(0);
    // the plain answer of an earlier resume comes first: it is not the sources' answer
    peer.SetAnswer("thread1/sources",
                   {R"({"from":"thread1"})",
                    R"({"from":"thread1","sources":[{"actor":"source5","url":")" + ScriptUrl + R"("}]})"});
    // "a", "b" and "s" come with values, while "get" has only a getter; the list expected below
    // leaves it out.
    peer.SetAnswer("frame1/getEnvironment",
                   {R"({"from":"frame1","actor":"env1","type":"function","bindings":{"arguments":[{"a":{"value":1}},{"b":{"value":2}}],"variables":{"s":{"value":{"type":"undefined"}},"get":{"get":{"type":"object","class":"Function"}}}}})"});
    ASSERT_TRUE(Start(peer, "153.0")) << OutputText();
    FF->Status.Include(TDebuggerStatus::ShowNextStop);
    // No source5 was announced before, and the frame comes without its variables. Both have to be
    // asked for, "sources" for the file and "getEnvironment" for the values, before the stop can
    // be shown.
    peer.Send(R"({"from":"thread1","type":"paused","actor":"p1","frame":{"actor":"frame1","type":"call","displayName":"add","arguments":[1,2],"this":{"type":"object","class":"Window","actor":"obj1"},"where":{"actor":"source5","line":2,"column":10}},"why":{"type":"breakpoint"}})");
    ASSERT_TRUE(WaitEvent(dePaused, 1, 3000)) << OutputText();
    EXPECT_EQ(FF->Location->FileName, Script);
    EXPECT_EQ(FF->Location->Column, 10);
    ASSERT_EQ(FF->Location->Frames.size(), 2u);
    const TDebugFrameStack& top = FF->Location->Frames[0];
    EXPECT_EQ(top.Name, "add");
    std::vector<std::string> vars;
    // The order is "this" first, then the arguments, then the variables. An undefined variable is
    // listed, with "undefined" as its text.
    for (const auto& p : top.Properties) vars.push_back(p.Name + "=" + p.Value);
    EXPECT_EQ(vars, (std::vector<std::string>{"this=object [Window]", "a=1", "b=2", "s=undefined"}));
    // The second entry is filled with nothing, although the list has a place for it.
    EXPECT_TRUE(FF->Location->Frames[1].Name.empty());
    EXPECT_TRUE(FF->Location->Frames[1].Properties.empty());
}

// A stop whose script ("sources") or variables ("getEnvironment") must be asked for is shown when
// the answer comes 4 s later; the window answers meanwhile, and what the thread sends meanwhile is
// handled as it comes.
TEST_F(FirefoxExecutionTest, TheWindowAnswersWhileAStopsAnswerIsHeld) {
    const std::string sources = R"({"from":"thread1","sources":[{"actor":"source5","url":")" + ScriptUrl + R"("}]})";
    const std::string environment =
        R"({"from":"frame1","actor":"env1","type":"function","bindings":{"arguments":[{"a":{"value":1}},{"b":{"value":2}}],"variables":{}}})";
    // Each round holds back one of the two answers a stop needs; the other is given at once, so
    // the wait is for one answer only.
    for (const std::string held : {"thread1/sources", "frame1/getEnvironment"}) {
        SCOPED_TRACE(held);
        TFFPeer peer(0);
        peer.SetAnswer("thread1/sources", {sources});
        peer.SetAnswer("frame1/getEnvironment", {environment});
        // Replaces the answer set just above with none; the order matters, as the other way round
        // nothing would be held.
        peer.SetAnswer(held, {});
        ASSERT_TRUE(Start(peer, "153.0")) << OutputText();
        FF->Status.Include(TDebuggerStatus::ShowNextStop);
        Events.clear();
        peer.Send(R"({"from":"thread1","type":"paused","actor":"p1","frame":{"actor":"frame1","type":"call","displayName":"add","where":{"actor":"source5","line":2,"column":10}},"why":{"type":"breakpoint"}})");
        // the thread's next packet
        const std::string other = Write("site/other.js", "var o = 1;\n");
        std::string otherUrl;
        FF->PathsManager->MapFileToUrl(other, otherUrl);
        // True once the second script's record carries its actor, which shows that its packet was
        // handled.
        const auto otherKnown = [&] {
            TDebugFileRec rec;
            return FF->GetDebugFileRecByName(other, rec, false) && rec.RemoteName == "source6";
        };
        // Sent after the stop but not held up by it: this source has to be known while the stop
        // still waits for its answer.
        peer.Send(R"({"from":"thread1","type":"newSource","source":{"actor":"source6","url":")" + otherUrl + "\"}}");
        // The part after the slash is the packet's type: "thread1/sources" gives "sources".
        ASSERT_TRUE(peer.WaitReceived(held.substr(held.find('/') + 1)));
        const long long slowest = SlowestKeyDuring(4000);
        EXPECT_GE(slowest, 0);
        EXPECT_LT(slowest, 100);
        EXPECT_EQ(CountOf(dePaused), 0);
        // The pause begins for the debugger only when the stop can be shown, not when its packet
        // arrives.
        EXPECT_FALSE(FF->Paused.load());
        EXPECT_TRUE(otherKnown());
        peer.Send(held == "thread1/sources" ? sources : environment);
        ASSERT_TRUE(WaitEvent(dePaused, 1, 5000)) << OutputText();
        EXPECT_EQ(FF->Location->FileName, Script);
        EXPECT_EQ(FF->Location->Line, 2);
        ASSERT_FALSE(FF->Location->Frames.empty());
        std::vector<std::string> vars;
        for (const auto& p : FF->Location->Frames[0].Properties) vars.push_back(p.Name + "=" + p.Value);
        // Only the two arguments are there: this frame has no "this" and its list of variables is
        // empty.
        EXPECT_EQ(vars, (std::vector<std::string>{"a=1", "b=2"}));
        // Ends the session while its peer still exists; the next round makes a new peer and starts
        // again.
        FF->Stop(0);
    }
}

TEST_F(FirefoxExecutionTest, GripsAndFrames) {
    // Kind follows the class: 2 for a Function, 5 for an Error and 1 for an Object, while
    // everything without an actor has 0. Ref is the grip's actor and stays empty for plain values,
    // whose text is the value itself without quotes.
    struct Case {
        std::string Grip, Value;
        int Kind;
        std::string Ref;
    } cases[] = {
        {R"({"type":"object","class":"Function","actor":"o1"})", "object [Function]", 2, "o1"},
        {R"({"type":"object","class":"Error","actor":"o2"})", "object [Error]", 5, "o2"},
        {R"({"type":"object","class":"Object","actor":"o3"})", "object [Object]", 1, "o3"},
        {R"({"type":"undefined"})", "undefined", 0, ""},
        {R"({"type":"null"})", "null", 0, ""},
        {"3", "3", 0, ""},
        {"\"text\"", "text", 0, ""},
        {"true", "true", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Grip);
        TDebugPropertyInfo p;
        ASSERT_TRUE(FF->FillGrip("n", Grip(c.Grip).get(), p));
        EXPECT_EQ(p.Name, "n");
        EXPECT_EQ(p.Value, c.Value);
        EXPECT_EQ(int(p.Kind), c.Kind);
        EXPECT_EQ(p.Ref, c.Ref);
        // Members can only be asked from an actor, so a value has children exactly when Ref is
        // filled.
        EXPECT_EQ(p.HasChildren, !c.Ref.empty());
    }
    TDebugPropertyInfo none;
    // A missing grip is refused and does not give an empty value.
    EXPECT_FALSE(FF->FillGrip("n", nullptr, none));

    // The packets below name no place. The frame takes its line and file index from Location, so
    // these must be set before FillFrame is called.
    FF->Location->Line = 4;
    FF->Location->FileIndex = 7;
    IPtr<IJsonObject> frame;
    // Two names are given, "run" for the callee and "other" for display; the callee's wins. "acc"
    // has only a getter and is left out of the members.
    ASSERT_TRUE(JsonParseObject(
        R"({"actor":"f1","type":"call","callee":{"name":"run"},"displayName":"other","this":{"type":"object","class":"Object","actor":"t"},
            "environment":{"bindings":{"arguments":[{"x":{"value":5}}],"variables":{"y":{"value":"s"},"acc":{"get":{"type":"object","class":"Function","actor":"g"}}}}}})",
        frame, false));
    FF->FillFrame(*frame);
    ASSERT_EQ(FF->Location->Frames.size(), 2u);
    EXPECT_EQ(FF->Location->Frames[0].Name, "run");
    EXPECT_EQ(FF->Location->Frames[0].Id, "f1");
    EXPECT_EQ(FF->Location->Frames[0].Line, 4);
    EXPECT_EQ(FF->Location->Frames[0].FileIndex, 7);
    std::vector<std::string> names;
    for (const auto& p : FF->Location->Frames[0].Properties) names.push_back(p.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"this", "x", "y"}));

    // A block whose parent scope is the Window object. No function is named, so the frame is
    // called "global", and the object appears as its one member under the same name.
    ASSERT_TRUE(JsonParseObject(
        R"({"actor":"f2","type":"global","environment":{"type":"block","parent":{"type":"object","object":{"type":"object","class":"Window","actor":"w"}}}})",
        frame, false));
    FF->FillFrame(*frame);
    // One entry after the two from before: FillFrame replaces the list instead of adding to it,
    // and a global frame gets no second entry.
    ASSERT_EQ(FF->Location->Frames.size(), 1u);
    EXPECT_EQ(FF->Location->Frames[0].Name, "global");
    ASSERT_EQ(FF->Location->Frames[0].Properties.size(), 1u);
    EXPECT_EQ(FF->Location->Frames[0].Properties[0].Name, "global");
    EXPECT_EQ(FF->Location->Frames[0].Properties[0].Value, "object [Window]");
    FF->Location->Clear();
}

TEST_F(FirefoxExecutionTest, EvaluationAndMembers) {
    TFFPeer peer(0);
    // An evaluation is answered twice, first with a receipt that only names the result's id and
    // then with the result under that id.
    peer.SetAnswer("console1/evaluateJSAsync",
                   {R"({"from":"console1","resultID":"r1"})",
                    R"({"from":"console1","type":"evaluationResult","resultID":"r1","result":{"type":"object","class":"Error","actor":"err1"}})"});
    peer.SetAnswer("err1/prototypeAndProperties",
                   {R"({"from":"err1","ownProperties":{"message":{"value":"bad thing"},"stack":{"get":{"type":"object","class":"Function"}}},"prototype":{"type":"object","class":"Object","actor":"proto1"}})"});
    ASSERT_TRUE(Start(peer, "153.0")) << OutputText();
    // no frame: nothing asked
    TDebugPropertyInfo info;
    EXPECT_FALSE(EvaluatedByCallback(*FF, "e", info));
    EXPECT_TRUE(info.Value.empty());
    EXPECT_TRUE(peer.ReceivedOf("evaluateJSAsync").empty());
    // A frame and the paused state are all an evaluation needs here, so they are set directly
    // instead of playing a stop.
    FF->Location->AddFrame("frame1", "f", 0, 1);
    FF->Paused.store(true);
    // The expression holds quotes and backslashes. They must be escaped in the packet, and the
    // text read back below must be the same again.
    ASSERT_TRUE(EvaluatedValue(*FF, "e[\"x\"] == \"y\\\\\"", info));
    EXPECT_EQ(info.Value, "object [Error]");
    EXPECT_EQ(int(info.Kind), 5);
    IPtr<IJsonObject> sent;
    ASSERT_TRUE(JsonParseObject(peer.ReceivedOf("evaluateJSAsync")[0], sent, false));
    EXPECT_EQ(sent->ReadString("text", ""), "e[\"x\"] == \"y\\\\\"");
    EXPECT_EQ(sent->ReadString("frameActor", ""), "frame1");
    // The flag that keeps pauses from being handled is not left set; otherwise later stops would
    // be lost.
    EXPECT_FALSE(FF->Status.Has(TDebuggerStatus::BackEndFlag3));

    TDebugPropertyInfoArray props;
    ASSERT_TRUE(ListedValues(*FF, "err1", "", props));
    std::vector<std::string> names;
    for (const auto& p : props) names.push_back(p.Name);
    // "stack" has only a getter and is not listed; the prototype comes last, under the name
    // "__proto__".
    EXPECT_EQ(names, (std::vector<std::string>{"message", "__proto__"}));
    // the hint of an error is its message
    EXPECT_EQ(HintOf(*FF, "e"), "bad thing");
    // the members of a path
    props.clear();
    // No object id is given, only an expression. It is evaluated first, and the object it gives,
    // err1, is then asked for its two members.
    ASSERT_TRUE(ListedValues(*FF, "", "e", props));
    EXPECT_EQ(props.size(), 2u);

    // asked without a callback: nothing goes out and nothing waits
    const size_t asked = peer.Received().size();
    EXPECT_FALSE(FF->DoEvaluate("e", info, nullptr));
    EXPECT_FALSE(FF->DoGetProperties("err1", props, false, nullptr));
    EXPECT_FALSE(FF->DoGetVariables("e", props, false, nullptr));
    PumpFor(100);
    EXPECT_EQ(peer.Received().size(), asked);

    // no answer in time
    FirefoxTestHooks().EvaluateMs = 300;
    // Only the receipt comes and no result follows, so the evaluation runs into the 300 ms limit
    // and leaves the value empty.
    peer.SetAnswer("console1/evaluateJSAsync", {R"({"from":"console1","resultID":"r2"})"});
    EXPECT_FALSE(EvaluatedValue(*FF, "slow", info));
    EXPECT_TRUE(info.Value.empty());
    FF->Paused.store(false);
    FF->Location->Clear();
}

// What the windows ask goes out without waiting: the answer comes by callback on the main thread,
// outside any wait, while the main thread turns meanwhile; an answer that comes too late is taken
// by its own request, never by a newer one.
TEST_F(FirefoxExecutionTest, EvaluationsAnswerByCallbackOutsideAnyWait) {
    TFFPeer peer(0);
    // the evaluation's result is held back until the test sends it
    peer.SetAnswer("console1/evaluateJSAsync", {R"({"from":"console1","resultID":"r1"})"});
    peer.SetAnswer("err1/prototypeAndProperties",
                   {R"({"from":"err1","ownProperties":{"message":{"value":"bad thing"}},"prototype":{"type":"object","class":"Object","actor":"proto1"}})"});
    ASSERT_TRUE(Start(peer, "153.0")) << OutputText();
    FF->Location->AddFrame("frame1", "f", 0, 1);
    FF->Paused.store(true);
    ASSERT_TRUE(FF->AnswersLater());

    std::vector<std::string> hints;
    FF->EvaluateHintAsync("e", [&](const std::string& text) {
        hints.push_back(text);
    });
    EXPECT_TRUE(hints.empty());
    // The question counts as open from the call on, although its answer can only come later.
    EXPECT_EQ(FF->RequestsLater(), 1u);
    bool turned = false;
    // A task queued for the main thread can only run if nothing blocks there; that it runs before
    // the result is sent shows that the hint is not waited for.
    TThread::ForceQueue(nullptr, [&] { turned = true; });
    ASSERT_TRUE(peer.WaitReceived("evaluateJSAsync"));
    ASSERT_TRUE(PumpUntil([&] { return turned; }, 5000));
    EXPECT_TRUE(hints.empty()) << "the main thread turned while the answer was outstanding";
    // Sent only now, after the checks above. Until this point the peer has given no more than the
    // receipt.
    peer.Send(R"({"from":"console1","type":"evaluationResult","resultID":"r1","result":{"type":"object","class":"Error","actor":"err1"}})");
    ASSERT_TRUE(PumpUntil([&] { return !hints.empty(); }, 5000));
    // an error's hint is its message, fetched with a second answer
    EXPECT_EQ(hints, std::vector<std::string>{"bad thing"});
    EXPECT_EQ(FF->RequestsLater(), 0u);

    // the members of a path: its value, then its members
    std::vector<std::string> names;
    // Counted apart from the names, since an empty list of members would be an answer as well.
    int listed = 0;
    TDebugAsyncRequest request;
    request.Callback = [&](void*, const TDebugPropertyInfoArray& members) {
        ++listed;
        for (const auto& m : members) names.push_back(m.Name);
    };
    TDebugPropertyInfoArray vars;
    FF->GetVariables("e", vars, false, &request);
    EXPECT_TRUE(request.Pending);
    // The count includes the hint's evaluation, so the second packet is the one for this path.
    ASSERT_TRUE(peer.WaitReceived("evaluateJSAsync", 2));
    peer.Send(R"({"from":"console1","type":"evaluationResult","resultID":"r2","result":{"type":"object","class":"Error","actor":"err1"}})");
    ASSERT_TRUE(PumpUntil([&] { return listed > 0; }, 5000));
    EXPECT_EQ(names, (std::vector<std::string>{"message", "__proto__"}));

    // no answer in time: the callback hears so at a poll tick; the late answer goes to nobody
    std::vector<std::string> values;
    TDebugAsyncRequest slow;
    slow.Callback = [&](void*, const TDebugPropertyInfoArray& a) { values.push_back(a.empty() ? "none" : a[0].Value); };
    TDebugPropertyInfo info;
    ASSERT_TRUE(FF->Evaluate("slow", info, &slow));
    ASSERT_TRUE(PumpUntil(
        [&] {
            // Time limits are looked at in the poll tick, which is called by hand here; turning
            // the main thread is not relied on for it.
            FF->OnPollTick(nullptr);
            return !values.empty();
        },
        10000));
    EXPECT_EQ(values, std::vector<std::string>{"none"});
    // The request has told its caller "none" but stays listed, so that its late result finds an
    // owner instead of passing for the next one's.
    EXPECT_EQ(FF->RequestsLater(), 1u) << "kept for its late answer";
    TDebugAsyncRequest next;
    next.Callback = [&](void*, const TDebugPropertyInfoArray& a) { values.push_back(a.empty() ? "none" : a[0].Value); };
    ASSERT_TRUE(FF->Evaluate("next", info, &next));
    // r3 is the overdue result of "slow" and r4 the one for "next". They arrive in this order, so
    // a mix-up would put "late" into values.
    peer.Send(R"({"from":"console1","type":"evaluationResult","resultID":"r3","result":"late"})");
    peer.Send(R"({"from":"console1","type":"evaluationResult","resultID":"r4","result":"mine"})");
    ASSERT_TRUE(PumpUntil([&] { return values.size() == 2; }, 5000));
    EXPECT_EQ(values, (std::vector<std::string>{"none", "mine"}));
    // The late result also released the request that had been kept for it.
    EXPECT_EQ(FF->RequestsLater(), 0u);
    FF->Paused.store(false);
    FF->Location->Clear();
}

TEST_F(FirefoxExecutionTest, ClientEvaluateOn66) {
    TFFPeer peer(66);
    ASSERT_TRUE(Start(peer, "66.0")) << OutputText();
    NewSource(peer, "source1");
    FF->Location->AddFrame("frame1", "f", 0, 1);
    // Both ways of finishing give a value: "return" its result, "throw" the error object. An
    // exception inside the expression is thus no failed evaluation.
    struct Case {
        std::string Answer, Value;
        bool Ok;
    } cases[] = {
        {R"({"from":"thread1","type":"paused","why":{"type":"clientEvaluated","frameFinished":{"return":3}}})", "3", true},
        {R"({"from":"thread1","type":"paused","why":{"type":"clientEvaluated","frameFinished":{"throw":{"type":"object","class":"Error","actor":"e"}}}})",
         "object [Error]", true},
    };
    for (const Case& c : cases) {
        // the thread resumes for the evaluation, then pauses with its result
        peer.SetAnswer("thread1/clientEvaluate", {R"({"from":"thread1","type":"resumed"})", c.Answer});
        TDebugPropertyInfo info;
        EXPECT_EQ(EvaluatedByCallback(*FF, "a \"b\"", info), c.Ok);
        EXPECT_EQ(info.Value, c.Value);
        EXPECT_FALSE(FF->Status.Has(TDebuggerStatus::BackEndFlag3));
    }
    // The first packet belongs to the first round; both rounds send the same expression.
    IPtr<IJsonObject> sent;
    ASSERT_TRUE(JsonParseObject(peer.ReceivedOf("clientEvaluate")[0], sent, false));
    EXPECT_EQ(sent->ReadString("expression", ""), "a \"b\"");
    EXPECT_EQ(sent->ReadString("frame", ""), "frame1");
    // This version's packet carries no "options" member, unlike those the newer ones get.
    EXPECT_FALSE(sent->Exists("options"));
    // two at once: the second goes out when the first was answered
    peer.SetAnswer("thread1/clientEvaluate", {});
    peer.ClearReceived();
    std::vector<std::string> values;
    TDebugAsyncRequest first, second;
    // One list for both requests, so it also shows the order in which they were answered.
    first.Callback = second.Callback = [&](void*, const TDebugPropertyInfoArray& a) {
        values.push_back(a.empty() ? "none" : a[0].Value);
    };
    TDebugPropertyInfo info;
    ASSERT_TRUE(FF->DoEvaluate("x", info, &first));
    ASSERT_TRUE(FF->DoEvaluate("y", info, &second));
    ASSERT_TRUE(peer.WaitReceived("clientEvaluate"));
    PumpFor(200);
    // The answer is a pause that carries no id, so only one evaluation may be open at a time; with
    // two, nothing would tell whose result has come.
    EXPECT_EQ(peer.ReceivedOf("clientEvaluate").size(), 1u);
    peer.Send(R"({"from":"thread1","type":"paused","why":{"type":"clientEvaluated","frameFinished":{"return":1}}})");
    // The second packet since the list was cleared, released by the answer to the first.
    ASSERT_TRUE(peer.WaitReceived("clientEvaluate", 2));
    peer.Send(R"({"from":"thread1","type":"paused","why":{"type":"clientEvaluated","frameFinished":{"return":2}}})");
    ASSERT_TRUE(PumpUntil([&] { return values.size() == 2; }, 5000));
    EXPECT_EQ(values, (std::vector<std::string>{"1", "2"}));
    EXPECT_FALSE(FF->Status.Has(TDebuggerStatus::BackEndFlag3));
    // another pause goes to the routing: a stop
    FF->Status.Include(TDebuggerStatus::ShowNextStop);
    peer.SetAnswer("thread1/clientEvaluate",
                   {R"({"from":"thread1","type":"paused","frame":{"actor":"frame2","type":"call","displayName":"g","where":{"source":{"actor":"source1"},"line":3,"column":2}},"why":{"type":"breakpoint"}})"});
    // A breakpoint was hit instead of a result being given. The evaluation ends without a value,
    // and the pause is then shown like one that came by itself.
    EXPECT_FALSE(EvaluatedByCallback(*FF, "x", info));
    EXPECT_TRUE(info.Value.empty());
    ASSERT_TRUE(WaitEvent(dePaused, 1, 3000));
    EXPECT_EQ(FF->Location->Line, 3);
}

// Ids that hold a quote and a backslash (a frame's, an object's) reach the browser exactly, and the
// answer from such an actor finds its request.
TEST_F(FirefoxExecutionTest, IdsWithAQuoteAndABackslashRoundTrip) {
    const std::string object = "o\"1\\", frame = "f\"1\\";
    TFFPeer peer(0);
    peer.SetAnswer("console1/evaluateJSAsync",
                   {R"({"from":"console1","resultID":"r1"})",
                    R"({"from":"console1","type":"evaluationResult","resultID":"r1","result":{"type":"object","class":"Object","actor":"o\"1\\"}})"});
    peer.SetAnswer(object + "/prototypeAndProperties", {R"({"from":"o\"1\\","ownProperties":{"n":{"value":7}}})"});
    ASSERT_TRUE(Start(peer, "153.0")) << OutputText();
    FF->Location->AddFrame(frame, "f", 0, 1);
    FF->Paused.store(true);
    TDebugPropertyInfoArray members;
    // The path is evaluated first, and the actor in its result is then asked for the members, so
    // the object's id travels both ways.
    ASSERT_TRUE(ListedValues(*FF, "", "e", members));
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].Name + "=" + members[0].Value, "n=7");
    IPtr<IJsonObject> sent;
    ASSERT_EQ(peer.ReceivedOf("evaluateJSAsync").size(), 1u);
    // The packets are parsed and not compared as text: it is the id that counts, however it was
    // escaped.
    ASSERT_TRUE(JsonParseObject(peer.ReceivedOf("evaluateJSAsync")[0], sent, false));
    EXPECT_EQ(sent->ReadString("frameActor", ""), frame);
    ASSERT_EQ(peer.ReceivedOf("prototypeAndProperties").size(), 1u);
    ASSERT_TRUE(JsonParseObject(peer.ReceivedOf("prototypeAndProperties")[0], sent, false));
    EXPECT_EQ(sent->ReadString("to", ""), object);
    FF->Paused.store(false);
    FF->Location->Clear();
}

// An evaluation's answer after it was given up: its result is dropped, a stop is still shown.
TEST_F(FirefoxExecutionTest, ALateClientEvaluationsAnswerOn66) {
    TFFPeer peer(66);
    ASSERT_TRUE(Start(peer, "66.0")) << OutputText();
    NewSource(peer, "source1");
    FF->Location->AddFrame("frame1", "f", 0, 1);
    // A short limit, so that the request is given up before the test sends the answer by hand.
    FirefoxTestHooks().EvaluateMs = 200;
    peer.SetAnswer("thread1/clientEvaluate", {});
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "a stop" : "the result");
        std::vector<std::string> values;
        TDebugAsyncRequest request;
        request.Callback = [&](void*, const TDebugPropertyInfoArray& a) { values.push_back(a.empty() ? "none" : a[0].Value); };
        TDebugPropertyInfo info;
        ASSERT_TRUE(FF->DoEvaluate("x", info, &request));
        // The tick ends the overdue request, and the callback then gets an empty array, noted as
        // "none".
        ASSERT_TRUE(PumpUntil(
            [&] {
                FF->OnPollTick(nullptr);
                return !values.empty();
            },
            5000));
        EXPECT_EQ(values, std::vector<std::string>{"none"});
        // The flag is released when the request is given up, not when its answer comes; otherwise
        // the stop in the second round would be ignored.
        EXPECT_FALSE(FF->Status.Has(TDebuggerStatus::BackEndFlag3));
        Events.clear();
        FF->Status.Include(TDebuggerStatus::ShowNextStop);
        // The first round sends the overdue result, the second a breakpoint's pause in its place.
        // Only the latter may appear as a stop.
        if (stop)
            peer.Send(R"({"from":"thread1","type":"paused","frame":{"actor":"frame2","type":"call","displayName":"g","where":{"source":{"actor":"source1"},"line":3,"column":2}},"why":{"type":"breakpoint"}})");
        else
            peer.Send(R"({"from":"thread1","type":"paused","why":{"type":"clientEvaluated","frameFinished":{"return":1}}})");
        if (stop) {
            ASSERT_TRUE(WaitEvent(dePaused, 1, 3000));
            EXPECT_EQ(FF->Location->Line, 3);
        } else {
            PumpFor(300);
            EXPECT_EQ(CountOf(dePaused), 0);
        }
        // The callback had its one call at the time limit, and the late packet must not call it
        // again.
        EXPECT_EQ(values.size(), 1u);
        // Either packet releases the request that was kept for a late answer, since the thread's
        // pause shows that the evaluation is over.
        EXPECT_EQ(FF->RequestsLater(), 0u);
        FF->Location->AddFrame("frame1", "f", 0, 1);
    }
}

// The session's end answers the evaluations it still held, the one sent and the one queued behind it.
TEST_F(FirefoxExecutionTest, TheSessionsEndAnswersItsHeldEvaluationsOn66) {
    TFFPeer peer(66);
    ASSERT_TRUE(Start(peer, "66.0")) << OutputText();
    NewSource(peer, "source1");
    FF->Location->AddFrame("frame1", "f", 0, 1);
    peer.SetAnswer("thread1/clientEvaluate", {});
    std::vector<std::string> values;
    TDebugAsyncRequest first, second;
    first.Callback = second.Callback = [&](void*, const TDebugPropertyInfoArray& a) {
        values.push_back(a.empty() ? "none" : a[0].Value);
    };
    TDebugPropertyInfo info;
    ASSERT_TRUE(FF->DoEvaluate("x", info, &first));
    ASSERT_TRUE(FF->DoEvaluate("y", info, &second));
    ASSERT_TRUE(peer.WaitReceived("clientEvaluate"));
    // "x" has been sent and is open; "y" is the one step still waiting behind it.
    EXPECT_EQ(FF->StepsQueued(), 1u);
    FF->Stop(0);
    // Waits for two or more and then turns a little longer, so that a callback called twice would
    // show in the comparison.
    ASSERT_TRUE(PumpUntil([&] { return values.size() >= 2; }, 5000));
    PumpFor(100);
    EXPECT_EQ(values, (std::vector<std::string>{"none", "none"}));
    EXPECT_FALSE(FF->Status.Has(TDebuggerStatus::BackEndFlag3));
    // The queued evaluation is answered without ever having been sent.
    EXPECT_EQ(peer.ReceivedOf("clientEvaluate").size(), 1u);
}

// Evaluations and members that are not answered for 4 s (under their limits) leave the window
// answering; each answer comes when its reply comes. A request without a callback returns at once.
TEST_F(FirefoxExecutionTest, TheWindowAnswersWhileAnEvaluationsAnswerIsHeld) {
    const std::string member = R"({"from":"obj1","ownProperties":{"n":{"value":7}}})";
    // Held is the packet whose answer is kept back, Reply what is sent for it in the end, and Want
    // the value or the "name=value" of the member. Members chooses between asking for members and
    // evaluating.
    struct Case {
        const char* Name;
        std::string Version, Held, Reply, Want;
        bool Members;
    } cases[] = {
        {"evaluateJSAsync", "153.0", "console1/evaluateJSAsync",
         R"({"from":"console1","type":"evaluationResult","resultID":"r1","result":3})", "3", false},
        {"clientEvaluate", "66.0", "thread1/clientEvaluate",
         R"({"from":"thread1","type":"paused","why":{"type":"clientEvaluated","frameFinished":{"return":3}}})", "3", false},
        {"prototypeAndProperties", "153.0", "obj1/prototypeAndProperties", member, "n=7", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both limits lie above the 4 s of holding, so no request may run into its time limit
        // here.
        FirefoxTestHooks().EvaluateMs = 8000;
        FirefoxTestHooks().MembersMs = 8000;
        TFFPeer peer(c.Version == "66.0" ? 66 : 0);
        // only what comes at once: the console's receipt, the thread's resume
        if (c.Version == "66.0") peer.SetAnswer(c.Held, {R"({"from":"thread1","type":"resumed"})"});
        else if (!c.Members) peer.SetAnswer(c.Held, {R"({"from":"console1","resultID":"r1"})"});
        else peer.SetAnswer(c.Held, {});
        ASSERT_TRUE(Start(peer, c.Version)) << OutputText();
        FF->Location->AddFrame("frame1", "f", 0, 1);
        FF->Paused.store(true);
        bool came = false;
        std::string got;
        const auto asked = std::chrono::steady_clock::now();
        if (c.Members) {
            FF->GetPropertiesAsync("obj1", "", [&](bool, const TDebugPropertyInfoArray& vars) {
                came = true;
                for (const auto& v : vars) got += v.Name + "=" + v.Value;
            });
        } else {
            FF->EvaluateAsync("a + b", [&](bool, const TDebugPropertyInfo& value) {
                came = true;
                got = value.Value;
            });
        }
        // the way that used to wait gives nothing and sends nothing
        TDebugPropertyInfo none;
        TDebugPropertyInfoArray nothing;
        if (c.Members) EXPECT_FALSE(FF->DoGetProperties("obj1", nothing, false, nullptr));
        else EXPECT_FALSE(FF->DoEvaluate("a + b", none, nullptr));
        // Covers both ways of asking, with and without a callback.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(100));
        const std::string type = c.Held.substr(c.Held.find('/') + 1);
        ASSERT_TRUE(peer.WaitReceived(type));
        const long long slowest = SlowestKeyDuring(4000);
        EXPECT_GE(slowest, 0);
        EXPECT_LT(slowest, 100);
        EXPECT_FALSE(came);
        // One packet only: the call without a callback has not sent a second.
        EXPECT_EQ(peer.ReceivedOf(type).size(), 1u);
        EXPECT_TRUE(FF->Paused.load()) << "the evaluation's resume is not the page's";
        peer.Send(c.Reply);
        ASSERT_TRUE(PumpUntil([&] { return came; }, 3000));
        EXPECT_EQ(got, c.Want);
        // The answer came within the limit, so no request was counted as timed out.
        EXPECT_EQ(FF->RequestTimeouts, 0);
        EXPECT_FALSE(FF->Status.Has(TDebuggerStatus::BackEndFlag3));
        FF->Paused.store(false);
        FF->Location->Clear();
        FF->Stop(0);
    }
}

TEST_F(FirefoxExecutionTest, ASourceMapNamedByTheScript) {
    TFFPeer peer(0);
    ASSERT_TRUE(Start(peer, "153.0")) << OutputText();
    // The script lies in "site", so the relative "maps/app.js.map" leads to this file.
    const std::string map = Write("site/maps/app.js.map", "{\"version\":3,\"sources\":[],\"mappings\":\"\"}");
    IPtr<ILangsFile> model = TILangsFile::Create(Script, 6);
    {
        // The braces release the record before the packets arrive, as handling them needs the same
        // record.
        TDebugFileLock rec = FF->DebugFiles->FindOrAdd(Script, true, -1);
        ASSERT_TRUE(rec);
        rec->Model = model;
    }
    // a map file that is not there is not given
    NewSource(peer, "source1", "thread1", R"(,"sourceMapURL":"maps/none.map")");
    // The script is known by now, but the map it names does not exist, so the model keeps none.
    EXPECT_TRUE(model->GetSourceMapFile().empty());
    // A new actor is needed: NewSource waits until the record carries the name, and with "source1"
    // that would already be true before the packet was handled.
    NewSource(peer, "source2", "thread1", R"(,"sourceMapURL":"maps/app.js.map")");
    EXPECT_EQ(model->GetSourceMapFile(), map);
}

}  // namespace
}  // namespace orvik::test
