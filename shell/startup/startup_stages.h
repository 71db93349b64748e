// The program's start in stages, one function each, so the program, the tests and the benchmarks
// run the same order: (1) identity and seeding, (2) the stored user environment, (3) registration
// of every layer, (4) the command-line pre-pass, (5) the graphical start (shell/gui/). Shutdown
// runs in the reverse order.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace orvik {

// (1) Before any settings file is read.
void StartUpIdentityAndSeeding();
// (2)
void StartUpUserEnvironment();
// (3) The headless layers' registries, in layer order. Safe to call again.
void StartUpRegistration();
// (4) HandleCommandLine.
bool StartUpCommandLine(const std::vector<std::string>& args, std::ostream& out, int& exitCode);

// Reverses (3), after the window and every editor are gone.
void ShutDownRegistration();

}  // namespace orvik
