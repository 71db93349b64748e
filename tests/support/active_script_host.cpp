// The stand-in Active Scripting host of the tests.
#include "support/active_script_host.h"

#include "foundation/threads/thread.h"
#include "platform/com/com_runtime.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace orvik::test {

namespace {

// Makes script text fit for the log: each UTF-16 unit from 128 up becomes one '?', so a character
// stored as a surrogate pair gives two.
std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// What the system delivers into the main thread's apartment.
void Deliver(std::function<void()> call) { TThread::ForceQueue(nullptr, std::move(call)); }

}  // namespace

// ---- log ----
void TStandInLog::Add(const std::string& call) {
    // Unlike Enter, this records without a chance to throw, which suits the script runner's own
    // entries.
    std::lock_guard lock(FLock);
    FCalls.push_back(call);
}
// Returns a copy made under the lock, so a test can walk it while other calls are still being
// recorded.
std::vector<std::string> TStandInLog::Calls() const {
    std::lock_guard lock(FLock);
    return FCalls;
}
void TStandInLog::Clear() {
    std::lock_guard lock(FLock);
    FCalls.clear();
}
// Takes no lock here, because Count takes it.
bool TStandInLog::Has(const std::string& call) const { return Count(call) > 0; }
int TStandInLog::Count(const std::string& call) const {
    std::lock_guard lock(FLock);
    return static_cast<int>(std::count(FCalls.begin(), FCalls.end(), call));
}
// Arms one failure for the next Enter whose text begins with the prefix. A further call replaces a
// prefix still waiting, and an empty one disarms it.
void TStandInLog::ThrowOnce(const std::string& prefix) {
    std::lock_guard lock(FLock);
    FThrowPrefix = prefix;
}
// The call is recorded before it may throw, so a failed call shows in the log too. With the prefix
// "App.Query", "App.QueryAlive" throws once; the prefix is cleared first, and the next such call
// goes through.
void TStandInLog::Enter(const std::string& call) {
    std::lock_guard lock(FLock);
    FCalls.push_back(call);
    if (!FThrowPrefix.empty() && call.compare(0, FThrowPrefix.size(), FThrowPrefix) == 0) {
        FThrowPrefix.clear();
        throw std::runtime_error("stand-in failure in " + call);
    }
}

// ---- documents ----
HRESULT TStandInDocumentContext::GetDocument(std::shared_ptr<IDebugDocument>& document) {
    Document->Log->Enter("DocumentContext.GetDocument");
    document = Document;
    return S_OK;
}

// Turns the position into a line and yields one code context if that line is in CodeLines,
// otherwise E_FAIL and no enumerator. This is how a test marks lines that can't hold a breakpoint.
HRESULT TStandInDocumentContext::EnumCodeContexts(std::shared_ptr<IEnumDebugCodeContexts>& enumerator) {
    Document->Log->Enter("DocumentContext.EnumCodeContexts");
    enumerator.reset();
    std::uint32_t line = 0, offset = 0;
    // The result is not needed: for a position past the end the line comes out as the last one,
    // and CodeLines decides.
    Document->GetLineOfPosition(Position, line, offset);
    if (!Document->CodeLines.count(line)) return E_FAIL;
    std::vector<std::shared_ptr<IDebugCodeContext>> items{
        std::make_shared<TStandInCodeContext>(Document, line, Position)};
    enumerator = std::make_shared<TEnumDebugItems<std::shared_ptr<IDebugCodeContext>>>(std::move(items));
    return S_OK;
}

HRESULT TStandInCodeContext::GetDocumentContext(std::shared_ptr<IDebugDocumentContext>& context) {
    Document->Log->Enter("CodeContext.GetDocumentContext");
    context.reset();
    // Lets a test have a code context that can't be traced back to its document.
    if (NoDocumentContext) return E_FAIL;
    context = std::make_shared<TStandInDocumentContext>(Document, Position, 1);
    return S_OK;
}

// Keeps the state by line in the document, where Advance looks it up. An entry with a state other
// than BREAKPOINT_ENABLED stays in the map but doesn't stop the script.
HRESULT TStandInCodeContext::SetBreakPoint(BREAKPOINT_STATE state) {
    Document->Log->Enter("CodeContext.SetBreakPoint(" + std::to_string(Line) + "," + std::to_string(state) + ")");
    Document->Breakpoints[Line] = state;
    return S_OK;
}

HRESULT TStandInDocument::GetName(DOCUMENTNAMETYPE type, std::u16string& name) {
    Log->Enter("Document.GetName(" + std::to_string(type) + ")");
    auto it = Names.find(type);
    if (it == Names.end()) {
        name.clear();
        return E_FAIL;
    }
    name = it->second;
    return S_OK;
}

// Newlines plus one, except for empty text: "a\nb" has 2 lines, "a\n" also 2 because the empty
// last line counts, and "" has 0.
std::uint32_t TStandInDocument::LineCount() const {
    if (Text.empty()) return 0;
    return static_cast<std::uint32_t>(std::count(Text.begin(), Text.end(), u'\n')) + 1;
}

HRESULT TStandInDocument::GetSize(std::uint32_t& lines, std::uint32_t& chars) {
    Log->Enter("Document.GetSize");
    lines = LineCount();
    // A ReportedSize of 0 or more replaces the true length, so a document can claim a size that
    // its text doesn't have. The line count still comes from the text.
    chars = ReportedSize >= 0 ? static_cast<std::uint32_t>(ReportedSize) : static_cast<std::uint32_t>(Text.size());
    return S_OK;
}

HRESULT TStandInDocument::GetPositionOfLine(std::uint32_t line, std::uint32_t& position) {
    Log->Enter("Document.GetPositionOfLine(" + std::to_string(line) + ")");
    position = 0;
    std::uint32_t current = 0;
    for (std::size_t i = 0; i <= Text.size() && current < line; ++i) {
        if (i == Text.size()) return E_INVALIDARG;
        if (Text[i] == u'\n') {
            ++current;
            position = static_cast<std::uint32_t>(i + 1);
        }
    }
    return current == line ? S_OK : E_INVALIDARG;
}

HRESULT TStandInDocument::GetLineOfPosition(std::uint32_t position, std::uint32_t& line, std::uint32_t& offset) {
    line = 0;
    offset = 0;
    std::uint32_t start = 0;
    for (std::size_t i = 0; i < Text.size() && i < position; ++i)
        if (Text[i] == u'\n') {
            ++line;
            start = static_cast<std::uint32_t>(i + 1);
        }
    offset = position - start;
    return position <= Text.size() ? S_OK : E_INVALIDARG;
}

HRESULT TStandInDocument::GetText(std::uint32_t position, std::uint32_t maxChars, std::u16string& text) {
    Log->Enter("Document.GetText");
    text.clear();
    if (TextFails) return E_FAIL;
    // A position equal to the length is allowed and gives empty text. Beyond it substr would
    // throw, so this check has to come first; substr itself cuts maxChars to what is left.
    if (position > Text.size()) return E_INVALIDARG;
    text = Text.substr(position, maxChars);
    return S_OK;
}

HRESULT TStandInDocument::GetPositionOfContext(std::shared_ptr<IDebugDocumentContext> context, std::uint32_t& position,
                                               std::uint32_t& count) {
    Log->Enter("Document.GetPositionOfContext");
    // Position and length are read from the concrete type, so a context of another implementation
    // is refused and both outputs stay untouched.
    auto own = std::dynamic_pointer_cast<TStandInDocumentContext>(context);
    if (!own) return E_INVALIDARG;
    position = own->Position;
    count = own->Count;
    return S_OK;
}

// The range isn't checked against the text. The document must be held by a shared pointer, because
// the context shares ownership of it.
HRESULT TStandInDocument::GetContextOfPosition(std::uint32_t position, std::uint32_t count,
                                               std::shared_ptr<IDebugDocumentContext>& context) {
    Log->Enter("Document.GetContextOfPosition(" + std::to_string(position) + ")");
    context = std::make_shared<TStandInDocumentContext>(shared_from_this(), position, count);
    return S_OK;
}

std::shared_ptr<TStandInDocumentContext> TStandInDocument::ContextAt(std::uint32_t line, std::uint32_t column) {
    std::uint32_t position = 0;
    GetPositionOfLine(line, position);
    return std::make_shared<TStandInDocumentContext>(shared_from_this(), position + column, 1);
}

// ---- nodes ----
HRESULT TStandInNode::GetName(DOCUMENTNAMETYPE type, std::u16string& name) {
    Log->Enter("Node.GetName(" + std::to_string(type) + ")");
    auto it = Names.find(type);
    // The node's own names win over those of its document. AddChild sets just the title and the
    // node name, so a URL, for example, is answered from the document.
    if (it != Names.end()) {
        name = it->second;
        return S_OK;
    }
    if (Document) {
        auto d = Document->Names.find(type);
        if (d != Document->Names.end()) {
            name = d->second;
            return S_OK;
        }
    }
    name.clear();
    return E_FAIL;
}

HRESULT TStandInNode::GetDocument(std::shared_ptr<IDebugDocument>& document) {
    Log->Enter("Node.GetDocument");
    document = Document;
    return Document ? S_OK : E_FAIL;
}

HRESULT TStandInNode::EnumChildren(std::shared_ptr<IEnumDebugApplicationNodes>& enumerator) {
    Log->Enter("Node.EnumChildren");
    // The enumerator gets its own list, so children added or removed later don't disturb a walk in
    // progress.
    std::vector<std::shared_ptr<IDebugApplicationNode>> items(Children.begin(), Children.end());
    enumerator = std::make_shared<TEnumDebugItems<std::shared_ptr<IDebugApplicationNode>>>(std::move(items));
    return S_OK;
}

HRESULT TStandInNode::GetParent(std::shared_ptr<IDebugApplicationNode>& parent) {
    // The link upward is weak, since parents own their children and a strong one would keep both
    // alive for ever. A root, or a node whose parent is gone, returns E_FAIL.
    parent = Parent.lock();
    return parent ? S_OK : E_FAIL;
}

HRESULT TStandInNode::FindConnectionPoint(const std::string& iid, IConnectionPoint*& point) {
    point = nullptr;
    if (iid != IID_IDebugApplicationNodeEvents) return CONNECT_E_NOCONNECTION;
    // A plain pointer without ownership: the node has to outlive its use.
    point = this;
    return S_OK;
}

// The sink is kept as a plain pointer, so the client has to call Unadvise with its cookie before
// the sink goes away. An object without the events interface is refused before a cookie is handed
// out.
HRESULT TStandInNode::Advise(IComObject* sink, std::uint32_t& cookie) {
    Log->Enter("Node.Advise");
    if (!dynamic_cast<IDebugApplicationNodeEvents*>(sink)) return E_NOINTERFACE;
    cookie = ++NextCookie;
    Sinks[cookie] = sink;
    return S_OK;
}

HRESULT TStandInNode::Unadvise(std::uint32_t cookie) {
    Log->Enter("Node.Unadvise");
    return Sinks.erase(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
}

std::shared_ptr<TStandInNode> TStandInNode::AddChild(const std::u16string& name,
                                                     std::shared_ptr<TStandInDocument> document, bool notify) {
    auto child = std::make_shared<TStandInNode>(Log);
    child->Names[DOCUMENTNAMETYPE_TITLE] = name;
    child->Names[DOCUMENTNAMETYPE_APPNODE] = name;
    child->Document = std::move(document);
    child->Parent = weak_from_this();
    Children.push_back(child);
    if (notify) {
        // The event runs later from the queue. The weak pointer lets it lapse if this node is gone
        // by then, while the child is held until it has been delivered.
        std::weak_ptr<TStandInNode> self = weak_from_this();
        Deliver([self, child] {
            auto node = self.lock();
            if (!node) return;
            // Walks a copy of the sinks, because a sink may call Advise or Unadvise from within
            // its event and change the map.
            for (auto [cookie, sink] : std::map<std::uint32_t, IComObject*>(node->Sinks))
                if (auto* events = dynamic_cast<IDebugApplicationNodeEvents*>(sink)) events->onAddChild(child);
        });
    }
    return child;
}

// Finds the child by identity, not by name. The queued event holds its own pointer, so the removed
// child lives on until the sinks have heard of it.
void TStandInNode::RemoveChild(const std::shared_ptr<TStandInNode>& child, bool notify) {
    Children.erase(std::remove(Children.begin(), Children.end(), child), Children.end());
    if (!notify) return;
    std::weak_ptr<TStandInNode> self = weak_from_this();
    Deliver([self, child] {
        auto node = self.lock();
        if (!node) return;
        for (auto [cookie, sink] : std::map<std::uint32_t, IComObject*>(node->Sinks))
            if (auto* events = dynamic_cast<IDebugApplicationNodeEvents*>(sink)) events->onRemoveChild(child);
    });
}

// ---- properties ----
HRESULT TStandInProperty::GetPropertyInfo(std::uint32_t fields, std::uint32_t radix, DebugPropertyInfo& info) {
    Log->Enter("Property.GetPropertyInfo(" + Narrow(Name) + ")");
    LastFields = fields;
    LastRadix = radix;
    info = DebugPropertyInfo();
    // The requested fields are reported back as valid, but the text fields are filled whatever was
    // asked for; just the property pointer depends on its flag.
    info.m_dwValidFields = fields;
    info.m_bstrName = Name;
    info.m_bstrType = Type;
    info.m_bstrValue = Value;
    info.m_bstrFullName = Name;
    // Held by a shared pointer (members and results always are): the record carries the property.
    if (fields & DBGPROP_INFO_DEBUGPROP) info.m_pDebugProp = weak_from_this().lock();
    return S_OK;
}

// The radix is noted for the test and has no effect on the text. With RejectValues the old value
// stays, though the attempt is in the log and LastRadix has changed.
HRESULT TStandInProperty::SetValueAsString(const std::u16string& value, std::uint32_t radix) {
    Log->Enter("Property.SetValueAsString(" + Narrow(Name) + "=" + Narrow(value) + ")");
    LastRadix = radix;
    if (RejectValues) return E_FAIL;
    Value = value;
    return S_OK;
}

namespace {

// Reads each member as it is enumerated, so that a member that fails ends the walk there.
class TStandInMemberEnum : public IEnumDebugPropertyInfo {
public:
    TStandInMemberEnum(std::vector<std::shared_ptr<TStandInProperty>> members, std::uint32_t fields,
                       std::uint32_t radix)
        : FMembers(std::move(members)), FFields(fields), FRadix(radix) {}
    HRESULT Next(DebugPropertyInfo& item) override {
        if (FIndex >= FMembers.size()) return S_FALSE;
        // The index moves on before the member is read. If the read throws, the walk ends for that
        // caller, and another Next would start with the following member.
        const auto& member = FMembers[FIndex++];
        member->GetPropertyInfo(FFields, FRadix, item);
        // Set whatever the fields say, so each enumerated member can be expanded further.
        item.m_pDebugProp = member;
        return S_OK;
    }
    HRESULT Reset() override {
        FIndex = 0;
        return S_OK;
    }
    HRESULT Skip(std::uint32_t count) override {
        // The index may pass the end; Next copes because it compares with >=. With 2 members,
        // Skip(2) returns S_OK and Skip(3) S_FALSE, and after either one Next returns S_FALSE.
        FIndex += count;
        return FIndex <= FMembers.size() ? S_OK : S_FALSE;
    }
    HRESULT GetCount(std::uint32_t& count) override {
        count = static_cast<std::uint32_t>(FMembers.size());
        return S_OK;
    }

private:
    std::vector<std::shared_ptr<TStandInProperty>> FMembers;
    std::uint32_t FFields, FRadix;
    std::size_t FIndex = 0;
};

}  // namespace

HRESULT TStandInProperty::EnumMembers(std::uint32_t fields, std::uint32_t radix, const std::string& filterIid,
                                      std::shared_ptr<IEnumDebugPropertyInfo>& enumerator) {
    Log->Enter("Property.EnumMembers(" + Narrow(Name) + ")");
    LastFields = fields;
    LastRadix = radix;
    // The filter is just recorded for the test; the enumerator still yields every member.
    LastFilter = filterIid;
    enumerator = std::make_shared<TStandInMemberEnum>(Members, fields, radix);
    return S_OK;
}

HRESULT TStandInProperty::GetParent(std::shared_ptr<IDebugProperty>& parent) {
    parent.reset();
    return E_NOTIMPL;
}

std::shared_ptr<TStandInProperty> TStandInProperty::AddMember(const std::u16string& name, const std::u16string& type,
                                                              const std::u16string& value) {
    auto member = std::make_shared<TStandInProperty>(Log, name, type, value);
    Members.push_back(member);
    return member;
}

// ---- frames and threads ----
HRESULT TStandInFrame::GetCodeContext(std::shared_ptr<IDebugCodeContext>& context) {
    Log->Enter("Frame.GetCodeContext");
    context = CodeContext;
    // After a stop of the script runner this fails for the outer frames, because StopAt gives a
    // code context to the top frame alone.
    return CodeContext ? S_OK : E_FAIL;
}
HRESULT TStandInFrame::GetDescriptionString(bool, std::u16string& text) {
    text = Description;
    return S_OK;
}
HRESULT TStandInFrame::GetLanguageString(bool, std::u16string& text) {
    text = u"JScript";
    return S_OK;
}
HRESULT TStandInFrame::GetThread(std::shared_ptr<IRemoteDebugApplicationThread>& thread) {
    thread = Thread.lock();
    return thread ? S_OK : E_FAIL;
}
HRESULT TStandInFrame::GetDebugProperty(std::shared_ptr<IDebugProperty>& property) {
    Log->Enter("Frame.GetDebugProperty");
    property = Locals;
    return Locals ? S_OK : E_FAIL;
}
HRESULT TStandInFrame::ParseLanguageText(const std::u16string& text, std::uint32_t radix,
                                         const std::u16string& delimiter, std::uint32_t flags,
                                         std::shared_ptr<IDebugExpression>& expression) {
    expression.reset();
    // A frame without an expression context logs the refusal itself. Otherwise the context makes
    // the entry, so one request doesn't show up twice.
    if (!Expressions) {
        Log->Enter("Frame.ParseLanguageText(" + Narrow(text) + ")");
        return E_NOINTERFACE;
    }
    return Expressions->ParseLanguageText(text, radix, delimiter, flags, expression);
}

HRESULT TStandInThread::GetSystemThreadId(std::uint32_t& id) {
    id = Id;
    return S_OK;
}
HRESULT TStandInThread::GetApplication(std::shared_ptr<IRemoteDebugApplication>& application) {
    Log->Enter("Thread.GetApplication");
    application = Application.lock();
    return application ? S_OK : E_FAIL;
}
HRESULT TStandInThread::EnumStackFrames(std::shared_ptr<IEnumDebugStackFrames>& enumerator) {
    Log->Enter("Thread.EnumStackFrames");
    std::vector<DebugStackFrameDescriptor> items;
    for (const auto& f : Frames) {
        DebugStackFrameDescriptor d;
        // Only the frame pointer of the descriptor is set. The order is that of Frames, with the
        // top of the stack first.
        d.pdsf = f;
        items.push_back(std::move(d));
    }
    enumerator = std::make_shared<TEnumDebugItems<DebugStackFrameDescriptor>>(std::move(items));
    return S_OK;
}
HRESULT TStandInThread::GetState(std::uint32_t& state) {
    state = 0;
    return S_OK;
}
std::shared_ptr<TStandInFrame> TStandInThread::AddFrame(std::shared_ptr<IDebugCodeContext> context) {
    auto frame = std::make_shared<TStandInFrame>(Log);
    frame->CodeContext = std::move(context);
    frame->Thread = weak_from_this();
    Frames.push_back(frame);
    return frame;
}

// ---- errors and expressions ----
HRESULT TStandInError::GetExceptionInfo(EXCEPINFO& info) {
    Log->Enter("Error.GetExceptionInfo");
    // On this failure the caller's structure is left as it was.
    if (InfoFails) return E_FAIL;
    info = Info;
    return S_OK;
}
HRESULT TStandInError::GetSourcePosition(std::uint32_t& context, std::uint32_t& line, std::int32_t& column) {
    // Source position, line text, context and frame of an error are not offered; their outputs are
    // emptied. The place has to come from the thread's top frame.
    context = line = 0;
    column = 0;
    return E_NOTIMPL;
}
HRESULT TStandInError::GetSourceLineText(std::u16string& text) {
    text.clear();
    return E_NOTIMPL;
}
HRESULT TStandInError::GetDocumentContext(std::shared_ptr<IDebugDocumentContext>& context) {
    context.reset();
    return E_NOTIMPL;
}
HRESULT TStandInError::GetStackFrame(std::shared_ptr<IDebugStackFrame>& frame) {
    frame.reset();
    return E_NOTIMPL;
}

namespace {

// An expression that completes through the main-thread queue (or never).
class TStandInExpression : public virtual IDebugExpression {
public:
    TStandInExpression(std::shared_ptr<TStandInLog> log, std::shared_ptr<TStandInProperty> result, std::u16string text,
                       bool neverCompletes, const std::u16string* resultText, int completeAfterMs)
        : Log(std::move(log)), Result(std::move(result)), Text(std::move(text)), NeverCompletes(neverCompletes),
          CompleteAfterMs(completeAfterMs) {
        // A text given by the test comes first, then the value of the result property, and for an
        // unknown expression the message that it is undefined.
        if (resultText) ResultText = *resultText;
        else if (Result) ResultText = Result->Value;
        else ResultText = u"'" + Text + u"' is undefined";
    }
    HRESULT Start(std::shared_ptr<IDebugExpressionCallBack> callback) override {
        Log->Enter("Expression.Start(" + Narrow(Text) + ")");
        // Start succeeds and the callback isn't called, so a caller that waits needs a limit of
        // its own.
        if (NeverCompletes) return S_OK;
        // Holds the callback but not the expression, so the completion still works when the
        // expression has been released in the meantime.
        const auto complete = [callback] {
            if (callback) callback->onComplete();
        };
        if (CompleteAfterMs <= 0) {
            Deliver(complete);
            return S_OK;
        }
        // an engine busy elsewhere: its call comes later through the main thread's queue
        std::thread([complete, ms = CompleteAfterMs] {
            // The thread has its own copies of the callback and the delay and uses no member,
            // which is why it can be detached. It only queues the completion; the callback itself
            // runs from the queue.
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            Deliver(complete);
        }).detach();
        return S_OK;
    }
    HRESULT Abort() override {
        // Does not withdraw a completion already on its way: onComplete can still arrive after an
        // abort.
        Log->Enter("Expression.Abort(" + Narrow(Text) + ")");
        return S_OK;
    }
    // Looks at NeverCompletes alone, so it returns S_OK even while a delayed completion is
    // pending.
    HRESULT QueryIsComplete() override { return NeverCompletes ? S_FALSE : S_OK; }
    HRESULT GetResultAsString(HRESULT& result, std::u16string& text) override {
        Log->Enter("Expression.GetResultAsString(" + Narrow(Text) + ")");
        // Two results: the return value says that the call worked, this one how the evaluation
        // went. An unknown name gives S_OK for the call, E_FAIL here and the message as text.
        result = Result ? S_OK : E_FAIL;
        text = ResultText;
        return S_OK;
    }
    HRESULT GetResultAsDebugProperty(HRESULT& result, std::shared_ptr<IDebugProperty>& property) override {
        Log->Enter("Expression.GetResultAsDebugProperty(" + Narrow(Text) + ")");
        result = Result ? S_OK : E_FAIL;
        property = Result;
        return S_OK;
    }
    std::shared_ptr<TStandInLog> Log;
    std::shared_ptr<TStandInProperty> Result;
    std::u16string Text;
    bool NeverCompletes;
    int CompleteAfterMs;
    std::u16string ResultText;
};

}  // namespace

HRESULT TStandInExpressionContext::ParseLanguageText(const std::u16string& text, std::uint32_t radix,
                                                     const std::u16string& delimiter, std::uint32_t flags,
                                                     std::shared_ptr<IDebugExpression>& expression) {
    Log->Enter("ExpressionContext.ParseLanguageText(" + Narrow(text) + ")");
    LastRadix = radix;
    LastFlags = flags;
    // The tables are searched by the exact text, so "a+b" and "a + b" are different expressions.
    // An unknown text is no parse error; it gives an expression whose evaluation fails.
    auto it = Values.find(text);
    auto own = Texts.find(text);
    auto later = CompleteAfterMs.find(text);
    expression = std::make_shared<TStandInExpression>(Log, it == Values.end() ? nullptr : it->second, text,
                                                      NeverComplete.count(text) > 0,
                                                      own == Texts.end() ? nullptr : &own->second,
                                                      later == CompleteAfterMs.end() ? 0 : later->second);
    return S_OK;
}

// ---- applications ----
TStandInApplication::TStandInApplication(std::shared_ptr<TStandInLog> log, std::uint32_t processId,
                                         const std::u16string& rootName)
    : Log(std::move(log)), ProcessId(processId) {
    Root = std::make_shared<TStandInNode>(Log);
    Root->Names[DOCUMENTNAMETYPE_APPNODE] = rootName;
    Root->Names[DOCUMENTNAMETYPE_TITLE] = rootName;
}

TStandInApplication::~TStandInApplication() {
    if (FHolder) CoRemoveExternalHolder(FHolder);
}

// The request is recorded in every case, but moves the script only if it is stopped and hasn't
// ended. A resume after a break sent with Break is therefore just noted.
HRESULT TStandInApplication::ResumeFromBreakPoint(std::shared_ptr<IRemoteDebugApplicationThread> thread,
                                                  BREAKRESUMEACTION action, ERRORRESUMEACTION errorAction) {
    Log->Enter("App.ResumeFromBreakPoint(" + std::to_string(action) + "," + std::to_string(errorAction) + ")");
    Resumes.emplace_back(action, errorAction);
    if (!FStopped || FEnded) return S_OK;
    FStopped = false;
    // Re-executing a failing statement fails again there.
    if (FPosition >= 0 && FPosition < static_cast<int>(Script.size()) && !Script[FPosition].Error.empty() &&
        errorAction == ERRORRESUMEACTION_ReexecuteErrorStatement) {
        // Goes back one so that Advance arrives at the same statement: stopped at 3, the position
        // becomes 2 and the next index is 3 again, where the error stops it once more. The
        // statement's Before hook runs again too.
        --FPosition;
        Resume(BREAKRESUMEACTION_STEP_INTO);
        return S_OK;
    }
    Resume(action);
    return S_OK;
}

HRESULT TStandInApplication::CauseBreak() {
    Log->Enter("App.CauseBreak");
    // Only leaves a request. Advance stops at the next statement it reaches, and StopAt clears the
    // request whatever the reason for the stop.
    BreakAsked = true;
    return S_OK;
}

HRESULT TStandInApplication::ConnectDebugger(std::shared_ptr<IApplicationDebugger> debugger) {
    Log->Enter("App.ConnectDebugger");
    if (!debugger) return E_POINTER;
    // The earlier debugger's holder goes first, so at most one registration belongs to this
    // application.
    if (FHolder) CoRemoveExternalHolder(FHolder);
    Debugger = std::move(debugger);
    // Holds the debugger as a remote client would: disconnecting the object drops it.
    std::weak_ptr<TStandInApplication> self = weak_from_this();
    // The callback runs when the debugger object is disconnected from outside. It clears the
    // holder number so that it isn't removed again later, and its weak pointer keeps the
    // registration from holding the application alive.
    FHolder = CoAddExternalHolder(Debugger.get(), [self] {
        if (auto app = self.lock()) {
            app->FHolder = 0;
            app->Debugger.reset();
        }
    });
    // The script is only queued here, so this call returns before its first statement. StartScript
    // ignores a second connection.
    if (RunOnConnect) StartScript();
    return S_OK;
}

HRESULT TStandInApplication::DisconnectDebugger() {
    Log->Enter("App.DisconnectDebugger");
    if (FHolder) CoRemoveExternalHolder(FHolder);
    FHolder = 0;
    Debugger.reset();
    return S_OK;
}

HRESULT TStandInApplication::GetDebugger(std::shared_ptr<IApplicationDebugger>& debugger) {
    debugger = Debugger;
    return Debugger ? S_OK : E_FAIL;
}

HRESULT TStandInApplication::QueryAlive() {
    Log->Enter("App.QueryAlive");
    return Alive ? S_OK : E_FAIL;
}

HRESULT TStandInApplication::EnumThreads(std::shared_ptr<IEnumRemoteDebugApplicationThreads>& enumerator) {
    Log->Enter("App.EnumThreads");
    std::vector<std::shared_ptr<IRemoteDebugApplicationThread>> items(Threads.begin(), Threads.end());
    enumerator = std::make_shared<TEnumDebugItems<std::shared_ptr<IRemoteDebugApplicationThread>>>(std::move(items));
    return S_OK;
}

HRESULT TStandInApplication::GetName(std::u16string& name) {
    Log->Enter("App.GetName");
    name.clear();
    // Asking the root makes a node entry in the log after the application's own.
    return Root ? Root->GetName(DOCUMENTNAMETYPE_APPNODE, name) : E_FAIL;
}

HRESULT TStandInApplication::GetRootNode(std::shared_ptr<IDebugApplicationNode>& node) {
    Log->Enter("App.GetRootNode");
    node = Root;
    return Root ? S_OK : E_FAIL;
}

HRESULT TStandInApplication::EnumGlobalExpressionContexts(std::shared_ptr<IEnumDebugExpressionContexts>& enumerator) {
    Log->Enter("App.EnumGlobalExpressionContexts");
    enumerator.reset();
    if (!GlobalContext) return E_NOTIMPL;
    std::vector<std::shared_ptr<IDebugExpressionContext>> items{GlobalContext};
    enumerator = std::make_shared<TEnumDebugItems<std::shared_ptr<IDebugExpressionContext>>>(std::move(items));
    return S_OK;
}

std::shared_ptr<TStandInThread> TStandInApplication::AddThread() {
    auto thread = std::make_shared<TStandInThread>(Log);
    thread->Application = weak_from_this();
    // Ids count from 1 in the order of adding.
    thread->Id = static_cast<std::uint32_t>(Threads.size() + 1);
    Threads.push_back(thread);
    return thread;
}

// Sends a break without the script runner. The debugger is looked up on delivery, so one that
// disconnected before then hears nothing, while thread and error are kept until then.
void TStandInApplication::Break(std::shared_ptr<TStandInThread> thread, BREAKREASON reason,
                                std::shared_ptr<IActiveScriptErrorDebug> error) {
    std::weak_ptr<TStandInApplication> self = weak_from_this();
    Deliver([self, thread, reason, error] {
        auto app = self.lock();
        if (app && app->Debugger) app->Debugger->onHandleBreakPoint(thread, reason, error);
    });
}

void TStandInApplication::Close() {
    std::weak_ptr<TStandInApplication> self = weak_from_this();
    Deliver([self] {
        auto app = self.lock();
        if (app && app->Debugger) app->Debugger->onClose();
    });
}

// ---- the script runner ----
std::shared_ptr<TStandInThread> TStandInApplication::ScriptThread() {
    // Uses the first thread if the test has added one, so the script's stops appear on a thread
    // the test already knows.
    if (Threads.empty()) AddThread();
    return Threads.front();
}

void TStandInApplication::StartScript() {
    // Runs once per application: neither a new connection nor a second call starts the script
    // over.
    if (FStarted || Script.empty()) return;
    FStarted = true;
    // One before the first statement, since Advance takes the position plus one.
    FPosition = -1;
    Resume(BREAKRESUMEACTION_CONTINUE);
}

void TStandInApplication::Resume(BREAKRESUMEACTION action) {
    FAction = action;
    // Remembers the depth of the statement where the script stands, against which step over and
    // step out are measured. Before the first statement there is none, and 1 is used.
    FBaseDepth = FPosition >= 0 && FPosition < static_cast<int>(Script.size()) ? Script[FPosition].Depth : 1;
    FRunning = true;
    std::weak_ptr<TStandInApplication> self = weak_from_this();
    // The next statement runs from the queue rather than inside this call, so the debugger gets
    // its resume call back before it is told of another stop.
    Deliver([self] {
        if (auto app = self.lock()) app->Advance();
    });
}

// Handles one statement per queue entry: end of script, hook, then the decision to stop or go on.
// Since it returns to the queue each time, a CauseBreak or an event can come in between two
// statements.
void TStandInApplication::Advance() {
    // Drops an entry left in the queue after the script has stopped or ended.
    if (!FRunning) return;
    const int index = FPosition + 1;
    if (index >= static_cast<int>(Script.size())) {
        FRunning = false;
        FEnded = true;
        FPosition = static_cast<int>(Script.size());
        Log->Add("Script.End");
        // The local copy keeps the debugger alive during the call, as onClose may disconnect it
        // and so clear the member.
        if (auto debugger = Debugger) debugger->onClose();
        if (OnScriptEnd) OnScriptEnd();
        return;
    }
    if (Script[index].Before) Script[index].Before();
    if (!FRunning) return;
    // Taken after the hook has run, so that it stays valid if the hook changed Script.
    const TStandInStatement& s = Script[index];
    BREAKREASON reason = BREAKREASON_STEP;
    bool stop = false;
    // The order sets which reason is reported when several apply: an error first, then a requested
    // break, then a breakpoint, and stepping last.
    if (!s.Error.empty()) {
        stop = true;
        reason = BREAKREASON_ERROR;
    } else if (BreakAsked) {
        stop = true;
        reason = BREAKREASON_DEBUGGER_HALT;
    } else if (s.Document && s.Document->Breakpoints.count(s.Line) &&
               s.Document->Breakpoints.at(s.Line) == BREAKPOINT_ENABLED) {
        stop = true;
        reason = BREAKREASON_BREAKPOINT;
    } else {
        // From depth 1, step over runs past statements at depth 2 and stops at the next one at
        // depth 1. From depth 2, step out stops at the first one at depth 1 or less. Continue
        // doesn't stop here.
        switch (FAction) {
            case BREAKRESUMEACTION_STEP_INTO: stop = true; break;
            case BREAKRESUMEACTION_STEP_OVER: stop = s.Depth <= FBaseDepth; break;
            case BREAKRESUMEACTION_STEP_OUT: stop = s.Depth < FBaseDepth; break;
            default: break;
        }
    }
    // Has to be set before StopAt, because a debugger may resume from within the break event, and
    // Resume reads the depth at this position.
    FPosition = index;
    if (stop) {
        StopAt(index, reason);
        return;
    }
    std::weak_ptr<TStandInApplication> self = weak_from_this();
    Deliver([self] {
        if (auto app = self.lock()) app->Advance();
    });
}

void TStandInApplication::StopAt(int index, BREAKREASON reason) {
    const TStandInStatement& s = Script[index];
    // The state is complete before the debugger is told. Its handler may call ResumeFromBreakPoint
    // at once, which does nothing unless FStopped is set.
    BreakAsked = false;
    FRunning = false;
    FStopped = true;
    auto thread = ScriptThread();
    thread->Frames.clear();
    // Builds the stack anew, one frame per level: depth 3 gives three frames, depth 0 or 1 gives
    // one. Index 0 is the top and the only one with locals and a code context.
    for (int depth = 0; depth < std::max(1, s.Depth); ++depth) {
        auto frame = std::make_shared<TStandInFrame>(Log);
        frame->Thread = thread;
        frame->Expressions = FrameContext;
        if (depth == 0) {
            frame->Locals = s.Locals;
            if (s.Document) {
                std::uint32_t position = 0;
                s.Document->GetPositionOfLine(s.Line, position);
                frame->CodeContext = std::make_shared<TStandInCodeContext>(s.Document, s.Line, position);
            }
        }
        thread->Frames.push_back(frame);
    }
    Log->Add("Script.Stop(" + std::to_string(index) + "," + std::to_string(reason) + ")");
    std::shared_ptr<IActiveScriptErrorDebug> error;
    // The other reasons pass a null error.
    if (reason == BREAKREASON_ERROR) error = std::make_shared<TStandInError>(Log, s.Error, HRESULT(0x800A138F));
    if (auto debugger = Debugger) debugger->onHandleBreakPoint(thread, reason, error);
}

// ---- the class objects ----
class TActiveScriptHost::TManager : public virtual IMachineDebugManager, public virtual IConnectionPointContainer,
                                    public virtual IConnectionPoint {
public:
    // Keeps a plain reference, so the manager must not be used after the host is gone, even if a
    // client still holds it.
    explicit TManager(TActiveScriptHost& host) : Host(host) {}
    HRESULT AddApplication(std::shared_ptr<IRemoteDebugApplication> application, std::uint32_t& cookie) override {
        Host.Log->Enter("Mdm.AddApplication");
        cookie = 0;
        return E_NOTIMPL;
    }
    HRESULT RemoveApplication(std::uint32_t cookie) override { return E_NOTIMPL; }
    HRESULT EnumApplications(std::shared_ptr<IEnumRemoteDebugApplications>& enumerator) override {
        Host.Log->Enter("Mdm.EnumApplications");
        // A copy of the list, so applications that come or go later don't change a running
        // enumeration.
        std::vector<std::shared_ptr<IRemoteDebugApplication>> items(Host.Applications.begin(), Host.Applications.end());
        enumerator = std::make_shared<TEnumDebugItems<std::shared_ptr<IRemoteDebugApplication>>>(std::move(items));
        return S_OK;
    }
    HRESULT FindConnectionPoint(const std::string& iid, IConnectionPoint*& point) override {
        point = nullptr;
        if (iid != IID_IMachineDebugManagerEvents) return CONNECT_E_NOCONNECTION;
        point = this;
        return S_OK;
    }
    // Cookies start at 1, so 0 never stands for a sink. The sinks are plain pointers here as well
    // and have to be withdrawn before they are destroyed.
    HRESULT Advise(IComObject* sink, std::uint32_t& cookie) override {
        Host.Log->Enter("Mdm.Advise");
        if (!dynamic_cast<IMachineDebugManagerEvents*>(sink)) return E_NOINTERFACE;
        cookie = ++NextCookie;
        Sinks[cookie] = sink;
        return S_OK;
    }
    HRESULT Unadvise(std::uint32_t cookie) override {
        Host.Log->Enter("Mdm.Unadvise");
        return Sinks.erase(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
    }
    TActiveScriptHost& Host;
    std::map<std::uint32_t, IComObject*> Sinks;
    std::uint32_t NextCookie = 0;
};

namespace {

class TProgramNode : public virtual IDebugProviderProgramNode2 {
public:
    TProgramNode(std::shared_ptr<TStandInLog> log, std::shared_ptr<TStandInApplication> app)
        : Log(std::move(log)), App(std::move(app)) {}
    HRESULT UnmarshalDebuggeeInterface(const std::string& iid, std::shared_ptr<IComObject>& object) override {
        Log->Enter("ProgramNode.UnmarshalDebuggeeInterface");
        object.reset();
        // Only the application interface is handed out, and it is the very object that the test
        // drives.
        if (iid != IID_IRemoteDebugApplication) return E_NOINTERFACE;
        object = App;
        return S_OK;
    }
    std::shared_ptr<TStandInLog> Log;
    std::shared_ptr<TStandInApplication> App;
};

}  // namespace

class TActiveScriptHost::TProvider : public virtual IDebugProgramProvider2 {
public:
    explicit TProvider(TActiveScriptHost& host) : Host(host) {}
    HRESULT GetProviderProcessData(std::uint32_t flags, IComObject* port, const AD_PROCESS_ID& processId,
                                   const std::vector<std::string>& engineFilter,
                                   PROVIDER_PROCESS_DATA& data) override {
        Host.Log->Enter("Provider.GetProviderProcessData(" + std::to_string(processId.dwProcessId) + ")");
        data = PROVIDER_PROCESS_DATA();
        // Demands exactly these three flags and, below, exactly one engine. A missing or an extra
        // one gives E_INVALIDARG with empty data, so a wrong request shows up in the test.
        if (flags != (PFLAG_DEBUGGEE | PFLAG_ATTACHED_TO_DEBUGGEE | PFLAG_GET_PROGRAM_NODES)) return E_INVALIDARG;
        if (engineFilter.size() != 1 || engineFilter[0] != GUID_ScriptDebugEngine) return E_INVALIDARG;
        // An application with process id 0 isn't found this way. The first match ends the search:
        // with ids 0, 42 and 42, asking for 42 gives one node.
        for (const auto& app : Host.Applications)
            if (app->ProcessId != 0 && app->ProcessId == processId.dwProcessId) {
                data.ProgramNodes.push_back(std::make_shared<TProgramNode>(Host.Log, app));
                return S_OK;
            }
        return E_FAIL;
    }
    TActiveScriptHost& Host;
};

class TActiveScriptHost::TFactory : public virtual IClassFactory {
public:
    TFactory(TActiveScriptHost& host, std::shared_ptr<IComObject> object) : Host(host), Object(std::move(object)) {}
    HRESULT CreateInstance(IComObject* outer, const std::string& iid, std::shared_ptr<IComObject>& object) override {
        // Each activation is counted but returns the same object, so all clients share its sinks
        // and state. The requested interface isn't checked here.
        ++Activations;
        object = Object;
        return S_OK;
    }
    HRESULT LockServer(bool) override { return S_OK; }
    TActiveScriptHost& Host;
    std::shared_ptr<IComObject> Object;
    int Activations = 0;
};

TActiveScriptHost::TActiveScriptHost() : Log(std::make_shared<TStandInLog>()) {
    // Both objects and their factories exist from the start, but clients can't activate them until
    // Start registers the classes.
    FManager = std::make_shared<TManager>(*this);
    FProvider = std::make_shared<TProvider>(*this);
    FManagerFactory = std::make_shared<TFactory>(*this, FManager);
    FProviderFactory = std::make_shared<TFactory>(*this, FProvider);
}

TActiveScriptHost::~TActiveScriptHost() {
    // The classes are withdrawn first, so that nobody activates an object of a host that is going
    // away.
    Stop();
    // Applications drop the debuggers they hold.
    for (auto& app : Applications) app->DisconnectDebugger();
}

void TActiveScriptHost::Start(bool machineDebugManager, bool programProvider) {
    // Withdraws earlier registrations, so a second Start with other flags leaves just what it asks
    // for.
    Stop();
    if (machineDebugManager)
        CoRegisterClassObject(CLSID_MachineDebugManager, FManagerFactory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                              FManagerCookie);
    if (programProvider)
        CoRegisterClassObject(CLSID_ProgramProvider, FProviderFactory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                              FProviderCookie);
}

void TActiveScriptHost::Stop() {
    if (FManagerCookie) CoRevokeClassObject(FManagerCookie);
    if (FProviderCookie) CoRevokeClassObject(FProviderCookie);
    // Zero means not registered, which makes a repeated Stop do nothing.
    FManagerCookie = FProviderCookie = 0;
}

std::shared_ptr<TStandInApplication> TActiveScriptHost::AddApplication(std::uint32_t processId,
                                                                       const std::u16string& rootName, bool notify) {
    auto app = std::make_shared<TStandInApplication>(Log, processId, rootName);
    Applications.push_back(app);
    if (notify) {
        std::weak_ptr<TManager> manager = FManager;
        // The number of applications after adding, so the third one gets 3. It is worked out now,
        // because the list may have changed when the event is delivered.
        const std::uint32_t cookie = static_cast<std::uint32_t>(Applications.size());
        Deliver([manager, app, cookie] {
            auto m = manager.lock();
            if (!m) return;
            for (auto [c, sink] : std::map<std::uint32_t, IComObject*>(m->Sinks))
                if (auto* events = dynamic_cast<IMachineDebugManagerEvents*>(sink)) events->onAddApplication(app, cookie);
        });
    }
    return app;
}

void TActiveScriptHost::RemoveApplication(const std::shared_ptr<TStandInApplication>& application, bool notify) {
    Applications.erase(std::remove(Applications.begin(), Applications.end(), application), Applications.end());
    if (!notify) return;
    std::weak_ptr<TManager> manager = FManager;
    // The parameter is a reference that may be gone when the event runs, so the closure takes a
    // pointer of its own.
    auto app = application;
    Deliver([manager, app] {
        auto m = manager.lock();
        if (!m) return;
        for (auto [c, sink] : std::map<std::uint32_t, IComObject*>(m->Sinks))
            if (auto* events = dynamic_cast<IMachineDebugManagerEvents*>(sink)) events->onRemoveApplication(app, 0);
    });
}

std::shared_ptr<TStandInNode> TActiveScriptHost::AddDocument(TStandInApplication& application,
                                                             const std::u16string& url, const std::u16string& text,
                                                             std::set<std::uint32_t> codeLines,
                                                             std::shared_ptr<TStandInNode> parent) {
    auto document = std::make_shared<TStandInDocument>(Log, text);
    document->Names[DOCUMENTNAMETYPE_URL] = url;
    // The part after the last slash or backslash serves as title, file tail and node name:
    // "lib/a.js" becomes "a.js". A name without either is used whole, and one that ends in a slash
    // gives an empty tail.
    const std::size_t slash = url.find_last_of(u"/\\");
    const std::u16string tail = slash == std::u16string::npos ? url : url.substr(slash + 1);
    document->Names[DOCUMENTNAMETYPE_TITLE] = tail;
    document->Names[DOCUMENTNAMETYPE_FILE_TAIL] = tail;
    document->Names[DOCUMENTNAMETYPE_APPNODE] = tail;
    document->CodeLines = std::move(codeLines);
    // Without a parent the document goes directly under the application's root.
    if (!parent) parent = application.Root;
    return parent->AddChild(tail, document);
}

// Lets a test see whether a client has withdrawn its sinks.
int TActiveScriptHost::ManagerSinkCount() const { return static_cast<int>(FManager->Sinks.size()); }

int TActiveScriptHost::ActivationCount() const { return FManagerFactory->Activations + FProviderFactory->Activations; }

}  // namespace orvik::test
