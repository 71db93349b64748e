// The Debug Adapter Protocol client against a scripted adapter: the wire format, blocking and
// later answers, events, and connecting.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "debug/dap/debug_adapter_debugger.h"
#include "debug/files/debug_files.h"
#include "debug/framework/debugger_manager.h"
#include "foundation/core/helpers.h"
#include "foundation/net/socket_transport.h"
#include "foundation/net/transport.h"
#include "foundation/threads/waits.h"
#include "tests/debug/dap/scripted_adapter.h"
#include "tests/debug/remote/compact_json.h"
#include "tests/debug/launchers/launcher_fixture.h"
#include "tests/debug/launchers/window_answers.h"
#include "tests/debug/framework/protocol_answers.h"

namespace orvik::test {
namespace {

// A debugger that talks to the scripted adapter over a local socket and records what the base
// class does to it. The lists and counters have no lock, so they rely on the calls arriving on the
// main thread, which the two flags check.
class TTestDapDebugger : public TDebugAdapterDebugger {
public:
    TTestDapDebugger() { Name = "dap test"; }
    std::unique_ptr<TCustomTransportClient> CreateTransport() override {
        // The port is read only when a connection is made, so a test can start a new adapter and
        // set Port on the same debugger.
        return std::make_unique<TSocketTransportClient>(uint16_t(Port), "127.0.0.1", true);
    }
    void DoPaused(const std::string& file, int line, int, bool isException) override {
        Stops.push_back(file + ":" + std::to_string(line) + (isException ? " exception" : ""));
        // Once false the flag stays false, so a single stop on the wrong thread is still visible
        // at the end of a test.
        StopsOnMain = StopsOnMain && IsMainThread();
    }
    bool Disconnect() override {
        // Counts calls, including those a test makes itself, and not sessions that really ended.
        ++Disconnects;
        DisconnectsOnMain = DisconnectsOnMain && IsMainThread();
        return TDebugAdapterDebugger::Disconnect();
    }
    std::vector<std::string> Stops;
    bool StopsOnMain = true, DisconnectsOnMain = true;
    int Disconnects = 0;
};

class DapClientTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        DebuggerManager().Clear();
        DebuggerManager().SetOnAddLine([this](const std::string& line, TCustomDebugger*, bool) {
            Output.push_back(line);
            return 0;
        });
        D = std::make_unique<TTestDapDebugger>();
        // The test builds the object directly, so this second construction step has to be called
        // by hand before the debugger is used.
        D->AfterConstruction();
        D->InitializedWaitMs = 1000;
        File = Write("s.py", "x = 1\ny = 2\n");
    }
    void TearDown() override {
        // The order matters: the session is closed while the adapter still listens, then the
        // debugger goes, then the adapter. The short pump lets calls already queued for the main
        // thread run out before the manager is cleared.
        if (D) D->Disconnect();
        D.reset();
        Adapter.reset();
        PumpFor(20);
        DebuggerManager().Clear();
    }
    // Connects to a fresh adapter and returns whether that worked. The outcome starts at -1 for
    // "no answer yet" and becomes 0 or 1 in the callback, which needs the main loop, so the wait
    // pumps it instead of blocking. A timeout also returns false.
    bool Start(TScriptedAdapter::TResponder responder, int listenDelayMs = 0) {
        Adapter = std::make_unique<TScriptedAdapter>(std::move(responder), listenDelayMs);
        D->Port = Adapter->Port();
        int outcome = -1;
        D->ConnectLater([&](bool ok) { outcome = ok ? 1 : 0; });
        PumpUntil([&] { return outcome >= 0; }, 120000);
        return outcome == 1;
    }
    // Connected, running, paused in frame 7 of File.
    void StartPaused(std::function<bool(TScriptedAdapter&, const TAdapterRequest&)> extra = nullptr) {
        ASSERT_TRUE(Start(DebugpyLike(std::move(extra))));
        // No program really runs, so the state that a stop would have left is set by hand. Frame
        // ids are text here, and "7" goes out as the number 7 in "frameId".
        D->Running.store(true);
        D->Paused.store(true);
        D->Location->AddFrame("7", "f", D->GetDebugFileIndex(File, true, -1), 1);
        D->Location->ThreadId = "3";
    }
    // Counts the requests since this adapter started, not since the last call, so the second
    // "setBreakpoints" of a test is awaited with count 2. Returns false after 5 s.
    bool WaitFor(const std::string& command, size_t count = 1) {
        return PumpUntil(
            [&] {
                size_t n = 0;
                for (const std::string& c : Adapter->Commands()) n += c == command;
                return n >= count;
            },
            5000);
    }
    // Later requests overwrite earlier ones, so the last match remains. The JSON is compacted for
    // comparison as plain text, and a request without arguments, or no request at all, gives "".
    std::string LastArgs(const std::string& command) {
        std::string args;
        for (const TAdapterRequest& r : Adapter->Requests())
            if (r.Command == command && r.Json) {
                IPtr<IJsonObject> a = r.Json->GetMemberObject("arguments");
                args = a ? CompactJson(a->FormatJSON(0)) : std::string();
            }
        return args;
    }
    // Gives the message as it was received, for checks on escaping and member order that a parsed
    // and reformatted copy would hide.
    std::string LastRaw(const std::string& command) {
        std::string raw;
        for (const TAdapterRequest& r : Adapter->Requests())
            if (r.Command == command) raw = r.Raw;
        return raw;
    }

    std::unique_ptr<TTestDapDebugger> D;
    std::unique_ptr<TScriptedAdapter> Adapter;
    std::string File;
    std::vector<std::string> Output;
};

TEST_F(DapClientTest, WireFormat) {
    ASSERT_TRUE(Start(DebugpyLike()));
    const std::string init = "{\"seq\":1,\"type\":\"request\",\"command\":\"initialize\",\"arguments\":{\"adapterID\":\"" +
                             D->AdapterId + "\"}}";
    EXPECT_EQ(D->AdapterId.rfind("qxdap_", 0), 0u);
    // The length covers the JSON and the line break after it, hence the 2: a text of 100 bytes is
    // announced as 102. A wrong count would make the reader cut the next message at the wrong
    // place.
    const std::string frame = "Content-Length: " + std::to_string(init.size() + 2) + "\r\n\r\n" + init + "\r\n";
    // Only the beginning is compared, because the "launch" request follows on the same connection.
    EXPECT_EQ(Adapter->Wire().substr(0, frame.size()), frame);
    ASSERT_GE(Adapter->Requests().size(), 2u);
    EXPECT_EQ(Adapter->Requests()[1].Command, "launch");
    EXPECT_EQ(Adapter->Requests()[1].Seq, 2);

    // another instance has another adapter id
    TTestDapDebugger other;
    EXPECT_NE(other.AdapterId, D->AdapterId);

    // an expression with a quote and a backslash is escaped
    D->Running.store(true);
    D->Location->AddFrame("7", "f", D->GetDebugFileIndex(File, true, -1), 1);
    TDebugPropertyInfo info;
    TDebugAsyncRequest evaluation;
    // The callback does nothing, but DoEvaluate sends nothing without a request to answer, so one
    // has to be given.
    evaluation.Callback = [](void*, const TDebugPropertyInfoArray&) {};
    // The expression is the four characters a, quote, backslash, b. In JSON the quote and the
    // backslash each gain a backslash, giving a\"\\b on the wire.
    D->DoEvaluate("a\"\\b", info, &evaluation);
    ASSERT_TRUE(WaitFor("evaluate", 1));
    EXPECT_NE(LastRaw("evaluate").find("\"arguments\":{\"expression\":\"a\\\"\\\\b\",\"frameId\":7}"), std::string::npos)
        << LastRaw("evaluate");

    // only active lines; an empty list when there are none
    const int index = D->GetDebugFileIndex(File, true, -1);
    D->AddLineInfo(index, 2, 0);
    D->AddLineInfo(index, 5, 0);
    if (TDebugFileLock rec = D->DebugFiles->FindByIndex(index)) rec->Lines[1].Active = true;
    D->SendFileBreakpoints(index);
    ASSERT_TRUE(WaitFor("setBreakpoints", 1));
    const std::string path = "{\"source\":{\"path\":\"" + JsonEscapeString(File) + "\"}";
    EXPECT_NE(LastRaw("setBreakpoints").find(path + ",\"breakpoints\":[{\"line\":5}]}"), std::string::npos)
        << LastRaw("setBreakpoints");
    if (TDebugFileLock rec = D->DebugFiles->FindByIndex(index)) rec->Lines[1].Active = false;
    D->SendFileBreakpoints(index);
    ASSERT_TRUE(WaitFor("setBreakpoints", 2));
    EXPECT_NE(LastRaw("setBreakpoints").find(path + ",\"breakpoints\":[]}"), std::string::npos)
        << LastRaw("setBreakpoints");
}

TEST_F(DapClientTest, AnswersComeLaterOnTheMainThread) {
    // Written by the test and read by the responder while it serves a request, hence atomic.
    std::atomic<bool> slow{false};
    StartPaused([&](TScriptedAdapter& a, const TAdapterRequest& r) {
        if (r.Command == "evaluate" && slow.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            a.Respond(r, true, "{\"result\":\"late\",\"variablesReference\":0}");
            return true;
        }
        if (r.Command == "evaluate") {
            a.Respond(r, true, "{\"result\":\"12\",\"type\":\"int\",\"variablesReference\":0}");
            return true;
        }
        if (r.Command == "scopes") {
            // The frame id selects the answer: frame 7 has one scope and frame 8 has two, which
            // lets the test switch cases by changing the id alone.
            const bool two = r.Raw.find("\"frameId\":8") != std::string::npos;
            a.Respond(r, true,
                      two ? "{\"scopes\":[{\"name\":\"Locals\",\"variablesReference\":4},{\"name\":\"Globals\","
                            "\"variablesReference\":5}]}"
                          : "{\"scopes\":[{\"name\":\"Locals\",\"variablesReference\":4}]}");
            return true;
        }
        if (r.Command == "variables") {
            // A "variablesReference" of 0 marks a plain value and any other number marks something
            // to expand, so "a" has no children and "o" can be asked for with reference 9.
            a.Respond(r, true,
                      "{\"variables\":[{\"name\":\"a\",\"value\":\"10\",\"type\":\"int\",\"variablesReference\":0},"
                      "{\"name\":\"o\",\"value\":\"<O>\",\"type\":\"O\",\"variablesReference\":9}]}");
            return true;
        }
        // False leaves the request to the standard answers of DebugpyLike, so the start-up still
        // works.
        return false;
    });
    // the session's evaluation ends with its answer
    TDebugPropertyInfo info;
    ASSERT_TRUE(EvaluatedValue(*D, "a + b", info));
    EXPECT_EQ(info.Value, "12");
    EXPECT_EQ(info.TypeName, "int");
    EXPECT_FALSE(info.HasChildren);

    // a slow answer: the call returns at once, the answer comes when the adapter gives it
    slow.store(true);
    bool lateCame = false;
    TDebugPropertyInfo late;
    D->EvaluateAsync("x", [&](bool, const TDebugPropertyInfo& answer) {
        late = answer;
        lateCame = true;
    });
    // The callback must not run inside the call, and it can't run before the loop is pumped on the
    // next line.
    EXPECT_FALSE(lateCame);
    ASSERT_TRUE(PumpUntil([&] { return lateCame; }, 5000));
    EXPECT_EQ(late.Value, "late");
    slow.store(false);

    // answers later: on the main thread, with their tags
    struct TAnswer {
        void* Tag;
        TDebugPropertyInfoArray Props;
        bool OnMain;
    };
    std::vector<TAnswer> answers;
    auto request = [&](int tag) {
        TDebugAsyncRequest r;
        // The tag is a small number carried in a pointer. It is handed back with the answer and
        // nothing here dereferences it.
        r.Tag = reinterpret_cast<void*>(intptr_t(tag));
        r.Callback = [&answers](void* t, const TDebugPropertyInfoArray& p) {
            answers.push_back({t, p, IsMainThread()});
        };
        return r;
    };
    TDebugAsyncRequest r1 = request(1), r2 = request(2), r3 = request(3);
    TDebugPropertyInfo unused;
    EXPECT_TRUE(D->DoEvaluate("a + b", unused, &r2));
    // Pending tells the caller that the answer is still to come through the callback, so the
    // output argument holds nothing to use yet.
    EXPECT_TRUE(r2.Pending);
    TDebugPropertyInfoArray vars;
    EXPECT_TRUE(D->DoGetProperties("4", vars, false, &r1));
    // one scope with a reference: its variables come directly
    EXPECT_TRUE(D->DoGetVariables("", vars, false, &r3));
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 3; }, 5000));
    for (const TAnswer& a : answers) EXPECT_TRUE(a.OnMain);
    // The answers are looked up by tag because their order isn't fixed: the variables request
    // needs two round trips, first the scopes and then their content.
    std::map<intptr_t, TDebugPropertyInfoArray> byTag;
    for (const TAnswer& a : answers) byTag[intptr_t(a.Tag)] = a.Props;
    ASSERT_EQ(byTag[2].size(), 1u);
    EXPECT_EQ(byTag[2][0].Value, "12");
    ASSERT_EQ(byTag[1].size(), 2u);
    EXPECT_EQ(byTag[1][0].Name, "a");
    EXPECT_EQ(byTag[1][1].Kind, 1);
    EXPECT_TRUE(byTag[1][1].HasChildren);
    EXPECT_EQ(byTag[1][1].Ref, "9");
    EXPECT_EQ(byTag[3].size(), 2u) << "the only scope's variables";
    // One request comes from the direct call for reference 4 and one from following the single
    // scope.
    EXPECT_TRUE(WaitFor("variables", 2));

    // two scopes: two kind-4 entries
    D->Location->Frames[0].Id = "8";
    ASSERT_TRUE(ListedValues(*D, "", "", vars));
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0].Name, "Locals");
    EXPECT_EQ(vars[0].Kind, 4);
    EXPECT_EQ(vars[1].Name, "Globals");

    // nothing is sent for a path, a reference that is no number, or without a frame
    const size_t before = Adapter->Requests().size();
    TDebugAsyncRequest r4 = request(4);
    EXPECT_FALSE(D->DoGetVariables("obj", vars, false, &r4));
    EXPECT_FALSE(D->DoGetProperties("x1", vars, false, &r4));
    D->Location->Frames.clear();
    EXPECT_FALSE(D->DoEvaluate("a", unused, &r4));
    EXPECT_FALSE(D->DoGetVariables("", vars, false, &r4));
    // A refused call must leave the request untouched, or its owner would wait for an answer that
    // can't come.
    EXPECT_FALSE(r4.Pending);
    // without a request nothing is sent either: no answer could reach anyone
    D->Location->AddFrame("7", "f", D->GetDebugFileIndex(File, true, -1), 1);
    EXPECT_FALSE(D->DoEvaluate("a", unused, nullptr));
    EXPECT_FALSE(D->DoGetVariables("", vars, false, nullptr));
    EXPECT_FALSE(D->DoGetProperties("4", vars, false, nullptr));
    // Gives a message sent by mistake time to reach the adapter before the counts are compared.
    PumpFor(100);
    EXPECT_EQ(Adapter->Requests().size(), before);
}

// A "request_seq" beyond the 32-bit range answers no request (9 + 2^32 is no 9), nor does one that is
// no integer; both are logged and dropped, and the real answers still arrive.
TEST_F(DapClientTest, AnAnswerToNoPendingRequestIsLoggedAndDropped) {
    std::mutex lock;
    std::vector<std::string> logged;
    // The hook may be called from the thread that reads the socket, so the list is guarded by a
    // lock.
    SetErrorLogHook([&](const std::string& text) {
        std::lock_guard g(lock);
        logged.push_back(text);
    });
    StartPaused([&](TScriptedAdapter& a, const TAdapterRequest& r) {
        if (r.Command != "evaluate") return false;
        // With request 9 the first number is 4294967305, which becomes 9 again if it is cut to 32
        // bits, and the second is the text "9" in quotes. Either would hit the waiting request if
        // the check were loose.
        for (const std::string& seq : {std::to_string(int64_t(r.Seq) + 4294967296LL), "\"" + std::to_string(r.Seq) + "\""})
            a.Send("{\"seq\":900,\"type\":\"response\",\"request_seq\":" + seq +
                   ",\"success\":true,\"command\":\"evaluate\",\"body\":{\"result\":\"wrong\",\"variablesReference\":0}}");
        // The pause gives the wrong answers time to be handled first. If one of them were
        // accepted, the value would be "wrong" by the time the right one arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        a.Respond(r, true, "{\"result\":\"right\",\"variablesReference\":0}");
        return true;
    });
    TDebugPropertyInfo info;
    ASSERT_TRUE(EvaluatedValue(*D, "x", info));
    EXPECT_EQ(info.Value, "right");

    std::vector<std::string> values;
    TDebugAsyncRequest request;
    request.Callback = [&values](void*, const TDebugPropertyInfoArray& p) {
        values.push_back(p.empty() ? std::string("(none)") : p[0].Value);
    };
    TDebugPropertyInfo unused;
    EXPECT_TRUE(D->DoEvaluate("x", unused, &request));
    ASSERT_TRUE(PumpUntil([&] { return !values.empty(); }, 5000));
    // Goes on pumping after the first answer, so that a second callback for the same request would
    // be caught by the comparison below.
    PumpFor(200);
    EXPECT_EQ(values, std::vector<std::string>{"right"});
    // Removed before the list and the lock it refers to go out of scope.
    SetErrorLogHook(nullptr);
    std::lock_guard g(lock);
    size_t dropped = 0;
    for (const std::string& l : logged) dropped += l.find("response to no request") != std::string::npos;
    // Two evaluations with two bad answers apiece make four log entries.
    EXPECT_EQ(dropped, 4u) << ::testing::PrintToString(logged);
}

TEST_F(DapClientTest, Events) {
    const std::string frames = "{\"stackFrames\":[{\"id\":11,\"name\":\"<string>\",\"line\":1,\"source\":{\"path\":\"" +
                               Dir + "/nowhere.py\"}},{\"id\":12,\"name\":\"f\",\"line\":2,\"source\":{\"path\":\"" +
                               File + "\"}},{\"id\":13,\"name\":\"<module>\",\"line\":4,\"source\":{\"path\":\"" +
                               File + "\"}}]}";
    std::atomic<bool> noFrames{false};
    StartPaused([&](TScriptedAdapter& a, const TAdapterRequest& r) {
        if (r.Command != "stackTrace") return false;
        a.Respond(r, true, noFrames.load() ? "{\"stackFrames\":[{\"id\":1,\"name\":\"x\",\"line\":1}]}" : frames);
        return true;
    });
    // Undoes the paused state that StartPaused sets, so that the events below are met by a running
    // session.
    D->Paused.store(false);
    D->Location->Clear();

    // "entry" in a run resumes unseen
    D->StepMode = smRun;
    Adapter->Event("stopped", "{\"reason\":\"entry\",\"threadId\":5}");
    // Resuming is the only visible effect of this stop, so the request serves as the sign that the
    // event has been handled before Stops is checked.
    ASSERT_TRUE(WaitFor("continue"));
    EXPECT_TRUE(D->Stops.empty());
    EXPECT_EQ(D->StepMode, smRun);

    // shown when the run stops at the first line; frames without a local file are left out
    D->StepMode = smStepOver;
    Adapter->Event("stopped", "{\"reason\":\"entry\",\"threadId\":5}");
    ASSERT_TRUE(PumpUntil([&] { return D->Stops.size() == 1; }, 5000));
    EXPECT_EQ(D->Stops[0], File + ":2");
    EXPECT_TRUE(D->StopsOnMain);
    // The thread comes from the event, 5, and not from the 3 that StartPaused had stored.
    EXPECT_EQ(LastArgs("stackTrace"), "{\"threadId\":5}");
    ASSERT_EQ(D->Location->Frames.size(), 2u);
    EXPECT_EQ(D->Location->Frames[0].Name, "f");
    EXPECT_EQ(D->Location->Frames[1].Name, "<module>");
    EXPECT_EQ(D->Location->Frames[1].Id, "13");
    EXPECT_TRUE(D->Paused.load());

    // "pause" steps over instead of showing
    Adapter->Event("stopped", "{\"reason\":\"pause\",\"threadId\":5}");
    ASSERT_TRUE(WaitFor("next"));
    EXPECT_EQ(LastArgs("next"), "{\"threadId\":5}");

    // preserveFocusHint: no stack trace, but paused
    D->Paused.store(false);
    // Counts commands of every kind, so any request at all after the event breaks the comparison,
    // not just a stack trace.
    const size_t traces = Adapter->Commands().size();
    Adapter->Event("stopped", "{\"reason\":\"breakpoint\",\"threadId\":5,\"preserveFocusHint\":true}");
    ASSERT_TRUE(PumpUntil([&] { return D->Paused.load(); }, 5000));
    PumpFor(100);
    EXPECT_EQ(Adapter->Commands().size(), traces);

    // an exception stop
    Adapter->Event("stopped", "{\"reason\":\"exception\",\"threadId\":5}");
    ASSERT_TRUE(PumpUntil([&] { return D->Stops.size() == 2; }, 5000));
    EXPECT_EQ(D->Stops[1], File + ":2 exception");

    // no frame with a local file: no stop
    noFrames.store(true);
    Adapter->Event("stopped", "{\"reason\":\"breakpoint\",\"threadId\":5}");
    // The shown entry stop and the exception asked for one trace each, so the third belongs to
    // this event. The pump after it gives the answer time to produce a stop, which must not
    // happen.
    ASSERT_TRUE(WaitFor("stackTrace", 3));
    PumpFor(150);
    EXPECT_EQ(D->Stops.size(), 2u);

    // output reaches the Output window
    Adapter->Event("output", "{\"category\":\"stdout\",\"output\":\"hello\\nworld\\n\"}");
    // One event carries two lines, and the text has to be split so that they arrive as separate
    // entries.
    ASSERT_TRUE(PumpUntil([&] { return Output.size() >= 2; }, 5000));
    EXPECT_EQ(Output[0], "hello");
    EXPECT_EQ(Output[1], "world");

    // "exited" and "terminated" end the session once, on the main thread
    Adapter->Event("exited", "{\"exitCode\":0}");
    Adapter->Event("terminated");
    ASSERT_TRUE(PumpUntil([&] { return !D->Running.load(); }, 5000));
    // Both events end a session, so after the first has done so the loop runs on to let a second
    // Disconnect show itself in the count.
    PumpFor(150);
    EXPECT_EQ(D->Disconnects, 1);
    EXPECT_TRUE(D->DisconnectsOnMain);
    EXPECT_FALSE(D->Transport);
}

// Breakpoints go without waiting for the adapter: the call returns while the answer is held, and
// the line the adapter verified is applied when the answer comes (after a wait had given up, the
// answer was dropped).
TEST_F(DapClientTest, BreakpointsGoWithoutWaitingAndTheAnswerIsAppliedWhenItComes) {
    std::mutex gateLock;
    std::condition_variable gate;
    bool open = false;
    std::atomic<int> answered{0};
    StartPaused([&](TScriptedAdapter& a, const TAdapterRequest& r) {
        if (r.Command != "setBreakpoints") return false;
        {
            // The adapter waits here until the test opens the gate. The condition is checked again
            // after a wake-up, and the limit of 20 s keeps a failed test from hanging in its
            // tear-down.
            std::unique_lock l(gateLock);
            gate.wait_for(l, std::chrono::seconds(20), [&] { return open; });
        }
        ++answered;
        a.Respond(r, true, "{\"breakpoints\":[{\"verified\":true,\"line\":4,\"id\":11}]}");
        return true;
    });
    const std::string file = Write("moved.py", "x = 1\n\n# no code\ny = 2\n");
    const int index = D->GetDebugFileIndex(file, true, -1);
    D->AddLineInfo(index, 3, 0);
    if (TDebugFileLock rec = D->DebugFiles->FindByIndex(index)) rec->Lines[0].Active = true;
    D->SendFileBreakpoints(index);
    // The gate is still closed, so no answer can have been given, and reaching this line proves
    // that the call didn't wait for one.
    EXPECT_EQ(answered.load(), 0) << "returned before the answer";
    {
        // The flag is changed under the lock, or the adapter could check it, miss the notification
        // and sleep on until its time limit.
        std::lock_guard l(gateLock);
        open = true;
    }
    gate.notify_all();
    // Reads a copy of the record and returns -1 unless it has exactly one entry, so a result of 4
    // means that the breakpoint moved and wasn't added a second time.
    const auto lineOfEntry = [&] {
        TDebugFileRec rec;
        D->GetDebugFileRec(index, rec);
        return rec.Lines.size() == 1 ? rec.Lines[0].Line : -1;
    };
    EXPECT_TRUE(PumpUntil([&] { return lineOfEntry() == 4; }, 10000)) << lineOfEntry();
}

TEST_F(DapClientTest, Connecting) {
    // "initialize" fails
    EXPECT_FALSE(Start([](TScriptedAdapter& a, const TAdapterRequest& r) { a.Respond(r, false); }));
    EXPECT_FALSE(D->Transport);
    // "initialize" is not answered in time
    D->InitializeTimeoutMs = 300;
    EXPECT_FALSE(Start([](TScriptedAdapter&, const TAdapterRequest&) {}));
    // no "initialized"
    D->InitializedWaitMs = 300;
    // "initialize" gets its answer, but the "initialized" event and the rest don't follow, so this
    // wait has to end by its own limit and count as a failed start.
    EXPECT_FALSE(Start([](TScriptedAdapter& a, const TAdapterRequest& r) {
        if (r.Command == "initialize") a.Respond(r);
    }));
    D->InitializeTimeoutMs = 5000;
    D->InitializedWaitMs = 3000;
    // "initialized" right after "initialize", and after "launch"
    EXPECT_TRUE(Start(DebugpyLike(nullptr, true)));
    // Closes the session before Start replaces the adapter it is connected to.
    D->Disconnect();
    EXPECT_TRUE(Start(DebugpyLike(nullptr, false)));
    // "configurationDone" tells the adapter that breakpoints are complete and the program may run,
    // so the exact order checked below matters: it has to be the last of the three.
    D->AfterConnect();
    ASSERT_TRUE(WaitFor("configurationDone"));
    EXPECT_EQ(Adapter->Commands(), (std::vector<std::string>{"initialize", "launch", "configurationDone"}));
    D->Disconnect();
    // an adapter that listens half a second late is reached
    EXPECT_TRUE(Start(DebugpyLike(), 500));
}

// The adapter holds its answer to "initialize" for 5 s: the start-up returns at once, the window
// answers a key within 100 ms meanwhile, and the connection is made when the answer comes.
TEST_F(DapClientTest, TheWindowAnswersWhileInitializeIsHeld) {
    std::atomic<bool> asked{false}, released{false};
    // The adapter is set up here and not through Start, because Start waits for the outcome and
    // the test has to act while the connection is still open.
    Adapter = std::make_unique<TScriptedAdapter>(DebugpyLike([&](TScriptedAdapter&, const TAdapterRequest& r) {
        if (r.Command == "initialize") {
            asked = true;
            std::this_thread::sleep_for(std::chrono::seconds(5));
            released = true;
        }
        // After the delay the normal answer follows, so the connection can still succeed.
        return false;
    }));
    D->Port = Adapter->Port();
    int outcome = -1;
    D->ConnectLater([&](bool ok) { outcome = ok ? 1 : 0; });
    EXPECT_EQ(outcome, -1) << "the call returns before the adapter answered";
    // The key is timed only once the adapter has the request, otherwise the measurement could fall
    // before the held period began.
    ASSERT_TRUE(PumpUntil([&] { return asked.load(); }, 10000));
    const long long ms = KeyHandledAfterMs();
    EXPECT_FALSE(released.load()) << "handled while the answer is still held";
    // A negative time counts as a key that wasn't handled, which the upper limit alone would let
    // through.
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 100);
    ASSERT_TRUE(PumpUntil([&] { return outcome >= 0; }, 20000));
    EXPECT_EQ(outcome, 1);
    EXPECT_EQ(Adapter->Commands(), (std::vector<std::string>{"initialize", "launch"}));
}

// While the adapter holds an evaluation's answer for 5 s, a key posted to the window's thread is
// handled at once; the hint's value comes with the answer.
TEST_F(DapClientTest, TheWindowAnswersWhileAnEvaluationsAnswerIsHeld) {
    // "asked" marks the start of the held period and "released" its end. With "asked" set and
    // "released" still false after the key, the key was handled between the two.
    std::atomic<bool> asked{false}, released{false};
    StartPaused([&](TScriptedAdapter& a, const TAdapterRequest& r) {
        if (r.Command != "evaluate") return false;
        asked = true;
        std::this_thread::sleep_for(std::chrono::seconds(5));
        released = true;
        a.Respond(r, true, "{\"result\":\"late\",\"variablesReference\":0}");
        return true;
    });
    std::vector<std::string> hints;
    D->EvaluateHintAsync("x", [&](const std::string& text) { hints.push_back(text); });
    EXPECT_TRUE(hints.empty()) << "the call returns before the answer";
    ASSERT_TRUE(PumpUntil([&] { return asked.load(); }, 10000));
    const long long ms = KeyHandledAfterMs();
    EXPECT_FALSE(released.load()) << "handled while the answer is still held";
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 100);
    // Checked again after the key, since handling it pumped the loop and an early or empty hint
    // would have arrived there.
    EXPECT_TRUE(hints.empty());
    ASSERT_TRUE(PumpUntil([&] { return !hints.empty(); }, 20000));
    EXPECT_EQ(hints, std::vector<std::string>{"late"});
}

}  // namespace
}  // namespace orvik::test

namespace orvik::test {
namespace {

// A value is set by "setExpression" when the adapter offers it, else by "setVariable" on the scope
// of the top frame that holds the name, else by an assignment evaluated in the frame.
TEST_F(DapClientTest, SettingAValueReachesTheFrame) {
    // Args is the exact JSON expected after "arguments". The new value is the text v inside
    // quotes, so those quotes appear escaped once more in the JSON.
    struct Case {
        const char* Name;
        const char* Capabilities;
        const char* Expr;
        const char* Command;
        const char* Args;
    } cases[] = {
        {"setExpression", "{\"supportsSetExpression\":true,\"supportsSetVariable\":true}", "d['k']", "setExpression",
         "{\"expression\":\"d['k']\",\"value\":\"\\\"v\\\"\",\"frameId\":7}"},
        {"setVariable", "{\"supportsSetVariable\":true}", "x", "setVariable",
         "{\"variablesReference\":12,\"name\":\"x\",\"value\":\"\\\"v\\\"\"}"},
        {"assignment", "{}", "x", "evaluate", "{\"expression\":\"x=\\\"v\\\"\",\"frameId\":7}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string caps = c.Capabilities;
        StartPaused([caps](TScriptedAdapter& a, const TAdapterRequest& r) {
            if (r.Command == "initialize") {
                a.Respond(r, true, caps);
                return true;
            }
            if (r.Command == "scopes") {
                a.Respond(r, true,
                          "{\"scopes\":[{\"name\":\"Locals\",\"variablesReference\":11},"
                          "{\"name\":\"Globals\",\"variablesReference\":12}]}");
                return true;
            }
            if (r.Command == "variables") {
                // Only the second scope holds "x", so "setVariable" has to look through both and
                // send reference 12. Taking the first scope unchecked would send 11.
                const bool globals = r.Raw.find("\"variablesReference\":12") != std::string::npos;
                a.Respond(r, true,
                          globals ? "{\"variables\":[{\"name\":\"x\",\"value\":\"1\",\"variablesReference\":0}]}"
                                  : "{\"variables\":[{\"name\":\"a\",\"value\":\"2\",\"variablesReference\":0}]}");
                return true;
            }
            return false;
        });
        // The result of setting is ignored, as the test is about which request goes out.
        D->SetValueAsync(c.Expr, "\"v\"", [](bool, const std::string&) {});
        // Looks through all requests for the command with the exact arguments, since scopes and
        // variables may be asked for before it.
        const auto sent = [&] {
            for (const TAdapterRequest& r : Adapter->Requests())
                if (r.Command == c.Command && r.Raw.find(std::string("\"arguments\":") + c.Args) != std::string::npos)
                    return true;
            return false;
        };
        EXPECT_TRUE(PumpUntil(sent, 5000)) << LastRaw(c.Command);
        // Leaves time for a second, unwanted request to arrive before the list is searched for
        // one.
        PumpFor(100);
        // no assignment evaluated besides the adapter's own way of setting it
        if (std::string(c.Command) != "evaluate")
            for (const TAdapterRequest& r : Adapter->Requests())
                EXPECT_FALSE(r.Command == "evaluate" && r.Raw.find(std::string(c.Expr) + "=") != std::string::npos)
                    << r.Raw;
        // The next case needs a debugger that hasn't learnt this adapter's capabilities, so a new
        // one is made with the steps of SetUp, after the session is closed and the old adapter is
        // gone.
        D->Disconnect();
        Adapter.reset();
        D = std::make_unique<TTestDapDebugger>();
        D->AfterConstruction();
        D->InitializedWaitMs = 1000;
    }
}

}  // namespace
}  // namespace orvik::test
