// Breakpoints of real node sessions as a user meets them: removed ones stay removed and ones set
// after a session are kept (the gutter, the store and the next session agree), a breakpoint on a
// line without code moves to where node placed it, files with any legal name stop at their
// breakpoints, an error in compiling the script shows in the user's file, and an evaluation that
// throws shows its message.
#include <gtest/gtest.h>

#include <Qsci/qsciscintillabase.h>

#include "debug/breakpoints/breakpoint_store.h"
#include "debug/files/debug_files.h"
#include "editor/gui/debugging/debug_support_plugin.h"
#include "editor/gui/source_editor/source_editor.h"
#include "tests/debug/chrome/chrome_fixture.h"
#include "tests/debug/framework/protocol_answers.h"

namespace orvik::test {
namespace {

const char* const kNodeParams = "--inspect-brk=127.0.0.1:0 %url%";

class NodeBreakpointsTest : public ChromeFixture {
protected:
    void SetUp() override {
        ChromeFixture::SetUp();
        ASSERT_FALSE(RealNode().empty()) << "node is not installed (Debian package nodejs)";
        Link("node", RealNode());
        Command(1003, "node", kNodeParams, "nodejs_8");
        InstallDebuggerServices();
        RegisterAppEvent(BreakpointMovedEvent(), AppEventProc(this, "moved", [this](void* d, bool&, int&) {
                             Moves.push_back(*static_cast<TBreakpointMove*>(d));
                         }));
    }
    void TearDown() override {
        RemoveDebuggerServices();
        ChromeFixture::TearDown();
    }
    static std::vector<int> StoredLines(const std::string& file) {
        TDebugDocLineInfoRecArray lines;
        LoadBreakpointsFromStore(lines, file);
        std::vector<int> result;
        for (const TDebugDocLineInfoRec& e : lines) result.push_back(e.Line);
        return result;
    }
    static std::vector<int> MarkedLines(const TDebugSupportPlugin& plugin) {
        std::vector<int> result;
        for (const TDebugDocLineInfoRec& e : plugin.GetBreakpoints()) result.push_back(e.Line);
        return result;
    }
    // Runs the file to its end, continuing from every stop; the lines it stopped at.
    std::vector<int> RunThrough(const std::string& file) {
        std::vector<int> stops;
        if (!Run(file)) {
            ADD_FAILURE() << "no start: " << OutputText();
            return stops;
        }
        const bool ended = PumpUntil(
            [&] {
                if (Chrome->Launcher) Chrome->PollTimerTick(nullptr);
                if (Chrome->Paused.load()) {
                    stops.push_back(Chrome->Location->Line);
                    Chrome->Continue(false);
                }
                return !Chrome->Running && !Chrome->Launcher;
            },
            30000);
        EXPECT_TRUE(ended) << OutputText();
        return stops;
    }
    std::vector<TBreakpointMove> Moves;
};

const char* const kTwoStops =
    "let total = 0;\n"              // 1
    "total += 1;\n"                 // 2
    "function twice(n) {\n"         // 3
    "  return n * 2;\n"             // 4
    "}\n"                           // 5
    "total = twice(total);\n"       // 6
    "total += 3;\n"                 // 7
    "total += 4;\n"                 // 8
    "console.log('total=' + total);\n";  // 9

// Breakpoints at 2 and 9, both removed in the gutter while stopped: the session runs on, the store
// loses them, the next session does not stop and the gutter stays empty when it reloads.
TEST_F(NodeBreakpointsTest, RemovedDuringASessionStayRemoved) {
    const std::string file = Write("removed.js", kTwoStops);
    TSourceEditor ed;
    ed.SetText(kTwoStops);
    TDebugSupportPlugin plugin(ed, file);
    plugin.GutterClick(2);
    plugin.GutterClick(9);
    ASSERT_EQ(StoredLines(file), (std::vector<int>{2, 9}));

    ASSERT_TRUE(Run(file)) << OutputText();
    ASSERT_TRUE(WaitEvent(dePaused)) << OutputText();
    EXPECT_EQ(Chrome->Location->Line, 2);
    plugin.GutterClick(2);
    plugin.GutterClick(9);
    EXPECT_TRUE(MarkedLines(plugin).empty());
    EXPECT_TRUE(StoredLines(file).empty()) << "the store follows the session";
    Chrome->Continue(false);
    ASSERT_TRUE(Finish()) << OutputText();
    EXPECT_EQ(CountOf(dePaused), 1) << "the removed breakpoint at 9 did not stop";

    plugin.RefreshBreakpointMarks();  // as a new session's start reloads the gutter
    EXPECT_TRUE(MarkedLines(plugin).empty());
    EXPECT_TRUE(RunThrough(file).empty()) << "nothing comes back in the next session";
}

// Removed while stopped on it, set again after the session: it is kept and the next session stops.
TEST_F(NodeBreakpointsTest, SetAgainAfterTheSessionIsKept) {
    const std::string file = Write("again.js", kTwoStops);
    TSourceEditor ed;
    ed.SetText(kTwoStops);
    TDebugSupportPlugin plugin(ed, file);
    plugin.GutterClick(7);
    ASSERT_TRUE(Run(file)) << OutputText();
    ASSERT_TRUE(WaitEvent(dePaused)) << OutputText();
    ASSERT_EQ(Chrome->Location->Line, 7);
    plugin.SetExecutionPoint(7);
    plugin.GutterClick(7);  // the breakpoint under the execution point goes
    EXPECT_TRUE(StoredLines(file).empty());
    plugin.ClearExecutionPoint();
    Chrome->Continue(false);
    ASSERT_TRUE(Finish()) << OutputText();

    plugin.GutterClick(7);
    EXPECT_EQ(StoredLines(file), std::vector<int>{7});
    plugin.RefreshBreakpointMarks();
    EXPECT_EQ(MarkedLines(plugin), std::vector<int>{7}) << "the dot stays at the start";
    EXPECT_EQ(RunThrough(file), std::vector<int>{7});
}

// Lines without code, per case: where the breakpoint is set, where node stops and keeps it.
struct BlankLineCase {
    const char* Name;
    const char* Script;
    int Line;
    int StopsAt;
};

const BlankLineCase kBlankLines[] = {
    {"BlankLineInAFunction",
     "function f(a) {\n"        // 1
     "  const b = a + 1;\n"     // 2
     "\n"                       // 3
     "  return b * 2;\n"        // 4
     "}\n"                      // 5
     "console.log(f(1));\n",    // 6
     3, 4},
    {"EmptyLineTwoOfAScript",
     "let x = 1;\n"             // 1
     "\n"                       // 2
     "x = x + 1;\n"             // 3
     "console.log(x);\n",       // 4
     2, 3},
    {"CommentBeforeAStatement",
     "let y = 2;\n"             // 1
     "// the next line\n"       // 2
     "y = y * 3;\n"             // 3
     "console.log(y);\n",       // 4
     2, 3},
};

class NodeBlankLineTest : public NodeBreakpointsTest, public ::testing::WithParamInterface<BlankLineCase> {};

TEST_P(NodeBlankLineTest, TheBreakpointMovesToTheStatementAndStops) {
    const BlankLineCase& c = GetParam();
    const std::string file = Write(std::string(c.Name) + ".js", c.Script);
    TSourceEditor ed;
    ed.SetText(c.Script);
    TDebugSupportPlugin plugin(ed, file);
    plugin.GutterClick(c.Line);
    ASSERT_TRUE(Run(file)) << OutputText();
    ASSERT_TRUE(WaitEvent(dePaused)) << OutputText();
    EXPECT_EQ(Chrome->Location->FileName, file);
    EXPECT_EQ(Chrome->Location->Line, c.StopsAt);
    // the entry, the store and (through the event the windows follow) the gutter moved
    TDebugDocLineInfoRec entry;
    EXPECT_TRUE(Chrome->FindLineInfoByName(file, c.StopsAt, 0, entry));
    EXPECT_TRUE(entry.Active);
    EXPECT_EQ(StoredLines(file), std::vector<int>{c.StopsAt});
    ASSERT_EQ(Moves.size(), 1u);
    EXPECT_EQ(Moves[0].FileName, file);
    EXPECT_EQ(Moves[0].FromLine, c.Line);
    EXPECT_EQ(Moves[0].ToLine, c.StopsAt);
    plugin.MoveBreakpointMark(Moves[0].FromLine, Moves[0].ToLine);
    EXPECT_EQ(MarkedLines(plugin), std::vector<int>{c.StopsAt});
    Chrome->Continue(false);
    ASSERT_TRUE(Finish()) << OutputText();
    EXPECT_EQ(CountOf(dePaused), 1);
}

INSTANTIATE_TEST_SUITE_P(Node, NodeBlankLineTest, ::testing::ValuesIn(kBlankLines),
                         [](const auto& info) { return std::string(info.param.Name); });

// A breakpoint set on a blank line while stopped moves as well, and the run stops there.
TEST_F(NodeBreakpointsTest, ABlankLineSetWhileStoppedMovesAndStops) {
    const std::string file = Write("later.js",
                                   "let a = 1;\n"     // 1
                                   "a += 1;\n"        // 2
                                   "\n"               // 3
                                   "a += 2;\n"        // 4
                                   "console.log(a);\n");
    Chrome->ToggleBreakpoint(file, 2, 0);
    ASSERT_TRUE(Run(file)) << OutputText();
    ASSERT_TRUE(WaitEvent(dePaused)) << OutputText();
    ASSERT_EQ(Chrome->Location->Line, 2);
    Chrome->ToggleBreakpoint(file, 3, 0);
    ASSERT_TRUE(PumpUntil([&] { return !Moves.empty(); }, 10000));
    EXPECT_EQ(Moves[0].ToLine, 4);
    Chrome->Continue(false);
    ASSERT_TRUE(WaitEvent(dePaused, 2)) << OutputText();
    EXPECT_EQ(Chrome->Location->Line, 4);
    EXPECT_EQ(StoredLines(file), (std::vector<int>{2, 4}));
    Chrome->Continue(false);
    ASSERT_TRUE(Finish()) << OutputText();
}

// File names node names in its own way: the script itself, or a module it requires, stops at its
// breakpoint and shows under its own name.
struct FileNameCase {
    const char* Name;
    const char* Path;  // under the work folder
    bool Required;     // loaded by a main script beside the work folder's top
};

const FileNameCase kFileNames[] = {
    {"DoubleQuotes", "dq \"q\".js", false},
    {"Backslash", "back \\slash.js", false},
    {"Percent", "percent 100%.js", false},
    {"Brackets", "br [x]/main.js", false},
    {"HashQuestionAndUmlaut", "h#q? \xC3\xA4.js", false},
    {"RequiredFromBrackets", "br [y]/lib.js", true},
    {"RequiredWithBackslash", "req \\lib.js", true},
    {"RequiredWithBracesAndCaret", "c{b}`|^.js", true},
};

class NodeFileNameTest : public NodeBreakpointsTest, public ::testing::WithParamInterface<FileNameCase> {};

TEST_P(NodeFileNameTest, AttachesAndStopsAtTheBreakpoint) {
    const FileNameCase& c = GetParam();
    const std::string file = Write(c.Path,
                                   "let v = 1;\n"                           // 1
                                   "v = v + 1;\n"                           // 2
                                   "console.log('v=' + v);\n"               // 3
                                   "module.exports = v;\n");                // 4
    std::string main = file;
    if (c.Required) {
        std::string literal;
        for (char ch : std::string("./") + c.Path) {
            if (ch == '\\' || ch == '\'') literal += '\\';
            literal += ch;
        }
        main = Write("main.js", "const v = require('" + literal + "');\nconsole.log('got=' + v);\n");
    }
    Chrome->ToggleBreakpoint(file, 2, 0);
    ASSERT_TRUE(Run(main)) << OutputText();
    ASSERT_TRUE(WaitEvent(dePaused)) << OutputText();
    EXPECT_EQ(Chrome->Location->FileName, file);
    EXPECT_EQ(Chrome->Location->Line, 2);
    Chrome->Continue(false);
    ASSERT_TRUE(Finish()) << OutputText();
    EXPECT_TRUE(OutputHas("v=2")) << OutputText();
}

INSTANTIATE_TEST_SUITE_P(Node, NodeFileNameTest, ::testing::ValuesIn(kFileNames),
                         [](const auto& info) { return std::string(info.param.Name); });

// A syntax error: the stop is shown in the user's file at the error's line, never in node's loader.
TEST_F(NodeBreakpointsTest, ASyntaxErrorStopsInTheUsersFile) {
    const std::string file = Write("syntaxerr.js",
                                   "let fine = 1;\n"
                                   "console.log(fine);\n"
                                   "let = = 2;\n");
    ASSERT_TRUE(Run(file)) << OutputText();
    ASSERT_TRUE(WaitEvent(dePausedOnException)) << OutputText();
    EXPECT_EQ(Chrome->Location->FileName, file);
    EXPECT_EQ(Chrome->Location->Line, 3);
    EXPECT_TRUE(OutputHas("SyntaxError")) << OutputText();
    Chrome->Continue(false);
    ASSERT_TRUE(Finish()) << OutputText();
}

// An error thrown by node's own code called from the user's file shows at the call.
TEST_F(NodeBreakpointsTest, AnErrorInNodesCodeShowsAtTheUsersCall) {
    const std::string file = Write("readmissing.js",
                                   "const fs = require('fs');\n"
                                   "function read() {\n"
                                   "  return fs.readFileSync('/no/such/file/here');\n"
                                   "}\n"
                                   "read();\n");
    ASSERT_TRUE(Run(file)) << OutputText();
    ASSERT_TRUE(WaitEvent(dePausedOnException)) << OutputText();
    EXPECT_EQ(Chrome->Location->FileName, file);
    EXPECT_EQ(Chrome->Location->Line, 3);
    Chrome->Continue(false);
    ASSERT_TRUE(Finish()) << OutputText();
}

// A watch that throws shows the message as its value, with nothing to expand; a hint of a keyword
// shows nothing; a value that evaluates is unchanged.
TEST_F(NodeBreakpointsTest, AFailedEvaluationShowsItsMessage) {
    const std::string file = Write("evalerr.js",
                                   "function inner(n) {\n"
                                   "  const local = { deep: n };\n"
                                   "  return local.deep;\n"
                                   "}\n"
                                   "inner(4);\n");
    Chrome->ToggleBreakpoint(file, 3, 0);
    ASSERT_TRUE(Run(file)) << OutputText();
    ASSERT_TRUE(WaitEvent(dePaused)) << OutputText();

    TDebugPropertyInfo info;
    ASSERT_TRUE(EvaluatedValue(*Chrome, "obj.nested", info));
    EXPECT_EQ(info.Value, "ReferenceError: obj is not defined");
    EXPECT_FALSE(info.HasChildren);
    EXPECT_TRUE(info.Ref.empty());
    EXPECT_EQ(info.Kind, kdEvaluationError);

    // the watches' way: the answer comes later through the request
    TDebugPropertyInfoArray answer;
    bool answered = false;
    TDebugAsyncRequest request;
    request.Callback = [&](void*, const TDebugPropertyInfoArray& a) {
        answer = a;
        answered = true;
    };
    ASSERT_TRUE(Chrome->Evaluate("obj.nested", info, &request));
    ASSERT_TRUE(PumpUntil([&] { return answered; }, 10000));
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].Value, "ReferenceError: obj is not defined");
    EXPECT_FALSE(answer[0].HasChildren);

    EXPECT_EQ(EvaluatedText(*Chrome, "obj.nested"), "ReferenceError: obj is not defined");
    EXPECT_EQ(EvaluatedText(*Chrome, "(() => { throw 5; })()"), "Uncaught 5");

    EXPECT_EQ(HintOf(*Chrome, "function"), "") << "a keyword has no value to show";
    const std::string text = HintOf(*Chrome, "local");
    EXPECT_NE(text.find("deep = 4"), std::string::npos) << text;

    Chrome->Continue(false);
    ASSERT_TRUE(Finish()) << OutputText();
}

}  // namespace
}  // namespace orvik::test
