// The end of the graphical part: the window (with its tabs and editors) goes before the shared
// highlighters and colours the editors draw from.
#pragma once

namespace orvik {

class TCustomMainForm;

// Deletes Window (waiting for its frames), then frees the shared highlighters and colours unless
// an editor's lexer adapter still lives (a frame held past the wait): then they are left to the
// process's end. True when they were freed.
bool ShutDownMainWindow(TCustomMainForm* window);

}  // namespace orvik
