// What keeps the project in step with the disk: the scanner that reports every file of the working
// folder once when a project opens (event 30, on its thread), the project monitor that then
// watches the folder and reports changes (event 31), and the children update that brings the
// automatic items of the tree in step after a change, inserting and removing on the main thread.
#pragma once

#include <atomic>
#include <memory>

#include "codemodel/projects/project_events.h"
#include "foundation/threads/thread.h"

namespace orvik {

class TCustomProject;

class TProjectScanner : public TThread, public ScanStepData {
public:
    explicit TProjectScanner(std::shared_ptr<TCustomProject> project);
    ~TProjectScanner() override;
    // Set by the project monitor when it abandons the scan.
    std::atomic<bool> Cancelled{false};
    TCustomProject* Project() const { return FProject.get(); }

protected:
    void Execute() override;

private:
    std::shared_ptr<TCustomProject> FProject;
};

// Starts the project monitor (events 17 and 20) and installs the children update as the project's
// reaction to changes; Stop undoes both and ends what runs.
void StartProjectMonitor();
void StopProjectMonitor();
// The running scanner, and whether the folder is watched (for tests).
bool ProjectScanRunning();
bool ProjectFolderWatched();

// Starts a children update of Project unless one runs; a change during a running update's walk
// gives it one more pass.
void StartChildrenUpdate(TCustomProject* project);
bool ChildrenUpdateRunning();
// Test support: the pause before the walk (ten times 100 ms).
uint32_t& ChildrenUpdatePauseMs();

}  // namespace orvik
