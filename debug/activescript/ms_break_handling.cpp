// Stops, stepping and the event sink's events of the Active Scripting back-end. A session steps
// statement by statement (over at the top level, out of functions) and compares each stop with the
// editor's breakpoints until the engine has loaded the code they belong to; then it plants them
// and lets the engine stop by itself.
#include "debug/activescript/ms_debugger.h"

#include "foundation/core/caught.h"
#include "debug/activescript/script_ui.h"
#include "debug/files/debug_files.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/text/strings.h"
#include "platform/com/com_runtime.h"

#include <algorithm>

namespace orvik {

namespace {

constexpr int kNoticeNoSource = 5;
constexpr int kNoticeSource = 10;
constexpr int kNoticeClosed = 29;
constexpr int kNoticeDisconnect = 32;
constexpr int kNoticeArm = 35;

// More unwanted stops or stops without source than this in a row end the stepping.
constexpr int kStepLimit = 100;
// A page document seen again within this time of arming is still the page's first load.
constexpr std::int64_t kReloadWindowMs = 1000;

// The file name after the last folder separator of a path or URL.
std::u16string NameWithoutFolder(const std::u16string& name) {
    const std::size_t slash = name.find_last_of(u"/\\");
    return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

std::u16string TrimWide(const std::u16string& text) {
    std::size_t first = 0, last = text.size();
    while (first < last && text[first] <= u' ') ++first;
    while (last > first && text[last - 1] <= u' ') --last;
    return text.substr(first, last - first);
}

}  // namespace

// ---- resuming ----

void TMSDebugger::ResumeBreak(BREAKRESUMEACTION action) {
    TBreakState& s = BreakState();
    s.BreakDocument.reset();
    std::shared_ptr<IRemoteDebugApplicationThread> thread = std::move(s.BreakThread);
    s.BreakThread.reset();
    Paused.store(false);
    s.BreakLocation.Line = -1;
    s.BreakLocation.Column = 1;
    if (!Application) return;
    ERRORRESUMEACTION error;
    switch (s.ErrorResumeMode) {
        case 0: error = ERRORRESUMEACTION_AbortCallAndReturnErrorToCaller; break;
        case 4: error = ERRORRESUMEACTION_ReexecuteErrorStatement; break;
        case 5: error = ERRORRESUMEACTION_SkipErrorStatement; break;
        default: return;
    }
    try {
        Application->ResumeFromBreakPoint(thread, action, error);
    } catch (...) {
        // A host that went away cannot be resumed; the session ends by its own notices.
    }
}

void TMSDebugger::DoStepInto() {
    BreakRequested = true;
    ResumeBreak(BREAKRESUMEACTION_STEP_INTO);
}

void TMSDebugger::DoStepOver() { ResumeBreak(BREAKRESUMEACTION_STEP_OVER); }

void TMSDebugger::DoStepOut() {
    BreakRequested = true;
    ResumeBreak(BREAKRESUMEACTION_STEP_OUT);
}

void TMSDebugger::DoPause() {
    if (!Application) return;
    try {
        Application->CauseBreak();
    } catch (...) {
        LogCaught("Pausing the script application");
    }
}

void TMSDebugger::DoResume(bool flag) {
    if (BreakpointsPlanted) {
        ResumeBreak(BREAKRESUMEACTION_CONTINUE);
        if (flag) DoPause();
    } else {
        // Breakpoints not planted yet: only stepping finds them.
        ResumeBreak(BREAKRESUMEACTION_STEP_OVER);
    }
}

void TMSDebugger::DisconnectScriptUI() {
    TBreakState& s = BreakState();
    if (!s.ScriptUIInstance) return;
    try {
        CoDisconnectObject(static_cast<IComObject*>(s.ScriptUIInstance));
    } catch (...) {
        LogCaught("Disconnecting the script window object");
    }
}

// ---- the stop decision ----

bool TMSDebugger::HasBreakpointAtStop() {
    if (BreakRequested) return true;
    TDebugFileRec rec;
    GetDebugFileRec(CurrentFileIndex, rec);
    const int line = BreakState().BreakLocation.Line;
    return std::any_of(rec.Lines.begin(), rec.Lines.end(),
                       [line](const TDebugDocLineInfoRec& e) { return e.Active && e.Line == line; });
}

bool TMSDebugger::ShouldStopHere() {
    return HasBreakpointAtStop() || (StepMode == smStepOver && StopDepth >= BreakState().BreakDepth);
}

void TMSDebugger::StepTowardsBreakpoint() {
    if (ShouldStopHere()) {
        ReportStop(false);
        return;
    }
    ResumeBreak(BreakState().BreakDepth > 1 ? BREAKRESUMEACTION_STEP_OUT : BREAKRESUMEACTION_STEP_OVER);
}

void TMSDebugger::ContinueAfterStop() {
    if (AutoContinueCount > kStepLimit) {
        ResumeBreak(BREAKRESUMEACTION_CONTINUE);
    } else if (StepMode == smStepInto || StepMode == smStepOver) {
        // Still inside what the user stepped over: keep stepping until back at the stop's depth.
        ResumeBreak(BreakState().BreakDepth > StopDepth ? BREAKRESUMEACTION_STEP_OVER : BREAKRESUMEACTION_CONTINUE);
    } else {
        ResumeBreak(BREAKRESUMEACTION_CONTINUE);
    }
    ++AutoContinueCount;
}

void TMSDebugger::ReportStop(bool isException) {
    const TDebugDocumentInfoRec& location = BreakState().BreakLocation;
    const int line = location.Line;
    DoPaused(WideToUTF8(LocationFile), line, location.Column, isException);
    LastStopLine = line;
}

void TMSDebugger::ReportExceptionStop() {
    TBreakState& s = BreakState();
    NotifyDebugEvent(dePausedOnException);
    Paused.store(true);
    DebuggerManager().AddLine(WideToUTF8(s.BreakErrorText), this, false);
    s.ErrorResumeMode = 5;  // the next resume skips the failing statement
    ReportStop(true);
}

void TMSDebugger::HandleMessage(TDebugMessage& msg) {
    const int code = msg.WParam == MainCmdDebugEvent ? int(msg.LParam.AsInt()) : 0;
    if (code != kNoticeNoSource && code != kNoticeSource && code != kNoticeClosed && code != kNoticeDisconnect &&
        code != kNoticeArm) {
        THtmlDebugger::HandleMessage(msg);
        return;
    }
    TBreakState& s = BreakState();
    const TDebuggerState state = State.load();
    if (InStop || state == TDebuggerState::Stopping || Refreshing || state == TDebuggerState::RefreshBegin ||
        state == TDebuggerState::RefreshFilesPrepared || !Running.load()) {
        // The session is ending or reloading: nobody looks at this stop.
        if (Application) {
            try {
                Application->ResumeFromBreakPoint(s.BreakThread, BREAKRESUMEACTION_CONTINUE,
                                                  ERRORRESUMEACTION_SkipErrorStatement);
            } catch (...) {
                LogCaught("Resuming a stop of an ending session");
            }
        }
        return;
    }
    switch (code) {
        case kNoticeNoSource: {
            if (!BreakpointsArmed) {
                BreakpointsArmed = !PageHasScriptBlocks || NoBreakpoints;
                if (BreakpointsArmed) ArmTime = static_cast<std::int64_t>(MSNow());
            }
            if (++NoSourceSteps > kStepLimit) {
                NoSourceSteps = 0;
                ResumeBreak(BREAKRESUMEACTION_CONTINUE);
            } else {
                ResumeBreak(BREAKRESUMEACTION_STEP_OVER);
            }
            return;
        }
        case kNoticeSource:
            break;
        case kNoticeClosed:
            if (Redirect) {
                if (Launcher) Launcher->Terminate(0);
            } else {
                DoStopped();
            }
            return;
        case kNoticeDisconnect:
            DisconnectScriptUI();
            return;
        case kNoticeArm:
            if (Running.load()) {
                BreakpointsArmed = true;
                ArmTime = static_cast<std::int64_t>(MSNow());
            }
            return;
    }

    // A stop with source.
    NoSourceSteps = 0;
    WatchdogLimit = 10;
    ++TickCount;
    try {
        if (!Application || Application->QueryAlive() != S_OK) return;
    } catch (...) {
        // The application is gone: nobody looks at this stop.
        return;
    }
    if (Location) Location->Frames.assign(static_cast<std::size_t>(std::max(0, s.BreakDepth)), {});
    if (Paused.load()) {
        // An exception stop is on screen.
        ReportStop(false);
        return;
    }
    bool changed = false, inMainCode = false, noFile = true;
    ResolveStopLocation(changed, inMainCode, noFile);
    if (s.BreakReason == BREAKREASON_ERROR) {
        ReportExceptionStop();
        return;
    }
    if (!noFile) {
        std::string fileName = WideToUTF8(LocationFile);
        int line = s.BreakLocation.Line;
        if (!MapLocation(fileName, line, s.BreakLocation.Column)) return;
    }
    if (noFile || (s.BreakLocation.Line == LastStopLine && !changed)) {
        // Nothing new to show: the last step goes on.
        switch (StepMode) {
            case smRun:
                LastStopLine = 0;
                DoResume(false);
                break;
            case smStepInto: ResumeBreak(BREAKRESUMEACTION_STEP_INTO); break;
            case smStepOver: ResumeBreak(BREAKRESUMEACTION_STEP_OVER); break;
            case smStepOut: ResumeBreak(BREAKRESUMEACTION_STEP_OUT); break;
            default: break;
        }
        return;
    }
    LastStopLine = 0;
    if (FirstStop) {
        FirstStop = false;
        PlantAllBreakpoints();
        BreakpointsArmed = !PageHasScriptBlocks || NoBreakpoints;
    }
    if (BreakpointsPlanted) {
        if (ShouldStopHere()) {
            ReportStop(false);
            StopDepth = s.BreakDepth;
        } else {
            ContinueAfterStop();
        }
        return;
    }
    if (!BreakpointsArmed && inMainCode) CheckReadyToPlant();
    if (BreakpointsArmed) {
        PlantFileBreakpoints(MainFileW, 1);
        ArmTime = static_cast<std::int64_t>(MSNow());
        BreakpointsPlanted = true;
        if (ShouldStopHere()) ReportStop(false);
        else ResumeBreak(BREAKRESUMEACTION_CONTINUE);
    } else {
        StepTowardsBreakpoint();
    }
    StopDepth = s.BreakDepth;
}

// ---- the event sink's events ----

HRESULT TScriptEventHandler::onAddApplication(std::shared_ptr<IRemoteDebugApplication> application, std::uint32_t) {
    // Another back-end's session has no business with script applications.
    TMSDebugger* d = Owner;
    if (!d || GetActiveDebugger() != d || !application) return S_OK;
    if (!d->Running.load()) return S_OK;
    try {
        application->CauseBreak();
    } catch (...) {
        LogCaught("Breaking into a script application");
    }
    if (!d->Application) d->Application = application;
    return S_OK;
}

HRESULT TScriptEventHandler::onAddChild(std::shared_ptr<IDebugApplicationNode> child) {
    TMSDebugger* d = Owner;
    if (!d || GetActiveDebugger() != d || !child) return S_OK;
    try {
        AdviseNode(child);
        if (!d->Application) return S_OK;
        std::u16string name;
        child->GetName(DOCUMENTNAMETYPE_URL, name);
        // "anonymous code (3)", "eval code": engine-made documents the editor has no file for.
        const std::size_t paren = name.rfind(u'(');
        const std::u16string head = TrimWide(paren == std::u16string::npos ? name : name.substr(0, paren));
        if (EndsWithUTF8IgnoreCase(" code", WideToUTF8(head)) || BreakState().ScriptFileMode) return S_OK;
        if (!name.empty() && SameTextUTF8(WideToUTF8(name), WideToUTF8(d->FileUrl))) {
            const auto now = static_cast<std::int64_t>(MSNow());
            if (d->BreakpointsArmed && now - d->ArmTime <= kReloadWindowMs) {
                d->ArmTime = now;  // still the page's first load
            } else {
                // The page was loaded again: back to stepping until its scripts are there.
                d->Application->CauseBreak();
                d->BreakpointsPlanted = false;
                d->FirstStop = true;
                d->BreakpointsArmed = false;
                ReadScriptBlocks(*d);
                d->LastStopLine = 0;
            }
            return S_OK;
        }
        if (!d->BreakpointsArmed) {
            const std::string file = WideToUTF8(NameWithoutFolder(name));
            for (const std::u16string& known : d->ScriptFileNames)
                if (IsSameFileName(WideToUTF8(known), file)) {
                    d->Application->CauseBreak();
                    break;
                }
        }
        d->PlantNodeBreakpoints(child, 1);
    } catch (...) {
        // A node whose host went away is passed over.
    }
    return S_OK;
}

HRESULT TScriptEventHandler::onRemoveApplication(std::shared_ptr<IRemoteDebugApplication>, std::uint32_t) {
    return S_OK;
}
HRESULT TScriptEventHandler::onRemoveChild(std::shared_ptr<IDebugApplicationNode>) { return S_OK; }
HRESULT TScriptEventHandler::onDetach() { return S_OK; }
HRESULT TScriptEventHandler::onAttach(std::shared_ptr<IDebugApplicationNode>) { return S_OK; }

}  // namespace orvik
