// The extraction of node's own module sources: the program's "-ns" run against the real node and a
// fake node 7, the run in process (its script, its breakpoint, its guards and exit codes), the
// bookkeeping of finished and failed runs, and the background start in the editor.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "debug/breakpoints/breakpoint_store.h"
#include "debug/nodejs/node_paths_manager.h"
#include "debug/startup/node_source_extractors.h"
#include "debug/startup/console_commands.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/system/runner.h"
#include "libmodels/nodejs/node_environment.h"
#include "tests/debug/chrome/chrome_fixture.h"

namespace orvik::test {
namespace {

// A process of Group that has not ended (zombies waiting to be reaped have).
bool GroupHasLiveProcess(pid_t group) {
    // Takes only the all-digit entries of /proc, which are the processes. The walk starts afresh
    // on each call, so a process started since the last one is seen too.
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = TIsolatedUser::ReadFile(e.path().string() + "/stat");
        // pid (comm) state ppid pgrp ...: the name may hold blanks and parentheses
        const size_t close = stat.rfind(')');
        // A stat text without a closing parenthesis, such as an empty one, is skipped rather than
        // counted as alive.
        if (close == std::string::npos) continue;
        char state = 0;
        int parent = 0, pgrp = 0;
        // The scan starts behind the last parenthesis. For "12 (a) b) S 1 12" it reads state S,
        // parent 1 and group 12, where a search for the first parenthesis would have stopped
        // inside the name.
        if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &parent, &pgrp) != 3) continue;
        // A zombie keeps its entry and its group until its parent reaps it. Counting it would keep
        // a waiting caller here until the timeout, although the process has ended.
        if (pgrp == group && state != 'Z' && state != 'X') return true;
    }
    return false;
}

// A live process whose command line names File (a zombie's is empty).
bool ProcessRunsFile(const std::string& file) {
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // The whole command line is searched, so File matches in whichever argument it stands,
        // also as part of a longer one. Callers pass a full path to keep the match narrow.
        if (TIsolatedUser::ReadFile(e.path().string() + "/cmdline").find(file) != std::string::npos) return true;
    }
    return false;
}

// The "-ns" run ends as soon as its loop quits, and runs nothing queued after that: whatever is to
// end node must have done so by then. Waits without running queued work.
bool GroupEndsWithoutTheLoop(pid_t group, int timeoutMs) {
    // The steady clock keeps the limit right when the system time is changed during the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (GroupHasLiveProcess(group)) {
        // The limit is looked at only after a live process was found, so a group that ends during
        // the last sleep still counts as ended.
        if (std::chrono::steady_clock::now() > end) return false;
        // A plain sleep, not PumpUntil: pumping would run queued work and so hide a node that only
        // a later turn of the loop would have ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Runs each test with fresh extraction state. The hooks, the remembered starts and the running
// counter outlive a single test, so they are reset on both sides of it; a value left over would
// decide whether the next test's extraction starts at all.
class SourceExtractionTest : public ChromeFixture {
protected:
    void SetUp() override {
        ChromeFixture::SetUp();
        NodeExtractionHooks() = TNodeExtractionHooks{};
        ResetNodeSourceExtraction();
        NodeSourceExtractionRunning().store(0);
    }
    void TearDown() override {
        // The hook may hold a lambda that refers to locals of the test body, which are gone by
        // now, so it is dropped before the base class tears down the rest.
        ConfirmActionHook = nullptr;
        ChromeFixture::TearDown();
        NodeExtractionHooks() = TNodeExtractionHooks{};
        ResetNodeSourceExtraction();
        NodeSourceExtractionRunning().store(0);
        SetNodeExe("");
    }
    std::string FakeNode(const std::string& version, const std::string& body = "exit 0\n") {
        const std::string dir = Dir + "/" + version;
        // The version query is answered and left before the arguments are logged, so args.txt
        // holds only real launches, one argument per line. The file is appended to: a second
        // launch adds its lines below the first. Body runs last and decides how the fake node
        // behaves once launched.
        TIsolatedUser::WriteFile(dir + "/node",
                                 "#!/bin/sh\n"
                                 "if [ \"$1\" = -v ]; then echo " + version + "; exit 0; fi\n"
                                 "for a in \"$@\"; do echo \"$a\" >>'" + dir + "/args.txt'; done\n" + body,
                                 0755);
        return dir + "/node";
    }
    // The version folder the program's own run made for Node (its "exe.txt" names it).
    std::string ProgramsVersionFolderOf(const std::string& node) {
        // The program runs as a process of its own, so its folder is searched for below the
        // temporary folder instead of being asked for here. The text of exe.txt must equal Node
        // exactly; a trailing line break would already be a mismatch.
        for (auto& e : std::filesystem::recursive_directory_iterator(User.Tmp.Path()))
            if (e.path().filename() == "exe.txt" && TIsolatedUser::ReadFile(e.path().string()) == node)
                return e.path().parent_path().string() + "/";
        // Empty when no folder names Node. Callers have to check this before they append file
        // names, or they would look in the root folder.
        return std::string();
    }
    static std::string VersionFolderOf(const std::string& node) {
        std::string folder;
        GetNodeVersionDataFolderOf(node, folder);
        return folder;
    }
    int ErrorCount() {
        IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName());
        // Tells two cases apart: -1 means the ini is there without the entry, which is how a
        // deleted count shows, and -2 means there is no ini.
        return ini ? ini->ReadInteger("NodeJsSrc", "Error", -1) : -2;
    }
    void SetErrorCount(int n) {
        IPtr<IFPThreadIniFileUTF8> ini = GetCachedIniFile(GetUserIniFileName());
        // A failed assertion leaves only this helper, not the test that called it, so the test
        // goes on with the old count.
        ASSERT_TRUE(ini);
        ini->WriteInteger("NodeJsSrc", "Error", n);
        ini->UpdateFile();
    }
    // The extraction in this process: its extractor, once the run started.
    TCustomDebugger* StartInProcess(const std::string& node, bool& quit) {
        // Quit is captured by reference and set when the run ends, possibly long after this
        // returns. The caller's variable must therefore outlive the run.
        quit = false;
        if (ExtractNodeSources(node, [&quit] { quit = true; }) != 1) return nullptr;
        // The node's version decides which of the two extractor classes is made, so either is
        // accepted. The first one found is returned: a test that starts several runs must free the
        // former debugger first, or it would get that one again.
        for (TCustomDebugger* d : DebuggerManager().Debuggers())
            if (dynamic_cast<TNodeJsSrcExtractDebugger8*>(d) || dynamic_cast<TNodeJsSrcExtractDebugger*>(d)) return d;
        return nullptr;
    }
};

TEST_F(SourceExtractionTest, TheProgramExtractsTheRealNodesSourcesAlsoWhileTheDefaultPortIsTaken) {
    ASSERT_FALSE(RealNode().empty()) << "node is not installed (Debian package nodejs)";
    // the user's own node session would listen on 9229
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(9229);
    // Whether the bind succeeds does not matter. If it fails because another program listens on
    // 9229, the port is just as taken, which is all the test needs.
    const bool held = ::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(holder, 1) == 0;
    std::string output;
    const int code = RunProgramGetOutput(ORVIK_PROGRAM, "-ns " + QuoteCommandLineArg(RealNode()), output, 120,
                                         std::string(), true);
    ::close(holder);
    (void)held;  // taken by another program is as good
    // The exit code 1 is the good one here, against the usual custom: it says that the sources
    // were extracted.
    EXPECT_EQ(code, 1) << output;
    const std::string folder = ProgramsVersionFolderOf(RealNode());
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(std::filesystem::exists(folder + "fs.js")) << folder;
    EXPECT_TRUE(std::filesystem::exists(folder + "events.js")) << folder;
    // More than 30 is the same bound that the table of finished runs below uses: 31 files are
    // enough, 30 are not.
    EXPECT_GT(CountNodeSourceFiles(folder), 30);
}

TEST_F(SourceExtractionTest, NodeBefore8IsExtractedOverTheV8Protocol) {
    const std::string node = FakeNode("v7.10.1");
    std::string output;
    const int code = RunProgramGetOutput(ORVIK_PROGRAM, "-ns " + QuoteCommandLineArg(node), output, 60,
                                         std::string(), true);
    // The fake node logs its arguments and ends at once, so no source can come from it and the run
    // has to report 0. What the test is after is the command line it was given.
    EXPECT_EQ(code, 0) << output;
    const std::string args = TIsolatedUser::ReadFile(GetFileDir(node) + "/args.txt");
    // A search from the end limited to position 0 is a test for "starts with", so the debug switch
    // must be the very first argument logged.
    EXPECT_EQ(args.rfind("--debug-brk=5858\n", 0), 0u) << args;
    // As each argument has its own line, ".js" followed by a line break means an argument that
    // ends in ".js", not one that merely contains it.
    EXPECT_NE(args.find(".js\n"), std::string::npos) << args;
    // a program that is not there starts nothing
    EXPECT_EQ(RunProgramGetOutput(ORVIK_PROGRAM, "-ns " + Dir + "/missing/node", output, 30, std::string(), true), 0);
}

TEST_F(SourceExtractionTest, InProcessTheScriptRunsToItsLastLineAndTheSourcesAreSaved) {
    ASSERT_FALSE(RealNode().empty()) << "node is not installed (Debian package nodejs)";
    Link("node", RealNode());
    const std::string node = User.Bin + "/node";
    bool quit = false;
    TCustomDebugger* d = StartInProcess(node, quit);
    ASSERT_TRUE(d) << OutputText();
    auto* modern = dynamic_cast<TNodeJsSrcExtractDebugger8*>(d);
    ASSERT_TRUE(modern);
    // The last line equals the number of script lines checked below. A line added to the script
    // has to move this value and the breakpoint with it.
    EXPECT_EQ(modern->LastLine, 35);
    // the script: the 35 lines, named with the prefix, its breakpoint at the last line
    const std::string script = d->MainFile;
    EXPECT_EQ(GetFileName(script).rfind("extsrc", 0), 0u) << script;
    std::string expected;
    // Every line gets its line break, the last one too, so the file is compared byte for byte with
    // the script lines.
    for (const std::string& line : NodeExtractionScript()) expected += line + "\n";
    EXPECT_EQ(TIsolatedUser::ReadFile(script), expected);
    EXPECT_EQ(NodeExtractionScript().size(), 35u);
    EXPECT_EQ(NodeExtractionScript()[1], "get(\"assert\");");
    {
        TBreakpointStore store;
        // The breakpoint is looked up under the script's path with the line number as key. This is
        // checked before the loop is pumped, so it must be stored by the time the start returns.
        EXPECT_EQ(store.Ini().ReadString(script, "35", ""), "1");
    }
    // From here on the pumped loop does the work. Quit turns true only through the callback handed
    // over at the start, so exit code and folder are read after the run's end.
    ASSERT_TRUE(PumpUntil([&] { return quit; }, 60000)) << OutputText();
    EXPECT_EQ(NodeSourceExtractionExitCode(), 1);
    const std::string folder = VersionFolderOf(node);
    EXPECT_TRUE(std::filesystem::exists(folder + "fs.js"));
    EXPECT_GT(CountNodeSourceFiles(folder), 30);
    EXPECT_TRUE(OutputHas("Extracting NodeJs Sources...")) << OutputText();
}

TEST_F(SourceExtractionTest, TheGuardsSetTheExitCodes) {
    ASSERT_FALSE(RealNode().empty()) << "node is not installed (Debian package nodejs)";
    Link("node", RealNode());
    const std::string node = User.Bin + "/node";
    const std::string folder = VersionFolderOf(node);
    struct Case {
        int Guard;
        bool EmptyFolder;
        int Exit;
    };
    // Guard 1 gives 2 although sources were saved. Guard 2 goes by the folder: 1 when it holds
    // sources, 0 when it is empty.
    for (const Case c : {Case{1, false, 2}, Case{2, false, 1}, Case{2, true, 0}}) {
        // The three cases share one process, so the application state and what is remembered of
        // the former run are cleared before the next one starts.
        AppState.store(0);
        ResetNodeSourceExtraction();
        bool quit = false;
        TCustomDebugger* d = StartInProcess(node, quit);
        ASSERT_TRUE(d);
        // Quit is part of the condition so that a run that ends early fails at the next assertion
        // instead of using up the whole wait.
        ASSERT_TRUE(PumpUntil([&] { return d->State.load() == TDebuggerState::Connected || quit; }, 30000))
            << OutputText();
        ASSERT_FALSE(quit);
        // Nothing is pumped between emptying the folder and calling the guard, so no queued work
        // can save a source in between and turn the expected 0 into 1.
        if (c.EmptyFolder) std::filesystem::remove_all(folder);
        else ASSERT_TRUE(PumpUntil([&] { return CountNodeSourceFiles(folder) > 0; }, 30000));
        ExtractTimeout(d, c.Guard);
        ASSERT_TRUE(PumpUntil([&] { return quit; }, 10000)) << "guard " << c.Guard;
        EXPECT_EQ(NodeSourceExtractionExitCode(), c.Exit) << "guard " << c.Guard << " empty " << c.EmptyFolder;
        EXPECT_FALSE(d->Running);
        // a guard of an ended extraction does nothing
        ExtractTimeout(d, 1);
        // The second call uses guard 1, which would set 2 if it still acted. The cases that ended
        // with 1 and 0 would show that.
        EXPECT_EQ(NodeSourceExtractionExitCode(), c.Exit);
        // Freed within the loop, as the next start returns the first extractor it finds in the
        // list.
        DebuggerManager().FreeDebugger(d);
    }
}

// node runs in a process group of its own, so nothing ends it with the program: the extraction
// ends it whichever way it ends, and no process of its group stays behind.
TEST_F(SourceExtractionTest, NoProcessOfTheExtractionsNodeStaysAfterItsEnd) {
    ASSERT_FALSE(RealNode().empty()) << "node is not installed (Debian package nodejs)";
    Link("node", RealNode());
    const std::string node = User.Bin + "/node";
    struct Case {
        const char* Name;
        int Guard;  // 0: the script runs to its end; -1: the program ends meanwhile
        bool Connected;  // the guard comes once the session is connected
    };
    // One case for each way to end: by the script itself, by either guard while connected, by the
    // guard before the connection is awaited, and by freeing the debugger. The last one never sets
    // quit, so it is not waited for.
    for (const Case c : {Case{"to its end", 0, true}, Case{"the session did not end", 1, true},
                         Case{"too long", 2, true}, Case{"too long to connect", 2, false},
                         Case{"the program ends meanwhile", -1, true}}) {
        AppState.store(0);
        ResetNodeSourceExtraction();
        bool quit = false;
        TCustomDebugger* d = StartInProcess(node, quit);
        ASSERT_TRUE(d) << c.Name;
        pid_t group = 0;
        ASSERT_TRUE(PumpUntil([&] {
            // The group is noted as soon as the launcher has its job. It has to be known before
            // the end, because the checks afterwards can no longer ask the debugger for it.
            if (d->Launcher && d->Launcher->Job) group = d->Launcher->Job->Pgid();
            return group > 0 || quit;
        }, 30000)) << c.Name << OutputText();
        ASSERT_GT(group, 0) << c.Name;
        // A copy, since the debugger may already be freed when the command lines are searched for
        // this path.
        const std::string script = d->MainFile;
        // The case that is too long to connect skips this wait, so its guard fires right after
        // node got its group.
        if (c.Guard && c.Connected)
            ASSERT_TRUE(PumpUntil([&] { return d->State.load() == TDebuggerState::Connected || quit; }, 30000))
                << c.Name << OutputText();
        if (c.Guard > 0) ExtractTimeout(d, c.Guard);
        if (c.Guard < 0) {
            // the program's end frees its debuggers without stopping them first
            DebuggerManager().FreeDebugger(d);
            // Cleared so that the common clean-up below does not free the same debugger twice.
            d = nullptr;
        } else {
            ASSERT_TRUE(PumpUntil([&] { return quit; }, 60000)) << c.Name << OutputText();
        }
        EXPECT_TRUE(GroupEndsWithoutTheLoop(group, 5000))
            << c.Name << ": a process of node's group " << group << " is still there";
        // A second look that does not depend on the group: it would also find a node that had
        // moved to another group but still runs the script.
        EXPECT_FALSE(ProcessRunsFile(script)) << c.Name << ": a node still runs " << script;
        if (d) DebuggerManager().FreeDebugger(d);
        // Signal 0 sends nothing and only asks whether the group still exists. Whatever a failed
        // case left is killed, so it cannot disturb the cases and tests that follow.
        if (::kill(-group, 0) == 0) ::kill(-group, SIGKILL);
    }
}

// A node that never tells its debugger port: the extraction fails, and the node goes with it.
TEST_F(SourceExtractionTest, ANodeThatNeverLetsTheDebuggerInIsEndedWithTheFailedExtraction) {
    // With exec the sleep takes the place of the shell, so the launched process itself stays. It
    // sleeps far longer than all waits of this test together, so only the extraction can have
    // ended it.
    const std::string node = FakeNode("v10.12.0", "exec sleep 600\n");
    // Cuts the wait for the port to one second, so that the failure comes well within the time the
    // test allows.
    ChromeTestHooks().LearnPortMs = 1000;
    bool quit = false;
    TCustomDebugger* d = StartInProcess(node, quit);
    ASSERT_TRUE(d) << OutputText();
    pid_t group = 0;
    ASSERT_TRUE(PumpUntil([&] {
        if (d->Launcher && d->Launcher->Job) group = d->Launcher->Job->Pgid();
        return group > 0 || quit;
    }, 30000)) << OutputText();
    // Checked first because a group of 0 would make the later signal go to the test's own process
    // group.
    ASSERT_GT(group, 0);
    ASSERT_TRUE(PumpUntil([&] { return quit; }, 30000)) << OutputText();
    EXPECT_TRUE(GroupEndsWithoutTheLoop(group, 5000)) << "a process of node's group " << group << " is still there";
    DebuggerManager().FreeDebugger(d);
    if (::kill(-group, 0) == 0) ::kill(-group, SIGKILL);
}

TEST_F(SourceExtractionTest, FinishedOrFailedRunsAsATable) {
    const std::string node = FakeNode("v10.12.0");
    SetNodeExe(node);
    const std::string folder = VersionFolderOf(node);
    ASSERT_FALSE(folder.empty());
    // Rebuilds the folder from nothing for each row. Sources go by turns into the folder and its
    // subfolder: of 31 files, 16 land at the top and 15 in "internal", so a count that ignored
    // subfolders would miss the bound of 30.
    auto fill = [&](int sources, bool exeTxt) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "internal");
        for (int i = 0; i < sources; ++i)
            TIsolatedUser::WriteFile(folder + (i % 2 ? "internal/m" : "m") + std::to_string(i) + ".js", "1;");
        if (exeTxt) TIsolatedUser::WriteFile(folder + "exe.txt", node);
    };
    struct Case {
        int Exit, Sources;
        bool ExeTxt;
        int ErrorsBefore;
        bool Done;
        int ErrorsAfter;  // -1: deleted
    };
    // Done and the count are separate results. Three failures delete the count whether or not
    // sources are there, but only with sources is the folder done. Exit code 2 leaves the count as
    // it was.
    const Case cases[] = {
        {1, 0, false, 2, true, -1},   // the process says it extracted
        {0, 31, true, 1, true, -1},   // more than 30 sources
        {0, 30, true, 1, false, 1},   // not enough: tried again at the next start
        {0, 2, true, 3, true, -1},    // three failures, but something is there
        {0, 0, true, 3, false, -1},   // three failures and nothing: "exe.txt" counts as nothing
        {2, 0, false, 0, false, 0},
    };
    for (const Case& c : cases) {
        fill(c.Sources, c.ExeTxt);
        // Set again for each row, because the row before may have deleted the entry.
        SetErrorCount(c.ErrorsBefore);
        EXPECT_EQ(NodeSourcesDone(c.Exit), c.Done) << c.Exit << " " << c.Sources << " " << c.ErrorsBefore;
        // Judging a run never raises the count: the row with 30 sources keeps its 1. The count
        // goes up when a background run starts, as the next test shows.
        EXPECT_EQ(ErrorCount(), c.ErrorsAfter) << c.Exit << " " << c.Sources << " " << c.ErrorsBefore;
    }
}

TEST_F(SourceExtractionTest, TheBackgroundStartCountsWritesExeTxtAndRunsTheProgram) {
    const std::string node = FakeNode("v10.12.0");
    SetNodeExe(node);
    const std::string folder = VersionFolderOf(node);
    // the program the background start runs: what it saw, then it waits for the test's word
    const std::string seen = Dir + "/seen.txt", go = Dir + "/go";
    // The script logs its arguments first and "exe.txt" last, so once that word is in the file the
    // arguments are complete. It then waits for the "go" file, which lets the test look at the
    // state while a run is under way, and ends with 1 for success.
    NodeExtractionHooks().Program = Write("fake-orvik",
                                          "#!/bin/sh\n"
                                          "for a in \"$@\"; do echo \"arg=$a\" >>'" + seen + "'; done\n"
                                          "[ -f '" + folder + "exe.txt' ] && echo exe.txt >>'" + seen + "'\n"
                                          "while [ ! -f '" + go + "' ]; do sleep 0.05; done\n"
                                          "exit 1\n",
                                          0755);
    int invalidated = 0;
    NodeExtractionHooks().Invalidated = [&] { ++invalidated; };
    EXPECT_TRUE(NeedNodeSourceExtraction());
    StartNodeSourceExtraction();
    EXPECT_EQ(NodeSourceExtractionRunning().load(), 1);
    // The failure is counted at the start, before the outcome is known, and taken back on success.
    // A run that never reports its end thus stays counted.
    EXPECT_EQ(ErrorCount(), 1);
    EXPECT_EQ(TIsolatedUser::ReadFile(folder + "exe.txt"), node);
    ASSERT_TRUE(PumpUntil([&] { return TIsolatedUser::ReadFile(seen).find("exe.txt") != std::string::npos; }, 10000));
    // Exactly two arguments in this order. The third line shows that exe.txt was already there
    // when the program started.
    EXPECT_EQ(TIsolatedUser::ReadFile(seen), "arg=-ns\narg=" + node + "\nexe.txt\n");
    EXPECT_FALSE(NeedNodeSourceExtraction());  // one runs

    // a node debug run meanwhile asks to wait for it
    std::vector<std::string> asked;
    // Answers that the user does not want to wait. The debug run must then be refused, and the
    // question must have come just once.
    ConfirmActionHook = [&](const std::string& msg, std::atomic<int32_t>*, int32_t) {
        asked.push_back(msg);
        return false;
    };
    Link("node", node);
    Command(1003, "node", "--inspect-brk=127.0.0.1:0 %url%", "nodejs_8");
    EXPECT_FALSE(Run(Write("user.js", "1;\n")));
    EXPECT_EQ(asked, (std::vector<std::string>{"Extracting NodeJs internal libs source..."}));

    // Creating the file ends the script's wait. The end is noticed only while the loop is pumped,
    // which then lowers the running counter.
    TIsolatedUser::WriteFile(go, "");
    ASSERT_TRUE(PumpUntil([&] { return NodeSourceExtractionRunning().load() == 0; }, 20000));
    EXPECT_EQ(invalidated, 1);
    EXPECT_EQ(ErrorCount(), -1);
    // started once for this folder in this run
    EXPECT_FALSE(NeedNodeSourceExtraction());
}

TEST_F(SourceExtractionTest, TheBackgroundStartNamesItsNodeInAFolderThatNamedAnother) {
    const std::string node = FakeNode("v10.12.0");
    SetNodeExe(node);
    const std::string folder = VersionFolderOf(node);
    TIsolatedUser::WriteFile(folder + "exe.txt", "/opt/old/node");
    NodeExtractionHooks().Program = Write("fake-orvik", "#!/bin/sh\nexit 0\n", 0755);
    StartNodeSourceExtraction();
    // Read before anything is pumped, so the start itself must have replaced the other path, even
    // though the file already existed.
    EXPECT_EQ(TIsolatedUser::ReadFile(folder + "exe.txt"), node);
    // Waits for the run to end, so that its completion does not fall into the clean-up or the next
    // test.
    ASSERT_TRUE(PumpUntil([&] { return NodeSourceExtractionRunning().load() == 0; }, 20000));
}

TEST_F(SourceExtractionTest, AFailedBackgroundRunInvalidatesNothingAndIsCounted) {
    const std::string node = FakeNode("v10.12.0");
    SetNodeExe(node);
    NodeExtractionHooks().Program = Write("fake-orvik", "#!/bin/sh\nexit 0\n", 0755);
    int invalidated = 0;
    NodeExtractionHooks().Invalidated = [&] { ++invalidated; };
    StartNodeSourceExtraction();
    ASSERT_TRUE(PumpUntil([&] { return NodeSourceExtractionRunning().load() == 0; }, 20000));
    EXPECT_EQ(invalidated, 0);
    // The 1 counted at the start stays: exit code 0 with no sources in the folder is a failure.
    EXPECT_EQ(ErrorCount(), 1);
    // the shutting-down program invalidates nothing either
    AppState.store(asTerminating);
    // Even a successful exit code has no effect while terminating. The same call after the state
    // is set back does invalidate, which shows that the state alone made the difference.
    OnNodeSourcesExtracted(1);
    EXPECT_EQ(invalidated, 0);
    AppState.store(0);
    OnNodeSourcesExtracted(1);
    EXPECT_EQ(invalidated, 1);
}

TEST_F(SourceExtractionTest, TheTimerTickStartsAtMostOncePerFolderAndRun) {
    const std::string node = FakeNode("v10.12.0");
    SetNodeExe(node);
    const std::string folder = VersionFolderOf(node);
    const std::string runs = Dir + "/runs.txt";
    NodeExtractionHooks().Program = Write("fake-orvik", "#!/bin/sh\necho run >>'" + runs + "'\nexit 0\n", 0755);
    RegisterNodeJsDebugger();
    for (int tick = 0; tick < 3; ++tick) {
        FireAppEvent(AppEventTimerTick);
        // Gives the tick's queued work time to start the run. Without it the wait below could see
        // a counter of 0 before the run began and pass at once.
        PumpFor(50);
        ASSERT_TRUE(PumpUntil([&] { return NodeSourceExtractionRunning().load() == 0; }, 20000));
    }
    // One line for three ticks. The run failed and left no sources, so only the remembered start
    // can have held back the second and third tick.
    EXPECT_EQ(TIsolatedUser::ReadFile(runs), "run\n");
    EXPECT_TRUE(std::filesystem::exists(folder + "exe.txt"));
    // the next program start tries again; a folder with sources needs nothing
    ResetNodeSourceExtraction();
    // The reset stands for a new program start: it forgets the started folders, and the single
    // failure counted so far does not prevent another try.
    EXPECT_TRUE(NeedNodeSourceExtraction());
    TIsolatedUser::WriteFile(folder + "fs.js", "1;");
    EXPECT_FALSE(NeedNodeSourceExtraction());
}

TEST_F(SourceExtractionTest, AFolderHasSourcesAtAnyDepthButExeTxtIsNone) {
    struct TCase {
        std::vector<std::string> Files;
        bool Has;
    };
    const std::vector<TCase> cases = {
        {{}, false},
        {{"exe.txt"}, false},
        {{"exe.txt", "internal/deep/exe.txt"}, false},
        {{"exe.txt", "internal/util/types.js"}, true},
        {{"fs.js"}, true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string folder = Dir + "/case" + std::to_string(i) + "/";
        std::filesystem::create_directories(folder);
        for (const std::string& f : cases[i].Files) TIsolatedUser::WriteFile(folder + f, "1;");
        EXPECT_EQ(HasNodeSourceFiles(folder), cases[i].Has) << i;
        // The two functions must agree on every folder, so a change to what counts as a source has
        // to be made in both.
        EXPECT_EQ(HasNodeSourceFiles(folder), CountNodeSourceFiles(folder) > 0) << i;
    }
    EXPECT_FALSE(HasNodeSourceFiles(""));
    // A folder that does not exist has to give a plain false, not an exception from walking it.
    EXPECT_FALSE(HasNodeSourceFiles(Dir + "/missing/"));

    // the tick's check sees a source only in a subfolder too
    const std::string node = FakeNode("v10.12.0");
    SetNodeExe(node);
    const std::string folder = VersionFolderOf(node);
    // Asking starts nothing and remembers nothing, so the later false is due to the new file
    // alone.
    EXPECT_TRUE(NeedNodeSourceExtraction());
    TIsolatedUser::WriteFile(folder + "internal/util.js", "1;");
    EXPECT_FALSE(NeedNodeSourceExtraction());
}

}  // namespace
}  // namespace orvik::test
