// The V8 debugger protocol client against a scripted peer: the greeting and the framing of what
// follows it, the exact requests, values, scopes and properties, breakpoint numbers, stops with
// their call stack, late responses and a peer that never greets.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

#include "debug/files/debug_files.h"
#include "debug/framework/message_window.h"
#include "tests/debug/v8/v8_fixture.h"
#include "tests/debug/v8/v8_peer.h"

namespace orvik::test {
namespace {

// The answer a request-form call gives through its request, awaited by running the main-thread
// queue; Came tells whether one came within Ms.
TDebugPropertyInfoArray AnswerOf(const std::function<void(TDebugAsyncRequest*)>& ask, bool* came = nullptr,
                                 int ms = 5000) {
    // Held by the callback as well, so an answer that comes after the wait has ended still writes
    // to living memory.
    auto got = std::make_shared<std::pair<bool, TDebugPropertyInfoArray>>();
    TDebugAsyncRequest request;
    request.Callback = [got](void*, const TDebugPropertyInfoArray& answer) { *got = {true, answer}; };
    ask(&request);
    PumpUntil([&] { return got->first; }, ms);
    if (came) *came = got->first;
    // Without an answer this is an empty array, just like an answer that has no entries; only came
    // tells the two apart.
    return got->second;
}

// The client with what it handled recorded.
class TRecordingV8 : public TV8Debugger {
public:
    std::vector<std::string> Handled;
    std::vector<std::pair<std::string, std::string>> Sources;
    void HandleMessageText(const std::string& text) override {
        // Recorded before the base acts on it, so a message the base refuses, such as a break with
        // a line out of range, counts as handled too.
        Handled.push_back(text);
        TV8Debugger::HandleMessageText(text);
    }
    void ScriptSourceReceived(const std::string& name, const std::string& source) override {
        // The base is not called: the source is kept for the test and goes no further.
        Sources.emplace_back(name, source);
    }
};

// Gives each test a registered client that is not connected yet. A test builds its TV8Peer, calls
// Open with it and then waits by pumping the main-thread queue, since messages and answers are
// delivered while that runs.
class V8ClientTest : public V8Fixture {
protected:
    void SetUp() override {
        V8Fixture::SetUp();
        auto d = std::make_unique<TRecordingV8>();
        // Taken before the move below hands ownership to the manager. V8 only refers to the client
        // and does not keep it alive.
        V8 = d.get();
        DebuggerManager().RegisterDebugger(std::move(d));
        Script = Write("lib/app.js", "var a = 1;\nfunction f() {\n  return a;\n}\nf();\n");
    }
    // Connects to Peer as a running session of Script.
    bool Open(TV8Peer& peer) {
        V8->Host = "127.0.0.1";
        V8->Port = peer.Port();
        V8->MainFile = Script;
        // Set by hand because no launch does it here. A protocol error turns it off again, which
        // one test waits for.
        V8->Running.store(true);
        V8->KeepSentLog = true;
        return Connect();
    }
    // The start-up goes on after ConnectLater on its own thread: its end is waited for here.
    bool Connect() {
        // -1 means no result yet, 0 a failure and 1 a success. The callback writes here by
        // reference, so this function must not return before it has run; hence the long wait
        // below.
        int outcome = -1;
        V8->ConnectLater([&](bool ok) { outcome = ok ? 1 : 0; });
        PumpUntil([&] { return outcome >= 0; }, 60000);
        return outcome == 1;
    }
    void TearDown() override {
        if (V8) {
            // A peer local to the test is already destroyed when this runs, so the client closes
            // its side alone.
            V8->Disconnect();
            V8->Running.store(false);
        }
        V8Fixture::TearDown();
    }
    bool WaitHandled(size_t count, int ms = 5000) {
        // Counts all messages since the client was made, responses as well as events: after one
        // event and one response the count is 2.
        return PumpUntil([&] { return V8->Handled.size() >= count; }, ms);
    }
    // The two numbers serve different uses: with id 31 and handle 4, breakpoints target "31",
    // while a frame's script ref and GetScriptName use 4.
    std::string ScriptEvent(const std::string& name, int id, int handle) {
        return "{\"script\":{\"name\":\"" + name + "\",\"id\":" + std::to_string(id) +
               ",\"handle\":" + std::to_string(handle) + "}}";
    }

    TRecordingV8* V8 = nullptr;
    std::string Script;
};

TEST_F(V8ClientTest, AMessageInTheGreetingsChunkIsHandled) {
    TV8Peer probe;  // only for its sequence numbers
    const std::string event = probe.EventText("afterCompile", "{\"script\":{\"name\":\"" + Script +
                                                                  "\",\"id\":31,\"handle\":4}}");
    // Greeting and event leave the peer as one chunk, so the client has to go on reading its
    // buffer once the greeting is matched.
    TV8Peer peer(nullptr, std::string(kV8Greeting) + V8Frame(event));
    ASSERT_TRUE(Open(peer));
    ASSERT_TRUE(WaitHandled(1)) << "the message after the greeting was lost";
    EXPECT_EQ(V8->Handled[0], event);
    TDebugFileRec rec;
    ASSERT_TRUE(V8->GetDebugFileRecByName(Script, rec, false));
    EXPECT_EQ(rec.RemoteName, "31");
    std::string name;
    ASSERT_TRUE(V8->GetScriptName("4", name));
    EXPECT_EQ(name, Script);
}

TEST_F(V8ClientTest, FramingJoinsSplitsAndReadsLongHeaderBlocks) {
    TV8Peer peer;
    ASSERT_TRUE(Open(peer));
    const std::string a = peer.EventText("afterCompile", ScriptEvent("/x/a.js", 1, 11));
    const std::string b = peer.EventText("afterCompile", ScriptEvent("/x/b.js", 2, 12));
    // two in one chunk
    peer.SendRaw(V8Frame(a) + V8Frame(b));
    ASSERT_TRUE(WaitHandled(2));
    // one split over two chunks, in the middle of its header and of its body
    const std::string c = peer.EventText("afterCompile", ScriptEvent("/x/c\xC3\xA9.js", 3, 13));
    const std::string framed = V8Frame(c);
    peer.SendRaw(framed.substr(0, 7));
    // The pauses let the client read each piece by itself; sent back to back, they could arrive
    // joined and the split would go untested.
    PumpFor(80);
    peer.SendRaw(framed.substr(7, 30));
    PumpFor(80);
    // The third message is still incomplete, so it is held back and not handled in part.
    EXPECT_EQ(V8->Handled.size(), 2u);
    // The cuts are at 7 and at 7 + 30 = 37, so the three pieces make up the frame without gap or
    // overlap.
    peer.SendRaw(framed.substr(37));
    ASSERT_TRUE(WaitHandled(3));
    // a header block of several lines ending with the length in another case
    const std::string d = peer.EventText("afterCompile", ScriptEvent("/x/d.js", 4, 14));
    peer.SendRaw("Type: event\r\nX-Other: 1\r\ncontent-LENGTH: " + std::to_string(d.size()) + "\r\n\r\n" + d);
    ASSERT_TRUE(WaitHandled(4));
    EXPECT_EQ(V8->Handled, (std::vector<std::string>{a, b, c, d}));
    // the length counts bytes: the accented name arrived whole
    std::string name;
    // The accented letter takes two bytes. A length taken as characters would drop the closing
    // brace and put all later messages one byte off.
    ASSERT_TRUE(V8->GetScriptName("13", name));
    EXPECT_EQ(name, "/x/c\xC3\xA9.js");
}

// Every input fed whole, one byte at a time and in two pieces at each offset gives the same messages.
TEST_F(V8ClientTest, FramingNeverDependsOnHowTheBytesWereRead) {
    const std::string a = R"({"seq":1,"type":"event","event":"x"})";
    // The zero is added as a single char, because a string built from a plain literal would end at
    // it.
    const std::string withZero = std::string(R"({"seq":2,"type":"event","event":"a)") + '\0' + R"(b"})";
    const std::string b = R"({"seq":3,"type":"event","event":"y"})";
    const std::string greeting = kV8Greeting;
    // Handled and Error are what each split of Input must give. Before the greeting, unknown lines
    // are passed over, so an input that never greets yields neither a message nor an error; after
    // it, a header without a length is an error.
    struct Case {
        const char* Name;
        std::string Input;
        std::vector<std::string> Handled;
        bool Error;
    } cases[] = {
        {"the greeting, then messages", greeting + V8Frame(a) + V8Frame(b), {a, b}, false},
        {"a zero byte inside a message", greeting + V8Frame(withZero) + V8Frame(b), {withZero, b}, false},
        {"a zero byte between the greeting and a message", greeting + std::string(1, '\0') + V8Frame(a), {a}, false},
        {"lines before the greeting", "Remote debugging\r\nwarning: x\r\n" + greeting + V8Frame(a), {a}, false},
        {"no greeting at all", "Type: event\r\n" + V8Frame(a), {}, false},
        {"a header without a length", greeting + "Type: event\r\n\r\n" + a, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // An input of n bytes is read in n + 1 ways: once whole, once byte by byte and cut in two
        // at n - 1 places.
        std::vector<std::vector<std::string>> splits{{c.Input}};
        std::vector<std::string> bytes;
        for (char ch : c.Input) bytes.emplace_back(1, ch);
        splits.push_back(bytes);
        for (size_t i = 1; i < c.Input.size(); ++i) splits.push_back({c.Input.substr(0, i), c.Input.substr(i)});
        for (const auto& reads : splits) {
            // A new client each time, so it waits for the greeting again. Bytes go straight into
            // OnData, which needs no connection.
            TRecordingV8 d;
            for (const std::string& r : reads) d.OnData(r.data(), int(r.size()));
            const std::string how = ::testing::PrintToString(reads.size()) + " reads, first " +
                                    ::testing::PrintToString(reads[0].size()) + " bytes";
            EXPECT_EQ(d.Handled, c.Handled) << how;
            EXPECT_EQ(OutputHas("Protocol error"), c.Error) << how;
            // Output belongs to the fixture; an error line left in it would be counted for the
            // next split as well.
            Output.clear();
            PumpFor(0);
        }
    }
}

TEST_F(V8ClientTest, AHeaderWithoutALengthEndsTheSessionWithAProtocolError) {
    TV8Peer peer;
    ASSERT_TRUE(Open(peer));
    // "Length" is not the header the client looks for, so it cannot tell where the body ends or
    // the next message starts.
    peer.SendRaw("Type: event\r\nLength: 5\r\n\r\n{\"a\":1}");
    ASSERT_TRUE(PumpUntil([&] { return !V8->Running.load(); }, 5000)) << OutputText();
    EXPECT_TRUE(OutputHas("Protocol error")) << OutputText();
    EXPECT_TRUE(V8->Handled.empty());
}

TEST_F(V8ClientTest, RequestsAreWrittenExactly) {
    // Only the evaluation is answered. The five requests before it go out although none of them
    // ever gets a response.
    TV8Peer peer([](TV8Peer& p, const TV8Request& r) {
        if (r.Command == "evaluate") p.Respond(r, "{\"handle\":5,\"type\":\"string\",\"value\":\"ok\"}");
    });
    ASSERT_TRUE(Open(peer));
    V8->DoStepInto();
    V8->DoStepOver();
    V8->DoStepOut();
    V8->DoResume(false);
    // Written as the same request as a step over: sequence numbers 2 and 5 below differ in nothing
    // else.
    V8->DoPause();
    TDebugPropertyInfo info;
    bool sent = false;
    const TDebugPropertyInfoArray answer = AnswerOf([&](TDebugAsyncRequest* r) {
        // The expression holds double quotes and two backslashes. In the request each quote gets a
        // backslash and the two backslashes become four, while the name in the answer must be the
        // unescaped text.
        info.Name = "s + \"q\" + '\\\\'";
        sent = V8->DoEvaluate(info.Name, info, r);
    });
    ASSERT_TRUE(sent);
    ASSERT_EQ(answer.size(), 1u);
    info = answer[0];
    EXPECT_EQ(info.Name, "s + \"q\" + '\\\\'");
    EXPECT_EQ(info.Value, "ok");
    EXPECT_EQ(info.TypeName, "string");
    // The peer gave handle 5, but a string that comes with its value has no members to fetch, so
    // no ref is kept.
    EXPECT_TRUE(info.Ref.empty());
    ASSERT_TRUE(PumpUntil([&] { return peer.Requests().size() >= 6; }, 5000));
    const std::vector<std::string> expected = {
        "{\"seq\":1,\"type\":\"request\",\"command\":\"continue\",\"arguments\":{\"stepaction\":\"in\"}}",
        "{\"seq\":2,\"type\":\"request\",\"command\":\"continue\",\"arguments\":{\"stepaction\":\"next\"}}",
        "{\"seq\":3,\"type\":\"request\",\"command\":\"continue\",\"arguments\":{\"stepaction\":\"out\"}}",
        "{\"seq\":4,\"type\":\"request\",\"command\":\"continue\"}",
        "{\"seq\":5,\"type\":\"request\",\"command\":\"continue\",\"arguments\":{\"stepaction\":\"next\"}}",
        "{\"seq\":6,\"type\":\"request\",\"command\":\"evaluate\",\"arguments\":{\"expression\":"
        "\"s + \\\"q\\\" + '\\\\\\\\'\"}}",
    };
    EXPECT_EQ(peer.Bodies(), expected);
    // the length counts the body alone, with no line break after it
    std::string wire;
    for (const std::string& body : expected) wire += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    EXPECT_EQ(peer.Wire(), wire);
}

TEST_F(V8ClientTest, ValuesAsATable) {
    // Kind is 1 for an object, in either spelling of the type, 2 for a function and 0 for the
    // rest. Children says that the property list is present and not empty: [{}] counts, [] does
    // not. In these rows null, objects and functions keep an integer handle as Ref, and numbers
    // and strings drop theirs.
    struct Case {
        const char* Json;
        const char* Type;
        const char* Value;
        const char* Ref;
        int Kind;
        bool Children;
    };
    const Case cases[] = {
        {"{\"handle\":1,\"type\":\"null\"}", "null", "null", "1", 0, false},
        {"{\"handle\":2,\"type\":\"object\",\"properties\":[{\"name\":\"x\",\"ref\":9}]}", "object", "", "2", 1, true},
        {"{\"handle\":3,\"type\":\"Object\",\"properties\":[]}", "Object", "", "3", 1, false},
        {"{\"handle\":4,\"type\":\"function\"}", "function", "", "4", 2, false},
        {"{\"handle\":5,\"type\":\"number\",\"value\":42}", "number", "42", "", 0, false},
        {"{\"handle\":6,\"type\":\"string\",\"value\":\"h\\\"i\"}", "string", "h\"i", "", 0, false},
        // a handle that is no integer is no handle: nothing of it reaches a request
        {"{\"handle\":\"1],\\\"includeSource\\\":true,\\\"x\\\":[2\",\"type\":\"object\",\"properties\":[{}]}",
         "object", "", "", 1, true},
        {"{\"handle\":7.5,\"type\":\"function\"}", "function", "", "", 2, false},
    };
    for (const Case& c : cases) {
        IPtr<IJsonObject> json;
        ASSERT_TRUE(JsonParseObject(c.Json, json, false));
        TDebugPropertyInfo info;
        // Called on the class, so the table needs neither a peer nor a session.
        TV8Debugger::ReadV8Value(*json, info);
        EXPECT_EQ(info.TypeName, c.Type) << c.Json;
        EXPECT_EQ(info.Value, c.Value) << c.Json;
        EXPECT_EQ(info.Ref, c.Ref) << c.Json;
        EXPECT_EQ(info.Kind, c.Kind) << c.Json;
        EXPECT_EQ(info.HasChildren, c.Children) << c.Json;
    }
}

// Handles, refs, ids and breakpoint numbers go back only as integers, written as numbers.
TEST_F(V8ClientTest, OnlyIntegersGoBackIntoRequests) {
    TV8Peer peer([](TV8Peer& p, const TV8Request& r) {
        // Both answers carry text where a number belongs. Pasted into a later request as it is, it
        // would close the list there and add a member of its own.
        if (r.Command == "scopes")
            p.Respond(r, "{\"scopes\":[{\"type\":1,\"object\":{\"ref\":\"1],\\\"x\\\":[2\"}},"
                         "{\"type\":0,\"object\":{\"ref\":5}}]}");
        else if (r.Command == "setbreakpoint")
            p.Respond(r, "{\"breakpoint\":\"3],\\\"y\\\":1,\\\"z\\\":[\"}");
    });
    ASSERT_TRUE(Open(peer));
    TDebugPropertyInfoArray vars, atOnce;
    vars = AnswerOf([&](TDebugAsyncRequest* r) { V8->DoGetVariables("", atOnce, false, r); });
    ASSERT_EQ(vars.size(), 2u);
    // A scope with an unusable ref is still listed, only without a ref; the one after it keeps its
    // 5.
    EXPECT_TRUE(vars[0].Ref.empty());
    EXPECT_EQ(vars[1].Ref, "5");
    // None of these is a plain integer: text around digits, nothing at all, a trailing blank and a
    // hexadecimal form.
    for (const char* ref : {"1],\"includeSource\":true,\"x\":[2", "", "7 ", "0x10"}) {
        TDebugAsyncRequest request;
        request.Callback = [](void*, const TDebugPropertyInfoArray&) {};
        EXPECT_FALSE(V8->DoGetProperties(ref, vars, false, &request)) << ref;
        // Refused before sending, so the request must not be left waiting for an answer that
        // cannot come.
        EXPECT_FALSE(request.Pending) << ref;
    }
    // a breakpoint whose number is no integer is never cleared with it
    V8->ToggleBreakpoint(Script, 2, 0);
    // Two messages: the scopes response and the setbreakpoint response. The second toggle must
    // wait for the latter, or it would not be tested against the bad number.
    ASSERT_TRUE(PumpUntil([&] { return V8->Handled.size() >= 2; }, 3000));
    V8->ToggleBreakpoint(Script, 2, 0);
    // Time for a clearbreakpoint to reach the peer if one were sent; the list of commands must
    // still end at setbreakpoint.
    PumpFor(200);
    EXPECT_EQ(peer.Commands(), (std::vector<std::string>{"scopes", "setbreakpoint"}));
}

// A line that does not fit an int once shifted is refused before any arithmetic, and logged.
TEST_F(V8ClientTest, LinesOutsideTheIntRangeAreRefused) {
    std::vector<std::string> logged;
    SetErrorLogHook([&](const std::string& text) { logged.push_back(text); });
    TV8Peer peer([](TV8Peer& p, const TV8Request& r) {
        // The protocol counts lines from 0 and the client from 1, so each line is shifted by one.
        // 2147483647 is the largest int and has no successor.
        if (r.Command == "backtrace")
            p.Respond(r, "{\"frames\":[{\"index\":0,\"line\":2147483647,\"script\":{\"ref\":4}}]}");
    });
    ASSERT_TRUE(Open(peer));
    // Makes a stop show at a line without a breakpoint, so the line number alone is the reason
    // this one is not shown.
    V8->BreakRequested = true;
    peer.Event("break", "{\"sourceLine\":2147483647,\"sourceColumn\":0,\"script\":{\"name\":\"" + Script + "\"}}");
    ASSERT_TRUE(WaitHandled(1));
    EXPECT_FALSE(V8->Paused.load());
    EXPECT_TRUE(peer.Commands().empty()) << "nothing was done for it";
    // a stop, then a backtrace with such a line leaves the frames as they were
    peer.Event("break", "{\"sourceLine\":1,\"sourceColumn\":0,\"script\":{\"name\":\"" + Script + "\"}}");
    // The three messages are the refused break, the accepted one and the response to the backtrace
    // it caused.
    ASSERT_TRUE(PumpUntil([&] { return V8->Handled.size() >= 3; }, 5000)) << OutputText();
    EXPECT_TRUE(V8->Paused.load());
    EXPECT_TRUE(V8->Location->Frames.empty());
    // The hook writes to the local list, so it is taken off before the list is read and goes out
    // of scope.
    SetErrorLogHook(nullptr);
    std::vector<std::string> refused;
    for (const std::string& l : logged)
        if (l.find("outside the int range") != std::string::npos) refused.push_back(l);
    // One entry for the break and one for the backtrace, in the order they came.
    ASSERT_EQ(refused.size(), 2u) << ::testing::PrintToString(logged);
    EXPECT_NE(refused[0].find("\"break\""), std::string::npos);
    EXPECT_NE(refused[1].find("\"backtrace\""), std::string::npos);
}

TEST_F(V8ClientTest, ScopesAndPropertiesComeFromTheirResponses) {
    TV8Peer peer([](TV8Peer& p, const TV8Request& r) {
        // Of the four scopes the one with type 5 is meant to be left out, and the last has no
        // object, so there is nothing to open in it.
        if (r.Command == "scopes") {
            p.Respond(r, "{\"scopes\":[{\"type\":1,\"index\":0,\"object\":{\"ref\":21}},"
                         "{\"type\":5,\"index\":1,\"object\":{\"ref\":22}},"
                         "{\"type\":3,\"index\":2,\"object\":{\"ref\":23}},"
                         "{\"type\":0,\"index\":3}]}");
        } else if (r.Command == "lookup") {
            p.Respond(r, "{\"21\":{\"handle\":21,\"type\":\"object\",\"properties\":["
                         "{\"name\":\"a\",\"ref\":30},{\"name\":\"noref\"},{\"name\":\"o\",\"ref\":31}]}}");
        }
    });
    // "refs" sits beside "body" in a lookup response
    ASSERT_TRUE(Open(peer));
    TDebugPropertyInfoArray vars, atOnce;
    vars = AnswerOf([&](TDebugAsyncRequest* r) { V8->DoGetVariables("", atOnce, false, r); });
    // Types 1, 3 and 0 remain, as Local, Closure and Global.
    ASSERT_EQ(vars.size(), 3u);
    EXPECT_EQ(vars[0].Name, "Local");
    EXPECT_EQ(vars[0].Kind, 3);
    EXPECT_TRUE(vars[0].HasChildren);
    EXPECT_EQ(vars[0].Ref, "21");
    EXPECT_EQ(vars[1].Name, "Closure");
    EXPECT_EQ(vars[2].Name, "Global");
    EXPECT_TRUE(vars[2].Ref.empty());
    EXPECT_FALSE(vars[2].HasChildren);

    vars = AnswerOf([&](TDebugAsyncRequest* r) { V8->DoGetProperties("21", atOnce, false, r); });
    ASSERT_TRUE(PumpUntil([&] { return peer.Requests().size() >= 2; }, 3000));
    // The ref is held as the text "21" but goes out as the number 21. Index 1 is used because the
    // scopes request was the first.
    EXPECT_EQ(peer.Requests()[1].Raw,
              "{\"seq\":2,\"type\":\"request\",\"command\":\"lookup\",\"arguments\":{\"handles\":[21],"
              "\"includeSource\":false}}");
    // Three properties came, and the one without a ref is dropped.
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(vars[0].Name, "a");
    EXPECT_EQ(vars[0].Id, 30);
    EXPECT_EQ(vars[1].Name, "o");
    EXPECT_EQ(vars[1].Ref, "31");
}

TEST_F(V8ClientTest, LookupFillsThePropertiesFromRefs) {
    TV8Peer peer([](TV8Peer& p, const TV8Request& r) {
        if (r.Command != "lookup") return;
        // Put together by hand because "refs" has to stand beside "body". The request_seq ties it
        // to the request; 900 is merely the peer's own number. The refs come in another order than
        // the properties, so they must be matched by handle: 30 gives the number 7 and 31 the
        // object.
        p.Send("{\"seq\":900,\"request_seq\":" + std::to_string(r.Seq) +
               ",\"type\":\"response\",\"command\":\"lookup\",\"success\":true,"
               "\"body\":{\"21\":{\"handle\":21,\"type\":\"object\",\"properties\":["
               "{\"name\":\"a\",\"ref\":30},{\"name\":\"o\",\"ref\":31},{\"name\":\"gone\",\"ref\":32}]}},"
               "\"refs\":[{\"handle\":31,\"type\":\"object\",\"properties\":[{\"name\":\"k\",\"ref\":40}]},"
               "{\"handle\":30,\"type\":\"number\",\"value\":7}]}");
    });
    ASSERT_TRUE(Open(peer));
    TDebugPropertyInfoArray vars, atOnce;
    vars = AnswerOf([&](TDebugAsyncRequest* r) { V8->DoGetProperties("21", atOnce, false, r); });
    ASSERT_EQ(vars.size(), 3u);
    EXPECT_EQ(vars[0].Value, "7");
    EXPECT_EQ(vars[0].TypeName, "number");
    EXPECT_EQ(vars[1].Kind, 1);
    // The object's entry in refs lists one property, k, so it can be opened through its ref.
    EXPECT_TRUE(vars[1].HasChildren);
    EXPECT_EQ(vars[1].Ref, "31");
    EXPECT_EQ(vars[2].Ref, "32");  // no value in refs: the record as the property gave it
    EXPECT_TRUE(vars[2].TypeName.empty());
}

TEST_F(V8ClientTest, AResponseAfterTheLimitIsDropped) {
    V8TestHooks().ResponseMs = 300;
    // Changed in the peer's handler, which sleeps while the test goes on, hence atomic.
    std::atomic<int> evaluations{0};
    TV8Peer peer([&](TV8Peer& p, const TV8Request& r) {
        if (r.Command != "evaluate") return;
        if (evaluations++ == 0) {
            // Longer than the 300 ms limit and the 350 ms the test sleeps, so the tick gives up on
            // the request well before this response is sent.
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            p.Respond(r, "{\"handle\":1,\"type\":\"string\",\"value\":\"late\"}");
        } else {
            p.Respond(r, "{\"handle\":2,\"type\":\"string\",\"value\":\"second\"}");
        }
    });
    ASSERT_TRUE(Open(peer));
    TDebugPropertyInfo info;
    // past the limit the request is answered as none (at a poll tick)
    bool came = false;
    const TDebugPropertyInfoArray none = AnswerOf(
        [&](TDebugAsyncRequest* r) {
            EXPECT_TRUE(V8->DoEvaluate("slow()", info, r));
            // Sleeps without pumping past the limit of 300 ms, so the tick that follows is certain
            // to find the request expired.
            std::this_thread::sleep_for(std::chrono::milliseconds(350));
            V8->OnPollTick(nullptr);
        },
        &came);
    ASSERT_TRUE(came);
    // An answer did come, but an empty one: this is how running out of time is told to the caller.
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(V8->PendingCount(), 0u);
    ASSERT_TRUE(WaitHandled(1, 3000));  // the late one arrives and finds nobody
    EXPECT_EQ(V8->PendingCount(), 0u);
    const TDebugPropertyInfoArray second = AnswerOf([&](TDebugAsyncRequest* r) { V8->DoEvaluate("fast()", info, r); });
    ASSERT_EQ(second.size(), 1u);
    // The late response must not be taken for this request; it belongs to an earlier sequence
    // number.
    EXPECT_EQ(second[0].Value, "second");
}

// What the windows ask goes out without waiting: evaluations, scopes and members come by callback
// on the main thread, outside any wait, while the main thread turns meanwhile; a response after
// the limit is answered as none once, at a poll tick, and then dropped.
TEST_F(V8ClientTest, AnswersComeByCallbackWhileTheMainThreadTurns) {
    V8TestHooks().ResponseMs = 300;
    TV8Peer peer([](TV8Peer& p, const TV8Request& r) {
        if (r.Command == "scopes")
            p.Respond(r, "{\"scopes\":[{\"type\":1,\"index\":0,\"object\":{\"ref\":21}}]}");
        else if (r.Command == "lookup")
            p.Respond(r, "{\"21\":{\"handle\":21,\"type\":\"object\",\"properties\":[{\"name\":\"a\",\"ref\":30}]}}");
        // evaluations are answered by the test
    });
    ASSERT_TRUE(Open(peer));
    ASSERT_TRUE(V8->AnswersLater());
    std::vector<std::string> answers;
    // Turns an answer into one line of name, value and ref, the ref only where there is one: "x:
    // x=5" for a number, "scopes: Local=#21" for a scope without a value.
    auto recorder = [&](const std::string& what) {
        return [&, what](void*, const TDebugPropertyInfoArray& a) {
            std::string line = what + ":";
            for (const TDebugPropertyInfo& p : a) line += " " + p.Name + "=" + p.Value + (p.Ref.empty() ? "" : "#" + p.Ref);
            answers.push_back(line);
        };
    };
    TDebugAsyncRequest evaluation;
    evaluation.Callback = recorder("x");
    TDebugPropertyInfo info;
    ASSERT_TRUE(V8->DoEvaluate("x", info, &evaluation));
    EXPECT_TRUE(evaluation.Pending);
    bool turned = false;
    // Queued, not run on the spot, so turned becomes true only if the main thread gets to its
    // queue while the evaluation is open.
    TThread::ForceQueue(nullptr, [&] { turned = true; });
    ASSERT_TRUE(PumpUntil([&] { return turned && peer.Requests().size() == 1; }, 3000));
    EXPECT_TRUE(answers.empty()) << "the main thread turned while the response was outstanding";
    // Sent by the test itself after the checks above, so the response cannot have come before
    // them.
    peer.Respond(peer.Requests()[0], "{\"handle\":1,\"type\":\"number\",\"value\":5}");
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 1; }, 3000));

    TDebugAsyncRequest scopes, members;
    scopes.Callback = recorder("scopes");
    members.Callback = recorder("members");
    TDebugPropertyInfoArray vars;
    V8->DoGetVariables("", vars, false, &scopes);
    // Sent while the scopes request is still open; each answer has to find its own callback.
    V8->DoGetProperties("21", vars, false, &members);
    EXPECT_TRUE(scopes.Pending && members.Pending);
    // The array passed in stays empty, as the result goes to the callback alone.
    EXPECT_TRUE(vars.empty());
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 3; }, 3000));
    EXPECT_EQ(answers, (std::vector<std::string>{"x: x=5", "scopes: Local=#21", "members: a=#30"}));

    // too late: answered as none at a poll tick, the response then finds nobody
    TDebugAsyncRequest slow;
    slow.Callback = recorder("slow");
    ASSERT_TRUE(V8->DoEvaluate("slow()", info, &slow));
    ASSERT_TRUE(PumpUntil(
        [&] {
            V8->OnPollTick(nullptr);
            return answers.size() == 4;
        },
        5000));
    EXPECT_EQ(answers.back(), "slow:");
    EXPECT_EQ(V8->PendingCount(), 0u);
    // Taken before the late response is sent, so waiting for one more means waiting for just that
    // message.
    const size_t handled = V8->Handled.size();
    peer.Respond(peer.Requests().back(), "{\"handle\":2,\"type\":\"string\",\"value\":\"late\"}");
    ASSERT_TRUE(WaitHandled(handled + 1, 3000));
    // A second call of the callback would show up in this time as a fifth entry.
    PumpFor(50);
    EXPECT_EQ(answers.size(), 4u);
}

TEST_F(V8ClientTest, ClearingABreakpointSendsTheDebuggeesNumber) {
    TV8Peer peer([](TV8Peer& p, const TV8Request& r) {
        if (r.Command == "setbreakpoint") p.Respond(r, "{\"type\":\"scriptId\",\"breakpoint\":77}");
    });
    ASSERT_TRUE(Open(peer));
    peer.Event("afterCompile", ScriptEvent(Script, 31, 4));
    ASSERT_TRUE(WaitHandled(1));
    const int index = V8->GetDebugFileIndex(Script, true);
    // The line entry has to exist first: it is where the debuggee's breakpoint number is stored,
    // and without it nothing is sent.
    ASSERT_TRUE(V8->AddLineInfo(index, 3, 0));
    EXPECT_TRUE(V8->DoSetBreakpoint(Script, 3, 0, true));
    // The afterCompile event and the setbreakpoint response. Clearing before the response would
    // find no number yet.
    ASSERT_TRUE(WaitHandled(2));
    TDebugDocLineInfoRec entry;
    ASSERT_TRUE(V8->FindLineInfoByName(Script, 3, 0, entry));
    EXPECT_EQ(entry.RemoteId, "77");
    EXPECT_TRUE(V8->DoSetBreakpoint(Script, 3, 0, false));
    // a line without an entry sends nothing
    EXPECT_TRUE(V8->DoSetBreakpoint(Script, 4, 0, true));
    ASSERT_TRUE(PumpUntil([&] { return peer.Requests().size() >= 2; }, 3000));
    // Leaves time for a third request to arrive, so that the exact count below means something.
    PumpFor(50);
    const std::vector<TV8Request> requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Raw, "{\"seq\":1,\"type\":\"request\",\"command\":\"setbreakpoint\",\"arguments\":{"
                               "\"type\":\"scriptId\",\"target\":\"31\",\"line\":2}}");
    EXPECT_EQ(requests[1].Raw,
              "{\"seq\":2,\"type\":\"request\",\"command\":\"clearbreakpoint\",\"arguments\":{\"breakpoint\":77}}");
}

TEST_F(V8ClientTest, ABreakStopsAndTheBacktraceFillsTheFrames) {
    TV8Peer peer([](TV8Peer& p, const TV8Request& r) {
        // The frames differ in what they lack: the first is complete, the second refers to a
        // script never announced, and the third has neither line nor script.
        if (r.Command == "backtrace")
            p.Respond(r, "{\"fromFrame\":0,\"toFrame\":2,\"frames\":["
                         "{\"index\":0,\"line\":2,\"func\":{\"name\":\"f\"},\"script\":{\"ref\":4}},"
                         "{\"index\":1,\"line\":4,\"script\":{\"ref\":99}},{\"index\":2}]}");
    });
    ASSERT_TRUE(Open(peer));
    peer.Event("afterCompile", ScriptEvent(Script, 31, 4));
    ASSERT_TRUE(WaitHandled(1));
    V8->BreakRequested = true;  // as a start at the first statement asks
    peer.Event("break", "{\"sourceLine\":2,\"sourceColumn\":2,\"script\":{\"name\":\"" + Script + "\",\"id\":31}}");
    // Waits for the frames and not for the pause, since the backtrace is asked for at the stop and
    // answered later.
    ASSERT_TRUE(PumpUntil([&] { return V8->Location->Frames.size() == 3; }, 5000)) << OutputText();
    EXPECT_TRUE(V8->Paused.load());
    EXPECT_EQ(V8->Location->FileName, Script);
    // The line is shifted from 2 to 3, but the column stays as sent.
    EXPECT_EQ(V8->Location->Line, 3);
    EXPECT_EQ(V8->Location->Column, 2);
    const TDebugFrameStackArray& frames = V8->Location->Frames;
    EXPECT_EQ(frames[0].Id, "0");
    EXPECT_EQ(frames[0].Line, 3);
    EXPECT_EQ(frames[0].Name, "f");
    // Resolved through handle 4 from the afterCompile event, so that event has to be handled
    // before the break.
    EXPECT_EQ(frames[0].FileIndex, V8->GetDebugFileIndex(Script, false));
    EXPECT_EQ(frames[1].Line, 5);
    EXPECT_EQ(frames[1].FileIndex, -1);  // an unknown script
    // A frame without a line stays at 0; it is not shifted to 1 as if the line had been sent as 0.
    EXPECT_EQ(frames[2].Line, 0);
    EXPECT_EQ(peer.Commands(), (std::vector<std::string>{"backtrace"}));

    // resuming forgets the handles; a backtrace arriving now is dropped
    V8->Continue(false);
    std::string name;
    EXPECT_FALSE(V8->GetScriptName("4", name));
    EXPECT_EQ(V8->Scripts[Script], 0);
    // Answers request 1, the backtrace that was already answered, now that the session is running
    // again.
    peer.Send(peer.ResponseText(1, "backtrace", true, "{\"frames\":[{\"index\":0,\"line\":1}]}"));
    // The fourth message, after the afterCompile event, the break and the first backtrace
    // response.
    ASSERT_TRUE(WaitHandled(4));
    EXPECT_TRUE(V8->Location->Frames.empty());
}

TEST_F(V8ClientTest, NoGreetingWithinTheLimitGivesFalse) {
    V8TestHooks().GreetingMs = 300;
    // Accepts the connection but sends nothing, so only the 300 ms limit ends the start-up.
    TV8Peer silent(nullptr, "");
    EXPECT_FALSE(Open(silent));
    // A well-formed header block that is not the greeting must not count as one.
    TV8Peer wrong(nullptr, "Type: hello\r\nContent-Length: 0\r\n\r\n");
    EXPECT_FALSE(Open(wrong));
    // nothing listening
    V8->Port = testnet::UnusedPort();
    // Called directly, because Open would take the port from a peer that listens.
    EXPECT_FALSE(Connect());
}

}  // namespace
}  // namespace orvik::test
