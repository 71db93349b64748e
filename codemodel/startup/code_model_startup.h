// Start-up and shutdown of the code model, called in layer order by the program's main and by the
// tests: the base library class, the default completion-line formatters, the application event
// numbers of the code model (each accessor makes sure they were reserved, together and in their
// order, so a module that fires one before the start-up ran still gets its own number), the file
// types' host table; and the release of the registries made on first use, in a fixed order.
#pragma once

namespace orvik {

// Safe to call more than once.
void CodeModelStartUp();
// Frees the registries (a registry never made is skipped) and the objects waiting to be freed.
// Runs on the main thread while no worker of the code model runs.
void CodeModelShutDown();

int LangsFillStateEvent();
int LangsFillStateMainEvent();
int LangsModuleNamesEvent();
// Fired with a TLangsFileStateData when a file's state changes.
int LangsFileStateEvent();
int LangsFileFromModuleEvent();

}  // namespace orvik
