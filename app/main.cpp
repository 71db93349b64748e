// orvik: the start runs in stages (shell/startup/startup_stages.h); a command served by the
// command-line pre-pass ends the program without a window. Shutdown runs in the reverse order.
#include <iostream>

#include "foundation/core/helpers.h"
#include "shell/gui/startup/graphical_start.h"
#include "shell/startup/startup_stages.h"

int main(int argc, char** argv) {
    orvik::SetCmdLineParams(argc, argv);
    orvik::StartUpIdentityAndSeeding();
    orvik::StartUpUserEnvironment();
    orvik::StartUpRegistration();
    orvik::StartUpGuiRegistration();
    orvik::InstallConsoleLoop(argc, argv);
    int exitCode = 0;
    if (!orvik::StartUpCommandLine(orvik::GetCmdLineParams(), std::cout, exitCode))
        exitCode = orvik::RunGraphicalStart(argc, argv);
    orvik::ShutDownGraphical();
    orvik::ShutDownRegistration();
    return exitCode;
}
