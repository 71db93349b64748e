// Start-up of the module-loader models (RequireJS, SystemJS) and the small library models: one
// registration the program's start-up calls, and its reverse.
#pragma once

namespace orvik {

void RegisterModuleLoaderModels();
void FinalizeModuleLoaderModels();

}  // namespace orvik
