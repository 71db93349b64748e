/*
 * Starts real child processes and checks that one of them becomes the primary while later starts
 * hand over their parameters or register as extra windows. A test talks to a child through pipes,
 * a command line in and text lines out, and can also send IPC messages straight to an instance by
 * its id. A child's lines are consumed in order and skipped ones are lost, so a test must ask for
 * them in the order they are printed. The fixture gives the children a runtime folder of their
 * own, which keeps their endpoints apart from those of other tests.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/net/simple_ipc.h"
#include "foundation/system/process.h"
#include "shell/instance/multi_instance.h"
#include "support/test_util.h"
#include "support/user_env_fixture.h"

using namespace orvik;

namespace {

// One run of the instance child, talked to through its standard input and output.
class TInstanceChild {
public:
    explicit TInstanceChild(std::vector<std::string> args, const std::string& dir = "") {
        int in[2], out[2];
        // Close-on-exec keeps these pipe ends out of children started later. A sibling holding a
        // copy of a write end would keep the reader from seeing end of file.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        TSpawnOptions o;
        o.Program = ORVIK_INSTANCE_CHILD;
        o.Args = std::move(args);
        o.WorkDir = dir;
        o.StdIn = in[0];
        o.StdOut = out[1];
        std::string error;
        // The parent's copies of the child's two ends are closed right after the start; with
        // out[1] still open here, a dead child would show up as a timeout and not as end of file.
        FProcess = SpawnProcess(o, &error);
        ::close(in[0]);
        ::close(out[1]);
        FIn = in[1];
        FOut = out[0];
        if (!FProcess) throw std::runtime_error("cannot start the instance child: " + error);
    }
    // Also runs when an ASSERT leaves the test early, so a child still running is ended here and
    // then waited for.
    ~TInstanceChild() {
        ::close(FIn);
        ::close(FOut);
        if (FProcess && FProcess->IsRunning()) FProcess->Terminate(9);
        if (FProcess) FProcess->Wait(5000);
    }

    // The next line; "" after 15 s without one (the test then fails on the content).
    std::string Line() {
        // One deadline for the whole call: output arriving in pieces does not extend the 15
        // seconds.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        for (;;) {
            // The buffer is searched before polling, since one read can bring several lines; what
            // follows the newline stays for the next call.
            size_t nl = FBuffer.find('\n');
            if (nl != std::string::npos) {
                std::string line = FBuffer.substr(0, nl);
                FBuffer.erase(0, nl + 1);
                return line;
            }
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            if (left <= 0) return "";
            pollfd p{FOut, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) return "";
            char buf[4096];
            ssize_t n = ::read(FOut, buf, sizeof(buf));
            // End of file or an error; text left without a newline is not returned as a line.
            if (n <= 0) return "";
            FBuffer.append(buf, size_t(n));
        }
    }
    // Skips lines until one starts with Prefix; "" when none came.
    std::string LineStarting(const std::string& prefix) {
        // Line() reports a failure as "", so an empty line printed by the child would end the
        // search as well.
        for (std::string l = Line(); !l.empty(); l = Line())
            if (l.rfind(prefix, 0) == 0) return l;
        return "";
    }
    // Drops whatever the child prints before the answer. A message line that a test wants to see
    // must therefore be fetched before the next Ask.
    std::string Ask(const std::string& command, const std::string& answerPrefix) {
        std::string c = command + "\n";
        (void)!::write(FIn, c.data(), c.size());
        return LineStarting(answerPrefix);
    }
    // The id an extra window reported at its start.
    std::string StartLine() { return Line(); }
    int WaitExit() {
        FProcess->Wait(15000);
        return FProcess->ExitCode();
    }
    // Gives the child no chance to unregister or hand over, unlike the "quit" command.
    void Kill() {
        FProcess->Terminate(9);
        FProcess->Wait(5000);
    }

private:
    TProcessHandle FProcess;
    int FIn = -1, FOut = -1;
    std::string FBuffer;
};

// "start extra abc" gives "abc"; any other start line gives "", which the tests check for before
// using the id.
std::string ExtraId(const std::string& startLine) {
    const std::string prefix = "start extra ";
    return startLine.rfind(prefix, 0) == 0 ? startLine.substr(prefix.size()) : std::string();
}

// Must equal the id the primary listens under: it is used for direct messages and to find the
// endpoint file.
const char kPrimaryId[] = "tuniqueinstance_TMultiInstance_orvik";

class MultiInstanceTest : public ::testing::Test {
protected:
    // Set before a test body runs, so children started there inherit it.
    MultiInstanceTest() { User.Env.Set("XDG_RUNTIME_DIR", Run.Path()); }
    static void SendTo(const std::string& id, uint32_t type, const std::string& text) {
        TSimpleIPCClient c;
        c.ServerID = id;
        c.Connect();
        c.SendMessage(type, text);
    }
    TIsolatedUser User;
    TempDir Run;
};

// Each parameter ends with '|', and a '|' inside one is escaped: {"a|b", "c"} becomes a\|b|c|.
// With an ending mark and not a separator, an empty list and a list holding one empty string stay
// different.
TEST(InstanceParamsTest, EscapedParametersSurviveTheTrip) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {""}, {"a.js"}, {"a|b.js", "c\\d.js"}, {"|", "\\", "\\|", "x|"}, {"", "", "z"}, {"ä ö.js", "-newWin"}};
    for (const auto& c : cases) EXPECT_EQ(DecodeInstanceParams(EncodeInstanceParams(c)), c);
    EXPECT_EQ(EncodeInstanceParams({"a|b", "c"}), "a\\|b|c|");
}

TEST_F(MultiInstanceTest, ASecondStartHandsItsFilesToThePrimary) {
    TInstanceChild primary({});
    ASSERT_EQ(primary.StartLine(), "start primary");
    std::string here = Run.Path() + "/work";
    std::filesystem::create_directories(here);
    // The second child gets its own working folder, so "rel/b.js" has to be made absolute before
    // it is handed over; the primary could not resolve it from elsewhere.
    TInstanceChild second({"/tmp/odd|name.js", "rel/b.js"}, here);
    EXPECT_EQ(second.StartLine(), "start handedover");
    EXPECT_EQ(second.WaitExit(), 0);
    EXPECT_EQ(primary.LineStarting("other"), "other 2\t/tmp/odd|name.js\t" + here + "/rel/b.js");
    EXPECT_EQ(primary.Ask("quit", "bye"), "bye");
}

TEST_F(MultiInstanceTest, ExtraWindowsRegisterAndUnregister) {
    TInstanceChild primary({});
    ASSERT_EQ(primary.StartLine(), "start primary");
    TInstanceChild one({"--newwin"});
    TInstanceChild two({"--newwin"});
    std::string id1 = ExtraId(one.StartLine()), id2 = ExtraId(two.StartLine());
    ASSERT_FALSE(id1.empty());
    ASSERT_FALSE(id2.empty());
    EXPECT_NE(id1, id2);
    std::string list = primary.Ask("windows", "windows");
    // Both windows were started before either was waited for, so they may register in either
    // order.
    EXPECT_TRUE(list == "windows " + id1 + "," + id2 || list == "windows " + id2 + "," + id1) << list;

    EXPECT_EQ(one.Ask("quit", "bye"), "bye");
    // Read before the next Ask, which would otherwise skip this line.
    EXPECT_EQ(primary.LineStarting("msg 1001"), "msg 1001 " + id1);
    EXPECT_EQ(primary.Ask("windows", "windows"), "windows " + id2);

    SendTo(kPrimaryId, imUnregisterWindow, "nope");
    EXPECT_EQ(primary.Ask("windows", "windows"), "windows " + id2) << "an unknown id changes nothing";

    // The primary dies without handing over; the extra window is told to take its place.
    primary.Kill();
    // The text of this message lists the windows to take over; it is empty, so the new primary's
    // own list starts empty.
    SendTo(id2, imBecomePrimary, "");
    EXPECT_EQ(two.LineStarting("msg 1002"), "msg 1002 ");
    EXPECT_EQ(two.Ask("state", "state"), "state primary");
    EXPECT_EQ(two.Ask("windows", "windows"), "windows ");
    // Reaching the former extra window shows that it now answers under the primary's id.
    TInstanceChild later({"/x/later.js"});
    EXPECT_EQ(later.StartLine(), "start handedover");
    EXPECT_EQ(two.LineStarting("other"), "other 1\t/x/later.js");
}

TEST_F(MultiInstanceTest, WhoBecomesThePrimary) {
    {
        TInstanceChild alone({"--newwin"});
        EXPECT_EQ(alone.StartLine(), "start primary") << "-newWin without a primary";
        alone.Kill();
    }
    {
        // The killed primary left its endpoint file behind.
        EXPECT_TRUE(std::filesystem::exists(IpcSocketFileName(kPrimaryId)));
        // The leftover file alone must not count as a running primary, or this start would try to
        // hand over to nobody.
        TInstanceChild next({"/x/a.js"});
        EXPECT_EQ(next.StartLine(), "start primary");
        next.Kill();
    }
    std::vector<std::unique_ptr<TInstanceChild>> racers;
    // All four are started before the first answer is read, so their starts overlap. They stay
    // alive until the test ends, so the winner can serve the others.
    for (int i = 0; i < 4; ++i) racers.push_back(std::make_unique<TInstanceChild>(std::vector<std::string>{"/x/r.js"}));
    int primaries = 0, handed = 0;
    for (auto& r : racers) {
        std::string l = r->StartLine();
        primaries += l == "start primary";
        handed += l == "start handedover";
    }
    EXPECT_EQ(primaries, 1);
    EXPECT_EQ(handed, 3);
}

TEST_F(MultiInstanceTest, AClosingPrimaryHandsOverToTheFirstLiveWindow) {
    TInstanceChild primary({});
    ASSERT_EQ(primary.StartLine(), "start primary");
    TInstanceChild dead({"--newwin"});
    // Each start line is read before the next window starts, which fixes the order of the list
    // checked below.
    std::string deadId = ExtraId(dead.StartLine());
    TInstanceChild heir({"--newwin"});
    std::string heirId = ExtraId(heir.StartLine());
    TInstanceChild other({"--newwin"});
    std::string otherId = ExtraId(other.StartLine());
    ASSERT_FALSE(deadId.empty() || heirId.empty() || otherId.empty());
    ASSERT_EQ(primary.Ask("windows", "windows"), "windows " + deadId + "," + heirId + "," + otherId);
    // Killed without unregistering, so its id is still first in the primary's list and the primary
    // has to pass over it.
    dead.Kill();

    EXPECT_EQ(primary.Ask("quit", "bye"), "bye");
    // The heir receives the ids of the remaining windows, without itself and the dead one.
    // LineStarting("msg") takes the first message of any number, so a wrong one arriving earlier
    // fails the check.
    EXPECT_EQ(heir.LineStarting("msg"), "msg 1002 " + otherId);
    EXPECT_EQ(other.LineStarting("msg"), "msg 1003 " + otherId);
    EXPECT_EQ(heir.Ask("state", "state"), "state primary");
    EXPECT_EQ(heir.Ask("windows", "windows"), "windows " + otherId);
    // The remaining window now unregisters with the new primary.
    EXPECT_EQ(other.Ask("quit", "bye"), "bye");
    EXPECT_EQ(heir.LineStarting("msg"), "msg 1001 " + otherId);
    EXPECT_EQ(heir.Ask("windows", "windows"), "windows ");
}

}  // namespace
