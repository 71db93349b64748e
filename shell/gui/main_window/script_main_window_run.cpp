// TfrmMain: the run target. The window makes it over the debugger data module, hands it the
// output window and the layouts, and answers the base's main-file questions through it.
#include "shell/gui/main_window/script_main_window.h"

#include <QKeySequence>
#include <QToolBar>

#include "widgets/controlbar/control_bar.h"

#include "debug/framework/debug_hooks.h"
#include "debug/framework/debugger_manager.h"
#include "debug/gui/dbg_module.h"
#include "foundation/threads/thread.h"
#include "libmodels/nodejs/node_environment.h"
#include "widgets/actions/action_list.h"
#include "shell/gui/docking/dock_manager.h"
#include "shell/gui/main_window/main_window_hooks.h"
#include "shell/gui/main_window/window_guard.h"
#include "shell/gui/run/run_target.h"
#include "shell/gui/run/run_target_hooks.h"
#include "shell/layouts/layout_manager.h"
#include "debug/gui/output/output_form.h"

namespace orvik {

void TfrmMain::CreateRunTarget() {
    SetDbgModule(FdmDbg);
    // The run target takes the module's answers (can run, can debug), its before-run and
    // drop-down handlers, and the tab images.
    FRunTarget = new TRunTarget(*this, *FdmDbg);
    FRunTarget->Hooks.SetLayout = [](const std::string& name) { GetLayoutManager().SetLayout(name); };
    FRunTarget->Hooks.ShowOutputWindow = [this] {
        // The window that gets the user's output comes to the front.
        if (FOutput) DockManager().ShowDockable(FOutput, true, true);
    };
    // The module makes nothing itself: the window's debugger windows, docked through its manager.
    TDbgWindowHooks& h = FdmDbg->Hooks;
    h.CreateWindow = [this](const std::string& name) -> QWidget* {
        if (name == "frmLocals") return FLocals;
        if (name == "frmWatch") return FWatch;
        if (name == "frmOutput") return FOutput;
        // Running Documents is made on first use.
        if (name == "frmDbgApps") return GetDockWindowByName("DbgApps");
        return nullptr;
    };
    h.ToggleWindow = [](QWidget* w) { DockManager().ToggleDockable(w); };
    h.IsWindowShown = [](QWidget* w) { return DockManager().IsInFront(w); };
    h.ShowWindow = [](QWidget* w, bool activate) { DockManager().ShowDockable(w, true, activate); };
    h.ActiveFileName = [this] {
        TCustomChildFrame* f = ActiveChild();
        return f ? f->GetFileName() : std::string();
    };
    h.SetActiveRunFile = [this](const std::string& fileName, bool pinned) {
        if (FRunTarget) FRunTarget->SetActiveRunFile(fileName, pinned, true);
    };
    // npm installs of the Node.js environment report through the manager, also from worker threads.
    NodeEnvironmentHooks().ShowOutput = [] {
        TThread::Queue(nullptr, [] {
            if (DebuggerManagerExists()) DebuggerManager().DoConsoleShow();
        });
    };
    NodeEnvironmentHooks().AddOutputLine = [](const std::string& line) {
        if (DebuggerManagerExists()) DebuggerManager().AddLine(line, nullptr, false);
    };
    InstallRunTargetHooks(*FRunTarget);
    const TWindowGuard guard(this);
    // The debuggee has the user's attention when this window is not the active one.
    DebugHooks().IsLaunchedProcessInForeground = [guard] {
        TfrmMain* self = guard.Get();
        return self && !self->isActiveWindow();
    };
    DebugHooks().ResetMainFileInfo = [guard] {
        TfrmMain* self = guard.Get();
        if (self && self->FRunTarget) self->FRunTarget->ClearMainFileInfo();
    };
}

void TfrmMain::DestroyRunTarget() {
    if (!FRunTarget) return;
    RemoveRunTargetHooks();
    DebugHooks().IsLaunchedProcessInForeground = nullptr;
    DebugHooks().ResetMainFileInfo = nullptr;
    NodeEnvironmentHooks().ShowOutput = nullptr;
    NodeEnvironmentHooks().AddOutputLine = nullptr;
    FdmDbg->Hooks = TDbgWindowHooks();
    // Before the module, whose handlers it clears.
    delete FRunTarget;
    FRunTarget = nullptr;
    if (DbgModule() == FdmDbg) SetDbgModule(nullptr);
}

void TfrmMain::CreateRunToolBars() {
    for (QToolBar* bar : FdmDbg->CreateToolbars(this, ControlBar1)) bar->show();
}

QWidget* TfrmMain::CreateOutputWindow() {
    auto* output = new TfrmOutput(this);
    output->SetDefaultLineHandler([this](const std::string& line) { return OutputLineJump(line); });
    frmOutput = output;
    return output;
}

void TfrmMain::ShowRunTargetImages() {
    if (!FRunTarget) return;
    FRunTarget->ResetTabImages();
    FRunTarget->ShowRunTabImage();
}

TCustomChildFrame* TfrmMain::GetMainFileChild() {
    return FRunTarget ? FRunTarget->GetMainFileChild() : TCustomMainForm::GetMainFileChild();
}

std::string TfrmMain::GetMainFileName() {
    return FRunTarget ? FRunTarget->GetMainFileName() : TCustomMainForm::GetMainFileName();
}

void TfrmMain::SetMainFileName(const std::string& fileName) {
    if (FRunTarget) FRunTarget->SetMainFileName(fileName);
    else TCustomMainForm::SetMainFileName(fileName);
}

void TfrmMain::RequestRunCaptionsUpdate() {
    if (FRunTarget) FRunTarget->RequestRunCaptionsUpdate(1);
}

bool TfrmMain::SaveChild(TCustomChildFrame*& frame) {
    if (!TCustomMainForm::SaveChild(frame)) return false;
    // A saved document may have a new name or type.
    if (FRunTarget && frame) FRunTarget->ChildSaved(frame);
    return true;
}

}  // namespace orvik
