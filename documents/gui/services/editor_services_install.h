// Start-up of the shared editor services and the search commands: the hooks of the document
// frames and of this layer filled from the main window and its active frame. Called once in the
// registration stage of start-up; the main window calls SearchMainWindowStarted when it starts.
#pragma once

namespace orvik {

void InstallEditorServicesHooks();
void RemoveEditorServicesHooks();
// A failed search shows the window's hint at the caret from now on.
void SearchMainWindowStarted();

}  // namespace orvik
