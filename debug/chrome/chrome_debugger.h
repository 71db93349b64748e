// The DevTools back-end: node (8 and later, ts-node), Chromium browsers, nw.js, PhantomJS and a
// debuggee already listening, all spoken to with JSON messages over a WebSocket. One object serves
// every such command; the command's id says which host runs.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "debug/files/debug_files.h"
#include "debug/framework/message_window.h"
#include "debug/html/html_debugger.h"
#include "foundation/text/json.h"

namespace orvik {

class TWebSocketClient;
class TNodeJsPathManager;

// Command ids with a meaning of their own; any other id opens a page in a Chromium-family browser.
inline constexpr int32_t ChromeIdNwJs = 100;
inline constexpr int32_t ChromeIdPhantomJs = 101;
inline constexpr int32_t ChromeIdEdge = 102;
inline constexpr int32_t ChromeIdListener = 103;
inline constexpr int32_t ChromeIdNode = 105;
inline constexpr int32_t ChromeIdTsNode = 106;

// Reply kinds.
inline constexpr int cmkPlain = 0;
inline constexpr int cmkSetBreakpoint = 1;
inline constexpr int cmkRemoveBreakpoint = 2;
inline constexpr int cmkEvaluate = 3;
inline constexpr int cmkEvaluateText = 4;
inline constexpr int cmkProperties = 5;
inline constexpr int cmkScriptSource = 6;

struct TChromeMsg;
// Runs on the main thread with the reply to a request sent by Send.
using TChromeReplyHandler = std::function<void(TChromeMsg& reply)>;

// One request in flight or one received message.
struct TChromeMsg {
    std::string Text;
    int32_t Id = 0;
    std::string Method;  // "Debugger." taken off
    IPtr<IJsonObject> Root, Params, Result, Error;
    bool HandleOnArrival = false;
    int Kind = cmkPlain;
    std::string Data;
    bool HasRequest = false;
    TDebugAsyncRequest Request;
    TChromeReplyHandler OnReply;  // the sender's completion, instead of the kind's own handling
};

struct TChromeStack {
    TDebugPropertyInfoArray Scopes;
};
using TChromeStackArray = std::vector<TChromeStack>;

class TChromeBreakPoint : public TBreakPoint {
public:
    void Clear() override;
    TChromeStackArray Stacks;  // one per frame, same index
};

// The back-end's message window: posts with WParam 1 carry a queued "paused" message's entry id.
class TChromeDbgForm : public TDebuggerMessageWindow {
public:
    using TDebuggerMessageWindow::TDebuggerMessageWindow;
};

class TChromeDebugger : public THtmlDebugger {
public:
    TChromeDebugger();
    ~TChromeDebugger() override;
    std::unique_ptr<TCustomDebugger> NewInstance() const override;

    // ---- fields ----
    std::string NwPath;
    std::string PhantomJsPath;
    bool ConnectedBefore = false;
    std::atomic<int32_t> SocketOpen{0};
    std::atomic<int32_t> LastRequestId{0};
    // DevTools script id -> debugged-file index.
    std::map<std::string, int> ScriptIds;
    bool StoppedInCoreSource = false;
    bool AnyTarget = false;
    // The port the debuggee chose (learned from its output, its profile or its socket); 0 until then.
    std::atomic<int32_t> LearnedPort{0};
    // The session's host and port came from a port flag in Params.
    bool PortFromParams = false;
    // The id of the command before it was taken as node's.
    int32_t OriginalId = 0;
    // The profile folder of a Chromium session (its "--user-data-dir").
    std::string ProfileFolder;
    // node's default execution context (ended: the script is over).
    int64_t DefaultContextId = 0;

    // ---- framework operations ----
    void HandleMessage(TDebugMessage& msg) override;
    void DoStepInto() override;
    void DoStepOver() override;
    void DoStepOut() override;
    void DoPause() override;
    void DoResume(bool flag) override;
    void DoSetBreakpointsActive(bool active) override;
    bool DoSetBreakpoint(const std::string& fileName, int line, int column, bool enable) override;
    void DoEvaluateGlobal(const std::string& expr, std::string& text) override;
    void DoEvaluateText(const std::string& expr, TDebugAsyncRequest* request, std::string& text) override;
    bool DoEvaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request) override;
    bool DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool flag,
                        TDebugAsyncRequest* request) override;
    bool DoGetProperties(const std::string& ref, TDebugPropertyInfoArray& vars, bool flag,
                         TDebugAsyncRequest* request) override;
    // Evaluations and listings answer only through a request's callback: without one nothing is sent.
    bool AnswersLater() override { return true; }
    void OnPollTick(TObject* sender) override;
    // Callers' requests whose answers are still to come.
    size_t AnswersPending();
    // The stops held while answers were pending, in order: once none is pending (or at once).
    void ReleaseHeldPauses(bool timedOut);
    TSysCommandClass LauncherClass() override;
    std::unique_ptr<TBreakPoint> BreakPointClass() override;
    void DoPaused(const std::string& fileOrUrl, int line, int column, bool isException) override;
    // node's files keep the name the path manager gave them: the folder as the user opened it.
    bool MapLocation(std::string& fileName, int& line, int column) override;
    // The function paused in was called by a frame of the user's files (not of node's core folder).
    bool CalledFromUserCode(const TNodeJsPathManager& paths);
    // Where an exception stop inside node's own sources belongs in the user's files: the nearest
    // frame of a user file, else the "file:line" an error of compiling one starts with.
    bool UserFileOfException(const TNodeJsPathManager& paths, std::string& fileName, int& line);
    bool CheckPrerequisites() override;
    bool BuildCommandLine() override;
    // The start-up (the port, the target list, the WebSocket, the first replies) runs on a start-up
    // thread; Done comes on the main thread.
    void ConnectLater(std::function<void(bool connected)> done) override;
    bool Disconnect() override;
    void AfterStop() override;
    void Reload() override;
    bool CanReload() override;
    bool ExecuteScript(const std::string& script) override;

    // ---- the protocol ----
    int32_t NextRequestId() { return ++LastRequestId; }
    // False only without a WebSocket. Id -1 takes the next id.
    bool SendCommand(const std::string& method, const std::string& params, int32_t id = -1, int kind = cmkPlain,
                     TDebugAsyncRequest* request = nullptr);
    // Returns at once; OnReply (when given) runs on the main thread when the reply comes, else the
    // reply is handled by its Kind (with Data) on arrival. False when nothing could be sent.
    bool Send(const std::string& method, const std::string& params, TChromeReplyHandler onReply, int kind = cmkPlain,
              const std::string& data = std::string());
    void AddRequest(int32_t id, int kind, const std::string& data, const TDebugAsyncRequest* request);
    void RemoveRequest(int32_t id);
    bool FindRequest(int32_t id, TChromeMsg& msg);
    void StoreReply(int32_t id, const TChromeMsg& msg);
    void ClearRequests();
    size_t RequestCount();
    // One received text message (main thread).
    void OnSocketMessage(const std::string& text);
    int DispatchEvent(TChromeMsg& msg);
    void HandleReply(TChromeMsg& msg);
    // The text the session last sent (tests read the exact messages).
    std::vector<std::string> SentLog;
    bool KeepSentLog = false;

    // ---- launch and discovery ----
    // The command's id as this back-end reads it ("nodejs_8" is node whatever its id).
    int32_t CmdId() const { return Command.Id; }
    bool IsNodeCommand() const { return CmdId() == ChromeIdNode || CmdId() == ChromeIdTsNode; }
    bool MatchTarget(const IPtr<IJsonObject>& element, const std::string& wanted);
    // A line of node's captured output.
    int OnConsoleLine(const std::string& line, TCustomDebugger* debugger, bool flag);
    void WatchNodeConsole();
    // Reads a port flag of Params into Host and Port; True when one was there.
    bool ReadPortFlag();
    // The port of a "DevTools listening on ws://" or "Debugger listening on ws://" line; 0 when none.
    static int AnnouncedPort(const std::string& line);
    // The WebSocket's resource path after the session port in Url; False when the port is not there.
    static bool ResourcePathAfterPort(const std::string& url, int port, std::string& path);

    // ---- breakpoints, values ----
    std::string GetFileUrl(const std::string& fileName);
    // The URL a breakpoint of the file is set by: the host's own name of the script once it
    // reported it, else the path manager's URL.
    std::string BreakpointUrl(const std::string& fileName);
    // Breakpoint requests never wait: the replies store the ids (and moved lines) when they come.
    bool SetBreakpointAt(const std::string& fileName, int line, int column);
    bool RemoveBreakpointAt(const std::string& url, int line, int column);
    bool PushFileBreakpoints(int fileIndex);
    bool PushBreakpointsOfFile(const std::string& fileName);
    void PushAllBreakpoints();
    // Sends the evaluation on the top frame; its answer comes through Request (none without one).
    bool EvaluateOnFrame(const std::string& expr, int kind, TDebugAsyncRequest* request);
    bool GetLocation(const IPtr<IJsonObject>& json, std::string& url, int& line, int& column);
    bool GetFrameLocation(const IPtr<IJsonObject>& frame, std::string& url, int& line, int& column);
    bool GetFirstLocation(const IPtr<IJsonArray>& locations, std::string& url, int& line, int& column);
    static void ReadRemoteObject(const IPtr<IJsonObject>& json, TDebugPropertyInfo& info, bool asObject);
    static bool ReadPropertyList(const IPtr<IJsonObject>& json, TDebugPropertyInfoArray& vars);
    // An evaluation that threw ("exceptionDetails" in the reply): Info holds the message as its value,
    // with nothing to expand. False for a result.
    static bool ReadEvaluationError(const IPtr<IJsonObject>& reply, TDebugPropertyInfo& info);
    static std::string EscapeQuotes(const std::string& s);

    TChromeDbgForm* Form() { return FForm.get(); }
    TWebSocketClient* Socket() { return FSocket.get(); }

    // Settings event 10: "nw" and "PhantomJs" of "Paths".
    void LoadProgramPaths(void* settings);

private:
    struct TLife;
    struct TStartPlan;
    struct TTargetChoice {
        std::string Url, Path;
    };
    static std::unique_ptr<TWebSocketClient> NewSocketClient(std::weak_ptr<TLife> life, uint64_t generation);
    // The start-up thread's steps; each False when the start-up cannot go on.
    bool StartUp(TDebugStartUp& s, const TStartPlan& plan);
    // The port the debuggee chose (0, with ConnectError, when none came).
    int StartUpLearnPort(TDebugStartUp& s, const TStartPlan& plan);
    bool StartUpList(TDebugStartUp& s, const std::string& url, int timeoutMs, std::string& reply);
    bool StartUpOpenTarget(TDebugStartUp& s, const TStartPlan& plan, const std::string& reply,
                           const std::string& wanted);
    // Reads a starting browser's target list again until the page is in it and attached (ConnectError
    // when the browser ends or the limit passes).
    bool StartUpPage(TDebugStartUp& s, const TStartPlan& plan, const std::string& url, const std::string& wanted);
    bool StartUpSocket(TDebugStartUp& s, const TStartPlan& plan, const std::string& host, int port,
                       const std::string& path);
    // Waits for Reply (set by a reply handler: 1 answered, -1 error); False at the limit or when the
    // socket closed.
    bool StartUpReply(TDebugStartUp& s, const std::shared_ptr<std::atomic<int>>& reply, int ms);
    bool StartUpGone(TDebugStartUp& s);
    // Main thread: the targets of a list that match, in order.
    std::vector<TTargetChoice> TargetChoices(const std::string& reply, const std::string& wanted);
    void CancelStartUp();
    void CloseSocket();
    void SocketClosed(uint64_t generation);
    bool ProgramPathPrerequisite(std::string& path, const std::string& program, const std::string& key);
    void HandlePaused(TChromeMsg& msg);
    // The debuggee's program as the user knows it ("chromium").
    std::string HostName() const;
    // Shown in the status bar while a debuggee starts; the watchdog is kept from offering to
    // disconnect it meanwhile.
    void ShowStartWait(const std::string& text);
    void StartWaitTick() { TickCount.fetch_add(1); }
    void HandleScriptParsed(TChromeMsg& msg);
    bool PrepareChromiumProfile();
    std::string TsNodeHost() const;

    std::unique_ptr<TChromeDbgForm> FForm;
    std::unique_ptr<TWebSocketClient> FSocket;
    std::shared_ptr<TLife> FLife;
    uint64_t FGeneration = 0;
    std::mutex FRequestLock;
    std::map<int32_t, TChromeMsg> FRequests;
    std::vector<int> FLoadedFiles;  // files whose breakpoints were read from the store this session
    // Frames between "Page.frameStartedLoading" and "Page.frameStoppedLoading": a navigation that
    // replaces one still loading reports a second start for the same load.
    std::set<std::string> FLoadingFrames;
    std::string FConsoleLine;       // a captured line still arriving in pieces
    std::string FExceptionText;     // the description of the last exception stop
    std::deque<int32_t> FHeldPauses;  // "paused" entries held for a caller's pending answer
    std::chrono::steady_clock::time_point FHeldSince;
    bool FWatching = false;
    std::shared_ptr<TDebugStartUp> FStartUp;
};

// Creates the back-end, registers it at the end of the list and its settings handler.
void RegisterChromeDebugger();
TChromeDebugger* ChromeDebugger();

}  // namespace orvik
