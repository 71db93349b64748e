// A scripted debugger back-end for the framework's tests: its launcher starts a real child (sleep)
// in a process group of its own; every protocol operation it is asked for is recorded, and the
// test decides what Connect, Disconnect, CheckPrerequisites and BuildCommandLine answer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "debug/files/debug_files.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/startup/framework_init.h"
#include "debug/framework/message_window.h"
#include "documents/frames/main_form_messages.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/lists/containers.h"
#include "codemodel/filetypes/file_types.h"
#include "foundation/threads/thread.h"
#include "support/user_env_fixture.h"

namespace orvik::test {

// Starts "/bin/sleep <Params>" (a child that waits) in its own group.
class TSleepLauncher : public TCustomSysCommand {
public:
    using TCustomSysCommand::TCustomSysCommand;
    // Params is the sleep time in seconds, 30 when empty. The child ends by itself after that
    // time, even if no test ends it.
    bool DoExecute() override {
        Exe = "/bin/sleep";
        return SpawnChild({Params.empty() ? std::string("30") : Params}, -1, -1);
    }
    // Stopping comes first: once it is set the answer is false, even if the child is still alive.
    // After that the job decides if there is one, and the bare process handle only without a job.
    bool IsRunning() override {
        if (Stopping.load()) return false;
        if (Job) return Job->IsActive();
        return ProcessHandle && ProcessHandle->IsRunning();
    }
    // True means that nothing is left to end: there was no process, it was terminated now, or
    // Terminate failed because it had already gone. The last check has to come after the attempt,
    // since the child may end by itself in between.
    bool DoTerminate(int exitCode) override {
        if (Job) return Job->Terminate(exitCode);
        return !ProcessHandle || ProcessHandle->Terminate(exitCode) || !ProcessHandle->IsRunning();
    }
};

// Stands in for a real back-end. Most overrides write their name to a log shared with the fixture,
// so a test can compare the order of calls, and the public fields decide what the framework gets
// as an answer.
class TScriptedDebugger : public TCustomDebugger {
public:
    // The log is not owned and has to outlive the debugger; null turns recording off.
    explicit TScriptedDebugger(std::vector<std::string>* log, const std::string& name = "scripted")
        : FLog(log) {
        Name = name;
    }
    // The new instance shares the log and the name, but its answers start from the defaults: a
    // ConnectOk set to false here is not carried over.
    std::unique_ptr<TCustomDebugger> NewInstance() const override {
        return std::make_unique<TScriptedDebugger>(FLog, Name);
    }
    TSysCommandClass LauncherClass() override { return &NewSysCommand<TSleepLauncher>; }
    // The comma operator records the call first and then returns the flag.
    bool CheckPrerequisites() override { return Note("CheckPrerequisites"), PrerequisitesOk; }
    // Exe and Params are filled in even when BuildOk is false. With the defaults they make the
    // line "/bin/sleep 30" that the session test expects in the output.
    bool BuildCommandLine() override {
        Note("BuildCommandLine");
        Exe = "/bin/sleep";
        Params = SleepFor;
        return BuildOk;
    }
    bool Connect() override {
        Note("Connect");
        // ConnectError is touched only when a test gives a reason; otherwise the framework's own
        // message with host and port is shown.
        if (!ConnectReason.empty()) ConnectError = ConnectReason;
        return ConnectOk;
    }
    void AfterConnect() override { Note("AfterConnect"); }
    bool Disconnect() override { return Note("Disconnect"), DisconnectOk; }
    void AfterProcessEnd() override { Note("AfterProcessEnd"); }
    void AfterStop() override { Note("AfterStop"); }
    void Reload() override { Note("Reload"); }
    bool CanReload() override { return true; }
    void DoStepInto() override { Note("DoStepInto"); }
    void DoStepOver() override { Note("DoStepOver"); }
    void DoStepOut() override { Note("DoStepOut"); }
    void DoPause() override { Note("DoPause"); }
    void DoResume(bool) override { Note("DoResume"); }
    void DoSetBreakpointsActive(bool active) override { Note(active ? "Activate" : "Deactivate"); }
    // Records file, line, column and state in one text, such as "DoSetBreakpoint a.js:3:1 on", and
    // always reports success.
    bool DoSetBreakpoint(const std::string& file, int line, int column, bool enable) override {
        Note("DoSetBreakpoint " + file + ":" + std::to_string(line) + ":" + std::to_string(column) +
             (enable ? " on" : " off"));
        return true;
    }
    // Without an Evaluator every expression fails and info stays as it was passed in.
    bool DoEvaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request) override {
        if (Evaluator) return Evaluator(expr, info, request);
        return false;
    }
    // The reference is ignored: any object has the same Properties, and an empty list counts as a
    // failure.
    bool DoGetProperties(const std::string& ref, TDebugPropertyInfoArray& vars, bool, TDebugAsyncRequest*) override {
        vars = Properties;
        return !vars.empty();
    }
    // Properties at once; with a request, LaterProperties after the call, through the main-thread queue.
    bool DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool, TDebugAsyncRequest* request) override {
        vars = Properties;
        if (request && !LaterProperties.empty()) {
            request->Pending = true;
            // Request and list are captured by value, because the lambda runs after this call has
            // returned, when the caller's request may be gone and the test may have changed
            // LaterProperties. The callback comes only when the main-thread queue is run, for
            // instance by Pump.
            TThread::ForceQueue(nullptr, [answer = *request, later = LaterProperties] { answer.Callback(answer.Tag, later); });
        }
        return !vars.empty();
    }
    void HandleMessage(TDebugMessage& msg) override {
        // Message 3000 is left out of the log, so tests need not expect it, but it still reaches
        // the base class like the others.
        if (msg.WParam != 3000) Note("message " + std::to_string(msg.WParam) + " " + std::to_string(msg.LParam.AsInt()));
        TCustomDebugger::HandleMessage(msg);
    }

    bool PrerequisitesOk = true, BuildOk = true, ConnectOk = true, DisconnectOk = true;
    std::string ConnectReason;
    std::string SleepFor = "30";
    std::function<bool(const std::string&, TDebugPropertyInfo&, TDebugAsyncRequest*)> Evaluator;
    TDebugPropertyInfoArray Properties, LaterProperties;

private:
    void Note(const std::string& what) {
        if (FLog) FLog->push_back(what);
    }
    std::vector<std::string>* FLog;
};

// The stand-in of the main window: its part of the debug events answers (through Answer) and
// records what it saw; runs the main-thread queue on demand.
class TFrameworkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        AppState.store(0);
        DebugHooks().WatchdogIntervalMs = 20;
        DebugHooks().PollIntervalMs = 20;
        // Questions are kept as "caption: text". Without a QuestionAnswer the reply is Cancel,
        // which leaves the session running.
        DebugHooks().AskDisconnect = [this](const std::string& text, const std::string& caption) {
            Questions.push_back(caption + ": " + text);
            return QuestionAnswer ? QuestionAnswer() : dbgMrCancel;
        };
        DebugHooks().CloseDisconnectQuestion = [this] { ++QuestionsClosed; };
        // Posted events are delivered at once, with the event's number in lParam; other messages
        // are swallowed with 0.
        SetMainFormMessageHandler([](uint32_t, intptr_t wParam, TMsgParam& lParam) -> intptr_t {
            if (wParam == 3001) DeliverPostedDebugEvent(int(lParam.AsInt()));
            return 0;
        });
        // the window's part of the debug events: first, its answer is the event's
        SubscribeDebugEvents(this, "window", [this](const TDebugEventData& data, int& result) {
            Events.push_back(data.Code);
            // Without an Answer the result is 0 and the run goes on; 1 for event 1 vetoes the
            // start.
            result = Answer ? Answer(data.Code) : 0;
        }, true);
        RegisterAppEvent(DebuggerStateEvent(), AppEventProc(this, "state", [this](void* d, bool&, int&) {
                             States.push_back(static_cast<TDebuggerStateData*>(d)->State);
                         }));
        Manager().SetOnAddLine([this](const std::string& line, TCustomDebugger*, bool) {
            Output.push_back(line);
            return 0;
        });
        // Has to come before Add, which takes Debugger as the owner when none is given.
        Debugger = Register("scripted");
        Add(false, 11, 1001, "Scripted debug");
        Add(true, 11, 2001, "Scripted run");
        SetActiveDebugger(Debugger);
    }
    // Sessions are stopped and the queue is run while the handlers are still in place. Then
    // everything that holds this fixture is taken off, since the manager and the hooks outlive a
    // single test. The last Pump runs what the clearing itself may have queued.
    void TearDown() override {
        for (TCustomDebugger* d : Manager().Debuggers())
            if (d->Running || d->Redirect) d->Stop(0);
        Pump();
        UnregisterAppEventObject(this);
        SetMainFormMessageHandler(nullptr);
        Manager().Clear();
        DebugHooks() = TDebugHooks();
        Pump();
        AppState.store(0);
    }
    static TDebuggerManager& Manager() { return DebuggerManager(); }
    // The manager takes over the object, and the pointer returned is for use only until
    // Manager().Clear() in TearDown. The cast is valid because the registered object is created
    // right here.
    TScriptedDebugger* Register(const std::string& name) {
        auto* d = static_cast<TScriptedDebugger*>(
            Manager().RegisterDebugger(std::make_unique<TScriptedDebugger>(&Calls, name)));
        Manager().AddDebuggerName(name, d);
        return d;
    }
    // Reads the list, appends and writes the whole list back, without checking for an id already
    // in use. The result is always null, so a test that needs the command has to read it from
    // GetCommands.
    TCommandInfo* Add(bool noDebug, uint8_t fileType, int32_t id, const std::string& caption,
                      TCustomDebugger* owner = nullptr) {
        TCommandInfoArray list = Manager().GetCommands(noDebug);
        TCommandInfo c;
        c.Id = id;
        c.FileType = fileType;
        c.Caption = caption;
        c.Exe = "/bin/sleep";
        c.Owner = owner ? owner : Debugger;
        c.Console = true;
        list.push_back(c);
        Manager().SetCommands(noDebug, list);
        return nullptr;
    }
    // Runs the main-thread queue until nothing is left (or Until holds), at most about Ms.
    bool Pump(int ms = 200, const std::function<bool()>& until = nullptr) {
        // With 200 this makes 41 passes, each waiting up to 5 ms; 0 still makes one. Time spent in
        // the queued work itself is not counted, so the limit is only approximate.
        for (int i = 0; i < ms / 5 + 1; ++i) {
            // Repeated until the queue is empty, because a queued call may queue the next one.
            while (CheckSynchronize(0)) {
            }
            if (until && until()) return true;
            CheckSynchronize(5);
        }
        while (CheckSynchronize(0)) {
        }
        // Asked once more after the last drain, so a condition met by the final calls still
        // counts. Without a condition the answer is true.
        return until ? until() : true;
    }
    std::string Script(const std::string& name, const std::string& text = "x();\n") {
        const std::string file = User.Tmp.Path() + "/src/" + name;
        TIsolatedUser::WriteFile(file, text);
        return file;
    }
    // Runs command 1001, which SetUp adds with Debugger as its owner; a debugger registered by a
    // test needs its own command and a direct Run.
    bool Debug(const std::string& file, bool stepFirst = false) {
        return Debugger->Run(file, stepFirst, false, "", 1001, false, "", true, true, "");
    }

    // Declared first and therefore destroyed last, after the other members of the fixture.
    TIsolatedUser User;
    TScriptedDebugger* Debugger = nullptr;
    // Each debugger made by Register holds the address of Calls, so the manager has to be cleared
    // before the fixture goes.
    std::vector<std::string> Calls, Output, Questions;
    std::vector<int> Events;
    std::vector<TDebuggerState> States;
    std::function<intptr_t(int)> Answer;
    std::function<int()> QuestionAnswer;
    int QuestionsClosed = 0;
};

}  // namespace orvik::test
