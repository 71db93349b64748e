// The run-only back-end and the script-host launchers with real children: command lines as the
// program sees them, ending runs with their children, the pause prompt, output after the launcher
// went, the batch command, the document and terminal launchers without captured output, start
// errors, and the browser launchers over the stand-ins.
#include <gtest/gtest.h>

#include <fstream>

#include "debug/common/common_debugger.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/run_report.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/launchers/script_host_launchers.h"
#include "documents/frames/main_form_messages.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "platform/browser_windows/desktop_windows.h"
#include "tests/debug/launchers/launcher_fixture.h"

namespace orvik::test {
namespace {

class RunOnlyTest : public LauncherFixture {
protected:
    // Clear comes before the registration, so the test begins with a fresh manager and the
    // debugger registered here stays in it. The hooks are set before any run starts, and the event
    // is registered with this fixture as its owner, which is what TearDown uses to remove it.
    void SetUp() override {
        LauncherFixture::SetUp();
        AppState.store(0);
        DebuggerManager().Clear();
        // Debug events that were posted are delivered from this handler, so without it they would
        // not reach the debugger while the test pumps messages.
        SetMainFormMessageHandler([](uint32_t, intptr_t wParam, TMsgParam& lParam) -> intptr_t {
            if (wParam == 3001) DeliverPostedDebugEvent(int(lParam.AsInt()));
            return 0;
        });
        // Uses the same rule as the Output window needs: a continued piece is added to the last
        // line, any other piece starts a new one. A program's line that arrives in two parts is
        // thus one entry in Output.
        DebuggerManager().SetOnAddLine([this](const std::string& line, TCustomDebugger*, bool continued) {
            if (continued && !Output.empty()) Output.back() += line;
            else Output.push_back(line);
            return 0;
        });
        RegisterCommonDebugger();
        Common = CommonDebugger();
        ASSERT_TRUE(Common);
        SetActiveDebugger(Common);
        SetErrorBoxHook([this](const std::string& m, const std::string&) { Errors.push_back(m); });
        RegisterAppEvent(DebuggerStateEvent(), AppEventProc(this, "state", [this](void* d, bool&, int&) {
                             States.push_back(static_cast<TDebuggerStateData*>(d)->State);
                         }));
    }
    void TearDown() override {
        // A run still going is stopped while the hooks are in place, and the pumping lets its last
        // events through. After that the hooks that point at this fixture are removed, since an
        // event arriving later would call into a destroyed object.
        if (Common && (Common->Running || Common->Redirect)) Common->Stop(0);
        PumpFor(50);
        UnregisterAppEventObject(this);
        SetErrorBoxHook(nullptr);
        SetMainFormMessageHandler(nullptr);
        DebuggerManager().Clear();
        DefaultCommandOwner = nullptr;
        SetDesktopWindows(nullptr);
        PumpFor(20);
        AppState.store(0);
    }
    // One run command of the file type of "x.js" (11), owned by the run-only back-end.
    void Command(const std::string& exe, const std::string& params, bool console = true, uint8_t type = 11) {
        // The list is built anew, so each call replaces the earlier command. The 7 is the same
        // number that Run passes on, which ties the two together.
        TCommandInfoArray list;
        TCommandInfo* c = AddCommandInfo(list, type, "run", 7, "run");
        c->Exe = exe;
        c->Params = params;
        c->Console = console;
        c->Owner = Common;
        DebuggerManager().SetCommands(true, list);
    }
    // Output and States are emptied first, so expectations about them concern the latest run.
    // Errors is not emptied and grows over the whole test.
    bool Run(const std::string& file, bool redirect = true, const std::string& args = "", bool runInJob = true) {
        Output.clear();
        States.clear();
        return Common->Run(file, false, redirect, args, 7, true, "", runInJob, true, "");
    }
    // Poll ticks and the main-thread queue until the session is over.
    bool Finish(int timeoutMs = 20000) {
        return PumpUntil(
            [&] {
                // The condition does work of its own: each check makes one poll tick by hand, and
                // the tick is what notices the end of the program. Launcher and Redirect must both
                // be gone, because either one alone means the session is not over.
                if (Common->Launcher || Common->Redirect) Common->PollTimerTick(nullptr);
                return !Common->Launcher && !Common->Redirect;
            },
            timeoutMs);
    }
    // Picks the argument lines out of the other output and cuts off the four characters of "arg=",
    // so "arg=two" becomes "two". Lines such as the closing one are passed over.
    std::vector<std::string> Args() const {
        std::vector<std::string> r;
        for (const std::string& l : Output)
            if (l.rfind("arg=", 0) == 0) r.push_back(l.substr(4));
        return r;
    }
    // Prints the whole of sys.argv, one entry a line, so the script's own path comes first. With
    // its first line and mode 0755 it can be run directly or be handed to python3.
    std::string ArgvPrinter(const std::string& name) {
        return Write(name, "#!/usr/bin/env python3\nimport sys\nfor a in sys.argv:\n    print('arg=' + a)\n", 0755);
    }

    TCommonDebugger* Common = nullptr;
    std::vector<std::string> Output, Errors;
    std::vector<TDebuggerState> States;
};

TEST_F(RunOnlyTest, CommandLinesAsTheProgramSeesThem) {
    const std::string printer = ArgvPrinter("argv.py");
    const std::string odd = Write("a b\"c$d.js", "");
    // Want starts with the path of the printing script, since that is sys.argv[0]. In the first
    // case the printer is the opened file itself, so the list is that file and then "two".
    struct Case {
        std::string Exe, Params, File, RunArgs;
        std::vector<std::string> Want;
    } cases[] = {
        // without "%url%" the file comes first
        {"python3", "two", ArgvPrinter("first.js"), "", {Dir + "/first.js", "two"}},
        // only the first "%url%" is replaced
        {"python3", printer + " %url% x %url%", Write("m.js", ""), "", {printer, Dir + "/m.js", "x", "%url%"}},
        // the file itself runs
        {"%url%", "", ArgvPrinter("self.js"), "", {Dir + "/self.js"}},
        // run arguments with environment references keep the file on the command line
        {"python3", "", ArgvPrinter("env.js"), "one %ARGV_VALUE%", {Dir + "/env.js", "one", "v a l"}},
        // a "?" argument goes to the start URL
        {"python3", printer + " %url%", Write("q.js", ""), "?q=1 plain", {printer, Dir + "/q.js?q=1", "plain"}},
        // blanks, double quotes and "$" arrive as one argument
        {"python3", printer + " %url%", odd, "", {printer, odd}},
    };
    TEnvScope env;
    env.Set("ARGV_PRINTER", printer);
    // The quotes are part of the value. Once %ARGV_VALUE% is replaced they are on the command line
    // and hold the blanks together, so "v a l" arrives as one argument after "one".
    env.Set("ARGV_VALUE", "\"v a l\"");
    for (const Case& c : cases) {
        Command(c.Exe, c.Params);
        ASSERT_TRUE(Run(c.File, true, c.RunArgs)) << c.File;
        ASSERT_TRUE(Finish());
        EXPECT_EQ(Args(), c.Want) << c.Exe << " " << c.Params;
        EXPECT_EQ(Output.back(), "   --- script completed ---");
        EXPECT_EQ(Common->State.load(), TDebuggerState::Stopped);
    }
}

TEST_F(RunOnlyTest, ArgumentsThroughTheTerminalsStartScript) {
    const std::string log = Dir + "/terminal.log";
    FakeTerminal(log);
    const std::string printer = ArgvPrinter("argv.py");
    const std::string odd = Write("it's a \"b\" $HOME.js", "");
    Command("python3", printer + " %url%", true);
    // Without redirection a console command goes to the terminal, so the file name passes through
    // the shell of the start script as well. Its blanks, quotes, apostrophe and dollar sign all
    // have to survive that.
    ASSERT_TRUE(Run(odd, false));
    ASSERT_TRUE(PumpUntil([&] { return TIsolatedUser::ReadFile(log).find("Press Enter") != std::string::npos; }));
    const std::string shown = TIsolatedUser::ReadFile(log);
    // The printer puts each argument on its own line. Finding the full name between "arg=" and the
    // line end shows it was neither split nor changed.
    EXPECT_NE(shown.find("arg=" + odd + "\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("[exit code 0] Press Enter to close"), std::string::npos) << shown;
    // not followed without debugging: no process kept
    ASSERT_TRUE(Common->Launcher);
    EXPECT_EQ(Common->Launcher->ProcessId, 0);
}

TEST_F(RunOnlyTest, StopEndsTheProgramAndItsChildren) {
    const std::string pidFile = Dir + "/grandchild.pid";
    const std::string prog = Write("parent.js",
                                   "import subprocess, time\n"
                                   "p = subprocess.Popen(['" + RealPython() + "', '-c', 'import time; time.sleep(60)'])\n"
                                   "open('" + pidFile + "', 'w').write(str(p.pid))\n"
                                   "print('started', flush=True)\n"
                                   "time.sleep(60)\n");
    Command("python3", "");
    for (bool job : {true, false}) {
        ::unlink(pidFile.c_str());
        ASSERT_TRUE(Run(prog, true, "", job));
        // The script prints "started" after it has written the id file, so once that line is here
        // the file can be read without another wait.
        ASSERT_TRUE(PumpUntil([&] { return std::find(Output.begin(), Output.end(), "started") != Output.end(); }));
        // The ids are read before Stop, because the launcher that holds ProcessId may be gone
        // afterwards.
        pid_t grandchild = 0, child = Common->Launcher->ProcessId;
        std::ifstream(pidFile) >> grandchild;
        EXPECT_TRUE(Common->Stop(0));
        EXPECT_TRUE(PumpUntil([&] { return !ProcessAlive(child) && !ProcessAlive(grandchild); }, 10000)) << job;
        EXPECT_EQ(Output.back(), "   --- script terminated ---");
    }
    // KeepProcess leaves it running
    ::unlink(pidFile.c_str());
    ASSERT_TRUE(Run(prog));
    ASSERT_TRUE(PumpUntil([&] { return std::ifstream(pidFile).peek() != EOF; }));
    pid_t kept = Common->Launcher->ProcessId;
    // Nothing in this test takes the option back, so this part has to come after the rounds that
    // expect Stop to end the program.
    Common->Options.Include(TDebuggerOption::KeepProcess);
    EXPECT_TRUE(Common->Stop(0));
    PumpFor(300);
    EXPECT_TRUE(ProcessAlive(kept));
    // The program was kept on purpose and would sleep on for up to a minute, so the test ends it
    // here together with its child.
    TerminateProcessTree(kept, 1);
}

TEST_F(RunOnlyTest, APromptIsAnsweredAndOutputAfterStopStillArrives) {
    Command("python3", "");
    const std::string prompt = Write("pause.js",
                                     "import sys\n"
                                     "print('Press Enter to continue . . . ', end='', flush=True)\n"
                                     "sys.stdin.readline()\n"
                                     "print('went on')\n");
    ASSERT_TRUE(Run(prompt));
    ASSERT_TRUE(Finish());
    // The prompt, "went on" and the closing line make at least three entries. "went on" is the
    // last but one, which also shows that it did not stick to the prompt.
    ASSERT_GE(Output.size(), 3u);
    EXPECT_EQ(Output[Output.size() - 2], "went on");

    const std::string late = Write("late.js",
                                   "import time\n"
                                   "print('early', flush=True)\n"
                                   "time.sleep(1)\n"
                                   "print('late line', flush=True)\n");
    ASSERT_TRUE(Run(late));
    ASSERT_TRUE(PumpUntil([&] { return std::find(Output.begin(), Output.end(), "early") != Output.end(); }));
    // With KeepProcess the script survives Stop and prints its second line about a second after
    // the first. The launcher is already gone by then, so the line must reach Output without it.
    Common->Options.Include(TDebuggerOption::KeepProcess);
    EXPECT_TRUE(Common->Stop(0));
    EXPECT_FALSE(Common->Launcher);
    EXPECT_TRUE(PumpUntil([&] { return std::find(Output.begin(), Output.end(), "late line") != Output.end(); }));
}

TEST_F(RunOnlyTest, ANaturalEndIsSeenByTheNextTick) {
    Command("python3", "");
    ASSERT_TRUE(Run(Write("quick.js", "print('hi')\n")));
    EXPECT_EQ(Common->State.load(), TDebuggerState::Connected);
    // This wait makes no poll ticks. The process has ended, yet the state must not be Stopped
    // until the single tick below has looked at it.
    ASSERT_TRUE(PumpUntil([&] { return !Common->Launcher->IsRunning(); }));
    EXPECT_NE(Common->State.load(), TDebuggerState::Stopped);
    Common->PollTimerTick(nullptr);
    EXPECT_EQ(Common->State.load(), TDebuggerState::Stopped);
    EXPECT_EQ(Output.back(), "   --- script completed ---");
}

// Each launcher lives in a block of its own, so its destructor has run before the last check. A
// launcher that signalled process id 0 would hit the test's own process group, and the test would
// not get that far.
TEST_F(RunOnlyTest, ALauncherWithoutAProcessEndsNothing) {
    {
        TMSSysCommand idle(Common);
        EXPECT_FALSE(idle.KillProcess(1));
    }
    {
        TMSSysCommand failed(Common);
        failed.Execute(Dir + "/missing", "", true, true, 0, true);
    }
    EXPECT_TRUE(ProcessAlive(::getpid()));
}

TEST_F(RunOnlyTest, AStoppedStartWaitsForItsGroupToContinue) {
    // The launcher is used directly here, without a Run to choose a command, so an empty one is
    // set.
    Common->Command = TCommandInfo();
    TMSSysCommand l(Common);
    const std::string prog = Write("ran.py", "print('ran')\n");
    ASSERT_TRUE(l.Execute("python3", QuoteCommandLineArg(prog), false, true, CREATE_SUSPENDED, true));
    // The script would print at once if it were running, so 300 ms of silence show that it is
    // held. A stopped process still counts as running.
    PumpFor(300);
    EXPECT_TRUE(Output.empty());
    EXPECT_TRUE(l.IsRunning());
    EXPECT_TRUE(l.ResumeChild());
    ASSERT_TRUE(PumpUntil([&] { return !l.IsRunning(); }));
    // The comparison is exact: no closing line is expected, because the launcher was run without a
    // debugger session around it.
    EXPECT_EQ(Output, std::vector<std::string>{"ran"});
}

TEST_F(RunOnlyTest, TheBatchCommandAndTheCommandOwner) {
    TCommandInfoArray list;
    // This entry starts without an owner. The loop below expects Common as the owner of every
    // entry, so GetCommands must also fill in the ones that were there before.
    TCommandInfo* other = AddCommandInfo(list, 11, "x", 5, "x");
    other->Owner = nullptr;
    int32_t next = 2000;
    // The result is the number of commands added. The first call adds two, and the second adds
    // none because both are already in the list.
    EXPECT_EQ(Common->GetCommands(true, list, next, pugi::xml_node(), nullptr), 2);
    EXPECT_EQ(Common->GetCommands(true, list, next, pugi::xml_node(), nullptr), 0);
    int batch = 0, shell = 0;
    for (const TCommandInfo& c : list) {
        EXPECT_EQ(c.Owner, Common);
        if (c.FileType == 36) {
            ++shell;
            EXPECT_EQ(c.Exe, "sh");
            EXPECT_TRUE(c.Console);
        }
        if (c.FileType == 19) {
            ++batch;
            EXPECT_EQ(c.Caption, "Shell script (sh)");
            EXPECT_EQ(c.ShortCaption, "cmd");
            EXPECT_EQ(c.Exe, "%url%");
            EXPECT_TRUE(c.Console);
            EXPECT_TRUE(c.NoCheck);
        }
    }
    EXPECT_EQ(batch, 1);
    EXPECT_EQ(shell, 1);
    TCommandInfoArray debug;
    // Asked for debug commands instead of run commands, this back-end has none to offer and leaves
    // the list empty.
    EXPECT_EQ(Common->GetCommands(false, debug, next, pugi::xml_node(), nullptr), 0);
    EXPECT_TRUE(debug.empty());
}

TEST_F(RunOnlyTest, RunBatchRunsThroughTheBatchCommand) {
    TCommandInfoArray list;
    int32_t next = 2000;
    // RunBatch needs the batch command that GetCommands adds, so the list has to be handed to the
    // manager before the call.
    Common->GetCommands(true, list, next, pugi::xml_node(), nullptr);
    DebuggerManager().SetCommands(true, list);
    // The folder must exist for "cd sub" to succeed between the two echo commands.
    std::filesystem::create_directories(Dir + "/sub");
    Link("echo", "/bin/echo");
    DebuggerManager().RunBatch({"echo one", "cd sub", "echo two"}, true, Dir, true, false);
    ASSERT_TRUE(Finish());
    std::vector<std::string> lines;
    // Just the two echoed words are compared, in order. Anything else in Output, such as the
    // closing line, is left out.
    for (const std::string& l : Output)
        if (l == "one" || l == "two") lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(Errors.empty());
}

TEST_F(RunOnlyTest, WithoutRedirectDocumentsOpenThroughTheDesktop) {
    const std::string opened = Dir + "/opened.log";
    FakeOpener(opened);
    const std::string page = Write("page.html", "<p>x</p>");
    Command("%url%", "", false, 3);
    ASSERT_TRUE(Run(page, false));
    // With neither a console nor redirection the document launcher is chosen. The desktop's opener
    // takes over the page, so no process id is kept and the launcher does not count as running.
    EXPECT_TRUE(dynamic_cast<TDocSysCommand*>(Common->Launcher.get()));
    ASSERT_TRUE(PumpUntil([&] { return TIsolatedUser::ReadFile(opened) == page + "\n"; }));
    EXPECT_EQ(Common->Launcher->ProcessId, 0);
    EXPECT_FALSE(Common->Launcher->IsRunning());
    EXPECT_FALSE(Common->Running.load());
    // an empty Exe opens Params
    TDocSysCommand doc(Common);
    // The log still holds the page from the run above, so a second file with another name is
    // needed to recognise this call.
    const std::string other = Write("other.txt", "x");
    EXPECT_TRUE(doc.Execute("", other, true, false, 0, false));
    ASSERT_TRUE(PumpUntil([&] { return TIsolatedUser::ReadFile(opened).find(other) != std::string::npos; }));
    EXPECT_EQ(doc.ProcessId, 0);
}

TEST_F(RunOnlyTest, ConsoleProgramsWithoutATerminal) {
    Command("python3", "");
    ASSERT_TRUE(Run(Write("plain.js", "print('x')\n"), false));
    ASSERT_FALSE(Output.empty());
    EXPECT_EQ(Output.back(), NoTerminalLine(User.Bin + "/python3"));
}

TEST_F(RunOnlyTest, DebuggingFollowsTheTerminalsProgram) {
    const std::string log = Dir + "/terminal.log";
    FakeTerminal(log);
    const std::string idFile = Dir + "/own.pid";
    const std::string prog = Write("term.py",
                                   "import os, sys, time\n"
                                   "open(sys.argv[1], 'w').write(str(os.getpid()))\n"
                                   "time.sleep(60)\n");
    Common->Command = TCommandInfo();
    // Execute is called without Run, so the console flag and the folder for temporary files have
    // to be set by hand.
    Common->Command.Console = true;
    Common->TempFolder = Dir + "/tmp";
    TMSSysCommand l(Common);
    ASSERT_TRUE(l.Execute("python3", QuoteCommandLineArg(prog) + " " + QuoteCommandLineArg(idFile), false, false, 0, true));
    // the program is followed once its recorded id came; nothing waits for it meanwhile
    bool started = false;
    l.WhenStarted([&](bool ok) { started = ok; });
    ASSERT_TRUE(PumpUntil([&] { return started; }, 15000));
    ASSERT_TRUE(PumpUntil([&] { return std::ifstream(idFile).peek() != EOF; }));
    pid_t own = 0;
    std::ifstream(idFile) >> own;
    EXPECT_EQ(l.ProcessId, own);
    // The pause gives the launcher time to mistake the terminal's early return for the end of the
    // program.
    PumpFor(200);
    EXPECT_TRUE(l.IsRunning()) << "the terminal returned at once, the program runs on";
    EXPECT_TRUE(l.Terminate(1));
    EXPECT_TRUE(PumpUntil([&] { return !ProcessAlive(own); }, 10000));
}

TEST_F(RunOnlyTest, StartErrors) {
    const std::string file = Write("e.js", "");
    Command(Dir + "/no such program", "");
    EXPECT_FALSE(Run(file));
    EXPECT_EQ(Common->State.load(), TDebuggerState::Stopped);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], GetOSErrorMessage(ENOENT));
    // After a failed start there may be no launcher at all, or one without a process id; both are
    // accepted.
    EXPECT_FALSE(Common->Launcher && Common->Launcher->ProcessId > 0);
    // The Output window says so too, and never that the script completed.
    EXPECT_EQ(Output.back(), "Cannot start " + Dir + "/no such program: " + GetOSErrorMessage(ENOENT));
    for (const std::string& line : Output) EXPECT_EQ(line.find("--- script"), std::string::npos) << line;
    // a bare name from PATH, never from the current folder
    Write("localtool", "#!/bin/sh\necho local\n", 0755);
    const std::string old = std::filesystem::current_path();
    std::filesystem::current_path(Dir);
    Command("localtool", "");
    // The result is kept in a variable so that the old folder is back before the check, whatever
    // the outcome.
    bool ran = Run(file);
    std::filesystem::current_path(old);
    EXPECT_FALSE(ran);
    TIsolatedUser::WriteFile(User.Bin + "/pathtool", "#!/bin/sh\necho from path\n", 0755);
    Command("pathtool", "");
    ASSERT_TRUE(Run(file));
    ASSERT_TRUE(Finish());
    EXPECT_NE(std::find(Output.begin(), Output.end(), "from path"), Output.end());
    // a program path with a blank
    const std::string blank = Write("my tools/tool one", "#!/bin/sh\necho blank path\n", 0755);
    Command(blank, "");
    ASSERT_TRUE(Run(file));
    ASSERT_TRUE(Finish());
    EXPECT_NE(std::find(Output.begin(), Output.end(), "blank path"), Output.end());
}

// A desktop with one window of a process.
class TScriptedDesktop : public IDesktopWindows {
public:
    std::uint32_t Pid = 0;
    // Records the calls in order, so a test can check which window was touched and that it was
    // restored before it was raised.
    std::vector<std::string> Calls;
    int ShellWindowsCount() override { return 0; }
    std::shared_ptr<IComObject> ShellWindowsItem(int) override { return nullptr; }
    std::vector<TWinHandle> TopLevelWindows() override { return {7, 8}; }
    std::vector<TWinHandle> ChildWindows(TWinHandle) override { return {}; }
    std::string WindowClassName(TWinHandle) override { return "x"; }
    // Window 8 belongs to the process under test and window 7, listed first, to process 1. A
    // launcher that took the first window without asking for its owner would be caught by the
    // recorded number.
    std::uint32_t WindowProcessId(TWinHandle w) override { return w == 8 ? Pid : 1; }
    void RestoreWindow(TWinHandle w) override { Calls.push_back("restore " + std::to_string(w)); }
    void SetForegroundWindow(TWinHandle w) override { Calls.push_back("foreground " + std::to_string(w)); }
    std::shared_ptr<IComObject> DocumentFromWindow(TWinHandle) override { return nullptr; }
    std::shared_ptr<IComObject> CreateComObject(const std::string&) override { return nullptr; }
    bool FindPackagesByPackageFamily(const std::u16string&, std::uint32_t, long&, std::vector<std::u16string>&) override {
        return false;
    }
};

// A program that ends by itself with a code other than 0 failed: the Output window shows the code
// and "failed", not "completed" (python3 given a script name that does not exist, a script's own
// exit code); a code of 0 completes as before.
TEST_F(RunOnlyTest, AFailingProgramIsReportedAsFailed) {
    // In the first case the command line is "python3 one" and then the file. Python looks for a
    // script called "one", does not find it and exits with 2, so the text of the written file
    // never runs.
    struct Case {
        std::string Params, Text;
        int Code;
    } cases[] = {
        {"one", "print('never')\n", 2},
        {"", "import sys\nprint('out')\nsys.exit(3)\n", 3},
        {"", "print('out')\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::string file = Write("fail.py", c.Text);
        // "one" first: python3 is asked to run a file of that name, which is not there.
        Command("python3", c.Params.empty() ? "" : c.Params + " %url%", true, 17);
        ASSERT_TRUE(Run(file));
        ASSERT_TRUE(Finish());
        ASSERT_GE(Output.size(), 2u);
        if (c.Code == 0) {
            EXPECT_EQ(Output.back(), "   --- script completed ---");
            EXPECT_EQ(Output[Output.size() - 2], "out");
        } else {
            // The failure takes two lines, the exit code first and the closing line after it. A
            // run with code 0 has the program's own output in the place of the code.
            EXPECT_EQ(Output.back(), "   --- script failed ---");
            EXPECT_EQ(Output[Output.size() - 2], ExitCodeLine(c.Code));
        }
        EXPECT_EQ(Common->State.load(), TDebuggerState::Stopped);
    }
    // Stopped by the user it is "terminated", with no code.
    Command("python3", "", true, 17);
    ASSERT_TRUE(Run(Write("long.py", "import time\nprint('up', flush=True)\ntime.sleep(30)\n")));
    ASSERT_TRUE(PumpUntil([&] { return std::find(Output.begin(), Output.end(), "up") != Output.end(); }));
    EXPECT_TRUE(Common->Stop(0));
    EXPECT_EQ(Output.back(), "   --- script terminated ---");
    // The program's last line stands directly before the closing line, which shows that no exit
    // code was put between them.
    EXPECT_EQ(Output[Output.size() - 2], "up");
}

TEST_F(RunOnlyTest, BrowserLaunchersOverTheStandIns) {
    const std::string got = Dir + "/browser.log";
    // Writes down the address it was given and then sleeps, so it is still running when the
    // launcher is asked about it and told to end it.
    TIsolatedUser::WriteFile(User.Bin + "/fakebrowser", "#!/bin/sh\necho \"$1\" >>'" + got + "'\nsleep 30\n", 0755);
    TIsolatedUser::WriteFile(User.Bin + "/xdg-settings", "#!/bin/sh\necho fakebrowser.desktop\n", 0755);
    TIsolatedUser::WriteFile(User.DataHome + "/applications/fakebrowser.desktop",
                             "[Desktop Entry]\nType=Application\nName=Fake\nExec=" + User.Bin + "/fakebrowser %u\n");
    Common->Command = TCommandInfo();
    {
        TMSSysCommand ie(Common);
        // Asked for "ie", the launcher sets IsIE but still opens the address in the default
        // browser, as the log shows.
        ASSERT_TRUE(ie.Execute("ie", "http://localhost/ie.html", true, false, 0, true));
        EXPECT_TRUE(ie.IsIE);
        ASSERT_TRUE(PumpUntil([&] { return TIsolatedUser::ReadFile(got).find("/ie.html") != std::string::npos; }));
        ie.Terminate(1);
    }
    TMSEdgeSysCommand edge(Common);
    ASSERT_TRUE(edge.Execute("edge", "http://localhost/edge.html", true, false, 0, true));
    ASSERT_TRUE(PumpUntil([&] { return TIsolatedUser::ReadFile(got).find("/edge.html") != std::string::npos; }));
    EXPECT_TRUE(edge.IsRunning());
    pid_t pid = edge.ProcessId;
    ASSERT_GT(pid, 0);
    // the stand-in desktop finds no window; a scripted one restores and raises the process's
    EXPECT_FALSE(edge.BringToFront());
    auto desktop = std::make_shared<TScriptedDesktop>();
    desktop->Pid = static_cast<std::uint32_t>(pid);
    SetDesktopWindows(desktop);
    EXPECT_TRUE(edge.BringToFront());
    EXPECT_EQ(desktop->Calls, (std::vector<std::string>{"restore 8", "foreground 8"}));
    edge.Terminate(1);
    // The launcher reports the end straight after Terminate, while the process itself may take a
    // moment longer, so its end is waited for separately.
    EXPECT_FALSE(edge.IsRunning());
    EXPECT_TRUE(PumpUntil([&] { return !ProcessAlive(pid); }, 10000));
}

}  // namespace
}  // namespace orvik::test
