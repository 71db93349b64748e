// The Active Scripting back-end: scripts of the Windows Script Host (".js", ".vbs", ".wsf" under
// cscript or wscript), HTML Applications (".hta") and pages in Internet Explorer or Edge. It starts
// the host stopped, finds the host's debuggable application, connects the program's own COM object
// to it and drives the host through that application. Those hosts exist only on Windows: here a
// command naming one says so and starts nothing; the tests play the host with a stand-in.
//
// Files: ms_debugger.cpp (commands, prerequisites, command lines, attach, end of a session),
// ms_script_blocks.cpp (script blocks, path manager), ms_documents.cpp (debug documents and
// breakpoints), ms_break_handling.cpp (stops, stepping, the event sink's events) and
// ms_evaluation.cpp (evaluation and the property tree).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "debug/activescript/ms_script_blocks.h"
#include "debug/activescript/script_ui.h"
#include "debug/framework/message_window.h"
#include "debug/html/html_debugger.h"
#include "platform/activedebug/active_debug.h"

namespace orvik {

class TMSDebugger;
struct TMSEvaluations;

// The back-end's hidden window: the COM object's break notices (WParam 3000) reach HandleMessage.
using TMSDbgForm = TDebuggerMessageWindow;

// What the tests change; the defaults are the real answers.
struct TMSDebuggerHooks {
    double WindowsVersion = 0;             // never the kernel's number: 0 here (no Edge)
    int RegisterPauseMs = 1000;            // after regsvr32
    int ProviderPauseMs = 2000;            // after the provider could be created again
    int RegSvrLimitMs = 60000;             // the wait for regsvr32
    int ConnectLimitMs = 5000;             // the attach to the host's application
    int EdgeConnectLimitMs = 15000;        // the look-up of Edge's page application
    int ReloadKeyPauseMs = 500;            // before F5 goes to an HTML Application's window
    std::string RegSvr32 = "regsvr32";     // found on PATH
    int EvaluateLimitMs = 3000;            // the wait for an evaluation's completion
    std::function<std::uint64_t()> Now;    // ms ticks; empty: GetTickCount64Safe
    // Told the host's process id when Connect starts (before it looks for the application).
    std::function<void(int pid)> HostLaunched;
};
TMSDebuggerHooks& MSDebuggerHooks();
void ResetMSDebuggerHooks();
// The hooks' clock.
std::uint64_t MSNow();

// The sink of the machine debug manager's and the debugged application's node events.
class TScriptEventHandler : public virtual IMachineDebugManagerEvents, public virtual IDebugApplicationNodeEvents {
public:
    // Subscribes to the machine debug manager's events when one can be created.
    explicit TScriptEventHandler(TMSDebugger* owner);
    ~TScriptEventHandler() override;
    // Ends every subscription (the manager's and the nodes').
    void BeforeDestruction();
    // Subscribes to Node's events; the cookie is kept until UnadviseNodes.
    void AdviseNode(const std::shared_ptr<IDebugApplicationNode>& node);
    // The owner's application's root node and every node below it, a node before its children.
    void AdviseApplicationNodes();
    // Ends the node subscriptions (the end of a session).
    void UnadviseNodes();

    HRESULT onAddApplication(std::shared_ptr<IRemoteDebugApplication> application, std::uint32_t cookie) override;
    HRESULT onRemoveApplication(std::shared_ptr<IRemoteDebugApplication> application, std::uint32_t cookie) override;
    HRESULT onAddChild(std::shared_ptr<IDebugApplicationNode> child) override;
    HRESULT onRemoveChild(std::shared_ptr<IDebugApplicationNode> child) override;
    HRESULT onDetach() override;
    HRESULT onAttach(std::shared_ptr<IDebugApplicationNode> parent) override;

    TMSDebugger* Owner;
    std::uint32_t MdmCookie = 0;
    std::vector<std::pair<std::shared_ptr<IDebugApplicationNode>, std::uint32_t>> NodeCookies;

private:
    bool FDestroyed = false;
};

class TMSDebugger : public THtmlDebugger {
public:
    TMSDebugger();
    ~TMSDebugger() override;
    std::unique_ptr<TCustomDebugger> NewInstance() const override;

    // ---- fields ----
    std::uint8_t HostKind = 0;  // command file type; the HTML family folded to 3
    std::unique_ptr<TMSDbgForm> MessageWindow;
    bool BreakpointsArmed = false;
    std::int64_t ArmTime = 0;  // ms tick
    TScriptletInfoRecWArray ScriptBlocks;
    int LastStopLine = 0;
    std::u16string LocationFile;
    std::u16string PreviousLocationFile;
    std::u16string DocumentName;
    int StopDepth = 1;
    int CurrentFileIndex = 0;
    int PreviousBlock = -1;
    int CurrentBlock = -1;
    std::u16string FileUrl;
    std::u16string MainFileW;  // the session's main file (the base class holds it as UTF-8)
    bool PageHasScriptBlocks = false;
    bool NoBreakpoints = false;
    std::shared_ptr<IComObject> ScriptUI;
    std::shared_ptr<IRemoteDebugApplication> Application;
    std::shared_ptr<TScriptEventHandler> EventHandler;
    std::shared_ptr<IMachineDebugManagerEvents> EventSink;
    bool BreakpointsPlanted = false;
    bool FirstStop = true;
    int NoSourceSteps = 0;
    std::set<std::u16string> ScriptFileNames;  // file names without folder

    // ---- overrides: commands, prerequisites, command line, attach (ms_debugger.cpp) ----
    void PrepareFileBreakpoints(int fileIndex, TDebugFileRec& rec) override;
    TSysCommandClass LauncherClass() override;
    bool CheckPrerequisites() override;
    bool BuildCommandLine() override;
    // The attach runs on a start-up thread; each of its steps on the main thread.
    void ConnectLater(std::function<void(bool connected)> done) override;
    bool Disconnect() override;
    void AfterStop() override;
    void AfterProcessEnd() override;
    void Reload() override;
    bool CanReload() override;
    void BeforeReload() override;
    int GetCommands(bool noDebug, TCommandInfoArray& commands, int32_t& nextId, pugi::xml_node node,
                    bool* modified) override;
    void SetState(TDebuggerState state) override;

    // The ".wsf" check of wscript.exe's version ("5.6" or later).
    bool CheckWSHVersion();
    // Releases the break state's document and thread, the application and the COM object, and
    // disconnects the object from its remote clients.
    void ReleaseSession();
    // The host's main thread (SIGCONT / SIGSTOP to its process group).
    bool ResumeHost();
    bool SuspendHost();
    bool SignalHost(int signal);
    // Connect's end once an application was found: connect the object, break, advise the nodes.
    bool AttachApplication(const std::shared_ptr<IRemoteDebugApplication>& application, bool causeBreak);

    // ---- the session reset (ms_debugger.cpp) ----
    void ResetBreakState();
    void ResetSession();

    // ---- stops and stepping (ms_break_handling.cpp) ----
    void HandleMessage(TDebugMessage& msg) override;
    void DoStepInto() override;
    void DoStepOver() override;
    void DoStepOut() override;
    void DoPause() override;
    void DoResume(bool flag) override;
    void ResumeBreak(BREAKRESUMEACTION action);
    void DisconnectScriptUI();
    bool ShouldStopHere();
    bool HasBreakpointAtStop();
    void StepTowardsBreakpoint();
    void ContinueAfterStop();
    void ReportStop(bool isException);
    void ReportExceptionStop();

    // ---- debug documents and breakpoints (ms_documents.cpp) ----
    void LoadFileBreakpoints(int fileIndex) override;
    bool DoSetBreakpoint(const std::string& fileName, int line, int column, bool enable) override;
    void DoRemoveBreakpoints(const std::string& fileName) override;
    int FindBlockForLine(const std::u16string& fileName, int line);
    bool FindDocument(const std::u16string& fileName, int blockIndex, std::shared_ptr<IDebugDocument>& document);
    bool ResolveDocumentFile(TDebugDocumentInfoRec& info, std::u16string& fileName, int& blockIndex);
    void PlantDocumentBreakpoints(const std::shared_ptr<IDebugDocument>& document, int mode);
    void PlantNodeBreakpoints(const std::shared_ptr<IDebugApplicationNode>& node, int mode);
    void PlantFileBreakpoints(const std::u16string& fileName, int mode);
    void PlantAllBreakpoints();
    void ResolveStopLocation(bool& changed, bool& inMainCode, bool& noFile);
    bool CheckReadyToPlant();

    // ---- evaluation (ms_evaluation.cpp): answered by callback on the main thread, never awaited ----
    // The expression once the engine's onComplete came; null when it could not start, ran out of
    // MSDebuggerHooks().EvaluateLimitMs (then it is aborted) or the session stopped, is stopping or
    // resumed meanwhile. One runs at a time; the others wait their turn in the order asked.
    using TExpressionDone = std::function<void(const std::shared_ptr<IDebugExpression>& expression)>;
    using TTextDone = std::function<void(const std::u16string& text)>;
    using TPropertyDone = std::function<void(const std::shared_ptr<IDebugProperty>& prop)>;
    void StartExpression(std::shared_ptr<IDebugExpressionContext> context, const std::u16string& expr,
                         std::uint32_t flags, TExpressionDone done);
    // Answers every evaluation under way or waiting without result.
    void AbortEvaluations();
    bool AnswersLater() override { return true; }
    void DoEvaluateGlobal(const std::string& expr, std::string& text) override;
    bool ExecuteScript(const std::string& script) override;
    void DoEvaluateText(const std::string& expr, TDebugAsyncRequest* request, std::string& text) override;
    void EvaluateHintAsync(const std::string& expr, THintText done) override;
    bool DoEvaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request) override;
    bool DoSetValue(const std::string& expr, const std::string& value) override;
    void DoSetValueLater(const std::string& expr, const std::string& value, TDebugAsyncRequest* request) override;
    bool DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool flag,
                        TDebugAsyncRequest* request) override;
    // The text of Expr in the application's first global context (else the first thread's top frame).
    void EvaluateGlobalExpr(const std::u16string& expr, std::uint32_t flags, TTextDone done);
    // The text of Expr in the stopped top frame ("" when not paused).
    void EvaluateInFrame(const std::u16string& expr, std::uint32_t flags, TTextDone done);
    void EvaluateToProperty(const std::u16string& expr, std::uint32_t flags, TPropertyDone done);
    void SetPropertyValue(const std::u16string& expr, const std::u16string& value, std::function<void(bool ok)> done);
    using TPropertyCallback = void (TMSDebugger::*)(const DebugPropertyInfo& info, void* data);
    int EnumPropertyMembers(const std::shared_ptr<IDebugProperty>& prop, TPropertyCallback callback, void* data,
                            const std::string& filter);
    bool HasPropertyMembers(const std::shared_ptr<IDebugProperty>& prop);
    void FillPropertyInfo(TDebugPropertyInfo& info, const DebugPropertyInfo& rec);
    void AddPropertyInfo(const DebugPropertyInfo& info, void* data);
    static bool IsObjectValue(const std::u16string& value);
    static bool IsHiddenMember(const std::u16string& name);

private:
    // The start-up thread: the host's start and the attach to its application.
    bool StartUp(TDebugStartUp& startUp);
    void CancelStartUp();
    int FCloseHandler = 0;
    std::shared_ptr<TDebugStartUp> FStartUp;
    std::shared_ptr<TMSEvaluations> FEvaluations;
};

// Creates the back-end once and appends it to the debugger manager (names "ms", "wsh", "ie"),
// makes its launcher the default and restores Internet Explorer's debugger switches when the
// settings are saved. The framework's initialisation calls it last.
void RegisterMSDebugger();
// The registered back-end (null before RegisterMSDebugger).
TMSDebugger* MSDebugger();

// The message of a host that exists only on Windows ("cscript.exe", "wscript.exe", "mshta.exe").
std::string MissingHostMessage(const std::string& hostExe);

}  // namespace orvik
