// The main window's side of the definitions check: the close that waits for a running check.

#include <QTimer>

#include "documents/gui/services/definitions_check.h"
#include "documents/services/services_state.h"
#include "shell/gui/main_window/script_main_window.h"

namespace orvik {

void TfrmMain::CloseMainWindow() {
    // Asked from the check's last step: the close runs once that step is over.
    QTimer::singleShot(0, this, [this] { close(); });
}

bool TfrmMain::DeferCloseForCheck() {
    if (!RunningDefinitionsCheck()) return false;
    // The running parse stops early; the check's last step closes the window.
    CloseDeferred = true;
    return true;
}

}  // namespace orvik
