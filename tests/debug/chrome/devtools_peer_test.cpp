// The DevTools back-end against a scripted peer: target discovery, the start-up messages, the exact
// request texts, replies matched by id (late, failed, awaited later), events and the session end.
// A fake node prints the line that names the peer's port, so the session discovers the peer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <atomic>
#include <chrono>

#include <filesystem>
#include <set>
#include <thread>

#include "debug/nodejs/node_paths_manager.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/threads/thread.h"
#include "tests/debug/chrome/chrome_fixture.h"
#include "tests/debug/chrome/devtools_peer.h"
#include "tests/debug/framework/protocol_answers.h"
#include "debug/framework/message_window.h"

namespace orvik::test {
namespace {

// Runs the session object against an in-process DevToolsPeer and a shell script in place of node,
// checking what it sends and how it reacts to replies and events. SetUp ties the three together:
// the script prints the peer's port, and the peer lists one target whose URL is the test's file.
// Start returns once the peer has received the start request; after that a test toggles
// breakpoints or pushes events. Peer.Answer runs on the peer's thread and the session's handlers
// on the pumped main thread, so waits go through PumpUntil.
class DevToolsPeerTest : public ChromeFixture {
protected:
    void SetUp() override {
        ChromeFixture::SetUp();
        Script = Write("main.js", "let a = 1;\nlet b = 2;\nconsole.log(a + b);\n");
        FakeNode(Peer.Port());
        // Port 0 leaves the choice to the program, so the session has to take the port from the
        // "Debugger listening" line the fake prints.
        Command(1003, "node", "--inspect-brk=127.0.0.1:0 %url%", "nodejs_8");
        Peer.Targets = "[{\"url\": \"file://" + Script + "\", \"webSocketDebuggerUrl\": \"ws://127.0.0.1:%PORT%/main\"}]";
    }
    // A node that answers "-v", records its arguments and names Port as its debugging port.
    void FakeNode(int port, const std::string& version = "v20.1.0") {
        // "-v" exits before the loop, so node.args holds the arguments of real starts and none of
        // the version query. The last exec turns the shell into sleep under the same process id,
        // so ending the launched process leaves no child behind.
        TIsolatedUser::WriteFile(User.Bin + "/node",
                                 "#!/bin/sh\n"
                                 "[ \"$1\" = -v ] && { echo " + version + "; exit 0; }\n"
                                 "for a in \"$@\"; do echo \"$a\" >>'" + Dir + "/node.args'; done\n"
                                 "echo 'Debugger listening on ws://127.0.0.1:" + std::to_string(port) + "/main'\n"
                                 "exec sleep 60\n",
                                 0755);
    }
    // Starts a session and waits for its own start request: the peer keeps the messages of
    // earlier sessions of the same test.
    bool Start(const std::string& args = "") {
        const auto starts = [&] {
            size_t n = 0;
            for (const std::string& m : Peer.Received()) n += m.find("runIfWaitingForDebugger") != std::string::npos;
            return n;
        };
        // Counted before Run, since the request may reach the peer before Run returns; a count
        // taken later could already include it and the wait would time out.
        const size_t before = starts();
        if (!Run(Script, true, args)) return false;
        return PumpUntil([&] { return starts() > before; }, 10000);
    }
    // The first message the peer got holding Part, running the main-thread queue meanwhile.
    std::string AwaitOn(DevToolsPeer& peer, const std::string& part, int timeoutMs = 10000) {
        std::string found;
        // WaitFor with 0 ms looks once and returns, so the queue keeps running between looks; a
        // blocking wait here would hold up the session that has to send the message. The peer does
        // not drop old messages, so the match may be one from an earlier step.
        PumpUntil([&] { return !(found = peer.WaitFor(part, 0)).empty(); }, timeoutMs);
        return found;
    }
    std::string Await(const std::string& part, int timeoutMs = 10000) { return AwaitOn(Peer, part, timeoutMs); }
    // A member of a message's params.
    static std::string ParamOf(const std::string& text, const std::string& name) {
        IPtr<IJsonObject> obj;
        std::string value;
        // Text that does not parse gives an empty string, as does a missing member. Escapes are
        // already undone here: bp\"1 in the message comes back as bp"1.
        if (JsonParseObject(text, obj, false) && obj) obj->TryGetPathString("params/" + name, value);
        return value;
    }
    std::string Sent(const std::string& part) {
        // Empty when nothing matches. The log fills while KeepSentLog is set, so a test sets it
        // before the step it wants to look at.
        for (const std::string& m : Chrome->SentLog)
            if (m.find(part) != std::string::npos) return m;
        return "";
    }
    // A "paused" event at Line of the main script (script id "7"), frame id with a quote.
    std::string PausedEvent(int line, const std::string& reason = "other") {
        return "{\"method\": \"Debugger.paused\", \"params\": {\"reason\": \"" + reason +
               "\", \"data\": {\"description\": \"Error: first\\nsecond\"}, \"callFrames\": [{\"callFrameId\": \"cf\\\"1\", "
               "\"functionName\": \"f\", \"location\": {\"scriptId\": \"7\", \"lineNumber\": " +
               std::to_string(line - 1) +
               ", \"columnNumber\": 0}, \"url\": \"file://" + Script +
               "\", \"scopeChain\": [{\"type\": \"local\", \"object\": {\"type\": \"object\", \"objectId\": \"L1\"}}, "
               "{\"type\": \"global\", \"object\": {\"type\": \"object\", \"className\": \"Object\", \"objectId\": \"G1\"}}], "
               "\"this\": {\"type\": \"undefined\"}}]}}";
    }
    std::string ScriptParsed(const std::string& url, const std::string& id) {
        // The URL goes in as it is, without JSON escaping, so callers pass names that hold no
        // quote or backslash.
        return "{\"method\": \"Debugger.scriptParsed\", \"params\": {\"scriptId\": \"" + id + "\", \"url\": \"" + url +
               "\"}}";
    }

    // As a member it is built before SetUp asks for its port and destroyed after TearDown, so it
    // is still there while the session is being closed.
    DevToolsPeer Peer;
    std::string Script;
};

TEST_F(DevToolsPeerTest, DiscoveryAndStartUpMessagesInOrder) {
    std::vector<std::pair<std::string, int>> asked;
    ChromeTestHooks().OnDiscovery = [&](const std::string& url, int ms) { asked.emplace_back(url, ms); };
    Chrome->KeepSentLog = true;
    ASSERT_TRUE(Start("x y")) << OutputText();
    EXPECT_EQ(Chrome->Port, Peer.Port());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "http://127.0.0.1:" + std::to_string(Peer.Port()) + "/json/list");
    EXPECT_EQ(asked[0].second, 60000);
    // Ids start at 1 and rise in sending order. No breakpoint is set here, so no
    // setBreakpointByUrl is expected among the first five.
    const std::vector<std::string> want = {
        "{\"id\": 1, \"method\": \"Debugger.enable\"}",
        "{\"id\": 2, \"method\": \"Debugger.setBreakpointsActive\", \"params\": {\"active\": true}}",
        "{\"id\": 3, \"method\": \"Debugger.setPauseOnExceptions\", \"params\": {\"state\":\"uncaught\"}}",
        "{\"id\": 4, \"method\": \"Runtime.enable\"}",
        "{\"id\": 5, \"method\": \"Runtime.runIfWaitingForDebugger\"}",
    };
    // Guards the begin() + 5 below, which would run past a shorter log. Messages after the fifth
    // are left open.
    ASSERT_GE(Chrome->SentLog.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(Chrome->SentLog.begin(), Chrome->SentLog.begin() + 5), want);
    EXPECT_EQ(Peer.Paths(), std::vector<std::string>{"/main"});
    // node got our port flag once and the script before the run arguments
    const std::string args = TIsolatedUser::ReadFile(Dir + "/node.args");
    // The run arguments "x y" reach the program as two arguments, and the script's path arrives
    // without the quotes of the command line.
    EXPECT_EQ(args, "--inspect-brk=127.0.0.1:0\n" + Script + "\nx\ny\n");

    Chrome->Stop(0);
    ASSERT_TRUE(Finish());
    ASSERT_TRUE(Start());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].second, 30000);  // later connections wait less
}

TEST_F(DevToolsPeerTest, TargetChoice) {
    const std::string file = "file://" + Script;
    // Paths holds the WebSocket paths that completed their handshake. The peer notes a path after
    // its refusal check, so in the second row the refused "/one" is missing and "/two" stands
    // alone. The bare 5 in the third row's list is an entry that is no object and must be passed
    // over.
    struct Case {
        std::string Name, Targets;
        std::set<std::string> Refused;
        bool Attached;
        std::vector<std::string> Paths;
    } cases[] = {
        {"first of two matching",
         "[{\"url\": \"" + file + "\", \"webSocketDebuggerUrl\": \"ws://127.0.0.1:%PORT%/one\"},"
         " {\"url\": \"" + file + "\", \"webSocketDebuggerUrl\": \"ws://127.0.0.1:%PORT%/two\"}]",
         {}, true, {"/one"}},
        {"second when the first fails",
         "[{\"url\": \"" + file + "\", \"webSocketDebuggerUrl\": \"ws://127.0.0.1:%PORT%/one\"},"
         " {\"url\": \"" + file + "\", \"webSocketDebuggerUrl\": \"ws://127.0.0.1:%PORT%/two\"}]",
         {"/one"}, true, {"/two"}},
        {"other scripts skipped",
         "[{\"url\": \"file:///elsewhere.js\", \"webSocketDebuggerUrl\": \"ws://127.0.0.1:%PORT%/no\"},"
         " 5, {\"url\": \"" + file + "\", \"webSocketDebuggerUrl\": \"ws://127.0.0.1:%PORT%/yes\"}]",
         {}, true, {"/yes"}},
        {"no array", "{\"url\": \"" + file + "\"}", {}, false, {}},
        {"no match", "[{\"url\": \"file:///x.js\", \"webSocketDebuggerUrl\": \"ws://127.0.0.1:%PORT%/x\"}]", {}, false, {}},
        {"port missing", "[{\"url\": \"" + file + "\", \"webSocketDebuggerUrl\": \"ws://127.0.0.1/x\"}]", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new peer per row starts with no recorded paths; the fake node is rewritten because the
        // port changes with it.
        DevToolsPeer peer;
        peer.Targets = c.Targets;
        peer.Refused = c.Refused;
        FakeNode(peer.Port());
        // Run and not Start, because Start counts requests on the fixture's Peer and would time
        // out with this local one.
        const bool attached = Run(Script);
        EXPECT_EQ(attached, c.Attached) << OutputText();
        if (attached) EXPECT_FALSE(AwaitOn(peer, "runIfWaitingForDebugger").empty());
        EXPECT_EQ(peer.Paths(), c.Paths);
        if (!attached) EXPECT_FALSE(Chrome->Running);
        Chrome->Stop(0);
        // The session has to be over before the row's peer goes out of scope.
        ASSERT_TRUE(Finish());
    }
}

// The target list held by the peer for 5 s: Run returns at once, the window answers a key within
// 100 ms during the wait, and the session attaches when the list comes. A Stop while the list is
// still held ends the start-up: nothing attaches afterwards and nothing says "Cannot connect".
TEST_F(DevToolsPeerTest, TheWindowAnswersWhileTheTargetListIsHeld) {
    std::atomic<bool> asked{false}, released{false};
    std::atomic<int> holdMs{5000};
    Peer.TargetsAt = [&](int) {
        asked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs.load()));
        released = true;
        return Peer.Targets;
    };
    // Called on the session itself, because Start would come back after the start-up is over and
    // the test needs the state right after the call.
    ASSERT_TRUE(Chrome->Run(Script, false, true, "", CmdId, false, "", true, true, "")) << OutputText();
    EXPECT_TRUE(Chrome->Connecting()) << "Run returns before the start-up is over";
    // The key is timed once the list request has reached the peer; earlier the measurement might
    // fall before the hold.
    ASSERT_TRUE(PumpUntil([&] { return asked.load(); }, 10000));
    const long long ms = KeyHandledAfterMs();
    EXPECT_FALSE(released.load()) << "handled while the list is still held";
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, 100);
    ASSERT_TRUE(PumpUntil([&] { return !Chrome->Connecting(); }, 20000));
    EXPECT_EQ(Chrome->ConnectOutcome(), 1) << OutputText();
    EXPECT_EQ(CountOf(deConnected), 1);
    EXPECT_FALSE(Await("runIfWaitingForDebugger").empty());
    Chrome->Stop(0);
    ASSERT_TRUE(Finish());

    // Without this reset the wait for asked would end at once on the first round's value, and Stop
    // could come before the request.
    asked = released = false;
    holdMs = 2000;
    // The counts below are for the second run; the first already added one deConnected.
    Events.clear();
    Output.clear();
    ASSERT_TRUE(Chrome->Run(Script, false, true, "", CmdId, false, "", true, true, ""));
    ASSERT_TRUE(PumpUntil([&] { return asked.load(); }, 10000));
    Chrome->Stop(0);
    EXPECT_FALSE(Chrome->Connecting());
    ASSERT_TRUE(Finish());
    // The late list has to be released first, then 500 ms more are given to an attach that should
    // not happen. Without the wait the checks below would pass too early to mean anything.
    PumpUntil([&] { return released.load(); }, 5000);
    PumpFor(500);
    EXPECT_EQ(CountOf(deConnected), 0);
    EXPECT_EQ(CountOf(deStopped), 1);
    EXPECT_FALSE(Chrome->Running);
    EXPECT_FALSE(OutputHas("Cannot connect")) << OutputText();
    // The one "/main" comes from the first run: the peer's record is not reset between the two.
    EXPECT_EQ(Peer.Paths(), std::vector<std::string>{"/main"}) << "the stopped start-up opened no socket";
}

TEST(DevToolsResourcePath, FollowsThePort) {
    std::string path;
    EXPECT_TRUE(TChromeDebugger::ResourcePathAfterPort("ws://127.0.0.1:9229/abc-def", 9229, path));
    EXPECT_EQ(path, "/abc-def");
    EXPECT_TRUE(TChromeDebugger::ResourcePathAfterPort("ws://localhost:41234/devtools/page/X9229", 41234, path));
    EXPECT_EQ(path, "/devtools/page/X9229");
    // the port must be whole: 9229 is not the start of 92291
    EXPECT_FALSE(TChromeDebugger::ResourcePathAfterPort("ws://127.0.0.1:92291/x", 9229, path));
    EXPECT_FALSE(TChromeDebugger::ResourcePathAfterPort("ws://127.0.0.1/x", 9229, path));
}

// A breakpoint's id makes a round trip: the reply to the set request supplies it, RemoteId stores
// it unescaped, and the removal sends it back escaped.
TEST_F(DevToolsPeerTest, BreakpointMessagesAndStoredIds) {
    Peer.Answer = [](const std::string& text, int id) -> std::vector<std::string> {
        if (text.find("setBreakpointByUrl") != std::string::npos)
            return {"{\"id\": " + std::to_string(id) +
                    ", \"result\": {\"breakpointId\": \"bp\\\"1\", \"locations\": [{\"scriptId\": \"7\", "
                    "\"lineNumber\": 1, \"columnNumber\": 0}]}}"};
        return {"{\"id\": " + std::to_string(id) + ", \"result\": {}}"};
    };
    Chrome->KeepSentLog = true;
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Peer.Push(ScriptParsed("file://" + Script, "7")));
    PumpFor(200);
    Chrome->ToggleBreakpoint(Script, 2, 0);
    const std::string set = Await("setBreakpointByUrl");
    const int setId = DevToolsPeer::IdOf(set);
    EXPECT_EQ(set, "{\"id\": " + std::to_string(setId) +
                       ", \"method\": \"Debugger.setBreakpointByUrl\", \"params\": {\"lineNumber\":1, "
                       "\"columnNumber\":0, \"url\": \"file://" + Script + "\"}}");
    TDebugDocLineInfoRec entry;
    // The id must be stored before the next toggle, otherwise the removal would take the path
    // without an id that is tested below.
    ASSERT_TRUE(PumpUntil([&] { return Chrome->FindLineInfoByName(Script, 2, 0, entry) && !entry.RemoteId.empty(); }));
    EXPECT_EQ(entry.RemoteId, "bp\"1");
    Chrome->ToggleBreakpoint(Script, 2, 0);
    const std::string removed = Await("removeBreakpoint");
    EXPECT_NE(removed.find("\"params\": {\"breakpointId\": \"bp\\\"1\"}"), std::string::npos) << removed;
    EXPECT_EQ(ParamOf(removed, "breakpointId"), "bp\"1");
    // The line entry is still found after the removal, with its id emptied, so the old id is not
    // left for a later toggle.
    ASSERT_TRUE(PumpUntil([&] { return Chrome->FindLineInfoByName(Script, 2, 0, entry) && entry.RemoteId.empty(); }));

    // without a stored id: the file's URL with the zero-based line and the column
    Peer.Answer = nullptr;
    Chrome->ToggleBreakpoint(Script, 3, 0);
    ASSERT_FALSE(Await("\"lineNumber\":2").empty());
    Chrome->ToggleBreakpoint(Script, 3, 0);
    const std::string byUrl = Await("main.js:2:0");
    EXPECT_EQ(ParamOf(byUrl, "breakpointId"), "file://" + Script + ":2:0") << byUrl;
}

TEST_F(DevToolsPeerTest, AFileNameWithQuoteAndBackslashStaysOneUrl) {
    const std::string odd = Write("a\"b\\c.js", "1;\n");
    Chrome->KeepSentLog = true;
    ASSERT_TRUE(Start());
    Chrome->ToggleBreakpoint(odd, 1, 0);
    const std::string set = Await("setBreakpointByUrl");
    IPtr<IJsonObject> obj;
    // Parsing shows that the quote and backslash in the name did not break the request's JSON.
    ASSERT_TRUE(JsonParseObject(set, obj, false)) << set;
    std::string url;
    ASSERT_TRUE(obj->TryGetPathString("params/url", url));
    std::string back;
    DefaultPathsManager()->UrlToFileName(url, back);
    // a URL has no backslash: it names the file as node names it, a separator in its place
    EXPECT_TRUE(SameFileAsUrlPath(back, odd)) << url;
}

// Ids the debuggee hands out go back exactly as it sent them, whatever they hold: escaped where
// the request is built, never where they are read.
TEST_F(DevToolsPeerTest, IdsWithQuoteAndBackslashRoundTripIntoRequests) {
    const std::string frameId = "f\"1\\", objectId = "o\\\"b\\";
    Peer.Answer = [](const std::string& text, int id) -> std::vector<std::string> {
        if (text.find("evaluateOnCallFrame") != std::string::npos)
            return {"{\"id\": " + std::to_string(id) +
                    ", \"result\": {\"result\": {\"type\": \"object\", \"objectId\": \"o\\\\\\\"b\\\\\"}}}"};
        return {"{\"id\": " + std::to_string(id) + ", \"result\": {}}"};
    };
    Chrome->KeepSentLog = true;
    Chrome->ToggleBreakpoint(Script, 2, 0);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Peer.Push(ScriptParsed("file://" + Script, "7")));
    ASSERT_TRUE(Peer.Push(
        "{\"method\": \"Debugger.paused\", \"params\": {\"reason\": \"other\", \"callFrames\": [{\"callFrameId\": "
        "\"f\\\"1\\\\\", \"functionName\": \"f\", \"location\": {\"scriptId\": \"7\", \"lineNumber\": 1, "
        "\"columnNumber\": 0}, \"scopeChain\": [{\"type\": \"local\", \"object\": {\"type\": \"object\", "
        "\"objectId\": \"o\\\\\\\"b\\\\\"}}]}]}}"));
    ASSERT_TRUE(WaitEvent(dePaused, 1, 10000)) << OutputText();
    ASSERT_EQ(Chrome->Location->Frames.size(), 1u);
    EXPECT_EQ(Chrome->Location->Frames[0].Id, frameId);

    TDebugPropertyInfo info;
    TDebugAsyncRequest request;
    bool answered = false;
    // An empty answer leaves info as it was; answered is set either way so the wait below ends.
    request.Callback = [&](void*, const TDebugPropertyInfoArray& a) {
        answered = true;
        if (!a.empty()) info = a[0];
    };
    // The call is given the request's address and returns before the reply, so request and info
    // have to live until the callback has run.
    ASSERT_TRUE(Chrome->Evaluate("x", info, &request));
    const std::string evaluation = Await("evaluateOnCallFrame");
    EXPECT_EQ(ParamOf(evaluation, "callFrameId"), frameId) << evaluation;
    ASSERT_TRUE(PumpUntil([&] { return answered; }, 5000));
    EXPECT_EQ(info.Ref, objectId);

    TDebugPropertyInfoArray vars;
    TDebugAsyncRequest listing;
    listing.Callback = [](void*, const TDebugPropertyInfoArray&) {};
    Chrome->GetProperties(info.Ref, vars, false, &listing);
    const std::string properties = Await("Runtime.getProperties");
    EXPECT_EQ(ParamOf(properties, "objectId"), objectId) << properties;
    // ParamOf decodes, so it cannot show the escaping itself; the raw text is checked for that:
    // one level of escapes and no more.
    EXPECT_NE(properties.find("\"params\": {\"objectId\": \"o\\\\\\\"b\\\\\"}"), std::string::npos) << properties;
}

TEST_F(DevToolsPeerTest, PausedStopsValuesAndEvaluation) {
    Peer.Answer = [this](const std::string& text, int id) -> std::vector<std::string> {
        const std::string n = std::to_string(id);
        if (text.find("evaluateOnCallFrame") != std::string::npos) {
            // a pause arrives while the evaluation waits: handled after it
            return {PausedEvent(3), "{\"id\": " + n + ", \"result\": {\"result\": {\"type\": \"string\", \"value\": \"v\"}}}"};
        }
        if (text.find("Runtime.getProperties") != std::string::npos && text.find("L1") != std::string::npos)
            return {"{\"id\": " + n +
                    ", \"result\": {\"result\": [{\"name\": \"a\", \"value\": {\"type\": \"number\", \"value\": 1}}, "
                    "{\"name\": \"d\", \"value\": {\"type\": \"object\", \"className\": \"Date\", \"description\": "
                    "\"Thu Jan 01 1970\", \"objectId\": \"D1\"}}, {\"name\": \"g\", \"get\": {\"type\": \"function\"}}]}}"};
        return {"{\"id\": " + n + ", \"result\": {}}"};
    };
    Chrome->KeepSentLog = true;
    Chrome->ToggleBreakpoint(Script, 2, 0);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Peer.Push(ScriptParsed("file://" + Script, "7")));
    ASSERT_TRUE(Peer.Push(PausedEvent(2)));
    ASSERT_TRUE(WaitEvent(dePaused, 1, 10000)) << OutputText();
    EXPECT_EQ(Chrome->Location->Line, 2);
    ASSERT_EQ(Chrome->Location->Frames.size(), 1u);
    EXPECT_EQ(Chrome->Location->Frames[0].Id, "cf\"1");  // kept as the debuggee sent it

    TDebugPropertyInfoArray vars;
    ASSERT_TRUE(ListedValues(*Chrome, "", "", vars));
    // Three members of the local scope, then one entry for the global scope and one for "this".
    ASSERT_EQ(vars.size(), 5u);
    EXPECT_EQ(vars[0].Name, "a");
    EXPECT_EQ(vars[0].Value, "1");
    EXPECT_EQ(vars[1].Name, "d");
    EXPECT_EQ(vars[1].Value, "Thu Jan 01 1970");  // a Date without value shows its description
    EXPECT_EQ(vars[2].Name, "g");
    EXPECT_EQ(vars[2].Kind, 6);
    EXPECT_EQ(vars[3].Name, "global");
    EXPECT_EQ(vars[3].Kind, 3);
    EXPECT_EQ(vars[4].Name, "this");
    EXPECT_EQ(vars[4].Kind, 3);

    const int pausesBefore = CountOf(dePaused);
    std::string text;
    // -1 means no answer yet; the callback overwrites it with a count of 0 or more, which ends the
    // wait.
    int pausesAtTheAnswer = -1;
    Chrome->EvaluateAsync("x[\"k\"] + '\\\\'", [&](bool, const TDebugPropertyInfo& info) {
        text = info.Value;
        pausesAtTheAnswer = CountOf(dePaused);
    });
    ASSERT_TRUE(PumpUntil([&] { return pausesAtTheAnswer >= 0; }, 10000));
    EXPECT_EQ(text, "v");
    const std::string sent = Sent("evaluateOnCallFrame");
    // The expression holds two backslashes between its single quotes; JSON doubles them to four
    // and puts one before each double quote.
    EXPECT_NE(sent.find("\"params\": {\"callFrameId\":\"cf\\\"1\",\"expression\":\"x[\\\"k\\\"] + '\\\\\\\\'\"}"),
              std::string::npos)
        << sent;
    EXPECT_EQ(pausesAtTheAnswer, pausesBefore);  // the pause waits until the evaluation is over
    // Line 3 has no breakpoint: the queued pause runs on
    ASSERT_FALSE(Await("Debugger.resume").empty());

    // with a request record: at once, Pending, the value through the callback
    Peer.Answer = [](const std::string&, int id) -> std::vector<std::string> {
        return {"{\"id\": " + std::to_string(id) + ", \"result\": {\"result\": {\"type\": \"number\", \"value\": 42}}}"};
    };
    ASSERT_TRUE(Peer.Push(PausedEvent(2)));
    ASSERT_TRUE(WaitEvent(dePaused, pausesBefore + 1, 10000));
    std::vector<std::string> answers;
    TDebugAsyncRequest request;
    request.Callback = [&](void*, const TDebugPropertyInfoArray& a) { answers.push_back(a.empty() ? "" : a[0].Value); };
    Chrome->EvaluateText("a", &request, text);
    EXPECT_TRUE(request.Pending);
    // text still held "v" from the evaluation above, so empty shows that the call clears it rather
    // than leaving it alone.
    EXPECT_TRUE(text.empty());
    ASSERT_TRUE(PumpUntil([&] { return !answers.empty(); }, 5000));
    EXPECT_EQ(answers[0], "42");

    // global evaluation keeps its domain
    Chrome->DoEvaluateGlobal("say(\"hi\")", text);
    const std::string global = Await("Runtime.evaluate");
    EXPECT_NE(global.find("\"method\": \"Runtime.evaluate\", \"params\": {\"expression\": \"say(\\\"hi\\\")\"}}"),
              std::string::npos)
        << global;
}

// Messages of one connection are answered one after the other on the peer's thread, so the 600 ms
// of "slow" delay the other two and the reply order is fixed.
TEST_F(DevToolsPeerTest, RepliesLateFailedOrNoObject) {
    Peer.Answer = [](const std::string& text, int id) -> std::vector<std::string> {
        if (text.find("slow") != std::string::npos) {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            return {"{\"id\": " + std::to_string(id) + ", \"result\": {}}"};
        }
        if (text.find("bad") != std::string::npos)
            return {"{\"id\": " + std::to_string(id) + ", \"error\": {\"code\": -32000, \"message\": \"no\"}}"};
        // Two frames that are no reply object come before the real one; the session must pass over
        // them and still match the id.
        return {"not json", "[1, 2]", "{\"id\": " + std::to_string(id) + ", \"result\": {}}"};
    };
    ASSERT_TRUE(Start());
    // each reply reaches its own handler when it comes; nothing waits for one
    std::vector<std::string> replies;
    // Builds a handler that keeps its name by value, as the handler runs after record has
    // returned, and notes whether the reply had an error, a result or neither.
    const auto record = [&](const std::string& name) {
        return [&replies, name](TChromeMsg& reply) {
            replies.push_back(name + (reply.Error ? " error" : reply.Result ? " result" : " none"));
        };
    };
    const size_t before = Chrome->RequestCount();
    ASSERT_TRUE(Chrome->Send("slow", "", record("slow")));
    EXPECT_EQ(Chrome->RequestCount(), before + 1);  // listed until its reply comes
    ASSERT_TRUE(Chrome->Send("bad", "", record("bad")));
    ASSERT_TRUE(Chrome->Send("fine", "", record("fine")));
    EXPECT_TRUE(replies.empty()) << "no reply inside the calls";
    ASSERT_TRUE(PumpUntil([&] { return replies.size() == 3; }, 5000));
    EXPECT_EQ(replies, (std::vector<std::string>{"slow result", "bad error", "fine result"}));
    // The answered requests have left the list, the failed one included.
    EXPECT_EQ(Chrome->RequestCount(), before);
    EXPECT_TRUE(Chrome->Running);
}

TEST_F(DevToolsPeerTest, ScriptsOfTheCoreFolder) {
    Peer.Answer = [](const std::string& text, int id) -> std::vector<std::string> {
        if (text.find("getScriptSource") != std::string::npos)
            return {"{\"id\": " + std::to_string(id) + ", \"result\": {\"scriptSource\": \"exports.x = 1;\"}}"};
        return {"{\"id\": " + std::to_string(id) + ", \"result\": {}}"};
    };
    ASSERT_TRUE(Start());
    // The session's paths manager is node's own kind here; the cast gives access to CoreFolder,
    // and the check after it fails if another kind was made.
    auto* paths = dynamic_cast<TNodeJsPathManager*>(Chrome->PathsManager);
    ASSERT_TRUE(paths);
    ASSERT_FALSE(paths->CoreFolder.empty());
    // The core folder lies inside the test's temporary folder, so the files written below do not
    // reach the real user's.
    EXPECT_EQ(paths->CoreFolder.find(User.Tmp.Path()), 0u) << paths->CoreFolder;
    const std::string core = paths->CoreFolder;
    // Taken before the push, so the wait further down is for the refresh that this script causes.
    const int refreshes = CountOf(deRefreshEditors);
    ASSERT_TRUE(Peer.Push(ScriptParsed("file://" + core + "lib/x.js", "21")));
    ASSERT_TRUE(PumpUntil([&] { return CheckFileExists(core + "lib/x.js"); }, 5000));
    EXPECT_EQ(TIsolatedUser::ReadFile(core + "lib/x.js"), "exports.x = 1;");
    ASSERT_TRUE(WaitEvent(deRefreshEditors, refreshes + 1, 5000));
    // a URL that climbs out of the core folder writes nothing
    ASSERT_TRUE(Peer.Push(ScriptParsed("file://" + core + "../escaped.js", "22")));
    PumpFor(300);
    EXPECT_FALSE(CheckFileExists(GetFileDir(ExcludeTrailingPathDelimiter(core)) + "/escaped.js"));
    int sources = 0;
    for (const std::string& m : Peer.Received()) sources += m.find("getScriptSource") != std::string::npos;
    // Even the source of the escaping script was not asked for; the one request is for lib/x.js.
    EXPECT_EQ(sources, 1);
}

TEST_F(DevToolsPeerTest, EventsOfScriptsBreakpointsAndCoreStops) {
    Peer.Answer = [](const std::string& text, int id) -> std::vector<std::string> {
        if (text.find("getScriptSource") != std::string::npos)
            return {"{\"id\": " + std::to_string(id) + ", \"result\": {\"scriptSource\": \"a;\\nb;\\nc;\"}}"};
        return {"{\"id\": " + std::to_string(id) + ", \"result\": {}}"};
    };
    ASSERT_TRUE(Start());
    const std::string core = dynamic_cast<TNodeJsPathManager*>(Chrome->PathsManager)->CoreFolder;
    const std::string coreFile = core + "lib/c.js";
    const std::string other = Write("other.js", "1;\n");
    // while the breakpoints are deactivated, parsed scripts are not taken
    Chrome->Status.Include(TDebuggerStatus::BreakpointsDeactivated);
    ASSERT_TRUE(Peer.Push(ScriptParsed("file://" + other, "30")));
    PumpFor(300);
    EXPECT_EQ(Chrome->ScriptIds.count("30"), 0u);
    Chrome->Status.Exclude(TDebuggerStatus::BreakpointsDeactivated);
    ASSERT_TRUE(Peer.Push(ScriptParsed("file://" + Script, "7")));
    ASSERT_TRUE(Peer.Push(ScriptParsed("file://" + coreFile, "40")));
    // Script id 40 has to be known and its file written before the stops below refer to it.
    ASSERT_TRUE(PumpUntil([&] { return Chrome->ScriptIds.count("40") && CheckFileExists(coreFile); }, 5000));

    // "breakpointResolved" stores the id that a later removal sends
    Chrome->ToggleBreakpoint(Script, 3, 0);
    ASSERT_TRUE(Peer.Push("{\"method\": \"Debugger.breakpointResolved\", \"params\": {\"breakpointId\": \"resolved-3\", "
                          "\"location\": {\"scriptId\": \"7\", \"lineNumber\": 2, \"columnNumber\": 0}}}"));
    TDebugDocLineInfoRec entry;
    ASSERT_TRUE(PumpUntil([&] { return Chrome->FindLineInfoByName(Script, 3, 0, entry) && entry.RemoteId == "resolved-3"; }, 5000));
    Chrome->ToggleBreakpoint(Script, 3, 0);
    EXPECT_EQ(ParamOf(Await("removeBreakpoint"), "breakpointId"), "resolved-3");

    // a step over that ends in node's own code steps on; a breakpoint there stops
    auto corePause = [&](int line) {
        return "{\"method\": \"Debugger.paused\", \"params\": {\"reason\": \"other\", \"callFrames\": [{\"callFrameId\": "
               "\"c1\", \"functionName\": \"g\", \"location\": {\"scriptId\": \"40\", \"lineNumber\": " +
               std::to_string(line - 1) + ", \"columnNumber\": 0}, \"scopeChain\": []}]}}";
    };
    Chrome->ToggleBreakpoint(Script, 2, 0);
    ASSERT_TRUE(Peer.Push(PausedEvent(2)));
    ASSERT_TRUE(WaitEvent(dePaused, 1, 5000));
    Chrome->StepOver();
    ASSERT_FALSE(Await("Debugger.stepOver").empty());
    // Taken once the first stepOver has arrived, so the wait below needs a further message and
    // cannot be met by the old one.
    const size_t before = Peer.Received().size();
    ASSERT_TRUE(Peer.Push(corePause(2)));
    ASSERT_TRUE(PumpUntil([&] {
        const auto got = Peer.Received();
        return got.size() > before && got.back().find("Debugger.stepOver") != std::string::npos;
    }, 5000));
    // The stop in the core file was stepped over without telling the windows.
    EXPECT_EQ(CountOf(dePaused), 1);
    Chrome->ToggleBreakpoint(coreFile, 3, 0);
    // Ends the step by hand, so the next stop has to be reported because of the breakpoint and not
    // as a step's end.
    Chrome->StepMode = smRun;
    ASSERT_TRUE(Peer.Push(corePause(3)));
    ASSERT_TRUE(WaitEvent(dePaused, 2, 5000));
    EXPECT_EQ(Chrome->Location->FileName, coreFile);
    EXPECT_EQ(Chrome->Location->Line, 3);
}

// A line number that does not fit an int once shifted is refused before any arithmetic: the reply,
// the "breakpointResolved" and the "paused" holding it are logged and ignored; the session goes on.
TEST_F(DevToolsPeerTest, LinesOutsideTheIntRangeAreRefused) {
    std::vector<std::string> logged;
    // The hook collects the log lines; it holds a reference to a local, which is why it is taken
    // out at the end.
    SetErrorLogHook([&](const std::string& text) { logged.push_back(text); });
    // 2147483647 is the largest 32-bit int, and the step from protocol line to editor line adds 1,
    // which would overflow.
    Peer.Answer = [](const std::string& text, int id) -> std::vector<std::string> {
        if (text.find("setBreakpointByUrl") != std::string::npos)
            return {"{\"id\": " + std::to_string(id) +
                    ", \"result\": {\"breakpointId\": \"bp-big\", \"locations\": [{\"scriptId\": \"7\", "
                    "\"lineNumber\": 2147483647, \"columnNumber\": 0}]}}"};
        return {"{\"id\": " + std::to_string(id) + ", \"result\": {}}"};
    };
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Peer.Push(ScriptParsed("file://" + Script, "7")));
    PumpFor(200);
    Chrome->ToggleBreakpoint(Script, 2, 0);
    ASSERT_FALSE(Await("setBreakpointByUrl").empty());
    ASSERT_TRUE(Peer.Push("{\"method\": \"Debugger.breakpointResolved\", \"params\": {\"breakpointId\": \"r-big\", "
                          "\"location\": {\"scriptId\": \"7\", \"lineNumber\": 2147483647, \"columnNumber\": 0}}}"));
    std::string big = PausedEvent(2);
    const std::string one = "\"lineNumber\": 1,";
    ASSERT_NE(big.find(one), std::string::npos);
    big.replace(big.find(one), one.size(), "\"lineNumber\": 2147483647,");
    ASSERT_TRUE(Peer.Push(big));
    // One entry each for the reply, the resolved event and the stop.
    ASSERT_TRUE(PumpUntil([&] { return logged.size() >= 3; }, 5000)) << ::testing::PrintToString(logged);
    PumpFor(200);
    EXPECT_EQ(CountOf(dePaused), 0);
    TDebugDocLineInfoRec entry;
    ASSERT_TRUE(Chrome->FindLineInfoByName(Script, 2, 0, entry));
    // Neither bp-big nor r-big was stored: a refused position takes its id with it.
    EXPECT_TRUE(entry.RemoteId.empty()) << entry.RemoteId;
    for (const std::string& l : logged) EXPECT_NE(l.find("outside the int range"), std::string::npos) << l;
    // an ordinary pause still stops
    ASSERT_TRUE(Peer.Push(PausedEvent(2)));
    EXPECT_TRUE(WaitEvent(dePaused, 1, 5000));
    SetErrorLogHook(nullptr);
}

// Three ways a session ends without the user's Stop, then what Stop leaves on disk. Finish closes
// each of the first three rounds, so that the next start finds the previous session over.
TEST_F(DevToolsPeerTest, SessionEnd) {
    ASSERT_TRUE(Start());
    // the exact line ends the session; with text around it, not
    Chrome->OnConsoleLine("> Waiting for the debugger to disconnect...", Chrome, false);
    Chrome->OnConsoleLine("Waiting for the debugger to disconnect... ", Chrome, false);
    PumpFor(100);
    EXPECT_TRUE(Chrome->Running);
    Chrome->OnConsoleLine("Waiting for the debugger to disconnect...", Chrome, false);
    ASSERT_TRUE(PumpUntil([&] { return !Chrome->Running; }, 5000));
    EXPECT_EQ(CountOf(deStopped), 1);
    ASSERT_TRUE(Finish());

    // without captured output: the default context's end ends it, another's does not
    ASSERT_TRUE(Start());
    // From here the session goes by execution contexts instead of console output.
    Chrome->Redirect = false;
    ASSERT_TRUE(Peer.Push("{\"method\": \"Runtime.executionContextCreated\", \"params\": {\"context\": {\"id\": 4, "
                          "\"auxData\": {\"isDefault\": true}}}}"));
    ASSERT_TRUE(Peer.Push("{\"method\": \"Runtime.executionContextDestroyed\", \"params\": {\"executionContextId\": 5}}"));
    PumpFor(300);
    EXPECT_TRUE(Chrome->Running);
    ASSERT_TRUE(Peer.Push("{\"method\": \"Runtime.executionContextDestroyed\", \"params\": {\"executionContextId\": 4}}"));
    ASSERT_TRUE(PumpUntil([&] { return !Chrome->Running; }, 5000));
    ASSERT_TRUE(Finish());

    // a watcher program given by the hook: its exit 1 stops the session through the message window
    ASSERT_TRUE(Start());
    Chrome->Redirect = false;
    // The exit code is read from a file, so one script serves both rounds: 0 keeps the session, 1
    // ends it.
    const std::string watcher = Write("watcher.sh", "#!/bin/sh\necho \"$@\" >'" + Dir + "/watcher.args'\nexit $(cat '" + Dir + "/watcher.code')\n", 0755);
    ChromeTestHooks().WatcherProgram = watcher;
    TIsolatedUser::WriteFile(Dir + "/watcher.code", "0");
    Chrome->WatchNodeConsole();
    PumpFor(200);
    EXPECT_TRUE(Chrome->Running);
    EXPECT_EQ(TIsolatedUser::ReadFile(Dir + "/watcher.args"), "-ndwd " + std::to_string(Chrome->Launcher->ProcessId) + "\n");
    TIsolatedUser::WriteFile(Dir + "/watcher.code", "1");
    Chrome->WatchNodeConsole();
    ASSERT_TRUE(PumpUntil([&] { return !Chrome->Running; }, 5000));
    ASSERT_TRUE(Finish());

    // AfterStop writes the shutdown time once
    const std::string marker = GetAppTempFolder(true) + "chromedbg/chrome_shutdown_ms.txt";
    // The file is written when it is missing, so one left from the earlier rounds would hide the
    // first write.
    std::filesystem::remove(marker);
    ASSERT_TRUE(Start());
    Chrome->Stop(0);
    // Read with no pumping in between: the file is written before Stop returns.
    EXPECT_EQ(TIsolatedUser::ReadFile(marker), "551");
    // A value different from the one just written, to show that an existing file is kept.
    TIsolatedUser::WriteFile(marker, "900");
    ASSERT_TRUE(Start());
    Chrome->Stop(0);
    EXPECT_EQ(TIsolatedUser::ReadFile(marker), "900");
}

TEST_F(DevToolsPeerTest, AFixedPortInUseStartsNothing) {
    // The peer itself holds this port, which makes it taken for certain.
    Command(1003, "node", "--inspect-brk=127.0.0.1:" + std::to_string(Peer.Port()) + " %url%", "nodejs_8");
    EXPECT_FALSE(Run(Script));
    const std::string want = "Port " + std::to_string(Peer.Port()) +
                             " on 127.0.0.1 is used by another program: close it or change the port of \"nodejs_8\" "
                             "in debug.xml";
    EXPECT_TRUE(OutputHas(want)) << OutputText();
    // The fake records its arguments on a real start, so a missing file means node was not
    // launched.
    EXPECT_FALSE(CheckFileExists(Dir + "/node.args"));
    EXPECT_FALSE(Chrome->Running);
}

TEST_F(DevToolsPeerTest, ReloadPushesBreakpointsAndReloadsThePage) {
    Chrome->ToggleBreakpoint(Script, 2, 0);
    ASSERT_TRUE(Start());
    // Set after the start, so a setBreakpointByUrl in the log was sent by Reload and not during
    // start-up.
    Chrome->KeepSentLog = true;
    Chrome->Reload();
    const std::string reload = Await("location.reload");
    EXPECT_NE(reload.find("\"method\": \"Runtime.evaluate\", \"params\": {\"expression\": \"location.reload(true);\"}"),
              std::string::npos);
    EXPECT_FALSE(Sent("setBreakpointByUrl").empty());
    // Reload has just sent its request even so: it does not go by CanReload, which leaves that
    // check to its callers.
    EXPECT_FALSE(Chrome->CanReload());  // node pages are not reloaded
}


// Pushing breakpoints does not wait for the host: the call returns while the replies are held, and
// each id is stored when its reply comes (a reply that came after a wait had given up was dropped).
TEST_F(DevToolsPeerTest, BreakpointsArePushedWithoutWaitingAndCompleteWhenTheRepliesCome) {
    std::mutex gateLock;
    std::condition_variable gate;
    bool open = false;
    std::atomic<bool> hold{false};
    std::atomic<int> replied{0};
    Peer.Answer = [&](const std::string& text, int id) -> std::vector<std::string> {
        if (text.find("setBreakpointByUrl") != std::string::npos) {
            const size_t at = text.find("\"lineNumber\":");
            const std::string line = at == std::string::npos ? "?" : text.substr(at + 13, 1);
            std::string name = "early" + line;
            if (hold.load()) {
                std::unique_lock l(gateLock);
                gate.wait_for(l, std::chrono::seconds(20), [&] { return open; });
                ++replied;
                name = "held" + line;
            }
            return {"{\"id\": " + std::to_string(id) + ", \"result\": {\"breakpointId\": \"" + name + "\"}}"};
        }
        return {"{\"id\": " + std::to_string(id) + ", \"result\": {}}"};
    };
    // Known before the start, so start-up pushes them first and their ids are named early1 and
    // early2.
    Chrome->ToggleBreakpoint(Script, 2, 0);
    Chrome->ToggleBreakpoint(Script, 3, 0);
    ASSERT_TRUE(Start());
    hold = true;
    Chrome->Reload();  // pushes every breakpoint again
    // The gate is still closed here, so a Reload that waited for a reply would have sat in the
    // call for up to 20 s.
    EXPECT_EQ(replied.load(), 0) << "returned before any reply";
    {
        // Changed under the lock, so the peer's thread cannot miss it between checking open and
        // going to sleep.
        std::lock_guard l(gateLock);
        open = true;
    }
    gate.notify_all();
    TDebugDocLineInfoRec second, third;
    EXPECT_TRUE(PumpUntil([&] {
        return Chrome->FindLineInfoByName(Script, 2, 0, second) && second.RemoteId == "held1" &&
               Chrome->FindLineInfoByName(Script, 3, 0, third) && third.RemoteId == "held2";
    })) << second.RemoteId << " " << third.RemoteId;
}

// A navigation that replaces a load still going on is reported as a second start of that load: it
// is not another load (the session's own navigation would otherwise count as a reload in the
// background, and the page would run with its breakpoints off).
TEST_F(DevToolsPeerTest, ALoadThatStartsTwiceIsOneLoad) {
    ASSERT_TRUE(Start());
    // Builds Page.frameStartedLoading or Page.frameStoppedLoading, both for frame F1, so the
    // session sees the loads of one frame.
    auto loading = [](const std::string& what) {
        return "{\"method\": \"Page.frame" + what + "Loading\", \"params\": {\"frameId\": \"F1\"}}";
    };
    auto deactivations = [&] {
        int n = 0;
        for (const std::string& m : Peer.Received())
            n += m.find("setBreakpointsActive\", \"params\": {\"active\": false}") != std::string::npos;
        return n;
    };
    Chrome->Status.Include(TDebuggerStatus::ReloadPending);  // the load the session causes
    ASSERT_TRUE(Peer.Push(loading("Started")));
    // The first start uses up the pending mark; with the mark gone, the second start has to be
    // recognised by the load still going on.
    ASSERT_TRUE(PumpUntil([&] { return !Chrome->Status.Has(TDebuggerStatus::ReloadPending); }, 5000));
    ASSERT_TRUE(Peer.Push(loading("Started")));
    PumpFor(300);
    EXPECT_FALSE(Chrome->Status.Has(TDebuggerStatus::BreakpointsDeactivated));
    EXPECT_EQ(deactivations(), 0);
    // once that load is over, the next start is a reload in the background: it runs without stops
    ASSERT_TRUE(Peer.Push(loading("Stopped")));
    ASSERT_TRUE(Peer.Push(loading("Started")));
    ASSERT_TRUE(PumpUntil([&] { return Chrome->Status.Has(TDebuggerStatus::BreakpointsDeactivated); }, 5000));
    // The status alone would not show that the browser was told, and told once.
    ASSERT_TRUE(PumpUntil([&] { return deactivations() == 1; }, 5000));
}

// The window's thread never waits for the debuggee: while the peer holds an evaluation's reply for
// 5 s, a key event posted to a widget is handled at once; the hint's value comes with the reply.
TEST_F(DevToolsPeerTest, TheWindowAnswersWhileAnEvaluationsReplyIsHeld) {
    // released turns true just before the reply leaves the peer, so reading false after the key
    // proves the key was handled during the hold.
    std::atomic<bool> asked{false}, released{false};
    Peer.Answer = [&](const std::string& text, int id) -> std::vector<std::string> {
        if (text.find("evaluateOnCallFrame") != std::string::npos) {
            asked = true;
            std::this_thread::sleep_for(std::chrono::seconds(5));
            released = true;
            return {"{\"id\": " + std::to_string(id) + ", \"result\": {\"result\": {\"type\": \"string\", \"value\": \"late\"}}}"};
        }
        return {"{\"id\": " + std::to_string(id) + ", \"result\": {}}"};
    };
    // a node that stays for the whole wait (the session ends with its program)
    TIsolatedUser::WriteFile(User.Bin + "/node",
                             "#!/bin/sh\n[ \"$1\" = -v ] && { echo v20.1.0; exit 0; }\n"
                             "echo 'Debugger listening on ws://127.0.0.1:" + std::to_string(Peer.Port()) +
                                 "/main'\nexec /bin/sleep 60\n",
                             0755);
    Chrome->ToggleBreakpoint(Script, 2, 0);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Peer.Push(ScriptParsed("file://" + Script, "7")));
    ASSERT_TRUE(Peer.Push(PausedEvent(2)));
    ASSERT_TRUE(WaitEvent(dePaused, 1, 10000)) << OutputText();

    std::vector<std::string> hints;
    Chrome->EvaluateHintAsync("a", [&](const std::string& text) { hints.push_back(text); });
    EXPECT_TRUE(hints.empty()) << "the call returns before the answer";
    // Makes sure the peer's hold has begun before the key is timed.
    ASSERT_TRUE(PumpUntil([&] { return asked.load(); }, 5000));
    const auto posted = std::chrono::steady_clock::now();
    const long long ms = KeyHandledAfterMs();
    ASSERT_GE(ms, 0) << "the key was never handled";
    EXPECT_FALSE(released.load()) << "handled while the reply is still held";
    EXPECT_LT(ms, 100);
    EXPECT_TRUE(hints.empty());
    // One turn of the main loop by hand: Qt's events, then the handlers queued for the main
    // thread.
    const auto window = [] {
        QCoreApplication::processEvents();
        CheckSynchronize(1);
    };
    for (auto end = posted + std::chrono::seconds(15); hints.empty() && std::chrono::steady_clock::now() < end;) window();
    EXPECT_EQ(hints, std::vector<std::string>{"late"}) << "the value when its reply came";
}

// A "paused" that the peer sends between an evaluation's request and its reply is handled after
// that reply: the hint's answer first, then the windows hear the stop; each from the main loop, none
// inside another handler or a wait.
TEST_F(DevToolsPeerTest, AStopBetweenRequestAndReplyIsHandledAfterTheReplyOutsideAnyWait) {
    Peer.Answer = [this](const std::string& text, int id) -> std::vector<std::string> {
        if (text.find("evaluateOnCallFrame") != std::string::npos) {
            std::string second = PausedEvent(3);
            // The five characters cf\"1 are the frame id in its JSON form; cf2 makes this stop
            // distinguishable from the first.
            second.replace(second.find("cf\\\"1"), 5, "cf2");
            return {second, "{\"id\": " + std::to_string(id) + ", \"result\": {\"result\": {\"type\": \"string\", \"value\": \"v\"}}}"};
        }
        return {"{\"id\": " + std::to_string(id) + ", \"result\": {}}"};
    };
    Chrome->ToggleBreakpoint(Script, 2, 0);
    Chrome->ToggleBreakpoint(Script, 3, 0);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Peer.Push(ScriptParsed("file://" + Script, "7")));
    ASSERT_TRUE(Peer.Push(PausedEvent(2)));
    ASSERT_TRUE(WaitEvent(dePaused, 1, 10000)) << OutputText();

    std::vector<std::string> order;
    int depth = 0;
    const auto enter = [&](const std::string& what) {
        EXPECT_EQ(++depth, 1) << what << " inside another handler";
        order.push_back(what);
        --depth;
    };
    // Subscribed after the first stop, so order records the second alone.
    SubscribeDebugEvents(this, "order", [&](const TDebugEventData& data, int&) {
        if (data.Code == dePaused) enter("stop at " + std::to_string(data.Location.Line) + " " + data.Location.FrameId);
    });
    Chrome->EvaluateHintAsync("a", [&](const std::string& text) { enter("hint " + text); });
    ASSERT_TRUE(PumpUntil([&] { return order.size() >= 2; }, 10000));
    EXPECT_EQ(order, (std::vector<std::string>{"hint v", "stop at 3 cf2"}));
    // The handler refers to order, a local of this test, and must be gone before it.
    UnsubscribeDebugEvents(this, "order");
}

}  // namespace
}  // namespace orvik::test
