/*
 * Exercises running child processes and turning what they print into pieces of text, from the
 * cutting of raw bytes up to a finished exit code. The first tests feed chunks straight to the
 * piece cutter; later ones let a redirect thread read a pipe and hand its pieces to a Collector,
 * on the main thread or on its own. The helper child takes its orders as command line words such
 * as print, exit and sleep, so one program can play many parts. Pieces come from another thread,
 * so the tests wait for a count, a last line or the thread's end before comparing. PATH and
 * ConfirmActionHook are process-wide and are put back after use.
 */
#include "foundation/system/runner.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "foundation/threads/thread.h"
#include "foundation/threads/waits.h"
#include "support/process_helpers.h"
#include "support/test_util.h"

namespace orvik {
namespace {

// Mirrors one call of the output handler, so expected and received output compare as plain lists.
// Continued means that the text belongs to the end of the line before it, which is how JoinPieces
// treats it.
struct Piece {
    std::string Text;
    bool Continued;
    bool operator==(const Piece& o) const { return Text == o.Text && Continued == o.Continued; }
};

// gtest finds this through argument-dependent lookup and prints pieces with it when a comparison
// fails; otherwise it would show them as raw bytes.
std::ostream& operator<<(std::ostream& os, const Piece& p) {
    return os << "{" << p.Text << (p.Continued ? ", continued}" : "}");
}

TEST(OutputPieces, CutAsTable) {
    // The two levels matter because a pause in the output cuts it as well as a break does:
    // {{"abc", "def\n"}} is one pass of two reads and gives "abcdef", while {{"abc"}, {"def\n"}}
    // is two passes and gives "abc" and "def".
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> passes;  // the chunks of each read pass
        std::vector<Piece> pieces;
    } cases[] = {
        {"CR LF CR LF in one chunk", {{"a\r\n\r\nb\n"}}, {{"a", false}, {"b", false}}},
        {"a line over two chunks of one pass", {{"abc", "def\n"}}, {{"abcdef", false}}},
        {"the same writes in two passes", {{"abc"}, {"def\n"}}, {{"abc", false}, {"def", false}}},
        {"LF CR is one break", {{"a\n\rb\n"}}, {{"a", false}, {"b", false}}},
        {"CR CR is two breaks", {{"a\r\rb\r"}}, {{"a", false}, {"b", false}}},
        {"NUL ends a piece", {{std::string("a\0b\n", 4)}}, {{"a", false}, {"b", false}}},
        {"CR at a chunk's end, LF at the next one's start", {{"a\r", "\nb\n"}}, {{"a", false}, {"b", false}}},
        {"no break at all", {{"tail"}}, {{"tail", false}}},
        {"three chunks of one line", {{"a", "b", "c\n"}}, {{"abc", false}}},
        {"only breaks", {{"\r\n\n\r\0"}}, {}},
    };
    for (const Case& c : cases) {
        std::vector<Piece> got;
        std::vector<std::string> lines;
        for (const auto& pass : c.passes) {
            // A new cutter for each pass carries nothing over, so text left without a break by one
            // pass cannot be joined to the start of the next.
            TOutputPieceCutter cutter;
            auto deliver = [&](std::string& piece, bool cont) {
                got.push_back({piece, cont});
                // Cleared only after the copy above is made: the callback gets a reference to the
                // string the cutter passed, so emptying it first would lose the text.
                piece.clear();
            };
            for (const std::string& chunk : pass) cutter.Feed(chunk.data(), chunk.size(), deliver);
            // The empty chunk pushes out text that no break has ended yet. Without it the row
            // holding just "tail" would deliver nothing.
            cutter.Feed(nullptr, 0, deliver);  // the pass is over
        }
        EXPECT_EQ(c.pieces, got) << c.name;
    }
}

// The pieces of one pass never depend on how its bytes were split into reads: every output fed
// whole, one byte at a time and in two chunks at each offset gives the same pieces.
TEST(OutputPieces, NeverDependOnReadSizes) {
    // The third entry gives its length, 9, because a string built from the bare literal would stop
    // at the NUL. The last one has characters of two and three bytes, so that small reads also cut
    // inside a character.
    const std::string outputs[] = {
        "first\nsecond\r\nthird",
        "(Pdb) > /tmp/a b.py(3)<module>()\r\n-> x = 1\r\n(Pdb) ",
        std::string("a\0b\n\rc\r\rd", 9),
        "\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC",
    };
    for (const std::string& out : outputs) {
        auto cut = [](const std::vector<std::string>& chunks) {
            std::vector<Piece> got;
            TOutputPieceCutter cutter;
            auto deliver = [&](std::string& piece, bool cont) {
                got.push_back({piece, cont});
                piece.clear();
            };
            for (const std::string& chunk : chunks) cutter.Feed(chunk.data(), chunk.size(), deliver);
            cutter.Feed(nullptr, 0, deliver);
            return got;
        };
        // The uncut output is the yardstick for the other two ways of feeding it, so this test
        // checks agreement and leaves the right pieces to the table above.
        const std::vector<Piece> whole = cut({out});
        std::vector<std::string> bytes;
        // Builds a string of one char by count, which keeps a NUL byte as a chunk of length 1.
        for (char ch : out) bytes.emplace_back(1, ch);
        EXPECT_EQ(cut(bytes), whole) << out;
        // Starts at 1 and stops before size(), so neither chunk is empty. The 19 bytes of the
        // first output give 18 cuts; the one at 13 falls between the CR and the LF after "second",
        // which must still count as one break.
        for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(cut({out.substr(0, i), out.substr(i)}), whole) << out << " at " << i;
    }
}

// Collects what a redirect thread delivers, from whatever thread it comes.
struct Collector {
    // Guards both vectors, which grow together: entry i of OnMainThread belongs to entry i of
    // Pieces.
    std::mutex Lock;
    std::vector<Piece> Pieces;
    std::vector<bool> OnMainThread;
    // The handler keeps a bare pointer to this collector, so the collector has to outlive the
    // thread. The tests declare it first, and reverse destruction order then removes the thread
    // before it.
    TProcessOutputEvent Handler() {
        return [this](const std::string& text, int32_t, bool continued) {
            std::lock_guard l(Lock);
            Pieces.push_back({text, continued});
            OnMainThread.push_back(IsMainThread());
        };
    }
    size_t Count() {
        std::lock_guard l(Lock);
        return Pieces.size();
    }
    std::vector<Piece> Get() {
        // Returns a copy made under the lock, so a test can walk the pieces while the redirect
        // thread goes on adding to its own list.
        std::lock_guard l(Lock);
        return Pieces;
    }
};

// Loops because write may take fewer bytes than it is given. The function returns void because
// ASSERT_GT needs that, and a failed assertion leaves just this function, not the test that called
// it.
void WriteAllFd(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<size_t>(n);
    }
}

TEST(RedirectThread, DeliversPiecesAndListLinesFromItsPipe) {
    Collector c;
    std::vector<std::string> lines;
    // With true as the first argument the tests call Start themselves, which leaves time to set
    // fields and fill the pipe; the tests that pass false never call it.
    auto t = std::make_unique<TProcessRedirectThread>(true, c.Handler(), &lines, 7);
    // Set before Start, so that it already holds for the first piece. The handler then need not
    // wait for the main thread to run it, and the test can simply poll the count.
    t->SyncOutput = false;
    // A line longer than one chunk (2047 bytes) arrives whole: one pass reads it.
    std::string longLine(2047, 'x');
    // Nothing reads yet, so the whole text has to fit into the pipe: 2047 + 4 + 7 + 5 = 2063
    // bytes. A text beyond the pipe's capacity would leave this write stuck before Start is
    // reached.
    WriteAllFd(t->StdOutWrite, longLine + "def\n" + "a\r\n\r\nb\n" + "caf\xe9\n");
    t->Start();
    ASSERT_TRUE(WaitFor([&] { return c.Count() >= 4; }));
    // Two conversions show here: the empty line between "a" and "b" yields no piece, and the
    // single byte e9 arrives as the UTF-8 pair c3 a9.
    EXPECT_EQ((std::vector<Piece>{{longLine + "def", false}, {"a", false}, {"b", false}, {"caf\xc3\xa9", false}}),
              c.Get());
    t->FlushOnStop = true;
    t->Terminate();
    EXPECT_TRUE(WaitRedirectFinished(t.get(), 30000));
    // The list has no lock of its own, so it is read only after the wait has reported the thread
    // finished.
    EXPECT_EQ((std::vector<std::string>{longLine + "def", "a", "b", "caf\xc3\xa9"}), lines);
    // the pipes are closed once Finished is 1
    EXPECT_EQ(-1, t->StdOutRead);
    EXPECT_EQ(-1, t->StdInWrite);
    // Input offered after the end is refused with false, since the write end has become -1.
    EXPECT_FALSE(t->WriteInput("late", true));
}

TEST(RedirectThread, HandlerRunsOnTheMainThreadWhileItWaits) {
    Collector c;
    auto t = std::make_unique<TProcessRedirectThread>(true, c.Handler(), nullptr, 0);
    TProcessHandle p;
    TJobHandle job;
    int r = StartProcess(TestChild(), "print \"one\\ntwo\\n\" exit 4", "", 0, 0, nullptr, &job, &p, t.get());
    ASSERT_EQ(0, r);
    // SyncOutput keeps its default here, which sends the handler calls to the main thread. They
    // can run only while that thread waits in a call that serves them.
    t->Start();
    // the waiting main thread runs the handler calls, so the thread can finish
    EXPECT_TRUE(WaitRedirectFinished(t.get(), 30000));
    EXPECT_EQ((std::vector<Piece>{{"one", false}, {"two", false}}), c.Get());
    // Read without the collector's lock, which is fine once the thread has finished and no further
    // handler call can come.
    for (bool onMain : c.OnMainThread) EXPECT_TRUE(onMain);
    EXPECT_TRUE(p->Wait(30000));
    EXPECT_EQ(4, p->ExitCode());
}

TEST(RedirectThread, WritesInputAndCollectsAnswers) {
    Collector c;
    auto t = std::make_unique<TProcessRedirectThread>(false, c.Handler(), nullptr, 0);
    t->SyncOutput = false;
    TProcessHandle p;
    ASSERT_EQ(0, StartProcess(TestChild(), "echoline echoline echoline", "", 0, 0, nullptr, nullptr, &p, t.get()));
    // Empty text counts as nothing to write, even with the flag that completes the line, so the
    // child still has its three lines to read.
    EXPECT_FALSE(t->WriteInput("", true));
    std::vector<std::string> lines{"stale"};
    // A time limit of 0 gives false although the line was sent. The list is emptied all the same,
    // so "stale" does not survive to look like an answer.
    EXPECT_FALSE(t->SendAndCollect("first\n", lines, 0));  // written, nothing read
    EXPECT_TRUE(lines.empty());
    std::string answer;
    EXPECT_TRUE(t->SendCommand("second\n", answer, 30000));
    // the answer to the first line may have been read by the thread or by this call
    EXPECT_TRUE(answer == "second\r\n" || answer == "first\r\nsecond\r\n") << answer;
    // The text has no line break and passes true, and the child still gets a full line; the bulk
    // tests below carry their own breaks and pass false. This third line is the last one the child
    // reads, so it exits afterwards.
    EXPECT_TRUE(t->WriteInput("third", true));
    EXPECT_TRUE(p->Wait(30000));
    EXPECT_TRUE(WaitRedirectFinished(t.get(), 30000));
    std::vector<Piece> pieces = c.Get();
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ("third", pieces.back().Text);
    // An answer handed to SendCommand must not reach the handler too. "first" is not checked,
    // because either side may have read it.
    for (const Piece& piece : pieces) EXPECT_NE("second", piece.Text);
}

// More input than the pipes hold, to a child that answers each line: the writer must let the
// child's answers be read meanwhile, or both wait for each other for ever.
std::string ManyLinesLine(int i) { return "line " + std::to_string(i) + " " + std::string(40, 'x'); }

std::string ManyLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += ManyLinesLine(i) + "\n";
    return text;
}

// Lines (first) followed by the pieces as a receiver puts them together.
std::vector<std::string> JoinPieces(std::vector<std::string> lines, const std::vector<Piece>& pieces) {
    for (const Piece& piece : pieces) {
        // With lines {"ab"} and a continued "c" the result is {"abc"}. A continued piece with no
        // line before it starts a line of its own, as back() on an empty vector is undefined.
        if (piece.Continued && !lines.empty()) lines.back() += piece.Text;
        else lines.push_back(piece.Text);
    }
    return lines;
}

// The size is asserted first so that the loop cannot index past the end. Comparing each line by
// its number catches lost, doubled and swapped lines alike.
void ExpectManyLines(const std::vector<std::string>& all, int count) {
    ASSERT_EQ(size_t(count), all.size());
    for (int i = 0; i < count; ++i) ASSERT_EQ(ManyLinesLine(i), all[size_t(i)]);
}

TEST(RedirectThread, InputLargerThanThePipeReachesAChildThatAnswersEachLine) {
    const int count = 10000;  // about 500 KiB each way
    const std::string text = ManyLines(count);
    const std::string last = ManyLinesLine(count - 1);
    {
        // handler on the main thread, which is the one writing
        Collector c;
        auto t = std::make_unique<TProcessRedirectThread>(false, c.Handler(), nullptr, 0);
        TProcessHandle p;
        TJobHandle job;
        ASSERT_EQ(0, StartProcess(TestChild(), "echo", "", 0, 0, nullptr, &job, &p, t.get()));
        EXPECT_TRUE(t->WriteInput(text, false));
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < end) {
            std::vector<std::string> all = JoinPieces({}, c.Get());
            if (!all.empty() && all.back() == last) break;
            // Joining copies the whole output, so it is done about every 100 ms. In between
            // CheckSynchronize runs the queued handler calls; without it no piece would arrive
            // here, as this thread is the one that must run them.
            auto step = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            while (std::chrono::steady_clock::now() < step) CheckSynchronize(10);
        }
        ExpectManyLines(JoinPieces({}, c.Get()), count);
        // The echo child goes on reading until its input ends, so the test ends the job itself.
        // That also shows the child was not lost on the way.
        EXPECT_TRUE(TerminateJob(job, 1));
    }
    {
        // SendAndCollect holds the lock, so it reads the answers itself while it writes
        Collector c;
        auto t = std::make_unique<TProcessRedirectThread>(false, c.Handler(), nullptr, 0);
        // The main thread is busy inside SendAndCollect, so the handler must be able to run
        // without it.
        t->SyncOutput = false;
        TProcessHandle p;
        TJobHandle job;
        ASSERT_EQ(0, StartProcess(TestChild(), "echo", "", 0, 0, nullptr, &job, &p, t.get()));
        std::vector<std::string> lines;
        EXPECT_TRUE(t->SendAndCollect(text, lines, 30000));
        // what came after the collection went to the handler: together every line, once, in order
        EXPECT_TRUE(WaitFor(
            [&] {
                // The collection can stop in the middle of a line. The rest then reaches the
                // handler as a continued piece, and putting the collected lines first lets
                // JoinPieces close the gap.
                std::vector<std::string> all = JoinPieces(lines, c.Get());
                return !all.empty() && all.back() == last;
            },
            60000));
        ExpectManyLines(JoinPieces(lines, c.Get()), count);
        EXPECT_TRUE(TerminateJob(job, 1));
    }
}

TEST(RedirectThread, TerminationKeepsPumpingForAGraceTimeThenStops) {
    Collector c;
    auto t = std::make_unique<TProcessRedirectThread>(false, c.Handler(), nullptr, 0);
    t->SyncOutput = false;
    TProcessHandle p;
    TJobHandle job;
    ASSERT_EQ(0, StartProcess(TestChild(), "sleep 60000", "", 0, 0, nullptr, &job, &p, t.get()));
    // Terminate asks the redirect thread to stop and leaves the child alone, which is why the
    // child must still be running below and the job is ended separately.
    t->Terminate();
    // the child runs on: the thread gives up after its grace time
    EXPECT_TRUE(WaitRedirectFinished(t.get(), 60000));
    EXPECT_TRUE(p->IsRunning());
    EXPECT_TRUE(TerminateJob(job, 1));
    EXPECT_TRUE(p->Wait(30000));
}

TEST(RedirectThread, ATerminationBeforeTheStartStillEmptiesThePipeAndFinishes) {
    Collector c;
    auto t = std::make_unique<TProcessRedirectThread>(true, c.Handler(), nullptr, 0);
    t->SyncOutput = false;
    // Asks for what is still in the pipe to be delivered on the way out. Both this and Terminate
    // come before Start, so the thread finds the request already waiting when it first runs.
    t->FlushOnStop = true;
    WriteAllFd(t->StdOutWrite, "early\n");
    t->Terminate();
    t->Start();
    EXPECT_TRUE(WaitRedirectFinished(t.get(), 30000));
    EXPECT_EQ((std::vector<Piece>{{"early", false}}), c.Get());
}

TEST(RedirectThread, AChildThatKeepsWritingCannotHoldTheThreadPastTheGraceTime) {
    // Atomic because the handler counts on the redirect thread while the test reads. Declared
    // before the thread, whose handler refers to it.
    std::atomic<size_t> pieces{0};
    auto t = std::make_unique<TProcessRedirectThread>(
        false, [&](const std::string&, int32_t, bool) { ++pieces; }, nullptr, 0);
    t->SyncOutput = false;
    TProcessHandle p;
    TJobHandle job;
    // writes without a pause: no read pass ever comes up empty
    ASSERT_EQ(0, StartProcess(TestChild(), "ticker 1000000000 0", "", 0, 0, nullptr, &job, &p, t.get()));
    // Makes sure that output is flowing before the stop is asked for; otherwise the test could
    // pass on a child that had not written yet.
    ASSERT_TRUE(WaitFor([&] { return pieces.load() > 0; }));
    t->Terminate();
    // Taken after Terminate, so a higher count at the end can come only from pieces delivered once
    // the stop had been requested.
    size_t atRequest = pieces.load();
    EXPECT_TRUE(WaitRedirectFinished(t.get(), 60000));
    EXPECT_GT(pieces.load(), atRequest);  // it went on pumping for a while
    // (the child may already have died writing into the closed pipe)
    EXPECT_TRUE(TerminateJob(job, 1));
    EXPECT_TRUE(p->Wait(30000));
}

// Tells when the thread object is gone.
struct WatchedRedirectThread : TProcessRedirectThread {
    explicit WatchedRedirectThread(std::atomic<bool>* gone)
        : TProcessRedirectThread(true, nullptr, nullptr, 0), Gone(gone) {}
    // Runs before the base class destructor. The flag belongs to the test and has to outlive the
    // thread object.
    ~WatchedRedirectThread() override { *Gone = true; }
    std::atomic<bool>* Gone;
};

TEST(RedirectThread, AFreeOnTerminateThreadFreesItselfInEveryWayItCanEnd) {
    // stopped before it started
    std::atomic<bool> gone{false};
    // Held by a bare pointer because the object deletes itself; a smart pointer would delete it a
    // second time. After Start the test looks only at the flag, never at t.
    auto* t = new WatchedRedirectThread(&gone);
    t->SetFreeOnTerminate(true);
    t->FlushOnStop = true;
    t->Terminate();
    t->Start();
    EXPECT_TRUE(WaitFor([&] { return gone.load(); }));

    // its pipes could not be made: no descriptor is free
    rlimit old{};
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &old));
    // dup returns the lowest free descriptor. If that is 5, then 0 to 4 are in use, and a limit of
    // 5 allows no number above 4, so creating a pipe must fail.
    int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit low = old;
    low.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
    gone = false;
    t = new WatchedRedirectThread(&gone);
    // Restored right after the constructor, which is the only step that should lack descriptors;
    // later steps and tests need them again.
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &old));
    // Checked before Start, since the object may be gone at any moment after it.
    EXPECT_EQ(-1, t->StdOutWrite);
    t->SetFreeOnTerminate(true);
    t->Start();
    EXPECT_TRUE(WaitFor([&] { return gone.load(); }));
}

TEST(RedirectThread, WaitWithATimeOutThatIsNotAMultipleOfTheStepEnds) {
    auto t = std::make_unique<TProcessRedirectThread>(false, nullptr, nullptr, 0);
    auto start = std::chrono::steady_clock::now();
    // A time-out returns false and leaves the thread in place, so it can be waited for again. A
    // wait that ended only on hitting its limit exactly could step past 250 and run on, hence the
    // bound of 20 seconds below.
    EXPECT_FALSE(WaitRedirectFinished(t.get(), 250));
    EXPECT_FALSE(WaitRedirectFinished(t.get(), 1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    t->FlushOnStop = true;
    t->Terminate();
    EXPECT_TRUE(WaitRedirectFinished(t.get(), 30000));
}

TEST(RedirectThread, AFreeOnTerminateThreadIsFreedByTheWait) {
    auto* t = new TProcessRedirectThread(false, nullptr, nullptr, 0);
    t->SetFreeOnTerminate(true);
    TProcessHandle p;
    ASSERT_EQ(0, StartProcess(TestChild(), "sleep 200", "", 0, 0, nullptr, nullptr, &p, t));
    EXPECT_TRUE(WaitRedirectFinished(t, 30000));  // t is gone now
    EXPECT_TRUE(p->Wait(30000));
}

TEST(StartProcess, WaitAndTerminateOptions) {
    TempDir dir;
    std::string self = dir.Path() + "/self";
    // no wait: 0 at once
    TProcessHandle p;
    // Without spoWait the result 0 says just that the child was started. Its own exit code, 3,
    // comes from the handle.
    EXPECT_EQ(0, StartProcess(TestChild(), "exit 3", "", 0, 0, nullptr, nullptr, &p));
    EXPECT_TRUE(p->Wait(30000));
    EXPECT_EQ(3, p->ExitCode());
    // waited for: the exit code
    EXPECT_EQ(3, StartProcess(TestChild(), "exit 3", "", spoWait, 30000));
    // the wait expires: still running, and left so
    pid_t pid = 0;
    EXPECT_EQ(ProcessStillRunning, StartProcess(TestChild(), "sleep 60000", "", spoWait, 200, &pid, nullptr, &p));
    EXPECT_TRUE(p->IsRunning());
    EXPECT_EQ(pid, p->Pid());
    // Ends the sleeper here, because the next call puts another process into p and this one could
    // no longer be reached through it.
    p->Terminate(0);
    // not waited for, with spoTerminateUnwaited: ended, -2
    EXPECT_EQ(-2, StartProcess(TestChild(), "pidfile " + self + " sleep 60000", "", spoTerminateUnwaited, 0, nullptr,
                               nullptr, &p));
    EXPECT_TRUE(p->Wait(30000));
    EXPECT_EQ(-2, p->ExitCode());
    // cannot start
    EXPECT_EQ(-1, StartProcess(dir.Path() + "/missing", "", "", spoWait, 1000));
}

TEST(StartProcess, QuotedProgramAndCommandLineArguments) {
    TempDir dir;
    std::string spaced = dir.Path() + "/with space";
    ASSERT_EQ(0, mkdir(spaced.c_str(), 0700));
    std::string prog = spaced + "/child";
    // The link gives the helper child a path with a blank in it, which works as a program name
    // only if the quotes around it are understood.
    ASSERT_EQ(0, symlink(TestChild().c_str(), prog.c_str()));
    std::string out = dir.Path() + "/args";
    // The quotes group "a b" into one argument, while $HOME and ;x arrive letter for letter: no
    // shell takes part that would expand or split them.
    EXPECT_EQ(0, StartProcess("\"" + prog + "\"", "args " + out + " \"a b\" $HOME ;x", "", spoWait, 30000));
    EXPECT_EQ((std::vector<std::string>{"a b", "$HOME", ";x"}), ReadArgs(out));
}

TEST(CommandTexts, QuotingAsTable) {
    // Parameters are split at commas and blanks, and a part with a blank is quoted again. A text
    // that already contains quotes is left as it is: "say ""hi there""" decodes to say "hi there"
    // and gets no further quotes.
    struct Case {
        const char* program;
        const char* params;
        const char* line;
    } redirected[] = {
        {"/opt/my tool/run", "a,\"b c\"", "\"/opt/my tool/run\" a \"b c\""},
        {"/bin/run", "", "/bin/run"},
        {"/bin/run", "x  y", "/bin/run x y"},
        {"/opt/\"odd\" dir/run", "", "/opt/\"odd\" dir/run"},
        {"/bin/run", "\"say \"\"hi there\"\"\"", "/bin/run say \"hi there\""},
    };
    for (const Case& c : redirected) EXPECT_EQ(c.line, RedirectedCommandLine(c.program, c.params)) << c.params;

    // Here the text is split at commas alone, so "x y,z" gives "x y" and z. The result is appended
    // to the line, with a blank between only where the line is neither empty nor already ends in
    // one.
    struct QCase {
        const char* start;
        const char* params;
        const char* line;
    } quoted[] = {
        {"prog", "x y,z", "prog \"x y\" z"},
        {"prog ", "a", "prog a"},
        {"", "a,b", "a b"},
        {"prog", "\"already quoted\"", "prog \"already quoted\""},
    };
    for (const QCase& c : quoted) {
        std::string line = c.start;
        QuoteParamList(c.params, line);
        EXPECT_EQ(c.line, line) << c.params;
    }
}

TEST(RunProgramRedirected, ReturnsTheExitCodeWithOutputOnTheMainThread) {
    Collector c;
    int code = RunProgramRedirected(TestChild(), "print,\"hello world\\n\",exit,5", c.Handler(), "", "", 30);
    EXPECT_EQ(5, code);
    EXPECT_EQ((std::vector<Piece>{{"hello world", false}}), c.Get());
    for (bool onMain : c.OnMainThread) EXPECT_TRUE(onMain);
}

TEST(RunProgramRedirected, ArgumentsArriveAsTheCommaTextGivesThem) {
    TempDir dir;
    std::string out = dir.Path() + "/args";
    // The line break inside the last quoted item is part of the argument and does not end it, and
    // $x;y stays unexpanded.
    EXPECT_EQ(0, RunProgramRedirected(TestChild(), "args," + out + ",a,\"b c\",\"$x;y\",\"n\nl\"", nullptr, "", "", 30));
    EXPECT_EQ((std::vector<std::string>{"a", "b c", "$x;y", "n\nl"}), ReadArgs(out));
}

TEST(RunProgramRedirected, CancelEndsTheWholeGroup) {
    TempDir dir;
    std::string self = dir.Path() + "/self", gc = dir.Path() + "/gc";
    pid_t selfPid = 0, gcPid = 0;
    // Waits for both pid files before cancelling. A cancel that came sooner could hit before the
    // grandchild exists, and its absence afterwards would prove nothing.
    ConfirmActionHook = [&](const std::string& msg, std::atomic<int32_t>* value, int32_t expected) {
        EXPECT_EQ("Running...", msg);
        EXPECT_NE(nullptr, value);
        EXPECT_EQ(1, expected);
        selfPid = WaitPidFile(self);
        gcPid = WaitPidFile(gc);
        return false;  // the user cancels
    };
    int code = RunProgramRedirected(TestChild(), "pidfile," + self + ",grandchild,60000," + gc + ",sleep,60000", nullptr,
                                    "", "Running...", 0);
    // The hook is global and refers to locals of this test, so it must be removed before they go
    // out of scope.
    ConfirmActionHook = nullptr;
    EXPECT_EQ(-1, code);
    // Both start at 0 and are set only in the hook, so this also fails if the hook was never
    // called.
    ASSERT_GT(selfPid, 0);
    ASSERT_GT(gcPid, 0);
    EXPECT_TRUE(WaitGone(selfPid));
    EXPECT_TRUE(WaitGone(gcPid));
}

TEST(RunProgramRedirected, ConfirmedWaitGivesTheExitCode) {
    ConfirmActionHook = [](const std::string&, std::atomic<int32_t>* value, int32_t expected) {
        // The value reaches the expected number when the program has ended; the true returned then
        // makes the call pass on the exit code instead of -1.
        return WaitFor([&] { return value->load() == expected; });
    };
    int code = RunProgramRedirected(TestChild(), "exit,6", nullptr, "", "wait", 0);
    ConfirmActionHook = nullptr;
    EXPECT_EQ(6, code);
}

TEST(RunProgramRedirected, TimeOutEndsTheJobAndFailuresAreNotSuccess) {
    TempDir dir;
    std::string self = dir.Path() + "/self";
    // A program that outlives its limit gives -2, apart from the -1 for one that cannot start or
    // is cancelled.
    EXPECT_EQ(-2, RunProgramRedirected(TestChild(), "pidfile," + self + ",sleep,60000", nullptr, "", "", 1));
    EXPECT_TRUE(WaitGone(ReadPid(self)));
    EXPECT_EQ(-1, RunProgramRedirected(dir.Path() + "/missing", "", nullptr, "", "", 1));
    // without a hook the question is answered by the headless default (no): cancelled
    EXPECT_EQ(-1, RunProgramRedirected(TestChild(), "sleep,60000", nullptr, "", "wait", 0));
}

class FakeTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        OldPath = getenv("PATH") ? getenv("PATH") : "";
        std::string term = Bin.Path() + "/x-terminal-emulator";
        // runs what follows "-e", as a terminal would
        std::ofstream(term) << "#!/bin/sh\n[ \"$1\" = -e ] && shift\nexec \"$@\"\n";
        chmod(term.c_str(), 0755);
    }
    void TearDown() override { setenv("PATH", OldPath.c_str(), 1); }
    TempDir Bin, Work;
    std::string OldPath;
};

TEST_F(FakeTerminal, CommandScriptRunsInTheTerminalInItsFolder) {
    setenv("PATH", (Bin.Path() + ":" + OldPath).c_str(), 1);
    std::string out = Work.Path() + "/ran";
    TProcessHandle p;
    ASSERT_TRUE(RunCommandScriptEx({"pwd > '" + out + "'", "echo \"$0\" >> '" + out + "'"}, Work.Path(), p));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->Wait(30000));
    EXPECT_EQ(0, p->ExitCode());
    std::string text = ReadFile(out);
    ASSERT_EQ(0u, text.find(Work.Path() + "\n")) << text;
    // The output is the folder, a break, the script's path and a break. Skipping the folder's
    // length plus 1 and dropping the last character leaves the path alone.
    std::string script = text.substr(Work.Path().size() + 1);
    script.pop_back();
    EXPECT_EQ(".sh", script.substr(script.size() - 3));
    EXPECT_EQ("#!/bin/sh\npwd > '" + out + "'\necho \"$0\" >> '" + out + "'\n", ReadFile(script));
    struct stat st;
    ASSERT_EQ(0, stat(script.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    // The script is still there after its run, as the reads above need, so the test deletes it.
    unlink(script.c_str());
}

TEST_F(FakeTerminal, NoTerminalMeansFalse) {
    // The only folder on PATH is an empty one, so no terminal can be found on any machine.
    setenv("PATH", Work.Path().c_str(), 1);
    EXPECT_TRUE(TerminalCommandFor("/x.sh").empty());
    EXPECT_FALSE(RunCommandScript({"true"}, ""));
}

// -100 means that the callback has not run yet; the child's exit code 2 replaces it.
std::atomic<int> gAsyncCode{-100};
std::string gAsyncOutput;
std::atomic<bool> gAsyncOnMain{true};
int gAsyncData = 0;

TEST(GetProgramOutputAsync, CallsBackOnItsOwnThread) {
    gAsyncCode = -100;
    CreateGetProgramOutputAsync(
        TestChild(), "print,\"x\\ny\\n\",exit,2",
        [](const std::string& output, int32_t code, void* data) {
            gAsyncOutput = output;
            gAsyncOnMain = IsMainThread();
            *static_cast<int*>(data) = 1;
            // Stored last on purpose: the test waits for this atomic, and seeing it change
            // guarantees that the plain string written before it is visible too.
            gAsyncCode = code;
        },
        &gAsyncData, 30, "", true);
    ASSERT_TRUE(WaitFor([] { return gAsyncCode.load() != -100; }));
    EXPECT_EQ(2, gAsyncCode.load());
    // Lines are joined with CR LF and the last break is dropped, unlike the answers of
    // SendCommand, which keep theirs.
    EXPECT_EQ("x\r\ny", gAsyncOutput);
    EXPECT_FALSE(gAsyncOnMain.load());
    // Lets the worker thread end before the test does, so that it does not run on into whatever
    // follows.
    WaitForThreads(30000);
}

}  // namespace
}  // namespace orvik
