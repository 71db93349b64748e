// The Firefox back-end (Firefox 40 and later): the browser started with a debug profile and its
// debugger server on, the remote-debugging connection with its length-prefixed JSON packets, the
// tab and its thread, and, in ff_execution.cpp, stepping, breakpoints and values.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "debug/firefox/firefox_version.h"
#include "debug/model/debug_types.h"
#include "debug/remote/socket_debugger.h"
#include "foundation/core/base.h"
#include "foundation/system/process.h"

namespace orvik {

class IJsonObject;
class IJSONData;
class TDebugStartUp;

// Actor roles.
inline constexpr int ffRoot = 1;
inline constexpr int ffTab = 2;  // the tab, or its target
inline constexpr int ffThread = 3;
inline constexpr int ffConsole = 4;
inline constexpr int ffSource = 5;
inline constexpr int ffInspector = 6;
inline constexpr int ffFramerate = 7;
inline constexpr int ffReflow = 8;
inline constexpr int ffMemory = 9;
inline constexpr int ffTabDescriptor = 10;
inline constexpr int ffWatcher = 11;
inline constexpr int ffBreakpointList = 12;
inline constexpr int ffThreadConfiguration = 13;

// LinkFlags.
enum class TFFLinkFlag : uint8_t { PageLoaded, Attaching, NoInterruptNeeded };
using TFFLinkFlags = TEnumSet<TFFLinkFlag, uint8_t>;

// Waits of the connection and of the answers; tests change them.
struct TFirefoxTestHooks {
    int StartWaitMs = 20000;   // for a started browser's server
    int GreetingMs = 10000;
    int AttachAttempts = 50;
    int AttachRetryMs = 100;
    int EvaluateMs = 2000;     // an evaluation's answer
    int MembersMs = 5000;      // an object's members
};
TFirefoxTestHooks& FirefoxTestHooks();

class TFFDebugger40 : public TSocketDebugger {
public:
    TFFDebugger40();
    ~TFFDebugger40() override;

    // ---- fields ----
    std::string TabActor;
    std::string ThreadActor;
    // Actor id -> role; the first entry is the root's.
    std::vector<std::pair<std::string, int>> Actors;
    bool Attached = false;
    std::string PageUrl;
    int32_t InterruptCount = 0;
    bool Interrupted = false;
    bool InInterrupt = false;
    TFFLinkFlags LinkFlags;
    int32_t ConnectedCommandId = -1;
    int32_t FirefoxVersion = 40;
    // The debug profile folder of the session.
    std::string ProfileFolder;
    // Today's Firefox: the tab's descriptor hands out a watcher that reports targets and resources.
    bool WatcherMode = false;
    std::string TabDescriptor;
    // The browser this back-end started (kept across sessions, ended with the program).
    TJobHandle Browser;
    // What was written to the socket, one JSON text each (tests read the exact packets).
    std::vector<std::string> SentLog;
    // Requests whose answer did not come in time.
    int32_t RequestTimeouts = 0;

    // ---- framework operations ----
    TSysCommandClass LauncherClass() override;
    bool CheckPrerequisites() override;
    // The program's version is asked on a start-up thread when no "application.ini" tells it.
    void BeforeLaunchLater(std::function<void(bool ready)> ready) override;
    bool BuildCommandLine() override;
    // The browser's start, the greeting and the attach run on a start-up thread; Done comes on the
    // main thread.
    void ConnectLater(std::function<void(bool connected)> done) override;
    bool Disconnect() override;
    void Reload() override;
    bool CanReload() override { return true; }
    // The answer a running request waits for is taken here; every other packet is routed.
    void HandlePacketText(const std::string& text) override;
    void HandlePacket(IJsonObject& packet) override;

    void DoStepInto() override;
    void DoStepOver() override;
    void DoStepOut() override;
    void DoPause() override;
    void DoResume(bool flag) override;
    void AfterResumed() override;
    bool DoSetBreakpoint(const std::string& fileName, int line, int column, bool enable) override;
    bool SendBreakpointsOfFile(const std::string& fileName) override;
    void SendAllBreakpoints() override;
    std::string HintText(const TDebugPropertyInfo& info, const TDebugPropertyInfoArray& children) override;
    // Evaluations and members are answered by callback when their packets come; asked without
    // one they give nothing (nothing waits for the browser).
    bool AnswersLater() override { return true; }
    void OnPollTick(TObject* sender) override;
    bool DoEvaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request) override;
    bool DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool flag,
                        TDebugAsyncRequest* request) override;
    bool DoGetProperties(const std::string& ref, TDebugPropertyInfoArray& vars, bool flag,
                         TDebugAsyncRequest* request) override;

    // ---- packets ----
    // The JSON text of a packet (Args: members without braces).
    std::string PacketText(const std::string& to, const std::string& type, const std::string& args) const;
    bool Post(const std::string& to, const std::string& type, const std::string& args = std::string());
    // Main thread. A request answered later: OnAnswer gets the answer on the main thread, outside
    // any wait, or null when none came within TimeoutMs (seen at the poll ticks) or the session
    // ended. False (and no call) when it could not be sent.
    using TFFAnswer = std::function<void(IPtr<IJsonObject> reply)>;
    // ExpectMember: the answer carries that member (another request's plain answer from the same
    // actor is not taken for it).
    bool RequestLater(const std::string& to, const std::string& type, int timeoutMs, const std::string& expectType,
                      TFFAnswer onAnswer, const std::string& args = std::string(),
                      const std::string& expectMember = std::string());
    // Requests sent with RequestLater whose answer has not come (the late ones included).
    size_t RequestsLater() const { return FLater.size(); }
    // Main thread. Packets that must reach the browser in the order they were asked (breakpoints,
    // the interrupts around them, resumes and steps): a step starts when the one before it called
    // Done, which it calls once, at once or from an answer's callback. Steps queued inside a
    // breakpoint batch (WithInterrupt) are dropped with it when its interrupt is not answered.
    // Dropped: called instead of the step when it is dropped (its batch, the session's end).
    using TFFDone = std::function<void()>;
    using TFFStep = std::function<void(TFFDone done)>;
    void QueueStep(TFFStep step, TFFDone dropped = nullptr);
    // Steps not yet started, the running one not counted.
    size_t StepsQueued() const { return FSteps.size(); }
    bool RegisterActor(IJsonObject* obj, const std::string& member, std::string* id, int role);
    bool FindActorByRole(int role, std::string& id) const;
    int ActorRole(const std::string& id) const;
    void CutActors();
    // A packet type that is an event, never the answer of a request.
    static bool IsEventType(const std::string& type);

    // ---- launch ----
    // Starts the browser with Exe and Params; false when it cannot start.
    bool StartBrowser();
    bool BrowserRunning();
    // Start-up thread: the tab's actors and the thread's attach, each answer awaited here while the
    // main thread reads the connection a short step at a time.
    bool AttachToTab(TDebugStartUp& s);
    // Start-up thread only (never the main thread): asks and waits up to TimeoutMs for the answer;
    // false when none came.
    bool StartUpRequest(TDebugStartUp& s, const std::string& to, const std::string& type, IPtr<IJsonObject>& reply,
                        const std::string& args = std::string(), int timeoutMs = 5000);
    void Navigate();
    // Reads what comes within TimeoutMs into DataReceived; false when nothing came.
    bool ReadPending(uint32_t timeoutMs);

    // ---- tab and thread ----
    void HandleTabPacket(IJsonObject& packet);
    void HandleThreadPacket(IJsonObject& packet);
    // A new page replaced the old one ("frameUpdate" with "destroyAll").
    void PageReplaced();
    // The tab, or the whole connection, is gone: the session ends.
    void TabDetached();
    // TabDetached on the main thread after the current delivery.
    void EndForGoneTab();
    // A top-level target of the watcher: its actors become the session's.
    void TakeTarget(IJsonObject& target);

    // ---- execution (ff_execution.cpp) ----
    // Queued: the thread configuration's update when it changed, then the resume.
    void ResumeWithLimit(const std::string& limit);
    // Before 75 the thread must be paused while its breakpoints change: Body queues its steps
    // between an interrupt (none when paused already) and the resume after it. Batches do not nest.
    void WithInterrupt(const std::function<void()>& body);
    // Pauses the running thread for a breakpoint change; Done(paused) when it is known. False (and
    // no call) when an interrupt is under way already.
    bool InterruptForBreakpoints(std::function<void(bool paused)> done);
    void ResumeAfterInterrupt();
    void NewSource(IJsonObject& packet);
    void NewSourceForm(IJsonObject& source, const std::string& sourceMapUrl, bool hasMapUrl);
    bool FillGrip(const std::string& name, IJSONData* grip, TDebugPropertyInfo& prop);
    void FillBindings(IJsonObject* obj, TDebugPropertyInfoArray& props);
    // The members of a "prototypeAndProperties" answer, its prototype last as "__proto__".
    void ReadMembers(IJsonObject& reply, TDebugPropertyInfoArray& vars);
    // Environment: the frame's, fetched before the stop was shown (else the frame's own, if any).
    void FillFrame(IJsonObject& frame, IJsonObject* environment = nullptr);
    std::string BreakpointLocation(const std::string& url, int line, int column) const;
    void HandlePaused(IJsonObject& packet);
    // A stop whose script or variables must be asked for first is shown when they came; what
    // comes meanwhile is handled as it comes.
    void ShowStop(IJsonObject& packet);
    // The pause-on-exceptions setting of the watcher's thread configuration, when it changed;
    // Done when it was answered (at once when nothing was sent).
    void UpdateThreadConfiguration(bool force, TFFDone done = nullptr);
    // The breakpoint column Firefox accepts on Line at or after Column, given to Done.
    void BreakpointColumn(const std::string& fileName, int line, int column, std::function<void(int column)> done);

private:
    bool StartUp(TDebugStartUp& s, bool kept, const TFirefoxTestHooks& hooks);
    // The browser's server reached (the browser started when none listens) and its greeting read.
    bool StartUpGreeting(TDebugStartUp& s, const TFirefoxTestHooks& hooks);
    bool StartUpSettle(TDebugStartUp& s);
    void CancelStartUp();
    std::shared_ptr<TDebugStartUp> FStartUp;
    TFirefoxLaunchVersions FLaunchVersions;
    // A request waiting for its answer (several may wait, a packet handled meanwhile may add one).
    struct TWaiter {
        std::string To, ExpectType, ExpectMember;
        IPtr<IJsonObject> Reply;
        bool Found = false;
        // RequestLater's: the answer's receiver (empty once it was told that none came), its time
        TFFAnswer OnAnswer;
        // Given the answer that comes after OnAnswer was told that none came (else it is dropped).
        TFFAnswer OnLate;
        uint64_t Deadline = 0;
        bool Later = false;
    };
    // Late answers are still taken by their own waiter: a newer request to the same actor never
    // gets an older one's answer.
    void ExpireLater();
    void DropLater();
    // Gives Packet to the oldest waiter it answers.
    bool TakeAnswer(const IPtr<IJsonObject>& packet);
    void AddSent(const std::string& text);
    std::vector<TWaiter*> FWaiters;
    std::list<std::unique_ptr<TWaiter>> FLater;  // RequestLater's waiters, in FWaiters too
    // ---- steps ----
    struct TStep {
        TFFStep Run;
        int Batch = 0;
        TFFDone Dropped;
    };
    void RunSteps();
    // A session's end: queued steps go, running ones end without effect.
    void DropSteps();
    void DropBatch(int batch);
    // The resume the last step of a batch sends as part of itself.
    void SendResume(const std::string& limit, TFFDone done);
    std::deque<TStep> FSteps;
    bool FStepBusy = false;
    bool FInRunSteps = false;
    // Counts sessions' ends: answers of an older one change nothing.
    uint64_t FEpoch = 0;
    int FBatch = 0;
    int FBatchCount = 0;
    TFFDone* FStepResume = nullptr;
    // ---- a stop being prepared ----
    struct TFFStop;
    void ShowStopFound(const std::shared_ptr<TFFStop>& stop);
    void ShowStopNow(const std::shared_ptr<TFFStop>& stop);
    // "<file>:<line>" -> the column the browser last gave for a breakpoint there: a reload forgets
    // the sources, not where their breakpoints go.
    std::map<std::string, int> FKnownColumns;
    // Evaluations of the thread (before 67) whose answer has not come: the thread's packets
    // meanwhile belong to them.
    int FClientEvaluations = 0;
    void EndClientEvaluation();
    // Before 67: the thread evaluates (one at a time, in order with the steps) and answers with
    // its next "paused".
    void ClientEvaluate(const std::string& expr, const std::string& frameId,
                        std::function<void(const TDebugPropertyInfoArray&)> give);
    bool FAttachDone = false;
    int FPauseOnExceptionsSent = -1;
};

// Offers the browser's download page and names the Debian package in the Output window.
void OfferFirefoxDownload(const std::string& exe);

// Text as a JSON string, quotes included ("/" is not escaped).
std::string FFJsonString(const std::string& s);

// Creates the back-end and registers it at the end of the list.
void RegisterFirefoxDebugger();
TFFDebugger40* FirefoxDebugger();

}  // namespace orvik
