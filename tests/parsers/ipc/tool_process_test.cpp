// The real tool process (the built program with "-ipc"): answers, its life, several callers, a
// changed parser script and bad input.
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/ipc/ipc_tool_server.h"

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "foundation/net/simple_ipc.h"
#include "foundation/system/process.h"
#include "foundation/text/json.h"
#include "parsers/ipc/ipc_tool_mode.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "parsers/jsparser/js_parser_ipc_tool.h"
#include "parsers/jsparser/ts_tool.h"
#include "parsers/startup/parser_tools_startup.h"
#include "parsers/support/node_runner.h"
#include "parsers/support/tool_process_fixture.h"
#include "parsers/ipc/ipc_tool_server_testing.h"

namespace orvik {
namespace {

namespace fs = std::filesystem;
using test::FixtureDir;
using test::ReadText;
using test::WriteText;

uint64_t Ms() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

pid_t ToolPid(uint8_t kind) {
    TJobHandle job = IpcToolJob(kind);
    return job && job->Leader() ? job->Leader()->Pid() : 0;
}

class ToolProcessTest : public ::testing::Test {
protected:
    // Node's answer for the parser script on Text.
    std::string NodeAnswer(const std::string& text, const std::string& fileName) {
        WriteText(User.Tmp.Path() + "/driver.js",
                  "const p = require(process.argv[2]), fs = require('fs');\n"
                  "process.stdout.write(p.parseToString(fs.readFileSync(process.argv[3], 'utf8'), process.argv[4]));\n");
        WriteText(User.Tmp.Path() + "/source", text);
        return test::RunNode({User.Tmp.Path() + "/driver.js", std::string(ORVIK_SOURCE_DIR) + "/data/ts.js",
                              User.Tmp.Path() + "/source", fileName},
                             User.Tmp.Path() + "/out.json");
    }

    // A tool program that takes each message and never answers (python stands for a hung tool).
    std::string HungTool() {
        std::string script = User.Tmp.Path() + "/hung_tool.py";
        WriteText(script,
                  "#!/usr/bin/env python3\n"
                  "import os, socket, sys, time\n"
                  "path = os.environ['HUNG_TOOL_DIR'] + sys.argv[2]\n"
                  "try:\n    os.unlink(path)\nexcept OSError:\n    pass\n"
                  "s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                  "s.bind(path)\ns.listen(8)\nconns = []\n"
                  "def read_exact(c, n):\n"
                  "    data = b''\n"
                  "    while len(data) < n:\n"
                  "        chunk = c.recv(n - len(data))\n"
                  "        if not chunk:\n            return None\n"
                  "        data += chunk\n"
                  "    return data\n"
                  "while True:\n"
                  "    c, _ = s.accept()\n"
                  "    head = read_exact(c, 8)\n"
                  "    body = head and read_exact(c, int.from_bytes(head[4:8], 'little'))\n"
                  "    if body is None:\n        c.close()\n        continue\n"
                  "    conns.append(c)\n"
                  "    c.send(b'\\x01')\n"
                  "    open(os.environ['HUNG_TOOL_DIR'] + 'got', 'w').write('1')\n");
        ::chmod(script.c_str(), 0755);
        User.Env.Set("HUNG_TOOL_DIR", GetIpcFolder());
        // A loaded machine can take seconds to start python; the start limit is not under test here.
        IpcToolHooks().StartTimeoutMs = 60000;
        return script;
    }

    test::TToolProcessUser User;
};

TEST_F(ToolProcessTest, ParserAnswersAsNodeDoes) {
    std::string r;
    ASSERT_TRUE(IpcToolRequest(1, "a.js", "var x = 1;", r, 0, ""));
    IPtr<IJsonObject> root;
    ASSERT_TRUE(JsonParseObject(r, root, false));
    EXPECT_EQ(root->GetMemberArray("body")->Count(), 1);
    for (const char* name : {"plain.js", "types.ts", "markup.jsx", "unicode.js"}) {
        SCOPED_TRACE(name);
        std::string file = FixtureDir("jsparser") + name, text = ReadText(file);
        ASSERT_TRUE(IpcToolRequest(1, file, text, r, 0, ""));
        EXPECT_EQ(r, NodeAnswer(text, file));
        // An empty text makes the tool read the file.
        std::string fromFile;
        ASSERT_TRUE(IpcToolRequest(1, file, "", fromFile, 0, ""));
        EXPECT_EQ(fromFile, r);
    }
    // Nothing to parse: the tool answers "__empty__", which is an answer without a result.
    r = "x";
    EXPECT_TRUE(IpcToolRequest(1, User.Tmp.Path() + "/missing.js", "", r, 0, ""));
    EXPECT_EQ(r, "");
}

// A source past the parser's longest one, given as text or by its file, fails in the window without
// starting the tool process (its tree could not come back); one within it still goes to the tool.
TEST_F(ToolProcessTest, ASourcePastTheLongestFailsWithoutStartingTheTool) {
    const std::string big = User.Tmp.Path() + "/big.js", small = User.Tmp.Path() + "/small.js";
    WriteText(small, "var small;");
    {
        // A sparse file of the size: its bytes are never read.
        std::ofstream(big, std::ios::binary) << "var x;";
        fs::resize_file(big, uintmax_t(JsParserMaxSourceBytes) + 1);
    }
    std::string text(size_t(JsParserMaxSourceBytes) + 1, ' ');
    text.replace(0, 6, "var x;");
    struct Case {
        const char* Name;
        const std::string& Text;
        std::string File;
    };
    const std::string none;
    for (const Case& c : {Case{"text", text, small}, Case{"file", none, big}}) {
        SCOPED_TRACE(c.Name);
        ResetIpcTool(1);
        IPtr<IJsonObject> tree;
        int offset = 0;
        bool parsed = true;
        test::RunPumping([&] { parsed = GetJsParserIpcTool()->Parse(c.Text, c.File, tree, offset); });
        EXPECT_FALSE(parsed);
        EXPECT_FALSE(tree);
        EXPECT_EQ(IpcToolJob(1), nullptr) << "the tool process was started";
    }
    IPtr<IJsonObject> tree;
    int offset = 0;
    test::RunPumping([&] { EXPECT_TRUE(GetJsParserIpcTool()->Parse("", small, tree, offset)); });
    EXPECT_NE(IpcToolJob(1), nullptr);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->GetMemberArray("body")->Count(), 1);
}

// A blank script (a new or empty file, only blanks and line ends) gets the tool's own answer
// without starting the tool process: no tree for an empty text, the empty program for blanks.
TEST_F(ToolProcessTest, BlankTextsAreAnsweredAsTheToolAnswersThemWithoutStartingIt) {
    const std::string empty = User.Tmp.Path() + "/empty.js", blanks = User.Tmp.Path() + "/blanks.js";
    WriteText(empty, "");
    WriteText(blanks, " \n\t\r\n  \f\v\n");
    struct Case {
        const char* Name;
        std::string Text, File;
    } cases[] = {
        {"empty text", "", User.Tmp.Path() + "/new.js"},
        {"empty file", "", empty},
        {"missing file", "", User.Tmp.Path() + "/missing.js"},
        {"one blank", " ", empty},
        {"blanks and line ends", "\n\n  \t\r\n", empty},
        {"a file of blanks", "", blanks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetIpcTool(1);
        IPtr<IJsonObject> here;
        int offset = 0;
        bool parsed = false;
        test::RunPumping([&] { parsed = GetJsParserIpcTool()->Parse(c.Text, c.File, here, offset); });
        EXPECT_EQ(IpcToolJob(1), nullptr) << "the tool process was started";
        std::string r;
        ASSERT_TRUE(IpcToolRequest(1, c.File, c.Text, r, 0, ""));
        IPtr<IJsonObject> tool;
        const bool toolParsed = !r.empty() && JsonParseObject(r, tool, false) && tool;
        EXPECT_EQ(parsed, toolParsed) << r;
        EXPECT_EQ(bool(here), toolParsed);
        if (here && tool) EXPECT_EQ(here->FormatJSON(jfoSingleLineObject, 0), tool->FormatJSON(jfoSingleLineObject, 0));
    }
    // Anything else still goes to the tool.
    ResetIpcTool(1);
    IPtr<IJsonObject> tree;
    int offset = 0;
    test::RunPumping([&] { EXPECT_TRUE(GetJsParserIpcTool()->Parse(" ;", empty, tree, offset)); });
    EXPECT_NE(IpcToolJob(1), nullptr);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->GetMemberArray("body")->Count(), 1);
}

std::string ExeOf(pid_t pid) {
    std::error_code ec;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

bool MapsQt(pid_t pid) {
    return ReadText("/proc/" + std::to_string(pid) + "/maps").find("libQt6") != std::string::npos;
}

// The engine's heap growth is held small where a large parse would keep its garbage (the parser,
// the beautifier and source maps), not in JSHint's process, whose tokens live to the end of a check.
TEST(ToolProcessSettingsTest, OnlyJsHintsProcessLetsTheEngineHeapGrowFreely) {
    struct Row {
        std::string Id;
        bool HeapLimit;
    };
    const Row rows[] = {{IpcToolServerId(IpcToolKindParser), true},
                        {IpcToolServerId(IpcToolKindJsHint), false},
                        {IpcToolServerId(IpcToolKindBeautifier), true},
                        {IpcToolServerId(IpcToolKindSourceMap), true},
                        {"IpcToolId_7", true},
                        {"IpcToolId_x", true}};
    for (const Row& row : rows) {
        std::map<std::string, std::string> got;
        for (const auto& [name, value] : IpcToolEngineSettings(row.Id)) got[name] = value;
        EXPECT_EQ(got.count("JSC_heapGrowthMaxIncrease") == 1, row.HeapLimit) << row.Id;
        // Every tool process keeps the system's allocator and leaves the top compiler off.
        EXPECT_EQ(got["Malloc"], "1") << row.Id;
        EXPECT_EQ(got["JSC_useFTLJIT"], "0") << row.Id;
    }
}

// The tool process runs from the lean executable beside the program, without the window's
// libraries, both when the window starts it and when the program itself is started with "-ipc".
TEST_F(ToolProcessTest, ToolRunsWithoutTheWindowsLibraries) {
    const std::string lean = test::ToolProgram() + "-tool";
    ASSERT_TRUE(fs::exists(lean)) << lean;
    EXPECT_EQ(IpcToolExecutable(test::ToolProgram()), lean);
    EXPECT_EQ(IpcToolExecutable(User.Tmp.Path() + "/none"), User.Tmp.Path() + "/none");
    EXPECT_EQ(IpcToolProgramName("orvik-tool"), "orvik");
    EXPECT_EQ(IpcToolProgramName("orvik"), "orvik");

    std::string r;
    ASSERT_TRUE(IpcToolRequest(1, "a.js", "var lean;", r, 0, ""));
    EXPECT_NE(r.find("\"name\":\"lean\""), std::string::npos);
    const pid_t pid = ToolPid(1);
    ASSERT_NE(pid, 0);
    EXPECT_EQ(ExeOf(pid), fs::canonical(lean).string());
    EXPECT_FALSE(MapsQt(pid));

    // "orvik -ipc <id>" hands over to it in the same process.
    const std::string id = IpcToolServerId(1) + "_direct";
    TSpawnOptions o;
    o.Program = test::ToolProgram();
    o.Args = {"-ipc", id};
    TProcessHandle p = SpawnProcess(o);
    ASSERT_TRUE(p);
    EXPECT_TRUE(test::WaitFor([&] { return IpcServerRunning(id); }));
    EXPECT_EQ(ExeOf(p->Pid()), fs::canonical(lean).string());
    EXPECT_FALSE(MapsQt(p->Pid()));
    p->Terminate(0);
    p->Wait(5000);
}

// A request large enough to make the tool process collect its engine's garbage after the reply:
// the next answer for the same text is the same tree.
TEST_F(ToolProcessTest, ParserAnswersTheSameAfterACollection) {
    const std::string file = FixtureDir("jsparser") + "plain.js", one = ReadText(file);
    std::string text;
    while (text.size() < 200000) text += one;
    std::string first, second;
    ASSERT_TRUE(IpcToolRequest(1, file, text, first, 0, ""));
    ASSERT_GE(text.size() + first.size(), IpcToolServerHooks().CollectAfterBytes);
    ASSERT_TRUE(IpcToolRequest(1, file, text, second, 0, ""));
    EXPECT_EQ(second, first);
    EXPECT_EQ(first, NodeAnswer(text, file));
}

// A text whose parse takes the engine's heap far past its resting size: the heap's blocks are
// freed by the collections, partly handed back to the system and reused by the next parse, and
// the engine's compiled code is dropped after the reply and made again; the next parse gives the
// same tree, node's.
TEST_F(ToolProcessTest, LargeParsesAnswerTheSameOneAfterAnother) {
    const std::string file = FixtureDir("jsparser") + "plain.js", one = ReadText(file);
    std::string text;
    while (text.size() < 2500000) text += one;
    ASSERT_GE(text.size(), IpcToolServerHooks().DropCodeAfterBytes);
    IpcToolHooks().AnswerTimeoutMs = 600000;
    std::string first, second;
    ASSERT_TRUE(IpcToolRequest(1, file, text, first, 0, ""));
    ASSERT_TRUE(IpcToolRequest(1, file, text, second, 0, ""));
    EXPECT_TRUE(second == first);
    EXPECT_TRUE(first == NodeAnswer(text, file));
}

TEST_F(ToolProcessTest, ToolProcessLife) {
    EXPECT_TRUE(PrestartIpcTool(1));
    pid_t first = ToolPid(1);
    ASSERT_NE(first, 0);
    ASSERT_TRUE(test::WaitFor([] { return IpcServerRunning(IpcToolServerId(1)); }));
    std::string r;
    ASSERT_TRUE(IpcToolRequest(1, "a.js", "var a;", r, 0, ""));
    EXPECT_EQ(ToolPid(1), first) << "an id that answers starts nothing";
    // A killed tool process is replaced by the next request.
    IpcToolJob(1)->Terminate(9);
    ASSERT_TRUE(test::WaitFor([] { return !IpcServerRunning(IpcToolServerId(1)); }));
    ASSERT_TRUE(IpcToolRequest(1, "a.js", "var b;", r, 0, ""));
    EXPECT_NE(ToolPid(1), first);
    EXPECT_NE(r.find("\"name\":\"b\""), std::string::npos);
}

TEST_F(ToolProcessTest, StartFailuresEndAtOnce) {
    IpcToolHooks().StartTimeoutMs = 60000;
    std::string r;
    for (const std::string& program : {User.Tmp.Path() + "/no-such-program", std::string("/bin/true")}) {
        SCOPED_TRACE(program);
        IpcToolHooks().Program = program;
        uint64_t t0 = Ms();
        EXPECT_FALSE(IpcToolRequest(2, "a.js", "x", r, 0, ""));
        EXPECT_LT(Ms() - t0, 30000u) << "the start limit was waited out";
    }
}

TEST_F(ToolProcessTest, ToolThatNeverAnswersIsEnded) {
    IpcToolHooks().Program = HungTool();
    // Long enough for the tool to start and take the request on a busy machine.
    IpcToolHooks().AnswerTimeoutMs = 5000;
    std::string r;
    EXPECT_FALSE(IpcToolRequest(2, "a.js", "x", r, 0, ""));
    EXPECT_TRUE(fs::exists(GetIpcFolder() + "got"));
    EXPECT_EQ(IpcToolJob(2), nullptr);
    EXPECT_TRUE(test::WaitFor([] { return !IpcServerRunning(IpcToolServerId(2)); }));
}

// Runs a request of kind 2 against the hung tool on a thread of its own and waits until the tool took
// it; the caller then acts on the hung tool and joins.
class THungRequest {
public:
    THungRequest() : FThread([this] {
        std::string r;
        Answered = IpcToolRequest(2, "a.js", "x", r, 0, "");
        Ended = Ms();
    }) {}
    ~THungRequest() { Join(); }
    void Join() {
        if (FThread.joinable()) FThread.join();
    }
    std::atomic<bool> Answered{true};
    std::atomic<uint64_t> Ended{0};

private:
    std::thread FThread;
};

TEST_F(ToolProcessTest, KilledToolEndsTheWaitAtOnce) {
    IpcToolHooks().Program = HungTool();
    IpcToolHooks().AnswerTimeoutMs = 60000;
    THungRequest request;
    bool got = test::WaitFor([] { return fs::exists(GetIpcFolder() + "got"); });
    TJobHandle hung = IpcToolJob(2);
    if (hung) hung->Terminate(9);
    uint64_t killed = Ms();
    request.Join();
    ASSERT_TRUE(got && hung) << "the hung tool did not take the request";
    EXPECT_FALSE(request.Answered);
    EXPECT_LT(request.Ended - killed, 30000u) << "the wait went on after its tool process ended";
}

TEST_F(ToolProcessTest, TimeOutEndsOnlyItsOwnToolProcess) {
    IpcToolHooks().Program = HungTool();
    IpcToolHooks().AnswerTimeoutMs = 3000;
    THungRequest request;
    bool got = test::WaitFor([] { return fs::exists(GetIpcFolder() + "got"); });
    TJobHandle hung = IpcToolJob(2);
    // The hung tool stops serving its id (still running), and a newer tool process takes the id.
    ::unlink(IpcSocketFileName(IpcToolServerId(2)).c_str());
    IpcToolHooks().Program = test::ToolProgram();
    bool started = PrestartIpcTool(2) && test::WaitFor([] { return IpcServerRunning(IpcToolServerId(2)); });
    TJobHandle newer = IpcToolJob(2);
    request.Join();
    ASSERT_TRUE(got && hung && started && newer);
    EXPECT_NE(newer, hung);
    EXPECT_FALSE(request.Answered);
    EXPECT_TRUE(test::WaitFor([&] { return !hung->IsActive(); })) << "the timed-out tool process was not ended";
    EXPECT_TRUE(newer->IsActive());
    EXPECT_TRUE(IpcServerRunning(IpcToolServerId(2)));
    EXPECT_EQ(IpcToolJob(2), newer);
}

TEST_F(ToolProcessTest, TwoThreadsAtOnceGetTheirOwnAnswers) {
    std::string r;
    ASSERT_TRUE(IpcToolRequest(1, "warm.js", "var w;", r, 0, ""));
    pid_t pid = ToolPid(1);
    std::string big(200000, ' ');
    std::string answers[2];
    bool ok[2] = {false, false};
    std::thread t[2];
    for (int i = 0; i < 2; ++i)
        t[i] = std::thread([&, i] {
            std::string text = big + "var v" + std::to_string(i) + " = " + std::to_string(i) + ";";
            ok[i] = IpcToolRequest(1, "t" + std::to_string(i) + ".js", text, answers[i], 0, "");
        });
    for (auto& th : t) th.join();
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(ok[i]);
        EXPECT_NE(answers[i].find("\"name\":\"v" + std::to_string(i) + "\""), std::string::npos);
    }
    EXPECT_EQ(ToolPid(1), pid);
    EXPECT_TRUE(IpcServerRunning(IpcToolServerId(1)));
}

// Threads that find no tool process at once share one start, and each gets its answer.
TEST_F(ToolProcessTest, ThreadsThatFindNoToolShareItsStart) {
    ASSERT_FALSE(IpcServerRunning(IpcToolServerId(1)));
    constexpr int kThreads = 4;
    std::string answers[kThreads];
    bool ok[kThreads] = {};
    std::thread t[kThreads];
    for (int i = 0; i < kThreads; ++i)
        t[i] = std::thread([&, i] {
            ok[i] = IpcToolRequest(1, "s" + std::to_string(i) + ".js", "var s" + std::to_string(i) + ";", answers[i], 0, "");
        });
    for (auto& th : t) th.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_TRUE(ok[i]) << i;
        EXPECT_NE(answers[i].find("\"name\":\"s" + std::to_string(i) + "\""), std::string::npos) << i;
    }
    EXPECT_NE(ToolPid(1), 0);
}

// A copy of the program in a folder of its own, with its own Tools/ts.js.
class ToolScriptTest : public ToolProcessTest {
protected:
    void SetUp() override {
        Dir = std::string(ORVIK_BINARY_DIR) + "/tool-script-test-" + std::to_string(::getpid());
        fs::remove_all(Dir);
        fs::create_directories(Dir + "/Tools");
        std::error_code ec;
        fs::create_hard_link(test::ToolProgram(), Dir + "/orvik", ec);
        if (ec) fs::copy_file(test::ToolProgram(), Dir + "/orvik");
        fs::create_directory_symlink(std::string(ORVIK_SOURCE_DIR) + "/data/node_modules", Dir + "/node_modules");
        IpcToolHooks().Program = Dir + "/orvik";
    }
    void TearDown() override {
        ResetIpcTool(1);
        fs::remove_all(Dir);
    }
    std::string Dir;
};

TEST_F(ToolScriptTest, NewScriptStampEndsTheToolProcess) {
    std::string script = Dir + "/Tools/ts.js";
    fs::copy_file(std::string(ORVIK_SOURCE_DIR) + "/data/ts.js", script);
    TJsParserIPCTool tool;
    tool.SetFileName(script);
    IPtr<IJsonObject> json;
    int offset = 2;
    ASSERT_TRUE(tool.Parse("#!/usr/bin/env node\nvar x = 1;", "s.js", json, offset));
    pid_t first = ToolPid(1);
    // The "#!" line is blanked, not removed: positions stay those of the document.
    EXPECT_EQ(json->GetMemberArray("body")->GetObject(0)->GetMemberInteger("start"), 20);
    EXPECT_FALSE(json->Exists("marker"));
    std::string text = ReadText(script);
    text.replace(text.find("return JSON.stringify(parse(text, fileName));"),
                 std::string("return JSON.stringify(parse(text, fileName));").size(),
                 "var r = parse(text, fileName); r.marker = 1; return JSON.stringify(r);");
    WriteText(script, text);
    struct utimbuf later {time(nullptr) + 5, time(nullptr) + 5};
    ::utime(script.c_str(), &later);
    ASSERT_TRUE(tool.Parse("var y;", "s.js", json, offset));
    EXPECT_TRUE(json->Exists("marker")) << "the new script answers";
    EXPECT_NE(ToolPid(1), first);
}

TEST_F(ToolScriptTest, MissingScriptAnswersAtOnce) {
    IpcToolHooks().AnswerTimeoutMs = 60000;
    TJsParserIPCTool tool;
    tool.SetFileName(Dir + "/Tools/ts.js");
    IPtr<IJsonObject> json;
    int offset = 2;
    uint64_t t0 = Ms();
    EXPECT_FALSE(tool.Parse("var a;", "a.js", json, offset));
    EXPECT_LT(Ms() - t0, 30000u);
    EXPECT_FALSE(json);
}

TEST_F(ToolProcessTest, BadBytesNeitherCrashNorHang) {
    std::string r;
    ASSERT_TRUE(IpcToolRequest(1, "warm.js", "var w;", r, 0, ""));
    pid_t pid = ToolPid(1);
    std::string texts[] = {std::string("var a = 1;\0\0var b;", 18), "var \xFF\xFE = \x80;", "var s = \"\xE2\x82\";",
                           std::string("\x00\x01\x02\x03\x04\x05\xFE\xFF\xC0\xAF", 10)};
    for (const std::string& t : texts) {
        std::string answer;
        if (t.find('\x01') != std::string::npos) {
            EXPECT_FALSE(IpcToolRequest(1, "bad.js", t, answer, 0, ""));
            continue;
        }
        EXPECT_TRUE(IpcToolRequest(1, "bad.js", t, answer, 0, ""));
        IPtr<IJsonObject> root;
        EXPECT_TRUE(JsonParseObject(answer, root, false));
    }
    EXPECT_EQ(ToolPid(1), pid);
    ASSERT_TRUE(IpcToolRequest(1, "after.js", "var after;", r, 0, ""));
}

TEST(ToolProgramTest, IpcWithoutIdEndsWithAnError) {
    TSpawnOptions o;
    o.Program = test::ToolProgram();
    o.Args = {"-ipc"};
    TProcessHandle p = SpawnProcess(o);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->Wait(30000));
    EXPECT_NE(p->ExitCode(), 0);
}

}  // namespace
}  // namespace orvik
