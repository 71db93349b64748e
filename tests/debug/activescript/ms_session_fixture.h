// An Active Scripting session as the framework's Run leaves it once attached, against the stand-in
// host: the back-end, the program's COM object on the back-end's window, a stand-in application
// whose script the test writes, the debugged files with their breakpoints and a settable clock.
#pragma once

#include <gtest/gtest.h>

#include "debug/activescript/ms_debugger.h"
#include "debug/activescript/script_ui.h"
#include "debug/comserver/com_server.h"
#include "debug/files/debug_files.h"
#include "foundation/text/strings.h"
#include "foundation/text/url_text.h"
#include "platform/com/com_runtime.h"
#include "platform/registry/registry.h"
#include "support/active_script_host.h"
#include "../framework/scripted_debugger.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace orvik::test {

class MSSessionFixture : public TFrameworkFixture {
protected:
    // Plain is a script file whose breakpoints are armed at once. For the other two kinds Begin
    // reads the script blocks first.
    enum class TKind { Plain, Wsf, Page };

    void SetUp() override {
        TFrameworkFixture::SetUp();
        Host.Start();
        ResetMSDebuggerHooks();
        // Time stands still until a test changes Clock, so code that measures time gives the same
        // result on every run.
        MSDebuggerHooks().Now = [this] { return Clock; };
        MSDebuggerHooks().EvaluateLimitMs = 2000;
        // The manager takes over the debugger. D is only a plain pointer to it and must not be
        // deleted here.
        D = static_cast<TMSDebugger*>(Manager().RegisterDebugger(std::make_unique<TMSDebugger>()));
        SetActiveDebugger(D);
        // Comes before the class is registered, so that the registration goes into files of the
        // temporary user folder.
        RegSetStoreFiles(User.Tmp.Path() + "/registry", User.Tmp.Path() + "/machine-registry");
        RegisterScriptUIClass();
        int code = 0;
        std::ostringstream err;
        // False is the result that lets the program go on.
        ASSERT_FALSE(InitComServer(code, err)) << err.str();
        BreakState() = TBreakState();
        std::shared_ptr<IComObject> ui;
        ASSERT_EQ(CoCreateInstance(CLASS_PelmoraScriptUI, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                   IID_IUnknown, ui),
                  S_OK);
        D->ScriptUI = ui;
        // Gives the COM object the window of the back-end, so that its notices arrive in the queue
        // that Pump works off.
        std::dynamic_pointer_cast<IScriptUIControl>(ui)->SetNotifyWindow(D->MessageWindow->Handle());
        App = Host.AddApplication(4242, u"Windows Script Host");
        Frames = std::make_shared<TStandInExpressionContext>(Host.Log);
        App->FrameContext = Frames;
    }
    void TearDown() override {
        if (D->Running) D->Stop(0);
        // Handles what stopping has left in the queue while D and its session still exist.
        Pump(50);
        D->ReleaseSession();
        TFrameworkFixture::TearDown();
        Host.Stop();
        ResetMSDebuggerHooks();
        FreeComServer();
        FinalizeBreakState();
        BreakState() = TBreakState();
        RegSetStoreFiles("", "");
    }

    // The session of Main as Run, BuildCommandLine and Connect leave it; the script starts.
    void Begin(const std::string& main, TKind kind, bool stepFirst = false) {
        D->MainFile = main;
        D->MainFileW = UTF8ToWide(main);
        D->FillDebugFiles();
        D->ResetSession();
        D->AutoContinueCount = 0;
        TBreakState& s = BreakState();
        s.IgnoreBreaks = false;
        s.ScriptFileMode = kind == TKind::Plain;
        s.BlockMode = kind == TKind::Wsf;
        D->PageHasScriptBlocks = kind == TKind::Page;
        D->FileUrl = UTF8ToWide(kind == TKind::Page ? FileNameToURL(main) : main);
        // Needs MainFile and PageHasScriptBlocks, both set above.
        if (kind != TKind::Plain) ReadScriptBlocks(*D);
        if (kind == TKind::Plain) D->BreakpointsArmed = true;
        for (auto& [file, line] : Breakpoints) AddBreakpoint(file, line);
        TDebugFileRec rec;
        D->GetDebugFileRec(0, rec);
        // Looks at the file with index 0 only and after the breakpoints were added, so one in
        // another file does not clear the flag.
        D->NoBreakpoints = rec.Lines.empty();
        D->BreakRequested = stepFirst;
        D->StepMode = stepFirst ? smStepOver : smRun;
        // The session counts as running and connected before the application gets its debugger, so
        // a callback made during the connection already finds that state.
        D->Running.store(true);
        D->State.store(TDebuggerState::Connected);
        D->Application = App;
        ASSERT_EQ(App->ConnectDebugger(std::dynamic_pointer_cast<IApplicationDebugger>(D->ScriptUI)), S_OK);
        App->CauseBreak();
        D->EventHandler->AdviseApplicationNodes();
    }
    void AddBreakpoint(const std::string& file, int line) {
        const int index = D->GetDebugFileIndex(file, true);
        auto rec = D->DebugFiles->FindByIndex(index);
        TDebugDocLineInfoRec entry;
        entry.FileIndex = index;
        entry.Line = line;
        entry.Active = true;
        rec->Lines.push_back(entry);
    }
    // A document of File below the application's root, with code on the given 0-based lines.
    std::shared_ptr<TStandInDocument> Document(const std::string& file, std::set<std::uint32_t> codeLines,
                                               const std::u16string& name = {}) {
        std::string text;
        {
            // A file that cannot be opened gives an empty text and no error.
            std::ifstream in(file);
            std::stringstream all;
            all << in.rdbuf();
            text = all.str();
        }
        auto node = Host.AddDocument(*App, name.empty() ? UTF8ToWide(file) : name, UTF8ToWide(text),
                                     std::move(codeLines));
        return node->Document;
    }
    // Only queues the statement. It has to be there before the script reaches the end of the
    // queue.
    void Statement(const std::shared_ptr<TStandInDocument>& doc, std::uint32_t line, int depth = 1,
                   std::function<void()> before = {}) {
        TStandInStatement s;
        s.Document = doc;
        s.Line = line;
        s.Depth = depth;
        s.Before = std::move(before);
        App->Script.push_back(s);
    }
    // Runs the queue until the session shows a stop (or the script ends).
    bool UntilPaused() {
        // The wait also ends when the script does, so Paused is asked once more: the result is
        // false for an ended script and for a wait that ran out.
        return Pump(3000, [this] { return D->Paused.load() || App->ScriptEnded(); }) && D->Paused.load();
    }
    // Gives the abort action as well when nothing was resumed yet. Actions() tells the two apart,
    // being empty then.
    BREAKRESUMEACTION LastAction() const { return App->Resumes.empty() ? BREAKRESUMEACTION_ABORT : App->Resumes.back().first; }
    std::vector<BREAKRESUMEACTION> Actions() const {
        std::vector<BREAKRESUMEACTION> out;
        for (auto& r : App->Resumes) out.push_back(r.first);
        return out;
    }
    int Count(int event) const { return static_cast<int>(std::count(Events.begin(), Events.end(), event)); }
    void Post(int code) {
        // Goes through the message queue like a real command, and the short pump lets it be
        // handled before the test goes on.
        PostMessageTo(D->MessageWindow->Handle(), MainCmdDebugEvent, TMsgParam(code));
        Pump(20);
    }

    TActiveScriptHost Host;
    TMSDebugger* D = nullptr;
    std::shared_ptr<TStandInApplication> App;
    std::shared_ptr<TStandInExpressionContext> Frames;
    // File and line of each breakpoint. Begin reads the list once, so later ones have to go
    // through AddBreakpoint.
    std::vector<std::pair<std::string, int>> Breakpoints;
    std::uint64_t Clock = 100000;
};

}  // namespace orvik::test
