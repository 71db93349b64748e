/*
 * Decides the text, visibility and display time of a hint from the kind of control under the
 * mouse. HandleShowHint dispatches the request; editor requests go to EditorHint, which joins the
 * declaration texts of a context or, while the debugger is paused, has LateHint ask for a value. A
 * value that arrives after the call has returned reaches the window through the ShowLateHint hook
 * instead of the hint argument. The hooks, the advice counter, the editor context and the ticket
 * for late answers live in function-local statics and outlast each call. ProjectActive must be
 * installed first, since without it no hint is touched.
 */
#include "shell/hints/window_hints.h"

#include "foundation/core/helpers.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace orvik {

namespace {

std::atomic<int>& AdviceCount() {
    static std::atomic<int> count{0};
    return count;
}

// The editor's context: the second shared context of the code model, which neither completion
// nor parameter hints use. Kept across calls so that an unchanged position is not resolved again.
THintContext& EditorContext() {
    static THintContext context;
    return context;
}

// Strips blanks and control bytes at both ends. The cast to unsigned char keeps UTF-8 bytes of
// 0x80 and above from comparing as negative and being cut off.
std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

// Empty parts add nothing, so a missing text leaves no blank line in the hint.
void Join(std::string& out, const std::string& part) {
    if (part.empty()) return;
    if (!out.empty()) out += '\n';
    out += part;
}

// The number of the newest request. A late answer is shown only if its own number is still the
// current one.
std::atomic<uint64_t>& LateHintTicket() {
    static std::atomic<uint64_t> ticket{0};
    return ticket;
}

// Asks for the value without waiting: an answer at once becomes Hint; a later one is shown by the
// window unless a newer hint was asked for or the caret moved on meanwhile.
void LateHint(const std::string& expression, std::string& hint) {
    const THintHooks& hooks = HintHooks();
    const uint64_t ticket = ++LateHintTicket();
    const void* editor = nullptr;
    int column = 0, line = 0;
    const bool caretKnown = hooks.CaretPosition && hooks.CaretPosition(editor, column, line);
    struct TState {
        bool Returned = false;
        bool AnsweredNow = false;
        std::string Value;
    };
    // The callback may run long after this function has returned, so both sides share the state
    // instead of referring to locals.
    auto state = std::make_shared<TState>();
    hooks.EvaluateExpressionAsync(Trim(expression), [=](const std::string& value) {
        if (!state->Returned) {
            state->AnsweredNow = true;
            state->Value = value;
            return;
        }
        if (ticket != LateHintTicket().load()) return;
        // The hooks are fetched again: using the outer reference here would make the lambda copy
        // the whole structure and miss hooks replaced meanwhile.
        const THintHooks& now = HintHooks();
        if (caretKnown) {
            const void* e = nullptr;
            int c = 0, l = 0;
            if (!now.CaretPosition || !now.CaretPosition(e, c, l) || e != editor || c != column || l != line) return;
        }
        if (now.ShowLateHint) now.ShowLateHint(expression + " = " + value, HintLongHideMs);
    });
    state->Returned = true;
    // With no answer yet the hint stays empty, which makes EditorHint set canShow to false until
    // ShowLateHint brings the value.
    hint = state->AnsweredNow ? expression + " = " + state->Value : std::string();
}

void EditorHint(const THintRequest& r, std::string& hint, bool& canShow, int& hideMs) {
    const THintHooks& hooks = HintHooks();
    hideMs = HintLongHideMs;
    hint.clear();
    // Below the end of the text (or left of the first column) there is nothing to tell.
    if (r.Column >= 1 && r.Line >= r.MouseRow) {
        THintContext& context = EditorContext();
        const bool changed = hooks.FillItemInfo && hooks.FillItemInfo(r.Column, r.Line, context);
        if (hooks.DebuggerPaused && hooks.DebuggerPaused()) {
            // The selection under the mouse wins over the expression at the position, and the
            // located name is the last resort.
            std::string expression = r.InSelection && !r.SelectedText.empty() ? r.SelectedText : context.ReferenceText;
            if (expression.empty()) expression = context.LocatedName;
            if (!expression.empty() && hooks.EvaluateExpressionAsync) LateHint(expression, hint);
            else if (!expression.empty()) hint = expression + " = ";
        } else {
            // An unchanged position skips the resolving and reuses the texts left in the kept
            // context.
            if (changed && hooks.PrepareItemInfo) hooks.PrepareItemInfo(context);
            if (!context.HintText1.empty() && (context.Flags & 0x2000)) {
                hint = context.HintText1;
            } else {
                Join(hint, context.HintText2);
                Join(hint, context.HintText1);
            }
        }
    }
    if (hint.empty()) canShow = false;
}

}  // namespace

THintHooks& HintHooks() {
    static THintHooks hooks;
    return hooks;
}

int TabHintAdviceCount() { return AdviceCount(); }

// Raising the ticket is enough to cancel: a request holding 5 finds 6 when its answer comes and
// returns without showing it.
void CancelLateHint() { ++LateHintTicket(); }

void ResetHintState() {
    AdviceCount() = 0;
    EditorContext() = THintContext();
}

// An exception from a hook is logged here and does not reach the window; whatever was already
// written to the arguments stays.
void HandleShowHint(const THintRequest& request, std::string& hint, bool& canShow, int& hideMs) {
    const THintHooks& hooks = HintHooks();
    if (!hooks.ProjectActive || !hooks.ProjectActive()) return;
    try {
        switch (request.Kind) {
        case hckHistoryCombo: {
            std::string text;
            Join(text, request.Text);
            Join(text, request.Hint);
            Join(text, HistoryComboKeys);
            hint = text;
            break;
        }
        case hckEditor:
            EditorHint(request, hint, canShow, hideMs);
            break;
        case hckDocumentTab: {
            hint = request.FileName;
            const bool running = hooks.DebuggerRunning && hooks.DebuggerRunning();
            // The counter moves only when the advice is really added, so counts 0 to 3 give it and
            // the fifth eligible tab hint shows just the file name.
            if (!running && request.CanRun && AdviceCount() < 4) {
                ++AdviceCount();
                hint += std::string("\n") + MainFileAdvice;
            }
            break;
        }
        case hckStatusBar:
            hideMs = HintLongHideMs;
            hint = request.StatusText;
            break;
        case hckToolButton:
            hint = request.Text;
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        LogError(std::string("A hint's text: ") + e.what());
    }
}

}  // namespace orvik
