#include "shell/gui/hints/text_frame_hints.h"

#include <QCursor>
#include <QToolTip>

#include <memory>

#include "codemodel/caret/caret_entry_points.h"
#include "codemodel/lookup/item_info.h"
#include "debug/framework/debug_protocol.h"
#include "debug/framework/debug_session.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/frames/text_frame_registration.h"
#include "editor/gui/source_editor/editor_control.h"
#include "editor/gui/text/editor_text_routines.h"
#include "widgets/core/qt_text.h"
#include "shell/hints/window_hints.h"

namespace orvik {

namespace {

// The hints' own context, so that the caret's stays as the idle work left it.
TLangsItemInfo& HintItemInfo() {
    static std::unique_ptr<TLangsItemInfo> info = std::make_unique<TLangsItemInfo>(true);
    return *info;
}

}  // namespace

void InstallTextFrameHintHooks() {
    THintHooks& hooks = HintHooks();
    // While the run's session is paused, a hint shows the value under the mouse.
    hooks.DebuggerPaused = [] {
        const TDebugSession* s = ActiveDebugSession();
        return s && s->Paused();
    };
    hooks.DebuggerRunning = [] {
        const TDebugSession* s = ActiveDebugSession();
        return s && s->Running();
    };
    // The value comes when the debuggee answers; the window goes on meanwhile.
    hooks.EvaluateExpressionAsync = [](const std::string& expression, std::function<void(const std::string&)> done) {
        TDebugSession* s = ActiveDebugSession();
        if (!s) {
            if (done) done(std::string());
            return;
        }
        s->Protocol().EvaluateHintAsync(expression, std::move(done));
    };
    hooks.CaretPosition = [](const void*& editor, int& column, int& line) {
        TfmeChild* frame = ActiveTextFrame();
        if (!frame || !frame->Editor()) return false;
        editor = frame->Editor();
        const TPoint caret = CaretXY(*frame->Editor());
        column = caret.X;
        line = caret.Y;
        return true;
    };
    hooks.ShowLateHint = [](const std::string& hint, int hideMs) {
        TfmeChild* frame = ActiveTextFrame();
        if (!frame || !frame->Editor()) return;
        QToolTip::showText(QCursor::pos(), ToQString(hint), frame->Editor()->viewport(), QRect(), hideMs);
    };
    hooks.FillItemInfo = [](int column, int line, THintContext& context) {
        TfmeChild* frame = ActiveTextFrame();
        if (!frame) return false;
        TLangsItemInfo& info = HintItemInfo();
        TPoint pos{column, line};
        const bool changed = frame->FillItemInfo(info, pos, false, false);
        context.ReferenceText = info.CaretExpression.empty() ? info.ContextName : info.CaretExpression;
        return changed;
    };
    hooks.PrepareItemInfo = [](THintContext& context) {
        TfmeChild* frame = ActiveTextFrame();
        if (!frame) return;
        TLangsItemInfo& info = HintItemInfo();
        frame->PrepareItemInfo(info, false);
        context.LocatedName = info.DeclWord.empty() ? info.ContextName : info.DeclWord;
        context.HintText1 = info.HintSignature;
        context.HintText2 = info.HintDescription;
        context.Flags = info.Flags;
    };
}

}  // namespace orvik
