// Evaluation and the property tree of the Active Scripting back-end. The engine evaluates
// asynchronously and calls the program's COM object back through the main thread's queue; every
// operation here still answers synchronously, running the queue while it waits.
#include "debug/activescript/ms_debugger.h"

#include "foundation/core/caught.h"
#include "debug/activescript/ms_script_utils.h"
#include "debug/activescript/script_ui.h"
#include "documents/frames/child_frame.h"
#include "foundation/core/helpers.h"
#include "foundation/text/strings.h"
#include "foundation/text/wide_strings.h"
#include "foundation/threads/thread.h"

#include <algorithm>

namespace orvik {

namespace {

constexpr std::uint32_t kEvalFlags = DEBUG_TEXT_ISEXPRESSION | DEBUG_TEXT_RETURNVALUE | DEBUG_TEXT_NOSIDEEFFECTS;
constexpr std::uint32_t kInfoFields = DBGPROP_INFO_NAME | DBGPROP_INFO_TYPE | DBGPROP_INFO_VALUE |
                                      DBGPROP_INFO_FULLNAME | DBGPROP_INFO_ATTRIBUTES | DBGPROP_INFO_DEBUGPROP;
constexpr std::uint32_t kParseRadix = 10;
constexpr std::uint32_t kValueRadix = 0;
// The pause of one turn of the wait when nothing is queued.
constexpr std::uint32_t kWaitSliceMs = 5;

// The COM object has one completion flag: one evaluation at a time.
bool gEvaluationWaiting = false;

std::u16string AsciiLowerWide(std::u16string text) {
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z') c = char16_t(c + (u'a' - u'A'));
    return text;
}

bool SameAsciiText(const std::u16string& a, const std::u16string& b) { return AsciiLowerWide(a) == AsciiLowerWide(b); }

// The top frame of Thread as an expression context; null when any step fails.
std::shared_ptr<IDebugExpressionContext> TopFrameContext(const std::shared_ptr<IRemoteDebugApplicationThread>& thread) {
    if (!thread) return nullptr;
    std::shared_ptr<IEnumDebugStackFrames> frames;
    if (thread->EnumStackFrames(frames) != S_OK || !frames) return nullptr;
    frames->Reset();
    DebugStackFrameDescriptor descriptor;
    if (frames->Next(descriptor) != S_OK || !descriptor.pdsf) return nullptr;
    return std::dynamic_pointer_cast<IDebugExpressionContext>(descriptor.pdsf);
}

// Parses and starts Expr in Context and waits for the engine's onComplete; the expression when
// it completed, null otherwise (then it was aborted).
std::shared_ptr<IDebugExpression> RunExpression(TMSDebugger& debugger, IDebugExpressionContext& context,
                                                const std::u16string& expr, std::uint32_t flags) {
    if (gEvaluationWaiting) return nullptr;
    std::shared_ptr<IDebugExpression> expression;
    if (context.ParseLanguageText(expr, kParseRadix, std::u16string(), flags, expression) != S_OK || !expression)
        return nullptr;
    auto callback = std::dynamic_pointer_cast<IDebugExpressionCallBack>(debugger.ScriptUI);
    auto control = std::dynamic_pointer_cast<IScriptUIControl>(debugger.ScriptUI);
    if (!callback || !control) return nullptr;
    control->BeginWait();
    if (expression->Start(callback) != S_OK) return nullptr;
    gEvaluationWaiting = true;
    struct TDone {
        ~TDone() { gEvaluationWaiting = false; }
    } done;
    const bool wasRunning = debugger.Running.load();
    const std::uint64_t deadline =
        GetTickCount64Safe() + static_cast<std::uint64_t>(std::max(0, MSDebuggerHooks().EvaluateLimitMs));
    // onComplete comes through the main thread's queue; break notices and user input go on meanwhile.
    while (control->IsWaiting()) {
        if (debugger.InStop || debugger.State.load() == TDebuggerState::Stopping ||
            (wasRunning && !debugger.Running.load()))
            break;
        if (GetTickCount64Safe() >= deadline) break;
        ProcessMessages();
        CheckSynchronize(kWaitSliceMs);
    }
    if (control->IsWaiting()) {
        // A host that ended, hangs or never answers: the expression goes, without result.
        try {
            expression->Abort();
        } catch (...) {
            LogCaught("Aborting an expression the host does not answer");
        }
        return nullptr;
    }
    return expression;
}

std::u16string ExpressionText(TMSDebugger& debugger, IDebugExpressionContext& context, const std::u16string& expr,
                              std::uint32_t flags) {
    auto expression = RunExpression(debugger, context, expr, flags);
    if (!expression) return {};
    HRESULT code = S_OK;
    std::u16string text;
    expression->GetResultAsString(code, text);
    return text;  // a failed evaluation gives the engine's error text
}

}  // namespace

// ---- evaluation ----

std::u16string TMSDebugger::EvaluateGlobalExpr(const std::u16string& expr, std::uint32_t flags) {
    if (!Application) return {};
    try {
        std::shared_ptr<IDebugExpressionContext> context;
        std::shared_ptr<IEnumDebugExpressionContexts> contexts;
        if (Application->EnumGlobalExpressionContexts(contexts) == S_OK && contexts) {
            contexts->Reset();
            if (contexts->Next(context) != S_OK || !context) return {};
        } else {
            std::shared_ptr<IEnumRemoteDebugApplicationThreads> threads;
            if (Application->EnumThreads(threads) != S_OK || !threads) return {};
            threads->Reset();
            std::shared_ptr<IRemoteDebugApplicationThread> thread;
            if (threads->Next(thread) != S_OK) return {};
            context = TopFrameContext(thread);
        }
        if (!context) return {};
        return ExpressionText(*this, *context, expr, flags);
    } catch (...) {
        LogCaught("Evaluating an expression in the application");
        return {};
    }
}

std::u16string TMSDebugger::EvaluateInFrame(const std::u16string& expr, std::uint32_t flags) {
    TBreakState& s = BreakState();
    if (!Paused.load() || !s.BreakThread) return {};
    try {
        auto context = TopFrameContext(s.BreakThread);
        if (!context) return {};
        return ExpressionText(*this, *context, expr, flags);
    } catch (...) {
        LogCaught("Evaluating an expression in the stopped frame");
        return {};
    }
}

std::u16string TMSDebugger::EvaluateInFrame(const std::u16string& expr) { return EvaluateInFrame(expr, kEvalFlags); }

bool TMSDebugger::EvaluateToProperty(const std::u16string& expr, std::shared_ptr<IDebugProperty>& prop,
                                     std::uint32_t flags) {
    prop.reset();
    TBreakState& s = BreakState();
    if (!s.BreakThread) return false;
    try {
        auto context = TopFrameContext(s.BreakThread);
        if (!context) return false;
        auto expression = RunExpression(*this, *context, expr, flags);
        if (!expression) return false;
        HRESULT code = S_OK;
        expression->GetResultAsDebugProperty(code, prop);
        return static_cast<bool>(prop);
    } catch (...) {
        LogCaught("Evaluating an expression to a property");
        prop.reset();
        return false;
    }
}

bool TMSDebugger::SetPropertyValue(const std::u16string& expr, const std::u16string& value) {
    try {
        std::shared_ptr<IDebugProperty> prop;
        if (!EvaluateToProperty(expr, prop, kEvalFlags)) return false;
        return prop->SetValueAsString(value, kValueRadix) == S_OK;
    } catch (...) {
        LogCaught("Setting a value");
        return false;
    }
}

void TMSDebugger::DoEvaluateGlobal(const std::string& expr, std::string& text) {
    text = WideToUTF8(EvaluateGlobalExpr(UTF8ToWide(expr), kEvalFlags));
}

void TMSDebugger::DoEvaluateText(const std::string& expr, TDebugAsyncRequest*, std::string& text) {
    text = WideToUTF8(EvaluateInFrame(UTF8ToWide(expr)));
}

void TMSDebugger::DoEvaluateToString(const std::string& expr, std::string& text) {
    text = WideToUTF8(EvaluateInFrame(UTF8ToWide(expr)));
}

void TMSDebugger::DoEvaluateHint(const std::string& expr, TDebugPropertyInfo&, TDebugPropertyInfoArray&,
                                 std::string& text) {
    text.clear();
    const std::u16string wideExpr = UTF8ToWide(expr);
    const std::u16string value = EvaluateInFrame(wideExpr);
    if (!IsObjectValue(value)) {
        text = WideToUTF8(value);
        return;
    }
    try {
        std::shared_ptr<IDebugProperty> prop;
        std::shared_ptr<IEnumDebugPropertyInfo> members;
        if (!EvaluateToProperty(wideExpr, prop, kEvalFlags) ||
            prop->EnumMembers(kInfoFields, kParseRadix, IDebugPropertyEnumType_LocalsPlusArgs, members) != S_OK ||
            !members) {
            text = WideToUTF8(value);
            return;
        }
        std::uint32_t count = 0;
        if (members->GetCount(count) != S_OK || count == 0) return;
        // Every member, "[Events]" and "[Globals]" too; the object's own value is not a line.
        TWideString lines;
        DebugPropertyInfo member;
        while (members->Next(member) == S_OK) {
            WideAppendWithSeparator(lines, member.m_bstrName + u" = " + member.m_bstrValue, u"\r\n");
            member = DebugPropertyInfo();
        }
        text = WideToUTF8(lines);
    } catch (...) {
        // An engine that fails half-way gives what it answered so far.
    }
}

bool TMSDebugger::DoEvaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest*) {
    try {
        std::shared_ptr<IDebugProperty> prop;
        if (!EvaluateToProperty(UTF8ToWide(expr), prop, kEvalFlags)) return false;
        DebugPropertyInfo rec;
        if (prop->GetPropertyInfo(kInfoFields, kValueRadix, rec) != S_OK) return false;
        FillPropertyInfo(info, rec);
        if (info.Kind == 0 && info.Value.empty()) info.Value = WideToUTF8(EvaluateInFrame(UTF8ToWide(expr)));
        return true;
    } catch (...) {
        LogCaught("Evaluating " + expr);
        return false;
    }
}

bool TMSDebugger::DoSetValue(const std::string& expr, const std::string& value) {
    return SetPropertyValue(UTF8ToWide(expr), UTF8ToWide(value));
}

bool TMSDebugger::DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool, TDebugAsyncRequest*) {
    std::shared_ptr<IDebugProperty> prop;
    try {
        // A watch node's path is its full expression: members are always fetched again by it.
        if (!path.empty()) EvaluateToProperty(UTF8ToWide(path), prop, kEvalFlags);
        else GetFrameLocalsProperty(BreakState().BreakThread, prop);
    } catch (...) {
        LogCaught("Reading the variables of " + (path.empty() ? std::string("the frame") : path));
        prop.reset();
    }
    if (prop) EnumPropertyMembers(prop, &TMSDebugger::AddPropertyInfo, &vars, IDebugPropertyEnumType_LocalsPlusArgs);
    return false;  // the framework judges by whether Vars is empty
}

// ---- the property tree ----

int TMSDebugger::EnumPropertyMembers(const std::shared_ptr<IDebugProperty>& prop, TPropertyCallback callback,
                                     void* data, const std::string& filter) {
    int count = 0;
    if (!prop) return 0;
    try {
        std::shared_ptr<IEnumDebugPropertyInfo> members;
        if (prop->EnumMembers(kInfoFields, kParseRadix, filter, members) != S_OK || !members) return 0;
        std::uint32_t total = 0;
        if (members->GetCount(total) != S_OK || total == 0) return 0;
        members->Reset();
        DebugPropertyInfo member;
        while (members->Next(member) == S_OK) {
            if (!IsHiddenMember(member.m_bstrName)) {
                (this->*callback)(member, data);
                ++count;
            }
            member = DebugPropertyInfo();
        }
    } catch (...) {
        // The members passed so far stay.
    }
    return count;
}

bool TMSDebugger::HasPropertyMembers(const std::shared_ptr<IDebugProperty>& prop) {
    if (!prop) return false;
    try {
        std::shared_ptr<IEnumDebugPropertyInfo> members;
        std::uint32_t count = 0;
        return prop->EnumMembers(kInfoFields, kParseRadix, IDebugPropertyEnumType_LocalsPlusArgs, members) == S_OK &&
               members && members->GetCount(count) == S_OK && count > 0;
    } catch (...) {
        LogCaught("Asking a property for its members");
        return false;
    }
}

void TMSDebugger::FillPropertyInfo(TDebugPropertyInfo& info, const DebugPropertyInfo& rec) {
    info.Name = WideToUTF8(rec.m_bstrName);
    info.Value = WideToUTF8(rec.m_bstrValue);
    info.TypeName = WideToUTF8(rec.m_bstrType);
    if (SameAsciiText(rec.m_bstrName, u"[Methods]")) info.Kind = 2;
    else if (IsObjectValue(rec.m_bstrValue)) info.Kind = 1;
    else if (AsciiLowerWide(rec.m_bstrType).find(u"function") != std::u16string::npos) info.Kind = 2;
    else info.Kind = 0;
    info.HasChildren = info.Kind == 1 && HasPropertyMembers(rec.m_pDebugProp);
}

void TMSDebugger::AddPropertyInfo(const DebugPropertyInfo& rec, void* data) {
    auto& vars = *static_cast<TDebugPropertyInfoArray*>(data);
    vars.emplace_back();
    FillPropertyInfo(vars.back(), rec);
}

bool TMSDebugger::IsObjectValue(const std::u16string& value) {
    return value == u"{...}" || SameAsciiText(value, u"[object]");
}

bool TMSDebugger::IsHiddenMember(const std::u16string& name) {
    return SameAsciiText(name, u"[Events]") || SameAsciiText(name, u"[Globals]");
}

}  // namespace orvik
