// Breakpoints kept with a project: its file's "debug/breakPoints" key (names relative to the
// project folder) and the persistent store beside it, saved from and loaded into the session store.
#pragma once

#include <string>

namespace orvik {

class TJSONConfig;

void SaveProjectBreakpoints(TJSONConfig& project);
void LoadProjectBreakpoints(TJSONConfig& project);

}  // namespace orvik
