// orvik: the start runs in stages (shell/startup/startup_stages.h); a command served by the
// command-line pre-pass ends the program without a window. Shutdown runs in the reverse order,
// the window (with its editors) before the shared highlighters.
#include <cstring>
#include <iostream>
#include <memory>

#include "documents/gui/frames/text_frame.h"
#include "foundation/core/helpers.h"
#include "parsers/ipc/ipc_tool_mode.h"
#include "shell/gui/main_window/custom_main_form.h"
#include "shell/gui/startup/graphical_start.h"
#include "shell/gui/startup/instance_link_install.h"
#include "shell/startup/startup_stages.h"

int main(int argc, char** argv) {
    // A hidden tool process of a window: it serves its id and ends without a window.
    if (argc >= 2 && std::strcmp(argv[1], "-ipc") == 0) return orvik::RunIpcToolProcess(argc >= 3 ? argv[2] : "");
    orvik::SetCmdLineParams(argc, argv);
    orvik::StartUpIdentityAndSeeding();
    orvik::StartUpUserEnvironment();
    orvik::StartUpRegistration();
    orvik::StartUpGuiRegistration();
    orvik::InstallConsoleLoop(argc, argv);
    orvik::InstallMultiInstanceLink();
    std::unique_ptr<orvik::TCustomMainForm> window;
    orvik::SetCreateMainWindowHook([&window] {
        // Every file opens in the text frame until the window picks frame classes by file type.
        orvik::SetDefaultChildFrameClass(&orvik::TfmeChild::TextFrameClass());
        window.reset(orvik::CreateMainWindow());
        if (window) window->show();
        return window != nullptr;
    });
    int exitCode = 0;
    if (!orvik::StartUpCommandLine(orvik::GetCmdLineParams(), std::cout, exitCode))
        exitCode = orvik::RunGraphicalStart(argc, argv);
    // Editors go before the shared highlighters they draw from.
    window.reset();
    orvik::SetCreateMainWindowHook(nullptr);
    orvik::SetDefaultChildFrameClass(nullptr);
    orvik::ShutDownGraphical();
    orvik::ShutDownRegistration();
    return exitCode;
}
