/*
 * Tests starting programs, collecting their output, and watching or ending them. Most cases run a
 * helper program whose arguments act as a small script: print, sleep, exit, start a grandchild, or
 * write what it sees to a file that the test then reads. The first tables fix how parameter text
 * is split into arguments. The later groups cover captured runs with a silence limit, single
 * process handles, jobs made of a process group, and the lookup of program names. Pid files and
 * the wait helpers make sure a process has reached the needed state before it is checked.
 */
#include "foundation/system/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/process_helpers.h"
#include "support/test_util.h"
#include "foundation/system/process_testing.h"

namespace orvik {
namespace {

TEST(CommaText, SplitsLikeTheStringLists) {
    // Without strict, blanks separate items as commas do, so "a b,c" gives three; with strict only
    // commas separate and blanks are kept, so "x y,z" gives two. In both modes a trailing comma
    // adds an empty last item. A quote that is never closed runs to the end, and blank text gives
    // no items.
    struct Case {
        const char* text;
        bool strict;
        std::vector<std::string> items;
    } cases[] = {
        {"a,\"b c\"", false, {"a", "b c"}},
        {"a b,c", false, {"a", "b", "c"}},
        {"  a ,  b  ", false, {"a", "b"}},
        {"a,,b", false, {"a", "", "b"}},
        {"a,", false, {"a", ""}},
        {"\"q\"\"uote\"", false, {"q\"uote"}},
        {"\"a, b\",c", false, {"a, b", "c"}},
        {"\"unclosed rest", false, {"unclosed rest"}},
        {"", false, {}},
        {"   ", false, {}},
        {"x y,z", true, {"x y", "z"}},
        {" x , y", true, {" x ", " y"}},
        {"a,", true, {"a", ""}},
        {"\"a,b\",c", true, {"a,b", "c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.items, SplitCommaText(c.text, c.strict)) << c.text;
}

TEST(CommandLine, Splits) {
    // Quotes may open in the middle of an argument: x"y z"w is the single argument xy zw. Inside
    // quotes a doubled quote stands for one, so of the three that end the "say" case two give a
    // quote and the last one closes.
    struct Case {
        const char* text;
        std::vector<std::string> args;
    } cases[] = {
        {"a b", {"a", "b"}},
        {"  \"a b\"  c ", {"a b", "c"}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.args, SplitCommandLine(c.text)) << c.text;
}

TEST(RunProgram, ArgumentsReachTheChildUnchangedWithoutAShell) {
    TempDir dir;
    std::string out = dir.Path() + "/args";
    // every outside character a shell would act on, and a newline inside quotes
    std::string params = "args," + out + ",plain,\"b c\",\"$HOME\",\"x;y\",\"a|b&c\",\"q\"\"uote\",\"`id`\",\"l1\nl2\",'single'";
    // The first two items tell the helper what to do and where to write; the rest must come back
    // as they were. Single quotes do not group anything, so they arrive as part of the text.
    EXPECT_EQ(0, RunProgramCaptureOutput(TestChild(), params, nullptr, 30, "", true));
    EXPECT_EQ((std::vector<std::string>{"plain", "b c", "$HOME", "x;y", "a|b&c", "q\"uote", "`id`", "l1\nl2", "'single'"}),
              ReadArgs(out));
}

TEST(SpawnProcess, ExtraEnvironmentEntriesReachTheChildOnly) {
    TempDir dir;
    std::string out = dir.Path() + "/env.txt";
    // Close-on-exec keeps this descriptor number from reaching the child by itself; StdOut is what
    // hands the file over.
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::setenv("ORVIK_ENV_TEST_KEEP", "kept", 1);
    ::setenv("ORVIK_ENV_TEST_OVER", "old", 1);
    TSpawnOptions o;
    o.Program = "/usr/bin/env";
    o.StdOut = fd;
    o.Env = {"ORVIK_ENV_TEST_OVER=new", "ORVIK_ENV_TEST_ADDED=a=b c"};
    TProcessHandle p = SpawnProcess(o);
    ::close(fd);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->Wait(30000));
    // The added line break lets the first entry be found as a whole line like the others.
    std::string env = "\n" + ReadFile(out);
    EXPECT_NE(env.find("\nORVIK_ENV_TEST_KEEP=kept\n"), std::string::npos);
    EXPECT_NE(env.find("\nORVIK_ENV_TEST_OVER=new\n"), std::string::npos);
    // The new value must replace the inherited entry, since two entries of one name would leave
    // the choice to the reader.
    EXPECT_EQ(env.find("ORVIK_ENV_TEST_OVER=old"), std::string::npos);
    EXPECT_NE(env.find("\nORVIK_ENV_TEST_ADDED=a=b c\n"), std::string::npos);
    // The program's own environment is as it was.
    EXPECT_STREQ(::getenv("ORVIK_ENV_TEST_OVER"), "old");
    EXPECT_EQ(::getenv("ORVIK_ENV_TEST_ADDED"), nullptr);
    ::unsetenv("ORVIK_ENV_TEST_KEEP");
    ::unsetenv("ORVIK_ENV_TEST_OVER");
}

TEST(RunProgram, OutputExitCodeAndLines) {
    std::string output;
    // Both output streams are collected together. Line breaks at the very end are dropped and
    // inner ones kept, so "first line\r\n" followed by "second\n\n" ends after "second".
    EXPECT_EQ(3, RunProgramGetOutput(TestChild(), "print,\"first line\\r\\n\",eprint,\"second\\n\\n\",exit,3", output, 30, "", true));
    EXPECT_EQ("first line\r\nsecond", output);

    std::vector<std::string> lines;
    // CR, CRLF and LF each end a line, and the final LF does not add an empty one.
    EXPECT_EQ(0, RunProgramCaptureOutput(TestChild(), "print,\"a\\rb\\r\\nc\\n\"", &lines, 30, "", true));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), lines);
}

TEST(RunProgram, LegacyCodePageOutputArrivesAsUTF8) {
    std::vector<std::string> lines;
    // The lone byte E9 is not valid UTF-8, so it is converted from a legacy code page to C3 A9.
    // The second line already is UTF-8 and must not be converted again, so the choice cannot be
    // made once for the whole output.
    EXPECT_EQ(0, RunProgramCaptureOutput(TestChild(), "print,\"caf\\xe9\\n\",print,\"d\xc3\xa9j\xc3\xa0\\n\"", &lines, 30, "", true));
    EXPECT_EQ((std::vector<std::string>{"caf\xc3\xa9", "d\xc3\xa9j\xc3\xa0"}), lines);
}

TEST(RunProgram, AProgramThatCannotStartGivesMinusOne) {
    TempDir dir;
    // Filled beforehand to show that a failed start empties the output.
    std::string output = "old";
    EXPECT_EQ(-1, RunProgramGetOutput(dir.Path() + "/missing", "", output, 5, "", true));
    EXPECT_EQ("", output);
    std::string text = dir.Path() + "/text";
    std::ofstream(text) << "not a program";
    // With the execute bit set the file gets as far as exec, which rejects its format. It must
    // count as not started and not be handed to a shell, as execvp would do.
    chmod(text.c_str(), 0755);
    EXPECT_EQ(-1, RunProgramGetOutput(text, "", output, 5, "", true));
    // a working folder that does not exist
    EXPECT_EQ(-1, RunProgramGetOutput(TestChild(), "", output, 5, dir.Path() + "/nowhere", true));
}

TEST(RunProgram, WorkingFolderDefaultsToTheProgramsFolder) {
    TempDir dir;
    std::string out = dir.Path() + "/pwd";
    EXPECT_EQ(0, RunProgramCaptureOutput(TestChild(), "pwd," + out, nullptr, 30, "", true));
    // An empty folder argument means the folder of the program, not the current folder of the
    // caller.
    EXPECT_EQ(FolderOfChild(), ReadFile(out));
    EXPECT_EQ(0, RunProgramCaptureOutput(TestChild(), "pwd," + out, nullptr, 30, dir.Path(), true));
    EXPECT_EQ(dir.Path(), ReadFile(out));
}

TEST(RunProgram, OnlyTheStandardDescriptorsAreInherited) {
    TempDir dir;
    // a descriptor opened here without close-on-exec must not leak into the child
    int leaky = open((dir.Path() + "/leak").c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(leaky, 0);
    std::string out = dir.Path() + "/fds";
    EXPECT_EQ(0, RunProgramCaptureOutput(TestChild(), "fds," + out, nullptr, 30, "", true));
    // Closed after the run, so that the descriptor was open at the moment the child started.
    close(leaky);
    EXPECT_EQ("0\n1\n2\n", ReadFile(out));
}

TEST(RunProgram, SilentProgramIsKilledWithItsGroup) {
    TempDir dir;
    std::string gc = dir.Path() + "/gc", self = dir.Path() + "/self";
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> lines;
    // 5 s of silence: long enough for a sanitized child on a loaded machine to print its first line
    int code = RunProgramCaptureOutput(
        TestChild(), "print,\"before\\n\",pidfile," + self + ",grandchild,60000," + gc + ",sleep,60000", &lines, 5, "", true);
    // -2 tells a run ended for its silence from -1, a program that did not start. The line printed
    // before the silence is still delivered.
    EXPECT_EQ(-2, code);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ((std::vector<std::string>{"before"}), lines);
    // the child is gone, and so is the grandchild (reaped by the system or a zombie)
    EXPECT_TRUE(WaitGone(ReadPid(self)));
    EXPECT_TRUE(WaitGone(ReadPid(gc)));
}

TEST(RunProgram, SilentProgramLeftRunningIsReportedAsStillRunning) {
    TempDir dir;
    std::string self = dir.Path() + "/self";
    // The last argument decides what happens at the silence limit: with false the child is left
    // alone and the caller gets ProcessStillRunning.
    int code = RunProgramCaptureOutput(TestChild(), "pidfile," + self + ",sleep,60000", nullptr, 1, "", false);
    EXPECT_EQ(ProcessStillRunning, code);
    pid_t pid = ReadPid(self);
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(IsGone(pid));
    // Nothing else ends the child, so the test has to.
    kill(pid, SIGKILL);
    EXPECT_TRUE(WaitGone(pid));
}

TEST(RunProgram, ASteadyWriterIsNeverCutOff) {
    std::vector<std::string> lines;
    // a line every 300 ms for longer than the 1 s silence limit
    EXPECT_EQ(0, RunProgramCaptureOutput(TestChild(), "ticker,8,300", &lines, 1, "", true));
    ASSERT_EQ(8u, lines.size());
    EXPECT_EQ("tick7", lines[7]);
}

TEST(ProcessHandles, ZombieIsNotRunningAndReportsItsCode) {
    TSpawnOptions o;
    o.Program = TestChild();
    o.Args = {"exit", "7"};
    TProcessHandle p = SpawnProcess(o);
    ASSERT_TRUE(p);
    ASSERT_TRUE(WaitZombie(p->Pid()));  // exited, not yet reaped
    EXPECT_FALSE(IsProcessRunning(p));
    int code = 0;
    // The status has not been collected yet, so this call has to fetch it and still give the
    // child's own 7.
    EXPECT_TRUE(GetProcessExitCode(p, code));
    EXPECT_EQ(7, code);
    EXPECT_FALSE(TerminateProcessHandle(p, 1));  // already ended
}

TEST(ProcessHandles, TerminateReportsTheGivenCode) {
    TSpawnOptions o;
    o.Program = TestChild();
    o.Args = {"sleep", "60000"};
    TProcessHandle p = SpawnProcess(o);
    ASSERT_TRUE(p);
    int code = 0;
    // While the process runs the call returns false but still sets code, to ProcessStillRunning.
    EXPECT_FALSE(GetProcessExitCode(p, code));
    EXPECT_EQ(ProcessStillRunning, code);
    EXPECT_TRUE(IsProcessRunning(p));
    // A process killed by a signal has no exit code of its own, so the 42 has to be remembered.
    // Ending it by pid and reading the code through p shows that both reach the same object.
    EXPECT_TRUE(TerminateProcessById(p->Pid(), 42));
    EXPECT_TRUE(p->Wait(30000));
    EXPECT_TRUE(GetProcessExitCode(p, code));
    EXPECT_EQ(42, code);
}

TEST(ProcessHandles, OpenProcessById) {
    TSpawnOptions o;
    o.Program = TestChild();
    o.Args = {"sleep", "60000"};
    TProcessHandle p = SpawnProcess(o);
    ASSERT_TRUE(p);
    // our own child: the same object, so that it is reaped in one place
    EXPECT_EQ(p.get(), OpenProcessById(p->Pid()).get());
    TProcessHandle self = OpenProcessById(getpid());
    ASSERT_TRUE(self);
    EXPECT_TRUE(IsProcessRunning(self));
    // For kill(), 0 and negative numbers mean groups of processes, so they are not accepted as a
    // process id.
    EXPECT_FALSE(OpenProcessById(0));
    EXPECT_FALSE(OpenProcessById(-5));
    TerminateProcessHandle(p, 0);
    EXPECT_TRUE(p->Wait(30000));
    EXPECT_TRUE(CloseHandleSafe(p));
    // The first call used the handle up, so the second finds nothing to close and says so.
    EXPECT_FALSE(CloseHandleSafe(p));
}

TEST(ProcessHandles, TerminateProcessTreeEndsDirectChildrenOnly) {
    TempDir dir;
    std::string childFile = dir.Path() + "/child", gcFile = dir.Path() + "/gc";
    // top -> child -> grandchild, all sleeping
    TSpawnOptions o;
    o.Program = TestChild();
    o.Args = {"tree", "60000", childFile, gcFile, "sleep", "60000"};
    TProcessHandle top = SpawnProcess(o);
    ASSERT_TRUE(top);
    // Both pid files must exist first; otherwise the tree might be ended before it is complete.
    pid_t childPid = WaitPidFile(childFile), gcPid = WaitPidFile(gcFile);
    ASSERT_GT(childPid, 0);
    ASSERT_GT(gcPid, 0);
    EXPECT_TRUE(TerminateProcessTree(top->Pid(), 5));
    EXPECT_TRUE(top->Wait(30000));
    EXPECT_EQ(5, top->ExitCode());
    EXPECT_TRUE(WaitGone(childPid));
    EXPECT_FALSE(IsGone(gcPid));
    // The grandchild outlives the call, so the test ends it itself.
    kill(gcPid, SIGKILL);
    EXPECT_FALSE(TerminateProcessTree(0, 1));
}

TEST(Jobs, AJobEndsWithItsLastLiveMemberAndTerminateKillsTheGroup) {
    TempDir dir;
    std::string gc = dir.Path() + "/gc";
    TSpawnOptions o;
    o.Program = TestChild();
    o.Args = {"grandchild", "60000", gc, "exit", "0"};
    // The leader's pid becomes the group id, which is what TJob is given below.
    o.NewGroup = true;
    TProcessHandle leader = SpawnProcess(o);
    ASSERT_TRUE(leader);
    TJobHandle job = MakeIntf<TJob>(leader->Pid(), leader);
    pid_t gcPid = WaitPidFile(gc);
    ASSERT_GT(gcPid, 0);
    ASSERT_TRUE(leader->Wait(30000));
    // the leader is gone but its grandchild keeps the job alive
    EXPECT_TRUE(IsJobActive(job));
    // The leader has already been waited for, so this has to signal the group and not just the
    // leader.
    EXPECT_TRUE(TerminateJob(job, 9));
    EXPECT_TRUE(WaitGone(gcPid));
    // the grandchild may stay a zombie of an init that does not reap; it does not count
    EXPECT_TRUE(WaitFor([&] { return !IsJobActive(job); }));
    // Ending a job that has already ended counts as success, whereas a closed job gives false, as
    // the last check shows.
    EXPECT_TRUE(TerminateJob(job, 9));  // nothing left to end
    EXPECT_TRUE(CloseJob(job));
    EXPECT_FALSE(CloseJob(job));
    EXPECT_FALSE(IsJobActive(job));
    EXPECT_FALSE(TerminateJob(job, 0));
}

TEST(Jobs, AnExitedLeaderThatIsNotReapedDoesNotKeepTheJob) {
    TSpawnOptions o;
    o.Program = TestChild();
    o.Args = {"exit", "0"};
    o.NewGroup = true;
    TProcessHandle leader = SpawnProcess(o);
    ASSERT_TRUE(leader);
    ASSERT_TRUE(WaitZombie(leader->Pid()));
    // Signal 0 sends nothing and just asks whether the group exists. A zombie is enough for a yes,
    // so such a probe alone would report this job as active; the state of the members has to
    // count.
    EXPECT_EQ(0, kill(-leader->Pid(), 0));  // the group still "exists" for kill()
    TJobHandle job = MakeIntf<TJob>(leader->Pid(), leader);
    EXPECT_FALSE(IsJobActive(job));
}

TEST(Jobs, GroupsThatAreNoJobAreNeverSignalled) {
    // -1 would reach every process, 0 and our own group would reach this program; the hook
    // records instead of signalling, so a fault here cannot harm the machine
    std::vector<pid_t> signalled;
    // Returning true means a call that slipped through would show twice, as a successful
    // termination and as a recorded group.
    GetProcessHooks().KillGroup = [&](pid_t pgid, int) {
        signalled.push_back(pgid);
        return true;
    };
    for (pid_t pgid : {pid_t(-1), pid_t(0), pid_t(1), getpgrp()}) {
        TJobHandle job = MakeIntf<TJob>(pgid, nullptr);
        EXPECT_FALSE(TerminateJob(job, 1)) << pgid;
        EXPECT_FALSE(IsJobActive(job)) << pgid;
    }
    // The hook is global, so it is cleared here for the tests that follow.
    GetProcessHooks().KillGroup = nullptr;
    EXPECT_TRUE(signalled.empty());
}

TEST(Spawn, BareNamesAreLookedUpOnThePathOnly) {
    TempDir dir;
    std::string local = dir.Path() + "/orvik-local-tool";
    std::ofstream(local) << "#!/bin/sh\nexit 0\n";
    chmod(local.c_str(), 0755);
    // chdir changes the folder for the whole program, so the old one is kept and restored for
    // later tests.
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(0, chdir(dir.Path().c_str()));
    EXPECT_EQ("", ResolveProgramPath("orvik-local-tool"));  // not from the current folder
    // A name with a slash is taken relative to the current folder; the "./" stays in the result,
    // which is not normalised.
    EXPECT_EQ(dir.Path() + "/./orvik-local-tool", ResolveProgramPath("./orvik-local-tool"));
    ASSERT_EQ(0, chdir(old));
    EXPECT_EQ("/bin/sh", ResolveProgramPath("/bin/sh"));
    EXPECT_NE("", ResolveProgramPath("sh"));
    // "" is the answer for a name that cannot be resolved, and an empty name is treated the same
    // way.
    EXPECT_EQ("", ResolveProgramPath(""));
}

}  // namespace
}  // namespace orvik
