// Start-up of the shared editor services and the search commands: the value editors' colour and
// open-file dialogs (unless the program has its own) and the services' and search settings. Called
// before the main window is made and undone after it is gone; the main window calls
// SearchMainWindowStarted when it starts.
#pragma once

namespace orvik {

void InstallEditorServicesHooks();
void RemoveEditorServicesHooks();
// A failed search shows the window's hint at the caret from now on.
void SearchMainWindowStarted();

}  // namespace orvik
