// The process launcher's machinery with real children: argument quoting for the command line and
// for the shell, redirected output in order with the pause prompt answered, jobs with a
// grandchild, the terminal's start script (recorded id, exit code, wait for Enter), and errors.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

#include "debug/launchers/launcher_output.h"
#include "debug/launchers/process_launch.h"
#include "debug/launchers/script_host_launchers.h"
#include "debug/launchers/terminal_start.h"
#include "foundation/core/helpers.h"
#include "foundation/system/runner.h"
#include "tests/debug/launchers/launcher_fixture.h"
#include "tests/debug/launchers/window_answers.h"
#include "tests/support/proc_cmdline.h"

namespace orvik::test {
namespace {

// Each value is quoted, placed between two plain words and split again, and it must come back as
// exactly one argument. The fourth case holds a quote followed by what looks like another option:
// if the quote ended the argument early, the split would give more than three parts.
TEST(LauncherQuoting, CommandLineArgRoundTrips) {
    const std::vector<std::string> cases = {"plain", "with blank", "a\"b", "a\" --inspect=0.0.0.0:9229 \"b.js",
                                            "", "tab\there", "$HOME", "quote\"\"twice", "end\""};
    for (const std::string& c : cases) {
        std::vector<std::string> back = SplitCommandLine("prog " + QuoteCommandLineArg(c) + " next");
        ASSERT_EQ(back.size(), 3u) << c;
        EXPECT_EQ(back[1], c);
        EXPECT_EQ(back[2], "next");
    }
    // The round trip above would also accept other ways of quoting, so these lines fix the exact
    // form: no quotes where none are needed, quotes around a blank, and an inner quote doubled.
    EXPECT_EQ(QuoteCommandLineArg("plain"), "plain");
    EXPECT_EQ(QuoteCommandLineArg("a b"), "\"a b\"");
    EXPECT_EQ(QuoteCommandLineArg("a\"b"), "\"a\"\"b\"");
}

// The shell itself is the judge here: /bin/sh expands the quoted text and printf shows what it
// received. With a gap in the quoting, $HOME would be replaced and `x` would be run as a command.
// The brackets make a character lost at either end visible.
TEST(LauncherQuoting, ShellQuoteKeepsEveryValue) {
    const std::vector<std::string> cases = {"plain", "it's", "a b", "$HOME", "`x`", "\"q\"", "back\\slash", "'"};
    for (const std::string& c : cases) {
        TSpawnOptions o;
        std::string script = "printf '[%s]' " + ShellQuote(c);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        o.Program = "/bin/sh";
        o.Args = {"-c", script};
        o.StdOut = fds[1];
        // The parent's copy of the write end has to be closed right after the start. read()
        // reports the end of the output once no write end is open, so with that copy left open the
        // loop below would never finish.
        TProcessHandle p = SpawnProcess(o);
        ::close(fds[1]);
        ASSERT_TRUE(p);
        std::string text;
        char buf[256];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
        ::close(fds[0]);
        p->Wait(5000);
        EXPECT_EQ(text, "[" + c + "]");
    }
}

class ProcessLaunchTest : public LauncherFixture {
protected:
    // Joins a continued piece to the last line and starts a new line for the rest, returning the
    // index of the line written. "ab" followed by a continued "cd" gives the single line "abcd"
    // and index 0 both times. The lambda writes into the fixture's Lines, so the fixture must
    // outlive the launch that uses it.
    TProcessLaunch::TTarget Collect() {
        return [this](const std::string& line, bool continued) {
            if (continued && !Lines.empty()) Lines.back() += line;
            else Lines.push_back(line);
            return static_cast<int>(Lines.size()) - 1;
        };
    }
    bool RunToEnd(TProcessLaunch& l) { return PumpUntil([&] { return !l.IsRunning(); }); }
    // A followed terminal start: true once the program's recorded id was taken.
    static bool Followed(TProcessLaunch& l) {
        std::string error;
        int taken = 0;
        // This holds directly after the start, so call Followed before anything else takes the id.
        EXPECT_TRUE(l.AwaitingPid()) << "the start itself never waits for the id";
        // TakeRecordedPid gives 0 as long as there is no answer, so the loop goes on until another
        // value comes. The last value stays in taken, where 1 counts as success and any other as
        // failure.
        PumpUntil([&] { return (taken = l.TakeRecordedPid(error)) != 0; }, 15000);
        EXPECT_EQ(error, "");
        return taken == 1 && !l.AwaitingPid();
    }
    std::vector<std::string> Lines;
};

TEST_F(ProcessLaunchTest, RedirectedOutputArrivesInOrderAndAnswersThePrompt) {
    // The script writes to both streams, then leaves the prompt without a line end and blocks in
    // readline. It gets no further unless the launcher sends a line, so an unanswered prompt shows
    // as a run that never ends. "three" must still be a line of its own, which makes four lines.
    std::string prog = Write("out.py",
                             "import sys\n"
                             "print('one')\n"
                             "print('two', file=sys.stderr)\n"
                             "print('Press Enter to continue . . .  ', end='')\n"
                             "sys.stdout.flush()\n"
                             "sys.stdin.readline()\n"
                             "print('three')\n");
    TProcessLaunch l;
    TSpawnOptions o;
    o.Program = "python3";
    o.Args = {prog};
    std::string error;
    ASSERT_TRUE(l.StartRedirected(o, true, false, Collect(), true, error)) << error;
    ASSERT_TRUE(RunToEnd(l));
    ASSERT_EQ(Lines.size(), 4u);
    EXPECT_EQ(Lines[0], "one");
    EXPECT_EQ(Lines[1], "two");
    EXPECT_EQ(Lines[2], "Press Enter to continue . . .  ");
    EXPECT_EQ(Lines[3], "three");
}

// The program may answer the prompt before the pipe thread reads again, so its next output can
// come as the continuation of the prompt's piece: it still starts a line of its own.
TEST(LauncherLineSink, AnAnsweredPromptEndsItsLine) {
    auto sink = std::make_shared<TLauncherLineSink>();
    // No message loop is pumped in this test, so the pieces have to reach the target during the
    // Piece calls themselves.
    sink->Direct = true;
    std::vector<std::string> lines;
    sink->SetTarget(
        [&](const std::string& line, bool continued) {
            if (continued && !lines.empty()) lines.back() += line;
            else lines.push_back(line);
            return 0;
        },
        true);
    auto* thread = new TLauncherRedirectThread(sink);  // never started: only its input pipe is used
    // The prompt is answered here, so "went on" starts a new line although it is passed as
    // continued. The answer ends just that one line: " and on" joins "went on" as usual, and "of
    // one line" joins "part ". Five pieces become three lines.
    sink->Piece("Press Enter to continue . . . ", false, thread);
    sink->Piece("went on", true, thread);
    sink->Piece(" and on", true, thread);
    sink->Piece("part ", false, thread);
    sink->Piece("of one line", true, thread);
    char buf[8] = {};
    // The buffer has room for eight bytes, so a second answer to the same prompt would show as a
    // count above 1.
    EXPECT_EQ(::read(thread->StdInRead, buf, sizeof buf), 1);
    EXPECT_EQ(buf[0], '\n');
    EXPECT_EQ(lines, (std::vector<std::string>{"Press Enter to continue . . . ", "went on and on", "part of one line"}));
    delete thread;
}

TEST_F(ProcessLaunchTest, KillOfAJobEndsTheGrandchildToo) {
    std::string pidFile = Dir + "/grandchild.pid";
    std::string prog = Write("parent.py",
                             "import subprocess, time\n"
                             "p = subprocess.Popen(['" + RealPython() + "', '-c', 'import time; time.sleep(60)'])\n"
                             "open('" + pidFile + "', 'w').write(str(p.pid))\n"
                             "time.sleep(60)\n");
    // The id file is removed at the start of each round. Otherwise the second round could read the
    // first grandchild's id and pass by checking a process that is already dead.
    for (bool job : {true, false}) {
        ::unlink(pidFile.c_str());
        TProcessLaunch l;
        TSpawnOptions o;
        o.Program = RealPython();
        o.Args = {prog};
        std::string error;
        ASSERT_TRUE(l.StartDirect(o, job, error)) << error;
        // Opening the file for writing creates it empty before the id is in it, so the wait is for
        // content and not for the file to exist.
        ASSERT_TRUE(PumpUntil([&] { return std::ifstream(pidFile).peek() != EOF; }));
        pid_t grandchild = 0;
        std::ifstream(pidFile) >> grandchild;
        ASSERT_GT(grandchild, 0);
        EXPECT_TRUE(l.IsRunning());
        EXPECT_TRUE(l.Kill(1));
        // Parent and grandchild both sleep for 60 seconds, so an end within these 10 seconds comes
        // from the kill and not from the scripts finishing.
        EXPECT_TRUE(PumpUntil([&] { return !l.IsRunning() && !ProcessAlive(grandchild); }, 10000)) << job;
    }
}

TEST_F(ProcessLaunchTest, NothingIsKilledWithoutAProcess) {
    TProcessLaunch l;
    EXPECT_FALSE(l.Kill(1));
    EXPECT_FALSE(l.IsRunning());
    // On POSIX, kill() with process id 0 signals the caller's whole process group. A Kill that
    // passed the 0 on would therefore end the test run itself.
    l.ProcessId = 0;
    EXPECT_FALSE(l.Kill(9));
    // the test process is still here to check
    SUCCEED();
}

TEST_F(ProcessLaunchTest, ErrorsCarryTheSystemText) {
    // The file exists but is written without the 0755 that the runnable scripts here get, so its
    // start must fail with EACCES rather than ENOENT.
    Write("not_exec.bat", "echo hi\n");
    struct Case {
        std::string Program;
        std::string Text;
    } cases[] = {
        {"no_such_program_here", GetOSErrorMessage(ENOENT)},
        {Dir + "/missing.sh", GetOSErrorMessage(ENOENT)},
        {Dir + "/not_exec.bat", GetOSErrorMessage(EACCES)},
    };
    for (const Case& c : cases) {
        TProcessLaunch l;
        TSpawnOptions o;
        o.Program = c.Program;
        std::string error;
        EXPECT_FALSE(l.StartDirect(o, true, error)) << c.Program;
        EXPECT_EQ(error, c.Text) << c.Program;
        EXPECT_EQ(l.ProcessId, 0);
    }
}

TEST_F(ProcessLaunchTest, BareNameIsNotTakenFromTheCurrentFolder) {
    std::string prog = Write("localtool", "#!/bin/sh\necho local\n", 0755);
    std::string old = std::filesystem::current_path();
    std::filesystem::current_path(Dir);
    TProcessLaunch l;
    TSpawnOptions o;
    o.Program = "localtool";
    std::string error;
    // The current folder belongs to the whole process, so the result is kept and checked after the
    // old folder is back. The tool is executable, which leaves the lookup of the bare name as the
    // reason for the failure.
    bool ok = l.StartDirect(o, true, error);
    std::filesystem::current_path(old);
    EXPECT_FALSE(ok);
}

TEST_F(ProcessLaunchTest, TerminalScriptRecordsTheProgramAndWaitsForEnter) {
    std::string log = Dir + "/terminal.log";
    FakeTerminal(log);
    std::string idFile = Dir + "/own.pid";
    // The program writes its own id, which gives the test a value independent of the one the start
    // script records. The second of sleep keeps it alive for the IsRunning check, and the code 3
    // must turn up in the closing prompt.
    std::string prog = Write("term prog.py",
                             "import os, sys, time\n"
                             "open(sys.argv[1], 'w').write(str(os.getpid()))\n"
                             "print('args', sys.argv[2:])\n"
                             "time.sleep(1)\n"
                             "sys.exit(3)\n");
    TProcessLaunch l;
    TSpawnOptions o;
    o.Program = "python3";
    // After the two paths, each argument holds a character the shell would act on: a blank, a
    // double quote, a dollar sign and an apostrophe.
    o.Args = {prog, idFile, "a b", "q\"x", "$HOME", "it's"};
    o.WorkDir = Dir;
    // Starts as true so that the check below proves the call cleared it.
    bool noTerminal = true;
    std::string error;
    ASSERT_TRUE(l.StartInTerminal(o, true, Dir + "/tmp", noTerminal, error)) << error;
    EXPECT_FALSE(noTerminal);
    ASSERT_TRUE(Followed(l));
    ASSERT_TRUE(PumpUntil([&] { return std::ifstream(idFile).peek() != EOF; }));
    pid_t own = 0;
    std::ifstream(idFile) >> own;
    // The launcher must follow the program itself, not the terminal or the shell that runs the
    // start script.
    EXPECT_EQ(l.ProcessId, own);
    EXPECT_TRUE(l.IsRunning());
    ASSERT_TRUE(PumpUntil([&] { return !l.IsRunning(); }));
    ASSERT_TRUE(PumpUntil([&] { return TIsolatedUser::ReadFile(log).find("Press Enter") != std::string::npos; }));
    std::string shown = TIsolatedUser::ReadFile(log);
    // This is how Python prints a list: single quotes around each item, but double quotes around
    // the one that contains an apostrophe.
    EXPECT_NE(shown.find("args ['a b', 'q\"x', '$HOME', \"it's\"]"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[exit code 3] Press Enter to close"), std::string::npos) << shown;
    // the script reads a line after the program
    std::string script = TIsolatedUser::ReadFile(l.TerminalScript);
    EXPECT_NE(script.find("read "), std::string::npos);
}

TEST_F(ProcessLaunchTest, TerminalStopEndsTheProgram) {
    std::string log = Dir + "/terminal.log";
    FakeTerminal(log);
    std::string prog = Write("sleeper.py", "import time\ntime.sleep(60)\n");
    TProcessLaunch l;
    TSpawnOptions o;
    o.Program = "python3";
    o.Args = {prog};
    bool noTerminal = false;
    std::string error;
    ASSERT_TRUE(l.StartInTerminal(o, true, Dir + "/tmp", noTerminal, error)) << error;
    ASSERT_TRUE(Followed(l));
    // The id is copied before the kill, so the check below does not depend on what the launcher
    // keeps in ProcessId afterwards.
    pid_t pid = l.ProcessId;
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(l.Kill(1));
    EXPECT_TRUE(PumpUntil([&] { return !l.IsRunning() && !ProcessAlive(pid); }, 10000));
}

// A terminal that takes its time to run the start script: the launcher's start returns at once, the
// window's thread answers while the id is awaited, and the start is told once the program is there.
TEST_F(ProcessLaunchTest, ATerminalThatTakesItsTimeLeavesTheWindowAnswering) {
    const std::string log = Dir + "/terminal.log";
    // This terminal drops "-e", leaves the script to a background shell that first sleeps 1.5
    // seconds, and exits with 0 at once. Its own exit therefore says nothing about whether the
    // program has started.
    TIsolatedUser::WriteFile(User.Bin + "/x-terminal-emulator",
                             "#!/bin/sh\n"
                             "[ \"$1\" = -e ] && shift\n"
                             "( /bin/sleep 1.5; /bin/sh \"$@\" >'" + log + "' 2>&1 </dev/null ) &\n"
                             "exit 0\n",
                             0755);
    const std::string idFile = Dir + "/slow.pid";
    const std::string prog = Write("slow_start.py",
                                   "import os, sys, time\n"
                                   "open(sys.argv[1], 'w').write(str(os.getpid()))\n"
                                   "time.sleep(30)\n");
    constexpr int kNewConsole = 0x10;
    TMSSysCommand launcher(nullptr);
    const uint64_t asked = GetTickCount64Safe();
    ASSERT_TRUE(launcher.Execute("python3", prog + " " + idFile, false, false, kNewConsole, false));
    EXPECT_LT(GetTickCount64Safe() - asked, 500u) << "the start does not wait for the terminal";
    bool came = false, started = false;
    launcher.WhenStarted([&](bool ok) {
        came = true;
        started = ok;
    });
    EXPECT_FALSE(came);
    // If the limits hold, the start takes under 500 ms and each round under 250 ms, so the loop is
    // over before 1250 ms. That is still inside the terminal's 1.5 second delay, which is why the
    // callback cannot have come yet.
    for (int i = 0; i < 3; ++i) {
        const long long ms = KeyHandledAfterMs();
        EXPECT_GE(ms, 0);
        EXPECT_LT(ms, 100);
        PumpFor(150);
    }
    EXPECT_FALSE(came) << "the script has not run yet";
    ASSERT_TRUE(PumpUntil([&] { return came; }, 15000));
    EXPECT_TRUE(started);
    ASSERT_TRUE(PumpUntil([&] { return std::ifstream(idFile).peek() != EOF; }));
    pid_t own = 0;
    std::ifstream(idFile) >> own;
    EXPECT_EQ(launcher.ProcessId, own);
    EXPECT_TRUE(launcher.IsRunning());
    EXPECT_TRUE(launcher.Terminate(0));
    EXPECT_TRUE(PumpUntil([&] { return !ProcessAlive(own); }, 10000));
}

TEST_F(ProcessLaunchTest, NoTerminalInstalled) {
    TProcessLaunch l;
    TSpawnOptions o;
    o.Program = "python3";
    o.Args = {"-c", "pass"};
    bool noTerminal = false;
    std::string error;
    // A missing terminal is told through noTerminal with the error text left empty, so a caller
    // can tell it from a start that failed.
    EXPECT_FALSE(l.StartInTerminal(o, false, Dir + "/tmp", noTerminal, error));
    EXPECT_TRUE(noTerminal);
    EXPECT_TRUE(error.empty());
}

}  // namespace
}  // namespace orvik::test

namespace orvik::test {
namespace {

// A virtual X server of this test's own, ended by its process id.
class TOwnXServer {
public:
    // Looks for a free display number from 140 to 239 and starts the server there. Display stays
    // empty if no server came up, and the test checks that instead of an error.
    TOwnXServer() {
        std::string xvfb = ResolveProgramPath("Xvfb");
        if (xvfb.empty() && ::access("/usr/bin/Xvfb", X_OK) == 0) xvfb = "/usr/bin/Xvfb";
        if (xvfb.empty()) return;
        for (int n = 140; n < 240 && !Server; ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            // A lock file or a socket marks a number as taken: with /tmp/.X140-lock present the
            // search goes on with 141.
            if (::access(lock.c_str(), F_OK) == 0 || ::access(socket.c_str(), F_OK) == 0) continue;
            TSpawnOptions o;
            o.Program = xvfb;
            o.Args = {":" + std::to_string(n), "-nolisten", "tcp", "-screen", "0", "800x600x24"};
            o.NewGroup = true;
            TProcessHandle p = SpawnProcess(o);
            if (!p) return;
            // The wait also ends when the server exits, and the socket could belong to another
            // server that took the number meanwhile. That is why IsRunning is asked once more
            // before the display is accepted.
            if (PumpUntil([&] { return ::access(socket.c_str(), F_OK) == 0 || !p->IsRunning(); }, 10000) &&
                p->IsRunning()) {
                Server = p;
                Display = ":" + std::to_string(n);
            } else {
                p->Terminate(1);
            }
        }
    }
    ~TOwnXServer() {
        if (Server) {
            Server->Terminate(1);
            Server->Wait(5000);
        }
    }
    TProcessHandle Server;
    std::string Display;
};

TEST_F(ProcessLaunchTest, TheRealXtermKeepsTheWindowUntilEnter) {
    const std::string xterm = "/usr/bin/xterm";
    ASSERT_EQ(::access(xterm.c_str(), X_OK), 0) << "xterm is not installed (Debian xterm)";
    // Declared before the launch and the environment scope, so it is destroyed after them and the
    // display outlasts both.
    TOwnXServer x;
    ASSERT_FALSE(x.Display.empty()) << "Xvfb is not installed or did not start";
    TEnvScope env;
    env.Set("DISPLAY", x.Display);
    Link("x-terminal-emulator", xterm);
    std::string prog = Write("hello.py", "print('hello from xterm')\n");
    TProcessLaunch l;
    TSpawnOptions o;
    o.Program = "python3";
    o.Args = {prog};
    bool noTerminal = false;
    std::string error;
    ASSERT_TRUE(l.StartInTerminal(o, true, Dir + "/tmp", noTerminal, error)) << error;
    ASSERT_TRUE(Followed(l));
    // the program ends; the window stays, waiting for Enter
    ASSERT_TRUE(PumpUntil([&] { return !l.IsRunning(); }));
    std::vector<pid_t> terminals;
    // The shell that runs the start script also has the script's path on its command line. Asking
    // for the terminal's name as well leaves the terminal alone, and zombies are skipped because
    // they have already ended.
    for (const TProcessEntry& e : ListProcesses())
        if (e.State != 'Z') {
            std::string cmd = ProcessCmdline(e.Pid);
            if (cmd.find(l.TerminalScript) != std::string::npos && cmd.find("x-terminal-emulator") != std::string::npos)
                terminals.push_back(e.Pid);
        }
    ASSERT_EQ(terminals.size(), 1u);
    PumpFor(500);
    EXPECT_TRUE(ProcessAlive(terminals[0]));
    const std::string xdotool = ResolveProgramPath("xdotool").empty() ? "/usr/bin/xdotool" : "xdotool";
    TSpawnOptions key;
    key.Program = xdotool;
    // No window manager runs on this server, so keys go to the window under the pointer. The
    // pointer has to be moved over the terminal before Return is sent.
    key.Args = {"mousemove", "20", "20", "key", "Return"};
    TProcessHandle k = SpawnProcess(key);
    ASSERT_TRUE(k) << "xdotool is not installed";
    k->Wait(5000);
    EXPECT_TRUE(PumpUntil([&] { return !ProcessAlive(terminals[0]); }, 10000));
}

}  // namespace
}  // namespace orvik::test
