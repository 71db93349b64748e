// The terminal debugger base with a real child (python3 -u answering "got <line>" to each input
// line) started through the process launcher with its output captured.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>

#include "debug/framework/debugger_manager.h"
#include "debug/launchers/script_host_launchers.h"
#include "debug/python/python_debuggers.h"
#include "foundation/system/runner.h"
#include "debug/remote/terminal_debugger.h"
#include "foundation/threads/waits.h"
#include "tests/debug/launchers/launcher_fixture.h"

namespace orvik::test {
namespace {

// Runs a terminal debugger against a live Python child, and a pdb reader against prepared bytes,
// checking that each output line passes through HandleOutput on the main thread and then, unless
// emptied there, reaches the manager's add-line hook. The fixture owns the debugger D and the
// Output list that the hook fills. A test calls Start, pumps the main thread until the expected
// lines are in Seen, and then sends lines or queries. A query ends at a prompt line or when its
// time runs out at a poll tick, which the tests trigger themselves.
class TTestTerminalDebugger : public TTerminalDebugger {
public:
    TTestTerminalDebugger() { Name = "terminal test"; }
    void HandleOutput(std::string& line) override {
        // Recorded before the edits below, so Seen keeps the raw text while Output shows the
        // result: the script's four opening lines give four entries in Seen but three in Output.
        Seen.push_back(line);
        if (!IsMainThread()) OffMainThread = true;
        if (line == "drop me") line.clear();
        else if (line == "rewrite me") line = "rewritten";
    }
    bool IsPrompt(const std::string& line) const override { return line == "ready"; }
    std::vector<std::string> Seen;
    bool OffMainThread = false;
};

class TerminalDebuggerTest : public LauncherFixture {
protected:
    void SetUp() override {
        LauncherFixture::SetUp();
        DebuggerManager().Clear();
        DebuggerManager().SetOnAddLine([this](const std::string& line, TCustomDebugger*, bool) {
            Output.push_back(line);
            return 0;
        });
        Script = Write("echo.py",
                       "import sys\n"
                       "for w in ('first', 'drop me', 'rewrite me', 'last'):\n"
                       "    print(w)\n"
                       "for line in sys.stdin:\n"
                       "    line = line.rstrip('\\n')\n"
                       "    if line.startswith('quiet'):\n"
                       "        continue\n"
                       "    print('got ' + line)\n"
                       "    print('ready')\n");
    }
    void TearDown() override {
        // The child would otherwise stay in its stdin loop. It is ended before its launcher is
        // freed, and the pumping then runs what is still queued while Output, which the hook
        // writes to, exists.
        if (D.Launcher) D.Launcher->Terminate(0);
        D.FreeLauncher();
        PumpFor(50);
        DebuggerManager().Clear();
    }
    // QueryLater's answer: (answered, reply); the poll ticks see the time run out.
    std::pair<bool, std::string> Asked(const std::string& command, int timeoutMs) {
        // Shared with the callback, which D may still hold if the wait below gives up; a reference
        // to a local would dangle then.
        auto got = std::make_shared<std::tuple<bool, bool, std::string>>(false, false, "");
        D.QueryLater(command, timeoutMs, [got](bool answered, const std::string& reply) {
            *got = {true, answered, reply};
        });
        EXPECT_FALSE(std::get<0>(*got)) << "answered later, never inside the call";
        EXPECT_TRUE(PumpUntil(
            [&] {
                D.OnPollTick(nullptr);
                return std::get<0>(*got);
            },
            10000));
        return {std::get<1>(*got), std::get<2>(*got)};
    }
    bool Start() {
        D.Launcher = std::make_unique<TMSSysCommand>(&D);
        if (!D.BuildCommandLine()) return false;
        // With -u Python does not block-buffer its piped stdout; otherwise the first lines would
        // stay in the child, which keeps reading stdin, and the wait for them would time out.
        return D.Launcher->Execute(RealPython(), "-u " + Script, false, true, 0, true);
    }

    TTestTerminalDebugger D;
    std::string Script;
    std::vector<std::string> Output;
};

TEST_F(TerminalDebuggerTest, LinesSendLineAndQueries) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(PumpUntil([&] { return D.Seen.size() >= 4; }, 10000));
    EXPECT_EQ(D.Seen, (std::vector<std::string>{"first", "drop me", "rewrite me", "last"}));
    EXPECT_FALSE(D.OffMainThread);
    EXPECT_EQ(Output, (std::vector<std::string>{"first", "rewritten", "last"}));

    D.SendLine("ping");
    ASSERT_TRUE(PumpUntil([&] { return D.Seen.size() >= 6; }, 10000));
    // The opening lines hold indexes 0 to 3, and each answered input adds two more: the reply and
    // the prompt.
    EXPECT_EQ(D.Seen[4], "got ping");
    EXPECT_EQ(D.Seen[5], "ready");

    // A query's answer comes by callback: the lines up to the prompt, kept from HandleOutput.
    const auto answer = Asked("hello there", 3000);
    EXPECT_TRUE(answer.first);
    EXPECT_EQ(answer.second, "got hello there\n");
    // Gives a wrongly routed line time to arrive before its absence is checked.
    PumpFor(100);
    EXPECT_EQ(std::count(D.Seen.begin(), D.Seen.end(), "got hello there"), 0)
        << "a query's answer does not reach HandleOutput";

    // The child skips input that starts with "quiet" and prints no prompt for it, so only the 300
    // ms limit can end this query.
    const auto none = Asked("quiet please", 300);
    EXPECT_FALSE(none.first);
    EXPECT_EQ(none.second, "");
}

// pdb's console output read in any split of its bytes: the pieces the pipe reader cuts, and what
// the pdb reader makes of them (stops and Output lines), are those of the output read whole.
TEST_F(TerminalDebuggerTest, ThePdbReaderNeverDependsOnReadSizes) {
    class TRecordingPdb : public TPythonDebugger {
    public:
        // Replaces the base handling, so a stop is only noted and no real session is needed.
        void DoPaused(const std::string& file, int line, int, bool) override {
            Stops.push_back(file + ":" + std::to_string(line));
        }
        std::vector<std::string> Stops;
    };
    // The directory has a blank and parentheses of its own, so the reader must not take "(x)" for
    // the line number in "(1)".
    const std::string file = Write("dir (x)/s.py", "x = 1\ny = 2\nz = 3\n");
    // Mixes both kinds of line end, script output right after a prompt, a two-byte accented letter
    // and a last prompt without a line break, so that the cuts fall inside each of them.
    const std::string output = "(Pdb) > " + file + "(1)<module>()\r\n-> x = 1\r\n(Pdb) hello from the script\n"
                               "--Return--\n\xC3\xA9t\xC3\xA9\n(Pdb) > " + file + "(3)<module>()\n-> z = 3\n(Pdb) ";
    struct TResult {
        std::vector<std::string> Stops, Output;
        bool operator==(const TResult& o) const { return Stops == o.Stops && Output == o.Output; }
    };
    auto read = [&](const std::vector<std::string>& chunks) {
        // A new reader and cutter for each run, so nothing carries over from one split to the
        // next; Output belongs to the fixture and is cleared instead.
        TRecordingPdb pdb;
        Output.clear();
        TOutputPieceCutter cutter;
        auto deliver = [&](std::string& piece, bool continued) {
            pdb.OutputLine(piece, continued);
            piece.clear();
        };
        for (const std::string& chunk : chunks) cutter.Feed(chunk.data(), chunk.size(), deliver);
        // Each run ends with this empty feed, so the unterminated last prompt is treated alike
        // however the bytes were split.
        cutter.Feed(nullptr, 0, deliver);
        PumpFor(0);
        return TResult{pdb.Stops, Output};
    };
    const TResult whole = read({output});
    EXPECT_EQ(whole.Stops, std::vector<std::string>{file + ":3"});
    EXPECT_EQ(whole.Output, (std::vector<std::string>{"hello from the script", "\xC3\xA9t\xC3\xA9"}));
    std::vector<std::string> bytes;
    for (char ch : output) bytes.emplace_back(1, ch);
    const TResult byByte = read(bytes);
    EXPECT_EQ(byByte.Stops, whole.Stops);
    EXPECT_EQ(byByte.Output, whole.Output);
    // Starts at 1 and ends before the size, so neither piece is empty.
    for (size_t i = 1; i < output.size(); ++i) {
        const TResult two = read({output.substr(0, i), output.substr(i)});
        EXPECT_TRUE(two == whole) << "split at " << i << ": " << ::testing::PrintToString(two.Stops) << " "
                                  << ::testing::PrintToString(two.Output);
    }
}

TEST_F(TerminalDebuggerTest, WithoutALauncherNothingIsSent) {
    // Start was not called, so D has no launcher. The query below still gets its callback,
    // unanswered and from a poll tick, not from inside the call.
    D.SendLine("ping");
    const auto answer = Asked("hello", 100);
    EXPECT_FALSE(answer.first);
    EXPECT_EQ(answer.second, "");
}

}  // namespace
}  // namespace orvik::test
