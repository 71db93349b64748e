// What the window supplies to the program's own project class: the project's image (the image of
// the "New Project" action) and the pause of the shared editor services before a project switch.
#pragma once

namespace orvik {

void InstallOrvikProjectHooks();
void RemoveOrvikProjectHooks();

}  // namespace orvik
