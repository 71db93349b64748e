// Start-up and end of the parser tools: the tool procedures that every process registers (a tool
// process runs whatever kind it is sent), and the window's parser tool released at the end.
#pragma once

namespace orvik {

// Registers the tool procedures (kind 1: the parser; kind 4: source-map lookups). Called once by the program's registration
// stage, before "-ipc" is served; tests call it too.
void RegisterIpcToolProcs();
// The end of the program: frees the window's parser tool.
void ReleaseParserTools();

}  // namespace orvik
