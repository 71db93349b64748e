// The main window base: construction, the document tabs and their frames, captions, the busy
// state, the service interface and the window's messages, and closing.
#include "shell/gui/main_window/custom_main_form.h"
#include "shell/gui/main_window/main_window_hooks.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTabBar>
#include <QToolTip>

#include <algorithm>
#include <chrono>

#include "documents/frames/document_temp_files.h"
#include "editor/gui/idle/idle_handlers.h"
#include "foundation/core/app_event_counts.h"
#include "foundation/core/app_events.h"
#include "foundation/core/identity.h"
#include "foundation/core/types.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/text/strings.h"
#include "foundation/tools/node_tool_client.h"
#include "foundation/core/assertions.h"
#include "foundation/threads/waits.h"
#include "projects/links/sym_link_targets.h"
#include "projects/gui/orvik_project_hooks.h"
#include "projects/model/custom_project.h"
#include "projects/model/project_services.h"
#include "codemodel/registries/project_hooks.h"
#include "shell/gui/main_window/child_tab_sheet.h"
#include "shell/gui/main_window/instance_link.h"
#include "shell/gui/main_window/keyboard_state.h"
#include "widgets/dialogs/check_list_dialog.h"
#include "ui/gui/forms/about_form.h"
#include "ui/gui/keymaps/key_map_lists.h"
#include "ui/gui/options/options_form.h"
#include "widgets/actions/action_list.h"
#include "ui/gui/templates/template_dialogs.h"
#include "widgets/controlbar/control_bar.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/file_dialogs.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/tabs/page_control.h"

namespace orvik {

namespace {

// Counted in characters; TabCaptionText pads shorter captions towards this width, longer ones stay
// as they are.
constexpr int kTabCaptionWidth = 20;

// Counts characters, not bytes.
size_t CharCount(const std::string& s) {
    // In UTF-8 each byte after the first of a character has the bit pattern 10xxxxxx; leaving
    // those out counts one per character. "é" is the two bytes C3 A9 and counts as 1.
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// The write end of the pipe through which the termination signal reaches the main thread.
int terminatePipe[2] = {-1, -1};

// Runs in signal context, where little more than write() is allowed. The pipe does not block, so a
// full one drops the byte; that loses nothing, as the bytes already waiting wake the main thread
// just as well.
void OnTerminateSignal(int) {
    char b = 1;
    if (terminatePipe[1] >= 0) (void)!::write(terminatePipe[1], &b, 1);
}

// Empty without an active project, which UpdateMainCaption takes as "no prefix". The trailing
// delimiter goes first, so a project named by its folder still has a last part to take as the
// name.
std::string ProjectCaptionName() {
    auto project = GetActiveProject();
    if (!project) return {};
    std::string name = project->GetFileName();
    return ExtractFileNameOnly(ExcludeTrailingPathDelimiter(name));
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------------

TCustomMainForm::TCustomMainForm(QWidget* parent) : QMainWindow(parent) {
    // Published at once: the components made below may already ask for the window.
    SetMainForm(this);
    // SendMessage ends up here by way of SendMainFormMessage. The handler captures the window, so
    // the destructor has to take it out again.
    SetMainFormMessageHandler([this](uint32_t msg, intptr_t w, TMsgParam& l) { return WndProc(msg, w, l); });
    SetChildFrameHost(this);
    // Captures nothing of the window, so unlike its neighbours it may stay in place when the
    // window goes.
    SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
    TemplateDialogHooks().DefaultTemplateChanged = [this](const TTemplateRecord& r) { SetDefaultTemplate(r); };

    setObjectName("frmMain");
    resize(784, 520);
    setAcceptDrops(true);
    setWindowTitle(ToQString(AppTitle));

    pc1 = new TqxPageControl(this);
    pc1->setObjectName("pc1");
    pc1->setDocumentMode(true);
    pc1->SetShowCloseButton(true);
    pc1->tabBar()->setMovable(true);
    pc1->OnCloseTabClicked = [this](QWidget* page) { pc1CloseTabClicked(page); };
    connect(pc1, &QTabWidget::currentChanged, this, [this](int index) { pc1Change(index); });
    // FTabFrames is indexed by tab position. After the user drags a tab, ChildAt and
    // GetFrameTabIndex would name the wrong documents without this.
    connect(pc1->tabBar(), &QTabBar::tabMoved, this, [this](int, int) { SyncTabFrames(); });
    // FormCreate later installs the same filter for the whole application, and from then on the
    // tab bar's events can pass through eventFilter twice. What the filter does for them must bear
    // repeating.
    pc1->tabBar()->installEventFilter(this);
    setCentralWidget(pc1);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    StatusLabel = new QLabel(StatusBar);
    StatusBar->addWidget(StatusLabel, 1);
    setStatusBar(StatusBar);

    ControlBar1 = new TqxControlBar(this);
    ControlBar1->setObjectName("ControlBar1");
    ControlBar1->HostIn(*this);
    // Toolbars that do not fit the window's width wrap onto further rows: the bar grows to show them.
    ControlBar1->AutoSize = true;

    ImageList1 = std::make_unique<TImageList>();
    actl1 = new TActionList(this);
    actl1->setObjectName("actl1");
    CreateBaseActions();

    OpenDialog = &SharedOpenDialog();
    // The open dialog is shared, so a filter set by someone else before this window is kept, and
    // the save dialog takes over whichever one applies.
    if (OpenDialog->Filter.empty()) OpenDialog->Filter = "All files (*.*)|*.*";
    SaveDialog.Filter = OpenDialog->Filter;
    SaveDialog.OverwritePrompt = true;

    RegisterProjectStandIns();
    // Read before the link starts, since Start needs it. When Start reports HandedOver,
    // AfterConstruction does nothing and CreateMainWindow throws the window away.
    FNewWin = HasCmdLineSwitch("-newWin");
    FInstance = CreateInstanceLink([this](const std::vector<std::string>& params) { HandleOtherInstance(params); });
    FHandedOver = FInstance->Start(FNewWin) == TInstanceStart::HandedOver;
}

// Takes the window apart from the outside in: hooks, idle and event handlers that captured it go
// first, then the frames of tabs still open, and the key map lists last. Members the callbacks use
// must still exist until those callbacks are gone.
TCustomMainForm::~TCustomMainForm() {
    // No new holders from here on; the ones on other threads finish first.
    if (MainForm() == this) SetMainForm(nullptr);
    TemplateDialogHooks().DefaultTemplateChanged = nullptr;
    RemoveIdleHandler(FIdleUpdateId);
    RemoveAppEventsIdle();
    // These hooks are set in FormCreate, which a handed-over window never ran.
    if (FCreated) {
        SetNodeToolWindowHooks(nullptr, nullptr);
    }
    RemoveApplicationHandlers();
    UnregisterAppEventObject(this);
    SetMainFormMessageHandler(nullptr);
    if (GetChildFrameHost() == this) SetChildFrameHost(nullptr);
    // Tabs left (a window freed without closing): their frames go now; the sheets let go first.
    std::vector<TCustomChildFrame*> frames;
    {
        // The lock covers the collecting of frames but not the releasing and waiting below: a
        // thread still holding a frame may need this lock before it can let go, and waiting with
        // it held could then block both.
        std::lock_guard lock(FFramesLock);
        FSuppressTabEvents = true;
        FActiveFrame = nullptr;
        for (int i = pc1->count() - 1; i >= 0; --i) {
            TChildTabSheet* sheet = SheetAt(i);
            if (!sheet) continue;
            if (TCustomChildFrame* f = sheet->Frame()) frames.push_back(f);
            sheet->DetachFrame();
        }
        FTabFrames.clear();
    }
    for (TCustomChildFrame* f : frames) f->ReleaseSelfReference();
    TCustomChildFrame::WaitForFramesReleased();
    for (TActionList* list : FActionLists) RemoveKeyMapActionList(list);
}

// Runs FormCreate once, after the factory has built the whole object; a virtual call made from the
// base constructor would not reach a derived class. The flag is set first, so a nested call
// returns at once.
void TCustomMainForm::AfterConstruction() {
    if (FCreated || FHandedOver) return;
    FCreated = true;
    FormCreate();
}

// The caller owns the window returned. Null means the factory gave none or another instance took
// over the start; in that case the half-built window is deleted on return.
TCustomMainForm* CreateMainWindow(const TMainFormFactory& factory) {
    std::unique_ptr<TCustomMainForm> form(factory ? factory() : new TCustomMainForm());
    if (!form || form->HandedOver()) return nullptr;
    form->AfterConstruction();
    return form.release();
}

// Second half of construction. The menus and toolbars are built on the actions the constructor
// created, and the hint loop near the end needs actl1 filled by then.
void TCustomMainForm::FormCreate() {
    AddKeyMapActionList(actl1, &FActionLists);
    RegisterAppEvents(AppEventIdMethod(this, &TCustomMainForm::HandleAppEvent),
                      {AppEventFirstIdle, AppEventProjectClosing, AppEventProjectOpened, AppEventProjectSettingsLoaded,
                       AppEventProjectSaving});
    InstallApplicationHandlers();
    // Both hooks may be called off the main thread. SetMainFileName takes the frames lock, and
    // OpenFile's third argument asks for a deferred opening when the caller is on another thread,
    // because frames are widgets.
    SetNodeToolWindowHooks([this](const std::string& fileName) { SetMainFileName(fileName); },
                           [this](const std::string& fileName) {
                               OpenFile(fileName, true, !IsMainThread(), true, std::string(), true, true);
                           });
    FAboutFormClass = [](QWidget* parent) -> QDialog* { return new TCustomAboutForm(parent); };
    FOptionsFormClass = [](QWidget* parent) -> QDialog* { return CreateProgramOptionsDialog(parent); };
    FRecentPopup = new QMenu(this);
    FRecentPopup->setObjectName("RecentPopup");
    // Filled each time it is about to open, so changes to the recent list need not touch the menu.
    connect(FRecentPopup, &QMenu::aboutToShow, this, [this] { RebuildRecentPopup(); });
    FToolBarsPopup = new QMenu(this);
    FToolBarsPopup->setObjectName("ToolBarsPopup");
    connect(FToolBarsPopup, &QMenu::aboutToShow, this, [this] { popupToolBarsPopup(); });
    ControlBar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ControlBar1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { FToolBarsPopup->popup(ControlBar1->mapToGlobal(pos)); });
    CreateExtraMenus();
    CreateMenus();
    CreateTabPopupMenus();
    CreateToolBars();
    BuildToolBarsMenu();
    FIdleUpdateId = AddIdleHandler([this] { IdleUpdateActions(); });
    // Paste follows the clipboard, and most actions the active tab, also when the program changes them.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, [this] { ActionInputsChanged(); });
    // A second connection to the same signal as in the constructor. Qt calls slots in the order
    // they were connected, so pc1Change has already moved the active frame when this one marks the
    // actions.
    connect(pc1, &QTabWidget::currentChanged, this, [this](int) { ActionInputsChanged(); });
    // An action without a hint shows its caption instead, less the first ampersand, which marks
    // the access key: "&Open" gives "Open". Groups are left without one.
    for (TAction* a : actl1->Actions())
        if (a->Hint().empty() && !a->IsGroup) {
            std::string caption = a->Caption();
            size_t amp = caption.find('&');
            if (amp != std::string::npos) caption.erase(amp, 1);
            a->SetHint(caption);
        }
    FDefaultNewFileTemplate.clear();
    // A window of its own beside a running one must leave that one's backups and scratch files.
    if (!FInstance->OtherInstanceRunning()) {
        RestoreAllBackups();
        // Backups are restored by any window that runs alone, but one started with -newWin still
        // leaves the scratch files of new documents where they are.
        if (!FNewWin) DeleteAllNewFileTemps();
    }
}

// ---- application handlers -----------------------------------------------------------------------

void TCustomMainForm::InstallApplicationHandlers() {
    // The flag pairs this with RemoveApplicationHandlers, so neither half runs twice in a row.
    if (FHandlersInstalled || !qApp) return;
    FHandlersInstalled = true;
    qApp->installEventFilter(this);
    // Only the active and inactive states matter here; Qt's hidden and suspended states pass
    // without effect.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) SyncDesktopFromFile();
        else if (state == Qt::ApplicationInactive) SyncDesktopToFile();
    });
    // The session manager's request at logout takes the same way out as the termination signal.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { HandleTerminateSignal(); });
    // The signal handler only writes a byte; the work runs on the main thread.
    if (terminatePipe[0] < 0 && ::pipe2(terminatePipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        struct sigaction sa {};
        sa.sa_handler = OnTerminateSignal;
        sigemptyset(&sa.sa_mask);
        // System calls interrupted by the signal are restarted where the system can do so, rather
        // than failing with EINTR in code that does not expect it.
        sa.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &sa, nullptr);
    }
    // The pipe belongs to the process and stays open when a window goes. A later window finds it
    // made, skips the setup above and adds only its own notifier.
    if (terminatePipe[0] >= 0) {
        FSignalNotifier = new QSocketNotifier(terminatePipe[0], QSocketNotifier::Read, this);
        connect(FSignalNotifier, &QSocketNotifier::activated, this, [this] {
            char buf[16];
            // Empties the pipe, so several signals in quick succession lead to one call. The loop
            // relies on O_NONBLOCK: on an empty pipe read() returns -1, where a blocking one would
            // hang the main thread.
            while (::read(terminatePipe[0], buf, sizeof buf) > 0) {}
            HandleTerminateSignal();
        });
    }
}

void TCustomMainForm::RemoveApplicationHandlers() {
    if (!FHandlersInstalled) return;
    FHandlersInstalled = false;
    if (qApp) {
        qApp->removeEventFilter(this);
        // Both application connections were made with this window as their context, so this one
        // call removes them, lambdas included.
        disconnect(qApp, nullptr, this, nullptr);
    }
    delete FSignalNotifier;
    FSignalNotifier = nullptr;
}

// The session ends: save what can be saved without asking for names, then close.
void TCustomMainForm::HandleTerminateSignal() {
    // Set before the saving, so code called from there can already see that the session is ending.
    // Documents still modified afterwards, such as untitled ones, go through the usual question in
    // FormCloseQuery.
    AppState.fetch_or(asTerminating);
    SaveAllChildren(true);
    close();
}

// Qt sends WindowBlocked when a modal dialog shuts this window off and WindowUnblocked when it is
// free again. The two calls must stay paired, and the base class still gets each event.
bool TCustomMainForm::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::WindowBlocked:
            BeginUserPrompt();
            break;
        case QEvent::WindowUnblocked:
            EndUserPrompt();
            break;
        default:
            break;
    }
    return QMainWindow::event(e);
}

namespace {

// Uses the steady clock because a change of the system time must not stretch or cut short the
// typing pause.
int64_t MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A key that types into the text (no shortcut of the program is a plain character, Backspace or
// Return), as opposed to one that may be matched as an action's shortcut.
bool TypesText(const QKeyEvent* ke) {
    // Shift is left out of the test on purpose of the result: Shift+A still types an "A", while
    // Ctrl+A may be a shortcut.
    if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    switch (ke->key()) {
        case Qt::Key_Backspace: case Qt::Key_Return: case Qt::Key_Enter: return true;
        default: break;
    }
    const QString text = ke->text();
    // Keys such as F5 or the arrows carry no text, and Tab, Escape and Delete carry control
    // characters (below the space, or 0x7F). All of these count as possible shortcuts.
    return !text.isEmpty() && text.at(0) >= QChar(' ') && text.at(0) != QChar(0x7F);
}

// The events after which an action's state may differ: the user's input, focus and activation,
// windows shown, hidden or closed. Timers, repaints, moves of the mouse and the actions' own
// changes (enabling a tool button) are left out: they come all the time and change nothing.
bool ChangesActionInputs(QEvent::Type type) {
    // An event type missing from this list leaves the actions as they were until some listed event
    // or a handled application event comes along, so whatever newly affects an action's state
    // needs its event here.
    switch (type) {
        case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::ShortcutOverride: case QEvent::Shortcut:
        case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
        case QEvent::Wheel: case QEvent::TouchBegin: case QEvent::TouchEnd: case QEvent::TabletPress:
        case QEvent::TabletRelease: case QEvent::InputMethod: case QEvent::ContextMenu: case QEvent::Drop:
        case QEvent::FocusIn: case QEvent::FocusOut: case QEvent::WindowActivate: case QEvent::WindowDeactivate:
        case QEvent::ActivationChange: case QEvent::ApplicationStateChange: case QEvent::WindowStateChange:
        case QEvent::WindowBlocked: case QEvent::WindowUnblocked: case QEvent::Show: case QEvent::Hide:
        case QEvent::Close: case QEvent::ModifiedChange: case QEvent::Clipboard:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Called on each idle pass. It updates the actions if an input changed and typing has paused, and
// otherwise returns quickly. When it puts the work off, the changed flag stays set, so a later
// pass finds the work still pending.
void TCustomMainForm::IdleUpdateActions() {
    // Application events change states without any Qt event reaching the filter; a serial that
    // differs from the one last seen stands for them.
    if (AppEventsHandledSerial() != FAppEventsSeenByActions) FActionInputsChanged = true;
    // A pass woken by the timer's tick alone, a blinking caret or a repaint changes nothing.
    if (!FActionInputsChanged) return;
    // Zero means no text key was typed yet, so nothing is put off.
    const int64_t since = MonotonicMs() - FLastTypedKeyMs;
    if (FLastTypedKeyMs != 0 && since >= 0 && since < TypingPauseMs) {
        // Every key would update every action: once typing pauses is enough. The event loop
        // sleeps once it is idle: a timer wakes it for that pass.
        FActionsStale = true;
        if (!FActionsWakeArmed) {
            FActionsWakeArmed = true;
            // The callback just drops the flag; the wake-up itself brings the idle pass that does
            // the work. If the pause were 300 ms and the last key 120 ms ago, the timer would run
            // 181 ms. If it fires early, or more keys came meanwhile, the next pass arms a new
            // one. One timer at a time is enough.
            QTimer::singleShot(int(TypingPauseMs - since) + 1, this, [this] { FActionsWakeArmed = false; });
        }
        return;
    }
    FActionsStale = false;
    UpdateActions();
}

// Sees the events of the whole application once the handlers are installed. It mostly observes:
// the true results further down are for tooltips alone, and everything else goes on to its
// receiver.
bool TCustomMainForm::eventFilter(QObject* watched, QEvent* e) {
    if (ChangesActionInputs(e->type())) FActionInputsChanged = true;
    if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
        const auto* ke = static_cast<QKeyEvent*>(e);
        if (TypesText(ke)) {
            // Qt sends ShortcutOverride ahead of the key press, so one stroke can arrive as both;
            // the press alone sets the time.
            if (e->type() == QEvent::KeyPress) FLastTypedKeyMs = MonotonicMs();
        } else if (FActionsStale) {
            // A shortcut is matched against the actions' enabled state: bring it up to date first.
            FActionsStale = false;
            // After typing, Ctrl+S within the pause would meet a Save action whose state dates
            // from before the typing. ShortcutOverride comes before Qt matches shortcuts, so
            // updating now is in time.
            UpdateActions();
        }
    }
    if (watched == pc1->tabBar() && e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::RightButton) {
            int index = pc1->tabBar()->tabAt(me->position().toPoint());
            // Selects the tab under the pointer before a context menu opens, so the menu's
            // commands, which work on the active document, apply to the tab that was clicked.
            // Beside the tabs tabAt gives -1 and nothing changes.
            if (index >= 0) pc1->setCurrentIndex(index);
        }
    }
    if (e->type() == QEvent::ToolTip && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->window() == this) {
            auto* he = static_cast<QHelpEvent*>(e);
            std::string hint = ToStdString(w->toolTip());
            bool canShow = true;
            // The handler may forbid the hint or rewrite it. A forbidden or emptied hint ends here
            // by returning true, a changed one is shown from here, and an unchanged one is left to
            // Qt.
            HandleShowHint(hint, canShow, w, he->pos());
            if (!canShow) return true;
            if (hint != ToStdString(w->toolTip())) {
                if (hint.empty()) return true;
                QToolTip::showText(he->globalPos(), ToQString(hint), w);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

// ---- frames and tabs ----------------------------------------------------------------------------

TChildTabSheet* TCustomMainForm::SheetAt(int index) const {
    // Null for an index out of range and for a page of another class; callers have to check.
    return qobject_cast<TChildTabSheet*>(pc1->widget(index));
}

// Walks the page control itself, so it belongs on the main thread. Because it compares pointers
// without following them, CloseChildren can also use it to ask whether a frame is still open.
TChildTabSheet* TCustomMainForm::SheetOf(const TCustomChildFrame* frame) const {
    if (!frame) return nullptr;
    for (int i = 0; i < pc1->count(); ++i)
        if (TChildTabSheet* s = SheetAt(i); s && s->Frame() == frame) return s;
    return nullptr;
}

// Rebuilds FTabFrames, the copy of the tab order that other threads may read under the lock
// without touching widgets. It must follow each insertion, removal or move. A page without a frame
// gets a null entry, so positions keep matching the tabs. AddChildTab comes here with the lock
// already held, so the lock has to be recursive.
void TCustomMainForm::SyncTabFrames() {
    std::lock_guard lock(FFramesLock);
    FTabFrames.clear();
    for (int i = 0; i < pc1->count(); ++i) {
        TChildTabSheet* s = SheetAt(i);
        FTabFrames.push_back(s ? s->Frame() : nullptr);
    }
}

// Gives the tab position, or -1 for null-like misses such as a frame already closed.
int TCustomMainForm::GetFrameTabIndex(const TCustomChildFrame* frame) {
    std::lock_guard lock(FFramesLock);
    auto it = std::find(FTabFrames.begin(), FTabFrames.end(), frame);
    return it == FTabFrames.end() ? -1 : int(it - FTabFrames.begin());
}

// The pointer returned carries no reference and the lock ends with the call. Code that keeps a
// document for longer should hold an interface, as GetChildInterfaces provides.
TCustomChildFrame* TCustomMainForm::FindChildByFileName(const std::string& fileName) {
    std::lock_guard lock(FFramesLock);
    for (TCustomChildFrame* f : FTabFrames)
        if (f && IsSameFileName(f->GetFileName(), fileName)) return f;
    return nullptr;
}

bool TCustomMainForm::FindChild(const std::string& fileName, TCustomChildFrame*& frame) {
    frame = FindChildByFileName(fileName);
    return frame != nullptr;
}

// Null both for an index outside the tabs and for a page without a frame.
TCustomChildFrame* TCustomMainForm::ChildAt(int index) {
    std::lock_guard lock(FFramesLock);
    return index >= 0 && index < int(FTabFrames.size()) ? FTabFrames[size_t(index)] : nullptr;
}

int TCustomMainForm::GetChildCount() {
    std::lock_guard lock(FFramesLock);
    return int(FTabFrames.size());
}

// Fills the list in tab order and returns whether it holds anything; earlier contents are dropped.
bool TCustomMainForm::GetChildren(std::vector<TCustomChildFrame*>& frames, bool includeUntitled,
                                  const std::string& masks) {
    frames.clear();
    std::lock_guard lock(FFramesLock);
    for (TCustomChildFrame* f : FTabFrames) {
        if (!f) continue;
        std::string name = f->GetFileName();
        if (name.empty() || (f->Untitled() && !includeUntitled)) continue;
        // Masks are matched against the bare file name. For an untitled document that is the
        // caption, since its file name is not the one the user sees.
        if (!masks.empty() && !MatchesMaskList(GetFileName(f->Untitled() ? f->Caption() : name), masks)) continue;
        frames.push_back(f);
    }
    return !frames.empty();
}

bool TCustomMainForm::GetChildFileNames(std::vector<std::string>& names, bool includeUntitled,
                                        const std::string& masks, const std::string& baseFolder) {
    names.clear();
    std::vector<TCustomChildFrame*> frames;
    GetChildren(frames, includeUntitled, masks);
    std::string base = baseFolder.empty() ? std::string() : IncludeTrailingPathDelimiter(baseFolder);
    for (TCustomChildFrame* f : frames) {
        std::string name = f->GetFileName();
        // The delimiter added to the base keeps whole folder names apart: with "/work/src" given,
        // "/work/src/a.c" becomes "a.c", while "/work/src2/b.c" stays in full.
        if (!base.empty() && FileNameStartsWith(base, name)) name.erase(0, base.size());
        names.push_back(name);
    }
    return !names.empty();
}

bool TCustomMainForm::GetChildInterfaces(ICustomChildFormArray& docs, bool includeUntitled, const std::string& masks) {
    docs.clear();
    // Held across both steps, so no frame can be removed between being listed and being
    // referenced; RemoveChildTab needs the same lock. GetChildren takes it again inside.
    std::lock_guard lock(FFramesLock);
    std::vector<TCustomChildFrame*> frames;
    GetChildren(frames, includeUntitled, masks);
    for (TCustomChildFrame* f : frames) docs.emplace_back(f);
    return !docs.empty();
}

int TCustomMainForm::ActiveTabIndex() {
    return FActiveFrame ? GetFrameTabIndex(FActiveFrame) : -1;
}

// Tells the frame still recorded in FActiveFrame that it is being left. It does not clear the
// record, so it must run before ActivationStep overwrites it. While busy both steps do nothing,
// and EndBusy catches up.
void TCustomMainForm::DeactivationStep() {
    if (FSuppressTabEvents || IsBusy() || !FActiveFrame) return;
    ChildDeactivated(FActiveFrame);
}

void TCustomMainForm::ActivationStep() {
    if (IsBusy() || FSuppressTabEvents) return;
    {
        // Other threads read FActiveFrame through GetActiveDocument, hence the lock for the write.
        // This block ends before the frame and the listeners are told.
        std::lock_guard lock(FFramesLock);
        TChildTabSheet* sheet = qobject_cast<TChildTabSheet*>(pc1->currentWidget());
        FActiveFrame = sheet ? sheet->Frame() : nullptr;
    }
    if (FActiveFrame) {
        ChildActivated(FActiveFrame);
        UpdateMainCaption();
    }
}

void TCustomMainForm::pc1Change(int) {
    // Qt tells only after the change: the frame still recorded as active is the one left.
    if (FSuppressTabEvents) return;
    DeactivationStep();
    ActivationStep();
}

// Does what pc1Change does, but leaves the old frame before the page changes. A frame without a
// tab, or one already active, is ignored.
void TCustomMainForm::SetActiveChild(TCustomChildFrame* frame) {
    if (frame == FActiveFrame) return;
    TChildTabSheet* sheet = SheetOf(frame);
    if (!sheet) return;
    DeactivationStep();
    bool saved = FSuppressTabEvents;
    // Without this, setCurrentWidget would fire currentChanged and pc1Change would run both steps
    // a second time. The former value is restored, not false, as a caller may have suppressed
    // events already.
    FSuppressTabEvents = true;
    pc1->setCurrentWidget(sheet);
    FSuppressTabEvents = saved;
    ActivationStep();
}

void TCustomMainForm::SelectChildByIndex(int index) {
    if (TCustomChildFrame* f = ChildAt(index)) SetActiveChild(f);
}

// The frame comes first and the listeners second, so they meet a frame that is already active.
// ChildDeactivated turns the order round: listeners hear of it before the frame itself is
// deactivated.
void TCustomMainForm::ChildActivated(TCustomChildFrame* frame) {
    frame->Activated();
    FireAppEvent(AppEventChildActivated, frame);
}

void TCustomMainForm::ChildDeactivated(TCustomChildFrame* frame) {
    FireAppEvent(AppEventChildDeactivating, frame);
    frame->Deactivated();
}

const TChildFrameClass& TCustomMainForm::GetChildFrameClass(const std::string&) { return DefaultChildFrameClass(); }

// Opens a document in a tab or returns the frame that already shows the file. Null means the name
// was empty, the file is missing, or a preparing step or the frame class declined. An exception
// from loading passes through after AddChildTab has taken its tab out again.
TCustomChildFrame* TCustomMainForm::CreateChildForFile(const std::string& fileName, bool activate) {
    ORVIK_ASSERT(IsMainThread());  // frames are widgets
    std::string name = CleanDocumentName(fileName);
    if (name.empty()) return nullptr;
    // A name without a slash, such as "Unit1", stands for a new document; a path or a URL stands
    // for an existing file. Files therefore have to arrive with their folder.
    bool untitled = name.find('/') == std::string::npos && name.find("://") == std::string::npos;
    if (!untitled) {
        // With links resolved, a file reached by two paths gets one tab, not two copies edited
        // side by side.
        name = GetSymLinkTargets().ResolvePath(name);
        if (TCustomChildFrame* open = FindChildByFileName(name)) {
            if (activate && !IsBusy()) SetActiveChild(open);
            return open;
        }
    }
    if (untitled) {
        if (FNextNewFileTemplate.empty()) {
            // AddChildTab copies this template into the new document's file. When none was chosen
            // an empty file serves, created on first need.
            FNextNewFileTemplate = GetAppTempFolder(true) + "_empty.tm";
            if (!CheckFileExists(FNextNewFileTemplate)) CreateEmptyFile(FNextNewFileTemplate);
        }
    } else if (auto project = GetActiveCustomProject(); project ? !project->FileExists(name, false)
                                                                : !CheckFileExists(name)) {
        // While busy a missing file is passed over without a box, so a batch of files being opened
        // is not stopped at each one.
        if (!IsBusy()) ShowErrorBoxFmt(rs_filenotexists, {name});
        return nullptr;
    }
    if (!PrepareFileToOpen(name)) return nullptr;
    const TChildFrameClass& cls = GetChildFrameClass(name);
    IPtr<IInterface> data;
    // The class may decline the file here, or hand back data that travels through AddChildTab to
    // LoadFromFile.
    if (cls.QueryReload && !cls.QueryReload(name, data)) return nullptr;
    TCustomChildFrame* frame = nullptr;
    {
        // Held until the frame is loaded or gone again. SyncTabFrames lists the frame before it is
        // initialized, and the lock keeps other threads from picking it up half ready.
        std::lock_guard lock(FFramesLock);
        frame = cls.CreateChild(name);
        if (!frame) return nullptr;
        AddChildTab(frame, data);
    }
    ChildCreated(frame);
    // AddChildTab suppressed the tab events, so activation is done explicitly. While busy it is
    // left out, and EndBusy later activates whichever tab is current.
    if (activate && !IsBusy()) SetActiveChild(frame);
    return frame;
}

// Inserts the tab, then initializes and loads the frame, with tab events suppressed throughout.
// CreateChildForFile calls it with the frames lock held.
void TCustomMainForm::AddChildTab(TCustomChildFrame* frame, const IPtr<IInterface>& data) {
    bool saved = FSuppressTabEvents;
    FSuppressTabEvents = true;
    auto* sheet = new TChildTabSheet(frame);
    sheet->hide();
    // The first tab is shown as it is inserted, before the frame is set up.
    sheet->HoldFirstShow();
    int active = ActiveTabIndex();
    // A new tab goes to the right of the active one: with five tabs and tab 1 active it becomes
    // tab 2. With no active tab, or when busy without FOpeningMany, it goes to the end, here
    // position 5, which keeps files in the order they are opened.
    int index = (IsBusy() && !FOpeningMany) || active < 0 ? pc1->count() : active + 1;
    pc1->insertTab(index, sheet, ToQString(frame->Caption()));
    SyncTabFrames();
    try {
        frame->Initialize();
        if (frame->Untitled() && !FNextNewFileTemplate.empty())
            CopyFileWithFlags(FNextNewFileTemplate, frame->GetFileName(), 0);
        frame->LoadFromFile(frame->GetFileName(), "", data);
    } catch (...) {
        // A frame that cannot start leaves no tab behind.
        int i = pc1->indexOf(sheet);
        // removeTab takes the page out without deleting it, so the sheet is deleted by hand, after
        // it has let go of the frame. The frame gives up its own reference last, and the exception
        // then goes on to the caller.
        pc1->removeTab(i);
        sheet->DetachFrame();
        delete sheet;
        SyncTabFrames();
        FSuppressTabEvents = saved;
        frame->ReleaseSelfReference();
        throw;
    }
    sheet->Ready();
    // Sent after loading, so listeners find the document's content in place.
    FireAppEvent(AppEventChildOpened, frame);
    UpdateTabCaption(sheet, false);
    FSuppressTabEvents = saved;
}

// Turns an exception into a message and false, so callers treat a failed save just like a
// cancelled one and keep the document open.
bool TCustomMainForm::SaveChildToOwnFile(TCustomChildFrame* frame) {
    try {
        return frame->SaveToFile(frame->GetFileName(), true);
    } catch (const std::exception& e) {
        ShowErrorBox(e.what());
        return false;
    }
}

// Closes one document and returns whether its tab is gone. The frame, the user and then the window
// may each refuse, and until the last has agreed nothing is changed apart from a save the user
// asked for.
bool TCustomMainForm::CloseChild(TChildTabSheet* sheet, bool addToRecent) {
    if (!sheet || !sheet->Frame()) return false;
    TCustomChildFrame* frame = sheet->Frame();
    // RemoveChildTab gives up the frame's own reference; this one keeps the frame alive until the
    // method returns.
    IPtr<ICustomChildForm> keep(frame);
    bool canClose = true;
    frame->CloseQuery(canClose);
    // FClosingAll means CloseChildren already settled the question of unsaved changes, so it is
    // not put again for each file.
    if (canClose && frame->GetModified() && !FClosingAll) {
        std::string name = frame->Untitled() ? frame->Caption() : frame->GetFileName();
        int answer = ShowMessageDlg(FormatText(rs_savechanges, {name}), mtConfirmation, mbYesNoCancel);
        if (answer == mrCancel || answer == mrNone) canClose = false;
        // A save that fails or is cancelled keeps the document: closing would lose the changes.
        else if (answer == mrYes) canClose = frame->Untitled() ? SaveChildAs(frame) : SaveChildToOwnFile(frame);
    }
    if (!canClose) return false;
    // A frame closed through CloseChildren was asked this once already, so the query has to bear
    // being repeated.
    ChildCloseQuery(frame, canClose);
    if (!canClose) return false;
    int closing = pc1->indexOf(sheet);
    int active = pc1->currentIndex();
    // Works out the tab to select once the closing one is gone. With tabs 0 to 3: closing 1 while
    // 3 is active gives 2, the same document moved down; closing the active 1 gives 1, its right
    // neighbour; closing the active 3 gives 2. For the last remaining tab it is -1, which
    // RemoveChildTab does not use.
    int newActive = closing < active ? active - 1 : closing == active ? std::min(active, pc1->count() - 2) : active;
    TCloseAction action = TCloseAction::caFree;
    ChildClosing(frame, action);
    frame->DoClose(action);
    FireAppEvent(AppEventChildClosed, frame);
    // Any other action leaves the tab and its frame in place, and the caller is told the document
    // did not close.
    if (action != TCloseAction::caFree) return false;
    if (addToRecent && !frame->Untitled()) UpdateRecentList(frame->GetFileName(), false, false, false);
    // The active frame is left even when another tab is closing, because RemoveChildTab ends with
    // an ActivationStep that would otherwise activate it twice running.
    DeactivationStep();
    RemoveChildTab(sheet, newActive);
    return true;
}

// Takes the tab and frame apart in a fixed order under the lock, so other threads see the document
// either listed or gone. Tab events are off because removeTab may change the current page by
// itself.
void TCustomMainForm::RemoveChildTab(TChildTabSheet* sheet, int newActiveIndex) {
    bool saved = FSuppressTabEvents;
    bool pagesLeft;
    {
        std::lock_guard lock(FFramesLock);
        FSuppressTabEvents = true;
        TCustomChildFrame* frame = sheet->Frame();
        ChildDestroying(frame);
        sheet->DetachFrame();
        pc1->removeTab(pc1->indexOf(sheet));
        delete sheet;
        SyncTabFrames();
        // Cleared before the release below, which may free the frame; a stale pointer here would
        // be used by the next activation.
        if (FActiveFrame == frame) FActiveFrame = nullptr;
        frame->ReleaseSelfReference();
        pagesLeft = pc1->count() > 0;
        if (!pagesLeft) FActiveFrame = nullptr;
        else pc1->setCurrentIndex(std::clamp(newActiveIndex, 0, pc1->count() - 1));
    }
    FSuppressTabEvents = saved;
    // Runs after the flag is restored, as it would do nothing while events are suppressed. With no
    // tabs left there is nothing to activate, and only the title needs refreshing.
    if (pagesLeft) ActivationStep();
    else UpdateMainCaption();
}

bool TCustomMainForm::CloseChildFrame(TCustomChildFrame* frame, bool addToRecent) {
    return CloseChild(SheetOf(frame), addToRecent);
}

// Works in three rounds: one question for all modified files, then ChildCloseQuery for every
// frame, then the closing. queryOnly stops after the first, noPrompt skips it; closing the window
// uses one call of each kind. The document in except is left out of all rounds.
bool TCustomMainForm::CloseChildren(bool addToRecent, TCustomChildFrame* except, bool noPrompt, bool queryOnly) {
    if (!noPrompt) {
        TCheckListRequest request;
        request.Buttons = mbYesNoCancel;
        request.PlacementKey = "FilesCheckList";
        request.Prompt = "Save changes in the files";
        for (int i = GetChildCount() - 1; i >= 0; --i) {
            TCustomChildFrame* f = ChildAt(i);
            if (!f || f == except || !f->GetModified()) continue;
            request.Items.push_back({f->Untitled() ? f->Caption() : f->GetFileName(), f, true});
        }
        if (!request.Items.empty()) {
            int answer = CheckListDialog(request, this);
            if (answer == mrCancel || answer == mrNone) return false;
            if (answer == mrYes) {
                bool allSaved = true;
                for (const TCheckListItem& item : request.Items) {
                    auto* f = static_cast<TCustomChildFrame*>(item.Data);
                    // The item carries a bare frame pointer from before the dialog. Looking for
                    // its sheet compares the pointer without using it, so a frame closed in the
                    // meantime is skipped.
                    if (!SheetOf(f)) continue;
                    bool ok = f->Untitled() ? SaveChildAs(f) : SaveChildToOwnFile(f);
                    // The save comes before the combination, so one failure does not stop the
                    // remaining files from being saved.
                    allSaved = allSaved && ok;
                }
                // Unsaved changes keep their documents open (and the window with them).
                if (!allSaved) return false;
            }
        }
    }
    if (queryOnly) return true;
    bool savedClosingAll = FClosingAll;
    FClosingAll = true;
    bool result = true;
    // Everyone is asked before anything closes, so a refusal at this point leaves all the tabs
    // open.
    for (int i = GetChildCount() - 1; i >= 0 && result; --i) {
        TCustomChildFrame* f = ChildAt(i);
        if (!f || f == except) continue;
        bool canClose = true;
        ChildCloseQuery(f, canClose);
        result = canClose;
    }
    if (result) {
        // While busy the activation steps do nothing, which spares activating each neighbour only
        // to close it next.
        BeginBusy();
        // From last to first: removing tab 4 leaves 3 and below where they were, so the index
        // stays right.
        for (int i = GetChildCount() - 1; i >= 0; --i) {
            TCustomChildFrame* f = ChildAt(i);
            if (!f || f == except) continue;
            if (!CloseChild(SheetAt(i), addToRecent)) {
                result = false;
                break;
            }
        }
        EndBusy();
        if (except && except != FActiveFrame && SheetOf(except)) {
            {
                std::lock_guard lock(FFramesLock);
                FActiveFrame = except;
            }
            // Calls ChildActivated directly because ActivationStep would do nothing if an outer
            // caller is still busy.
            ChildActivated(except);
            UpdateMainCaption();
        } else if (!FActiveFrame && GetChildCount() > 0) {
            ActivationStep();
        }
    }
    FClosingAll = savedClosingAll;
    return result;
}

// ---- captions ---------------------------------------------------------------------------------------

std::string TCustomMainForm::TabCaptionText(const std::string& caption, bool modified) {
    std::string s = modified ? "* " + caption : caption;
    size_t n = CharCount(s);
    if (n >= size_t(kTabCaptionWidth)) return s;
    // "main.c" has 6 characters and gets (20 - 6) / 2 = 7 spaces on each side. With the modified
    // mark it has 8 and gets 6, so the total stays 20 and the tab keeps about the same width. An
    // odd remainder is rounded down: 7 characters come to 19.
    std::string pad((size_t(kTabCaptionWidth) - n) / 2, ' ');
    return pad + s + pad;
}

// Does nothing for a sheet that has no frame or is not in the page control.
void TCustomMainForm::UpdateTabCaption(TChildTabSheet* sheet, bool modified) {
    if (!sheet || !sheet->Frame()) return;
    int index = pc1->indexOf(sheet);
    if (index >= 0) pc1->setTabText(index, ToQString(TabCaptionText(sheet->Frame()->Caption(), modified)));
}

void TCustomMainForm::UpdateTabCaption(int tabIndex, bool modified) { UpdateTabCaption(SheetAt(tabIndex), modified); }

// Builds the title from the inside out: caption, full path in brackets unless untitled, AppTitle,
// then the project in front. Project "demo" with a document a.c gives "demo: a.c [/work/a.c] - "
// followed by AppTitle.
void TCustomMainForm::UpdateMainCaption() {
    std::string s;
    if (FActiveFrame) {
        s = FActiveFrame->Caption();
        if (!FActiveFrame->Untitled()) s += " [" + FActiveFrame->GetFileName() + "]";
        s += " - ";
    }
    s += AppTitle;
    std::string project = ProjectCaptionName();
    if (!project.empty()) s = project + ": " + s;
    std::string extra;
    if (GetCaptionExtra(extra) && !extra.empty()) s += "  " + extra;
    setWindowTitle(ToQString(s));
}

// The base window adds nothing. Text set here together with a true result would be appended to the
// title after two spaces.
bool TCustomMainForm::GetCaptionExtra(std::string&) { return false; }

// ---- busy state -------------------------------------------------------------------------------------

void TCustomMainForm::BeginBusy() {
    // Calls nest; the first one in reports the change, and each needs its EndBusy.
    if (FBusyCount++ == 0) BusyStateChanged();
}

void TCustomMainForm::EndBusy() {
    if (--FBusyCount <= 0) {
        // Brings the count back to zero if there was one EndBusy too many. A count left at -1
        // would keep the next BeginBusy from being seen as the start of a busy period.
        FBusyCount = 0;
        BusyStateChanged();
        // A tab selected while busy (a project reopening its documents) was not activated: its frame
        // becomes the active document now, or the next save records another one.
        if (orvik::IsMainThread() && pc1 && !FSuppressTabEvents)
            if (auto* sheet = qobject_cast<TChildTabSheet*>(pc1->currentWidget()); sheet && sheet->Frame() != FActiveFrame) {
                DeactivationStep();
                ActivationStep();
            }
    }
}

// The qualifier picks the free function; without it the method would call itself without end.
bool TCustomMainForm::IsMainThread() { return orvik::IsMainThread(); }

void TCustomMainForm::BringMainWindowToFront() {
    // raise() and activateWindow() do not restore a minimized window, so that comes first.
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

// ---- tab handling -----------------------------------------------------------------------------------

void TCustomMainForm::pc1DragDrop(const QPoint& pos) {
    // Moves the current tab to the one under the drop point; a drop beside the tabs or on the tab
    // itself does nothing. The suppression keeps any change of current tab out of pc1Change.
    int target = pc1->tabBar()->tabAt(pos);
    int current = pc1->currentIndex();
    if (target < 0 || current < 0 || target == current) return;
    bool saved = FSuppressTabEvents;
    FSuppressTabEvents = true;
    pc1->tabBar()->moveTab(current, target);
    FSuppressTabEvents = saved;
    SyncTabFrames();
}

void TCustomMainForm::pc1CloseTabClicked(QWidget* page) {
    auto* sheet = qobject_cast<TChildTabSheet*>(page);
    if (!sheet || !sheet->Frame()) return;
    if (ShiftKeyHeld()) {
        // Closing with Shift held also takes the file out of the recent lists. This happens before
        // the closing, so it holds even if the user then cancels.
        FRecent.RemoveEverywhere(sheet->Frame()->GetFileName(), AppState.load() & asIdleReached);
        CloseChild(sheet, false);
    } else {
        CloseChild(sheet, true);
    }
}

// ---- undo, redo, views ------------------------------------------------------------------------------

bool TCustomMainForm::CanUndo() { return FActiveFrame && FActiveFrame->CanUndo(); }
void TCustomMainForm::Undo() {
    if (FActiveFrame) FActiveFrame->Undo();
}
bool TCustomMainForm::CanRedo() { return FActiveFrame && FActiveFrame->CanRedo(); }
void TCustomMainForm::Redo() {
    if (FActiveFrame) FActiveFrame->Redo();
}
void TCustomMainForm::RefreshActiveView() {
    if (FActiveFrame) FActiveFrame->RefreshView();
}

// Null when no main file is set, and also when it is set but not open in a tab.
TCustomChildFrame* TCustomMainForm::GetMainFileChild() {
    std::string name = GetMainFileName();
    return name.empty() ? nullptr : FindChildByFileName(name);
}

std::string TCustomMainForm::GetMainFileName() {
    // Returns a copy made under the lock, since the node tool hook may set the name from another
    // thread.
    std::lock_guard lock(FFramesLock);
    return FMainFileName;
}

void TCustomMainForm::SetMainFileName(const std::string& fileName) {
    std::lock_guard lock(FFramesLock);
    FMainFileName = fileName;
}

// ---- dialogs and status -------------------------------------------------------------------------------

int TCustomMainForm::ExecuteDialog(const TFormClass& formClass) {
    // Zero is also QDialog::Rejected, so a missing dialog looks to the caller like a cancelled
    // one.
    if (!formClass) return 0;
    std::unique_ptr<QDialog> dlg(formClass(this));
    return dlg ? dlg->exec() : 0;
}

int TCustomMainForm::ExecuteOptionsDialogAt(const std::string& pageName) {
    if (!FOptionsFormClass) return 0;
    std::unique_ptr<QDialog> dlg(FOptionsFormClass(this));
    if (!dlg) return 0;
    // A dialog of some other class still opens, just without the page being selected.
    if (auto* options = qobject_cast<TCustomOptionsForm*>(dlg.get())) options->SelectPage(pageName);
    return dlg->exec();
}

void TCustomMainForm::SetStatusText(const std::string& text) {
    // Text from other threads is dropped, not queued: widgets may be touched on the main thread
    // only.
    if (!IsMainThread()) return;
    StatusLabel->setText(ToQString(text));
}

QMenuBar* TCustomMainForm::GetMainMenu() { return menuBar(); }

// ---- the service interface ------------------------------------------------------------------------

IPtr<ICustomChildForm> TCustomMainForm::GetActiveDocument() {
    // Takes the reference under the lock RemoveChildTab holds while it releases a frame, so the
    // document cannot vanish in between. Without an active frame the interface returned is empty.
    std::lock_guard lock(FFramesLock);
    return IPtr<ICustomChildForm>(FActiveFrame);
}

void TCustomMainForm::SetActiveDocument(const IPtr<ICustomChildForm>& doc) {
    if (!IsMainThread() || !doc) return;
    std::lock_guard lock(FFramesLock);
    SetActiveChild(doc->GetChildFrame());
}

// Goes through the same questions as closing by hand, but does not add the file to the recent
// list. A frame without a tab gives false.
bool TCustomMainForm::CloseDocument(const IPtr<ICustomChildForm>& doc) {
    if (!IsMainThread() || !doc) return false;
    return CloseChildFrame(doc->GetChildFrame(), false);
}

bool TCustomMainForm::OpenDocument(const std::string& fileName, bool activate, IPtr<ICustomChildForm>& doc,
                                   bool forceDeferred) {
    doc = nullptr;
    // A deferred opening returns false with an empty doc because there is no frame yet, so false
    // does not mean failure here. Callers who need the document must be on the main thread and not
    // force the deferral.
    if (forceDeferred || !IsMainThread()) {
        OpenFile(fileName, true, true, activate);
        return false;
    }
    TCustomChildFrame* f = OpenFile(fileName, true, false, activate);
    doc = IPtr<ICustomChildForm>(f);
    return f != nullptr;
}

intptr_t TCustomMainForm::SendMessage(uint32_t msg, intptr_t wParam, TMsgParam lParam) {
    return SendMainFormMessage(msg, wParam, std::move(lParam));
}

// Messages with other numbers give 0, as does WM_OPENDOC whether or not a file was opened.
intptr_t TCustomMainForm::WndProc(uint32_t msg, intptr_t wParam, TMsgParam& lParam) {
    if (msg == WM_USER) return WMUserCommand(wParam, lParam);
    if (msg == WM_OPENDOC) {
        // Null when the parameter does not hold such a record, and then nothing is opened. The
        // false passed as third argument opens the file right here rather than deferring it again.
        if (const TOpenDocRec* rec = lParam.AsRecord<TOpenDocRec>())
            OpenFile(rec->FileName, rec->AddToRecent, false, rec->Activate, std::string(), rec->NoProjectPrompt,
                     rec->ForceDocument);
        return 0;
    }
    return 0;
}

// ---- showing and closing ----------------------------------------------------------------------------

void TCustomMainForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    // Qt sends a show event after each hiding too; FormShow is for the first one.
    if (FShown) return;
    FShown = true;
    FormShow();
}

// Asks first and closes after. A refusal ignores the event and takes back asCloseQuery, so the
// program carries on as before.
void TCustomMainForm::closeEvent(QCloseEvent* e) {
    AppState.fetch_or(asCloseQuery);
    bool canClose = true;
    FormCloseQuery(canClose);
    if (!canClose) {
        AppState.fetch_and(uint16_t(~asCloseQuery));
        e->ignore();
        return;
    }
    // The documents close before the terminating flags are set and the event goes out, so
    // listeners to AppEventTerminating find the closing done.
    FormClose();
    AppState.fetch_or(asTerminating);
    AppState.fetch_or(asWindowFreed);
    FireAppEvent(AppEventTerminating, this);
    e->accept();
}

void TCustomMainForm::FormCloseQuery(bool& canClose) {
    // Another window may still be using files in the temp folder, so they are not deleted when
    // this one exits.
    if (FNewWin || FInstance->OtherInstanceRunning()) DeleteTempFilesAtExit.store(false);
    // Asks and saves without closing anything. The documents must still be open for the desktop to
    // be saved below; FormClose closes them afterwards.
    canClose = CloseChildren(false, nullptr, false, true);
    if (!canClose) return;
    BeginBusy();
    FireAppEvent(AppEventWindowClosing, this);
    hide();
    // A window started with -newWin puts its project on the recent list at this point, while the
    // project is still active.
    if (FNewWin) {
        if (auto project = GetActiveProject()) UpdateRecentList(project->GetFileName(), false, false, false);
    }
    // What reaches the project file only through its saving event (watches, run arguments, server
    // mappings) is kept; a file that cannot be written safely stays as it is.
    if (auto project = GetActiveCustomProject()) project->Save(true);
    SaveDesktopNow();
    EndBusy();
}

void TCustomMainForm::FormClose() {
    BeginBusy();
    // The changes were settled in FormCloseQuery, so no question is put here, and the files go
    // onto the recent list. The outer busy count keeps tabs from being activated as their
    // neighbours close.
    CloseChildren(true, nullptr, true, false);
    EndBusy();
}

}  // namespace orvik
