// Watching files for changes: a handler per file and owner, called on the main thread after the
// file was written, moved in, created or deleted. The projects subsystem may install a monitor of
// its own; the least form here watches the files' folders with inotify, gathers the notices of a
// short while and delivers each changed file once.
#pragma once

#include <functional>
#include <string>

namespace orvik {

using TFileChangeHandler = std::function<void(const std::string& fileName)>;

struct TFileMonitorHooks {
    std::function<void(const std::string& fileName, TFileChangeHandler handler, const void* owner)> Monitor;
    std::function<void(const void* owner)> RemoveOwner;
};
// Unset hooks: the inotify monitor below.
TFileMonitorHooks& FileMonitorHooks();

void MonitorFile(const std::string& fileName, TFileChangeHandler handler, const void* owner);
// Stops every watch of Owner; a notice already gathered for it is not delivered.
void RemoveFileMonitors(const void* owner);
// Ends the inotify monitor's thread (the end of the program).
void StopFileMonitor();

}  // namespace orvik
