// Start-up of the code model: the application event numbers it reserves. Each accessor makes sure
// the numbers were reserved, together and in their order, so a module that fires one before the
// start-up ran still gets its own number.
#pragma once

namespace orvik {

// Reserves the code model's event numbers (once).
void CodeModelStartUp();

int LangsFillStateEvent();
int LangsFillStateMainEvent();
int LangsModuleNamesEvent();
// Fired with a TLangsFileStateData when a file's state changes.
int LangsFileStateEvent();
int LangsFileFromModuleEvent();

}  // namespace orvik
