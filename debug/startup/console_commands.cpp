#include "debug/startup/console_commands.h"

namespace orvik {

// Neither has anything to work on yet: no extraction run, and no console to attach to here.
int ExtractNodeSources(const std::string&) { return 0; }

int WatchDebuggerDisconnect() { return 0; }

}  // namespace orvik
