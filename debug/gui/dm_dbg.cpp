/*
 * Builds the action list and the tab images of the data module. The run and debug actions ask a
 * callback whether they are enabled each time UpdateActions goes through the list.
 */
#include "debug/gui/dm_dbg.h"

#include <QIcon>

#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"

namespace orvik {

TdmDbg::TdmDbg(QObject* owner) : QObject(owner), FImages(std::make_unique<TImageList>()) {
    setObjectName("dmDbg");
    FActions = new TActionList(this);
    FActions->setObjectName("actlDbg");
    // Tab marks of the run target: 0 runnable, 1 debuggable, 2 the main file.
    FImages->Add(QIcon::fromTheme("media-playback-start"));
    FImages->Add(QIcon::fromTheme("system-run"));
    FImages->Add(QIcon::fromTheme("go-home"));
    // Makes an update handler for either action. It looks the callback up at each update, not once
    // here, so one assigned after construction counts from the next update. With no callback set
    // the action is disabled.
    auto update = [this](bool debug) {
        return [this, debug](TAction* a) {
            const auto& answer = debug ? CanDebugMainFile : CanRunMainFile;
            a->setEnabled(answer && answer());
        };
    };
    actRun = CreateAction("actRun", nullptr, FActions, 0, 0, "&Run", update(false));
    actRun->Category = "Run";
    actRun->setIcon(QIcon::fromTheme("media-playback-start"));
    actDebug = CreateAction("actDebug", nullptr, FActions, 0, 0, "&Debug", update(true));
    actDebug->Category = "Run";
    actDebug->setIcon(QIcon::fromTheme("system-run"));
    actDebugShowApps = CreateAction("actDebugShowApps", nullptr, FActions, 0, 0, "Show Applications");
    actDebugShowApps->Category = "Run";
    UpdateActions();
}

TdmDbg::~TdmDbg() = default;

void TdmDbg::UpdateActions() { FActions->UpdateActions(); }

}  // namespace orvik
