// The main window's run-target hooks served by a TRunTarget.
#include "shell/gui/run/run_target_hooks.h"

#include <QMenuBar>

#include "debug/framework/debug_events.h"
#include "debug/gui/dbg_module.h"
#include "shell/gui/main_window/custom_main_form.h"
#include "shell/gui/main_window/main_window_hooks.h"
#include "shell/gui/run/run_target.h"
#include "widgets/actions/menu_helpers.h"

namespace orvik {

// Fills the shared run-target hook table with lambdas that call one TRunTarget, and empties it
// again on removal. The lambdas hold a bare pointer to the target, so removal has to come before
// its destruction. Debug events arrive by a separate subscription, which removal finds by the
// table's address and the same name.
void InstallRunTargetHooks(TRunTarget& target) {
    TRunTargetHooks& h = RunTargetHooks();
    TRunTarget* t = &target;
    h.SetActiveRunFile = [t](bool force) {
        TMainFileInfo& info = t->Info();
        // An explicitly set main file stays the target whichever document is active; the empty
        // name is passed only when no frame is active.
        if (info.IsMain) t->SetActiveRunFile(info.FileName, true, force);
        else if (TCustomChildFrame* active = t->Window().ActiveChild()) t->SetRunTarget(active, false, true);
        else t->SetActiveRunFile(std::string(), false, force);
    };
    h.ClearRunTarget = [t] { t->SetRunTarget(nullptr, false, false); };
    // The window's part of the debug events: first, so that its answer is the event's result.
    SubscribeDebugEvents(&RunTargetHooks(), "run-target",
                         [t](const TDebugEventData& data, int& result) {
                             const intptr_t answer = t->HandleDebugEvent(data);
                             // For other event codes the answer is dropped and result keeps its
                             // value.
                             if (data.Code == deBeforeStart) result = int(answer);
                         },
                         true);
    // The run target hears the state changes itself.
    h.DebuggerStateChanged = nullptr;
    h.UpdateRunCaptions = [t] { t->UpdateRunCaptions(); };
    h.CreateRunMenu = [t] {
        TCustomMainForm& window = t->Window();
        TqxMenuItem* project = window.MenuItem("mnuProject");
        if (project) {
            CreateMenuSeparator(project);
            CreateActionMenuItem(project, t->actActiveDocIsMain);
            CreateActionMenuItem(project, t->actSetActiveDocAsMain);
        }
        // The Run menu follows Project.
        QMenuBar* bar = window.GetMainMenu();
        TqxMenuItem* run = t->Dbg().mnuRun;
        // A Run menu already on the bar keeps its place.
        if (!bar || !run || bar->actions().contains(run)) return;
        const QList<QAction*> items = bar->actions();
        const qsizetype at = project ? items.indexOf(project) : -1;
        // insertAction inserts before the given action, hence at + 1: with Project at 1 of 4, Run
        // goes before item 2. If Project is last or absent (-1), Run is appended.
        if (at >= 0 && at + 1 < items.size()) bar->insertAction(items[at + 1], run);
        else bar->addAction(run);
    };
}

void RemoveRunTargetHooks() {
    UnsubscribeDebugEvents(&RunTargetHooks(), "run-target");
    RunTargetHooks() = TRunTargetHooks();
}

}  // namespace orvik
