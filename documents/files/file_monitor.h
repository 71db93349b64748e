// Watching single files (settings, EditorConfig files, node and .npmrc): an owner's handler per
// file, called when the file's modification time differs from the one last seen (a missing file
// has time 0, so creating and deleting count). The files' folders are watched with inotify, so a
// change is noticed within about 50 ms; files whose folder the system gives no watch for are
// compared at each application-timer tick (event 32) instead. Handlers of one file run in the
// order they were added; with InMainThread through the main thread, else on the monitor's (or the
// timer's) thread.
#pragma once

#include <functional>
#include <string>

namespace orvik {

using TFileChangeHandler = std::function<void(const std::string& fileName)>;

// Nothing while the program ends.
void MonitorFile(const std::string& fileName, TFileChangeHandler handler, const void* owner, bool inMainThread);
// Removes Owner's first watcher of FileName.
void UnmonitorFile(const std::string& fileName, const void* owner);
// Removes every watcher of Owner. A watcher whose notice is pending is not called; one that runs on
// another thread is waited for, so Owner may go once this returns.
void UnmonitorOwner(const void* owner);
// Ends the monitor's thread (the end of the program).
void StopFileMonitor();

// Test support: at most this many folder watches (-1: the system's limit; 0: every file is
// compared at the ticks).
int& FileMonitorWatchCap();

}  // namespace orvik
