#include "projects/model/projects_module.h"

#include <atomic>

#include "codemodel/fill/fill_hooks.h"
#include "foundation/core/app_events.h"
#include "foundation/settings/shared_state.h"
#include "foundation/text/json.h"
#include "projects/files/project_file_list.h"
#include "projects/files/project_files.h"
#include "projects/items/project_item.h"
#include "projects/model/app_timer.h"
#include "projects/model/custom_project.h"
#include "projects/scanning/project_scanning.h"
#include "projects/react/create_react_app.h"
#include "projects/sdk/sdk_paths.h"
#include "projects/types/project_types.h"

namespace orvik {

namespace {
std::atomic<bool> gStarted{false};
const char kModuleTag = 0;
}

void StartProjectsModule() {
    if (gStarted.exchange(true)) return;
    ReadNewProjectSwitch();
    // The session object: values that live as long as the program runs.
    SetSharedStateObject(NewJsonObject());
    CreateProjectRegistries();
    StartAppEvents();
    RegisterStandardProjectItemClasses();
    RegisterCreateReactApp();
    StartProjectMonitor();
    RegisterSdkSettingsEvents();
    CreateProjectFiles();
    // The code model's objects that other threads may still read go through the timer's list.
    SetAsyncFreeObjectHook([](std::unique_ptr<TObject> obj, int32_t delayMs) { FreeAsync(std::move(obj), delayMs); });
    // Once started (TAppEvents starts the timer then), the project files of the project folders are
    // looked for off the main thread, so that the first menu that lists them finds them.
    RegisterAppEvent(AppEventFirstIdle, AppEventProc(&kModuleTag, "RefillProjectFiles", [](void*, bool&, int&) {
                         RefillProjectFilesInBackground();
                     }));
}

void StopProjectsModule() {
    if (!gStarted.exchange(false)) return;
    UnregisterAppEventObject(&kModuleTag);
    UnregisterSdkSettingsEvents();
    SetAsyncFreeObjectHook(nullptr);
    FreeProjectFiles();
    ClearProjectFilesCache();
    StopProjectMonitor();
    FreeActiveProject();
    FreeProjectRegistries();
    StopAppEvents();
    ProcessAsyncFree(true);
    SetSharedStateObject(nullptr);
}

bool ProjectsModuleStarted() { return gStarted.load(); }

}  // namespace orvik
