// The back-end of node before 8 with fake node programs (shell scripts that answer "-v" and record
// their arguments) and a scripted V8 peer standing for the debuggee: the command line, the refusal
// of newer nodes, the start-up requests, the ping, node's own modules fetched, saved and stepped.
#include <gtest/gtest.h>

#include <filesystem>

#include "debug/launchers/script_host_launchers.h"
#include "debug/nodejs/node_legacy_debugger.h"
#include "foundation/core/tick_hook.h"
#include "foundation/files/files.h"
#include "libmodels/nodejs/node_environment.h"
#include "tests/debug/v8/v8_fixture.h"
#include "tests/debug/v8/v8_peer.h"

namespace orvik::test {
namespace {

// Runs the debugger registered as "nodejs_1" against a shell script started as its node and a
// TV8Peer that takes the protocol requests on a local port. The fixture stores one command entry
// naming both; Run starts the session from it and waits for the connection to end one way or the
// other. From there a test sends events from the peer or calls the debugger directly, and pumps
// until the effect shows, because the peer works on a thread of its own. Some tests need no
// session and call a single method of the debugger.
std::atomic<uint64_t> gClock{1000000};
// Once installed as the tick hook this makes time stand still, except where a test adds to gClock.
uint64_t TestClock() { return gClock.load(); }

class LegacyBackendTest : public V8Fixture {
protected:
    void SetUp() override {
        V8Fixture::SetUp();
        SetDefaultLauncherClass(&NewSysCommand<TMSSysCommand>);
        RegisterNodeJsDebugger();
        TCustomDebugger* found = nullptr;
        // The pointer is borrowed from the manager: the fixture stops the debugger but does not
        // delete it.
        ASSERT_TRUE(DebuggerManager().FindDebugger("nodejs_1", found));
        Node = dynamic_cast<TNodeJsDebugger*>(found);
        ASSERT_TRUE(Node);
        Node->KeepSentLog = true;
        SetActiveDebugger(Node);
        // The blank in the folder name makes the tests depend on the script path being quoted in
        // the command line.
        Script = Write("app dir/main.js", "var a = 1;\na = a + 1;\nconsole.log(a);\n");
    }
    // The tick hook, the poll interval and the node path outlive a test, so they are put back
    // here, or the next test would run with a frozen clock. Node is checked for null because gtest
    // calls TearDown even after a failed assertion in SetUp.
    void TearDown() override {
        SetTickCountTestHook(nullptr);
        DebugHooks().PollIntervalMs = 1000;
        if (Node && (Node->Running || Node->Redirect)) Node->Stop(0);
        SetNodeExe("");
        V8Fixture::TearDown();
    }
    // A fake node answering "-v" with Version; a run records its arguments, one a line, and waits.
    std::string FakeNode(const std::string& version, const std::string& name = "node") {
        // The version names the folder, so fakes of different versions keep separate args.txt
        // files, and ArgsOf finds the right one from the program's path alone.
        const std::string dir = Dir + "/" + version;
        const std::string path = dir + "/" + name;
        // "exec" lets sleep take over the shell's process, so ending the process that was started
        // leaves no child behind. The arguments are appended, so a second run of the same fake
        // would add to the first one's lines.
        TIsolatedUser::WriteFile(path,
                                 "#!/bin/sh\n"
                                 "if [ \"$1\" = -v ]; then echo " + version + "; exit 0; fi\n"
                                 "for a in \"$@\"; do echo \"$a\" >>'" + dir + "/args.txt'; done\n"
                                 "exec sleep 30\n",
                                 0755);
        return path;
    }
    std::string ArgsOf(const std::string& node) {
        return TIsolatedUser::ReadFile(GetFileDir(node) + "/args.txt");
    }
    // Replaces the whole command list by this one entry and remembers its id, which Run passes on;
    // it therefore has to be called before Run.
    void Command(const std::string& exe, int port, const std::string& params = "", int32_t id = 1) {
        TCommandInfoArray list;
        TCommandInfo* c = AddCommandInfo(list, 11, "node6", id, "node6");
        c->Exe = exe;
        c->Params = params;
        c->Port = port;
        c->Host = "127.0.0.1";
        c->DebuggerName = "nodejs_1";
        c->Console = true;
        c->Owner = Node;
        DebuggerManager().SetCommands(false, list);
        CmdId = id;
    }
    // BuildCommandLine as a run calls it.
    bool Build(const std::string& exe, int port, const std::string& params, std::string& built) {
        Command(exe, port, params);
        Node->Command = DebuggerManager().GetCommands(false)[0];
        Node->Exe = exe;
        Node->StartUrl = Script;
        Node->Params = params;
        Node->NoDebug = false;
        // Params is input and output at once: it goes in as the user's parameters and comes back
        // as the whole argument line.
        const bool ok = Node->BuildCommandLine();
        built = Node->Params;
        return ok;
    }
    bool Run(bool stepFirst = false) {
        Output.clear();
        Events.clear();
        if (!Node->Run(Script, stepFirst, true, "", CmdId, false, "", true, true, "")) return false;
        // the start-up goes on after Run on its own thread: its end is waited for here
        PumpUntil([&] { return !Node->Connecting(); }, 60000);
        // The wait's own result is not looked at: after a timeout this check decides, and it wants
        // the outcome 1.
        return Node->ConnectOutcome() == 1;
    }
    std::vector<std::string> Sent() { return Node->SentLog; }
    bool SentHas(const std::string& body) {
        for (const std::string& s : Node->SentLog)
            if (s.find(body) != std::string::npos) return true;
        return false;
    }

    TNodeJsDebugger* Node = nullptr;
    std::string Script;
    int32_t CmdId = 0;
};

TEST_F(LegacyBackendTest, TheCommandLineNamesTheDebugPortOnce) {
    const std::string node = FakeNode("v6.17.1");
    std::string built;
    ASSERT_TRUE(Build(node, 0, "", built));
    // A command without a port (0) gets 5858, and the port option goes before the script, the
    // user's parameters after it.
    EXPECT_EQ(Node->Port, 5858);
    EXPECT_EQ(built, "--debug-brk=5858 \"" + Script + "\"");
    ASSERT_TRUE(Build(node, 9000, "--harmony", built));
    EXPECT_EQ(Node->Port, 9000);
    EXPECT_EQ(built, "--debug-brk=9000 \"" + Script + "\" --harmony");
    ASSERT_TRUE(Build(node, 0, "--debug-brk=6000 --x", built));
    // Parameters that already hold "--debug-brk" suppress the added option, so the port is not
    // named twice.
    EXPECT_EQ(built, "\"" + Script + "\" --debug-brk=6000 --x");
    // "v6.17.1" has 7 characters and the closing path delimiter makes 8, so the version must be
    // the last folder of the path.
    EXPECT_EQ(Node->VersionFolder.find("v6.17.1"), Node->VersionFolder.size() - 8) << Node->VersionFolder;
}

TEST_F(LegacyBackendTest, Node8AndLaterGoToTheDevToolsEngine) {
    std::string engine;
    DebugHooks().OpenDebugEngineConfig = [&](const std::string& name, TCommandInfo&) { engine = name; };
    std::string built;
    // The two versions lie on either side of the limit: v8.0.0 makes BuildCommandLine return false
    // and pass "nodejs_8" to the hook, while v7.10.1 still builds a line.
    EXPECT_FALSE(Build(FakeNode("v8.0.0"), 0, "", built));
    EXPECT_EQ(engine, "nodejs_8");
    engine.clear();
    EXPECT_TRUE(Build(FakeNode("v7.10.1"), 0, "", built));
    EXPECT_TRUE(engine.empty());
}

TEST_F(LegacyBackendTest, ASessionAsksForTheScriptsAndCommand101ResumesAfterTheFirstResponse) {
    // Only "scripts" is answered. The "continue" that follows needs no reply for this test, which
    // looks at what the peer received.
    TV8Peer peer([](TV8Peer& p, const TV8Request& r) {
        if (r.Command == "scripts") p.Respond(r, "[]");
    });
    const std::string node = FakeNode("v6.17.1");
    // The id 101 replaces the fixture's default of 1; it is what makes the session resume by
    // itself.
    Command(node, peer.Port(), "", 101);
    ASSERT_TRUE(Run()) << OutputText();
    ASSERT_TRUE(PumpUntil([&] { return peer.Commands().size() >= 2; }, 5000)) << OutputText();
    EXPECT_EQ(peer.Bodies()[0], "{\"seq\":1,\"type\":\"request\",\"command\":\"scripts\",\"arguments\":{"
                                "\"includeSource\":false}}");
    EXPECT_EQ(peer.Bodies()[1], "{\"seq\":2,\"type\":\"request\",\"command\":\"continue\"}");
    // the program ran with the peer's port
    ASSERT_TRUE(PumpUntil([&] { return !ArgsOf(node).empty(); }, 5000));
    // The fake writes one argument a line, so the path with its blank arriving on a single line,
    // without quotes, shows that the quoting was undone correctly.
    EXPECT_EQ(ArgsOf(node), "--debug-brk=" + std::to_string(peer.Port()) + "\n" + Script + "\n");
    Node->Stop(0);
}

TEST_F(LegacyBackendTest, ADebuggeeThatStopsAnsweringIsStoppedAtTheTickAfterTheDeadline) {
    SetTickCountTestHook(&TestClock);
    DebugHooks().PollIntervalMs = 600000;  // only the test's ticks
    std::atomic<bool> answer{true};
    TV8Peer peer([&](TV8Peer& p, const TV8Request& r) {
        // With answer off the request is still recorded by the peer but gets no reply, so
        // versions() below counts it all the same.
        if (r.Command == "version" && answer) p.Respond(r, "{\"V8Version\":\"5.1.281\"}");
    });
    Command(FakeNode("v6.17.1"), peer.Port());
    ASSERT_TRUE(Run()) << OutputText();
    // an answered ping clears the deadline
    Node->OnPollTick(nullptr);
    // A deadline other than 0 means a ping is waiting for its answer; the response sets it back to
    // 0.
    EXPECT_NE(Node->PingDeadline, 0u);
    ASSERT_TRUE(PumpUntil([&] { return Node->PingDeadline == 0; }, 5000));
    answer = false;
    Node->OnPollTick(nullptr);  // sends "version"
    EXPECT_EQ(Node->PingDeadline, gClock.load() + 1000);
    // With the clock at 1000000 the deadline is 1001000. The tick at exactly 1001000 keeps the
    // session, the one at 1001001 ends it.
    gClock += 1000;
    Node->OnPollTick(nullptr);  // at the deadline: still waiting
    EXPECT_TRUE(Node->Running);
    gClock += 1;
    Node->OnPollTick(nullptr);
    EXPECT_FALSE(Node->Running);
    // the peer reads on its own thread: the second "version" may reach it only now
    auto versions = [&] {
        int n = 0;
        for (const std::string& c : peer.Commands()) n += c == "version";
        return n;
    };
    PumpUntil([&] { return versions() >= 2; }, 5000);
    // Four ticks but two requests: while a ping is unanswered, a tick compares the clock with the
    // deadline and sends no further "version".
    EXPECT_EQ(versions(), 2);
}

TEST_F(LegacyBackendTest, NodesOwnModulesAreFetchedSavedAndSteppedThrough) {
    const std::string node = FakeNode("v6.17.1");
    // Configuring the same node that the command runs is what makes UsesConfiguredNode true and
    // ties the session to the folder looked up here.
    SetNodeExe(node);
    std::string folder;
    GetNodeVersionDataFolder(folder);
    ASSERT_FALSE(folder.empty());
    const std::string fsJs = IncludeTrailingPathDelimiter(folder) + "fs.js";
    const std::string fsSource = "'use strict';\nvar a = 1;\nvar b = 2;\nvar c = 3;\nfunction f() {\n  return 1;\n}\n";
    TV8Peer peer([&](TV8Peer& p, const TV8Request& r) {
        // The request for the source of script 12 is told from the general listing by its ids. It
        // has to be tested first, since both carry the command "scripts".
        if (r.Command == "scripts" && r.Raw.find("\"ids\":[12]") != std::string::npos)
            p.Respond(r, "[{\"name\":\"fs.js\",\"id\":12,\"source\":\"" + JsonEscapeString(fsSource) + "\"}]");
        else if (r.Command == "scripts")
            p.Respond(r, "[{\"name\":\"" + JsonEscapeString(Script) + "\",\"id\":40,\"handle\":1}]");
    });
    Command(node, peer.Port());
    ASSERT_TRUE(Run(true)) << OutputText();
    EXPECT_TRUE(Node->UsesConfiguredNode);
    // node reports its fs module: the back-end asks for its source and saves it
    peer.Event("afterCompile", "{\"script\":{\"name\":\"fs.js\",\"id\":12,\"handle\":2}}");
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(fsJs); }, 5000)) << OutputText();
    EXPECT_EQ(TIsolatedUser::ReadFile(fsJs), fsSource);
    ASSERT_TRUE(PumpUntil([&] { return CountOf(deRefreshEditors) >= 1; }, 3000));
    TDebugFileRec rec;
    ASSERT_TRUE(Node->GetDebugFileRecByName(fsJs, rec, false));
    // The saved file is known to the debuggee by its script id, not by its name.
    EXPECT_EQ(rec.RemoteName, "12");

    auto brk = [&](const std::string& name, int line) {
        peer.Event("break", "{\"sourceLine\":" + std::to_string(line - 1) +
                                ",\"sourceColumn\":0,\"script\":{\"name\":\"" + JsonEscapeString(name) + "\"}}");
    };
    // the first statement of the script
    brk(Script, 1);
    ASSERT_TRUE(PumpUntil([&] { return CountOf(dePaused) == 1; }, 5000)) << OutputText();
    EXPECT_EQ(Node->Location->FileName, Script);
    // a step over that lands in fs.js steps on
    const size_t before = Node->SentLog.size();
    Node->StepOver();
    brk("fs.js", 3);
    // Two more requests are expected: the step the test asked for, and the one the back-end sends
    // by itself on landing in fs.js.
    ASSERT_TRUE(PumpUntil([&] { return Node->SentLog.size() >= before + 2; }, 5000));
    // Leaves time for a pause shown by mistake to arrive, as the count below would otherwise pass
    // too early.
    PumpFor(100);
    EXPECT_EQ(CountOf(dePaused), 1);
    // SequenceCounter holds the next number to use, so the last request sent carries one less.
    EXPECT_EQ(Node->SentLog.back(),
              "{\"seq\":" + std::to_string(Node->SequenceCounter - 1) +
                  ",\"type\":\"request\",\"command\":\"continue\",\"arguments\":{\"stepaction\":\"next\"}}");
    brk(Script, 2);
    ASSERT_TRUE(PumpUntil([&] { return CountOf(dePaused) == 2; }, 5000));
    // a breakpoint inside fs.js stops there, and so do the step overs after it
    Node->ToggleBreakpoint(fsJs, 4, 0);
    Node->Continue(false);
    brk("fs.js", 4);
    ASSERT_TRUE(PumpUntil([&] { return CountOf(dePaused) == 3; }, 5000)) << OutputText();
    EXPECT_EQ(Node->Location->FileName, fsJs);
    EXPECT_EQ(Node->Location->Line, 4);
    Node->StepOver();
    brk("fs.js", 5);
    ASSERT_TRUE(PumpUntil([&] { return CountOf(dePaused) == 4; }, 5000));
    EXPECT_EQ(Node->Location->FileName, fsJs);
    EXPECT_EQ(Node->Location->Line, 5);
    Node->Stop(0);
}

TEST_F(LegacyBackendTest, ASourceNamedWithAFolderIsNotWritten) {
    SetNodeExe(FakeNode("v6.17.1"));
    // No session runs here, so the flag that the earlier test got from Run is set by hand.
    Node->UsesConfiguredNode = true;
    std::string folder;
    GetNodeVersionDataFolder(folder);
    Node->ScriptSourceReceived("../escaped.js", "x");
    Node->ScriptSourceReceived("/tmp/abs.js", "x");
    // Looks where "../" would lead, the parent of the version folder, and then in the folder
    // itself. The trailing delimiter is removed first so that GetFileDir goes up one level.
    EXPECT_FALSE(std::filesystem::exists(GetFileDir(ExcludeTrailingPathDelimiter(folder)) + "/escaped.js"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/escaped.js"));
}

// The run command exists whether or not the file types are being written; it goes into the
// document only when one is given, and is never added twice.
TEST_F(LegacyBackendTest, TheRunCommandExistsWithOrWithoutTheFileTypesDocument) {
    TCommandInfoArray commands;
    int32_t next = 500;
    // With false as first argument nothing is added and the count returned is 0.
    EXPECT_EQ(Node->GetCommands(false, commands, next, pugi::xml_node(), nullptr), 0);
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(Node->GetCommands(true, commands, next, pugi::xml_node(), nullptr), 1);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].Exe, "node");
    EXPECT_EQ(commands[0].Id, 500);
    // The list still holds the entry from the call before, so a second one is not added.
    EXPECT_EQ(Node->GetCommands(true, commands, next, pugi::xml_node(), nullptr), 0);
    // Emptied so that the entry counts as new again and this time also reaches the document.
    commands.clear();
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("types");
    bool modified = false;
    EXPECT_EQ(Node->GetCommands(true, commands, next, root, &modified), 1);
    EXPECT_TRUE(modified);
    EXPECT_STREQ(root.child("type").child("command").attribute("exe").value(), "node");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].Caption, "NodeJs");
    EXPECT_EQ(commands[0].Exe, "node");
    EXPECT_EQ(commands[0].FileType, 11);
    EXPECT_TRUE(commands[0].Console);
    EXPECT_TRUE(Node->UsesConsole(false));
}

}  // namespace
}  // namespace orvik::test
