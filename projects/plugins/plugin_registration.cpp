/*
 * Owns the npm and bower plug-ins and starts and frees them together with the Cordova, task runner
 * and webpack parts.
 */
#include "projects/plugins/plugin_registration.h"

#include <memory>

#include "projects/cordova/cordova_plugin.h"
#include "projects/plugins/bower_plugin.h"
#include "projects/plugins/package_managers.h"
#include "projects/plugins/task_runners.h"
#include "projects/plugins/webpack_plugin.h"

namespace orvik {

namespace {
std::unique_ptr<TNPMPlugin> gNpm;
std::unique_ptr<TBowerPlugin> gBower;
}  // namespace

void RegisterPackageManagerPlugins() {
    // gNpm marks the whole set as registered, so a repeated call does nothing.
    if (gNpm) return;
    RegisterBowerLib();
    RegisterCordovaProjects();
    gNpm = std::make_unique<TNPMPlugin>("Npm", nullptr, false, true);
    gBower = std::make_unique<TBowerPlugin>("Bower", nullptr, false, true);
    CreateTaskRunnerPlugins();
    RegisterWebpackModule();
}

void UnregisterPackageManagerPlugins() {
    // Teardown goes in the reverse order of registration; npm, the first plug-in made, goes last.
    FreeWebpackPlugin();
    FreeTaskRunnerPlugins();
    gBower.reset();
    UnregisterCordovaProjects();
    gNpm.reset();
}

bool PackageManagerPluginsRegistered() { return gNpm != nullptr; }

}  // namespace orvik
