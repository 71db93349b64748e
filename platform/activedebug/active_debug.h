// The Active Scripting debugging interfaces: the machine debug manager, the program provider and
// the applications, threads, stack frames, documents, expressions and properties of script hosts.
// The system that serves them exists only on Windows; here they are served by whatever registers
// their classes in this process's class table (platform/com/com_runtime.h), which nothing does in
// the program itself. References are shared_ptr; asking for an interface is dynamic_pointer_cast.
// Names and texts are UTF-16, positions UTF-16 units, document lines 0-based.
#pragma once

#include "platform/com/com_objects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

// ---- class ids, interface ids ----
inline constexpr const char* CLSID_MachineDebugManager = "{0C0A3666-30C9-11D0-8F20-00805F2CD064}";
// The ids are character pointers, so == between two of them compares addresses. Compare them
// through std::string, the type in which the methods below take them.
inline constexpr const char* CLSID_ProgramProvider = "{170EC3FC-4E80-40AB-A85A-55900C7C70DE}";
inline constexpr const char* IID_IUnknown = "{00000000-0000-0000-C000-000000000046}";
inline constexpr const char* IID_IDebugProgramProvider2 = "{1959530A-8E53-4E09-AD11-1B7334811CAD}";
inline constexpr const char* IID_IDebugProviderProgramNode2 = "{AFDBA726-047A-4B83-B8C7-D812FE9CAA5C}";
inline constexpr const char* IID_IRemoteDebugApplication = "{51973C30-CB0C-11D0-B5C9-00A0244A0E7A}";
inline constexpr const char* IID_IMachineDebugManager = "{51973C2C-CB0C-11D0-B5C9-00A0244A0E7A}";
inline constexpr const char* IID_IMachineDebugManagerEvents = "{51973C2E-CB0C-11D0-B5C9-00A0244A0E7A}";
inline constexpr const char* IID_IDebugApplicationNodeEvents = "{51973C35-CB0C-11D0-B5C9-00A0244A0E7A}";
inline constexpr const char* IID_IDebugExpressionContext = "{51973C15-CB0C-11D0-B5C9-00A0244A0E7A}";
inline constexpr const char* IID_IDebugExpressionCallBack = "{51973C16-CB0C-11D0-B5C9-00A0244A0E7A}";
inline constexpr const char* IID_IDebugSessionProvider = "{51973C29-CB0C-11D0-B5C9-00A0244A0E7A}";
inline constexpr const char* IID_IApplicationDebugger = "{51973C2A-CB0C-11D0-B5C9-00A0244A0E7A}";
inline constexpr const char* IID_IApplicationDebuggerUI = "{51973C2B-CB0C-11D0-B5C9-00A0244A0E7A}";
// This one selects which members to list: it is meant as the filterIid of
// IDebugProperty::EnumMembers, not as an interface to ask an object for.
inline constexpr const char* IDebugPropertyEnumType_LocalsPlusArgs = "{51973C58-CB0C-11D0-B5C9-00A0244A0E7A}";
// The script debug engine: the one engine the program asks the provider about.
inline constexpr const char* GUID_ScriptDebugEngine = "{F200A7E7-DEA5-11D0-B854-00A0244A1DE2}";

// ---- constants ----
enum DOCUMENTNAMETYPE : std::uint32_t {
    DOCUMENTNAMETYPE_APPNODE = 0, DOCUMENTNAMETYPE_TITLE = 1, DOCUMENTNAMETYPE_FILE_TAIL = 2,
    DOCUMENTNAMETYPE_URL = 3, DOCUMENTNAMETYPE_UNIQUE_TITLE = 4
};
enum BREAKPOINT_STATE : std::uint32_t { BREAKPOINT_DELETED = 0, BREAKPOINT_DISABLED = 1, BREAKPOINT_ENABLED = 2 };
// Why a thread stopped, as told to IApplicationDebugger::onHandleBreakPoint. The answer goes back
// through ResumeFromBreakPoint as a BREAKRESUMEACTION.
enum BREAKREASON : std::uint32_t {
    BREAKREASON_STEP = 0, BREAKREASON_BREAKPOINT = 1, BREAKREASON_DEBUGGER_BLOCK = 2, BREAKREASON_HOST_INITIATED = 3,
    BREAKREASON_LANGUAGE_INITIATED = 4, BREAKREASON_DEBUGGER_HALT = 5, BREAKREASON_ERROR = 6, BREAKREASON_JIT = 7
};
enum BREAKRESUMEACTION : std::uint32_t {
    BREAKRESUMEACTION_ABORT = 0, BREAKRESUMEACTION_CONTINUE = 1, BREAKRESUMEACTION_STEP_INTO = 2,
    BREAKRESUMEACTION_STEP_OVER = 3, BREAKRESUMEACTION_STEP_OUT = 4, BREAKRESUMEACTION_IGNORE = 5
};
// Goes with a BREAKRESUMEACTION in ResumeFromBreakPoint and concerns the statement that failed, so
// it matters for a stop caused by an error.
enum ERRORRESUMEACTION : std::uint32_t {
    ERRORRESUMEACTION_ReexecuteErrorStatement = 0, ERRORRESUMEACTION_AbortCallAndReturnErrorToCaller = 1,
    ERRORRESUMEACTION_SkipErrorStatement = 2
};
// Evaluation flags.
inline constexpr std::uint32_t DEBUG_TEXT_ISEXPRESSION = 1;
// These are single bits to be joined with |: an expression evaluated without side effects is 1 | 4
// = 5.
inline constexpr std::uint32_t DEBUG_TEXT_RETURNVALUE = 2;
inline constexpr std::uint32_t DEBUG_TEXT_NOSIDEEFFECTS = 4;
// Fields of a property record.
inline constexpr std::uint32_t DBGPROP_INFO_NAME = 0x1;
// Single bits again, used both to ask for fields and to report them in m_dwValidFields. Name, type
// and value together are 0x7; all six make 0x3F.
inline constexpr std::uint32_t DBGPROP_INFO_TYPE = 0x2;
inline constexpr std::uint32_t DBGPROP_INFO_VALUE = 0x4;
inline constexpr std::uint32_t DBGPROP_INFO_FULLNAME = 0x20;
inline constexpr std::uint32_t DBGPROP_INFO_ATTRIBUTES = 0x8;
inline constexpr std::uint32_t DBGPROP_INFO_DEBUGPROP = 0x10;
// Program provider flags.
inline constexpr std::uint32_t PFLAG_REMOTE_PORT = 0x1;
// These flags combine as well: watching and asking for program nodes is 0x8 | 0x10 = 0x18.
inline constexpr std::uint32_t PFLAG_DEBUGGEE = 0x2;
inline constexpr std::uint32_t PFLAG_ATTACHED_TO_DEBUGGEE = 0x4;
inline constexpr std::uint32_t PFLAG_REASON_WATCH = 0x8;
inline constexpr std::uint32_t PFLAG_GET_PROGRAM_NODES = 0x10;
// The two process id types are plain values, not bits. The system type is 0, so it has to be
// tested with ==, not with &.
inline constexpr std::uint32_t AD_PROCESS_ID_SYSTEM = 0;
inline constexpr std::uint32_t AD_PROCESS_ID_GUID = 1;

// The interfaces refer to one another in circles, such as application to thread and back. A
// shared_ptr to a declared but incomplete class is enough for the signatures and records; a
// dynamic_pointer_cast needs the full definition.
class IRemoteDebugApplication;
class IRemoteDebugApplicationThread;
class IDebugApplicationNode;
class IDebugStackFrame;
class IDebugCodeContext;
class IDebugDocumentContext;
class IDebugDocument;
class IDebugDocumentText;
class IDebugExpression;
class IDebugExpressionContext;
class IDebugExpressionCallBack;
class IDebugProperty;
class IActiveScriptErrorDebug;
class IApplicationDebugger;

// ---- records ----
struct DebugStackFrameDescriptor {
    // Copying the descriptor, as TEnumDebugItems::Next does, adds a reference, so the frame object
    // outlives the enumerator for as long as the copy is kept.
    std::shared_ptr<IDebugStackFrame> pdsf;
    std::uint32_t dwMin = 0;
    std::uint32_t dwLim = 0;
    bool fFinal = false;
    std::shared_ptr<IComObject> punkFinal;
};

struct DebugPropertyInfo {
    // Tells which of the members below were filled, in DBGPROP_INFO_ bits. Check it before reading
    // them: with 0x5 the name and value count, and an empty m_bstrType means "not given" rather
    // than "no type".
    std::uint32_t m_dwValidFields = 0;
    std::u16string m_bstrName;
    std::u16string m_bstrType;
    std::u16string m_bstrValue;
    std::u16string m_bstrFullName;
    std::uint32_t m_dwAttrib = 0;
    // The way on to the property's own members through EnumMembers. It may be empty, so test it
    // before use.
    std::shared_ptr<IDebugProperty> m_pDebugProp;
};

// The texts are owned strings, so copying the record copies them and nothing has to be freed by
// hand, unlike the BSTR members of the Windows record of the same name.
struct EXCEPINFO {
    std::uint16_t wCode = 0;
    std::u16string bstrSource;
    std::u16string bstrDescription;
    std::u16string bstrHelpFile;
    std::uint32_t dwHelpContext = 0;
    HRESULT scode = 0;
};

// ProcessIdType chooses the member that counts: dwProcessId for AD_PROCESS_ID_SYSTEM,
// guidProcessId for AD_PROCESS_ID_GUID. A default record therefore means system process 0, so set
// the number before asking a provider.
struct AD_PROCESS_ID {
    std::uint32_t ProcessIdType = AD_PROCESS_ID_SYSTEM;
    std::uint32_t dwProcessId = 0;
    std::string guidProcessId;
};

struct PROVIDER_PROCESS_DATA {
    std::uint32_t Fields = 0;
    // The entries are typed as plain IComObject. A dynamic_pointer_cast to
    // IDebugProviderProgramNode2 gives access to UnmarshalDebuggeeInterface, and gives null for a
    // node that does not implement it.
    std::vector<std::shared_ptr<IComObject>> ProgramNodes;  // the program nodes of the process
    bool fIsDebuggerPresent = false;
};

// ---- enumerators: Next gives one item (S_OK) or S_FALSE at the end ----
template <class Item>
class IEnumDebugItems : public virtual IComObject {
public:
    // Loop while the result equals S_OK. S_FALSE is a success code in COM, so a loop that only
    // tests for failure would not stop at the end.
    virtual HRESULT Next(Item& item) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Skip(std::uint32_t count) = 0;
};
using IEnumRemoteDebugApplications = IEnumDebugItems<std::shared_ptr<IRemoteDebugApplication>>;
using IEnumRemoteDebugApplicationThreads = IEnumDebugItems<std::shared_ptr<IRemoteDebugApplicationThread>>;
using IEnumDebugApplicationNodes = IEnumDebugItems<std::shared_ptr<IDebugApplicationNode>>;
using IEnumDebugStackFrames = IEnumDebugItems<DebugStackFrameDescriptor>;
using IEnumDebugCodeContexts = IEnumDebugItems<std::shared_ptr<IDebugCodeContext>>;
using IEnumDebugExpressionContexts = IEnumDebugItems<std::shared_ptr<IDebugExpressionContext>>;

// A class of its own rather than an alias like the others, because it adds GetCount to the shared
// enumerator operations.
class IEnumDebugPropertyInfo : public IEnumDebugItems<DebugPropertyInfo> {
public:
    virtual HRESULT GetCount(std::uint32_t& count) = 0;
};

// An enumerator over a copy of a list: what the hosts hand out.
template <class Item, class Base = IEnumDebugItems<Item>>
class TEnumDebugItems : public Base {
public:
    // The list is taken by value and moved in, so later changes to the caller's vector do not show
    // here. Items that are shared_ptr still point to the shared objects.
    explicit TEnumDebugItems(std::vector<Item> items) : FItems(std::move(items)) {}
    HRESULT Next(Item& item) override {
        // The test is >= and not == because Skip can leave FIndex beyond the end. At the end item
        // keeps whatever the caller had in it.
        if (FIndex >= FItems.size()) return S_FALSE;
        // The item is copied, not moved out, so that Reset can hand out the same list again.
        item = FItems[FIndex++];
        return S_OK;
    }
    HRESULT Reset() override {
        FIndex = 0;
        return S_OK;
    }
    HRESULT Skip(std::uint32_t count) override {
        // The index is not held back at the size. With 5 items and FIndex 3, Skip(2) gives 5 and
        // S_OK although no item is left; Skip(3) gives 6 and S_FALSE. Next returns S_FALSE after
        // either.
        FIndex += count;
        return FIndex <= FItems.size() ? S_OK : S_FALSE;
    }

protected:
    std::vector<Item> FItems;
    std::size_t FIndex = 0;
};

// Passing IEnumDebugPropertyInfo as the base makes the object usable as that interface while Next,
// Reset and Skip still come from the template.
class TEnumDebugPropertyInfo : public TEnumDebugItems<DebugPropertyInfo, IEnumDebugPropertyInfo> {
public:
    using TEnumDebugItems::TEnumDebugItems;
    HRESULT GetCount(std::uint32_t& count) override {
        // The whole list is counted, whatever has been read: after two of 5 items it is still 5.
        count = static_cast<std::uint32_t>(FItems.size());
        return S_OK;
    }
};

// ---- the machine debug manager and the program provider ----
class IMachineDebugManager : public virtual IComObject {
public:
    // The cookie is the key for RemoveApplication, so whoever adds an application has to keep it.
    virtual HRESULT AddApplication(std::shared_ptr<IRemoteDebugApplication> application, std::uint32_t& cookie) = 0;
    virtual HRESULT RemoveApplication(std::uint32_t cookie) = 0;
    virtual HRESULT EnumApplications(std::shared_ptr<IEnumRemoteDebugApplications>& enumerator) = 0;
};

class IMachineDebugManagerEvents : public virtual IComObject {
public:
    // The cookie comes along with the application, so a listener can match a later
    // onRemoveApplication to this call by number.
    virtual HRESULT onAddApplication(std::shared_ptr<IRemoteDebugApplication> application, std::uint32_t cookie) = 0;
    virtual HRESULT onRemoveApplication(std::shared_ptr<IRemoteDebugApplication> application, std::uint32_t cookie) = 0;
};

class IDebugProgramProvider2 : public virtual IComObject {
public:
    // Port may be null; Filter lists the engine ids asked about.
    virtual HRESULT GetProviderProcessData(std::uint32_t flags, IComObject* port, const AD_PROCESS_ID& processId,
                                           const std::vector<std::string>& engineFilter,
                                           PROVIDER_PROCESS_DATA& data) = 0;
};

class IDebugProviderProgramNode2 : public virtual IComObject {
public:
    // The iid names the interface wanted, but the object arrives as IComObject and still has to be
    // cast to it.
    virtual HRESULT UnmarshalDebuggeeInterface(const std::string& iid, std::shared_ptr<IComObject>& object) = 0;
};

// ---- applications and threads ----
class IRemoteDebugApplication : public virtual IComObject {
public:
    // The counterpart of onHandleBreakPoint: it names the stopped thread and says how to go on.
    virtual HRESULT ResumeFromBreakPoint(std::shared_ptr<IRemoteDebugApplicationThread> thread,
                                         BREAKRESUMEACTION action, ERRORRESUMEACTION errorAction) = 0;
    virtual HRESULT CauseBreak() = 0;
    // If the application keeps this reference while the debugger holds the application, the two
    // keep each other alive; DisconnectDebugger is the call for ending the connection.
    virtual HRESULT ConnectDebugger(std::shared_ptr<IApplicationDebugger> debugger) = 0;
    virtual HRESULT DisconnectDebugger() = 0;
    virtual HRESULT GetDebugger(std::shared_ptr<IApplicationDebugger>& debugger) = 0;
    virtual HRESULT QueryAlive() = 0;
    virtual HRESULT EnumThreads(std::shared_ptr<IEnumRemoteDebugApplicationThreads>& enumerator) = 0;
    virtual HRESULT GetName(std::u16string& name) = 0;
    // The start of the document tree: go down from here with IDebugApplicationNode::EnumChildren.
    virtual HRESULT GetRootNode(std::shared_ptr<IDebugApplicationNode>& node) = 0;
    virtual HRESULT EnumGlobalExpressionContexts(std::shared_ptr<IEnumDebugExpressionContexts>& enumerator) = 0;
};

class IRemoteDebugApplicationThread : public virtual IComObject {
public:
    virtual HRESULT GetSystemThreadId(std::uint32_t& id) = 0;
    // Leads back to the application that lists this thread in EnumThreads. An implementation that
    // stores both directions as shared_ptr would make a cycle that never frees itself.
    virtual HRESULT GetApplication(std::shared_ptr<IRemoteDebugApplication>& application) = 0;
    virtual HRESULT EnumStackFrames(std::shared_ptr<IEnumDebugStackFrames>& enumerator) = 0;
    virtual HRESULT GetState(std::uint32_t& state) = 0;
};

// ---- stack frames, code and documents ----
class IDebugStackFrame : public virtual IComObject {
public:
    // The first step from a frame to its source line: GetCodeContext, GetDocumentContext,
    // GetDocument, a cast to IDebugDocumentText, then GetPositionOfContext and GetLineOfPosition.
    virtual HRESULT GetCodeContext(std::shared_ptr<IDebugCodeContext>& context) = 0;
    virtual HRESULT GetDescriptionString(bool longString, std::u16string& text) = 0;
    virtual HRESULT GetLanguageString(bool longString, std::u16string& text) = 0;
    virtual HRESULT GetThread(std::shared_ptr<IRemoteDebugApplicationThread>& thread) = 0;
    virtual HRESULT GetDebugProperty(std::shared_ptr<IDebugProperty>& property) = 0;
};

class IDebugCodeContext : public virtual IComObject {
public:
    virtual HRESULT GetDocumentContext(std::shared_ptr<IDebugDocumentContext>& context) = 0;
    // To reach this from a source line, go the other way: GetPositionOfLine, GetContextOfPosition,
    // EnumCodeContexts, then SetBreakPoint on a context found. BREAKPOINT_DELETED removes a
    // breakpoint through the same call.
    virtual HRESULT SetBreakPoint(BREAKPOINT_STATE state) = 0;
};

class IDebugDocumentContext : public virtual IComObject {
public:
    virtual HRESULT GetDocument(std::shared_ptr<IDebugDocument>& document) = 0;
    virtual HRESULT EnumCodeContexts(std::shared_ptr<IEnumDebugCodeContexts>& enumerator) = 0;
};

class IDebugDocumentInfo : public virtual IComObject {
public:
    virtual HRESULT GetName(DOCUMENTNAMETYPE type, std::u16string& name) = 0;
};

// Adds no operations, but is a type of its own to cast to and from. Text access needs a cast to
// IDebugDocumentText, which gives null for a document without it.
class IDebugDocument : public virtual IDebugDocumentInfo {};

class IDebugDocumentText : public virtual IDebugDocument {
public:
    virtual HRESULT GetSize(std::uint32_t& lines, std::uint32_t& chars) = 0;
    virtual HRESULT GetPositionOfLine(std::uint32_t line, std::uint32_t& position) = 0;
    virtual HRESULT GetLineOfPosition(std::uint32_t position, std::uint32_t& line, std::uint32_t& offset) = 0;
    // At most MaxChars characters from Position; the attributes are not asked for.
    virtual HRESULT GetText(std::uint32_t position, std::uint32_t maxChars, std::u16string& text) = 0;
    // Position and count describe a range, the same pair that GetContextOfPosition takes to go
    // back from text to a context.
    virtual HRESULT GetPositionOfContext(std::shared_ptr<IDebugDocumentContext> context, std::uint32_t& position,
                                         std::uint32_t& count) = 0;
    virtual HRESULT GetContextOfPosition(std::uint32_t position, std::uint32_t count,
                                         std::shared_ptr<IDebugDocumentContext>& context) = 0;
};

// Inherits GetName, so a provider can be shown in a list by name without asking for its document.
class IDebugDocumentProvider : public virtual IDebugDocumentInfo {
public:
    virtual HRESULT GetDocument(std::shared_ptr<IDebugDocument>& document) = 0;
};

// A node of an application's document tree; its node events are reached through
// IConnectionPointContainer (IID_IDebugApplicationNodeEvents).
class IDebugApplicationNode : public virtual IDebugDocumentProvider {
public:
    virtual HRESULT EnumChildren(std::shared_ptr<IEnumDebugApplicationNodes>& enumerator) = 0;
    virtual HRESULT GetParent(std::shared_ptr<IDebugApplicationNode>& parent) = 0;
};

// Implemented by the listener and called for one node, so following a whole tree takes a
// connection for each node, including those that onAddChild reports.
class IDebugApplicationNodeEvents : public virtual IComObject {
public:
    virtual HRESULT onAddChild(std::shared_ptr<IDebugApplicationNode> child) = 0;
    virtual HRESULT onRemoveChild(std::shared_ptr<IDebugApplicationNode> child) = 0;
    virtual HRESULT onDetach() = 0;
    virtual HRESULT onAttach(std::shared_ptr<IDebugApplicationNode> parent) = 0;
};

// ---- expressions and properties ----
class IDebugExpressionContext : public virtual IComObject {
public:
    // Parsing yields an expression that has not run yet; IDebugExpression::Start sets it going.
    // Flags takes DEBUG_TEXT_ bits, and radix is the number base, such as 10 or 16.
    virtual HRESULT ParseLanguageText(const std::u16string& text, std::uint32_t radix, const std::u16string& delimiter,
                                      std::uint32_t flags, std::shared_ptr<IDebugExpression>& expression) = 0;
};

class IDebugExpressionCallBack : public virtual IComObject {
public:
    // The call carries no argument, so a callback shared by several expressions could not tell
    // which one finished.
    virtual HRESULT onComplete() = 0;
};

class IDebugExpression : public virtual IComObject {
public:
    // Evaluation is asynchronous: results are to be read after onComplete or once QueryIsComplete
    // answers S_OK. S_FALSE there means still running, which a plain failure test would miss.
    virtual HRESULT Start(std::shared_ptr<IDebugExpressionCallBack> callback) = 0;
    virtual HRESULT Abort() = 0;
    virtual HRESULT QueryIsComplete() = 0;
    // Two codes come back: the return value tells whether the call worked, result whether the
    // evaluation did. Check both before using the text.
    virtual HRESULT GetResultAsString(HRESULT& result, std::u16string& text) = 0;
    virtual HRESULT GetResultAsDebugProperty(HRESULT& result, std::shared_ptr<IDebugProperty>& property) = 0;
};

class IDebugProperty : public virtual IComObject {
public:
    // Fields takes DBGPROP_INFO_ bits; what was really filled is in info.m_dwValidFields.
    virtual HRESULT GetPropertyInfo(std::uint32_t fields, std::uint32_t radix, DebugPropertyInfo& info) = 0;
    // The radix decides how digits are read: "10" is ten in radix 10 and sixteen in radix 16.
    virtual HRESULT SetValueAsString(const std::u16string& value, std::uint32_t radix) = 0;
    // Lists one level of members. Deeper levels come from calling it again on a member's
    // m_pDebugProp, so objects that refer to each other cause no endless listing unless the caller
    // recurses without a limit.
    virtual HRESULT EnumMembers(std::uint32_t fields, std::uint32_t radix, const std::string& filterIid,
                                std::shared_ptr<IEnumDebugPropertyInfo>& enumerator) = 0;
    virtual HRESULT GetParent(std::shared_ptr<IDebugProperty>& parent) = 0;
};

class IActiveScriptErrorDebug : public virtual IComObject {
public:
    virtual HRESULT GetExceptionInfo(EXCEPINFO& info) = 0;
    // The column is signed while context and line are not, so check for a negative value before
    // converting it to an unsigned position.
    virtual HRESULT GetSourcePosition(std::uint32_t& context, std::uint32_t& line, std::int32_t& column) = 0;
    virtual HRESULT GetSourceLineText(std::u16string& text) = 0;
    virtual HRESULT GetDocumentContext(std::shared_ptr<IDebugDocumentContext>& context) = 0;
    virtual HRESULT GetStackFrame(std::shared_ptr<IDebugStackFrame>& frame) = 0;
};

// ---- what a debugger offers the applications ----
class IApplicationDebugger : public virtual IComObject {
public:
    virtual HRESULT QueryAlive() = 0;
    // Outer is a plain pointer and passes no ownership, whereas the created object is returned as
    // a counted reference.
    virtual HRESULT CreateInstanceAtDebugger(const std::string& clsid, IComObject* outer, std::uint32_t context,
                                             const std::string& iid, std::shared_ptr<IComObject>& object) = 0;
    virtual HRESULT onDebugOutput(const std::u16string& text) = 0;
    // Error may be empty for a stop that is not an error, so test it before use. The thread waits
    // until ResumeFromBreakPoint is called for it.
    virtual HRESULT onHandleBreakPoint(std::shared_ptr<IRemoteDebugApplicationThread> thread, BREAKREASON reason,
                                       std::shared_ptr<IActiveScriptErrorDebug> error) = 0;
    virtual HRESULT onClose() = 0;
    // The iid tells which interface the object is meant to be used as; cast to that one.
    virtual HRESULT onDebuggerEvent(const std::string& iid, std::shared_ptr<IComObject> object) = 0;
};

class IDebugSessionProvider : public virtual IComObject {
public:
    virtual HRESULT StartDebugSession(std::shared_ptr<IRemoteDebugApplication> application) = 0;
};

// Not derived from IApplicationDebugger, so it is reached from a debugger by a cast, which gives
// null when the debugger has no such support.
class IApplicationDebuggerUI : public virtual IComObject {
public:
    virtual HRESULT BringDocumentToTop(std::shared_ptr<IDebugDocumentText> document) = 0;
    virtual HRESULT BringDocumentContextToTop(std::shared_ptr<IDebugDocumentContext> context) = 0;
};

}  // namespace orvik
