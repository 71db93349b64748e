// orvik: the start runs in stages (shell/startup/startup_stages.h); a command served by the
// command-line pre-pass ends the program without a window. Shutdown runs in the reverse order,
// the window (with its editors) before the shared highlighters.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "debug/comserver/com_server.h"
#include "debug/html/html_debugger.h"
#include "documents/files/file_monitor.h"
#include "documents/files/dir_monitor.h"
#include "documents/files/temp_file_list.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/editor_services_install.h"
#include "editor/gui/lexer/lexer_adapter.h"
#include "foundation/core/helpers.h"
#include "foundation/threads/thread_registry.h"
#include "parsers/ipc/ipc_tool_mode.h"
#include "projects/model/app_timer.h"
#include "projects/tools/js_code_tools.h"
#include "shell/gui/app/orvik_application.h"
#include "shell/gui/app/window_shutdown.h"
#include "shell/gui/main_window/script_main_window.h"
#include "shell/housekeeping/housekeeping.h"
#include "shell/startup/node_environment_wiring.h"
#include "shell/startup/project_file_type.h"
#include "documents/files/temp_file_list.h"
#include "shell/gui/startup/graphical_start.h"
#include "shell/gui/startup/instance_link_install.h"
#include "shell/startup/startup_stages.h"

int main(int argc, char** argv) {
    // A hidden tool process of a window: it serves its id and ends without a window.
    if (argc >= 2 && std::strcmp(argv[1], "-ipc") == 0) {
        // The lean tool executable beside the program serves it when there is one.
        std::error_code ec;
        const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
        if (const std::string tool = orvik::IpcToolExecutable(self); !ec && tool != self) {
            std::vector<char*> args(argv, argv + argc);
            args[0] = const_cast<char*>(tool.c_str());
            args.push_back(nullptr);
            ::execv(tool.c_str(), args.data());
        }
        orvik::RegisterJsCodeToolProcs();
        return orvik::RunIpcToolProcess(argc >= 3 ? argv[2] : "");
    }
    orvik::SetCmdLineParams(argc, argv);
    orvik::StartUpIdentityAndSeeding();
    orvik::StartUpUserEnvironment();
    orvik::StartUpRegistration();
    orvik::StartUpGuiRegistration();
    // Every start registers the program's COM class; "-regserver" and "-unregserver" end here.
    if (int comExit = 0; orvik::InitComServer(comExit, std::cerr)) {
        orvik::ShutDownRegistration();
        return comExit;
    }
    orvik::InstallConsoleLoop(argc, argv);
    orvik::InstallMultiInstanceLink();
    // The window's start-up housekeeping runs in the program only.
    orvik::HousekeepingHooks().CleanupTempFiles = [](bool loadSaved) { orvik::CleanupTempFiles(loadSaved); };
    orvik::HousekeepingHooks().RegisterProjectFileType = [] { orvik::RegisterProjectFileType(); };
    orvik::HousekeepingHooks().PurgeDebuggerProfiles = [] { orvik::CleanProfiles(); };
    orvik::SetHousekeepingEnabled(true);
    std::unique_ptr<orvik::TfrmMain> window;
    orvik::SetCreateMainWindowHook([&window] {
        // Files the window does not give a class of their own open in the text frame.
        orvik::SetDefaultChildFrameClass(&orvik::TfmeChild::TextFrameClass());
        // The shared editor services' hooks; the window makes the services themselves.
        orvik::InstallEditorServicesHooks();
        window.reset(orvik::CreateScriptMainWindow());
        if (!window) return false;
        orvik::SearchMainWindowStarted();
        window->show();
        return true;
    });
    int exitCode = 0;
    std::unique_ptr<orvik::TOrvikApplication> app;
    if (!orvik::StartUpCommandLine(orvik::GetCmdLineParams(), std::cout, exitCode)) {
        // The window's application object: handlers' exceptions stop at its notify.
        orvik::BeforeGuiApplication();
        app = std::make_unique<orvik::TOrvikApplication>(argc, argv);
        exitCode = orvik::RunGraphicalStart(argc, argv);
    }
    // No ticks into a window that is going.
    orvik::StopAppTimer();
    // Editors go before the shared highlighters they draw from; a frame still held past the
    // window's wait keeps a lexer adapter alive, and then what it draws from is left to the end.
    const bool released = orvik::ShutDownMainWindow(window.release());
    orvik::RemoveEditorServicesHooks();
    orvik::SetCreateMainWindowHook(nullptr);
    orvik::SetDefaultChildFrameClass(nullptr);
    orvik::StopFileMonitor();
    orvik::StopModulesMonitors();
    orvik::StopDirMonitors();
    // Every thread still running is stopped and waited for here, while what it uses exists; one
    // that does not end is named in the log.
    for (const std::string& name : orvik::StopAndJoinThreads(10000))
        orvik::LogError("A thread did not end with the program: " + name);
    orvik::CleanupTempFiles(false);
    orvik::ShutDownGraphical();
    app.reset();
    if (released && orvik::TSynLexerAdapter::LiveCount() == 0) orvik::ShutDownRegistration();
    return exitCode;
}
