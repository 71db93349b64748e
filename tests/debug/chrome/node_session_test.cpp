// Debugging real node scripts over the DevTools protocol: the default "nodejs_8" command with the
// port node chooses, a stored breakpoint, the stop's location, stepping, variables, evaluation, an
// exception stop, the end of the session with the script, and node in a terminal.
#include <gtest/gtest.h>

#include "debug/breakpoints/breakpoint_store.h"
#include "codemodel/filetypes/file_types.h"
#include "debug/files/debug_files.h"
#include "foundation/core/active_project.h"
#include "tests/debug/chrome/chrome_fixture.h"
#include "tests/debug/framework/protocol_answers.h"

namespace orvik::test {
namespace {

// With port 0 node takes a free port, so two runs can't clash over a fixed one, and --inspect-brk
// holds the script before its first statement, which leaves time to set the stored breakpoints.
const char* const kNodeParams = "--inspect-brk=127.0.0.1:0 %url%";

class NodeSessionTest : public ChromeFixture {
protected:
    // The base set-up has to come first, as it prepares what Link and Command work on. A fatal
    // failure here makes gtest skip the test body, so a machine without node reports this message
    // instead of a row of timeouts.
    void SetUp() override {
        ChromeFixture::SetUp();
        ASSERT_FALSE(RealNode().empty()) << "node is not installed (Debian package nodejs)";
        Link("node", RealNode());
        Command(1003, "node", kNodeParams, "nodejs_8");
    }
    // Returns a pointer into vars, valid only while that array is left unchanged, or null when no
    // entry has the name. With duplicate names the first entry wins.
    const TDebugPropertyInfo* Find(const TDebugPropertyInfoArray& vars, const std::string& name) {
        for (const TDebugPropertyInfo& v : vars)
            if (v.Name == name) return &v;
        return nullptr;
    }
};

const char* const kScript =
    "function add(a, b) {\n"                      // 1
    "  const sum = a + b;\n"                      // 2
    "  const when = new Date(0);\n"               // 3
    "  return sum + when.getTime();\n"            // 4
    "}\n"                                         // 5
    "console.log('arg=' + process.argv[2]);\n"    // 6
    "console.log('sum=' + add(2, 3));\n";         // 7

TEST_F(NodeSessionTest, StopsSteppingValuesAndTheEndOfTheScript) {
    const std::string file = Write("dir with blank/add.js", kScript);
    Chrome->ToggleBreakpoint(file, 2, 0);  // stored before the run
    ASSERT_TRUE(Run(file, true, "hello")) << OutputText();
    ASSERT_TRUE(WaitEvent(dePaused)) << OutputText();
    EXPECT_TRUE(Chrome->Paused);
    EXPECT_EQ(Chrome->Location->FileName, file);
    EXPECT_EQ(Chrome->Location->Line, 2);
    ASSERT_GE(Chrome->Location->Frames.size(), 2u);
    EXPECT_EQ(Chrome->Location->Frames[0].Name, "add");
    EXPECT_EQ(Chrome->Location->Frames[0].Line, 2);

    Chrome->StepOver();
    // The breakpoint stop was the first pause, so the step has to be awaited as the second.
    // Waiting for one would succeed at once with the old location.
    ASSERT_TRUE(WaitEvent(dePaused, 2)) << OutputText();
    EXPECT_EQ(Chrome->Location->Line, 3);
    EXPECT_GE(CountOf(deResumed), 1);

    TDebugPropertyInfoArray vars;
    ASSERT_TRUE(ListedValues(*Chrome, "", "", vars));
    const TDebugPropertyInfo* a = Find(vars, "a");
    const TDebugPropertyInfo* sum = Find(vars, "sum");
    // Find may return null, and the next lines dereference both pointers, so this check has to be
    // fatal.
    ASSERT_TRUE(a && sum);
    EXPECT_EQ(a->Value, "2");
    EXPECT_EQ(sum->Value, "5");
    // the other scopes and "this" are records to expand on demand
    const TDebugPropertyInfo* global = Find(vars, "global");
    const TDebugPropertyInfo* self = Find(vars, "this");
    ASSERT_TRUE(global && self);
    EXPECT_EQ(global->Kind, 3);
    EXPECT_EQ(self->Kind, 3);
    EXPECT_FALSE(global->Ref.empty());

    // The expression reaches JavaScript as 'q"b\\s' + (a + b). The script string turns the doubled
    // backslash into one, and the brackets add 2 and 3 before joining, giving q"b\s5 instead of a
    // text ending in 23.
    EXPECT_EQ(EvaluatedText(*Chrome, R"('q"b\\s' + (a + b))"), "q\"b\\s5");
    TDebugPropertyInfo info;
    ASSERT_TRUE(EvaluatedValue(*Chrome, "new Date(0)", info));
    EXPECT_EQ(info.TypeName, "Date");
    EXPECT_FALSE(info.Value.empty());  // a Date shows its description

    Chrome->Continue(false);
    ASSERT_TRUE(Finish()) << OutputText();
    EXPECT_TRUE(OutputHas("arg=hello")) << OutputText();
    EXPECT_TRUE(OutputHas("sum=5")) << OutputText();
    EXPECT_EQ(CountOf(deStopped), 1);
    ASSERT_FALSE(States.empty());
    EXPECT_EQ(States.back(), TDebuggerState::Stopped);
    // The end of the script must release the launcher as well as report the stopped state.
    EXPECT_FALSE(Chrome->Launcher);
}

TEST_F(NodeSessionTest, AnUncaughtExceptionStopsWithItsDescription) {
    const std::string file = Write("throws.js", "console.log('before');\nthrow new Error('boom here');\n");
    ASSERT_TRUE(Run(file));
    ASSERT_TRUE(WaitEvent(dePausedOnException)) << OutputText();
    EXPECT_EQ(Chrome->Location->Line, 2);
    EXPECT_TRUE(OutputHas("Error: boom here")) << OutputText();
    Chrome->Continue(false);
    ASSERT_TRUE(Finish()) << OutputText();
    EXPECT_EQ(CountOf(deStopped), 1);
}

TEST_F(NodeSessionTest, NodeInATerminalIsFoundOnItsSocketAndEndsWithItsContext) {
    const std::string log = User.Tmp.Path() + "/terminal.log";
    FakeTerminal(log);
    const std::string file = Write("term.js", "let x = 1;\nx += 1;\nconsole.log('x=' + x);\n");
    Chrome->ToggleBreakpoint(file, 2, 0);
    ASSERT_TRUE(Run(file, false)) << OutputText();
    // The command line still asks for port 0, so a positive number here shows that the session
    // found out which port node really opened.
    EXPECT_GT(Chrome->Port, 0);
    ASSERT_TRUE(WaitEvent(dePaused)) << OutputText();
    EXPECT_EQ(Chrome->Location->Line, 2);
    Chrome->Continue(false);
    ASSERT_TRUE(Finish()) << OutputText();
    EXPECT_EQ(CountOf(deStopped), 1);
}

TEST_F(NodeSessionTest, ATypeScriptFileStopsAtItsBreakpointUnderTsNode) {
    // a stand-in ts-node in the project: its "register" lets node load ".ts" files as they are
    const std::string project = Dir + "/proj/";
    // Giving ".ts" the loader of ".js" means that no types are stripped, so main.ts below has to
    // be plain JavaScript.
    TIsolatedUser::WriteFile(project + "node_modules/ts-node/register.js",
                             "require.extensions['.ts'] = require.extensions['.js'];\n");
    SetActiveProjectDir(project);
    const std::string file = Write("proj/main.ts", "let n = 1;\nn = n + 1;\nconsole.log('n=' + n);\n");
    Command(ChromeIdTsNode, "node", "", "tsnode", GetFileTypeByName(file, false), 9239);
    Chrome->ToggleBreakpoint(file, 2, 0);
    const bool started = Run(file);
    // The project directory is global state. It is reset before the first fatal check, because a
    // failing ASSERT leaves the test at once and would pass the directory on to later tests.
    SetActiveProjectDir("");
    ASSERT_TRUE(started) << OutputText();
    ASSERT_TRUE(WaitEvent(dePaused)) << OutputText();
    EXPECT_EQ(Chrome->Location->FileName, file);
    EXPECT_EQ(Chrome->Location->Line, 2);
    Chrome->Continue(false);
    ASSERT_TRUE(Finish()) << OutputText();
    EXPECT_TRUE(OutputHas("n=2")) << OutputText();
}

}  // namespace
}  // namespace orvik::test
