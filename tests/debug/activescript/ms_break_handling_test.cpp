// The stops of an Active Scripting session: which ones the user sees, how the host is resumed
// otherwise, stepping and pausing, and the events of the machine's applications and documents.
#include "ms_session_fixture.h"

namespace orvik::test {
namespace {

class MSBreakTest : public MSSessionFixture {
protected:
    // A plain script of four statements on lines 1-4 (0-based 0-3), every line code.
    void PlainScript() {
        Main = Script("main.js", "var a = 1;\nvar b = 2;\nvar c = 3;\nvar d = 4;\n");
        Doc = Document(Main, {0, 1, 2, 3});
        // A statement needs a code line of the same number in the document, so the four numbers
        // here match the set above.
        for (std::uint32_t line = 0; line < 4; ++line) Statement(Doc, line);
    }
    std::string Main;
    std::shared_ptr<TStandInDocument> Doc;
};

TEST_F(MSBreakTest, APlainScriptStartedAtItsFirstStatementPlantsThereAndContinuesToABreakpoint) {
    PlainScript();
    Breakpoints = {{Main, 3}};
    Begin(Main, TKind::Plain, true);
    ASSERT_TRUE(UntilPaused());
    EXPECT_EQ(D->Location->Line, 1);
    EXPECT_EQ(D->Location->FileName, Main);
    EXPECT_EQ(Count(dePaused), 1);
    EXPECT_TRUE(D->BreakpointsPlanted);
    EXPECT_EQ(Doc->Breakpoints[2], BREAKPOINT_ENABLED) << "planted at the first stop";
    // The first stop is shown to the user directly; no resume may have reached the host before it.
    EXPECT_TRUE(App->Resumes.empty());
    D->Continue(false);
    EXPECT_EQ(LastAction(), BREAKRESUMEACTION_CONTINUE) << "planted: continue reaches the host as continue";
    ASSERT_TRUE(UntilPaused());
    EXPECT_EQ(D->Location->Line, 3);
    EXPECT_EQ(Count(dePaused), 2);
}

TEST_F(MSBreakTest, APlainScriptWithoutBreakpointsRunsToItsEndAndTheCloseStopsTheSession) {
    PlainScript();
    Begin(Main, TKind::Plain);
    Pump(3000, [this] { return D->State.load() == TDebuggerState::Stopped; });
    EXPECT_TRUE(App->ScriptEnded());
    // Without a start at the first statement the opening stop stays hidden: it is answered with
    // one continue, and no paused event is sent.
    EXPECT_EQ(Actions(), (std::vector<BREAKRESUMEACTION>{BREAKRESUMEACTION_CONTINUE})) << "one continue";
    EXPECT_EQ(Count(dePaused), 0);
    EXPECT_EQ(Count(deStopped), 1);
    EXPECT_EQ(D->State.load(), TDebuggerState::Stopped);
    EXPECT_FALSE(D->Running.load());
}

TEST_F(MSBreakTest, TheCloseOfAConsoleSessionEndsTheHostProcess) {
    PlainScript();
    Begin(Main, TKind::Plain);
    D->Redirect = true;
    D->Launcher = NewSysCommand<TSleepLauncher>(D);
    // The process would sleep for 30 seconds, so an earlier end can only come from the session
    // closing it.
    ASSERT_TRUE(D->Launcher->Execute("/bin/sleep", "30", false, false, 0, false));
    ASSERT_TRUE(D->Launcher->IsRunning());
    Pump(3000, [this] { return !D->Launcher->IsRunning(); });
    EXPECT_FALSE(D->Launcher->IsRunning()) << "the host was ended";
    EXPECT_TRUE(D->Running.load()) << "the process end stops the session, not the notice";
    D->Redirect = false;
}

TEST_F(MSBreakTest, APageKeepsSteppingUntilItsLastScriptIsCompiledThenPlants) {
    Main = Script("page.html",
                  "<html><body>\n"           // 1
                  "<script>\n"               // 2
                  "var a = 1;\n"             // 3
                  "f();\n"                   // 4
                  "function f() { g(); }\n"  // 5
                  "</script>\n"              // 6
                  "<script>\n"               // 7
                  "var b = 2;\n"             // 8
                  "var c = 3;\n"             // 9
                  "</script>\n"              // 10
                  "</body></html>\n");
    Breakpoints = {{Main, 3}, {Main, 9}};
    Doc = Document(Main, {2, 3, 4}, UTF8ToWide(FileNameToURL(Main)));
    Statement(Doc, 2);
    Statement(Doc, 4, 2, [this] { App->CauseBreak(); });  // inside f: deeper than the top level
    Statement(Doc, 7, 1, [this] {
        // The engine compiles the second script.
        const int first = D->ScriptBlocks.back().FirstLine;
        for (std::uint32_t line = std::uint32_t(first - 1); line < 9; ++line) Doc->CodeLines.insert(line);
    });
    Statement(Doc, 8);
    Begin(Main, TKind::Page);
    // The hook above takes the last script block, so the blocks must have been read before the
    // script is pumped on.
    ASSERT_GE(D->ScriptBlocks.size(), 2u);
    ASSERT_TRUE(UntilPaused()) << "a breakpoint met while stepping is a normal stop";
    EXPECT_EQ(D->Location->Line, 3);
    EXPECT_FALSE(D->BreakpointsArmed);
    EXPECT_FALSE(D->BreakpointsPlanted);
    D->Continue(false);
    ASSERT_TRUE(UntilPaused());
    EXPECT_EQ(D->Location->Line, 9);
    EXPECT_EQ(Actions(), (std::vector<BREAKRESUMEACTION>{BREAKRESUMEACTION_STEP_OVER, BREAKRESUMEACTION_STEP_OUT,
                                                         BREAKRESUMEACTION_CONTINUE}))
        << "over at the top level, out of f, then planted and continued";
    EXPECT_TRUE(D->BreakpointsPlanted);
    EXPECT_EQ(Doc->Breakpoints[8], BREAKPOINT_ENABLED);
}

TEST_F(MSBreakTest, TwoStopsOnOneLineShowOnce) {
    Main = Script("main.js", "a(); b();\nc();\nd();\n");
    Doc = Document(Main, {0, 1, 2});
    Statement(Doc, 0);
    Statement(Doc, 1);
    Statement(Doc, 1);
    Statement(Doc, 2);
    Begin(Main, TKind::Plain, true);
    ASSERT_TRUE(UntilPaused());
    D->StepOver();
    ASSERT_TRUE(UntilPaused());
    EXPECT_EQ(D->Location->Line, 2);
    D->StepOver();
    ASSERT_TRUE(UntilPaused());
    EXPECT_EQ(D->Location->Line, 3) << "the second stop on line 2 sent the step again";
    EXPECT_EQ(Count(dePaused), 3);
    EXPECT_EQ(Actions(), (std::vector<BREAKRESUMEACTION>(3, BREAKRESUMEACTION_STEP_OVER)));
}

TEST_F(MSBreakTest, AStopInADocumentOfNoFileRepeatsTheLastStepKind) {
    Main = Script("main.wsf",
                  "<job>\n"
                  "<script language=\"JScript\">\n"
                  "var a = 1;\n"
                  "var b = 2;\n"
                  "</script>\n"
                  "</job>\n");
    Begin(Main, TKind::Wsf);
    auto thread = App->ScriptThread();
    auto foreign = std::make_shared<TStandInDocument>(Host.Log, u"eval('x')");
    // The thread's stack is replaced by one frame in a document that belongs to no project file,
    // so each stop below has a position but nothing to show.
    thread->Frames.clear();
    thread->AddFrame(std::make_shared<TStandInCodeContext>(foreign, 0, 0));
    // Before planting, the session picks its steps by itself to reach the last script; with this
    // set, the last step kind decides the action.
    D->BreakpointsPlanted = true;
    const struct {
        std::uint8_t Mode;
        BREAKRESUMEACTION Action;
    } cases[] = {{smStepInto, BREAKRESUMEACTION_STEP_INTO},
                 {smStepOver, BREAKRESUMEACTION_STEP_OVER},
                 {smStepOut, BREAKRESUMEACTION_STEP_OUT},
                 {smRun, BREAKRESUMEACTION_CONTINUE}};
    for (const auto& c : cases) {
        D->StepMode = c.Mode;
        // Emptied for each row, so that Actions() holds just the answer to this one stop.
        App->Resumes.clear();
        App->Break(thread, BREAKREASON_STEP);
        Pump(50);
        EXPECT_EQ(Actions(), (std::vector<BREAKRESUMEACTION>{c.Action})) << int(c.Mode);
        EXPECT_FALSE(D->Paused.load());
    }
}

TEST_F(MSBreakTest, UnwantedStopsInPlantedModeStepBackToTheStopDepthThenContinue) {
    Main = Script("main.js", "f();\nfunction f() {\n  g();\n}\nx();\n");
    Doc = Document(Main, {0, 2, 4});
    Statement(Doc, 0);
    Statement(Doc, 2, 2, [this] { App->CauseBreak(); });  // a stop nobody asked for, inside f
    Statement(Doc, 4);
    Begin(Main, TKind::Plain, true);
    ASSERT_TRUE(UntilPaused());
    D->StepOver();
    ASSERT_TRUE(UntilPaused());
    EXPECT_EQ(D->Location->Line, 5) << "the stop inside f was stepped over";
    EXPECT_EQ(Actions(), (std::vector<BREAKRESUMEACTION>{BREAKRESUMEACTION_STEP_OVER, BREAKRESUMEACTION_STEP_OVER}));
}

TEST_F(MSBreakTest, UnwantedStopsInPlantedModeAsATable) {
    // Deeper than the last shown stop after a step: step over; not deeper, another step kind, or
    // after more than 100 of them: continue.
    Main = Script("main.js", "f();\nfunction f() {\n  g();\n}\nx();\n");
    Doc = Document(Main, {0, 2, 4});
    Begin(Main, TKind::Plain);
    // The rows stand for stops in the middle of a session: the first-stop handling is over and the
    // breakpoints are in place.
    D->FirstStop = false;
    D->BreakpointsPlanted = true;
    auto thread = App->ScriptThread();
    const struct {
        std::uint8_t Mode;
        int Depth, Counter;
        BREAKRESUMEACTION Action;
    } cases[] = {{smStepOver, 2, 0, BREAKRESUMEACTION_STEP_OVER},
                 {smStepInto, 3, 5, BREAKRESUMEACTION_STEP_OVER},
                 {smStepOver, 2, 101, BREAKRESUMEACTION_CONTINUE},
                 {smRun, 2, 0, BREAKRESUMEACTION_CONTINUE},
                 {smStepOut, 3, 0, BREAKRESUMEACTION_CONTINUE}};
    for (const auto& c : cases) {
        D->StepMode = c.Mode;
        D->BreakRequested = false;
        D->StopDepth = 1;
        // Set again for each row, because handling a stop raises the counter by one. With 101
        // already counted the third row continues, although its depth of 2 is greater than the
        // stop depth of 1.
        D->AutoContinueCount = c.Counter;
        thread->Frames.clear();
        thread->AddFrame(std::make_shared<TStandInCodeContext>(Doc, 2, 0));
        // The frame with the source position goes in first and counts as one, so the loop adds
        // Depth - 1 bare frames.
        for (int i = 1; i < c.Depth; ++i) thread->AddFrame();
        App->Resumes.clear();
        App->Break(thread, BREAKREASON_STEP);
        Pump(50);
        EXPECT_EQ(Actions(), (std::vector<BREAKRESUMEACTION>{c.Action})) << int(c.Mode) << " " << c.Counter;
        // The counter goes up for a continue just as for a step over.
        EXPECT_EQ(D->AutoContinueCount, c.Counter + 1);
        EXPECT_FALSE(D->Paused.load());
    }
}

TEST_F(MSBreakTest, StopsWithoutSourceStepOverAndArmAPlainScriptAndMoreThanAHundredContinue) {
    Main = Script("main.js", "x();\n");
    Doc = Document(Main, {0});
    // These statements have no document. The first hundred stops are answered with a step over and
    // the 101st with a continue, after which the last statement runs without another stop: 101
    // resumes in all.
    for (int i = 0; i < 101; ++i) App->Script.push_back(TStandInStatement());
    Statement(Doc, 0);
    Begin(Main, TKind::Plain);
    D->BreakpointsArmed = false;
    // A recognisable time: when the stops without source arm the breakpoints, ArmTime has to take
    // this value from the clock.
    Clock = 777;
    Pump(5000, [this] { return App->ScriptEnded(); });
    ASSERT_EQ(App->Resumes.size(), 101u);
    EXPECT_EQ(Actions(), [] {
        std::vector<BREAKRESUMEACTION> expected(100, BREAKRESUMEACTION_STEP_OVER);
        expected.push_back(BREAKRESUMEACTION_CONTINUE);
        return expected;
    }());
    EXPECT_TRUE(D->BreakpointsArmed);
    EXPECT_EQ(D->ArmTime, 777);
    // The continue also sets the counter back, so a later run of such stops gets its full hundred
    // steps again.
    EXPECT_EQ(D->NoSourceSteps, 0);
}

TEST_F(MSBreakTest, ARuntimeErrorIsAnExceptionStopAndTheNextResumeSkipsTheStatement) {
    Main = Script("main.js", "var a = 1;\nundefinedThing();\nvar c = 3;\n");
    Doc = Document(Main, {0, 1, 2});
    Statement(Doc, 0);
    // Copies the statement just queued, so the failing one has the same document and depth; line
    // and error text are then changed in the copy.
    App->Script.push_back(App->Script.back());
    App->Script.back().Line = 1;
    App->Script.back().Error = u"'undefinedThing' is undefined";
    Statement(Doc, 2);
    Breakpoints = {{Main, 3}};
    Begin(Main, TKind::Plain, true);
    ASSERT_TRUE(UntilPaused());
    D->Continue(false);
    ASSERT_TRUE(UntilPaused());
    EXPECT_EQ(D->Location->Line, 2);
    EXPECT_GE(Count(dePausedOnException), 1);
    EXPECT_NE(std::find(Output.begin(), Output.end(), "'undefinedThing' is undefined"), Output.end());
    // Mode 5 is the one that ResumeBreak turns into skipping the failed statement, so resuming
    // does not run into the same error again.
    EXPECT_EQ(BreakState().ErrorResumeMode, 5);

    // Another stop while the error is on screen is shown as a plain stop.
    auto thread = App->ScriptThread();
    thread->Frames[0]->CodeContext = std::make_shared<TStandInCodeContext>(Doc, 2, 0);
    Events.clear();
    App->Break(thread, BREAKREASON_STEP);
    Pump(50);
    EXPECT_EQ(D->Location->Line, 3);
    EXPECT_EQ(Count(dePaused), 1);
    EXPECT_EQ(Count(dePausedOnException), 0);

    // Set by hand, whatever the plain stop above left, so that the check covers just how a step
    // turns the mode into the error action.
    BreakState().ErrorResumeMode = 5;
    D->StepOver();
    EXPECT_EQ(App->Resumes.back().second, ERRORRESUMEACTION_SkipErrorStatement);
}

TEST_F(MSBreakTest, StopsWhileTheSessionEndsAreResumedAndADeadApplicationIsLeftAlone) {
    Main = Script("main.js", "x();\n");
    Doc = Document(Main, {0});
    Begin(Main, TKind::Plain);
    auto thread = App->ScriptThread();
    // The frame has a real source position, so the resumes below come from the session's state and
    // not from a missing source.
    thread->AddFrame(std::make_shared<TStandInCodeContext>(Doc, 0, 0));
    const struct {
        const char* What;
        std::function<void()> Set, Unset;
    } cases[] = {
        {"stopping", [this] { D->State.store(TDebuggerState::Stopping); },
         [this] { D->State.store(TDebuggerState::Connected); }},
        {"refreshing", [this] { D->Refreshing = true; }, [this] { D->Refreshing = false; }},
        {"not running", [this] { D->Running.store(false); }, [this] { D->Running.store(true); }},
    };
    // Three states by three notices, nine rounds: in each the stopped host must be released
    // exactly once and nothing shown, or the script would stay blocked while the session ends.
    for (const auto& c : cases)
        for (int code : {5, 10, 29}) {
            c.Set();
            App->Resumes.clear();
            BreakState().BreakThread = thread;
            Post(code);
            // Undone before the ASSERT, which leaves the test when it fails and would otherwise
            // keep the session in the special state.
            c.Unset();
            ASSERT_EQ(App->Resumes.size(), 1u) << c.What << " " << code;
            EXPECT_EQ(App->Resumes[0].first, BREAKRESUMEACTION_CONTINUE);
            EXPECT_EQ(App->Resumes[0].second, ERRORRESUMEACTION_SkipErrorStatement);
            EXPECT_FALSE(D->Paused.load());
        }
    EXPECT_TRUE(D->Running.load());

    App->Alive = false;
    App->Resumes.clear();
    App->Break(thread, BREAKREASON_STEP);
    Pump(50);
    EXPECT_TRUE(App->Resumes.empty()) << "the host stays stopped";
    EXPECT_FALSE(D->Paused.load());
}

TEST_F(MSBreakTest, NoticesPauseAndResume) {
    Main = Script("main.js", "x();\n");
    Begin(Main, TKind::Plain);
    Pump(50);
    // 35 arms while running, not otherwise.
    D->BreakpointsArmed = false;
    // The same notice is posted twice with just Running changed in between, so the different
    // outcome can only come from that flag.
    D->Running.store(false);
    Post(35);
    EXPECT_FALSE(D->BreakpointsArmed);
    D->Running.store(true);
    Clock = 5555;
    Post(35);
    EXPECT_TRUE(D->BreakpointsArmed);
    EXPECT_EQ(D->ArmTime, 5555);

    // Pause breaks; a resume continues (and breaks again when asked) once planted, steps over before.
    Host.Log->Clear();
    // Pausing asks the host to break and does not wait for it; the log was emptied first, so the
    // count belongs to this call.
    D->DoPause();
    EXPECT_EQ(Host.Log->Count("App.CauseBreak"), 1);
    D->BreakpointsPlanted = true;
    App->Resumes.clear();
    Host.Log->Clear();
    D->DoResume(true);
    EXPECT_EQ(Actions(), (std::vector<BREAKRESUMEACTION>{BREAKRESUMEACTION_CONTINUE}));
    EXPECT_EQ(Host.Log->Count("App.CauseBreak"), 1);
    // Without planted breakpoints a plain continue could run past them, so the same resume call
    // has to step over instead.
    D->BreakpointsPlanted = false;
    D->DoResume(true);
    EXPECT_EQ(LastAction(), BREAKRESUMEACTION_STEP_OVER);

    // The error action of a resume follows the error resume mode; other modes resume nothing.
    const struct {
        std::int16_t Mode;
        int Resumes;
        ERRORRESUMEACTION Error;
    } cases[] = {{0, 1, ERRORRESUMEACTION_AbortCallAndReturnErrorToCaller},
                 {4, 1, ERRORRESUMEACTION_ReexecuteErrorStatement},
                 {5, 1, ERRORRESUMEACTION_SkipErrorStatement},
                 {3, 0, ERRORRESUMEACTION_SkipErrorStatement}};
    for (const auto& c : cases) {
        App->Resumes.clear();
        BreakState().ErrorResumeMode = c.Mode;
        // ResumeBreak clears the paused flag and the break location even for mode 3, where the
        // host gets no resume. That row's error action is a filler: it is compared only when a
        // resume is expected.
        D->Paused.store(true);
        D->ResumeBreak(BREAKRESUMEACTION_STEP_INTO);
        EXPECT_FALSE(D->Paused.load());
        EXPECT_EQ(BreakState().BreakLocation.Line, -1);
        ASSERT_EQ(int(App->Resumes.size()), c.Resumes) << c.Mode;
        if (c.Resumes) EXPECT_EQ(App->Resumes[0].second, c.Error) << c.Mode;
    }
    BreakState().ErrorResumeMode = 0;

    // 32 disconnects the program's object from the host.
    ASSERT_TRUE(App->HasDebugger());
    Post(32);
    EXPECT_FALSE(App->HasDebugger());
}

TEST_F(MSBreakTest, PageDocumentsAndApplicationsThatAppear) {
    Main = Script("page.html", "<html><body>\n<script src=\"lib.js\"></script>\n<script>\nx();\n</script>\n</body></html>\n");
    const std::string lib = Script("lib.js", "function lib() {}\n");
    // One breakpoint in the page and one in the external script, so that a document of either file
    // has something to plant when it appears.
    Breakpoints = {{Main, 4}, {lib, 1}};
    Begin(Main, TKind::Page);
    Pump(50);
    ASSERT_EQ(D->ScriptFileNames.size(), 1u);
    const std::u16string url = D->FileUrl;
    // A new document node below the root, announced to the sinks.
    auto add = [this](const std::u16string& name, std::set<std::uint32_t> code = {}) {
        auto doc = std::make_shared<TStandInDocument>(Host.Log, u"x();");
        // Name and code lines are filled in before AddChild, because its announcement makes the
        // session look at them while the events are pumped.
        doc->Names[DOCUMENTNAMETYPE_URL] = name;
        doc->CodeLines = std::move(code);
        App->Root->AddChild(u"node", doc, true);
        Pump(20);
        return doc;
    };
    auto breaks = [this] { return Host.Log->Count("App.CauseBreak"); };

    // The page's document within 1000 ms of arming: its first load.
    D->BreakpointsArmed = true;
    D->BreakpointsPlanted = true;
    D->ArmTime = std::int64_t(Clock);
    // Exactly 1000 ms after arming still counts as the first load. ArmTime then moves up to the
    // current time, so the next window is measured from here, and the 1001 ms further down are
    // just too late.
    Clock += 1000;
    Host.Log->Clear();
    add(url);
    EXPECT_EQ(D->ArmTime, std::int64_t(Clock));
    EXPECT_TRUE(D->BreakpointsPlanted);
    EXPECT_EQ(breaks(), 0);

    // Later (the URL in another case): a reload, back to stepping with the blocks read again.
    Clock += 1001;
    // Stale values on purpose: the reload has to set the last line back to 0 and read the blocks
    // of the page again.
    D->LastStopLine = 7;
    D->ScriptBlocks.clear();
    std::u16string upper = url;
    // Raises the ASCII letters by hand, 32 being the distance between the two cases. The page must
    // be recognised although its URL now differs in case.
    for (auto& ch : upper) ch = ch >= u'a' && ch <= u'z' ? char16_t(ch - 32) : ch;
    add(upper);
    EXPECT_EQ(breaks(), 1);
    EXPECT_FALSE(D->BreakpointsPlanted);
    EXPECT_FALSE(D->BreakpointsArmed);
    EXPECT_TRUE(D->FirstStop);
    EXPECT_EQ(D->LastStopLine, 0);
    EXPECT_FALSE(D->ScriptBlocks.empty());

    // Engine-made documents are passed over; an external script named in the list breaks while not
    // armed, and every such document gets its breakpoints.
    Host.Log->Clear();
    // It gets a code line like a real script, so the missing breakpoints are due to its name and
    // not to a lack of places to plant.
    auto engine = add(u"anonymous code (3)", {0});
    EXPECT_EQ(breaks(), 0);
    EXPECT_TRUE(engine->Breakpoints.empty());
    const std::u16string libUrl = UTF8ToWide(FileNameToURL(lib));
    auto libDoc = add(libUrl, {0});
    EXPECT_EQ(breaks(), 1);
    EXPECT_EQ(libDoc->Breakpoints[0], BREAKPOINT_ENABLED);
    D->BreakpointsArmed = true;
    libDoc = add(libUrl, {0});
    EXPECT_EQ(breaks(), 1) << "armed: no break";
    EXPECT_EQ(libDoc->Breakpoints[0], BREAKPOINT_ENABLED);

    // In script-file mode no document matters.
    BreakState().ScriptFileMode = true;
    D->BreakpointsArmed = false;
    // Puts the page's document well outside the first-load window. Outside script-file mode that
    // would be a reload with a break, so the unchanged count shows that the mode holds it back.
    Clock += 5000;
    libDoc = add(libUrl, {0});
    add(url);
    EXPECT_EQ(breaks(), 1);
    EXPECT_TRUE(libDoc->Breakpoints.empty());
    BreakState().ScriptFileMode = false;

    // While another back-end is the active one, nothing at all.
    SetActiveDebugger(Debugger);
    libDoc = add(libUrl, {0});
    add(url);
    Host.AddApplication(99, u"other host", true);
    // With no application set the session would adopt the new one if it were listening, so a null
    // afterwards shows that the notice was ignored.
    D->Application.reset();
    Pump(20);
    EXPECT_EQ(breaks(), 1);
    EXPECT_TRUE(libDoc->Breakpoints.empty());
    EXPECT_EQ(D->Application, nullptr);
    D->Application = App;
    SetActiveDebugger(D);

    // A new application while running is broken, and becomes the session's when it has none.
    Host.AddApplication(100, u"second", true);
    Pump(20);
    // The count goes on from the last Clear of the log: one break for the external script and one
    // for this application.
    EXPECT_EQ(breaks(), 2);
    EXPECT_EQ(D->Application, App);
    // Dropping the current application opens the place for the next one, whereas the second
    // application above was broken but not adopted.
    D->Application.reset();
    auto third = Host.AddApplication(101, u"third", true);
    Pump(20);
    EXPECT_EQ(breaks(), 3);
    EXPECT_EQ(D->Application, third);
    D->Application = App;
    // With Running off a new application is not broken, so the count stays at 3. The flag is set
    // again at the end, as the session was running before.
    D->Running.store(false);
    Host.AddApplication(102, u"fourth", true);
    Pump(20);
    EXPECT_EQ(breaks(), 3) << "not running";
    D->Running.store(true);
}

}  // namespace
}  // namespace orvik::test
