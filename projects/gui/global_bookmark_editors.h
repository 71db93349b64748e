// The editor side of the global bookmarks: the text frames' numbered marks and carets, the main
// window's documents and the navigation history.
#pragma once

namespace orvik {

// Installs the editors (once; the main window's documents, found through MainForm()).
void InstallGlobalBookmarkEditors();
void RemoveGlobalBookmarkEditors();

}  // namespace orvik
