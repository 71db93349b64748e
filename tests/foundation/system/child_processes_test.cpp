/*
 * Runs a job registry against real child processes. The cases spawn a helper program as the leader
 * of its own process group, wrap it as a job, add it with or without an exit handler, and then
 * check what was reported, how many entries are left and whether the timer still runs. Most cases
 * drive the registry by hand, waiting for a known process state before calling Reap, so the result
 * does not depend on the child's speed. The others cover the timer, the destructor and the shared
 * instance.
 */
#include "foundation/system/child_processes.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

#include "foundation/threads/thread.h"
#include "support/process_helpers.h"
#include "support/test_util.h"
#include "foundation/system/process_testing.h"

namespace orvik {
namespace {

// Records the jobs reported to it.
struct Watcher {
    // Raw pointers used for identity; the test's own TJobHandle keeps the job alive while they are
    // compared.
    std::vector<TJob*> Reported;
    TChildProcesses* Registry = nullptr;
    bool RemoveSelf = false;
    void OnChildExit(TJob* job, bool isJob) {
        EXPECT_TRUE(isJob);
        Reported.push_back(job);
        // A method value built afresh from the same object and member has to match the one passed
        // to AddJob, or nothing would be removed.
        if (RemoveSelf && Registry) Registry->RemoveExitHandler(MethodOf<&Watcher::OnChildExit>(this));
    }
    TMethod Method() { return MethodOf<&Watcher::OnChildExit>(this); }
};

// With NewGroup the child's pid is also its group id, so the pid can be given to TJob. A failed
// spawn yields null, which callers assert on.
TJobHandle StartJob(const std::vector<std::string>& args) {
    TSpawnOptions o;
    o.Program = TestChild();
    o.Args = args;
    o.NewGroup = true;
    TProcessHandle p = SpawnProcess(o);
    return p ? MakeIntf<TJob>(p->Pid(), p) : nullptr;
}

TEST(ChildProcesses, AnEndedJobIsReportedOnceToEveryHandlerAndDropped) {
    TChildProcesses reg;
    Watcher a, b, c;
    c.Registry = &reg;
    c.RemoveSelf = true;  // a handler may unregister itself during the walk
    TJobHandle running = StartJob({"sleep", "60000"});
    TJobHandle ending = StartJob({"exit", "0"});
    ASSERT_TRUE(running && ending);
    reg.AddJob(running, a.Method());
    reg.AddJob(ending, b.Method());
    reg.AddJob(ending, c.Method());  // the same handle twice: two entries
    EXPECT_EQ(3u, reg.Count());
    EXPECT_TRUE(reg.TimerEnabled());

    ASSERT_TRUE(ending->Leader()->Wait(30000));
    reg.Reap();
    // both entries of the ended job are reported, each to every handler registered then
    EXPECT_EQ((std::vector<TJob*>{ending.get(), ending.get()}), a.Reported);
    EXPECT_EQ((std::vector<TJob*>{ending.get(), ending.get()}), b.Reported);
    // c drops out while handling the first of the two entries, so it misses the second; a and b
    // see both.
    EXPECT_EQ((std::vector<TJob*>{ending.get()}), c.Reported);
    EXPECT_EQ(1u, reg.Count());
    reg.Reap();  // not again
    EXPECT_EQ(2u, a.Reported.size());

    EXPECT_TRUE(reg.TerminateJob(running, a.Method()));
    EXPECT_EQ(0u, reg.Count());
    EXPECT_FALSE(reg.TimerEnabled());
    EXPECT_TRUE(running->Leader()->Wait(30000));
    // The leader was asleep, so 1 comes from the termination and not from its own exit.
    EXPECT_EQ(1, running->Leader()->ExitCode());
}

TEST(ChildProcesses, AChildThatExitedButIsNotReapedCountsAsEnded) {
    TChildProcesses reg;
    Watcher w;
    TJobHandle job = StartJob({"exit", "3"});
    ASSERT_TRUE(job);
    // Wait would collect the exit status; waiting for the zombie state leaves that to the
    // registry.
    ASSERT_TRUE(WaitZombie(job->Pgid()));
    reg.AddJob(job, w.Method());
    reg.Reap();
    EXPECT_EQ((std::vector<TJob*>{job.get()}), w.Reported);
    EXPECT_EQ(0u, reg.Count());
    EXPECT_EQ(3, job->Leader()->ExitCode());
}

TEST(ChildProcesses, AJobLivesWhileAGrandchildRuns) {
    TempDir dir;
    std::string gc = dir.Path() + "/gc";
    TChildProcesses reg;
    Watcher w;
    TJobHandle job = StartJob({"grandchild", "60000", gc, "exit", "0"});
    ASSERT_TRUE(job);
    pid_t gcPid = WaitPidFile(gc);
    ASSERT_GT(gcPid, 0);
    // The leader is gone from here on, so the grandchild alone keeps the group alive.
    ASSERT_TRUE(job->Leader()->Wait(30000));
    reg.AddJob(job, w.Method());
    reg.Reap();
    EXPECT_TRUE(w.Reported.empty());
    kill(gcPid, SIGKILL);
    ASSERT_TRUE(WaitGone(gcPid));
    reg.Reap();
    EXPECT_EQ(1u, w.Reported.size());
}

TEST(ChildProcesses, RemoveJob) {
    TChildProcesses reg;
    Watcher w;
    TJobHandle job = StartJob({"exit", "0"});
    TJobHandle other = StartJob({"exit", "0"});
    ASSERT_TRUE(job && other);
    reg.AddJob(job);
    reg.AddJob(job);
    reg.AddJob(other, w.Method());
    // not watched: nothing changes, but the handler goes
    reg.RemoveJob(MakeIntf<TJob>(1, nullptr), w.Method());
    EXPECT_EQ(3u, reg.Count());
    // One call takes off one entry of a job added twice, 3 to 2, and the timer runs until the
    // count reaches 0.
    reg.RemoveJob(job);
    EXPECT_EQ(2u, reg.Count());
    EXPECT_TRUE(reg.TimerEnabled());
    reg.RemoveJob(job);
    reg.RemoveJob(other);
    EXPECT_EQ(0u, reg.Count());
    EXPECT_FALSE(reg.TimerEnabled());
    EXPECT_TRUE(w.Reported.empty());
}

TEST(ChildProcesses, AFailedTerminationKeepsTheEntry) {
    TChildProcesses reg;
    Watcher w;
    TJobHandle job = StartJob({"sleep", "60000"});
    ASSERT_TRUE(job);
    reg.AddJob(job, w.Method());
    GetProcessHooks().KillGroup = [](pid_t, int) { return false; };
    bool ok = reg.TerminateJob(job, w.Method());
    // The hook is shared by the whole program, and leaving it set would make the second
    // TerminateJob fail too.
    GetProcessHooks().KillGroup = nullptr;
    EXPECT_FALSE(ok);
    EXPECT_EQ(1u, reg.Count());
    EXPECT_TRUE(reg.TimerEnabled());
    EXPECT_TRUE(job->Leader()->IsRunning());
    // the handler was unregistered all the same
    EXPECT_TRUE(reg.TerminateJob(job));
    ASSERT_TRUE(job->Leader()->Wait(30000));
    EXPECT_TRUE(w.Reported.empty());
}

TEST(ChildProcesses, DestroyingTheRegistryEndsRunningGroupsAndReportsThem) {
    TempDir dir;
    std::string gc = dir.Path() + "/gc";
    Watcher w;
    TJobHandle running = StartJob({"grandchild", "60000", gc, "sleep", "60000"});
    TJobHandle ended = StartJob({"exit", "0"});
    ASSERT_TRUE(running && ended);
    pid_t gcPid = WaitPidFile(gc);
    ASSERT_GT(gcPid, 0);
    ASSERT_TRUE(ended->Leader()->Wait(30000));
    {
        // The inner block makes the destructor run while the watcher, declared outside, still
        // exists to be called.
        TChildProcesses reg;
        reg.AddJob(running, w.Method());
        reg.AddJob(ended);
    }
    // Reported in the order of adding. The ended job was added without a handler and still reaches
    // w.
    EXPECT_EQ((std::vector<TJob*>{running.get(), ended.get()}), w.Reported);
    EXPECT_TRUE(running->Leader()->Wait(30000));
    EXPECT_EQ(0, running->Leader()->ExitCode());
    EXPECT_TRUE(WaitGone(gcPid));
}

TEST(ChildProcesses, TheTimerReapsOnTheMainThread) {
    TChildProcesses reg(50);
    Watcher w;
    TJobHandle job = StartJob({"exit", "0"});
    ASSERT_TRUE(job);
    reg.AddJob(job, w.Method());
    // Reap is not called here, so the report depends on the timer and on this thread pumping
    // CheckSynchronize.
    ASSERT_TRUE(WaitFor([&] {
        CheckSynchronize(10);
        return !w.Reported.empty();
    }));
    EXPECT_EQ(1u, w.Reported.size());
    EXPECT_FALSE(reg.TimerEnabled());
}

TEST(ChildProcesses, TheProgramWideInstance) {
    TChildProcesses& a = ChildProcesses();
    EXPECT_EQ(&a, &ChildProcesses());
    EXPECT_TRUE(a.Active());
    TJobHandle job = StartJob({"sleep", "60000"});
    ASSERT_TRUE(job);
    a.AddJob(job);
    FreeChildProcesses();  // as at the program's end
    EXPECT_TRUE(job->Leader()->Wait(30000));
    // Asking for the instance after it was freed still works and gives an empty registry.
    EXPECT_EQ(0u, ChildProcesses().Count());
}

}  // namespace
}  // namespace orvik
