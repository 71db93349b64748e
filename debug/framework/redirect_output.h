// The Redirect Output switch: programs started from the editor write into the Output window.
// The project file keeps it as "redirOutput".
#pragma once

namespace orvik {

// Main thread.
extern bool RedirOutput;

}  // namespace orvik
