// The text the code model parses for a model an editor holds: the text of the document frame that
// shows it, else the file's content on disk.
#pragma once

namespace orvik {

// Installs the provider into the code model's file cache (a no-op before the code model started).
void InstallCodeModelTextProvider();

}  // namespace orvik
