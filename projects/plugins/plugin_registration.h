// The tool plug-ins' module start: the one npm, bower, grunt and gulp plug-in of the run, the
// bower components model, and the webpack plug-in made once start-up is done. Called from the
// program's registration stage (a static library would drop initialisers nothing refers to).
#pragma once

namespace orvik {

void RegisterPackageManagerPlugins();
void UnregisterPackageManagerPlugins();
bool PackageManagerPluginsRegistered();

}  // namespace orvik
