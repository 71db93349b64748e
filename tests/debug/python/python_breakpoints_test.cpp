// Breakpoints across Python sessions with the real python3: one removed under pdb stays removed for
// the next debugpy session, and a breakpoint on a line without code moves to the line debugpy
// verified it on and stops there.
#include <gtest/gtest.h>

#include "debug/breakpoints/breakpoint_store.h"
#include "debug/files/debug_files.h"
#include "tests/debug/python/python_session_fixture.h"

namespace orvik::test {
namespace {

class PythonBreakpointsTest : public PythonSessionFixture {
protected:
    void SetUp() override {
        PythonSessionFixture::SetUp();
        ASSERT_TRUE(PythonHasDebugAdapter(RealPython()))
            << RealPython() << " cannot import debugpy (Debian package python3-debugpy)";
        RegisterAppEvent(BreakpointMovedEvent(), AppEventProc(this, "moved", [this](void* d, bool&, int&) {
                             Moves.push_back(*static_cast<TBreakpointMove*>(d));
                         }));
    }
    static std::vector<int> StoredLines(const std::string& file) {
        TDebugDocLineInfoRecArray lines;
        LoadBreakpointsFromStore(lines, file);
        std::vector<int> result;
        for (const TDebugDocLineInfoRec& e : lines) result.push_back(e.Line);
        return result;
    }
    // Continues from every stop until the session ends; the lines it stopped at.
    std::vector<int> StopsUntilTheEnd(TCustomDebugger* d) {
        std::vector<int> stops;
        EXPECT_TRUE(PumpSession(
            d,
            [&] {
                if (d->Paused.load() && d->Location && d->Location->Line > 0) {
                    stops.push_back(d->Location->Line);
                    d->Continue(false);
                }
                return Ended(d);
            },
            30000))
            << OutputText();
        return stops;
    }
    std::vector<TBreakpointMove> Moves;
};

TEST_F(PythonBreakpointsTest, RemovedUnderPdbStaysRemovedForDebugpy) {
    const std::string script = Write("two.py", TwoArgScript);
    DebugCommands();
    Breakpoint(Pdb, script, 3);
    Breakpoint(Pdb, script, 7);
    ASSERT_TRUE(Debug(Pdb, script, 1004)) << OutputText();
    ASSERT_TRUE(PumpSession(Pdb, [&] { return PausedAt(Pdb, 7); })) << OutputText();
    Pdb->ToggleBreakpoint(script, 7, 0);
    Pdb->ToggleBreakpoint(script, 3, 0);
    EXPECT_TRUE(StoredLines(script).empty());
    Pdb->Continue(false);
    EXPECT_TRUE(StopsUntilTheEnd(Pdb).empty()) << "the removed breakpoint at 3 did not stop";

    ASSERT_TRUE(Debug(Dap, script, PtvsdCommandId)) << OutputText();
    EXPECT_TRUE(StopsUntilTheEnd(Dap).empty()) << "nothing came back for debugpy";
    EXPECT_TRUE(OutputHas("result 24")) << OutputText();
}

// Lines without code: debugpy verifies the breakpoint on a line with code, the entry, the store and
// the gutter's event follow, and the session stops there.
struct DebugpyBlankCase {
    const char* Name;
    int Line;
    int StopsAt;
};

const char* const kBlankScript =
    "x = 1\n"               // 1
    "\n"                    // 2
    "y = x + 1\n"           // 3
    "def f():\n"            // 4
    "    a = y * 2\n"       // 5
    "\n"                    // 6
    "    return a\n"        // 7
    "print('f', f())\n";    // 8

const DebugpyBlankCase kDebugpyBlanks[] = {
    {"BlankLineBeforeAStatement", 2, 1},
    {"BlankLineInAFunction", 6, 5},
};

class DebugpyBlankLineTest : public PythonBreakpointsTest, public ::testing::WithParamInterface<DebugpyBlankCase> {};

TEST_P(DebugpyBlankLineTest, MovesToTheVerifiedLineAndStops) {
    const DebugpyBlankCase& c = GetParam();
    const std::string script = Write("blank.py", kBlankScript);
    DebugCommands();
    Breakpoint(Dap, script, c.Line);
    ASSERT_TRUE(Debug(Dap, script, PtvsdCommandId)) << OutputText();
    ASSERT_TRUE(PumpSession(Dap, [&] { return Dap->Paused.load() && Dap->Location->Line > 0; })) << OutputText();
    EXPECT_EQ(Dap->Location->FileName, script);
    EXPECT_EQ(Dap->Location->Line, c.StopsAt);
    EXPECT_EQ(StoredLines(script), std::vector<int>{c.StopsAt});
    PumpFor(50);
    ASSERT_EQ(Moves.size(), 1u);
    EXPECT_EQ(Moves[0].FromLine, c.Line);
    EXPECT_EQ(Moves[0].ToLine, c.StopsAt);
    Dap->Continue(false);
    EXPECT_TRUE(StopsUntilTheEnd(Dap).empty());
    EXPECT_TRUE(OutputHas("f 4")) << OutputText();
}

INSTANTIATE_TEST_SUITE_P(Debugpy, DebugpyBlankLineTest, ::testing::ValuesIn(kDebugpyBlanks),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace orvik::test
