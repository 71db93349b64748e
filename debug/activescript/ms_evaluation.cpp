// Evaluation and the property tree of the Active Scripting back-end. The engine evaluates
// asynchronously and calls the program's COM object back through the main thread's queue: every
// evaluation is answered by callback when onComplete came, one at a time in the order asked.
#include "debug/activescript/ms_debugger.h"
#include "debug/framework/later_answer.h"

#include "foundation/core/caught.h"
#include "debug/activescript/ms_script_utils.h"
#include "debug/activescript/script_ui.h"
#include "foundation/core/helpers.h"
#include "foundation/lists/containers.h"
#include "foundation/text/strings.h"
#include "foundation/text/wide_strings.h"

#include <algorithm>
#include <deque>

namespace orvik {

namespace {

// Shared by every evaluation the commands below start. SetPropertyValue can use the
// no-side-effects flag too, because its evaluation only finds the property and the change is a
// separate call.
constexpr std::uint32_t kEvalFlags = DEBUG_TEXT_ISEXPRESSION | DEBUG_TEXT_RETURNVALUE | DEBUG_TEXT_NOSIDEEFFECTS;
// DBGPROP_INFO_DEBUGPROP is needed by FillPropertyInfo, which asks the member's own property for
// children; without it an object would look childless.
constexpr std::uint32_t kInfoFields = DBGPROP_INFO_NAME | DBGPROP_INFO_TYPE | DBGPROP_INFO_VALUE |
                                      DBGPROP_INFO_FULLNAME | DBGPROP_INFO_ATTRIBUTES | DBGPROP_INFO_DEBUGPROP;
constexpr std::uint32_t kParseRadix = 10;
constexpr std::uint32_t kValueRadix = 0;
// How often a running evaluation's limit and the session's state are looked at.
constexpr std::uint32_t kCheckIntervalMs = 20;

// Changes only A to Z, so the result does not depend on a locale; other letters have to match
// exactly.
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
    // Only the first frame is read, which is the top of the stack. The cast below gives null for a
    // frame that offers no expression context.
    if (frames->Next(descriptor) != S_OK || !descriptor.pdsf) return nullptr;
    return std::dynamic_pointer_cast<IDebugExpressionContext>(descriptor.pdsf);
}

std::u16string ResultText(IDebugExpression& expression) {
    HRESULT code = S_OK;
    std::u16string text;
    // Neither the call's result nor the code is looked at; when the call yields no text the answer
    // is simply empty.
    expression.GetResultAsString(code, text);
    return text;  // a failed evaluation gives the engine's error text
}

}  // namespace

// The engine's evaluations of one back-end: the one the COM object waits for (it has one completion
// flag) and those asked after it. Main thread only.
struct TMSEvaluations {
    // One evaluation waiting its turn. Done may be empty, for a script that is sent without
    // interest in its result.
    struct TItem {
        std::shared_ptr<IDebugExpressionContext> Context;
        std::u16string Expr;
        std::uint32_t Flags = 0;
        TMSDebugger::TExpressionDone Done;
    };
    explicit TMSEvaluations(TMSDebugger& owner) : Owner(owner) {}
    ~TMSEvaluations() {
        if (Timer) Timer->SetOnTimer(nullptr);
    }

    void Add(TItem item) {
        Waiting.push_back(std::move(item));
        StartNext();
    }

    // Can be entered again while it runs, since an answer may ask for a new evaluation and Finish
    // ends by calling it. The flag sends the inner call back at once and the outer loop picks up
    // whatever was queued. If A completes while it is being started, Finish calls in here, returns
    // immediately, and the loop goes on to B.
    void StartNext() {
        if (Starting) return;
        Starting = true;
        while (!Current && !Waiting.empty()) {
            TItem item = std::move(Waiting.front());
            Waiting.pop_front();
            std::shared_ptr<IDebugExpression> expression = Start(item);
            if (!expression) {
                // An expression that could not start is answered with null here, and the loop goes
                // on so that it does not hold up those behind it. This relies on Start leaving
                // Done in the item whenever it fails.
                if (item.Done) item.Done(nullptr);
                continue;
            }
            // onComplete may have come during Start already
            if (Current == expression && !Control->IsWaiting()) Finish(true);
        }
        Starting = false;
        // The timer ticks only while an evaluation is under way. It does not exist until the first
        // one gets as far as being started.
        if (Timer) Timer->SetEnabled(Current != nullptr);
    }

    // The expression started (and made the current one); null when it could not start.
    std::shared_ptr<IDebugExpression> Start(TItem& item) {
        try {
            std::shared_ptr<IDebugExpression> expression;
            if (!item.Context ||
                item.Context->ParseLanguageText(item.Expr, kParseRadix, std::u16string(), item.Flags, expression) !=
                    S_OK ||
                !expression)
                return nullptr;
            auto callback = std::dynamic_pointer_cast<IDebugExpressionCallBack>(Owner.ScriptUI);
            Control = std::dynamic_pointer_cast<IScriptUIControl>(Owner.ScriptUI);
            if (!callback || !Control) return nullptr;
            // Has to come before the expression starts: the completion may arrive inside that
            // call, and raising the flag afterwards would wipe it out and leave the evaluation
            // waiting for its time limit.
            Control->BeginWait();
            // The COM object and the timer keep these handlers and may outlive the queue, so they
            // hold it weakly and do nothing once it is gone.
            std::weak_ptr<TMSEvaluations> weak = Self;
            Control->SetCompletionHandler([weak] {
                if (auto self = weak.lock(); self && self->Current && !self->Control->IsWaiting()) self->Finish(true);
            });
            // Current and its callback are in place before the engine is started, so that a
            // completion arriving during the start finds something to finish.
            Current = expression;
            CurrentDone = std::move(item.Done);
            // A negative limit counts as 0 and ends the evaluation at its first tick. With 3000
            // and a start at tick 10000 the deadline is 13000, noticed at the first check at or
            // after it.
            Deadline = GetTickCount64Safe() + static_cast<std::uint64_t>(std::max(0, MSDebuggerHooks().EvaluateLimitMs));
            // The state at the start is remembered so that Check ends an evaluation only when the
            // session leaves that state. One begun while the script was running is not ended
            // merely because nothing is paused.
            WasRunning = Owner.Running.load();
            WasPaused = Owner.Paused.load();
            if (!Timer)
                Timer = NewTimer(kCheckIntervalMs, [weak](TObject*) {
                    if (auto self = weak.lock()) self->Check();
                });
            if (expression->Start(callback) != S_OK) {
                Current.reset();
                // Hands the callback back for StartNext to answer. If a completion already used
                // it, what comes back is empty and nobody is answered twice.
                item.Done = std::move(CurrentDone);
                return nullptr;
            }
            return expression;
        } catch (...) {
            LogCaught("Starting an evaluation");
            Current.reset();
            // The callback returns to the item only if it had been moved out. An exception before
            // that point leaves it in the item, and copying the empty one over it would lose the
            // answer.
            if (CurrentDone) item.Done = std::move(CurrentDone);
            return nullptr;
        }
    }

    // A timer tick: an evaluation the session no longer waits for, or that ran out of time, ends.
    void Check() {
        if (!Current) {
            if (Timer) Timer->SetEnabled(false);
            return;
        }
        // A second way to notice completion, besides the handler. It is tested before the reasons
        // to give up, so a result that arrived at the last moment still counts.
        if (Control && !Control->IsWaiting()) {
            Finish(true);
            return;
        }
        // A host that has ended or hangs sends no completion, so these conditions have to be
        // polled. After a resume the frame the expression belongs to is no longer the stopped one.
        if (Owner.InStop || Owner.State.load() == TDebuggerState::Stopping || (WasRunning && !Owner.Running.load()) ||
            (WasPaused && !Owner.Paused.load()) || GetTickCount64Safe() >= Deadline)
            Finish(false);
    }

    // Answers the current evaluation: with its expression when it completed, else with none (then
    // the expression is aborted).
    void Finish(bool completed) {
        // Current and its callback are moved out before anything else is called. The answer may
        // start another evaluation or end the session, and either must find this one already gone;
        // it also keeps one evaluation from being answered twice.
        std::shared_ptr<IDebugExpression> expression = std::move(Current);
        TMSDebugger::TExpressionDone done = std::move(CurrentDone);
        Current.reset();
        CurrentDone = nullptr;
        if (!completed && expression) {
            // A host that ended, hangs or never answers: the expression goes, without result.
            try {
                expression->Abort();
            } catch (...) {
                LogCaught("Aborting an expression the host does not answer");
            }
        }
        if (done) {
            // An exception from the receiver is logged and goes no further, so that the next
            // waiting evaluation is still started.
            try {
                done(completed ? expression : nullptr);
            } catch (...) {
                LogCaught("Answering an evaluation");
            }
        }
        StartNext();
    }

    // The session ends: every evaluation is answered without result.
    void AbortAll() {
        // The queue is emptied before the current evaluation is finished, because Finish calls
        // StartNext and would otherwise start the next one in a session that is ending. The order
        // of answers stays: the current one first, then the others as asked.
        std::deque<TItem> waiting = std::move(Waiting);
        Waiting.clear();
        if (Current) Finish(false);
        for (TItem& item : waiting)
            if (item.Done) item.Done(nullptr);
    }

    TMSDebugger& Owner;
    // Weak, since a shared pointer to itself would keep the object alive for good.
    std::weak_ptr<TMSEvaluations> Self;
    std::deque<TItem> Waiting;
    std::shared_ptr<IDebugExpression> Current;
    // Belongs to Current: both are set in Start and both are cleared before the callback is
    // called.
    TMSDebugger::TExpressionDone CurrentDone;
    std::shared_ptr<IScriptUIControl> Control;
    std::uint64_t Deadline = 0;
    bool WasRunning = false;
    bool WasPaused = false;
    bool Starting = false;
    IPtr<IFPTimer> Timer;
};

// ---- evaluation ----

void TMSDebugger::StartExpression(std::shared_ptr<IDebugExpressionContext> context, const std::u16string& expr,
                                  std::uint32_t flags, TExpressionDone done) {
    // Made on first use. Self must be set before anything is added, because Start copies it into
    // the handlers, and an empty one would make them do nothing.
    if (!FEvaluations) {
        FEvaluations = std::make_shared<TMSEvaluations>(*this);
        FEvaluations->Self = FEvaluations;
    }
    // held while it runs: an answer may end the session
    std::shared_ptr<TMSEvaluations> evaluations = FEvaluations;
    evaluations->Add({std::move(context), expr, flags, std::move(done)});
}

namespace {

// Answers the text of Expr in Context, or nothing without a context.
void AnswerExpressionText(TMSDebugger& debugger, std::shared_ptr<IDebugExpressionContext> context,
                          const std::u16string& expr, std::uint32_t flags, TMSDebugger::TTextDone done) {
    if (!context) {
        if (done) done({});
        return;
    }
    debugger.StartExpression(std::move(context), expr, flags,
                             [done = std::move(done)](const std::shared_ptr<IDebugExpression>& expression) {
                                 if (done) done(expression ? ResultText(*expression) : std::u16string());
                             });
}

}  // namespace

void TMSDebugger::AbortEvaluations() {
    // The local pointer keeps the queue alive while the answers run, as one of them may release
    // the debugger's own. Without a queue there is nothing to answer.
    if (std::shared_ptr<TMSEvaluations> evaluations = FEvaluations) evaluations->AbortAll();
}

void TMSDebugger::EvaluateGlobalExpr(const std::u16string& expr, std::uint32_t flags, TTextDone done) {
    std::shared_ptr<IDebugExpressionContext> context;
    try {
        std::shared_ptr<IEnumDebugExpressionContexts> contexts;
        // Without an application the context stays null and the answer is empty text, given before
        // this method returns.
        if (!Application) {
        } else if (Application->EnumGlobalExpressionContexts(contexts) == S_OK && contexts) {
            contexts->Reset();
            // An empty list of global contexts ends in an empty answer too. The first thread's
            // frame is tried only when the list itself cannot be had.
            if (contexts->Next(context) != S_OK) context.reset();
        } else {
            std::shared_ptr<IEnumRemoteDebugApplicationThreads> threads;
            std::shared_ptr<IRemoteDebugApplicationThread> thread;
            if (Application->EnumThreads(threads) == S_OK && threads) {
                threads->Reset();
                if (threads->Next(thread) == S_OK) context = TopFrameContext(thread);
            }
        }
    } catch (...) {
        LogCaught("Finding the application's expression context");
        context.reset();
    }
    AnswerExpressionText(*this, std::move(context), expr, flags, std::move(done));
}

void TMSDebugger::EvaluateInFrame(const std::u16string& expr, std::uint32_t flags, TTextDone done) {
    std::shared_ptr<IDebugExpressionContext> context;
    try {
        // When nothing is paused the context stays null, so the callback gets empty text at once,
        // inside this call. Callers must be ready for an answer before the method returns.
        if (Paused.load()) context = TopFrameContext(BreakState().BreakThread);
    } catch (...) {
        LogCaught("Finding the stopped frame's expression context");
        context.reset();
    }
    AnswerExpressionText(*this, std::move(context), expr, flags, std::move(done));
}

// Done is called without a check and must not be empty, unlike in the text variants. It gets null
// when there is no stopped frame, when the evaluation gave no result, or when the result cannot be
// read as a property.
void TMSDebugger::EvaluateToProperty(const std::u16string& expr, std::uint32_t flags, TPropertyDone done) {
    std::shared_ptr<IDebugExpressionContext> context;
    try {
        context = TopFrameContext(BreakState().BreakThread);
    } catch (...) {
        LogCaught("Finding the stopped frame's expression context");
        context.reset();
    }
    if (!context) {
        done(nullptr);
        return;
    }
    StartExpression(context, expr, flags, [done](const std::shared_ptr<IDebugExpression>& expression) {
        std::shared_ptr<IDebugProperty> prop;
        if (expression) {
            try {
                HRESULT code = S_OK;
                expression->GetResultAsDebugProperty(code, prop);
            } catch (...) {
                LogCaught("Reading an evaluation's property");
                prop.reset();
            }
        }
        done(prop);
    });
}

// Works in two steps: the expression is evaluated to the property it stands for, then the value is
// written to that property as text. A failure in either step, or an exception, is reported as
// false.
void TMSDebugger::SetPropertyValue(const std::u16string& expr, const std::u16string& value,
                                   std::function<void(bool ok)> done) {
    EvaluateToProperty(expr, kEvalFlags, [value, done](const std::shared_ptr<IDebugProperty>& prop) {
        bool ok = false;
        try {
            ok = prop && prop->SetValueAsString(value, kValueRadix) == S_OK;
        } catch (...) {
            LogCaught("Setting a value");
        }
        if (done) done(ok);
    });
}

void TMSDebugger::DoEvaluateGlobal(const std::string& expr, std::string& text) {
    // sent, not awaited: nothing waits for the engine
    text.clear();
    // The empty callback means that the engine evaluates and the result is dropped, so the
    // caller's text stays empty.
    EvaluateGlobalExpr(UTF8ToWide(expr), kEvalFlags, nullptr);
}

bool TMSDebugger::ExecuteScript(const std::string& script) {
    // True tells only that the script was handed over, not that it ran without an error.
    if (!Paused.load()) return false;
    EvaluateInFrame(UTF8ToWide(script), kEvalFlags, nullptr);
    return true;
}

void TMSDebugger::DoEvaluateText(const std::string& expr, TDebugAsyncRequest* request, std::string& text) {
    text.clear();
    // the answer comes only through a request: nothing waits for the engine
    if (!request || !request->Callback) return;
    const TLaterAnswer answer = TakeLaterAnswer(request);
    // The lambda holds the taken answer, not the request pointer, since it may run long after this
    // call has returned.
    EvaluateInFrame(UTF8ToWide(expr), kEvalFlags, [answer, expr](const std::u16string& value) {
        TDebugPropertyInfo info;
        info.Name = expr;
        info.Value = WideToUTF8(value);
        answer.Give({info});
    });
}

// Needs up to two evaluations: the first reads the text, and only a value that stands for an
// object leads to a second that lists its members. A value of 42 is shown as it is, while {...}
// goes on to the members.
void TMSDebugger::EvaluateHintAsync(const std::string& expr, THintText done) {
    if (!done) return;
    if (!Paused.load()) {
        done(std::string());
        return;
    }
    const std::u16string wideExpr = UTF8ToWide(expr);
    EvaluateInFrame(wideExpr, kEvalFlags, [this, wideExpr, done](const std::u16string& value) {
        // The pause is checked again because the first answer may come after the script was
        // resumed; the text already at hand is then shown.
        if (!IsObjectValue(value) || !Paused.load()) {
            done(WideToUTF8(value));
            return;
        }
        // An object: every member, "[Events]" and "[Globals]" too; the object's own value is not a line.
        EvaluateToProperty(wideExpr, kEvalFlags, [value, done](const std::shared_ptr<IDebugProperty>& prop) {
            TWideString lines;
            try {
                std::shared_ptr<IEnumDebugPropertyInfo> members;
                if (!prop ||
                    prop->EnumMembers(kInfoFields, kParseRadix, IDebugPropertyEnumType_LocalsPlusArgs, members) !=
                        S_OK ||
                    !members) {
                    // When the members cannot be listed the object's own text is the hint; an
                    // object that has none gives an empty hint further down.
                    done(WideToUTF8(value));
                    return;
                }
                std::uint32_t count = 0;
                if (members->GetCount(count) != S_OK || count == 0) {
                    done(std::string());
                    return;
                }
                DebugPropertyInfo member;
                while (members->Next(member) == S_OK) {
                    // A member x with the value 1 becomes the line "x = 1".
                    WideAppendWithSeparator(lines, member.m_bstrName + u" = " + member.m_bstrValue, u"\r\n");
                    // A fresh record for each member, so that a field the engine leaves unset does
                    // not keep the previous member's text.
                    member = DebugPropertyInfo();
                }
            } catch (...) {
                LogCaught("Listing an object's members for its hint");  // what was answered so far is shown
            }
            done(WideToUTF8(lines));
        });
    });
}

// True promises an answer through the request, false means that none will come. The answer is one
// record, or an empty list when the property cannot be read.
bool TMSDebugger::DoEvaluate(const std::string& expr, TDebugPropertyInfo& info, TDebugAsyncRequest* request) {
    // the answer comes only through a request: nothing waits for the engine
    if (!request || !request->Callback) return false;
    const TLaterAnswer answer = TakeLaterAnswer(request);
    EvaluateToProperty(UTF8ToWide(expr), kEvalFlags, [this, answer, expr](const std::shared_ptr<IDebugProperty>& prop) {
        TDebugPropertyInfo value;
        value.Name = expr;
        try {
            DebugPropertyInfo rec;
            if (!prop || prop->GetPropertyInfo(kInfoFields, kValueRadix, rec) != S_OK) {
                answer.Give({});
                return;
            }
            // Replaces the name set above with the one the engine reports.
            FillPropertyInfo(value, rec);
        } catch (...) {
            LogCaught("Evaluating " + expr);
            answer.Give({});
            return;
        }
        // An object, a function or any value with text is complete and needs no second evaluation.
        if (value.Kind != 0 || !value.Value.empty()) {
            answer.Give({value});
            return;
        }
        // An empty plain value is read again as text.
        EvaluateInFrame(UTF8ToWide(expr), kEvalFlags, [answer, value](const std::u16string& text) mutable {
            value.Value = WideToUTF8(text);
            answer.Give({value});
        });
    });
    return true;
}

bool TMSDebugger::DoSetValue(const std::string&, const std::string&) {
    // only through SetValueAsync: nothing waits for the engine
    return false;
}

void TMSDebugger::DoSetValueLater(const std::string& expr, const std::string& value, TDebugAsyncRequest* request) {
    if (!request || !request->Callback) return;
    const TLaterAnswer answer = TakeLaterAnswer(request);
    // The success flag is dropped: the empty answer tells the receiver that the attempt is over,
    // not how it went.
    SetPropertyValue(UTF8ToWide(expr), UTF8ToWide(value), [answer](bool) { answer.Give({}); });
}

bool TMSDebugger::DoGetVariables(const std::string& path, TDebugPropertyInfoArray& vars, bool, TDebugAsyncRequest* request) {
    if (path.empty()) {
        // The frame's own locals need no evaluation: they are listed at once.
        std::shared_ptr<IDebugProperty> prop;
        try {
            GetFrameLocalsProperty(BreakState().BreakThread, prop);
        } catch (...) {
            LogCaught("Reading the variables of the frame");
            prop.reset();
        }
        // Vars is filled before the method returns, which is why the request is not touched on
        // this path.
        if (prop) EnumPropertyMembers(prop, &TMSDebugger::AddPropertyInfo, &vars, IDebugPropertyEnumType_LocalsPlusArgs);
        return false;  // the framework judges by whether Vars is empty
    }
    // A watch node's path is its full expression: members are always fetched again by it.
    if (!request || !request->Callback) return false;
    const TLaterAnswer answer = TakeLaterAnswer(request);
    // A property that could not be evaluated gives an empty list, so the request is answered
    // either way.
    EvaluateToProperty(UTF8ToWide(path), kEvalFlags, [this, answer](const std::shared_ptr<IDebugProperty>& prop) {
        TDebugPropertyInfoArray members;
        if (prop) EnumPropertyMembers(prop, &TMSDebugger::AddPropertyInfo, &members, IDebugPropertyEnumType_LocalsPlusArgs);
        answer.Give(members);
    });
    return true;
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

// Kind is 1 for an object, 2 for a function or the "[Methods]" group and 0 for a plain value, and
// the order of the tests matters. "[Methods]" goes first so that an object-like value does not
// make it 1; an object value then wins over the type, so a type naming a function with the value
// {...} is still 1.
void TMSDebugger::FillPropertyInfo(TDebugPropertyInfo& info, const DebugPropertyInfo& rec) {
    info.Name = WideToUTF8(rec.m_bstrName);
    info.Value = WideToUTF8(rec.m_bstrValue);
    info.TypeName = WideToUTF8(rec.m_bstrType);
    if (SameAsciiText(rec.m_bstrName, u"[Methods]")) info.Kind = 2;
    else if (IsObjectValue(rec.m_bstrValue)) info.Kind = 1;
    else if (AsciiLowerWide(rec.m_bstrType).find(u"function") != std::u16string::npos) info.Kind = 2;
    else info.Kind = 0;
    // The engine is asked for members only when the value is an object, which saves a call for
    // every plain one.
    info.HasChildren = info.Kind == 1 && HasPropertyMembers(rec.m_pDebugProp);
}

// The callback for EnumPropertyMembers; data must point to a TDebugPropertyInfoArray, as the cast
// cannot check it.
void TMSDebugger::AddPropertyInfo(const DebugPropertyInfo& rec, void* data) {
    auto& vars = *static_cast<TDebugPropertyInfoArray*>(data);
    vars.emplace_back();
    FillPropertyInfo(vars.back(), rec);
}

// The whole text has to match, so "[object]" counts in any letter case but "[object Object]" does
// not.
bool TMSDebugger::IsObjectValue(const std::u16string& value) {
    return value == u"{...}" || SameAsciiText(value, u"[object]");
}

// Applies to the variable lists only; the hint enumerates members itself and shows these groups as
// well.
bool TMSDebugger::IsHiddenMember(const std::u16string& name) {
    return SameAsciiText(name, u"[Events]") || SameAsciiText(name, u"[Globals]");
}

}  // namespace orvik
