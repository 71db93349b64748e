// Logging what a catch block drops: one helper, so that no failure is swallowed without a trace.
#pragma once

#include <string>

namespace orvik {

// Inside a catch block: logs Where (what failed) with the caught exception's message through the
// error log (LogError).
void LogCaught(const std::string& where);

}  // namespace orvik
