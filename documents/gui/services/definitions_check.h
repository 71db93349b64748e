// The definitions check: a background thread, at most one at a time, that parses the files the code
// model queued and the active document when its text changed, has a file's automatic code checks
// run and refreshes the code explorer. Everything that touches windows runs on the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/base.h"

namespace orvik {

class ILangsFile;
class TThread;

inline constexpr size_t kCheckDefsStackSize = 4194304;

// Starts a check once the program has finished starting (application state 0x04).
void CheckDefinitions(bool force);
// The start rules, then a new thread unless one runs; Force makes a running thread stop draining.
void StartDefinitionsCheck(bool force);
// The check timer's tick: as CheckDefinitions(false), but a thread starts only when the check has
// work (the active document to parse or to check, a file to check again, a queued parse request, a
// start event asked for). Without work the tick's steps on the main thread run, and nothing else.
void CheckDefinitionsOnTick();
// The services' messages: 1010 runs CheckDefinitions (Force when Param is 1). True when handled.
bool HandleServicesCommand(uint32_t command, intptr_t param);

// The running check thread; null when none.
TThread* RunningDefinitionsCheck();
// The running check was told to stop draining the parse queue (a forced start).
bool DefinitionsCheckStopsDraining();
// Waits on the main thread until no check runs, serving the main-thread queue meanwhile (the
// check's own synchronous calls need it). False on a time-out.
bool WaitForDefinitionsCheck(uint32_t timeoutMs);

// The file a running check (the data of its start event) checks; empty when none.
std::string DefinitionsCheckFileName(TThread* check);

// Asks the code explorer to show Model's items, when Model is the active frame's and the frame
// does not keep the explorer from it (state 0x20).
void RefreshCodeExplorer(const IPtr<ILangsFile>& model);

}  // namespace orvik
