// A client of the Debug Adapter Protocol: the framework's operations become adapter requests, and
// the adapter's responses and events become stops, call stacks, variables and output. Messages
// arrive on the transport's reader thread; whatever they do to the framework runs on the main
// thread, in arrival order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "debug/remote/remote_debugger.h"
#include "foundation/core/base.h"

namespace orvik {

class IJsonObject;
class TDebugStartUp;

// Kinds of the requests answered later.
inline constexpr int dapVariables = 1;
inline constexpr int dapEvaluate = 2;
inline constexpr int dapScopes = 3;

class TDebugAdapterDebugger : public TRemoteDebugger {
public:
    TDebugAdapterDebugger();
    ~TDebugAdapterDebugger() override;

    // 1 once the adapter sent "initialized".
    std::atomic<int32_t> Initialized{0};
    // Event name to its code.
    std::map<std::string, int> EventNames;
    // "qxdap_<n>", unique per instance.
    std::string AdapterId;

    // The "reason" of the last stop; cleared on Connect and on every resume.
    std::string GetStopReason();
    void SetStopReason(const std::string& reason);

    // The members of the "launch" arguments, without braces.
    virtual bool GetLaunchArguments(std::string& args) {
        args.clear();
        return false;
    }
    virtual bool GetAttachArguments(std::string& args) {
        args.clear();
        return false;
    }
    virtual void AdjustVariable(TDebugPropertyInfo& prop) {}
    // The adapter as the user knows it, for the status bar and the messages about its start.
    virtual std::string AdapterName() { return std::string(); }
    // An "output" event (reader thread); the base passes the text on to the Output window.
    virtual bool HandleOutputEvent(IJsonObject* body, const std::string& category);
    // A "stopped" event (main thread); true when the descendant handled the stop.
    virtual bool HandleStoppedEvent(IJsonObject* body, bool preserveFocusHint, int threadId) { return false; }

    // The assignment's requests; Assigned runs on the main thread once the last one is answered.
    // False (and no call) without a transport or a frame.
    bool AssignLater(const std::string& expr, const std::string& value, std::function<void()> assigned);
    static void BuildRequest(const std::string& command, const std::string& args, int seq, std::string& text);
    // Returns at once; OnReply runs on the main thread with the response (never for a response of
    // an earlier transport).
    using TReplyHandler = std::function<void(IPtr<IJsonObject> response)>;
    void SendRequestThen(const std::string& command, const std::string& args, TReplyHandler onReply);
    // Answered later through Request's callback, on the main thread.
    void SendRequestAsync(TDebugAsyncRequest& request, int kind, const std::string& command, const std::string& args);
    void SendCommand(const std::string& command, const std::string& args);
    void SendThreadCommand(const std::string& command);

    // On a start-up thread: connects (retrying while the adapter starts listening), "initialize",
    // "launch", and waits for "initialized"; Done comes on the main thread.
    void ConnectLater(std::function<void(bool connected)> done) override;
    // Ends a start-up under way, then the transport.
    bool Disconnect() override;
    // The breakpoints and "configurationDone".
    void AfterConnect() override;

    void DoStepInto() override;
    void DoStepOver() override;
    void DoStepOut() override;
    void DoPause() override;
    void DoResume(bool flag) override;
    void AfterResumed() override;
    bool DoSetBreakpoint(const std::string& fileName, int line, int column, bool enable) override;
    void DoRemoveBreakpoints(const std::string& fileName) override;
    bool SendFileBreakpoints(int fileIndex) override;
    bool DoEvaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request) override;
    // "setExpression" in the top frame when the adapter offers it, else "setVariable" on the scope
    // of the top frame that holds the name, else an assignment evaluated there.
    // Through "setExpression", else "setVariable" on the frame's scope that holds the name, else the
    // assignment evaluated; answered when the adapter answered the last request.
    void DoSetValueLater(const std::string& expr, const std::string& value, TDebugAsyncRequest* request) override;
    // The value is read back after the assignment's last request is answered.
    void SetValueAsync(const std::string& expr, const std::string& value, TValueSet done) override;
    bool DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool flag,
                        TDebugAsyncRequest* request) override;
    bool DoGetProperties(const std::string& ref, TDebugPropertyInfoArray& vars, bool flag,
                         TDebugAsyncRequest* request) override;
    bool AnswersLater() override { return true; }

    void HandleJsonMessage(IJsonObject& message, int kind) override;

    // Parsing of response bodies into property records.
    void FillEvaluation(IJsonObject& response, TDebugPropertyInfo& prop);
    void ParseVariables(IJsonObject& response, TDebugPropertyInfoArray& props);
    bool ParseScopes(IJsonObject& response, TDebugPropertyInfoArray& props, bool flag, TDebugAsyncRequest* request);

    // How long Connect keeps trying to reach the adapter, waits for the answer to "initialize"
    // and then for "initialized": a busy machine starts an adapter slowly (tests shorten them).
    int ConnectRetryMs = 30000;
    int InitializeTimeoutMs = 30000;
    int InitializedWaitMs = 30000;
    // What the adapter answered to "initialize" about setting values.
    std::atomic<bool> SupportsSetExpression{false};
    std::atomic<bool> SupportsSetVariable{false};

protected:
    void HandleEvent(IJsonObject& message);
    void HandleResponse(IJsonObject& message);
    void HandleStackTrace(IJsonObject& message);
    // The "setBreakpoints" answer: a breakpoint the adapter verified on another line than Sent
    // gives moves there (a line without code); the ids are kept for later "breakpoint" events.
    void ApplyVerifiedLines(int fileIndex, const std::vector<int>& sent, IJsonObject& response);
    void HandleBreakpointEvent(IJsonObject& body);
    // On the main thread: the stop of a "stopped" event.
    void StoppedOnMainThread(IPtr<IJsonObject> body, const std::string& reason, int threadId, bool hint);
    // The frame id of the top frame; false when there is no frame.
    bool TopFrameId(std::string& id);
    // Sends a request text with the next sequence number; the number.
    int SendNew(const std::string& command, const std::string& args);
    // Why the adapter could not be reached, named for the user.
    std::string StartFailure(const std::string& what, int limitMs);

    std::atomic<int> FThreadId{1};
    // main thread: the last output ended its line
    bool FOutputAtLineStart = true;

private:
    void ResetForConnect();
    std::string StartWaitText();
    bool StartUp(TDebugStartUp& s, int retryMs, int initializeMs, int initializedMs);
    void CancelStartUp();
    std::shared_ptr<TDebugStartUp> FStartUp;
    void FillReference(IJsonObject& obj, TDebugPropertyInfo& prop);
    std::string BreakpointsArgs(const std::string& fileName, const std::string& list);

    std::mutex FStateLock;  // StopReason
    std::string FStopReason;
    std::recursive_mutex FSendLock;  // one number, one frame, in order
    // The highest sequence number sent on the current transport (read on the reader thread).
    std::atomic<int64_t> FLastSeqSent{0};
    // The completions of SendRequestThen by sequence number (reader thread and main thread).
    std::mutex FReplyLock;
    std::map<int64_t, TReplyHandler> FReplyHandlers;
};

}  // namespace orvik
