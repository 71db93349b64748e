// The value editors' dialogs and the services' settings.
#include "documents/gui/services/editor_services_install.h"

#include <array>

#include "codemodel/valueeditors/value_dialogs.h"
#include "documents/gui/services/common_child.h"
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
}

void RemoveEditorServicesHooks() {
    TValueDialogHooks& dialogs = ValueDialogHooks();
    if (gOwnDialogs[0]) dialogs.EditTextFileDialog = nullptr;
    if (gOwnDialogs[1]) dialogs.ExecColorDialog = nullptr;
    if (gOwnDialogs[2]) dialogs.ExecOpenFileDialog = nullptr;
    gOwnDialogs = {false, false, false};
    DoneEditorServices();
    DoneSearchSettings();
}

void SearchMainWindowStarted() { SetNotFoundNoticeMode(2); }

}  // namespace orvik
