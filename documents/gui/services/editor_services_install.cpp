// The value editors' dialogs and the services' settings.
#include "documents/gui/services/editor_services_install.h"

#include <array>

#include "codemodel/registries/definition_files.h"
#include "codemodel/valueeditors/value_dialogs.h"
#include "documents/gui/services/active_document.h"
#include "documents/gui/services/common_child.h"
#include "foundation/threads/thread.h"
#include "parsers/ipc/ipc_tool_client.h"
#include "parsers/ipc/ipc_tool_protocol.h"
#include "documents/search/search_settings.h"
#include "widgets/dialogs/file_dialogs.h"

namespace orvik {

namespace {

// The value dialogs these hooks put in place (text file, colour, open file).
std::array<bool, 3> gOwnDialogs{};

}  // namespace

void InstallEditorServicesHooks() {
    // The value editors' dialogs, unless the program installed its own.
    TValueDialogHooks& dialogs = ValueDialogHooks();
    // (The text and text-file dialogs are the memo's, installed with the other widgets' dialogs.)
    gOwnDialogs = {false, !dialogs.ExecColorDialog, !dialogs.ExecOpenFileDialog};
    if (!dialogs.ExecColorDialog)
        dialogs.ExecColorDialog = [](int32_t& color) { return PickColor(color); };
    if (!dialogs.ExecOpenFileDialog)
        dialogs.ExecOpenFileDialog = [](std::string& fileName, const std::string&, const std::string& initialDir) {
            return ExecOpenFileDialog(fileName, false, !fileName.empty() ? fileName : initialDir);
        };
    InitSearchSettings();
    InitEditorServices();
    // The parser's tool process starts with the first parse that needs it; the status bar says so
    // while a parse waits for it.
    SetIpcToolStartingHook([](const std::string& serverId, bool starting) {
        if (serverId != IpcToolServerId(IpcToolKindParser)) return;
        TThread::Queue(nullptr, [starting] { ShowParserStarting(starting); });
    });
    SetDefinitionModelsLoadingHook(
        [](bool loading) { TThread::Queue(nullptr, [loading] { ShowDefinitionsLoading(loading); }); });
}

void RemoveEditorServicesHooks() {
    TValueDialogHooks& dialogs = ValueDialogHooks();
    if (gOwnDialogs[0]) dialogs.EditTextFileDialog = nullptr;
    if (gOwnDialogs[1]) dialogs.ExecColorDialog = nullptr;
    if (gOwnDialogs[2]) dialogs.ExecOpenFileDialog = nullptr;
    gOwnDialogs = {false, false, false};
    SetIpcToolStartingHook(nullptr);
    while (ParserStartingShown()) ShowParserStarting(false);
    SetDefinitionModelsLoadingHook(nullptr);
    while (DefinitionsLoadingShown()) ShowDefinitionsLoading(false);
    DoneEditorServices();
    DoneSearchSettings();
}

void SearchMainWindowStarted() { SetNotFoundNoticeMode(2); }

}  // namespace orvik
