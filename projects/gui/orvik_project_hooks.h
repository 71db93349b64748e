// What the window supplies to the program's own project class: the project's image (the image of
// the "New Project" action) and the pause of the shared editor services before a project switch.
// Also TAppEvents' idle handler in the application's idle list.
#pragma once

namespace orvik {

void InstallOrvikProjectHooks();
void RemoveOrvikProjectHooks();

// Puts TAppEvents' idle handler first in the idle list (once; it goes when it has fired event 11,
// with the application object as data), and takes it out again.
void InstallAppEventsIdle();
void RemoveAppEventsIdle();

}  // namespace orvik
