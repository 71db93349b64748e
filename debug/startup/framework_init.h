// Start and end of the debugger framework: the event ids, the default debugger, the manager, the
// shared paths manager, the breakpoint store names, the editor's debugger services, and the
// registration of every back-end (in debug/startup/).
#pragma once

namespace orvik {

// The registration stage of the start-up runs it before the user-interface configuration.
void InitDebuggerFramework();
// End of program: watchdogs ended and waited for, back-ends freed, left-over temporary folders deleted.
void DoneDebuggerFramework();
bool DebuggerFrameworkInitialized();

// Each back-end's explicit registration, in order: the run-only back-end's first, the Active
// Scripting back-end's last (debug/startup/backend_registration.cpp).
void RegisterDebuggerBackEnds();

}  // namespace orvik
