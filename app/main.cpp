// orvik: the layers start in their order, the main window runs the loop, and everything shuts
// down in the reverse order, the window (with its editors) before the shared highlighters.
#include <QMetaObject>

#include "codemodel/startup/code_model_startup.h"
#include "codemodel/startup/resolver_startup.h"
#include "codemodel/vbscript/langs_scan_startup.h"
#include "documents/files/file_monitor.h"
#include "documents/files/temp_file_list.h"
#include "documents/frames/help_hooks.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/gui/frames/text_frame_registration.h"
#include "documents/gui/services/common_child.h"
#include "documents/gui/services/editor_services_install.h"
#include "editor/completion/completion_item_text.h"
#include "foundation/core/helpers.h"
#include "foundation/core/identity.h"
#include "foundation/threads/thread.h"
#include "parsers/ipc/ipc_tool_mode.h"
#include "shell/gui/app/orvik_application.h"
#include "shell/gui/app/window_shutdown.h"
#include "shell/gui/hints/text_frame_hints.h"
#include "shell/gui/main_window/custom_main_form.h"
#include "shell/help/help_system.h"

#include <cstring>

namespace {
// The editor's completion item texts, in the form the code model calls them.
std::string ItemTextEx(const std::string& kind, const std::string& name, const std::string& type,
                       const std::string& description) {
    return orvik::FormatCompletionItemEx(kind, name, type, description);
}
std::string ItemText(const std::string& name, const std::string& type, const void*) {
    return orvik::FormatCompletionItem(name, type, {});
}
}  // namespace

int main(int argc, char** argv) {
    // A hidden tool process of a window: it serves its id and ends without a window.
    if (argc >= 2 && std::strcmp(argv[1], "-ipc") == 0) return orvik::RunIpcToolProcess(argc >= 3 ? argv[2] : "");
    // The parameters as given, the program name first.
    orvik::SetCmdLineParams(argc, argv);
    orvik::InitAppIdentity();
    orvik::CodeModelStartUp();
    // The scanners register the languages' options, models and global files; their start-up runs
    // the resolver's first, which then only takes the editor's item texts.
    orvik::InitLangsScan();
    orvik::ResolverStartUp({&ItemTextEx, &ItemText});
    int rc = 0;
    {
        orvik::TOrvikApplication app(argc, argv);
        orvik::SetWakeMainThreadHook([] {
            QMetaObject::invokeMethod(qApp, [] { orvik::CheckSynchronize(); }, Qt::QueuedConnection);
        });
        // Every file opens in the text frame until the window picks frame classes by file type.
        orvik::SetDefaultChildFrameClass(&orvik::TfmeChild::TextFrameClass());
        // The shared editor services (completion, hints, snippets) and the search commands serve
        // every frame the window opens.
        orvik::InstallEditorServicesHooks();
        orvik::RegisterTextFrame();
        orvik::InstallTextFrameHintHooks();
        orvik::HelpHooks().ShowHelpTopic = &orvik::ShowHelpTopic;
        // Temporary files an earlier run could not delete.
        orvik::CleanupTempFiles(true);
        auto services = std::make_unique<orvik::TfrmCommonChild>();
        // A start that handed its command line to the running window ends here.
        if (orvik::TCustomMainForm* window = orvik::CreateMainWindow()) {
            orvik::SearchMainWindowStarted();
            window->show();
            rc = app.exec();
            orvik::ShutDownMainWindow(window);
        }
        services.reset();
        orvik::RemoveEditorServicesHooks();
        orvik::SetDefaultChildFrameClass(nullptr);
        orvik::StopFileMonitor();
        orvik::CleanupTempFiles(false);
        orvik::SetWakeMainThreadHook(nullptr);
    }
    orvik::ResolverShutDown();
    orvik::DoneLangsScan();
    orvik::CodeModelShutDown();
    return rc;
}
