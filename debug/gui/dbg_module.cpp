// The debugger data module.
#include "debug/gui/dbg_module.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/project_hooks.h"
#include "debug/actions/dbg_project_settings.h"
#include "debug/actions/server_paths.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_hooks.h"
#include "debug/framework/debug_session.h"
#include "debug/framework/debugger_manager.h"
#include "debug/framework/redirect_output.h"
#include "debug/framework/run_report.h"
#include "debug/framework/sys_command.h"
#include "debug/gui/debug_gui_hooks.h"
#include "debug/gui/output/output_form.h"
#include "debug/model/html_pages.h"
#include "editor/gui/debugging/debug_support_plugin.h"
#include "foundation/core/app_event_ids.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/settings/json_settings.h"
#include "foundation/threads/thread.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/controls/history_combo.h"
#include "widgets/core/qt_text.h"

namespace orvik {

namespace {

// Set from outside through SetDbgModule, since the constructor does not register itself. The
// destructor clears it when it still points at the module going away, so DbgModule() may return
// null.
TdmDbg* gModule = nullptr;

// A run or debug request that finds no command for the file says so in the Output window.
void ReportNoCommand(TdmDbg& module, bool noDebug) {
    // The window is asked for before the line is added, because DoAddLine drops a line while
    // frmOutput is null.
    DebuggerManager().DoConsoleShow();
    // The null debugger marks the line as the module's own: DoAddLine turns it into the number 0
    // for the Output window.
    module.DoAddLine(noDebug ? rsNoRunCommand : rsNoDebugCommand, nullptr, false);
}

// Our own images, one per kind; the main-file forms of Debug and Run carry a small square.
enum class TImg { None, Debug, Run, StepOver, StepInto, StepOut, GotoCursor, Pause, Break, Toggle, Clear, Redirect };

// Paints one 16x16 image in code. None gives a null icon before any pixmap is made; every other
// kind is drawn over a transparent ground, so the parts left free let the button show through.
QIcon MakeIcon(TImg kind, bool main = false) {
    if (kind == TImg::None) return QIcon();
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green(40, 160, 40), dark(20, 90, 20), blue(40, 80, 180), red(200, 40, 40);
    p.setPen(QPen(dark, 1));
    // Draws a shaft and a filled head at its end. It leaves the pen and brush blue, so the cases
    // that call it draw their dark bars with fillRect, which takes its own colour.
    auto arrow = [&](QPointF from, QPointF to) {
        p.setPen(QPen(blue, 2));
        p.drawLine(from, to);
        p.setBrush(blue);
        QPainterPath head;
        head.moveTo(to + QPointF(-3, -3));
        head.lineTo(to + QPointF(3, -3));
        head.lineTo(to + QPointF(0, 2));
        head.closeSubpath();
        p.drawPath(head);
    };
    switch (kind) {
        case TImg::Debug:
            p.setBrush(QColor(60, 170, 60));
            p.drawEllipse(QRectF(2.5, 3.5, 10, 11));
            p.drawLine(QPointF(1, 6), QPointF(14, 6));
            p.drawLine(QPointF(1, 11), QPointF(14, 11));
            break;
        case TImg::Run: {
            p.setBrush(green);
            QPainterPath path;
            path.moveTo(3, 2);
            path.lineTo(13, 8);
            path.lineTo(3, 14);
            path.closeSubpath();
            p.drawPath(path);
            break;
        }
        case TImg::StepOver:
            p.setPen(QPen(blue, 2));
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock, so 180 * 16 is the upper half of the ellipse. The box spans x 2 to 14 and y
            // 3 to 13, which puts the right end of the arc at (14, 8), just where the arrow
            // starts.
            p.drawArc(QRectF(2, 3, 12, 10), 0, 180 * 16);
            arrow(QPointF(14, 8), QPointF(14, 11));
            break;
        case TImg::StepInto:
            arrow(QPointF(8, 1), QPointF(8, 11));
            p.fillRect(QRectF(3, 13, 10, 2), dark);
            break;
        case TImg::StepOut:
            arrow(QPointF(8, 13), QPointF(8, 4));
            p.fillRect(QRectF(3, 1, 10, 2), dark);
            break;
        case TImg::GotoCursor:
            arrow(QPointF(3, 8), QPointF(11, 8));
            p.fillRect(QRectF(13, 2, 1.5, 12), dark);
            break;
        case TImg::Pause:
            p.fillRect(QRectF(4, 3, 3, 10), blue);
            p.fillRect(QRectF(9, 3, 3, 10), blue);
            break;
        case TImg::Break:
            p.fillRect(QRectF(3, 3, 10, 10), red);
            break;
        case TImg::Toggle:
            p.setBrush(red);
            p.drawEllipse(QRectF(3, 3, 10, 10));
            break;
        case TImg::Clear:
            p.setBrush(red);
            p.drawEllipse(QRectF(3, 3, 10, 10));
            p.setPen(QPen(Qt::white, 2));
            p.drawLine(QPointF(5, 5), QPointF(11, 11));
            break;
        case TImg::Redirect:
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 2.5, 13, 11));
            p.setPen(QPen(Qt::black, 1));
            // Gives three lines of "text", at y = 5, 8 and 11.
            for (int y = 5; y <= 11; y += 3) p.drawLine(QPointF(3, y), QPointF(11, y));
            break;
        default:
            break;
    }
    // Painted last so that it covers the lower right corner of the image already drawn: the square
    // runs from 10.5 to 15.5 both ways.
    if (main) {
        p.setPen(QPen(QColor(120, 60, 0), 1));
        p.setBrush(QColor(250, 180, 40));
        p.drawRect(QRectF(10.5, 10.5, 5, 5));
    }
    // The painter has to let go of the pixmap before QIcon takes it.
    p.end();
    return QIcon(pm);
}

// Maps an action image index to its drawing. The main-file indexes share the drawing of their
// plain form, the constructor adding the square, and an index without a drawing yields None.
TImg ImageKind(int index) {
    switch (index) {
        case imgDebug: case imgDebugMain: return TImg::Debug;
        case imgStepOver: return TImg::StepOver;
        case imgStepInto: return TImg::StepInto;
        case imgStepOut: return TImg::StepOut;
        case imgGotoCursor: return TImg::GotoCursor;
        case imgPause: return TImg::Pause;
        case imgBreakExec: return TImg::Break;
        case imgToggleBreakpoint: return TImg::Toggle;
        case imgClearBreakpoints: return TImg::Clear;
        case imgRun: case imgRunMain: return TImg::Run;
        case imgRedirOutput: return TImg::Redirect;
        default: return TImg::None;
    }
}

// The hourglass while a run starts; the default cursor again whatever happens.
struct TWaitCursor {
    // Qt keeps override cursors on a stack, so each set needs one restore. Tying the pair to a
    // scope covers the early returns of RunOrDebug as well as an exception.
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// The debugger to start with: the active one, or the default while none is active.
TCustomDebugger* Active() {
    TCustomDebugger* d = GetActiveDebugger();
    return d ? d : DefaultDebugger();
}

// What the actions read of the run going on: its session (none: nothing runs).
bool SessionRunning() {
    // Running and Paused do not exclude each other: the Pause action asks for a session that is
    // running and not yet paused. Code that needs a program really executing has to test both.
    const TDebugSession* s = ActiveDebugSession();
    return s && s->Running();
}

// Also decides in StepExecute between stepping the session and starting a run.
bool SessionPaused() {
    const TDebugSession* s = ActiveDebugSession();
    return s && s->Paused();
}

bool SessionCaptured() {
    const TDebugSession* s = ActiveDebugSession();
    return s && s->Captured();
}

// The root always ends in a slash unless it is empty: "/work/site" becomes "/work/site/". Without
// a project, or with an empty root, the result stays empty and does not turn into "/", which would
// name the whole file system.
std::string ProjectRoot() {
    auto project = GetActiveProject();
    if (!project) return std::string();
    std::string root = project->GetRootDir();
    if (!root.empty() && root.back() != '/') root += '/';
    return root;
}

// Sorting off while Body changes the items in place, on again after.
template <class F>
void Unsorted(TqxComboBox* combo, F body) {
    combo->SetSorted(false);
    body();
    combo->SetSorted(true);
}

}  // namespace

TdmDbg* DbgModule() { return gModule; }
// Stores the pointer without taking ownership; null is allowed.
void SetDbgModule(TdmDbg* module) { gModule = module; }

// The order of the steps matters: the images come first because make reads them, the actions exist
// before their captions are copied and before the first update, and the hooks are installed last,
// on a module that is fully built. What is handed to the debugger manager and the application
// events here captures this and is taken back by the destructor.
TdmDbg::TdmDbg(QObject* owner) : QObject(owner), imglActions(std::make_unique<TImageList>()) {
    setObjectName("dmDbg");
    // List position has to equal image index, as the actions look their icon up by that number. An
    // index without a drawing therefore still adds an empty icon; skipping it would shift all the
    // images after it.
    for (int i = 0; i < 20; ++i) imglActions->Add(MakeIcon(ImageKind(i), i == imgDebugMain || i == imgRunMain));

    // 1. The two history boxes (parentless until the toolbar takes them).
    RunArgsCombo = CreateHistoryCombo(nullptr);
    RunArgsCombo->setObjectName("RunArgsCombo");
    RunArgsCombo->SetSorted(true);
    ServerPathCombo = CreateHistoryCombo(nullptr);
    ServerPathCombo->setObjectName("ServerPathCombo");
    ServerPathCombo->SetDefaultItems(DefaultServerPathItems);
    ServerPathCombo->SetSorted(true);
    // Clear and an empty text are also what LoadProjectSettings applies for a project without web
    // server settings, so a new module starts out in the same state.
    ServerPathCombo->Clear();
    ServerPathCombo->SetText(std::string());
    // The toolbar that takes the boxes may go first while the window closes.
    connect(RunArgsCombo, &QObject::destroyed, this, [this] { RunArgsCombo = nullptr; });
    // The null pointers are what the checks in the getters, the setters and the destructor rely
    // on; without them a box deleted with its toolbar would be used or deleted again.
    connect(ServerPathCombo, &QObject::destroyed, this, [this] { ServerPathCombo = nullptr; });
    // What the user types is the project's (not what loading a project puts there).
    for (TqxComboBox* combo : {RunArgsCombo, ServerPathCombo})
        if (combo->lineEdit())
            connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this] { MarkProjectModified(); });
    // The item comes by reference and is rewritten in place, so entries added or renamed through
    // the box get the same normal form that AddServerPath applies.
    auto hook = [](TqxComboBox*, std::string& item) { item = NormalizeServerPath(item); };
    ServerPathCombo->OnAddItem = hook;
    ServerPathCombo->OnRenameItem = hook;
    // Only the user's edits and choices count as a change (the module sets the text itself too).
    if (QLineEdit* edit = ServerPathCombo->lineEdit())
        connect(edit, &QLineEdit::textEdited, this, [this] { ServerComboChange(); });
    // Qt emits activated for a choice by the user, not for an index set by code. Code that needs
    // the effects of a change after setting the text calls ServerComboChange itself, as
    // LoadProjectSettings does.
    connect(ServerPathCombo, &QComboBox::activated, this, [this] { ServerComboChange(); });

    actlDebug = new TActionList(this);
    actlDebug->setObjectName("actlDebug");
    // Creates an action in the list, in the category "Debug". An image of -1 stands for none and
    // leaves the image index and icon alone; execute and update may be null.
    auto make = [this](const char* name, int tag, const char* caption, int image, int shortCut,
                       std::function<void(TAction*)> execute, std::function<void(TAction*)> update) {
        TAction* a = CreateAction(name, std::move(execute), actlDebug, tag, shortCut, caption, std::move(update));
        a->Category = "Debug";
        if (image >= 0) {
            a->ImageIndex = image;
            a->setIcon(imglActions->Icon(image));
        }
        return a;
    };
    // With no session running or captured the action starts a run, and with a paused one it
    // continues or steps. While the program executes, or is merely captured, the action is off.
    auto runUpdate = [](TAction* a) { a->setEnabled((!SessionRunning() && !SessionCaptured()) || SessionPaused()); };
    actDebug = make("actDebug", 0, "Run", -1, 0, nullptr, nullptr);
    actDebug->IsGroup = true;
    // A running session is tested first, so Debug can continue it even when OnCanDebug is unset or
    // finds no debug command for the file. With no session, an unset OnCanDebug counts as no.
    actDebugRun = make(
        "actDebugRun", 1, "Debug", imgDebug, ShortCut(vkF1 + 8, 0),
        [this](TAction*) {
            if (SessionRunning() || (OnCanDebug && OnCanDebug())) RunOrDebug(false, false);
            else ReportNoCommand(*this, false);
        },
        runUpdate);
    // F5 is the second key of Debug.
    actDebugRun->setShortcuts({QKeySequence(Qt::Key_F9), QKeySequence(Qt::Key_F5)});
    // Key access to the drop-down choice of commands. The last argument of OnRunMenu is true here
    // and false when the menu is about to open by itself from the button. The caption is filled in
    // further down.
    actDebugRunAlt = make(
        "actDebugRunAlt", 0, "", -1, ShortCut(vkF1 + 8, scAlt),
        [this](TAction*) {
            if (OnRunMenu) OnRunMenu(DebugDropDownMenu, false, true);
        },
        runUpdate);
    actDebugRun1 = make(
        "actDebugRun1", 6, "Run Without Debugging", imgRun, ShortCut(vkF1 + 8, scCtrl),
        [this](TAction*) {
            // During a session it detaches, whatever the run commands of the file.
            if (SessionRunning() || (OnCanRun && OnCanRun())) RunOrDebug(true, false);
            else ReportNoCommand(*this, true);
        },
        runUpdate);
    actDebugRun1Alt = make(
        "actDebugRun1Alt", 0, "", -1, ShortCut(vkF1 + 8, scCtrl | scAlt),
        [this](TAction*) {
            if (OnRunMenu) OnRunMenu(RunDropDownMenu, true, true);
        },
        [this](TAction* a) { a->setEnabled(OnCanRun && OnCanRun()); });
    actDebugRefresh = make(
        "actDebugRefresh", 0, "Refresh", -1, ShortCut(vkF1 + 8, scShift),
        [](TAction*) {
            if (TDebugSession* s = ActiveDebugSession()) s->Refresh();
        },
        [](TAction* a) {
            const TDebugSession* s = ActiveDebugSession();
            a->setEnabled(s && s->CanRefresh());
        });
    // One handler serves the three step actions; StepExecute tells them apart by the action passed
    // in.
    auto step = [this](TAction* a) { StepExecute(a); };
    actDebugStepOver = make("actDebugStepOver", 2, "Step Over", imgStepOver, ShortCut(vkF1 + 7, 0), step, runUpdate);
    actDebugStepOver->SetHint("Step over a procedure");
    actDebugStepInto = make("actDebugStepInto", 3, "Step Into", imgStepInto, ShortCut(vkF1 + 6, 0), step, runUpdate);
    actDebugStepInto->SetHint("Step into a procedure");
    // Needs a paused session, unlike Step Over and Step Into: with nothing running those two can
    // start the program, while there is no procedure to step out of.
    actDebugStepOut = make("actDebugStepOut", 4, "Step Out", imgStepOut, ShortCut(vkF1 + 7, scShift), step,
                           [](TAction* a) { a->setEnabled(SessionPaused()); });
    actDebugStepOut->SetHint("Step out of the current procedure");
    actDebugGotoCursor =
        make("actDebugGotoCursor", 5, "Run To Cursor", imgGotoCursor, ShortCut(vkF1 + 6, scShift), nullptr, nullptr);
    actDebugGotoCursor->setEnabled(false);
    actDebugGotoCursor->setVisible(false);
    // Also enabled for a session that is captured but not running. The run actions are off in that
    // state, which leaves this one as the way to end it.
    actDebugBreakExec = make(
        "actDebugBreakExec", 7, "Break Execution", imgBreakExec, ShortCut(vkF1 + 1, scCtrl),
        [](TAction*) {
            if (TDebugSession* s = ActiveDebugSession()) s->Stop();
        },
        [](TAction* a) { a->setEnabled(SessionRunning() || SessionCaptured()); });
    auto pluginUpdate = [this](TAction* a) { a->setEnabled(DebugPlugin != nullptr); };
    actToggleBreakpoint = make(
        "actToggleBreakpoint", 8, "Toggle Breakpoint", imgToggleBreakpoint, 0,
        [this](TAction*) {
            if (DebugPlugin) DebugPlugin->ToggleBreakpointAtCaret();
        },
        pluginUpdate);
    actClearAllBreakpoints = make(
        "actClearAllBreakpoints", 9, "Clear All Breakpoints In File", imgClearBreakpoints, 0,
        [this](TAction*) {
            if (!DebugPlugin) return;
            DebugPlugin->ClearBreakpoints();
            DebugPlugin->RefreshBreakpointMarks();
        },
        pluginUpdate);
    actDebugShowApps = make(
        "actDebugShowApps", 10, "Running Documents", -1, 0,
        [this](TAction*) { ToggleDebugWindow(frmDbgApps, "frmDbgApps"); }, nullptr);
    // Ignores the action it is called for and sets the check marks of all three window actions
    // together.
    auto formsView = [this](TAction*) { UpdateFormsView(); };
    actDebugLocals = make(
        "actDebugLocals", 11, "Local Variables", -1, ShortCut('L', scCtrl | scAlt),
        [this](TAction*) { ToggleDebugWindow(frmLocals, "frmLocals"); }, formsView);
    actDebugWatch = make(
        "actDebugWatch", 12, "Watches", -1, ShortCut('W', scCtrl | scAlt),
        [this](TAction*) { ToggleDebugWindow(frmWatch, "frmWatch"); }, formsView);
    actDebugWatch->SetHint("Watch List");
    // The flag is shared, not a member: RunOrDebug passes it on when it starts a program. Toggling
    // it marks the active project as modified.
    actDebugRedirOutput = make(
        "actDebugRedirOutput", 14, "Redirect Output", imgRedirOutput, 0,
        [](TAction*) {
            RedirOutput = !RedirOutput;
            if (auto project = GetActiveProject()) project->SetModified(true);
        },
        [](TAction* a) { a->setChecked(RedirOutput); });
    actDebugRedirOutput->setCheckable(true);
    // Unlike ToggleDebugWindow, this does not store what CreateWindow returns. It tests frmOutput
    // again, so the hook must have led to that pointer being set before the window can be toggled.
    actDebugOutput = make(
        "actDebugOutput", 15, "Output", -1, 0,
        [this](TAction*) {
            if (!frmOutput && Hooks.CreateWindow) Hooks.CreateWindow("frmOutput");
            if (frmOutput && Hooks.ToggleWindow) Hooks.ToggleWindow(frmOutput);
            UpdateFormsView();
        },
        formsView);
    // A chord of two strokes, Ctrl+W and then O. It is set directly through Qt because make takes
    // one key code with its modifiers.
    actDebugOutput->setShortcut(QKeySequence(QStringLiteral("Ctrl+W, O")));
    actDebugPause = make(
        "actDebugPause", 16, "Pause", imgPause, 0,
        [](TAction*) {
            if (TDebugSession* s = ActiveDebugSession()) s->Pause();
        },
        [](TAction* a) {
            const TDebugSession* s = ActiveDebugSession();
            a->setEnabled(s && s->Running() && !s->Paused() && s->CanPause());
        });
    // A check mark shows only on a checkable action, so without this the setChecked calls in
    // UpdateFormsView would have no visible effect.
    for (TAction* a : {actDebugLocals, actDebugWatch, actDebugOutput}) a->setCheckable(true);
    // 3. The drop-down variants carry the caption of their action with "...".
    actDebugRunAlt->SetCaption(actDebugRun->Caption() + "...");
    actDebugRun1Alt->SetCaption(actDebugRun1->Caption() + "...");

    // The drop-down menus live as long as the module.
    DebugDropDownMenu = new QMenu();
    DebugDropDownMenu->setObjectName("DebugDropDownMenu");
    RunDropDownMenu = new QMenu();
    RunDropDownMenu->setObjectName("RunDropDownMenu");
    // The menu is filled anew by the hook each time it is about to open, so it follows the file
    // and commands current at that moment.
    connect(DebugDropDownMenu, &QMenu::aboutToShow, this, [this] {
        if (OnRunMenu) OnRunMenu(DebugDropDownMenu, false, false);
    });
    connect(RunDropDownMenu, &QMenu::aboutToShow, this, [this] {
        if (OnRunMenu) OnRunMenu(RunDropDownMenu, true, false);
    });

    // 2. The manager's output handlers.
    TDebuggerManager& m = DebuggerManager();
    // These three handlers capture this, and the manager may outlive the module; the destructor
    // resets them for that reason.
    m.SetOnAddLine([this](const std::string& line, TCustomDebugger* d, bool continued) {
        return DoAddLine(line, d, continued);
    });
    m.OnClearOutput = [this](TCustomDebugger*) { DoClearOutput(); };
    m.OnConsoleShow = [this] { OnConsoleShow(); };

    // 4. The project events, each at the front of its list.
    RegisterAppEvent(AppEventProjectSettingsLoaded, AppEventProc(this, "LoadProjectSettings", [this](void* d, bool&, int&) {
                         TJSONConfig* config = DebugHooks().ProjectConfigOf ? DebugHooks().ProjectConfigOf(d) : nullptr;
                         if (config) LoadProjectSettings(*config);
                     }),
                     false);
    RegisterAppEvent(AppEventProjectSaving, AppEventProc(this, "SaveProjectSettings", [this](void* d, bool&, int&) {
                         TJSONConfig* config = DebugHooks().ProjectConfigOf ? DebugHooks().ProjectConfigOf(d) : nullptr;
                         if (config) SaveProjectSettings(*config);
                     }),
                     false);
    // Moving to another child window commits a typed server text to the history, so it is kept
    // even if no run follows.
    RegisterAppEvent(AppEventChildActivated,
                     AppEventProc(this, "CommitServerText", [this](void*, bool&, int&) { CommitServerText(); }), false);
    RegisterAppEvent(AppEventProjectOpening,
                     AppEventProc(this, "ResetServerUrlMode", [this](void*, bool&, int&) { ResetServerUrlMode(); }),
                     false);
    // Must come after all actions are made: the update handlers reach UpdateFormsView, which uses
    // the Locals, Watch and Output actions without a null check.
    UpdateActions();
    InstallDebugGuiHooks();
}

// Stops a running session first, while the output handlers are still connected, and then cuts the
// links through which events or the manager could call into the dying object. The menus and boxes
// go last.
TdmDbg::~TdmDbg() {
    if (TDebugSession* s = ActiveDebugSession(); s && s->Running()) s->Stop();
    UnregisterAppEventObject(this);
    // Tested first because the manager may already be gone at shutdown.
    if (DebuggerManagerExists()) {
        TDebuggerManager& m = DebuggerManager();
        m.SetOnAddLine(nullptr);
        m.OnClearOutput = nullptr;
        m.OnConsoleShow = nullptr;
    }
    // Another module may have been registered in the meantime; its pointer must stay.
    if (gModule == this) gModule = nullptr;
    RemoveDebugGuiHooks();
    delete DebugDropDownMenu;
    delete RunDropDownMenu;
    // Boxes that no toolbar took are the module's.
    if (RunArgsCombo && !RunArgsCombo->parent()) delete RunArgsCombo;
    // A box with a parent is left alone, since Qt deletes it with the toolbar.
    if (ServerPathCombo && !ServerPathCombo->parent()) delete ServerPathCombo;
}

void TdmDbg::UpdateActions() {
    if (actlDebug) actlDebug->UpdateActions();
}

void TdmDbg::UpdateFormsView() {
    // A missing window or an unset hook counts as not shown.
    auto shown = [this](QWidget* w) { return w && Hooks.IsWindowShown && Hooks.IsWindowShown(w); };
    actDebugLocals->setChecked(shown(frmLocals));
    actDebugWatch->setChecked(shown(frmWatch));
    actDebugOutput->setChecked(frmOutput && shown(frmOutput));
}

// The window comes by reference, so one created here is kept in the caller's pointer. A QPointer
// turns null when its window is destroyed, and the next call then creates the window again.
// Without a CreateWindow hook and a window, just the check marks are refreshed.
void TdmDbg::ToggleDebugWindow(QPointer<QWidget>& window, const char* name) {
    if (!window && Hooks.CreateWindow) window = Hooks.CreateWindow(name);
    if (window && Hooks.ToggleWindow) Hooks.ToggleWindow(window);
    UpdateFormsView();
}

// A paused session takes the step, where any action other than Step Over and Step Into counts as
// Step Out. Otherwise the call goes to RunOrDebug with stepFirst set, so the step keys can also
// start a program.
void TdmDbg::StepExecute(TAction* action) {
    if (TDebugSession* s = ActiveDebugSession(); s && s->Paused()) {
        if (action == actDebugStepOver) s->StepOver();
        else if (action == actDebugStepInto) s->StepInto();
        else s->StepOut();
        return;
    }
    RunOrDebug(false, true);
}

// Ends in one of three ways: a running session is detached or continued, a new run is started, or
// nothing starts because OnBeforeRun cancelled, there is no main file or no command was found.
void TdmDbg::RunOrDebug(bool noDebug, bool stepFirst) {
    TWaitCursor cursor;
    // Done before any of the exits below, so the arguments and server text enter the histories
    // even when the run is cancelled.
    AddTextToHistory(RunArgsCombo);
    AddTextToHistory(ServerPathCombo);
    if (TDebugSession* s = ActiveDebugSession(); s && s->Running()) {
        // Detach: the program runs on, its output still reaches the Output window.
        if (noDebug) s->Detach();
        else s->Continue();
        LastNoDebug = noDebug;
        return;
    }
    // Set before OnBeforeRun, so that its handler sees the kind of run asked for. The code after
    // the hook reads this member and not the parameter.
    LastNoDebug = noDebug;
    if (OnBeforeRun) {
        bool cancel = false;
        OnBeforeRun(this, cancel);
        if (cancel) return;
    }
    // Tested after the hook, which can therefore still choose the file. An empty name ends the
    // request without a message.
    if (MainFile.empty()) return;
    TCustomDebugger* d = Active();
    TCommandInfo command;
    // Checks that a command exists. The command filled in is not read here: Run gets the file and
    // the current command id instead.
    if (!DebuggerManager().GetCommand(LastNoDebug, GetFileTypeByName(MainFile, false), d,
                                      DebuggerManager().CurrentCommandId(), command)) {
        ReportNoCommand(*this, LastNoDebug);
        return;
    }
    d->Run(MainFile, stepFirst, RedirOutput, GetRunArgs(), DebuggerManager().CurrentCommandId(), LastNoDebug,
           std::string(), true, true, std::string());
}

// Builds both toolbars and hands the history boxes over to the second. Both boxes must still
// exist, as they are used here without a null check; from then on they live and die with their
// toolbar.
std::array<QToolBar*, 2> TdmDbg::CreateToolbars(QObject* owner, QWidget* parent) {
    (void)owner;
    auto bar = [&](const char* name, const char* caption, int width) {
        auto* tb = new QToolBar(caption, parent);
        tb->setObjectName(name);
        tb->setIconSize(QSize(16, 16));
        tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
        tb->resize(width, tb->height());
        return tb;
    };
    ToolBarDebug = bar("ToolBarDebug", "Debug", 357);
    auto dropDown = [&](TAction* action, QMenu* menu) {
        QToolButton* b = CreateToolButton(ToolBarDebug, action, tbsDropDown);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // An ampersand in a caption marks the access key and would show up literally in a tool
        // tip: "&Run" becomes "Run".
        b->setToolTip(ToQString(action->Caption()).remove('&'));
        // QToolButton does not take ownership of its menu, which is why the destructor deletes
        // both menus.
        b->setMenu(menu);
        return b;
    };
    DebugButton = dropDown(actDebugRun, DebugDropDownMenu);
    RunButton = dropDown(actDebugRun1, RunDropDownMenu);
    CreateToolButton(ToolBarDebug, actDebugPause);
    CreateToolButton(ToolBarDebug, actDebugBreakExec);
    ToolBarDebug->addSeparator();
    for (TAction* a : {actDebugStepOver, actDebugStepInto, actDebugStepOut, actToggleBreakpoint, actClearAllBreakpoints})
        CreateToolButton(ToolBarDebug, a);

    ToolBarRun = bar("ToolBarRun", "Run", 597);
    CreateToolButton(ToolBarRun, actDebugRedirOutput);
    RunArgsCombo->setParent(ToolBarRun);
    // The height is the box's own hint but at least 21: a hint of 18 gives 21, a hint of 26 stays
    // 26.
    RunArgsCombo->setFixedSize(220, std::max(21, RunArgsCombo->sizeHint().height()));
    RunArgsCombo->setToolTip(QStringLiteral("Command-Line Arguments or URL Params(?name=value)"));
    RunArgsCombo->SetSorted(true);
    ToolBarRun->addWidget(RunArgsCombo);
    ServerPathCombo->setParent(ToolBarRun);
    ServerPathCombo->setFixedSize(350, std::max(21, ServerPathCombo->sizeHint().height()));
    ServerPathCombo->setToolTip(QStringLiteral("Host URL = Local Path\nExample: http://localhost[:port]/[=source/path]"));
    ToolBarRun->addWidget(ServerPathCombo);
    return {ToolBarDebug, ToolBarRun};
}

// Adds the Run menu at the given index and returns its item. With a viewItem, the window actions
// go there too, after a separator; null leaves them out.
TqxMenuItem* TdmDbg::BuildRunMenu(QObject* menu, int index, QObject* viewItem) {
    auto add = [](QObject* parent, TAction* a) {
        // Visibility is read once, while the menu is built: an action hidden now gets no item, and
        // showing it later does not add one.
        if (a->isVisible()) CreateActionMenuItem(parent, a);
    };
    if (viewItem) {
        CreateMenuSeparator(viewItem);
        for (TAction* a : {actDebugWatch, actDebugLocals, actDebugOutput, actDebugShowApps}) add(viewItem, a);
    }
    mnuRun = CreateActionMenuItem(menu, actDebug, index);
    for (TAction* a : {actDebugRun, actDebugRunAlt, actDebugRun1, actDebugRun1Alt, actDebugRefresh, actDebugPause,
                       actDebugBreakExec})
        add(mnuRun, a);
    CreateMenuSeparator(mnuRun);
    for (TAction* a : {actDebugStepOver, actDebugStepInto, actDebugStepOut}) add(mnuRun, a);
    CreateMenuSeparator(mnuRun);
    for (TAction* a : {actToggleBreakpoint, actClearAllBreakpoints}) add(mnuRun, a);
    CreateMenuSeparator(mnuRun);
    add(mnuRun, actDebugRedirOutput);
    return mnuRun;
}

std::string TdmDbg::GetRunArgs() const { return RunArgsCombo ? RunArgsCombo->Text() : std::string(); }

void TdmDbg::SetRunArgs(const std::string& args) {
    if (RunArgsCombo) RunArgsCombo->SetText(args);
}

// Null and an empty string look alike in the box, so FHasRunArgs keeps them apart: null gives
// false, a pointer to "" gives true, and both leave an empty text. The overload taking a reference
// does not touch the flag.
void TdmDbg::SetRunArgs(const std::string* args) {
    FHasRunArgs = args != nullptr;
    SetRunArgs(args ? *args : std::string());
}

std::string TdmDbg::GetRunArgsHistory() const { return RunArgsCombo ? RunArgsCombo->GetItemsCommaText() : std::string(); }

void TdmDbg::SetRunArgsHistory(const std::string& commaText) {
    if (!RunArgsCombo) return;
    // Replacing the items may disturb the text, so it is saved before and put back after; what the
    // user typed survives a new history.
    const std::string text = RunArgsCombo->Text();
    RunArgsCombo->SetHistoryItems(CommaTextToItems(commaText));
    RunArgsCombo->SetText(text);
}

std::string TdmDbg::GetServerText() const { return ServerPathCombo ? ServerPathCombo->Text() : std::string(); }

// Shows the mapping that matches fileName. The text is emptied first, so a file without a match,
// an empty name or IgnoreServerPath leaves the box empty.
void TdmDbg::SelectServerPath(const std::string& fileName) {
    // In URL mode the box holds a URL and not a mapping, so it must not be replaced.
    // InServerUrlChange covers the switch itself: setting the run file may lead back here and
    // would wipe the text being typed.
    if (InServerUrlChange || ServerUrlMode || !ServerPathCombo) return;
    ServerPathCombo->SetText(std::string());
    if (fileName.empty() || IgnoreServerPath) return;
    const int index = MatchServerPath(ServerPathCombo->HistoryItems(), fileName, ProjectRoot());
    if (index >= 0) ServerPathCombo->SetItemIndex(index);
}

// Replaces oldMapping by newMapping, or adds newMapping when the old one is not in the list. Both
// paths store the normalized form.
void TdmDbg::AddServerPath(const std::string& newMapping, const std::string& oldMapping) {
    if (!ServerPathCombo) return;
    const std::vector<std::string> items = ServerPathCombo->HistoryItems();
    // The loop does not stop at the first hit, so among equal entries the last is taken: matches
    // at 1 and 3 give 3.
    int at = -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == oldMapping) at = int(i);
    if (at < 0) {
        ServerPathCombo->AddItem(NormalizeServerPath(newMapping));
        if (!IgnoreServerPath && Hooks.ActiveFileName) {
            const std::string active = Hooks.ActiveFileName();
            if (!active.empty()) SelectServerPath(active);
        }
        return;
    }
    // Selected: the item the text shows (an edited text selects none).
    const bool selected = at == ServerPathCombo->ItemIndex() && GetServerText() == items[size_t(at)];
    // Worked out before the list is replaced, while index and text still belong together. A
    // selected entry follows its mapping to the new text; any other text is put back unchanged.
    const std::string keep = selected ? NormalizeServerPath(newMapping) : GetServerText();
    Unsorted(ServerPathCombo, [&] {
        std::vector<std::string> now = ServerPathCombo->HistoryItems();
        now[size_t(at)] = NormalizeServerPath(newMapping);
        ServerPathCombo->SetHistoryItems(now);
    });
    ServerPathCombo->SetText(keep);
}

std::string TdmDbg::GetWebServerJson(const std::string& serverPath, const std::string& value) {
    // The qualifier picks the free function. Without it the name would resolve to this member,
    // which would call itself without end.
    return orvik::GetWebServerJson(serverPath, value);
}

// Reads the mode off the text. Empty: no mapping is wanted, so IgnoreServerPath is set and URL
// mode is off. With an equals sign, as in "host=src", it is a mapping and both are off. Anything
// else, as in "host", is a plain URL and turns URL mode on.
void TdmDbg::ServerComboChange() {
    const std::string text = GetServerText();
    IgnoreServerPath = text.empty();
    SetServerUrlMode(!text.empty() && text.find('=') == std::string::npos);
}

// Switches the run target along with the mode: the empty HTML page when URL mode begins, the
// active file when it ends, or an empty name without the ActiveFileName hook. An unchanged value
// returns at once, so further typing within one mode does not set the target again.
void TdmDbg::SetServerUrlMode(bool value) {
    if (value == ServerUrlMode) return;
    ServerUrlMode = value;
    std::string target;
    if (value) target = GetEmptyHtmlFile();
    else if (Hooks.ActiveFileName) target = Hooks.ActiveFileName();
    // Holds InServerUrlChange true during the hook call below and clears it even if the hook
    // throws. It resets to false, not to the earlier value, so it is not meant to be nested.
    struct TFlag {
        bool& f;
        explicit TFlag(bool& flag) : f(flag) { f = true; }
        ~TFlag() { f = false; }
    } flag(InServerUrlChange);
    if (Hooks.SetActiveRunFile) Hooks.SetActiveRunFile(target, value);
}

// Passes a line to the Output window and returns that window's result. Without the window the line
// is dropped and the result is 0.
int TdmDbg::DoAddLine(const std::string& line, TCustomDebugger* debugger, bool continued) {
    // During shutdown frmOutput is not touched at all; the fixed answer is 1 for a continued line
    // and 0 for a new one.
    if (AppState.load() & asTerminating) return continued ? 1 : 0;
    if (!frmOutput) return 0;
    // The debugger's address serves as a plain number that tags the line.
    return frmOutput->AddLine(line, reinterpret_cast<intptr_t>(debugger), continued);
}

void TdmDbg::DoClearOutput() {
    if (frmOutput) frmOutput->Clear();
}

// Asks for the window to be shown instead of toggling it, so a call while it is already open does
// not close it.
void TdmDbg::OnConsoleShow() {
    if (!frmOutput && Hooks.CreateWindow) Hooks.CreateWindow("frmOutput");
    if (frmOutput && Hooks.ShowWindow) Hooks.ShowWindow(frmOutput, true);
}

// Takes over the argument history, the server list and the ignore flag at once, but puts the
// server text in later. A project without web server settings resets the box and the flag, so
// nothing of the previous project remains there.
void TdmDbg::LoadProjectSettings(TJSONConfig& config) {
    if (!ServerPathCombo) return;
    TDbgLoadedSettings s;
    LoadDbgProjectSettings(config, DefaultServerPathItems, s);
    SetRunArgsHistory(s.ArgsHistory);
    if (!s.HasWebServer) {
        ServerPathCombo->Clear();
        ServerPathCombo->SetText(std::string());
        IgnoreServerPath = false;
        return;
    }
    Unsorted(ServerPathCombo, [&] { ServerPathCombo->SetHistoryItems(s.ServerItems); });
    IgnoreServerPath = s.IgnoreServerPath;
    if (s.Value.empty()) return;
    // After the event: the project's other handlers may still change the run target.
    QPointer<TdmDbg> self(this);
    const std::string value = s.Value;
    // The queued call may run after this function, or even the module, is gone. It therefore holds
    // its own copy of the value and a QPointer, and checks both the module and the box before use.
    TThread::ForceQueue(nullptr, [self, value] {
        if (!self || !self->ServerPathCombo) return;
        self->ServerPathCombo->SetText(value);
        // Setting the text from code does not count as an edit, so the mode is worked out by hand.
        // As the value is not empty, this also clears the IgnoreServerPath loaded above.
        self->ServerComboChange();
    });
}

void TdmDbg::SaveProjectSettings(TJSONConfig& config) {
    // Without the box there is nothing true to store, and returning here keeps empty values from
    // replacing the saved ones.
    if (!ServerPathCombo) return;
    TDbgProjectSettings s;
    s.ArgsHistory = GetRunArgsHistory();
    s.ServerItems = ServerPathCombo->GetItemsCommaText();
    // Splitting and joining the default list brings it into the form the helpers write, whatever
    // spacing or quoting the constant uses.
    s.DefaultServerItems = ItemsToCommaText(CommaTextToItems(DefaultServerPathItems));
    s.IgnoreServerPath = IgnoreServerPath;
    s.ServerUrlMode = ServerUrlMode;
    s.ServerText = GetServerText();
    SaveDbgProjectSettings(config, s);
}

void TdmDbg::CommitServerText() { AddTextToHistory(ServerPathCombo); }

// Compares the item list before and after, so the project is marked as modified just when the
// history really changed. Running twice with the same arguments does not dirty it the second time.
void TdmDbg::AddTextToHistory(TqxComboBox* combo) {
    if (!combo) return;
    const std::string before = combo->GetItemsCommaText();
    combo->AddTextToHistory();
    if (combo->GetItemsCommaText() != before) MarkProjectModified();
}

void TdmDbg::MarkProjectModified() {
    // The project keeps the histories and texts: auto-save and closing write them.
    if (std::shared_ptr<TProjectBase> project = GetActiveProject()) project->SetModified(true);
}

}  // namespace orvik
