// The code explorer tool window behind the documents' code-explorer hook: the shown model, a
// rebuild (announced before and after through its run-time event), bringing the window up and
// selecting the node of an item.
#pragma once

namespace orvik {

class ICodeExplorer;

// The binding of the program's one explorer window (GetCodeExplorer); it answers nothing while no
// window exists.
ICodeExplorer* CodeExplorerBinding();
// Installs the binding into the hook (start-up).
void InstallCodeExplorerBinding();

}  // namespace orvik
