// A scripted stand-in for the Windows side of Active Scripting debugging: it registers class
// objects for the machine debug manager and the program provider in this process's class table and
// plays script applications bound to process ids, with their node trees, documents, threads,
// frames, properties and errors. Every call into it is recorded (Calls); one method name can be
// made to throw once (ThrowOnce). What the system would call into the program (breaks, node
// events, the manager's application events, evaluation completions) goes through the main-thread
// queue, as calls into the main thread's apartment do: tests run CheckSynchronize to deliver them.
#pragma once

#include "platform/activedebug/active_debug.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orvik::test {

class TStandInApplication;

// The shared record of calls and the one-shot failure.
class TStandInLog {
public:
    void Add(const std::string& call);
    std::vector<std::string> Calls() const;
    void Clear();
    bool Has(const std::string& call) const;
    int Count(const std::string& call) const;
    // The next call whose recorded text starts with Prefix throws std::runtime_error.
    void ThrowOnce(const std::string& prefix);
    // Records Call and throws when it was asked to.
    void Enter(const std::string& call);

private:
    mutable std::mutex FLock;
    std::vector<std::string> FCalls;
    std::string FThrowPrefix;
};

class TStandInDocument;

class TStandInDocumentContext : public virtual IDebugDocumentContext {
public:
    TStandInDocumentContext(std::shared_ptr<TStandInDocument> document, std::uint32_t position, std::uint32_t count)
        : Document(std::move(document)), Position(position), Count(count) {}
    HRESULT GetDocument(std::shared_ptr<IDebugDocument>& document) override;
    HRESULT EnumCodeContexts(std::shared_ptr<IEnumDebugCodeContexts>& enumerator) override;
    std::shared_ptr<TStandInDocument> Document;
    std::uint32_t Position;
    std::uint32_t Count;
};

class TStandInCodeContext : public virtual IDebugCodeContext {
public:
    TStandInCodeContext(std::shared_ptr<TStandInDocument> document, std::uint32_t line, std::uint32_t position)
        : Document(std::move(document)), Line(line), Position(position) {}
    HRESULT GetDocumentContext(std::shared_ptr<IDebugDocumentContext>& context) override;
    HRESULT SetBreakPoint(BREAKPOINT_STATE state) override;
    std::shared_ptr<TStandInDocument> Document;
    std::uint32_t Line;
    std::uint32_t Position;
    bool NoDocumentContext = false;
};

// A document: names per kind, UTF-16 text, lines that hold code, breakpoint states per line.
class TStandInDocument : public virtual IDebugDocumentText, public std::enable_shared_from_this<TStandInDocument> {
public:
    TStandInDocument(std::shared_ptr<TStandInLog> log, std::u16string text) : Log(std::move(log)), Text(std::move(text)) {}
    HRESULT GetName(DOCUMENTNAMETYPE type, std::u16string& name) override;
    HRESULT GetSize(std::uint32_t& lines, std::uint32_t& chars) override;
    HRESULT GetPositionOfLine(std::uint32_t line, std::uint32_t& position) override;
    HRESULT GetLineOfPosition(std::uint32_t position, std::uint32_t& line, std::uint32_t& offset) override;
    HRESULT GetText(std::uint32_t position, std::uint32_t maxChars, std::u16string& text) override;
    HRESULT GetPositionOfContext(std::shared_ptr<IDebugDocumentContext> context, std::uint32_t& position,
                                 std::uint32_t& count) override;
    HRESULT GetContextOfPosition(std::uint32_t position, std::uint32_t count,
                                 std::shared_ptr<IDebugDocumentContext>& context) override;
    // A document context at the start of a 0-based line plus Column.
    std::shared_ptr<TStandInDocumentContext> ContextAt(std::uint32_t line, std::uint32_t column = 0);
    std::uint32_t LineCount() const;

    std::shared_ptr<TStandInLog> Log;
    std::u16string Text;
    std::map<DOCUMENTNAMETYPE, std::u16string> Names;
    std::set<std::uint32_t> CodeLines;                      // 0-based lines with code
    std::map<std::uint32_t, BREAKPOINT_STATE> Breakpoints;  // per 0-based line
    // A size other than the text's, as some engines report (-1: the text's).
    std::int64_t ReportedSize = -1;
    bool TextFails = false;
};

// A node of an application's tree; its events reach the sinks through the main-thread queue.
class TStandInNode : public virtual IDebugApplicationNode, public virtual IConnectionPointContainer,
                     public virtual IConnectionPoint, public std::enable_shared_from_this<TStandInNode> {
public:
    explicit TStandInNode(std::shared_ptr<TStandInLog> log) : Log(std::move(log)) {}
    HRESULT GetName(DOCUMENTNAMETYPE type, std::u16string& name) override;
    HRESULT GetDocument(std::shared_ptr<IDebugDocument>& document) override;
    HRESULT EnumChildren(std::shared_ptr<IEnumDebugApplicationNodes>& enumerator) override;
    HRESULT GetParent(std::shared_ptr<IDebugApplicationNode>& parent) override;
    HRESULT FindConnectionPoint(const std::string& iid, IConnectionPoint*& point) override;
    HRESULT Advise(IComObject* sink, std::uint32_t& cookie) override;
    HRESULT Unadvise(std::uint32_t cookie) override;

    // A new child node (with a document when Document is given); Notify queues onAddChild.
    std::shared_ptr<TStandInNode> AddChild(const std::u16string& name, std::shared_ptr<TStandInDocument> document = {},
                                           bool notify = false);
    void RemoveChild(const std::shared_ptr<TStandInNode>& child, bool notify = true);
    int SinkCount() const { return static_cast<int>(Sinks.size()); }

    std::shared_ptr<TStandInLog> Log;
    std::map<DOCUMENTNAMETYPE, std::u16string> Names;
    std::shared_ptr<TStandInDocument> Document;
    std::vector<std::shared_ptr<TStandInNode>> Children;
    std::weak_ptr<TStandInNode> Parent;
    std::map<std::uint32_t, IComObject*> Sinks;
    std::uint32_t NextCookie = 0;
};

class TStandInProperty : public virtual IDebugProperty, public std::enable_shared_from_this<TStandInProperty> {
public:
    TStandInProperty(std::shared_ptr<TStandInLog> log, std::u16string name, std::u16string type, std::u16string value)
        : Log(std::move(log)), Name(std::move(name)), Type(std::move(type)), Value(std::move(value)) {}
    HRESULT GetPropertyInfo(std::uint32_t fields, std::uint32_t radix, DebugPropertyInfo& info) override;
    HRESULT SetValueAsString(const std::u16string& value, std::uint32_t radix) override;
    HRESULT EnumMembers(std::uint32_t fields, std::uint32_t radix, const std::string& filterIid,
                        std::shared_ptr<IEnumDebugPropertyInfo>& enumerator) override;
    HRESULT GetParent(std::shared_ptr<IDebugProperty>& parent) override;
    std::shared_ptr<TStandInProperty> AddMember(const std::u16string& name, const std::u16string& type,
                                                const std::u16string& value);

    std::shared_ptr<TStandInLog> Log;
    std::u16string Name, Type, Value;
    std::vector<std::shared_ptr<TStandInProperty>> Members;
    bool RejectValues = false;
    // What the last calls were asked with.
    std::uint32_t LastFields = 0;
    std::uint32_t LastRadix = 0;
    std::string LastFilter;
};

// An expression context: known texts give their property (its value is the result text); any
// other text fails with the engine's error text. A text in NeverComplete starts and never calls
// onComplete; one in CompleteAfterMs calls it that long after its start. Abort is recorded.
class TStandInExpressionContext : public virtual IDebugExpressionContext {
public:
    explicit TStandInExpressionContext(std::shared_ptr<TStandInLog> log) : Log(std::move(log)) {}
    HRESULT ParseLanguageText(const std::u16string& text, std::uint32_t radix, const std::u16string& delimiter,
                              std::uint32_t flags, std::shared_ptr<IDebugExpression>& expression) override;
    std::shared_ptr<TStandInLog> Log;
    // Expression text -> result text and property.
    std::map<std::u16string, std::shared_ptr<TStandInProperty>> Values;
    std::set<std::u16string> NeverComplete;
    std::map<std::u16string, int> CompleteAfterMs;
    // A text result other than the property's value text.
    std::map<std::u16string, std::u16string> Texts;
    // The radix and flags of the last parse.
    std::uint32_t LastRadix = 0;
    std::uint32_t LastFlags = 0;
};

class TStandInThread;

// A frame; it offers an expression context only through Expressions (none: ParseLanguageText
// fails as a frame without one would).
class TStandInFrame : public virtual IDebugStackFrame, public virtual IDebugExpressionContext {
public:
    explicit TStandInFrame(std::shared_ptr<TStandInLog> log) : Log(std::move(log)) {}
    HRESULT GetCodeContext(std::shared_ptr<IDebugCodeContext>& context) override;
    HRESULT GetDescriptionString(bool longString, std::u16string& text) override;
    HRESULT GetLanguageString(bool longString, std::u16string& text) override;
    HRESULT GetThread(std::shared_ptr<IRemoteDebugApplicationThread>& thread) override;
    HRESULT GetDebugProperty(std::shared_ptr<IDebugProperty>& property) override;
    HRESULT ParseLanguageText(const std::u16string& text, std::uint32_t radix, const std::u16string& delimiter,
                              std::uint32_t flags, std::shared_ptr<IDebugExpression>& expression) override;

    std::shared_ptr<TStandInLog> Log;
    std::shared_ptr<TStandInExpressionContext> Expressions;
    std::shared_ptr<IDebugCodeContext> CodeContext;  // none: a frame without code context
    std::shared_ptr<TStandInProperty> Locals;        // the frame's locals and arguments
    std::u16string Description;
    std::weak_ptr<TStandInThread> Thread;
};

class TStandInThread : public virtual IRemoteDebugApplicationThread, public std::enable_shared_from_this<TStandInThread> {
public:
    explicit TStandInThread(std::shared_ptr<TStandInLog> log) : Log(std::move(log)) {}
    HRESULT GetSystemThreadId(std::uint32_t& id) override;
    HRESULT GetApplication(std::shared_ptr<IRemoteDebugApplication>& application) override;
    HRESULT EnumStackFrames(std::shared_ptr<IEnumDebugStackFrames>& enumerator) override;
    HRESULT GetState(std::uint32_t& state) override;
    // A new innermost-last frame; Context null gives a frame without code context.
    std::shared_ptr<TStandInFrame> AddFrame(std::shared_ptr<IDebugCodeContext> context = {});

    std::shared_ptr<TStandInLog> Log;
    std::vector<std::shared_ptr<TStandInFrame>> Frames;  // innermost first
    std::weak_ptr<TStandInApplication> Application;
    std::uint32_t Id = 1;
};

class TStandInError : public virtual IActiveScriptErrorDebug {
public:
    TStandInError(std::shared_ptr<TStandInLog> log, std::u16string description, HRESULT code)
        : Log(std::move(log)) {
        Info.bstrDescription = std::move(description);
        Info.scode = code;
    }
    HRESULT GetExceptionInfo(EXCEPINFO& info) override;
    HRESULT GetSourcePosition(std::uint32_t& context, std::uint32_t& line, std::int32_t& column) override;
    HRESULT GetSourceLineText(std::u16string& text) override;
    HRESULT GetDocumentContext(std::shared_ptr<IDebugDocumentContext>& context) override;
    HRESULT GetStackFrame(std::shared_ptr<IDebugStackFrame>& frame) override;
    std::shared_ptr<TStandInLog> Log;
    EXCEPINFO Info;
    bool InfoFails = false;
};

// One statement of an application's script.
struct TStandInStatement {
    std::shared_ptr<TStandInDocument> Document;  // null: a statement whose frames have no source
    std::uint32_t Line = 0;                      // 0-based line of the document
    int Depth = 1;                               // stack frames while it runs
    std::u16string Error;                        // not empty: it fails with this description
    std::shared_ptr<TStandInProperty> Locals;    // the top frame's locals and arguments
    std::function<void()> Before;                // runs when the thread reaches it (the engine loads code...)
};

// An application bound to a process id (0: the list that holds it does not know it).
class TStandInApplication : public virtual IRemoteDebugApplication,
                            public std::enable_shared_from_this<TStandInApplication> {
public:
    TStandInApplication(std::shared_ptr<TStandInLog> log, std::uint32_t processId, const std::u16string& rootName);
    ~TStandInApplication() override;
    HRESULT ResumeFromBreakPoint(std::shared_ptr<IRemoteDebugApplicationThread> thread, BREAKRESUMEACTION action,
                                 ERRORRESUMEACTION errorAction) override;
    HRESULT CauseBreak() override;
    HRESULT ConnectDebugger(std::shared_ptr<IApplicationDebugger> debugger) override;
    HRESULT DisconnectDebugger() override;
    HRESULT GetDebugger(std::shared_ptr<IApplicationDebugger>& debugger) override;
    HRESULT QueryAlive() override;
    HRESULT EnumThreads(std::shared_ptr<IEnumRemoteDebugApplicationThreads>& enumerator) override;
    HRESULT GetName(std::u16string& name) override;
    HRESULT GetRootNode(std::shared_ptr<IDebugApplicationNode>& node) override;
    HRESULT EnumGlobalExpressionContexts(std::shared_ptr<IEnumDebugExpressionContexts>& enumerator) override;

    std::shared_ptr<TStandInThread> AddThread();
    // Queues onHandleBreakPoint of the connected debugger (the system's call into the program).
    void Break(std::shared_ptr<TStandInThread> thread, BREAKREASON reason,
               std::shared_ptr<IActiveScriptErrorDebug> error = {});
    // Queues onClose of the connected debugger.
    void Close();
    bool HasDebugger() const { return static_cast<bool>(Debugger); }

    // The script runner. Its thread runs the statements one main-thread queue turn each, from a
    // resume to the next stop: step into stops at the next statement, step over at the next one
    // no deeper, step out at the next one shallower, continue only at an enabled breakpoint; any
    // action stops at a failing statement, at an enabled breakpoint and after CauseBreak. A stop
    // calls onHandleBreakPoint with the stack of the statement's depth; after the last statement
    // onClose is called, then OnScriptEnd. Connecting a debugger starts the script (RunOnConnect).
    void StartScript();
    bool ScriptRunning() const { return FRunning; }
    bool ScriptStopped() const { return FStopped; }
    bool ScriptEnded() const { return FEnded; }
    // The statement of the current or last stop; -1 before the first.
    int Position() const { return FPosition; }
    std::shared_ptr<TStandInThread> ScriptThread();

    std::vector<TStandInStatement> Script;
    bool RunOnConnect = true;
    // The expression context of every frame the runner makes (null: none).
    std::shared_ptr<TStandInExpressionContext> FrameContext;
    std::function<void()> OnScriptEnd;
    // Every resume: the action and the error action.
    std::vector<std::pair<BREAKRESUMEACTION, ERRORRESUMEACTION>> Resumes;
    bool BreakAsked = false;

    std::shared_ptr<TStandInLog> Log;
    std::uint32_t ProcessId;
    std::shared_ptr<TStandInNode> Root;  // null: a rootless application
    std::vector<std::shared_ptr<TStandInThread>> Threads;
    std::shared_ptr<TStandInExpressionContext> GlobalContext;  // null: no global contexts offered
    std::shared_ptr<IApplicationDebugger> Debugger;
    bool Alive = true;

private:
    void Resume(BREAKRESUMEACTION action);
    void Advance();
    void StopAt(int index, BREAKREASON reason);
    std::uint32_t FHolder = 0;
    int FPosition = -1;
    int FBaseDepth = 1;
    BREAKRESUMEACTION FAction = BREAKRESUMEACTION_CONTINUE;
    bool FStarted = false;
    bool FRunning = false;
    bool FStopped = false;
    bool FEnded = false;
};

// The host: the two class objects and the machine's applications.
class TActiveScriptHost {
public:
    TActiveScriptHost();
    ~TActiveScriptHost();
    // Registers the class objects of the machine debug manager and the program provider (each
    // may be left out); Stop revokes them.
    void Start(bool machineDebugManager = true, bool programProvider = true);
    void Stop();

    // A new application of the machine (listed last); Notify queues onAddApplication to the
    // manager's subscribers.
    std::shared_ptr<TStandInApplication> AddApplication(std::uint32_t processId, const std::u16string& rootName,
                                                        bool notify = false);
    void RemoveApplication(const std::shared_ptr<TStandInApplication>& application, bool notify = false);
    // A document node below Parent (the application's root when null) with a document of that
    // URL and text; lines with code as given.
    std::shared_ptr<TStandInNode> AddDocument(TStandInApplication& application, const std::u16string& url,
                                              const std::u16string& text, std::set<std::uint32_t> codeLines = {},
                                              std::shared_ptr<TStandInNode> parent = {});
    int ManagerSinkCount() const;
    int ActivationCount() const;

    std::shared_ptr<TStandInLog> Log;
    std::vector<std::shared_ptr<TStandInApplication>> Applications;

    class TManager;
    class TProvider;
    class TFactory;

private:
    std::shared_ptr<TManager> FManager;
    std::shared_ptr<TProvider> FProvider;
    std::shared_ptr<TFactory> FManagerFactory;
    std::shared_ptr<TFactory> FProviderFactory;
    std::uint32_t FManagerCookie = 0;
    std::uint32_t FProviderCookie = 0;
};

}  // namespace orvik::test
