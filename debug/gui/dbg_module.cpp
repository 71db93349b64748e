// The debugger data module.
#include "debug/gui/dbg_module.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debugger_manager.h"
#include "debug/gui/debug_gui_hooks.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"

namespace orvik {

namespace {

TdmDbg* gModule = nullptr;

// Our own images: a round bug mark for debugging, a triangle for running; the main-file forms
// carry a small square in the corner.
QIcon MakeIcon(bool debug, bool main) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 90, 20), 1));
    if (debug) {
        p.setBrush(QColor(60, 170, 60));
        p.drawEllipse(QRectF(2.5, 3.5, 10, 11));
        p.drawLine(QPointF(1, 6), QPointF(14, 6));
        p.drawLine(QPointF(1, 11), QPointF(14, 11));
    } else {
        p.setBrush(QColor(40, 160, 40));
        QPainterPath path;
        path.moveTo(3, 2);
        path.lineTo(13, 8);
        path.lineTo(3, 14);
        path.closeSubpath();
        p.drawPath(path);
    }
    if (main) {
        p.setPen(QPen(QColor(120, 60, 0), 1));
        p.setBrush(QColor(250, 180, 40));
        p.drawRect(QRectF(10.5, 10.5, 5, 5));
    }
    p.end();
    return QIcon(pm);
}

}  // namespace

TdmDbg* DbgModule() { return gModule; }
void SetDbgModule(TdmDbg* module) { gModule = module; }

TdmDbg::TdmDbg(QObject* owner) : QObject(owner), FImages(std::make_unique<TImageList>()) {
    setObjectName("dmDbg");
    for (int i = 0; i < 20; ++i) {
        if (i == imgDebug) FImages->Add(MakeIcon(true, false));
        else if (i == imgRun) FImages->Add(MakeIcon(false, false));
        else if (i == imgDebugMain) FImages->Add(MakeIcon(true, true));
        else if (i == imgRunMain) FImages->Add(MakeIcon(false, true));
        else FImages->Add(QIcon());
    }
    FActions = new TActionList(this);
    auto image = [this](TAction* a, int index) {
        a->ImageIndex = index;
        a->setIcon(FImages->Icon(index));
    };
    actRun = CreateAction("actRun", [this](TAction*) { ExecuteRun(true); }, FActions, 0, 0, "Run");
    actRun->Category = "Debug";
    image(actRun, imgRun);
    actDebug = CreateAction("actDebug", [this](TAction*) { ExecuteRun(false); }, FActions, 0, 0, "Debug");
    actDebug->Category = "Debug";
    image(actDebug, imgDebug);
    actStop = CreateAction(
        "actStop",
        [](TAction*) {
            if (TCustomDebugger* d = GetActiveDebugger()) d->Stop(0);
        },
        FActions, 0, 0, "Stop");
    actStop->Category = "Debug";
    actDebugShowApps = CreateAction(
        "actDebugShowApps",
        [this](TAction*) {
            if (OnShowApps) OnShowApps();
        },
        FActions, 0, 0, "Debug Running Application...");
    actDebugShowApps->Category = "Debug";
    actShowOutput = CreateAction(
        "actShowOutput",
        [this](TAction*) {
            if (OnShowOutput) OnShowOutput();
        },
        FActions, 0, 0, "Output");
    actShowOutput->Category = "Debug";
    for (TAction* a : FActions->Actions()) a->OnUpdate = [this](TAction*) { UpdateActions(); };

    mnuRun = new TqxMenuItem(this);
    mnuRun->setObjectName("mnuRun");
    mnuRun->setText("&Run");
    QMenu* m = mnuRun->SubMenu();
    for (TAction* a : {actRun, actDebug, actStop}) CreateActionMenuItem(m, a);
    CreateMenuSeparator(m);
    for (TAction* a : {actDebugShowApps, actShowOutput}) CreateActionMenuItem(m, a);
    UpdateActions();
    InstallDebugGuiHooks();
}

TdmDbg::~TdmDbg() {
    if (gModule == this) gModule = nullptr;
    RemoveDebugGuiHooks();
    // The menu is the item's; the popups are the buttons'.
    if (mnuRun && mnuRun->menu() && !mnuRun->menu()->parent()) delete mnuRun->menu();
}

void TdmDbg::CreateToolBars(QWidget* parent) {
    auto make = [&](const char* name, const char* caption, TAction* action, QToolBar*& bar, QToolButton*& button,
                    QMenu*& popup, bool noDebug) {
        bar = new QToolBar(caption, parent);
        bar->setObjectName(name);
        bar->setIconSize(QSize(16, 16));
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button = CreateToolButton(bar, action, tbsDropDown);
        popup = new QMenu(button);
        button->setMenu(popup);
        // The drop-down part fills the menu just before it shows.
        connect(popup, &QMenu::aboutToShow, this, [this, popup, noDebug] {
            if (OnRunButtonDropDown) OnRunButtonDropDown(popup, noDebug, false);
        });
    };
    make("tbRun", "Run", actRun, tbRun, btnRun, pmRun, true);
    make("tbDebug", "Debug", actDebug, tbDebug, btnDebug, pmDebug, false);
}

void TdmDbg::SetRunArgs(const std::string* args) {
    FHasRunArgs = args != nullptr;
    RunArgs = args ? *args : std::string();
}

void TdmDbg::ExecuteRun(bool noDebug) {
    NoDebug = noDebug;
    if (BeforeRun && !BeforeRun()) return;
    if (OnBeforeRun) OnBeforeRun();
    TDebuggerManager& m = DebuggerManager();
    TCustomDebugger* d = m.ActiveDebugger();
    if (!d || MainFileName.empty()) return;
    d->Run(MainFileName, false, RedirOutput, RunArgs, m.CurrentCommandId(), noDebug, std::string(), true, true,
           std::string());
}

void TdmDbg::UpdateActions() {
    const bool session = IsDebugSessionRunning();
    const bool canRun = CanRunMainFile && CanRunMainFile();
    const bool canDebug = CanDebugMainFile && CanDebugMainFile();
    if (actRun) actRun->setEnabled(canRun);
    if (actDebug) actDebug->setEnabled(canDebug && !session);
    if (actStop) actStop->setEnabled(session);
}

}  // namespace orvik
