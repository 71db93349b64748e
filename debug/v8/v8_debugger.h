// The client of the V8 debugger protocol, the JSON protocol node before version 8 speaks on its
// debug port: requests with a sequence number, responses naming the request they answer, and
// events, each framed by a "Content-Length" header over plain TCP. An abstract base: the node
// back-end of these versions is built on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "debug/files/debug_files.h"
#include "debug/framework/custom_debugger.h"
#include "foundation/text/json.h"

namespace orvik {

// The location object of the back-end.
class TDebugStartUp;
class TqxInetSocket;

class TV8BreakPoint : public TBreakPoint {};

// One parsed message.
struct TV8Response {
    int32_t Seq = -1;
    uint8_t Kind = 0;  // 1 response, 2 event
    std::string Command;
    std::string Event;
    std::string Message;
    int32_t RequestSeq = 0;
    bool Running = false;
    bool Success = false;
};

// A request waiting for its response: its receiver and when it stops waiting for it.
struct TCmdListData {
    std::function<void(IPtr<IJSONData> response)> OnResponse;
    uint64_t Deadline = 0;
};

// Tests lower the waits.
struct TV8TestHooks {
    int GreetingMs = 10000;
    int ResponseMs = 5000;
};
TV8TestHooks& V8TestHooks();

// Text that is a plain decimal integer (a handle, ref, id or breakpoint number written into a request).
bool IsIntegerText(const std::string& text);

class TV8Debugger : public TCustomDebugger {
public:
    TV8Debugger();
    ~TV8Debugger() override;

    // ---- fields ----
    int32_t SequenceCounter = 1;
    std::string ReceiveBuffer;
    std::atomic<int32_t> ConnectedFlag{0};
    // Script name -> handle (0 while running).
    std::map<std::string, int64_t> Scripts;
    // The texts sent, kept when KeepSentLog is set (tests read them).
    std::vector<std::string> SentLog;
    bool KeepSentLog = false;

    // ---- framework operations ----
    void DoStepInto() override;
    void DoStepOver() override;
    void DoStepOut() override;
    void DoPause() override;
    void DoResume(bool flag) override;
    void AfterResumed() override;
    bool DoSetBreakpoint(const std::string& fileName, int line, int column, bool enable) override;
    bool DoEvaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request) override;
    bool DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool flag,
                        TDebugAsyncRequest* request) override;
    bool DoGetProperties(const std::string& ref, TDebugPropertyInfoArray& vars, bool flag,
                         TDebugAsyncRequest* request) override;
    std::unique_ptr<TBreakPoint> BreakPointClass() override;
    bool CheckPrerequisites() override;
    // Reaching the debuggee and its greeting run on a start-up thread; Done comes on the main thread.
    void ConnectLater(std::function<void(bool connected)> done) override;
    bool Disconnect() override;
    // Evaluations, scopes and members asked with a callback are answered when their response comes.
    bool AnswersLater() override { return true; }
    void OnPollTick(TObject* sender) override;

    // ---- the protocol ----
    // When Id and Name are given, Name's debugged-file record gets Id as its remote name.
    virtual void ScriptRegistered(const std::string& id, std::string& name);
    virtual void ScriptSourceReceived(const std::string& name, const std::string& source) {}
    // The reader's chunk (main thread): greeting, then framing.
    virtual void OnData(const char* buffer, int count);
    virtual void HandleResponse(const TV8Response& response, IJsonObject& json);
    // One message body.
    virtual void HandleMessageText(const std::string& text);

    // Writes a request and returns at once (its response is dropped unless SendRequestLater
    // awaits it). Arguments is the text inside the braces of "arguments" (empty: none).
    bool SendRequest(const std::string& command, const std::string& arguments);
    // Main thread. Writes a request; OnResponse gets its response on the main thread, outside any
    // wait, or null when none came within TimeoutMs (seen at the poll ticks) or the connection
    // ended. False (and no call) when it could not be written.
    bool SendRequestLater(const std::string& command, const std::string& arguments, int timeoutMs,
                          std::function<void(IPtr<IJSONData> response)> onResponse);
    bool Send(const std::string& command, const std::string& arguments);
    void SendContinue(const std::string& stepAction);
    // The script name whose handle is the integer HandleText.
    bool GetScriptName(const std::string& handleText, std::string& name);
    void RegisterScript(IJsonObject& script);
    static void ReadV8Value(IJsonObject& json, TDebugPropertyInfo& info);
    // The scope entries of a "scopes" response.
    static void ReadScopes(IJSONData* response, TDebugPropertyInfoArray& vars);
    // The members of Ref from a "lookup" response.
    static void ReadLookup(const std::string& ref, IJSONData* response, TDebugPropertyInfoArray& vars);
    // Requests waiting for a response (tests).
    size_t PendingCount();

private:
    struct TLink;
    struct TLife;
    void StoreResponse(int32_t seq, const IPtr<IJSONData>& value);
    // Tells the receivers of SendRequestLater that no response comes (all, or the late ones).
    void DropLater(bool lateOnly);
    void HandleBacktrace(IJsonObject* body);
    void FrameMessages();
    void ProtocolError(const std::string& message);
    void FreeLink();
    bool StartUp(TDebugStartUp& s, const std::string& host, int port, int greetingMs);
    // Main thread: the link over a connected socket, with its reader.
    void AdoptSocket(std::unique_ptr<TqxInetSocket> socket);
    void CancelStartUp();

    std::shared_ptr<TDebugStartUp> FStartUp;
    std::shared_ptr<TLife> FLife;
    std::unique_ptr<TLink> FLink;
    std::vector<std::unique_ptr<TLink>> FRetired;  // stopped from inside their own delivery
    std::mutex FPendingLock;
    std::map<int32_t, TCmdListData> FPending;
    bool FInGreeting = false;     // the greeting's header block is still arriving
    bool FFramingFailed = false;  // a header block without a usable length ended the session
    int FDelivering = 0;
    uint64_t FGeneration = 0;
};

}  // namespace orvik
