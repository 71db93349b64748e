// The tool plug-ins' module start: the one npm and bower plug-in of the run and the bower
// components model. Called from the program's registration stage (a static library would drop
// initialisers nothing refers to).
#pragma once

namespace orvik {

void RegisterPackageManagerPlugins();
void UnregisterPackageManagerPlugins();
bool PackageManagerPluginsRegistered();

}  // namespace orvik
