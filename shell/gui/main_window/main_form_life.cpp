// The window's life: the desktop saved, restored and shared with other windows, application
// events, prompts, window commands, the hot key, notices, help and errors.
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QToolBar>
#include <QToolButton>

#include "debug/comserver/com_server.h"
#include "codemodel/registries/file_hosts.h"
#include "documents/frames/document_temp_files.h"
#include "editor/gui/idle/idle_handlers.h"
#include "foundation/core/app_events.h"
#include "foundation/core/helpers.h"
#include "foundation/core/identity.h"
#include "foundation/files/files.h"
#include "foundation/settings/app_folders.h"
#include "foundation/settings/ini_files.h"
#include "foundation/system/urls_and_programs.h"
#include "foundation/text/json.h"
#include "foundation/core/assertions.h"
#include "foundation/threads/waits.h"
#include "foundation/settings/json_settings.h"
#include "projects/gui/orvik_project_hooks.h"
#include "projects/model/custom_project.h"
#include "projects/model/project_services.h"
#include "shell/desktop/toolbar_state.h"
#include "widgets/core/form_placement.h"
#include "shell/gui/main_window/child_tab_sheet.h"
#include "shell/gui/main_window/custom_main_form.h"
#include "shell/gui/main_window/foreground_windows.h"
#include "shell/gui/main_window/instance_link.h"
#include "shell/gui/main_window/popup_notifier.h"
#include "ui/gui/options/app_hot_key.h"
#include "ui/gui/templates/template_dialogs.h"
#include "ui/templates/template_manager.h"
#include "widgets/actions/action_list.h"
#include "widgets/controlbar/control_bar.h"
#include "widgets/core/control_utils.h"
#include "widgets/core/qt_text.h"
#include "widgets/dialogs/message_dialogs.h"
#include "widgets/tabs/page_control.h"

namespace orvik {

namespace {

// Passed to GetCachedIniFile by each TLockedIni, so all of them ask for the main settings file
// with the same lifetime.
constexpr int kIniLife = 300;
// Commands run from the command line, without a window to show errors in.
constexpr uint16_t asCommandLine = 0x100;

// The main settings file, locked while the object lives (unless released for a while).
class TLockedIni {
public:
    // FIni has to stay declared before FFile: members initialize in declaration order, and the
    // lock is taken through FIni to get FFile.
    explicit TLockedIni(const std::string& fileName)
        : FIni(GetCachedIniFile(fileName, kIniLife)), FFile(FIni->LockIni()) {}
    // Goes through Release, so a file that was already let go is not unlocked a second time.
    ~TLockedIni() { Release(); }
    IFPIniFileUTF8* get() const { return FFile.get(); }
    IFPIniFileUTF8* operator->() const { return FFile.get(); }
    void Release() {
        if (!FHeld) return;
        // The flag is cleared before the unlock, so the destructor's later call finds nothing left
        // to release.
        FHeld = false;
        FIni->UnlockIni();
    }
    void Retake() {
        if (FHeld) return;
        // The lock is taken before the flag is set: if LockIni throws, FHeld stays false and the
        // destructor does not unlock what it does not hold.
        FIni->LockIni();
        FHeld = true;
    }
    // Writes the file out. A standard exception is logged and goes no further, so SaveDesktopNow,
    // for one, returns normally even when the disk write failed.
    void Update() {
        try {
            FFile->UpdateFile();
        } catch (const std::exception& e) {
            LogError(e.what());
        }
    }

private:
    IPtr<IFPThreadIniFileUTF8> FIni;
    IPtr<IFPIniFileUTF8> FFile;
    bool FHeld = true;
};

// The settings file the window's desktop load holds. Opening projects and documents takes the
// frames lock, and frames read and write the same file under it (a style-sheet frame's designer):
// holding the file across the opening would take the two locks in both orders.
thread_local TLockedIni* tDesktopIni = nullptr;

// Lets the settings file go while the desktop load opens something.
class TDesktopIniReleased {
public:
    // Picks up the file FormShow registered for this thread. Outside that load the pointer is
    // null, and both the constructor and the destructor do nothing.
    TDesktopIniReleased() : FIni(tDesktopIni) {
        if (FIni) FIni->Release();
    }
    // Being a destructor, this takes the file back even when the opening inside the scope throws,
    // so the rest of the load finds the lock held again.
    ~TDesktopIniReleased() {
        if (FIni) FIni->Retake();
    }
    // A copy that died early would retake the file while the original still needs it released.
    TDesktopIniReleased(const TDesktopIniReleased&) = delete;
    TDesktopIniReleased& operator=(const TDesktopIniReleased&) = delete;

private:
    TLockedIni* FIni;
};

}  // namespace

std::string TCustomMainForm::MainIniFileName() { return GetUserIniFileName(); }

// ---- showing and the desktop ------------------------------------------------------------------------

void TCustomMainForm::AfterCreate() {}

namespace {
// The project (folder or project file) or the document a command line names, as full paths.
void StartTargets(const std::vector<std::string>& params, std::string& project, std::string& document) {
    // Both outputs start empty and at most one is filled. Example: for {"-v", "src", "a.cpp"} with
    // an existing folder src, project becomes the full path of src with a trailing delimiter,
    // document stays empty, and a.cpp is not looked at.
    project.clear();
    document.clear();
    std::string arg;
    // The first parameter that is neither empty, a dash switch nor a COM server switch decides. If
    // it names nothing on disk, later parameters are not tried.
    for (const std::string& p : params)
        if (!p.empty() && p[0] != '-' && !IsComServerSwitch(p)) {
            arg = p;
            break;
        }
    if (!arg.empty() && (CheckFileExists(arg) || CheckDirExists(arg))) {
        // The path is made full here, so a later change of the current directory cannot alter what
        // it names.
        arg = GetFullPath(arg);
        if (CheckDirExists(arg)) project = IncludeTrailingPathDelimiter(arg);
        else if (IsProjectFile(arg)) project = arg;
        else document = arg;
    }
}

// The two desktop lists of a settings file as one text, unfiltered.
std::string DesktopListsOf(IFPIniFileUTF8* ini) {
    std::string text;
    for (const char* section : {"OpenFiles", "OpenProjects"}) {
        // The filter accepts every name, so the text reflects what is stored; a listed file that
        // vanished from disk does not by itself make two texts differ.
        for (const std::string& name : ReadRecentList(ini, section, true, [](const std::string&) { return true; }))
            text += name + "\n";
        // Marks the end of each list. Without it, files {a, b} with no projects and files {a} with
        // project {b} would both give "a\nb\n" and compare equal.
        text += "\x01";
    }
    return text;
}
}  // namespace

// Loads the desktop under the settings file's lock, then finishes the start with the lock gone.
// The inner block ends the lock before AfterCreate and the template thread run.
void TCustomMainForm::FormShow() {
    {
        TLockedIni ini(MainIniFileName());
        // Declared after ini and so destroyed before it: tDesktopIni is null again by the time the
        // TLockedIni it pointed to goes away, also when LoadDesktop throws.
        struct TShown {
            explicit TShown(TLockedIni* ini) { tDesktopIni = ini; }
            ~TShown() { tDesktopIni = nullptr; }
        } loading(&ini);
        LoadDesktop(ini.get());
        // The lists as stored, read under the same lock as the load. SyncDesktopFromFile compares
        // against this text to tell whether the lists in the file have changed.
        FSettingsLists = DesktopListsOf(ini.get());
    }
    popupToolBarsPopup();
    AfterCreate();
    StartCheckTemplatesThread();
    // The second half of that baseline: while the file keeps this date, SyncDesktopFromFile does
    // not read it at all.
    FSettingsAge = GetFileDateTime(MainIniFileName());
    AppState.fetch_or(asWindowUp);
    // The first idle moment after the window is up starts the program (event 11).
    InstallAppEventsIdle();
}

void TCustomMainForm::SetDefaultTemplate(const TTemplateRecord& record) {
    FDefaultTemplate = record;
    // From LoadDesktop, FileName arrives with the template folder already in front, so this is a
    // usable path and not a bare name.
    FDefaultNewFileTemplate = record.FileName;
    if (TAction* a = Action("actFileNew")) {
        a->SetHint(record.Description);
        const QIcon icon = LoadTemplateImage(record.ImageFile);
        // A template whose image cannot be loaded leaves the action's current icon in place.
        if (!icon.isNull()) a->setIcon(icon);
    }
}

// The order matters: settings and window layout first, then the project, then the document lists,
// which are checked against the active project, and last the document from the command line.
void TCustomMainForm::LoadDesktop(IFPIniFileUTF8* ini) {
    ORVIK_ASSERT(IsMainThread());
    // The hot key's default; the options register the stored one on this event.
    DefaultAppHotKey = ShortCut(vkF11, scShift);
    FireAppEvent(AppEventSettingsLoaded, ini);
    // An absent index reads as -1, and the default template changes only if ReadTemplateRecord
    // succeeds for it.
    int tempIdx = ini->ReadInteger("Common", "TempIdx", -1);
    TTemplateRecord record;
    std::string folder = GetUserTemplateFolder();
    if (ReadTemplateRecord(record, tempIdx, folder)) {
        record.FileName = folder + record.FileName;
        // Template and image names are stored relative to the user's template folder; an image
        // given by an absolute path is kept as it is.
        if (!record.ImageFile.empty() && !IsAbsolutePath(record.ImageFile)) record.ImageFile = folder + record.ImageFile;
        SetDefaultTemplate(record);
    }
    LoadFormPlacement(ini, this);
    StatusBar->setVisible(ini->ReadBool(ToStdString(objectName()), "StatusBar", true));
    LoadToolBarsState(ini);

    std::string project, document;
    StartTargets(GetCmdLineParams(), project, document);
    // The remembered project counts only when the command line names nothing. With just a document
    // named, project stays empty and the default project opens for it, not the last one used.
    if (project.empty() && document.empty()) project = ini->ReadString("Common", "ActiveProject", "");
    // Read here while the file is still held; the value is used at the end, after the file was let
    // go.
    const bool newOnStart = ini->ReadBool("Common", "NewOnStart", false);
    {
        // The inner block gives the file back before LoadOpenDocuments reads from it.
        TDesktopIniReleased released;
        bool opened = false;
        // Three steps, each tried when the one before opened nothing: a folder, a project file,
        // the default project. A remembered project that was deleted since thus ends in the
        // default project.
        if (!project.empty() && CheckDirExists(project)) opened = OpenFileOrProject(project, true, true);
        if (!opened) {
            if (!project.empty() && CheckFileExists(project, true)) opened = OpenProjectFile(project);
            if (!opened) GetProjectClass().OpenDefaultProject();
        }
    }
    // Must follow the opening of the project, because the lists keep a name according to whether
    // the active project finds the file.
    LoadOpenDocuments(ini);
    // Lasts to the end of the method, covering both openings below. The file is locked again on
    // return, when FormShow reads the lists from it.
    TDesktopIniReleased released;
    if (!document.empty()) OpenFile(document, true, false, true, "", true, true);
    // A new document is made only if neither the project nor the command line brought up a child.
    if (newOnStart && GetChildCount() == 0) NewDocument();
}

void TCustomMainForm::SaveDesktop(IFPIniFileUTF8* ini) {
    // While FClosingAll is set nothing is written, so the desktop stored earlier stays as it was.
    if (FClosingAll) return;
    auto project = GetActiveProject();
    // With no project an empty name is written, which makes LoadDesktop open the default project
    // at a start without targets.
    ini->WriteString("Common", "ActiveProject", project ? project->GetFileName() : std::string());
    SaveOpenDocuments(ini);
    FireAppEvent(AppEventSettingsSaved, ini);
    SaveFormPlacement(ini, this);
    // isVisibleTo gives the bar's own setting even while the window itself is hidden; isVisible
    // would store false then.
    ini->WriteBool(ToStdString(objectName()), "StatusBar", StatusBar->isVisibleTo(this));
    SaveToolBarsState(ini);
}

void TCustomMainForm::SaveOpenDocuments(IFPIniFileUTF8* ini) {
    // SyncDesktopToFile writes only when this is set, so a list saved here is not written again
    // until it changes.
    FRecent.Changed = false;
    // With FNoProjectList set, the stored project list is neither written here nor read in
    // LoadOpenDocuments, so the file keeps the list it has.
    if (!FNoProjectList) WriteRecentList(ini, "OpenProjects", FRecent.Projects);
    WriteRecentList(ini, "OpenFiles", FRecent.Files);
}

void TCustomMainForm::LoadOpenDocuments(IFPIniFileUTF8* ini) {
    auto exists = [](const std::string& name) {
        // The active project is asked first, as it may resolve a name that the plain disk check
        // would not find; without a project the disk decides.
        auto project = GetActiveCustomProject();
        return project ? project->FileExists(name, false) : CheckFileExists(name);
    };
    if (!FNoProjectList) FRecent.Projects = ReadRecentList(ini, "OpenProjects", true, exists);
    FRecent.Files = ReadRecentList(ini, "OpenFiles", false, exists);
}

void TCustomMainForm::SaveToolBarsState(IFPIniFileUTF8* ini) {
    // Direct children are the bars themselves; a recursive search would also store a state for
    // every button inside them.
    for (QWidget* control : ControlBar1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        TToolBarState s;
        // Asked relative to the control bar, so a hidden window does not store all its toolbars as
        // hidden.
        s.Visible = control->isVisibleTo(ControlBar1);
        s.Left = control->x();
        s.Top = control->y();
        SaveToolBarStateValues(ini, ToStdString(control->objectName()), s);
    }
}

void TCustomMainForm::LoadToolBarsState(IFPIniFileUTF8* ini) {
    for (QWidget* control : ControlBar1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Serves as the defaults: a value missing from the file keeps the bar visible and in its
        // present place.
        TToolBarState current;
        current.Visible = true;
        // A toolbar with no stored place keeps its band where it is (the control less the band's
        // margins): its own corner would move it by the margins at every start.
        current.Left = control->x() - DefaultBandInsets.Left;
        current.Top = control->y() - DefaultBandInsets.Top;
        TToolBarState s = LoadToolBarStateValues(ini, ToStdString(control->objectName()), current);
        // A disabled toolbar stays hidden even if the file says visible.
        control->setVisible(control->isEnabled() && s.Visible);
        ControlBar1->MoveBand(control, s.Left, s.Top);
    }
    ControlBar1->Realign();
}

void TCustomMainForm::SaveDesktopNow() {
    // The lock is held from here through Update, so the changes reach the disk before another
    // holder of this lock can get in.
    TLockedIni ini(MainIniFileName());
    SaveDesktop(ini.get());
    ini.Update();
}

void TCustomMainForm::ApplyPlacementFromFile() {
    TLockedIni ini(MainIniFileName());
    LoadFormPlacement(ini.get(), this);
}

// Another window may have written the file: its lists come in when this one is activated.
void TCustomMainForm::SyncDesktopFromFile() {
    // Until the first idle moment the window may still be loading its own desktop, so the file is
    // left alone.
    if (!(AppState.load() & asIdleReached)) return;
    std::string name = MainIniFileName();
    double age = GetFileDateTime(name);
    // Compares for equality, not for newer, so a file replaced by an older copy is noticed too.
    if (age == FSettingsAge) return;
    RemoveCachedIniFile(name);
    IPtr<IFPIniFileUTF8> fresh = NewIniFile(name);
    // The date was read before the contents. A write that lands between the two leaves a date
    // differing from this one, and the next activation reads the file again.
    FSettingsAge = age;
    // Only another window's lists replace ours: a write of other keys (a debug session's bookkeeping,
    // the node source extraction's counter) leaves the window's lists as they are.
    std::string lists = DesktopListsOf(fresh.get());
    if (lists == FSettingsLists) return;
    FSettingsLists = std::move(lists);
    LoadOpenDocuments(fresh.get());
}

void TCustomMainForm::SyncDesktopToFile() {
    if (!(AppState.load() & asIdleReached)) return;
    // These three cached files are dropped even when the lists are unchanged, so their next users
    // read them anew.
    RemoveCachedIniFile(GetFilesInfoIniName());
    RemoveCachedIniFile(GetVendorCommonIniFileName());
    RemoveCachedIniFile(TempIniFileName());
    if (!FRecent.Changed) return;
    std::string name = MainIniFileName();
    // A fresh copy: keys other windows wrote since survive.
    RemoveCachedIniFile(name);
    IPtr<IFPIniFileUTF8> fresh = NewIniFile(name);
    SaveOpenDocuments(fresh.get());
    // Remembers the lists just set, so this window does not later mistake its own write for
    // another window's.
    FSettingsLists = DesktopListsOf(fresh.get());
    try {
        fresh->UpdateFile();
    } catch (const std::exception& e) {
        LogError(e.what());
    }
    // Drops whatever copy was cached in the meantime, and the date is taken after the write; taken
    // earlier, it would differ and cause a needless reread.
    RemoveCachedIniFile(name);
    FSettingsAge = GetFileDateTime(name);
}

void TCustomMainForm::UpdateRecentList(const std::string& fileName, bool insertLate, bool remove, bool filesOnly) {
    FRecent.Update(fileName, insertLate, remove, filesOnly, AppState.load() & asIdleReached, &IsProjectFile);
}

// ---- application events ----------------------------------------------------------------------------

void TCustomMainForm::HandleAppEvent(void* data, bool&, int&, int eventId) {
    switch (eventId) {
        case AppEventFirstIdle:
            // A maximized window is left alone, since applying the stored placement could disturb
            // that state.
            if (!isMaximized()) ApplyPlacementFromFile();
            break;
        case AppEventProjectSaving: {
            auto* settings = static_cast<TJSONConfig*>(data);
            auto project = GetActiveProject();
            if (!settings || !project) break;
            std::string root = IncludeTrailingPathDelimiter(project->GetRootDir());
            // The folder of the last file chosen in the dialog wins; the initial folder serves
            // when no file was chosen.
            std::string folder = !OpenDialog->FileName.empty() ? GetFileDir(OpenDialog->FileName) : OpenDialog->InitialDir;
            folder = IncludeTrailingPathDelimiter(folder);
            // Only a folder below the project root is stored, and relative to it: root /p/app/ and
            // folder /p/app/src/lib/ give "src/lib". The trailing delimiters keep /p/app2/ from
            // passing as a part of /p/app/.
            if (!folder.empty() && !IsSameFileName(folder, root) && FileNameStartsWith(root, folder))
                settings->WriteString("/OpenDlgInitDir", ExcludeTrailingPathDelimiter(folder.substr(root.size())));
            // Zero is what the loading side assumes for a missing key, so it is stored by deleting
            // the key.
            if (OpenDialog->FilterIndex != 0) settings->WriteInteger("/OpenDlgFilter", OpenDialog->FilterIndex);
            else settings->DeleteValue("/OpenDlgFilter");
            break;
        }
        case AppEventProjectClosing: {
            // Saved before the children close, while the project is still active and its documents
            // are still in the window.
            SaveDesktopNow();
            if (auto project = GetActiveProject(); project && !project->GetFileName().empty())
                UpdateRecentList(project->GetFileName(), false, false, false);
            CloseChildren(true, nullptr, true, false);
            break;
        }
        case AppEventProjectSettingsLoaded: {
            auto* settings = static_cast<TJSONConfig*>(data);
            auto project = GetActiveProject();
            std::string root = project ? project->GetRootDir() : std::string();
            std::string rel = settings ? settings->ReadString("/OpenDlgInitDir", "") : std::string();
            // The reverse of the saving step: "src/lib" under /p/app resolves to /p/app/src/lib,
            // and an empty entry falls back to the project root.
            OpenDialog->InitialDir = rel.empty() ? ExcludeTrailingPathDelimiter(root)
                                                 : ResolveRelativeFileName(rel, root);
            OpenDialog->FilterIndex = settings ? int(settings->ReadInteger("/OpenDlgFilter", 0)) : 0;
            // A leftover name from the previous project would take precedence over InitialDir at
            // the next project save.
            OpenDialog->FileName.clear();
            break;
        }
        case AppEventProjectOpened:
            if (auto project = GetActiveProject(); project && !project->GetFileName().empty())
                UpdateRecentList(project->GetFileName(), true, false, false);
            UpdateMainCaption();
            break;
        default:
            break;
    }
}

// ---- prompts --------------------------------------------------------------------------------------

void TCustomMainForm::BeginUserPrompt() {
    // Each call needs its EndUserPrompt, which undoes the cursor change and the pause in watching
    // for disk changes.
    ++FPromptDepth;
    // A wait cursor set by running work would hide that the prompt can be clicked, so an arrow is
    // put on top of it.
    if (QCursor* c = QApplication::overrideCursor()) {
        FSavedCursor = *c;
        FCursorSaved = true;
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    BeginIgnoreDiskChanges();
}

void TCustomMainForm::EndUserPrompt() {
    // An End without a Begin is ignored; otherwise it would end an ignore period that another
    // caller began.
    if (FPromptDepth <= 0) return;
    --FPromptDepth;
    if (FCursorSaved) {
        // Qt keeps override cursors on a stack, so removing the arrow brings back the one beneath
        // it.
        QApplication::restoreOverrideCursor();
        FCursorSaved = false;
    }
    EndIgnoreDiskChanges();
}

// ---- window commands ------------------------------------------------------------------------------

intptr_t TCustomMainForm::WMUserCommand(intptr_t command, TMsgParam& arg) {
    switch (command) {
        case MainCmdBringToFront:
            BringMainWindowToFront();
            break;
        case MainCmdContextHelpAvailable:
            FContextHelpAvailable = arg.AsInt() != 0;
            break;
        case MainCmdOpenFile:
        case MainCmdOpenFileNoRecent: {
            TCustomChildFrame* f = OpenFile(arg.AsText(), command == MainCmdOpenFile, false, true, "", true, true);
            // Converted to ICustomChildForm before it becomes an integer, because a base's address
            // may differ from the frame's. The receiver has to cast back to that same type. The
            // other commands return 0.
            return reinterpret_cast<intptr_t>(static_cast<ICustomChildForm*>(f));
        }
        case MainCmdNewFromTemplate:
            NewDocumentFrom(arg.AsText());
            break;
        case MainCmdSelectTab:
            SelectChildByIndex(int(arg.AsInt()));
            break;
        case MainCmdBackupChild:
            if (TCustomChildFrame* f = FindChildByFileName(arg.AsText())) BackupChildToTemp(f, true, false);
            break;
        case MainCmdShowInformation:
            ShowMessageDlg(arg.AsText(), mtInformation, MsgDlgBtn(mbOK));
            break;
        case MainCmdTrayNotice:
            ShowTrayNotice(arg.AsText(), 1);
            break;
        case MainCmdClose:
            close();
            break;
        default:
            break;
    }
    return 0;
}

// Toggles: a press from another window remembers that window and raises this one, and a press
// while this one is in front goes back. With nothing remembered, the second case does nothing.
void TCustomMainForm::WMHotKey(int id) {
    if (id != 1) return;
    IForegroundWindows& windows = ForegroundWindows();
    QWidget* front = windows.Foreground();
    if (front != this) {
        FHotKeyWindow = front;
        BringMainWindowToFront();
        windows.SetForeground(this);
    } else if (FHotKeyWindow) {
        windows.SetForeground(FHotKeyWindow);
    }
}

void TCustomMainForm::HandleOtherInstance(const std::vector<std::string>& params) {
    std::string project, document;
    StartTargets(params, project, document);
    // A folder goes the way it goes at a first start: its project opens, or a new one is offered
    // for it. A file opens as a document (a project file asks first).
    if (!project.empty() && CheckDirExists(project)) OpenFileOrProject(project, true, true);
    else if (!params.empty() && CheckFileExists(params[0])) OpenFile(params[0], true, false, true, "", false, false);
    // Done whatever the parameters held, so starting the program again without a file still brings
    // up the running window.
    BringMainWindowToFront();
    ForegroundWindows().SetForeground(this);
}

// ---- notices --------------------------------------------------------------------------------------

void TCustomMainForm::ShowTrayNotice(const std::string& text, int kind) {
    // Widgets may be touched on the main thread only, so calls from other threads are dropped, not
    // queued.
    if (!IsMainThread() || text.empty()) return;
    // Without a system tray the same text appears as a popup for ten seconds.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        ShowPopupNotice(text, "", 10000, 0, 0);
        return;
    }
    if (!FTrayIcon) FTrayIcon = new QSystemTrayIcon(windowIcon(), this);
    // Qt shows a message only for a visible tray icon, and the delayed call below hides the icon
    // after each notice.
    FTrayIcon->show();
    auto icon = kind == 2 ? QSystemTrayIcon::Warning : kind == 3 ? QSystemTrayIcon::Critical
                : kind == 1 ? QSystemTrayIcon::Information : QSystemTrayIcon::NoIcon;
    FTrayIcon->showMessage(ToQString(AppTitle), ToQString(text), icon, 10000);
    // The delayed call may run after the window, and the icon it owns, are gone; the guarded
    // pointer is null then.
    QPointer<QSystemTrayIcon> tray(FTrayIcon);
    RunAsyncMethod([tray](void*) {
        if (tray) tray->hide();
    }, nullptr, 3000, true);
}

void TCustomMainForm::ShowPopupNotice(const std::string& text, const std::string& title, int timeoutMs, int y, int x) {
    if (!IsMainThread()) return;
    // Has no parent to delete it, so FreeOnClose makes it delete itself once closed.
    auto* notifier = new TqxPopupNotifier(nullptr);
    notifier->FreeOnClose = true;
    notifier->SetTitle(ToQString(title.empty() ? AppTitle : title));
    // Zero keeps the notifier's own interval and does not mean that the notice stays.
    if (timeoutMs != 0) notifier->AutoHideInterval = timeoutMs;
    notifier->SetText(ToQString(text));
    // Mind the order: this method takes y before x, ShowAt takes x first.
    notifier->ShowAt(x, y);
}

int TCustomMainForm::PopupNoticeCount() { return TqxPopupNotifier::Count(); }

// ---- help and hints -------------------------------------------------------------------------------

bool TCustomMainForm::HandleHelpCommand(int command, intptr_t data, bool& callHelp) {
    // Only command 1 is handled. Clearing callHelp along with returning true tells the caller that
    // the help was already shown.
    if (command != 1) return false;
    ShowErrorCodeHelp(int(data));
    callHelp = false;
    return true;
}

// With the focus inside the active frame, the answer is either the one last sent through
// MainCmdContextHelpAvailable or, if FContextHelpDecides is off, the frame's own check at the
// caret.
bool TCustomMainForm::ContextHelpPossible() {
    QWidget* focused = QApplication::focusWidget();
    QWidget* frameWidget = FActiveFrame ? FActiveFrame->GetWidget() : nullptr;
    if (focused && frameWidget && IsControlInside(focused, frameWidget))
        return FContextHelpDecides ? FContextHelpAvailable : FActiveFrame->IsKeywordAtCaret();
    // The focus has left the frame, so its last reported answer no longer applies and must not
    // survive to the next visit.
    FContextHelpAvailable = false;
    return focused && HasHelpControl(focused);
}

void TCustomMainForm::ExecuteContextHelp() {
    QWidget* control = FindHelpControl(QApplication::focusWidget());
    if (!control || GetHelpType(control) != htKeyword) return;
    std::string keyword = GetHelpKeyword(control);
    // This keyword marks the child frames' area, where the topic depends on the caret; the frame
    // is asked in place of a fixed topic.
    if (keyword == "ChildForm") {
        if (FActiveFrame) FActiveFrame->ShowContextHelp();
    } else {
        ShowKeywordHelp(keyword);
    }
}

void TCustomMainForm::HandleShowHint(std::string& hintStr, bool& canShow, QWidget* widget, const QPoint& pos) {
    auto project = GetActiveCustomProject();
    // Without a project, or while one is opening, the hint is left as it came in.
    if (!GetActiveProject() || (project && (project->State & psOpening))) return;
    if (widget == pc1->tabBar()) {
        int index = pc1->tabBar()->tabAt(pos);
        TCustomChildFrame* f = ChildAt(index);
        // The tab's hint becomes the file name of its document; off the tabs there is no frame and
        // the hint stays unchanged.
        if (f) hintStr = f->GetFileName();
    } else if (widget == StatusBar || widget == StatusLabel) {
        hintStr = ToStdString(StatusLabel->text());
    } else if (auto* button = qobject_cast<QToolButton*>(widget); button && !button->defaultAction()) {
        hintStr = ToStdString(button->text());
    }
}

// ---- errors ---------------------------------------------------------------------------------------

// Errors that escape a handler are shown (one box at a time) and logged, never lost.
void TCustomMainForm::HandleAppException(const std::exception& e) {
    std::string message = e.what();
    // Logged before the early return below, so errors during shutdown or in command-line runs are
    // recorded though no box appears.
    LogError(message);
    // The box runs its own event loop, in which another handler can fail. The flag keeps that
    // second error from stacking a box on the first.
    if (FShowingAppError || (AppState.load() & (asTerminating | asCommandLine))) return;
    FShowingAppError = true;
    try {
        ShowMessageDlg(message, mtError, MsgDlgBtn(mbOK));
    } catch (...) {
        // The error is in the log already; a failing box must not raise another.
    }
    // Reached after a normal close and after a failed box alike; left set, it would silence every
    // later box.
    FShowingAppError = false;
}

// ---- resources ------------------------------------------------------------------------------------

int TCustomMainForm::AddBitmapResource(const std::string& name, TImageList* list) {
    QIcon icon = ResourceIcon(name);
    // Returns -1 for an unknown resource, so that no blank image takes up an index in the list.
    if (icon.isNull()) return -1;
    // A null list means the window's own ImageList1; the result is the new image's index.
    return (list ? list : ImageList1.get())->Add(icon);
}

int TCustomMainForm::AddIconResource(const std::string& name, TImageList* list) {
    return AddBitmapResource(name, list);
}

}  // namespace orvik
