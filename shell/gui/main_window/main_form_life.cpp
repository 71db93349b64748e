// The window's life: desktop, application events, prompts, window commands, notices and help.
#include <QApplication>

#include "documents/frames/document_temp_files.h"
#include "foundation/core/helpers.h"
#include "projects/model/project_services.h"
#include "shell/gui/main_window/custom_main_form.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik {

void TCustomMainForm::AfterCreate() {}
void TCustomMainForm::FormShow() {
    AfterCreate();
    AppState.fetch_or(asWindowUp);
}
void TCustomMainForm::SyncDesktopFromFile() {}
void TCustomMainForm::SyncDesktopToFile() {}
void TCustomMainForm::SaveToolBarsState(IFPIniFileUTF8*) {}
void TCustomMainForm::LoadToolBarsState(IFPIniFileUTF8*) {}
void TCustomMainForm::SaveDesktop(IFPIniFileUTF8*) {}
void TCustomMainForm::SaveOpenDocuments(IFPIniFileUTF8*) {}
void TCustomMainForm::LoadDesktop(IFPIniFileUTF8*) {}
void TCustomMainForm::LoadOpenDocuments(IFPIniFileUTF8*) {}
void TCustomMainForm::SaveDesktopNow() {}
void TCustomMainForm::UpdateRecentList(const std::string& fileName, bool insertLate, bool remove, bool filesOnly) {
    FRecent.Update(fileName, insertLate, remove, filesOnly, AppState.load() & asIdleReached, &IsProjectFile);
}

void TCustomMainForm::HandleAppException(const std::exception&) {}
bool TCustomMainForm::HandleHelpCommand(int, intptr_t, bool&) { return false; }
void TCustomMainForm::HandleShowHint(std::string&, bool&, QWidget*, const QPoint&) {}

void TCustomMainForm::BeginUserPrompt() {
    ++FPromptDepth;
    BeginIgnoreDiskChanges();
}

void TCustomMainForm::EndUserPrompt() {
    if (FPromptDepth <= 0) return;
    --FPromptDepth;
    EndIgnoreDiskChanges();
}

void TCustomMainForm::HandleAppEvent(void*, bool&, int&, int) {}
void TCustomMainForm::HandleOtherInstance(const std::vector<std::string>&) {}

intptr_t TCustomMainForm::WMUserCommand(intptr_t command, TMsgParam& arg) {
    switch (command) {
        case 1:
            BringMainWindowToFront();
            break;
        case 14:
            SelectChildByIndex(int(arg.AsInt()));
            break;
        case 99:
            close();
            break;
        default:
            break;
    }
    return 0;
}

void TCustomMainForm::ShowTrayNotice(const std::string&, int) {}
void TCustomMainForm::ShowPopupNotice(const std::string&, const std::string&, int, int, int) {}
int TCustomMainForm::AddBitmapResource(const std::string&, TImageList*) { return -1; }
int TCustomMainForm::AddIconResource(const std::string&, TImageList*) { return -1; }

}  // namespace orvik
