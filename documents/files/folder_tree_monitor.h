// Watching a folder with all its subfolders (also those made later) through inotify. Each watch
// has a thread of its own that gathers the notices of a short while and then calls Changed once,
// on that thread. Symbolic links to folders are not followed, so a link loop is watched once.
#pragma once

#include <functional>
#include <string>

namespace orvik {

// A handle for UnwatchFolderTree; 0 when the folder cannot be watched.
int WatchFolderTree(const std::string& folder, std::function<void()> changed);
// Ends the watch; Changed is not called after it returns (unless it is called from Changed).
void UnwatchFolderTree(int handle);
// The watches that run (the end of the program stops them all).
int FolderTreeWatchCount();
void StopFolderTreeWatches();

}  // namespace orvik
