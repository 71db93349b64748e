// pdb at the script's console with the real python3: the session end to end, stopping half-way,
// the reading of pdb's lines, and the commands the Python back-ends add.
#include <gtest/gtest.h>

#include "tests/debug/framework/protocol_answers.h"
#include "tests/debug/python/python_session_fixture.h"

namespace orvik::test {
namespace {

// Drives scripts through pdb's console and checks stops, values, steps and the text left for the
// Output window. A session goes through DebugCommands, Breakpoint and Debug, and is then pumped
// until it pauses or ends. Questions to pdb wait in a queue and are answered by callback while the
// main thread is pumped, so results are checked after a pump and the captured locals must live
// that long. Other tests need no child process: they feed lines to a debugger directly or call its
// helpers.
class PdbSessionTest : public PythonSessionFixture {};

TEST_F(PdbSessionTest, BreakpointValuesStepsAndEnd) {
    const std::string script = Write("two.py", TwoArgScript);
    DebugCommands();
    Breakpoint(Pdb, script, 3);
    // There is no pausing a running script with this back-end, unlike the debugpy one.
    EXPECT_FALSE(Pdb->CanPause());
    ASSERT_TRUE(Debug(Pdb, script, 1004, "one two")) << OutputText();
    // Kept for the last check, that the process is gone; 0 stands for no launcher and fails the
    // assertion.
    const pid_t child = Pdb->Launcher ? Pdb->Launcher->ProcessId : 0;
    ASSERT_GT(child, 0);
    // the first location is not shown: the breakpoints go out and the script runs to line 3
    ASSERT_TRUE(PumpSession(Pdb, [&] { return PausedAt(Pdb, 3); })) << OutputText();
    EXPECT_EQ(Pdb->Location->FileName, script);

    TDebugPropertyInfo a, fn;
    ASSERT_TRUE(EvaluatedValue(*Pdb, "a", a));
    EXPECT_EQ(a.Value, "10");
    EXPECT_FALSE(a.HasChildren);
    ASSERT_TRUE(EvaluatedValue(*Pdb, "f", fn));
    // A prefix check, because the representation ends in an address that changes with each run.
    // Such a value can be expanded, a plain number cannot.
    EXPECT_EQ(fn.Value.rfind("<function f", 0), 0u) << fn.Value;
    EXPECT_TRUE(fn.HasChildren);

    Pdb->StepOver();
    ASSERT_TRUE(PumpSession(Pdb, [&] { return PausedAt(Pdb, 4); })) << OutputText();
    // a local named like pdb's continue command
    EXPECT_TRUE(ValueSet(*Pdb, "c", "5"));
    PumpFor(200);
    EXPECT_TRUE(PausedAt(Pdb, 4));
    TDebugPropertyInfo c;
    ASSERT_TRUE(EvaluatedValue(*Pdb, "c", c));
    EXPECT_EQ(c.Value, "5");

    Pdb->StepInto();
    ASSERT_TRUE(PumpSession(Pdb, [&] { return PausedAt(Pdb, 5); })) << OutputText();
    Pdb->Continue(false);
    ASSERT_TRUE(PumpSession(Pdb, [&] { return Ended(Pdb); })) << OutputText();
    // The script prints twice c: with c set to 5 this is 10, where the computed 12 would have
    // given 24.
    EXPECT_TRUE(OutputHas("result 10 ['one', 'two']")) << OutputText();
    EXPECT_TRUE(OutputHas("--- script completed ---")) << OutputText();
    // The prompt, the source lines pdb echoes after "->" and its return marks belong to the
    // debugger's dialogue and must not reach the user's output.
    for (const std::string& l : Output) {
        EXPECT_EQ(l.find("(Pdb)"), std::string::npos) << l;
        EXPECT_NE(l.rfind("->", 0), 0u) << l;
        EXPECT_EQ(l.find("--Return--"), std::string::npos) << l;
    }
    EXPECT_TRUE(PumpUntil([&] { return !ProcessAlive(child); }, 5000));
}

// The windows' questions go to pdb without waiting: the call returns before pdb answers, the main
// thread runs other work meanwhile, and the answers come by callback in the order asked.
TEST_F(PdbSessionTest, AnswersComeByCallbackWhileTheMainThreadTurns) {
    const std::string script = Write("two.py", TwoArgScript);
    DebugCommands();
    Breakpoint(Pdb, script, 3);
    ASSERT_TRUE(Pdb->AnswersLater());
    ASSERT_TRUE(Debug(Pdb, script, 1004, "one two")) << OutputText();
    ASSERT_TRUE(PumpSession(Pdb, [&] { return PausedAt(Pdb, 3); })) << OutputText();

    std::vector<std::string> answers;
    // turned is set by work queued on the main thread. The first callback copies it, which shows
    // whether that work ran while pdb was still busy.
    bool turnedBeforeTheAnswer = false, turned = false;
    // pdb takes a second over this one
    Pdb->EvaluateHintAsync("__import__('time').sleep(1) or a", [&](const std::string& text) {
        turnedBeforeTheAnswer = turned;
        answers.push_back("slow " + text);
    });
    EXPECT_TRUE(answers.empty()) << "nothing waits inside the call";
    // ForceQueue puts the work in the queue even when called on the main thread, so turned stays
    // false until the pump below runs.
    TThread::ForceQueue(nullptr, [&] { turned = true; });
    Pdb->EvaluateHintAsync("a", [&](const std::string& text) { answers.push_back("a " + text); });
    // Setting a value takes two questions, the assignment and reading the value back, but reports
    // once: the text is the value read back, here 7.
    Pdb->SetValueAsync("a", "7", [&](bool ok, const std::string& text) {
        answers.push_back(std::string("set ") + (ok ? "ok " : "failed ") + text);
    });
    Pdb->EvaluateHintAsync("a", [&](const std::string& text) { answers.push_back("a " + text); });
    EXPECT_EQ(Pdb->QueriesPending(), 5u);  // one at pdb, the rest (the value set is two) wait their turn
    // Four callbacks for five questions, since the value set reports only once. The limit leaves
    // room for the one-second sleep.
    ASSERT_TRUE(PumpSession(Pdb, [&] { return answers.size() == 4; }, 15000)) << OutputText();
    EXPECT_TRUE(turnedBeforeTheAnswer);
    // Answers keep the order of asking: the second question still sees 10, the last one, queued
    // behind the assignment, sees 7.
    EXPECT_EQ(answers, (std::vector<std::string>{"slow 10", "a 10", "set ok 7", "a 7"}));
    EXPECT_EQ(Pdb->QueriesPending(), 0u);
    EXPECT_TRUE(PausedAt(Pdb, 3));

    // a question not sent yet when the script goes on was about this stop: answered empty
    std::vector<std::string> around;
    // q is captured by value because the loop variable is gone when the callback runs; the literal
    // it points to stays valid.
    for (const char* q : {"pp a", "pp b"})
        Pdb->QueryLater(q, 3000, [&, q](bool ok, const std::string& reply) {
            around.push_back(std::string(q) + (ok ? " " + reply : " dropped"));
        });
    // At this point "pp a" is already with pdb and "pp b" still waits in the queue.
    Pdb->StepOver();
    ASSERT_TRUE(PumpSession(Pdb, [&] { return PausedAt(Pdb, 4) && around.size() == 2; })) << OutputText();
    // The waiting question is dropped as soon as the step is asked for, so it comes before the
    // answer to the one already sent. QueryLater hands over pdb's raw reply, newline included.
    EXPECT_EQ(around, (std::vector<std::string>{"pp b dropped", "pp a 7\n"}));

    // the session goes on with the value set
    Pdb->Continue(false);
    ASSERT_TRUE(PumpSession(Pdb, [&] { return Ended(Pdb); })) << OutputText();
    // With a set to 7 and b = 2 the sum is 9 and the script prints its double, 18.
    EXPECT_TRUE(OutputHas("result 18 ['one', 'two']")) << OutputText();
    for (const std::string& l : Output) EXPECT_EQ(l.find("(Pdb)"), std::string::npos) << l;
}

// A question asked while the script runs is not typed into pdb: it is answered empty once its
// time is up, and the next stop and the questions after it are read as before.
TEST_F(PdbSessionTest, AQuestionWhileTheScriptRunsIsAnsweredEmptyAndTheNextStopIsKept) {
    const std::string script = Write("slow.py",
                                     "import time\n"
                                     "x = 1\n"
                                     "time.sleep(1.5)\n"
                                     "y = 2\n"
                                     "print('y', y)\n");
    DebugCommands();
    Breakpoint(Pdb, script, 2);
    Breakpoint(Pdb, script, 4);
    ASSERT_TRUE(Debug(Pdb, script, 1004)) << OutputText();
    ASSERT_TRUE(PumpSession(Pdb, [&] { return PausedAt(Pdb, 2); })) << OutputText();
    Pdb->Continue(false);
    int calls = 0;
    // These start at the opposite of what is expected, so the checks pass only if the callback has
    // written them.
    bool answered = true;
    std::string reply = "unset";
    // The limit of 200 ms runs out well inside the 1.5 s sleep, so the empty answer comes from the
    // time limit and not from the next stop.
    Pdb->QueryLater("pp x", 200, [&](bool ok, const std::string& text) {
        ++calls;
        answered = ok;
        reply = text;
    });
    ASSERT_TRUE(PumpSession(Pdb, [&] { return calls > 0; }, 10000));
    EXPECT_FALSE(answered);
    EXPECT_EQ(reply, "");
    ASSERT_TRUE(PumpSession(Pdb, [&] { return PausedAt(Pdb, 4); })) << OutputText();
    TDebugPropertyInfoArray got;
    TDebugAsyncRequest request;
    request.Callback = [&](void*, const TDebugPropertyInfoArray& answer) { got = answer; };
    TDebugPropertyInfo info;
    // True here means only that the question was accepted. The value comes in the callback's list,
    // with x = 1 giving 42.
    ASSERT_TRUE(Pdb->Evaluate("x + 41", info, &request));
    EXPECT_TRUE(request.Pending);
    ASSERT_TRUE(PumpSession(Pdb, [&] { return !got.empty(); }, 10000)) << OutputText();
    EXPECT_EQ(got[0].Value, "42");
    // Still one call: the question that timed out is not answered a second time after the stop.
    EXPECT_EQ(calls, 1);
    Pdb->Continue(false);
    ASSERT_TRUE(PumpSession(Pdb, [&] { return Ended(Pdb); })) << OutputText();
    EXPECT_TRUE(OutputHas("y 2")) << OutputText();
}

// Questions not answered when the session ends are answered empty.
TEST_F(PdbSessionTest, QuestionsLeftAtTheEndAreAnsweredEmpty) {
    const std::string script = Write("two.py", TwoArgScript);
    DebugCommands();
    Breakpoint(Pdb, script, 3);
    ASSERT_TRUE(Debug(Pdb, script, 1004)) << OutputText();
    ASSERT_TRUE(PumpSession(Pdb, [&] { return PausedAt(Pdb, 3); })) << OutputText();
    std::vector<bool> results;
    // Each question would keep pdb busy for 5 s and may wait 60 s, so three answers within the 5 s
    // allowed below can come only from the session's end.
    for (int i = 0; i < 3; ++i)
        Pdb->QueryLater("pp __import__('time').sleep(5)", 60000,
                        [&](bool ok, const std::string&) { results.push_back(ok); });
    EXPECT_TRUE(Pdb->Stop(0));
    ASSERT_TRUE(PumpUntil([&] { return results.size() == 3; }, 5000));
    // The question already sent to pdb fails just like the two still in the queue.
    EXPECT_EQ(results, (std::vector<bool>{false, false, false}));
    // without a program, the answer still comes later
    bool later = false, asked = false;
    Pdb->QueryLater("pp 1", 100, [&](bool ok, const std::string&) {
        asked = true;
        later = !ok;
    });
    // Even with nobody to ask, the callback does not run inside the call, so a caller can finish
    // its own setup after asking.
    EXPECT_FALSE(asked);
    ASSERT_TRUE(PumpUntil([&] { return asked; }, 5000));
    EXPECT_TRUE(later);
}

TEST_F(PdbSessionTest, StoppedHalfWaySendsQuitAndLeavesNoProcess) {
    const std::string script = Write("two.py", TwoArgScript);
    DebugCommands();
    Breakpoint(Pdb, script, 3);
    ASSERT_TRUE(Debug(Pdb, script, 1004));
    const pid_t child = Pdb->Launcher ? Pdb->Launcher->ProcessId : 0;
    // Stop is called only once pdb is at its prompt, where it can read a command.
    ASSERT_TRUE(PumpSession(Pdb, [&] { return PausedAt(Pdb, 3); })) << OutputText();
    EXPECT_TRUE(Pdb->Stop(0));
    EXPECT_TRUE(PumpUntil([&] { return !ProcessAlive(child); }, 5000));
    EXPECT_FALSE(Pdb->Running.load());
    // A session ended by Stop is reported as terminated; a script that reaches its own end is
    // reported as completed.
    EXPECT_TRUE(OutputHas("--- script terminated ---")) << OutputText();
}

TEST_F(PdbSessionTest, AScriptInAFolderWithParentheses) {
    std::filesystem::create_directories(Dir + "/a (2)");
    const std::string script = Dir + "/a (2)/two.py";
    TIsolatedUser::WriteFile(script, TwoArgScript);
    DebugCommands();
    Breakpoint(Pdb, script, 4);
    ASSERT_TRUE(Debug(Pdb, script, 1004));
    ASSERT_TRUE(PumpSession(Pdb, [&] { return PausedAt(Pdb, 4); })) << OutputText();
    EXPECT_EQ(Pdb->Location->FileName, script);
}

// pdb's lines read without a child: what reaches the Output window, the stops and the steps.
class TRecordingPdb : public TPythonDebugger {
public:
    // Stops and steps are recorded instead of carried out, since there is no pdb process to send
    // anything to.
    void DoPaused(const std::string& file, int line, int, bool) override {
        Stops.push_back(file + ":" + std::to_string(line));
    }
    // The recorded letters are pdb's own commands for next and continue.
    void DoStepOver() override { Steps.push_back("n"); }
    void DoResume(bool) override { Steps.push_back("c"); }
    std::vector<std::string> Stops, Steps;
};

TEST_F(PdbSessionTest, ReadingPdbLines) {
    const std::string script = Write("g.py", "def g():\n    pass\n");
    TRecordingPdb d;
    // The object is made here directly, so its second construction step is called by hand. Running
    // is set by hand as well, because no Run starts this debugger, and cleared again at the end.
    d.AfterConstruction();
    d.Running.store(true);
    // HandleOutput edits the line in place; what is left is what the Output window would get, and
    // an empty string means nothing.
    auto handle = [&](std::string line) {
        d.HandleOutput(line);
        return line;
    };
    // the first location starts the script
    EXPECT_EQ(handle("> " + script + "(1)<module>()"), "");
    // One resume and no stop: the very first location only starts the script. The cases below
    // depend on this line having been handled before them.
    EXPECT_EQ(d.Steps, std::vector<std::string>{"c"});
    EXPECT_TRUE(d.Stops.empty());
    struct Case {
        std::string Line, Left, Stop, Step;
    } cases[] = {
        {"-> x = 1", "", "", ""},
        {"(Pdb) > " + script + "(12)g()", "", script + ":12", ""},
        {"> " + script + "(x)g()", "", script + ":1", ""},
        {"> <string>(1)<module>()", "> <string>(1)<module>()", "", "n"},
        {"(Pdb) --Return--", "", "", ""},
        {"--Call--", "", "", ""},
        {"(Pdb) ", "", "", ""},
        {"(Pdb)   printed", "printed", "", ""},
        {"ok", "ok", "", ""},
        {"a > b", "a > b", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        // Only the records are cleared; all cases run through the same debugger, as the lines of
        // one session would.
        d.Stops.clear();
        d.Steps.clear();
        EXPECT_EQ(handle(c.Line), c.Left);
        EXPECT_EQ(d.Stops, c.Stop.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Stop});
        EXPECT_EQ(d.Steps, c.Step.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Step});
    }
    d.Running.store(false);

    // an object's members from pdb's answer
    TDebugPropertyInfoArray props;
    TPythonDebugger::ParseDictAnswer("{'k': 1, 'name': 'x', 'empty': , 'o': <O object at 0x1>}\n(Pdb) \n", props);
    // Four keys but three entries: "empty" has no value and is left out, and the prompt after the
    // brace is ignored. A value that starts with "<" is marked as expandable.
    ASSERT_EQ(props.size(), 3u);
    EXPECT_EQ(props[0].Name, "k");
    EXPECT_EQ(props[0].Value, "1");
    EXPECT_EQ(props[1].Name, "name");
    EXPECT_EQ(props[1].Value, "'x'");
    EXPECT_EQ(props[2].Name, "o");
    EXPECT_TRUE(props[2].HasChildren);
}

TEST_F(PdbSessionTest, CommandsOfTheBackEnds) {
    TCommandInfoArray list;
    int32_t next = 2000;
    // The result is the number of commands added. The first argument selects the list: with true
    // only the pdb back-end adds its command, with false only the debugpy one.
    EXPECT_EQ(Pdb->GetCommands(true, list, next, pugi::xml_node(), nullptr), 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Caption, "Python");
    EXPECT_EQ(list[0].Exe, "python3");
    EXPECT_EQ(list[0].FileType, PythonFileType);
    EXPECT_TRUE(list[0].Console);
    EXPECT_EQ(Dap->GetCommands(true, list, next, pugi::xml_node(), nullptr), 0);
    EXPECT_EQ(Pdb->GetCommands(false, list, next, pugi::xml_node(), nullptr), 0);

    TCommandInfoArray debug;
    EXPECT_EQ(Dap->GetCommands(false, debug, next, pugi::xml_node(), nullptr), 1);
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(debug[0].Id, PtvsdCommandId);
    EXPECT_EQ(debug[0].Caption, "debugpy");
    EXPECT_EQ(debug[0].Owner, Dap);
    // The caption says debugpy, but the name the back-end is looked up by is still ptvsd, so the
    // two must not be mixed up.
    EXPECT_EQ(debug[0].DebuggerName, "ptvsd");
    // The same list is passed again, and the entry already in it keeps the back-end from adding
    // another.
    EXPECT_EQ(Dap->GetCommands(false, debug, next, pugi::xml_node(), nullptr), 0) << "added once";

    // no interpreter: the download offer names python3, nothing starts
    DebugCommands(Dir + "/no-such-python");
    const std::string script = Write("two.py", TwoArgScript);
    EXPECT_FALSE(Debug(Pdb, script, 1004));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find("python3"), std::string::npos);
    // Either there is no launcher at all or it never got a process; both count as nothing started.
    EXPECT_TRUE(!Pdb->Launcher || Pdb->Launcher->ProcessId == 0) << "nothing started";

    // a question nobody can be asked is answered with nothing
    bool came = false, answered = true;
    Pdb->QueryLater("pp 1", 100, [&](bool ok, const std::string&) {
        came = true;
        answered = ok;
    });
    EXPECT_TRUE(PumpUntil([&] { return came; }, 5000));
    EXPECT_FALSE(answered);
}

TEST_F(PdbSessionTest, LaunchArgumentsAndAdapterDetails) {
    std::string args;
    Dap->RedirectOutput = true;
    Dap->GetLaunchArguments(args);
    // Only the beginning is compared; what follows the options is left open.
    EXPECT_EQ(args.rfind("\"debugOptions\":[\"StopOnEntry\",\"RedirectOutput\"]", 0), 0u) << args;
    // With RedirectOutput on, the option that reports the script's end is set after the call. With
    // it off, the second call leaves it excluded.
    EXPECT_TRUE(Dap->Options.Has(TDebuggerOption::ReportScriptEnd));
    Dap->RedirectOutput = false;
    Dap->Options.Exclude(TDebuggerOption::ReportScriptEnd);
    // The string still holds the first result. That the next check finds the shorter list at the
    // very start shows that the call replaces the text and does not append to it.
    Dap->GetLaunchArguments(args);
    EXPECT_EQ(args.rfind("\"debugOptions\":[\"StopOnEntry\"],", 0), 0u) << args;
    EXPECT_FALSE(Dap->Options.Has(TDebuggerOption::ReportScriptEnd));

    // The first two numbers are taken, from either key: "4.2.10" gives 4 and 2, and the text after
    // 1.6.3 does no harm. "x.y" gives 0 and 0, so the 1 and 6 of the case before are not kept.
    struct Version {
        std::string Data;
        int Major, Minor;
    } versions[] = {{"{\"version\":\"4.2.10\"}", 4, 2},
                    {"{\"packageVersion\":\"1.6.3+git20221103.a2a3328\"}", 1, 6},
                    {"{\"version\":\"x.y\"}", 0, 0}};
    // Flipped before each use, so the event's source alternates: ptvsd, debugpy, ptvsd. Both names
    // must be understood.
    bool debugpyName = false;
    for (const Version& v : versions) {
        IPtr<IJsonObject> body;
        // debugpy 1.6 names it "debugpy"
        const std::string source = (debugpyName = !debugpyName) ? "ptvsd" : "debugpy";
        ASSERT_TRUE(JsonParseObject(
            "{\"category\":\"telemetry\",\"output\":\"" + source + "\",\"data\":" + v.Data + "}", body, false));
        EXPECT_TRUE(Dap->HandleOutputEvent(body.get(), "telemetry"));
        EXPECT_EQ(Dap->PtvsdMajor, v.Major) << v.Data;
        EXPECT_EQ(Dap->PtvsdMinor, v.Minor) << v.Data;
    }

    // The type name is compared without regard to case. Kind and HasChildren start with other
    // values, so the checks show that AdjustVariable reset them: an error put in place of a value
    // has nothing to expand.
    for (const char* type : {"NameError", "nameerror", "NAMEERROR"}) {
        TDebugPropertyInfo p;
        p.TypeName = type;
        p.Kind = 1;
        p.HasChildren = true;
        Dap->AdjustVariable(p);
        EXPECT_EQ(p.Kind, 0);
        EXPECT_FALSE(p.HasChildren);
    }
}

}  // namespace
}  // namespace orvik::test
