// The framework's dialog hooks served by the widgets' dialogs.
#pragma once

namespace orvik {

void InstallDebugGuiHooks();
void RemoveDebugGuiHooks();

}  // namespace orvik
