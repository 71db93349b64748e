// Watching files for changes: a handler per file and owner, called on the main thread after the
// file was written, moved in, created or deleted. The folders of the files are watched with
// inotify; the notices of a short while are gathered and each changed file is delivered once.
#pragma once

#include <functional>
#include <string>

namespace orvik {

using TFileChangeHandler = std::function<void(const std::string& fileName)>;

void MonitorFile(const std::string& fileName, TFileChangeHandler handler, const void* owner);
// Stops every watch of Owner; a notice already gathered for it is not delivered.
void RemoveFileMonitors(const void* owner);
// Ends the inotify monitor's thread (the end of the program).
void StopFileMonitor();

}  // namespace orvik
