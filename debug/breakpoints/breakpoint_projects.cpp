// Project breakpoints.
#include "debug/breakpoints/breakpoint_projects.h"

#include "foundation/settings/json_settings.h"

namespace orvik {

void SaveProjectBreakpoints(TJSONConfig&) {}
void LoadProjectBreakpoints(TJSONConfig&) {}

}  // namespace orvik
