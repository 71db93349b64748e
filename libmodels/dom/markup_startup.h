// Start-up and end of the markup models: the library classes, the element-id index with its event
// handlers, the shared scanners, the XML and CSS options and the outline fillers they make.
#pragma once

namespace orvik {

// The name of the server pages' global definition.
inline constexpr const char* AspGlobalFile = "ASP";

// Safe to call more than once.
void RegisterMarkupModels();
// Undoes RegisterMarkupModels in reverse order (the options stay with the options list, which the
// code model's shutdown frees).
void FinalizeMarkupModels();

}  // namespace orvik
