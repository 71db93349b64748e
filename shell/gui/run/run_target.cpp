// The run target of the main window.
#include "shell/gui/run/run_target.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTabBar>
#include <QToolButton>

#include <chrono>
#include <thread>

#include "codemodel/files/parsed_file.h"
#include "codemodel/filetypes/file_types.h"
#include "codemodel/registries/project_hooks.h"
#include "codemodel/store/file_items_intf.h"
#include "debug/breakpoints/breakpoint_store.h"
#include "debug/files/debug_files.h"
#include "debug/framework/custom_debugger.h"
#include "debug/framework/debug_events.h"
#include "debug/framework/debug_session.h"
#include "debug/framework/debugger_manager.h"
#include "debug/framework/redirect_output.h"
#include "debug/gui/dbg_module.h"
#include "documents/frames/document_temp_files.h"
#include "documents/gui/frames/text_frame.h"
#include "documents/navigation/navigation_history.h"
#include "editor/gui/debugging/debug_support_plugin.h"
#include "editor/gui/source_editor/editor_control.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/files/files.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/threads/thread.h"
#include "shell/gui/main_window/child_tab_sheet.h"
#include "shell/gui/main_window/custom_main_form.h"
#include "shell/gui/main_window/keyboard_state.h"
#include "shell/uiconfig/debug_config.h"
#include "shell/uiconfig/ui_config.h"
#include "widgets/actions/action_list.h"
#include "widgets/actions/menu_helpers.h"
#include "widgets/core/qt_text.h"
#include "widgets/tabs/page_control.h"

namespace orvik {

namespace {

constexpr int kCaptionWidth = 90;
// The longest gap between two Ctrl presses that still makes a pair; a gap of exactly 500 counts.
constexpr uint64_t kCtrlClickWindowMs = 500;
const char* const kNoDebugTag = "NoDebug";
const char* const kDebuggerProp = "Debugger";
const char* const kTabImageProp = "RunImage";
const char* const rsSetDefault = "Set Default";
const char* const rsCustomize = "Customize";
const char* const rsKeepShift = "Keep SHIFT pressed to set as default";

TfmeChild* TextFrame(TCustomChildFrame* frame) { return dynamic_cast<TfmeChild*>(frame); }

// The popup menu above Item that carries the mode.
bool MenuMode(TqxMenuItem* item, bool& noDebug) {
    // RunButtonDropDown puts the tag on the popup only, so an item inside the "Set Default"
    // submenu finds it by climbing further up. When no parent has the tag, noDebug keeps the value
    // the caller gave it.
    for (QObject* o = item ? item->parent() : nullptr; o; o = o->parent()) {
        QVariant v = o->property(kNoDebugTag);
        if (v.isValid()) {
            noDebug = v.toBool();
            return true;
        }
    }
    return false;
}

// FillRunCommandMenu stores the pointer as an integer property. An item without the property gives
// 0 and so a null debugger. The item does not own the debugger.
TCustomDebugger* ItemDebugger(TqxMenuItem* item) {
    return reinterpret_cast<TCustomDebugger*>(item->property(kDebuggerProp).value<quintptr>());
}

// Frames of other kinds and text frames without a debug plugin are skipped, so f gets two valid
// references.
template <class F>
void ForEachDebugPlugin(TCustomMainForm& window, F f) {
    for (int i = 0; i < window.GetChildCount(); ++i)
        if (TfmeChild* t = TextFrame(window.ChildAt(i)); t && t->DebugPlugin()) f(*t, *t->DebugPlugin());
}

}  // namespace

// Handed out by reference so that the clock can be replaced; pc1MouseDown asks it for the time of
// each Ctrl press.
std::function<uint64_t()>& TRunTarget::TickSource() {
    static std::function<uint64_t()> source = [] { return GetTickCount64Safe(); };
    return source;
}

// Ties the target to the debugger module, the tab bar, the action list and the application events.
// The module's questions are answered from FInfo at the moment they are asked, so after a change
// of FInfo the module's actions need an UpdateActions to show it. All these handlers hold this
// object's pointer, and the destructor has to take them back.
TRunTarget::TRunTarget(TCustomMainForm& window, TdmDbg& dbg) : QObject(&window), FWindow(window), FDbg(dbg) {
    FDbg.OnCanRun = [this] { return FInfo.CanRun; };
    FDbg.OnCanDebug = [this] { return FInfo.CanDebug; };
    FDbg.OnBeforeRun = [this](QObject*, bool&) { DoBeforeRun(); };
    FDbg.OnRunMenu = [this](QMenu* popup, bool noDebug, bool showPopup) {
        RunButtonDropDown(popup, noDebug, showPopup);
    };
    if (FWindow.pc1) {
        FWindow.pc1->setIconSize(QSize(16, 16));
        FWindow.pc1->tabBar()->installEventFilter(this);
    }
    actActiveDocIsMain = CreateAction(
        "actActiveDocIsMain",
        [this](TAction*) {
            if (TCustomChildFrame* f = FWindow.ActiveChild()) SetRunTarget(f, false, true);
            else SetActiveRunFile(std::string(), false, false);
        },
        FWindow.actl1, 0, 0, "Main File Is Active Document", [this](TAction* a) {
            a->setCheckable(true);
            a->setEnabled(!SessionRunning());
            // The check mark is the reverse of IsMain: checked means the target follows the active
            // document, unchecked means one file is pinned.
            a->setChecked(!FInfo.IsMain);
        });
    actActiveDocIsMain->Category = "Misc";
    actSetActiveDocAsMain = CreateAction(
        "actSetActiveDocAsMain", [this](TAction*) { SetRunTarget(FWindow.ActiveChild(), true, true); }, FWindow.actl1,
        0, 0, "Set Active Document As Main File", [this](TAction* a) {
            a->setEnabled(!SessionRunning() && FWindow.ActiveChild() && FInfo.CanRun);
        });
    actSetActiveDocAsMain->Category = "Misc";
    FStateEventId = DebuggerStateEvent();
    RegisterAppEvent(FStateEventId, AppEventProc(this, "DebuggerState", [this](void* data, bool&, int&) {
                         if (auto* d = static_cast<TDebuggerStateData*>(data)) DebuggerStateChanged(d->Debugger, d->State);
                     }),
                     false);
    // A breakpoint the script host placed on another line: its mark goes there too.
    RegisterAppEvent(BreakpointMovedEvent(), AppEventProc(this, "BreakpointMoved", [this](void* data, bool&, int&) {
                         const auto* move = static_cast<TBreakpointMove*>(data);
                         if (!move) return;
                         ForEachDebugPlugin(FWindow, [move](TfmeChild&, TDebugSupportPlugin& p) {
                             if (IsSameFileName(p.FileName(), move->FileName))
                                 p.MoveBreakpointMark(move->FromLine, move->ToLine);
                         });
                     }),
                     false);
    RegisterAppEvent(AppEventProjectClosing,
                     AppEventProc(this, "ProjectClosing", [this](void*, bool&, int&) { ProjectClosing(); }), false);
}

// Events and module callbacks hold a pointer to this object, so they are taken away before it
// goes. The module is held by reference and must still exist here.
TRunTarget::~TRunTarget() {
    UnregisterAppEventObject(this);
    FDbg.OnCanRun = nullptr;
    FDbg.OnCanDebug = nullptr;
    FDbg.OnBeforeRun = nullptr;
    FDbg.OnRunMenu = nullptr;
}

bool TRunTarget::SessionRunning() const {
    const TDebugSession* s = ActiveDebugSession();
    return s && s->Running();
}

bool TRunTarget::FrameCanRun(TCustomChildFrame* frame) const {
    TfmeChild* t = TextFrame(frame);
    return t && t->CanRun();
}

bool TRunTarget::FrameCanDebug(TCustomChildFrame* frame) const {
    TfmeChild* t = TextFrame(frame);
    return t && t->CanDebug();
}

// A text frame is asked for its own type; another frame is judged by its file name, and no frame
// gives 0.
uint8_t TRunTarget::FrameFileType(TCustomChildFrame* frame) const {
    if (TfmeChild* t = TextFrame(frame)) return t->GetFileType();
    return frame ? GetFileTypeByName(frame->GetFileName(), false) : 0;
}

void TRunTarget::SetActionImages(int debugImage, int runImage) {
    FDbg.actDebugRun->ImageIndex = debugImage;
    FDbg.actDebugRun->setIcon(FDbg.ImageList()->Icon(debugImage));
    FDbg.actDebugRun1->ImageIndex = runImage;
    FDbg.actDebugRun1->setIcon(FDbg.ImageList()->Icon(runImage));
}

void TRunTarget::SetTabImage(TCustomChildFrame* frame, int image) {
    TChildTabSheet* sheet = FWindow.SheetOf(frame);
    if (!sheet || !FWindow.pc1) return;
    int index = FWindow.pc1->indexOf(sheet);
    if (index < 0) return;
    // The number is kept on the sheet besides the icon, because TabImage reads it from there; -1
    // clears both.
    sheet->setProperty(kTabImageProp, image);
    FWindow.pc1->setTabIcon(index, image >= 0 ? FDbg.ImageList()->Icon(image) : QIcon());
}

int TRunTarget::TabImage(int tabIndex) const {
    TChildTabSheet* sheet = FWindow.SheetAt(tabIndex);
    if (!sheet) return -1;
    QVariant v = sheet->property(kTabImageProp);
    return v.isValid() ? v.toInt() : -1;
}

// Reads the file name and type from FInfo, so it has to run after they are filled. A type that
// cannot run on a server passes an empty name instead of the file's.
void TRunTarget::ChooseServerPath() {
    TFileTypeInfo info;
    if (FindFileTypeInfo(FInfo.FileType, info, GetFileExt(FInfo.FileName)) && info.CanRunOnServer)
        FDbg.SelectServerPath(FInfo.FileName);
    else FDbg.SelectServerPath(std::string());
}

void TRunTarget::ClearMainFileInfo() {
    TMainFileInfo empty;
    // FInfo is written under the frames lock because GetMainFileName copies the name under the
    // same lock; without it a reader on another thread could meet a half-written string.
    std::lock_guard lock(FWindow.FramesLock());
    FInfo = empty;
}

std::string TRunTarget::GetMainFileName() {
    std::lock_guard lock(FWindow.FramesLock());
    return FInfo.FileName;
}

// Moves the target to a frame, or to nothing when frame is null; a running session blocks the
// change. The order matters: the old frame gets its run arguments back and loses its tab image
// while FInfo still points to it, then FInfo is overwritten, and the actions and captions, which
// depend on it, come last. With refresh false the caller looks after the captions, as
// SetActiveRunFile does at its end.
void TRunTarget::SetRunTarget(TCustomChildFrame* frame, bool isMain, bool refresh) {
    if (SessionRunning()) return;
    if (auto project = GetActiveProject()) project->SetModified(true);
    // The module edits a copy of the target's run arguments: they go back to its frame first.
    if (TfmeChild* t = TextFrame(FInfo.Frame); t && FDbg.HasRunArgs()) t->RunArgs = FDbg.GetRunArgs();
    FDbg.SetRunArgs(nullptr);
    if (FInfo.Frame) SetTabImage(FInfo.Frame, -1);
    if (!frame) {
        ClearMainFileInfo();
    } else {
        {
            std::lock_guard lock(FWindow.FramesLock());
            FInfo.FileName = frame->GetFileName();
            FInfo.CanRun = FrameCanRun(frame);
            FInfo.CanDebug = FrameCanDebug(frame);
            FInfo.FileType = FrameFileType(frame);
            FInfo.IsMain = isMain;
            FInfo.Frame = frame;
        }
        if (FInfo.CanRun) {
            SetActionImages(isMain ? imgDebugMain : imgDebug, isMain ? imgRunMain : imgRun);
            // Must follow SetActionImages, because the tab takes the image the action has just
            // been given: a pinned file that can be debugged shows imgDebugMain, one that can only
            // run and is not pinned shows imgRun.
            SetTabImage(frame, FInfo.CanDebug ? FDbg.actDebugRun->ImageIndex : FDbg.actDebugRun1->ImageIndex);
            ChooseServerPath();
        } else {
            // The actions go back to their plain images so that they do not keep the main-file
            // look of the previous target. A file that can be debugged but not run still gets a
            // mark on its tab.
            SetActionImages(imgDebug, imgRun);
            SetTabImage(frame, FInfo.CanDebug ? imgDebug : -1);
        }
        if (TfmeChild* t = TextFrame(frame)) FDbg.SetRunArgs(&t->RunArgs);
    }
    FDbg.UpdateActions();
    if (refresh) UpdateRunCaptions();
}

// Chooses the target by file name, whether or not the file is open. An empty name or a missing
// file falls back to the active document, which is then not pinned, whatever isMain says. Without
// force, naming the current target again does nothing; a running session blocks even a forced
// call.
void TRunTarget::SetActiveRunFile(const std::string& fileName, bool isMain, bool force) {
    if (SessionRunning()) return;
    if (!force && !fileName.empty() && fileName == FInfo.FileName) return;
    const bool exists = !fileName.empty() && CheckFileExists(fileName);
    TCustomChildFrame* frame = nullptr;
    if (exists) {
        frame = FWindow.FindChildByFileName(fileName);
    } else {
        isMain = false;
        frame = FWindow.ActiveChild();
    }
    SetRunTarget(frame, isMain, false);
    // The file exists but has no frame, and SetRunTarget has just emptied FInfo. It is filled from
    // the file type alone when the type has run commands; otherwise the target stays empty. IsMain
    // is true here whatever was asked, since a file without a frame cannot follow the active
    // document, and ChildCreated looks for pinned files when it links a new frame.
    if (!frame && exists) {
        TDebuggerManager& m = DebuggerManager();
        const uint8_t fileType = GetFileTypeByName(fileName, true);
        const bool canRun = m.HasRunCommands(fileType);
        if (canRun) {
            {
                std::lock_guard lock(FWindow.FramesLock());
                FInfo.FileName = fileName;
                FInfo.CanRun = true;
                FInfo.CanDebug = m.HasDebugCommands(fileType);
                FInfo.FileType = fileType;
                FInfo.IsMain = true;
            }
            SetActionImages(imgDebugMain, imgRunMain);
            ChooseServerPath();
        } else {
            SetActionImages(imgDebug, imgRun);
        }
        FDbg.UpdateActions();
    }
    UpdateRunCaptions();
}

void TRunTarget::RefreshRunTarget() { SetActiveRunFile(FInfo.FileName, FInfo.IsMain, true); }

// Only the lowest bit of flags asks for the update: 1 and 3 do, 2 does nothing. The buttons and
// menus may be touched on the main thread only, so a call from another thread is queued; the
// guarded pointer makes the queued call do nothing when the target has been deleted meanwhile.
void TRunTarget::RequestRunCaptionsUpdate(int flags) {
    if (!(flags & 1)) return;
    if (TCustomMainForm::IsMainThread()) {
        UpdateRunCaptions();
        return;
    }
    QPointer<TRunTarget> self(this);
    TThread::Queue(nullptr, [self] {
        if (self) self->UpdateRunCaptions();
    });
}

// Clears the icon and the stored number of each tab. A ShowRunTabImage has to follow to put back
// the one mark that applies.
void TRunTarget::ResetTabImages() {
    if (!FWindow.pc1 || (AppState.load() & asWindowFreed)) return;
    for (int i = 0; i < FWindow.pc1->count(); ++i) {
        FWindow.pc1->setTabIcon(i, QIcon());
        if (QWidget* w = FWindow.pc1->widget(i)) w->setProperty(kTabImageProp, -1);
    }
}

// A pinned file is marked on its own tab whichever tab is active, and nowhere while it has no
// frame. Without a pinned file the active tab carries the mark, with debugging taking precedence
// over running.
void TRunTarget::ShowRunTabImage() {
    if (AppState.load() & asWindowFreed) return;
    if (FInfo.IsMain) {
        if (FInfo.Frame) SetTabImage(FInfo.Frame, FInfo.CanDebug ? imgDebugMain : imgRunMain);
        return;
    }
    TCustomChildFrame* active = FWindow.ActiveChild();
    if (!active) return;
    SetTabImage(active, FrameCanDebug(active) ? imgDebug : FrameCanRun(active) ? imgRun : -1);
}

// Shows the menu that belongs to the target's file type and names the two run buttons after their
// commands. The previous type's menu is only hidden and stays in the menu bar, so a menu is
// inserted just once, in front of the Run menu when that is there.
void TRunTarget::UpdateRunCaptions() {
    if (FFileTypeMenu) FFileTypeMenu->setVisible(false);
    FFileTypeMenu = nullptr;
    if (TqxMenuItem* item = DebuggerManager().GetFileTypeMenu(FInfo.FileType)) {
        QMenuBar* bar = FWindow.GetMainMenu();
        if (bar && !bar->actions().contains(item)) {
            if (FDbg.mnuRun && bar->actions().contains(FDbg.mnuRun)) bar->insertAction(FDbg.mnuRun, item);
            else bar->addAction(item);
        }
        item->setVisible(true);
        FFileTypeMenu = item;
    }
    std::string caption;
    DebuggerManager().GetRunCaption(false, FInfo.FileType, true, caption);
    SetRunButtonCaption(FDbg.DebugButton, caption);
    DebuggerManager().GetRunCaption(true, FInfo.FileType, true, caption);
    SetRunButtonCaption(FDbg.RunButton, caption);
}

// Brings the button near 90 pixels by adding or cutting characters, so that the toolbar does not
// jump with each new caption. It also stops as soon as the button is as wide as it was before.
// With a caption of 70 and spaces of 4 pixels, a button that was 60 wide gets five spaces and ends
// at 90; one that was 82 wide gets three and stays at 82.
void TRunTarget::SetRunButtonCaption(QToolButton* button, const std::string& caption) {
    if (!button) return;
    QString text = ToQString(caption);
    if (button->text() == text) return;
    const int w0 = button->sizeHint().width();
    button->setText(text);
    int width = button->sizeHint().width();
    // Each step must change the width; a button that stops growing or shrinking (a minimum or
    // fixed width) ends the loop, and so does an empty caption.
    auto step = [&](bool cut) {
        if (cut) {
            // Leading spaces go first, as they carry no text; after them the caption loses
            // characters from its end.
            if (text.startsWith(' ')) text.remove(0, 1);
            else text.chop(1);
        } else {
            text += ' ';
        }
        button->setText(text);
        int next = button->sizeHint().width();
        bool moved = next != width;
        width = next;
        return moved;
    };
    if (width > kCaptionWidth) {
        while (width > kCaptionWidth && width != w0 && !text.isEmpty())
            if (!step(true)) break;
    } else {
        while (width < kCaptionWidth && width != w0)
            if (!step(false)) break;
    }
}

void TRunTarget::DoBeforeRun() {
    FDbg.MainFile.clear();
    DebuggerManager().SelectDebuggerForFileType(FDbg.LastNoDebug, FInfo.FileType);
    // HandleDebugEvent reads this name at deBeforeStart and answers 1 when it is empty or the file
    // is missing, so it has to be set before the start.
    FDbg.MainFile = FInfo.FileName;
}

// Rebuilds the popup from the commands of the target's file type. With showPopup the menu is also
// opened here, and the guard makes the next call return at once and reset itself; this keeps the
// list just filled when opening the popup leads back into this method.
void TRunTarget::RunButtonDropDown(QMenu* popup, bool noDebug, bool showPopup) {
    if (FRunDropDownGuard) {
        FRunDropDownGuard = false;
        return;
    }
    if (!popup) return;
    FRunDropDownGuard = showPopup;
    for (QAction* a : popup->actions()) {
        popup->removeAction(a);
        // Deletion waits for the event loop, so an action whose handler is still running stays
        // valid. A submenu's own action has the submenu as parent, not the popup, and goes with
        // the submenu below.
        if (a->parent() == popup) a->deleteLater();
    }
    for (QMenu* sub : popup->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) sub->deleteLater();
    popup->setProperty(kNoDebugTag, noDebug);
    DebuggerManager().SelectDebuggerForFileType(noDebug, FInfo.FileType);
    const int count = FillRunCommandMenu(popup, noDebug, showPopup, TRunMenuClick::Run);
    // A default can only be chosen among several commands. The count can be trusted here because
    // without showPopup no command was left out of the menu.
    if (count > 1 && !showPopup) {
        CreateMenuSeparator(popup);
        TqxMenuItem* sub = CreateMenuItem(popup, rsSetDefault);
        sub->setObjectName("miSetDefault");
        FillRunCommandMenu(sub, noDebug, false, TRunMenuClick::SetDefault);
    }
    if (!showPopup) {
        if (!popup->actions().isEmpty()) CreateMenuSeparator(popup);
        TqxMenuItem* item = CreateMenuItem(popup, rsCustomize, -1, std::string(), 0, 0, [this, noDebug](TqxMenuItem*) {
            if (noDebug) CustomizeRunCommandsClick();
            else CustomizeDebugEnginesClick();
        });
        item->setObjectName("miCustomize");
    } else {
        QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
        // Opened without a button to hang from, at a third of the width and a quarter of the
        // height: 640, 270 on a screen of 1920 by 1080, and 0, 0 when there is no screen.
        popup->popup(QPoint(screen.width() / 3, screen.height() / 4));
    }
}

// Adds one item per command and returns the number of commands, including those skipped because
// they ask for input: of three commands with one that asks, skipAsking gives two items and still
// returns 3. The id in the item's Tag and the owner in its property together name the command when
// it is clicked.
int TRunTarget::FillRunCommandMenu(QObject* menu, bool noDebug, bool skipAsking, TRunMenuClick onClick) {
    TDebuggerManager& m = DebuggerManager();
    TCommandInfoArray list;
    if (!m.GetCommandsForFileType(FInfo.FileType, noDebug, list)) return 0;
    const std::string hint = onClick == TRunMenuClick::Run ? rsKeepShift : "";
    TCustomDebugger* active = m.ActiveDebugger();
    const int32_t current = m.CurrentCommandId();
    const bool session = SessionRunning();
    int count = 0;
    for (const TCommandInfo& c : list) {
        ++count;
        const bool asks = CommandAsksForInput(c);
        if (skipAsking && asks) continue;
        std::function<void(TqxMenuItem*)> click;
        if (onClick == TRunMenuClick::Run) click = [this](TqxMenuItem* i) { RunCommandClick(i); };
        else click = [this](TqxMenuItem* i) { SetDefaultCommandClick(i); };
        TqxMenuItem* item = CreateMenuItem(menu, c.Caption + (asks ? "   ?" : ""), -1, hint, c.Id, 0, click);
        item->setProperty(kDebuggerProp, QVariant::fromValue(quintptr(c.Owner)));
        // During a session only the items that run without debugging stay usable; RunCommandClick
        // starts those as side runs.
        item->setEnabled(noDebug || !session);
        if (!FRunDropDownGuard) {
            item->setCheckable(true);
            item->setChecked(c.Owner == active && c.Id == current);
        }
    }
    return count;
}

// Runs the clicked command, and with Shift held makes it the default first. With no mode tag above
// the item it counts as a run without debugging.
void TRunTarget::RunCommandClick(TqxMenuItem* item) {
    if (!item) return;
    if (ShiftKeyHeld()) SetDefaultCommandClick(item);
    bool noDebug = true;
    MenuMode(item, noDebug);
    TCustomDebugger* debugger = ItemDebugger(item);
    const int32_t id = item->Tag;
    TDebuggerManager& m = DebuggerManager();
    if (SessionRunning()) {
        // A second debugging session cannot start beside the running one, so a debug item does
        // nothing here.
        if (!noDebug || !debugger) return;
        // A side run: its own object of the item's class, leaving the session alone; the manager
        // keeps it until its run is over.
        std::unique_ptr<TCustomDebugger> side = debugger->NewInstance();
        if (!side) return;
        side->AfterConstruction();
        side->Run(FInfo.FileName, false, RedirOutput, FDbg.GetRunArgs(), id, true, std::string(), true, true,
                  std::string());
        m.KeepSideRun(std::move(side));
        return;
    }
    m.SelectDebugger(debugger, noDebug, FInfo.FileType, id);
    m.BeginUpdate();
    // The command starts through its action, whose state still reflects the earlier debugger; it
    // is brought up to date with the new selection before Execute.
    FDbg.UpdateActions();
    (noDebug ? FDbg.actDebugRun1 : FDbg.actDebugRun)->Execute();
    m.EndUpdate();
}

void TRunTarget::SetDefaultCommandClick(TqxMenuItem* item) {
    if (!item) return;
    bool noDebug = true;
    // Unlike RunCommandClick, this gives up when the mode is not found, because a default stored
    // under a guessed mode would last beyond this click.
    if (!MenuMode(item, noDebug)) return;
    DebuggerManager().SetDefaultCommand(noDebug, FInfo.FileType, item->Tag, ItemDebugger(item));
    UpdateRunCaptions();
}

void TRunTarget::CustomizeRunCommandsClick() {
    const std::string fileName = GetFileTypesXmlPath();
    EnsureUICfgFile(fileName);
    FWindow.OpenFile(fileName, true, false, true);
}

void TRunTarget::CustomizeDebugEnginesClick() {
    const std::string fileName = DebugCfgFileName();
    EnsureUICfgFile(fileName);
    FWindow.OpenFile(fileName, true, false, true);
}

// ---- the window's events ------------------------------------------------------------------------

void TRunTarget::ChildActivated(TCustomChildFrame* frame) {
    // A running session or a pinned main file keeps the target; otherwise it follows the document
    // that becomes active.
    if (SessionRunning() || FInfo.IsMain || !frame) return;
    ShowRunTabImage();
    SetRunTarget(frame, false, true);
}

void TRunTarget::ChildDeactivated(TCustomChildFrame* frame) {
    if (SessionRunning() || FInfo.IsMain) return;
    if (TfmeChild* t = TextFrame(frame); t && FDbg.HasRunArgs() && frame == FInfo.Frame) t->RunArgs = FDbg.GetRunArgs();
    // The captions are not refreshed here; ChildActivated does that when the next document takes
    // over.
    SetRunTarget(nullptr, false, false);
    FDbg.SetRunArgs(nullptr);
    SetTabImage(frame, -1);
}

// A main file can be pinned while it is not open, and then FInfo has its name but no frame. When a
// frame for that file appears it is linked here, so that the tab mark and the run arguments can
// reach it.
void TRunTarget::ChildCreated(TCustomChildFrame* frame) {
    ResetTabImages();
    if (FInfo.IsMain && !FInfo.Frame && frame && IsSameFileName(frame->GetFileName(), FInfo.FileName)) {
        std::lock_guard lock(FWindow.FramesLock());
        FInfo.Frame = frame;
    }
    ShowRunTabImage();
}

// Only the frame pointer is dropped, before it would dangle. Name, type and abilities stay, so a
// pinned main file can still run after its tab is closed, and ChildCreated links it again when it
// is reopened.
void TRunTarget::ChildDestroying(TCustomChildFrame* frame) {
    if (frame && frame == FInfo.Frame) {
        std::lock_guard lock(FWindow.FramesLock());
        FInfo.Frame = nullptr;
    }
}

void TRunTarget::ChildSaved(TCustomChildFrame* frame) {
    // Setting the target again reads the frame's name, type and abilities anew. Saving some other
    // document leaves a pinned main file alone.
    if (!FInfo.IsMain || frame == FInfo.Frame) SetRunTarget(frame, FInfo.IsMain, true);
}

// Two Ctrl presses with the left button on the active tab pin its document as main file, or unpin
// it. Presses at 1000 and 1400 make a pair; with the second at 1600 the gap is 600, so that press
// starts a new pair instead.
void TRunTarget::pc1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int tabIndex) {
    if (button != Qt::LeftButton || !(modifiers & Qt::ControlModifier)) return;
    const uint64_t now = TickSource()();
    const bool onActive = tabIndex >= 0 && FWindow.pc1 && tabIndex == FWindow.pc1->currentIndex();
    if (FCtrlClickTime != 0 && now - FCtrlClickTime <= kCtrlClickWindowMs) {
        const bool sameActiveTab = onActive && FCtrlClickTab == tabIndex;
        // The second press uses up the pair whether or not it matched, so a third quick press
        // starts afresh and does not switch the state back.
        FCtrlClickTime = 0;
        FCtrlClickTab = -1;
        if (sameActiveTab && FWindow.ActiveChild()) SetRunTarget(FWindow.ActiveChild(), !FInfo.IsMain, true);
        return;
    }
    // A stored 0 means that no press is waiting, so a clock reading of 0 is kept as 1.
    FCtrlClickTime = now == 0 ? 1 : now;
    // A press on another tab makes it active; only a double press on the tab that was active counts.
    FCtrlClickTab = onActive ? tabIndex : -2;
}

// The filter sees the press before the tab bar does, so currentIndex is still the tab that was
// active before it. The event is passed on, and the tab bar handles the press as usual.
bool TRunTarget::eventFilter(QObject* watched, QEvent* event) {
    if (FWindow.pc1 && watched == FWindow.pc1->tabBar() && event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        pc1MouseDown(me->button(), me->modifiers(), FWindow.pc1->tabBar()->tabAt(me->position().toPoint()));
    }
    return QObject::eventFilter(watched, event);
}

// The marks are cleared before the sheet moves and drawn again afterwards, when the tab's new
// index is known.
void TRunTarget::pc1DragDrop(const QPoint& pos) {
    ResetTabImages();
    FWindow.pc1DragDrop(pos);
    ShowRunTabImage();
}

void TRunTarget::ProjectClosing() { SetRunTarget(nullptr, false, true); }

intptr_t TRunTarget::HandleDebugEvent(int code) { return HandleDebugEvent(MakeDebugEventData(code)); }

// Answers the debugger's events for the window. Only deBeforeStart can return 1, which reports
// that the run cannot go ahead; the other events update the editors, tabs and output window and
// return 0. An event that names no debugger is taken to concern the active one.
intptr_t TRunTarget::HandleDebugEvent(const TDebugEventData& data) {
    const int code = data.Code;
    TCustomDebugger* debugger = data.Debugger ? data.Debugger : GetActiveDebugger();
    switch (code) {
        case deBeforeStart: {
            if (!debugger) return 1;
            // Only a run the user started from the editor is checked here.
            if (!debugger->Interactive) return 0;
            std::string projectFolder;
            if (auto project = GetActiveProject()) projectFolder = project->GetRootDir();
            {
                const std::string mapping = FDbg.GetServerText();
                const size_t eq = mapping.find('=');
                if (!mapping.empty()) {
                    // The text before the first equals sign is the server URL and the rest is its
                    // root folder, resolved against the project folder. Without the sign the whole
                    // text is the URL, because substr then takes everything, and the project
                    // folder becomes the root.
                    debugger->SetServerUrl(mapping.substr(0, eq));
                    debugger->SetServerRoot(eq == std::string::npos
                                                ? projectFolder
                                                : ResolvePathOrUrl(mapping.substr(eq + 1), projectFolder));
                }
                debugger->AddSourcePath(std::string(), projectFolder);
            }
            const std::string fileName = FDbg.MainFile;
            if (fileName.empty() || !CheckFileExists(fileName)) return 1;
            {
                TCustomChildFrame* frame = FWindow.FindChildByFileName(fileName);
                if (!frame) frame = FWindow.OpenFile(fileName, true, false, true);
                if (!frame) return 1;
                // Unsaved edits have to reach a temporary copy before the run; if that fails, the
                // start is refused.
                if (frame->GetModified() && !BackupChildToTemp(frame, true, true)) return 1;
            }
            return 0;
        }
        case deStarted:
            FWindow.BackupAllChildren(true);
            ForEachDebugPlugin(FWindow, [](TfmeChild&, TDebugSupportPlugin& p) { p.ClearExecutionPoint(); });
            if (const TDebugSession* s = ActiveDebugSession(); s && s->Captured() && Hooks.ShowOutputWindow)
                Hooks.ShowOutputWindow();
            return 0;
        case dePaused:
        case dePausedOnException:
            MarkExecutionLine(data);
            return 0;
        case deResumed:
            ForEachDebugPlugin(FWindow, [](TfmeChild& f, TDebugSupportPlugin& p) {
                p.ClearExecutionPoint();
                p.ClearErrorLine();
                if (f.Editor()) f.Editor()->update();
            });
            return 0;
        case deStopped:
            // A side run can end while the main session is paused, and it must not wipe that
            // session's execution mark.
            if (!debugger || !debugger->IsSideRun()) {
                ForEachDebugPlugin(FWindow, [](TfmeChild&, TDebugSupportPlugin& p) { p.ClearExecutionPoint(); });
                if (TfmeChild* t = TextFrame(FWindow.FindChildByFileName(FDbg.MainFile)); t && t->Editor())
                    t->Editor()->update();
            }
            // ChildActivated does nothing during a session, so the mark may still sit on a tab
            // that is no longer the active one; after a stop it is drawn again.
            ResetTabImages();
            ShowRunTabImage();
            return 0;
        case deRefreshEditors:
            for (int i = 0; i < FWindow.GetChildCount(); ++i)
                if (TfmeChild* t = TextFrame(FWindow.ChildAt(i))) {
                    IPtr<ILangsFile> model;
                    t->GetCodeModel(model);
                    IPtr<ILangsFileItems> items;
                    if (model) model->GetItems(items);
                    if (items) items->SetLinksChanged(true);
                }
            return 0;
        default:
            return 0;
    }
}

// Shows where the debugger stopped: brings the window to the front, clears the old marks, opens
// the file and marks the line. The marks go before the checks, so a stop without a usable file
// leaves no outdated mark behind.
void TRunTarget::MarkExecutionLine(const TDebugEventData& data) {
    const int code = data.Code;
    TCustomDebugger* debugger = data.Debugger;
    if (FWindow.isMinimized()) FWindow.showNormal();
    FWindow.BringMainWindowToFront();
    ForEachDebugPlugin(FWindow, [](TfmeChild&, TDebugSupportPlugin& p) {
        p.ClearExecutionPoint();
        p.ClearErrorLine();
    });
    if (!debugger) return;
    // the stop's place as the event carries it, not the debugger's fields of now
    const std::string fileName = data.Location.FileName;
    int line = data.Location.Line;
    if (fileName.empty() || !CheckFileExists(fileName)) return;
    JumpToFileLineCol(1, line, fileName, true);
    TfmeChild* frame = TextFrame(FWindow.OpenFile(fileName, true, false, true));
    if (!frame || !frame->Editor()) return;
    if (line < 1 || line > frame->Editor()->lines()) {
        if (code == dePaused) {
            // a line the file does not have: the run steps again, as it stepped to get here
            if (TDebugSession* s = ActiveDebugSession(); s && s->Debugger() == debugger) {
                if (s->StepMode() == smStepInto) s->StepInto();
                else s->StepOver();
            }
            return;
        }
        line = 1;
    }
    if (TDebugSupportPlugin* p = frame->DebugPlugin()) {
        if (code == dePausedOnException) p->SetErrorLine(line);
        else p->SetExecutionPoint(line);
    }
    frame->Editor()->update();
    frame->GotoLineNumber(line);
}

// Follows the debugger's state with the layout, the breakpoint gutter and the target. Side runs
// leave the layout alone when they connect and when they stop, since the main session may be using
// it.
void TRunTarget::DebuggerStateChanged(TCustomDebugger* debugger, TDebuggerState state) {
    if (!debugger) return;
    TfmeChild* active = TextFrame(FWindow.ActiveChild());
    switch (state) {
        case TDebuggerState::Starting:
            if (active) {
                active->LoadBreakpointGutterSettings();
                if (FDbg.HasRunArgs()) active->RunArgs = FDbg.GetRunArgs();
            }
            break;
        case TDebuggerState::Connected:
            if (!debugger->IsSideRun() && Hooks.SetLayout) Hooks.SetLayout("debug");
            break;
        case TDebuggerState::RefreshBegin:
            if (active) active->LoadBreakpointGutterSettings();
            if (!(AppState.load() & asWindowFreed) && FWindow.isVisible()) FWindow.BackupAllChildren(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            break;
        case TDebuggerState::Stopped:
            // Changes of the active document were ignored while the session ran, so an unpinned
            // target catches up with the active one now.
            if (!FInfo.IsMain) SetRunTarget(FWindow.ActiveChild(), false, true);
            if (!debugger->IsSideRun() && Hooks.SetLayout) Hooks.SetLayout(std::string());
            break;
        default:
            break;
    }
}

}  // namespace orvik
