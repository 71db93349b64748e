// The start and the end of the projects module: "-newProject", the type, plug-in and wizard
// registries, and the item classes.
#pragma once

namespace orvik {

void StartProjectsModule();
void StopProjectsModule();
bool ProjectsModuleStarted();

}  // namespace orvik
