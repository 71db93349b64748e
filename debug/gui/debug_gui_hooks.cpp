// Message boxes, the open-file dialog and the watchdog's question for the debugger framework.
#include "debug/gui/debug_gui_hooks.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>

#include "debug/framework/debug_hooks.h"
#include "documents/frames/main_form.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/file_dialogs.h"
#include "widgets/dialogs/message_dialogs.h"

namespace orvik {

namespace {
QPointer<QMessageBox> gQuestion;
}

void InstallDebugGuiHooks() {
    TDebugHooks& h = DebugHooks();
    h.ShowMessageDlg = [](const std::string& text, int dlgType, uint32_t buttons, int helpContext) {
        return ShowMessageDlg(text, TMsgDlgType(dlgType), TMsgDlgButtons(buttons), helpContext);
    };
    h.OpenFileDialog = [](std::string& fileName, const std::string& filter, const std::string& title) {
        return ExecOpenFileDialog(fileName, false, fileName, title, 0, std::string(), filter);
    };
    // A box of our own (not a static one) so that a poll tick can close it while it is up.
    h.AskDisconnect = [](const std::string& text, const std::string& caption) {
        QMessageBox box(QMessageBox::Warning, ToQString(caption), ToQString(text),
                        QMessageBox::Ok | QMessageBox::Cancel);
        gQuestion = &box;
        const int result = box.exec();
        gQuestion = nullptr;
        return result == QMessageBox::Ok ? dbgMrOk : dbgMrCancel;
    };
    h.CloseDisconnectQuestion = [] {
        if (gQuestion) gQuestion->reject();
    };
    // painted at once (no events processed): the wait it announces keeps the main thread busy
    h.ShowStatus = [](const std::string& text) {
        if (IMainForm* form = MainForm()) form->SetStatusText(text);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible())
                for (QStatusBar* bar : top->findChildren<QStatusBar*>()) bar->repaint();
    };
}

void RemoveDebugGuiHooks() {
    TDebugHooks& h = DebugHooks();
    h.ShowMessageDlg = nullptr;
    h.OpenFileDialog = nullptr;
    h.AskDisconnect = nullptr;
    h.CloseDisconnectQuestion = nullptr;
    h.ShowStatus = nullptr;
}

}  // namespace orvik
