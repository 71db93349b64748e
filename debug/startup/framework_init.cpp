// Start and end of the debugger framework.
#include "debug/startup/framework_init.h"

#include "debug/breakpoints/breakpoint_projects.h"
#include "debug/breakpoints/breakpoint_store.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "debug/paths/paths_manager.h"

namespace orvik {

void FreeDefaultDebugger();
void EndDebuggerWatchdogs(TCustomDebugger* debugger);
void DeleteLeftoverTempFolders();

namespace {
bool gInitialized = false;
}

void InitDebuggerFramework() {
    if (gInitialized) return;
    // Set before the work, so a call made during the start-up returns at once.
    gInitialized = true;
    DebuggerStateEvent();
    DebugChoiceEvent();
    BreakpointsChangedEvent();
    DefaultDebugger();
    DebuggerManager();
    DefaultPathsManager();
    SessionBreakpointStoreName();
    InstallDebuggerServices();
    InstallProjectBreakpoints();
    // The back-ends register last, when the manager, the events and the services they may use are
    // in place.
    RegisterDebuggerBackEnds();
}

void DoneDebuggerFramework() {
    if (!gInitialized) return;
    // Cleared, so that a later InitDebuggerFramework does the whole start-up again.
    gInitialized = false;
    // The watchdogs end first, while the manager and its debuggers still exist; the temporary
    // folders go last, after the back-ends that may use them.
    EndDebuggerWatchdogs(nullptr);
    RemoveDebuggerServices();
    FreeDebuggerManager();
    FreeDefaultDebugger();
    FreeDefaultPathsManager();
    DeleteLeftoverTempFolders();
}

bool DebuggerFrameworkInitialized() { return gInitialized; }

}  // namespace orvik
