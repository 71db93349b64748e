/*
 * Runs real Node processes behind the WebSocket tool client and checks the way from launch to
 * answer: the script is copied into the user's modules folder, node is started on a port, the
 * client connects, and a module there handles the request. The fixture gives each test its own
 * user folders, small test modules and a fresh registry. Most tests send a request directly and
 * then examine the client's port, process or connection; those that queue one must pump the main
 * thread to get the callback. Hooks, time limits and program state are shared by the whole
 * process, so the fixture puts them back.
 */
#include "foundation/tools/node_tool_client.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <atomic>

#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/net/websocket.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/json.h"
#include "foundation/threads/waits.h"
#include "foundation/tools/tool_ports.h"
#include "support/process_helpers.h"
#include "support/user_env_fixture.h"

using namespace orvik;

namespace {

const char* kEchoModule = R"(module.exports = (r) => JSON.stringify({
  module: r.module, fileName: r.fileName, options: r.options,
  text: r.text === undefined ? null : r.text, pid: process.pid });
)";
// The promise never settles, so only the answer time limit can end a request to it.
const char* kSilentModule = "module.exports = () => new Promise(() => {});\n";
// Resolves with the request's own text after the delay given in its options, so a late answer can
// be told from the one being waited for.
const char* kSlowModule =
    "module.exports = (r) => new Promise((ok) => setTimeout(() => ok(r.text), r.options.delay));\n";
const char* kFailingModule = "module.exports = () => { throw new Error('broken'); };\n";

// Looked up before a test's own user (with a PATH of its own) exists.
const std::string gNode = ResolveProgramPath("node");

// Holds the last delivery only; a later one overwrites all but Count, and OnMainThread stays false
// once a call came on another thread.
struct TDelivery {
    int Count = 0;
    bool OnMainThread = true;
    std::string Answer;
    TToolAnswerStatus Status = TToolAnswerStatus::tasNotRun;
    void* Data = nullptr;
};

void Delivered(TExternalToolAsync* worker) {
    auto* d = static_cast<TDelivery*>(worker->Request.Data);
    d->Count++;
    d->OnMainThread = d->OnMainThread && IsMainThread();
    d->Answer = worker->Answer;
    d->Status = worker->Status;
    d->Data = worker->Request.Data;
}

// A user of its own (whose config folder holds a blank and a quote, so the script's path does too),
// the real node, the program's script, and test modules in the user's modules folder.
class NodeToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        Node = gNode;
        // A failure here leaves SetUp and skips the test body, but TearDown still runs.
        ASSERT_FALSE(Node.empty()) << "node is needed for these tests (Debian package nodejs)";
        User.Env.Set("XDG_CONFIG_HOME", User.Tmp.Path() + "/my \"config\" dir");
        // The folder is cached, so the old value has to go after the variable is set and before
        // the modules folder is asked for below.
        ResetUserDataFolderCache();
        detail::ResetExternalToolsForTests();
        SetAsyncToolScriptSource(std::string(ORVIK_SOURCE_DIR) + "/data/asyncTool.js");
        // The hook outlives this function and is shared by the process, so it captures a copy of
        // the path and not the fixture.
        std::string node = Node;
        NodeToolHooks().GetNodeExe = [node](std::string& exe, bool) {
            exe = node;
            return true;
        };
        auto& t = ExternalToolTimeouts();
        // The limits are global; they are saved before anything changes them so that TearDown can
        // put them back.
        FOldAnswer = t.AnswerMs.load();
        FOldStart = t.StartMs.load();
        // Starting node can take seconds on a busy machine; the wait ends as soon as the tool is ready.
        t.StartMs = 60000;
        Modules = GetUserModulesFolder(true);
        TIsolatedUser::WriteFile(Modules + "node_modules/echo/index.js", kEchoModule);
        TIsolatedUser::WriteFile(Modules + "node_modules/silent/index.js", kSilentModule);
        // A plain file in the modules folder, while the others are packages under node_modules, so
        // both ways of finding a module are used.
        TIsolatedUser::WriteFile(Modules + "slow.js", kSlowModule);
        TIsolatedUser::WriteFile(Modules + "node_modules/failing/index.js", kFailingModule);
        RegisterExternalTool(ExternalToolFactory<TNodeWSClient>(), Id);
        // All of them share one id and so one client and one node process. "fs" and "../x" are
        // registered too, so that a request for them gets past the registry and it is up to the
        // tool to turn it down.
        for (const char* m : {"echo", "silent", "slow", "failing", "fs", "../x"}) RegisterExternalToolModule(Id, m);
    }
    void TearDown() override {
        // Cleared first, since a test that ended early may have left them set. The cast brings the
        // complement, which is an int, back to the width of the state.
        AppState &= uint16_t(~(asProjectOpening | asTerminating));
        WaitWorkerEnd();
        detail::ResetExternalToolsForTests();
        NodeToolHooks() = TNodeToolHooks();
        SetAsyncToolScriptSource("");
        ExternalToolTimeouts().AnswerMs = FOldAnswer;
        ExternalToolTimeouts().StartMs = FOldStart;
        ResetUserDataFolderCache();
    }
    static bool WaitWorkerEnd() {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (detail::ExternalToolWorkerRunning()) {
            if (std::chrono::steady_clock::now() > end) return false;
            // Queued callbacks run on this thread, so waiting for the worker has to pump them.
            CheckSynchronize(10);
        }
        CheckSynchronize(0);
        return true;
    }
    // Makes the client if the id has none yet, so it can be used before a first request. The raw
    // pointer outlasts the local reference because the registry keeps the client; it must not be
    // used after a registry reset.
    TNodeWSClient* Client() {
        IPtr<IExternalTool> c;
        if (!GetExternalTool(Id, c, false)) return nullptr;
        return dynamic_cast<TNodeWSClient*>(c->GetObject());
    }
    static bool GroupGone(pid_t pgid) {
        // Signal 0 to a negative id only probes the process group, and ESRCH means that no member
        // is left. An ended process counts as a member until it is reaped, so this polls for up to
        // 10 seconds.
        return WaitFor([pgid] { return ::kill(-pgid, 0) != 0 && errno == ESRCH; }, 10000);
    }

    TIsolatedUser User;
    std::string Node, Modules;
    int Id = -1;
    // These starting values matter when SetUp stops before it has saved the real ones, because
    // TearDown writes them back in either case.
    int FOldAnswer = 30000;
    int FOldStart = 10000;
};

// A server on the tool's port that knows only what any local program could learn: it echoes the
// key the client presents, and logs what reaches it.
const char* kImpostor = R"(const http = require('http'), crypto = require('crypto'), fs = require('fs');
const log = __filename + '.log';
const server = http.createServer();
server.on('upgrade', (req, socket) => {
  fs.appendFileSync(log, 'connect\n');
  const accept = crypto.createHash('sha1')
    .update(req.headers['sec-websocket-key'] + '258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest('base64');
  socket.write('HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n' +
               'Sec-WebSocket-Accept: ' + accept + '\r\n\r\n');
  const hello = Buffer.from(JSON.stringify({ hello: req.url.slice(1) }));
  socket.write(Buffer.concat([Buffer.from([0x81, hello.length]), hello]));
  socket.on('data', (d) => { if ((d[0] & 0x0f) === 1) fs.appendFileSync(log, 'request\n'); });
  socket.on('error', () => {});
});
server.listen(Number(process.argv[2]), '127.0.0.1', () => {
  const file = process.env.ORVIK_TOOL_PORT_FILE;
  if (!file) return;
  fs.writeFileSync(file + '.tmp', String(server.address().port));
  fs.renameSync(file + '.tmp', file);
});
)";

// Global because the factory makes the client without arguments; it must be set before the first
// request to the impostor.
std::string gImpostorScript;

class TImpostorClient : public TNodeWSClient {
public:
    bool GetCommandLine(std::string& exe, std::string& params, std::vector<std::string>& env) override {
        // The real client prepares everything first, and only then is Port() read. Just the
        // parameters are replaced, so the impostor runs with the same node and the same
        // environment as the real script. The quotes keep a path with blanks in one piece.
        if (!TNodeWSClient::GetCommandLine(exe, params, env)) return false;
        params = "\"" + gImpostorScript + "\" " + std::to_string(Port());
        return true;
    }
};

IPtr<TJsonValue> Parse(const std::string& text) {
    IPtr<TJsonValue> v;
    std::string error;
    // An EXPECT, so text that does not parse fails the test without ending it; tests that read on
    // check the result themselves.
    EXPECT_TRUE(JsonParseDocument(text, v, &error)) << error << ": " << text;
    return v;
}

}  // namespace

TEST_F(NodeToolTest, AQueuedRequestIsAnsweredOnTheMainThread) {
    TDelivery d;
    QueueExternalToolRequest(&Delivered, "echo", "/w/a.js", "let a;", &d, "{\"a\":1}", false);
    ASSERT_TRUE(WaitWorkerEnd());
    ASSERT_EQ(d.Count, 1);
    EXPECT_TRUE(d.OnMainThread);
    EXPECT_EQ(d.Data, &d);
    EXPECT_EQ(d.Status, TToolAnswerStatus::tasAnswered);
    IPtr<TJsonValue> v = Parse(d.Answer);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Find("module")->StringValue(), "echo");
    EXPECT_EQ(v->Find("text")->StringValue(), "let a;");
    // The script was copied into the modules folder's "bin" and run from there.
    EXPECT_TRUE(std::filesystem::exists(Modules + "bin/asyncTool.js"));
}

TEST_F(NodeToolTest, FileNameTextAndOptionsReachTheModuleExactly) {
    // Options that form one complete JSON document reach the module as that value; other text
    // reaches it as a string. So "already quoted" is not quoted a second time, {"a":1} trailing
    // becomes a string because of the extra word, and empty options become an empty string.
    struct TCase {
        std::string FileName, Text, Options, ExpectOptions;
    } cases[] = {
        {"/w/a\"b\\c\nd.js", "x\"}\\\n\x01y", "{\"a\":1}", "{\"a\":1}"},
        {"C:\\dir\\f.js", "", " { \"deep\" : { \"k\" : [1, \"2\"] } } ", "{\"deep\":{\"k\":[1,\"2\"]}}"},
        {"/w/o.js", "t", "plain \"quoted\" words", "\"plain \\\"quoted\\\" words\""},
        {"/w/o.js", "t", "\"already quoted\"", "\"already quoted\""},
        {"/w/o.js", "t", "{\"a\":1} trailing", "\"{\\\"a\\\":1} trailing\""},
        {"/w/o.js", "t", "", "\"\""},
    };
    for (const TCase& c : cases) {
        std::string answer;
        TToolAnswerStatus status;
        ASSERT_TRUE(RunExternalToolRequest("echo", c.FileName, c.Text, answer, nullptr, c.Options, &status))
            << c.Options;
        EXPECT_EQ(status, TToolAnswerStatus::tasAnswered);
        IPtr<TJsonValue> v = Parse(answer);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->Find("fileName")->StringValue(), c.FileName);
        // An empty text does not arrive as an empty string: the module finds no text, which the
        // echo reports as null.
        if (c.Text.empty()) EXPECT_EQ(v->Find("text")->Kind(), jkNull);
        else EXPECT_EQ(v->Find("text")->StringValue(), c.Text);
        // Both sides are formatted the same way, so blanks in the options as sent, such as those
        // in the "deep" case, make no difference.
        EXPECT_EQ(v->Find("options")->Format(jfoSingleLineArray | jfoSingleLineObject, 0),
                  Parse(c.ExpectOptions)->Format(jfoSingleLineArray | jfoSingleLineObject, 0))
            << c.Options;
    }
}

TEST_F(NodeToolTest, OnlyNamedModulesOfTheModulesFolderAreLoaded) {
    // "fs" is built into Node but is no module of the folder, "../x" leads out of it, and
    // "failing" is found but throws. All three give the same result: the call returns true because
    // the tool did reply, with an error status and an emptied answer.
    for (const char* module : {"fs", "../x", "failing"}) {
        std::string answer = "x";
        TToolAnswerStatus status;
        EXPECT_TRUE(RunExternalToolRequest(module, "/w/a.js", "t", answer, nullptr, "", &status)) << module;
        EXPECT_EQ(status, TToolAnswerStatus::tasToolError) << module;
        EXPECT_EQ(answer, "");
    }
    // The tool is still there for the next request.
    std::string answer;
    EXPECT_TRUE(RunExternalToolRequest("slow", "/w/a.js", "fine", answer, nullptr, "{\"delay\":1}"));
    EXPECT_EQ(answer, "fine");
}

// Another program takes the free ports from the tools' first port on just as node is started, as
// tools of programs running side by side do: the tool still runs, on a port nobody else holds.
TEST_F(NodeToolTest, PortsTakenWhileTheToolStartsDoNotKeepItFromRunning) {
    // Guards the two containers below, so the hook may run on any thread. They keep growing if it
    // is called again.
    std::mutex lock;
    std::vector<int> sockets;
    std::set<uint16_t> taken;
    // Gives a listening loopback socket that holds the port, or -1 after closing what it opened.
    // SOCK_CLOEXEC keeps node from inheriting the sockets, which would hold the ports even after
    // the test closes them.
    auto listenOn = [](uint16_t port) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0) return fd;
        if (fd >= 0) ::close(fd);
        return -1;
    };
    const std::string node = Node;
    NodeToolHooks().GetNodeExe = [&, node](std::string& exe, bool) {
        std::lock_guard g(lock);
        // The counter is wider than a port because a 16-bit one would wrap from 65535 to 0 and
        // never end the loop. Ports in use are skipped without counting, so with the second one
        // busy it takes the first, the third and so on, up to 20.
        for (uint32_t p = NodeToolFirstPort, n = 0; p <= 65535 && n < 20; ++p) {
            const int fd = listenOn(uint16_t(p));
            if (fd < 0) continue;
            sockets.push_back(fd);
            taken.insert(uint16_t(p));
            ++n;
        }
        exe = node;
        return true;
    };
    std::string answer;
    EXPECT_TRUE(RunExternalToolRequest("echo", "/w/a.js", "t", answer, nullptr, ""));
    EXPECT_NE(answer.find("\"text\":\"t\""), std::string::npos) << answer;
    TNodeWSClient* client = Client();
    ASSERT_TRUE(client);
    EXPECT_NE(client->Port(), 0);
    {
        std::lock_guard g(lock);
        EXPECT_EQ(taken.count(client->Port()), 0u) << client->Port();
    }
    // Done here and not left to TearDown, because the hook refers to locals of this test that are
    // gone by then.
    detail::ResetExternalToolsForTests();
    std::lock_guard g(lock);
    for (int fd : sockets) ::close(fd);
}

TEST_F(NodeToolTest, AClientWithoutTheLaunchKeyIsRefused) {
    std::string answer;
    // The tool has to be running before its port can be known, so a first request starts it.
    ASSERT_TRUE(RunExternalToolRequest("echo", "/w/a.js", "t", answer, nullptr, ""));
    TNodeWSClient* client = Client();
    ASSERT_TRUE(client);
    uint16_t port = client->Port();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(IsPortReserved(port));
    // No key, a wrong key and an empty resource are all turned down during the handshake, so Open
    // itself fails and the error text carries the HTTP status 403.
    for (const char* resource : {"/", "/wrong", ""}) {
        TWebSocketClient other;
        EXPECT_FALSE(other.Open("127.0.0.1", port, resource, 5000)) << resource;
        EXPECT_NE(other.LastError().find("403"), std::string::npos) << other.LastError();
    }
    // The program's own connection is untouched.
    EXPECT_TRUE(RunExternalToolRequest("echo", "/w/b.js", "t", answer, nullptr, ""));
}

TEST_F(NodeToolTest, APeerThatCannotProveItselfGetsNoRequest) {
    gImpostorScript = User.Tmp.Path() + "/impostor.js";
    TIsolatedUser::WriteFile(gImpostorScript, kImpostor);
    // A second tool with its own id and client, next to the one the fixture registered.
    int id = -1;
    RegisterExternalTool(ExternalToolFactory<TImpostorClient>(), id);
    RegisterExternalToolModule(id, "impostor");
    // The client keeps trying for the whole start time. Once the impostor has seen a second
    // connection, the first one was refused, so the program's end cuts the wait short instead of a
    // short start time that a slow node start could outlast.
    const std::string logName = gImpostorScript + ".log";
    std::atomic<bool> requestDone{false};
    std::thread watcher([&] {
        auto connects = [&] {
            std::string log = TIsolatedUser::ReadFile(logName);
            size_t n = 0;
            // Counts the connections logged so far. Searching on from at + 1 finds the next one,
            // so "connect\nconnect\n" gives 2; a "request" line adds nothing.
            for (size_t at = log.find("connect"); at != std::string::npos; at = log.find("connect", at + 1)) n++;
            return n;
        };
        WaitFor([&] { return requestDone || connects() >= 2; }, 60000);
        // Set however the wait above ended, also after its 60 seconds, so the request below does
        // not depend on the impostor being reached. TearDown clears it again.
        AppState |= asTerminating;
    });
    std::string answer;
    TToolAnswerStatus status;
    EXPECT_FALSE(RunExternalToolRequest("impostor", "/w/a.js", "secret text", answer, nullptr, "", &status));
    // Lets the watcher go if the request came back before a second connection; otherwise the join
    // could take up to a minute.
    requestDone = true;
    watcher.join();
    // Not tasNoAnswer, because the request was never sent to the peer.
    EXPECT_EQ(status, TToolAnswerStatus::tasNotRun);
    std::string log = TIsolatedUser::ReadFile(logName);
    EXPECT_NE(log.find("connect\nconnect"), std::string::npos) << "the client did reach the impostor twice: " << log;
    EXPECT_EQ(log.find("request"), std::string::npos) << log;
}

TEST_F(NodeToolTest, WithoutNodeNothingStartsAndNoCallbackRuns) {
    NodeToolHooks().GetNodeExe = [](std::string& exe, bool) {
        exe.clear();
        return false;
    };
    // Filled beforehand to show that a failed lookup empties both.
    std::string exe = "x", params = "y";
    std::vector<std::string> env;
    TNodeWSClient* client = Client();
    ASSERT_TRUE(client);
    EXPECT_FALSE(client->GetCommandLine(exe, params, env));
    EXPECT_EQ(exe, "");
    EXPECT_EQ(params, "");
    std::string answer;
    TToolAnswerStatus status;
    EXPECT_FALSE(RunExternalToolRequest("echo", "/w/a.js", "t", answer, nullptr, "", &status));
    EXPECT_EQ(status, TToolAnswerStatus::tasNotRun);
    TDelivery d;
    QueueExternalToolRequest(&Delivered, "echo", "/w/a.js", "t", &d, "", false);
    ASSERT_TRUE(WaitWorkerEnd());
    // A request that could not run gives no callback at all, unlike one that timed out, which is
    // delivered with tasNoAnswer.
    EXPECT_EQ(d.Count, 0);
    EXPECT_FALSE(client->Process());
}

TEST_F(NodeToolTest, ATimeOutStopsTheToolAndTheNextRequestStartsANewOne) {
    std::string answer;
    ASSERT_TRUE(RunExternalToolRequest("echo", "/w/a.js", "t", answer, nullptr, ""));
    TNodeWSClient* client = Client();
    ASSERT_TRUE(client);
    // Handle and process id are noted now, since the time-out makes the client drop the process
    // and they are needed for comparison afterwards.
    TJobHandle first = client->Process();
    ASSERT_TRUE(first);
    pid_t firstPid = pid_t(Parse(answer)->Find("pid")->IntegerValue());

    // The short answer time holds only for the module that never answers, so it races nothing.
    ExternalToolTimeouts().AnswerMs = 400;
    TToolAnswerStatus status;
    EXPECT_FALSE(RunExternalToolRequest("silent", "/w/a.js", "t", answer, nullptr, "", &status));
    EXPECT_EQ(status, TToolAnswerStatus::tasNoAnswer);
    EXPECT_EQ(answer, "");
    EXPECT_FALSE(client->Process());
    EXPECT_FALSE(client->HasConnection());
    // Checks the whole group and not just node itself, so a child process left behind would show
    // as well.
    EXPECT_TRUE(GroupGone(first->Pgid()));

    // Through the worker the callback still hears of it, marked as no answer.
    TDelivery d;
    // The stop above left no process, so this request has to start a new one before it can time
    // out in turn.
    QueueExternalToolRequest(&Delivered, "silent", "/w/a.js", "t", &d, "", false);
    ASSERT_TRUE(WaitWorkerEnd());
    EXPECT_EQ(d.Count, 1);
    EXPECT_EQ(d.Answer, "");
    EXPECT_EQ(d.Status, TToolAnswerStatus::tasNoAnswer);

    // Put back before the echo, whose answer on a busy machine might take longer than 400 ms.
    ExternalToolTimeouts().AnswerMs = FOldAnswer;
    ASSERT_TRUE(RunExternalToolRequest("echo", "/w/a.js", "t", answer, nullptr, "", &status));
    EXPECT_EQ(status, TToolAnswerStatus::tasAnswered);
    EXPECT_NE(pid_t(Parse(answer)->Find("pid")->IntegerValue()), firstPid);
}

TEST_F(NodeToolTest, AProjectOpeningEndsTheWaitAndTheLateAnswerIsDropped) {
    std::string answer;
    ASSERT_TRUE(RunExternalToolRequest("echo", "/w/a.js", "t", answer, nullptr, ""));
    TNodeWSClient* client = Client();
    ASSERT_TRUE(client);
    TJobHandle job = client->Process();

    AppState |= asProjectOpening;
    TToolAnswerStatus status;
    // The module needs 300 ms, but the state bit ends the wait before that. The call returns true
    // with no answer, where a time-out returns false.
    EXPECT_TRUE(RunExternalToolRequest("slow", "/w/a.js", "late", answer, nullptr, "{\"delay\":300}", &status));
    // Has to be cleared before the next request, whose wait would end early as well.
    AppState &= uint16_t(~asProjectOpening);
    EXPECT_EQ(answer, "");
    EXPECT_EQ(status, TToolAnswerStatus::tasNoAnswer);
    // The same handle as before: giving up on this wait leaves the process running, where a
    // time-out stops it.
    EXPECT_EQ(client->Process(), job);
    EXPECT_TRUE(IsJobActive(job));
    EXPECT_EQ(client->State(), 1);

    // The first answer arrives while this one waits, and must not be taken for it.
    ASSERT_TRUE(RunExternalToolRequest("slow", "/w/a.js", "second", answer, nullptr, "{\"delay\":1500}", &status));
    EXPECT_EQ(status, TToolAnswerStatus::tasAnswered);
    // The first answer is due 300 ms after its request and this one after 1500 ms, so "late" comes
    // in first on the same connection. Getting "second" shows that answers are matched to their
    // requests and not taken in order of arrival.
    EXPECT_EQ(answer, "second");
    EXPECT_EQ(client->Process(), job);
}

TEST_F(NodeToolTest, ThePreloadStopsTheToolProcess) {
    std::string answer;
    ASSERT_TRUE(RunExternalToolRequest("echo", "/w/a.js", "t", answer, nullptr, ""));
    TNodeWSClient* client = Client();
    ASSERT_TRUE(client);
    TJobHandle job = client->Process();
    ASSERT_TRUE(job);
    PreloadExternalTool(Id);  // on a thread of its own from the main thread
    // The preload returns before its thread has stopped the process, so this has to poll. The
    // group is reached through the handle saved above, as the client has none by then.
    EXPECT_TRUE(WaitFor([&] { return !client->Process(); }));
    EXPECT_TRUE(GroupGone(job->Pgid()));
}

TEST_F(NodeToolTest, TheDebugHelperOpensTheLibraryCopyAndDebugsTheScript) {
    // The three hooks record into one list, so it shows their order as well as their arguments.
    std::vector<std::string> calls;
    auto& hooks = NodeToolHooks();
    hooks.SetMainFileName = [&](const std::string& f) { calls.push_back("main:" + f); };
    hooks.OpenFile = [&](const std::string& f) { calls.push_back("open:" + f); };
    hooks.DebugNodeScript = [&](const std::string& s, const std::string& a) { calls.push_back("debug:" + s + "|" + a); };
    std::string answer;
    ASSERT_TRUE(RunExternalToolRequest("echo", "/w/a.js", "t", answer, nullptr, ""));
    TNodeWSClient* client = Client();
    ASSERT_TRUE(client);
    uint16_t toolPort = client->Port();
    client->DebugHelper();
    ASSERT_EQ(calls.size(), 3u);
    // The main file name is cleared first, then the copy in "lib" is opened for reading or
    // editing, and last the copy in "bin" is debugged.
    EXPECT_EQ(calls[0], "main:");
    EXPECT_EQ(calls[1], "open:" + Modules + "lib/asyncTool.js");
    const std::string debugPrefix = "debug:" + Modules + "bin/asyncTool.js|%url% ";
    // Searching backwards from position 0 can match only at the start, so a result of 0 means that
    // the text begins with the prefix. What follows the prefix is the port.
    ASSERT_EQ(calls[2].rfind(debugPrefix, 0), 0u) << calls[2];
    int debugPort = std::stoi(calls[2].substr(debugPrefix.size()));
    EXPECT_NE(debugPort, int(toolPort));
    EXPECT_TRUE(IsPortReserved(uint16_t(debugPort)));
    // The running tool is left alone.
    EXPECT_EQ(client->Port(), toolPort);
    ASSERT_TRUE(RunExternalToolRequest("echo", "/w/b.js", "t", answer, nullptr, ""));
    // The helper leaves the debug port reserved for the script, so the test gives it back.
    ReleasePort(uint16_t(debugPort));
    EXPECT_EQ(TIsolatedUser::ReadFile(Modules + "lib/asyncTool.js"),
              TIsolatedUser::ReadFile(std::string(ORVIK_SOURCE_DIR) + "/data/asyncTool.js"));
}

TEST_F(NodeToolTest, AChangedScriptCopyIsReplaced) {
    // Must be in place before the first request, because starting the tool is what brings the copy
    // up to date. An existing file is not enough; its content has to match the source.
    TIsolatedUser::WriteFile(Modules + "bin/asyncTool.js", "old copy");
    std::string answer;
    ASSERT_TRUE(RunExternalToolRequest("echo", "/w/a.js", "t", answer, nullptr, ""));
    EXPECT_EQ(TIsolatedUser::ReadFile(Modules + "bin/asyncTool.js"),
              TIsolatedUser::ReadFile(std::string(ORVIK_SOURCE_DIR) + "/data/asyncTool.js"));
}

// The window clears its hooks while the tool client may be inside one on its own thread: the
// clearing waits for that call, and nothing reaches the window after it.
TEST(NodeToolWindowHooksTest, ClearingWaitsForACallOnAnotherThread) {
    // Atomic because the hook writes them on the caller's thread while the test reads them.
    // entered stays true, so the start cannot be missed; inside turns false again only when the
    // hook is done.
    std::atomic<bool> inside{false}, entered{false};
    std::atomic<int> calls{0};
    SetNodeToolWindowHooks(nullptr, [&](const std::string&) {
        inside = true;
        entered = true;
        // Long enough for the test to clear the hooks while the call is still inside this one.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ++calls;
        inside = false;
    });
    std::thread caller([] { NodeToolOpenFile("/w/a.js"); });
    while (!entered) std::this_thread::yield();
    // Must not return before the running call has left the hook. If it did not wait, inside would
    // still be true during the sleep. It also removes the reference to this test's locals, as
    // there is no fixture here to do so.
    SetNodeToolWindowHooks(nullptr, nullptr);
    EXPECT_FALSE(inside.load()) << "the hook still ran after it was cleared";
    caller.join();
    NodeToolOpenFile("/w/b.js");
    // The second open finds no hook, so the count stays at the one call that was under way when
    // the hooks were cleared.
    EXPECT_EQ(calls.load(), 1);
}
