#include "projects/model/projects_module.h"

#include <atomic>

#include "projects/files/project_file_list.h"
#include "projects/items/project_item.h"
#include "projects/model/custom_project.h"
#include "projects/scanning/project_scanning.h"
#include "projects/react/create_react_app.h"
#include "projects/sdk/sdk_paths.h"
#include "projects/types/project_types.h"

namespace orvik {

namespace {
std::atomic<bool> gStarted{false};
}

void StartProjectsModule() {
    if (gStarted.exchange(true)) return;
    ReadNewProjectSwitch();
    CreateProjectRegistries();
    RegisterStandardProjectItemClasses();
    RegisterCreateReactApp();
    StartProjectMonitor();
    RegisterSdkSettingsEvents();
    CreateProjectFiles();
}

void StopProjectsModule() {
    if (!gStarted.exchange(false)) return;
    UnregisterSdkSettingsEvents();
    FreeProjectFiles();
    StopProjectMonitor();
    FreeActiveProject();
    FreeProjectRegistries();
}

bool ProjectsModuleStarted() { return gStarted.load(); }

}  // namespace orvik
