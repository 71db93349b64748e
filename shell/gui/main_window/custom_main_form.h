// TCustomMainForm: the base of the program's main window. It owns the document tabs (one
// TChildTabSheet per open document frame), the active frame, the frames lock, the busy counter,
// the recent lists, the action list with its menus and toolbars, and publishes IMainForm.
//
// Construction runs in two steps, since C++ constructors do not dispatch virtual calls: the
// constructor (publishing, components, lists, the single-instance check) and then the create step
// (FormCreate), which CreateMainWindow runs once the derived window is complete.
#pragma once

#include <QCursor>
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "documents/frames/child_frame.h"
#include "documents/frames/main_form.h"
#include "foundation/core/helpers.h"
#include "shell/desktop/recent_lists.h"
#include "shell/documents/ignore_list.h"
#include "ui/templates/template_manager.h"
#include "widgets/dialogs/dialog_hooks.h"

class QLabel;
class QMenu;
class QMenuBar;
class QSocketNotifier;
class QStatusBar;
class QSystemTrayIcon;
class QToolBar;
class QDialog;
class QDragEnterEvent;
class QDropEvent;

namespace orvik {

class IFPIniFileUTF8;
class IInstanceLink;
class TAction;
class TActionList;
class TChildTabSheet;
class TImageList;
class TqxControlBar;
class TqxMenuItem;
class TqxPageControl;
struct TCheckListRequest;

// The window's names for state bits of AppState (foundation/core/helpers.h has them all,
// asCloseQuery among them).
inline constexpr uint16_t asIdleReached = asStarted;       // the first idle moment after the window came up
inline constexpr uint16_t asWindowUp = asMainFormUp;       // the window was shown (end of FormShow)
inline constexpr uint16_t asWindowFreed = asClosingForGood;  // the window is being freed

// A dialog class: makes the dialog (owned by the caller) with the given parent.
using TFormClass = std::function<QDialog*(QWidget* parent)>;

class TCustomMainForm : public QMainWindow, public IMainForm, public IChildFrameHost {
    Q_OBJECT
public:
    explicit TCustomMainForm(QWidget* parent = nullptr);
    ~TCustomMainForm() override;

    // The create step; CreateMainWindow calls it once. Runs FormCreate.
    void AfterConstruction();
    // The single-instance check handed the command line to a running instance.
    bool HandedOver() const { return FHandedOver; }
    // Parameters of the program's command line (the start-up may set them for tests).
    bool StartedNewWin() const { return FNewWin; }

    // ---- virtual operations, in their order ----
    virtual bool GetFolderProjectFile(const std::string& folder, std::string& fileName);
    virtual bool GetCaptionExtra(std::string& text);
    virtual void SetupToolBar(QToolBar* toolBar);
    virtual void CreateExtraMenus();
    virtual void CreateMenus();
    virtual void CreateToolBars();
    virtual void AfterCreate();
    virtual void SyncDesktopFromFile();
    virtual void SyncDesktopToFile();
    virtual void HandleAppException(const std::exception& e);
    virtual bool HandleHelpCommand(int command, intptr_t data, bool& callHelp);
    // Hint of the widget under the mouse; CanShow false hides it.
    virtual void HandleShowHint(std::string& hintStr, bool& canShow, QWidget* widget, const QPoint& pos);
    virtual void BeginUserPrompt();
    virtual void EndUserPrompt();
    virtual void HandleAppEvent(void* data, bool& stop, int& result, int eventId);
    virtual void ShowKeywordHelp(const std::string& keyword) {}
    virtual void ShowErrorCodeHelp(int code) {}
    virtual void SelectAll();
    virtual bool CanUndo();
    virtual void Undo();
    virtual bool CanRedo();
    virtual void Redo();
    virtual TCustomChildFrame* GetMainFileChild();
    std::string GetMainFileName() override;
    void SetMainFileName(const std::string& fileName) override;
    virtual void SaveToolBarsState(IFPIniFileUTF8* ini);
    virtual void LoadToolBarsState(IFPIniFileUTF8* ini);
    virtual void SaveDesktop(IFPIniFileUTF8* ini);
    virtual void SaveOpenDocuments(IFPIniFileUTF8* ini);
    virtual void LoadDesktop(IFPIniFileUTF8* ini);
    virtual void LoadOpenDocuments(IFPIniFileUTF8* ini);
    // Save under a new name (the Save As dialog); Frame may change.
    virtual bool SaveChild(TCustomChildFrame*& frame);
    virtual bool SaveChildAsTemplate(const std::string& folder, const std::string& baseName);
    virtual void BusyStateChanged() {}
    virtual void ChildActivated(TCustomChildFrame* frame);
    virtual void ChildDeactivated(TCustomChildFrame* frame);
    virtual void ReloadChild(TCustomChildFrame* frame);
    virtual bool CanOpenFile(const std::string& fileName) { return true; }
    virtual bool PrepareFileToOpen(std::string& fileName) { return true; }
    virtual const TChildFrameClass& GetChildFrameClass(const std::string& fileName);
    virtual void ChildCreated(TCustomChildFrame* frame) {}
    virtual void ChildCloseQuery(TCustomChildFrame* frame, bool& canClose) {}
    virtual void ChildClosing(TCustomChildFrame* frame, TCloseAction& action) {}
    virtual void ChildDestroying(TCustomChildFrame* frame) {}
    virtual void CreateTabPopupMenus();
    virtual void EditorPopupMenuPopup() {}
    virtual void TabPopupMenuPopup();
    virtual void HandleOtherInstance(const std::vector<std::string>& params);
    virtual bool ChangeProjectType();
    virtual bool CreateNewProject(const std::string& typeName, bool inNewWindow, const std::string& fileName);
    virtual bool OpenFileOrProject(const std::string& path, bool createProject, bool noPrompt);
    virtual void CheckFilesChangedOnDisk();
    virtual void RefreshActiveView();
    bool CanOpenProject() override { return true; }
    bool SaveModifiedDocumentsQuery() override { return QueryCloseAll(); }
    bool NewFileFromTemplate() override;
    virtual int ExecuteDialog(const TFormClass& formClass);
    virtual int ExecuteOptionsDialogAt(const std::string& pageName);
    void SetStatusText(const std::string& text) override;
    // The create handler of the base; a derived window calls it from its own.
    virtual void FormCreate();
    // The first show of the window.
    virtual void FormShow();
    // The close query: CanClose false keeps the window.
    virtual void FormCloseQuery(bool& canClose);
    // The close handler (after a granted query).
    virtual void FormClose();
    // The window's messages (WM_USER commands, deferred opens).
    virtual intptr_t WndProc(uint32_t msg, intptr_t wParam, TMsgParam& lParam);
    virtual intptr_t WMUserCommand(intptr_t command, TMsgParam& arg);

    // ---- frames and tabs ----
    TCustomChildFrame* FindChildByFileName(const std::string& fileName);
    bool FindChild(const std::string& fileName, TCustomChildFrame*& frame);
    TCustomChildFrame* ChildAt(int index);
    int GetChildCount() override;
    bool GetChildren(std::vector<TCustomChildFrame*>& frames, bool includeUntitled, const std::string& masks);
    bool GetChildFileNames(std::vector<std::string>& names, bool includeUntitled, const std::string& masks,
                           const std::string& baseFolder = std::string());
    bool GetChildInterfaces(ICustomChildFormArray& docs, bool includeUntitled, const std::string& masks) override;
    TCustomChildFrame* ActiveChild() const { return FActiveFrame; }
    TIgnoreList& IgnoreList() { return FIgnoreList; }
    void SetActiveChild(TCustomChildFrame* frame);
    void SelectChildByIndex(int index) override;
    int ActiveTabIndex();
    TCustomChildFrame* CreateChildForFile(const std::string& fileName, bool activate);
    bool CloseChild(TChildTabSheet* sheet, bool addToRecent);
    bool CloseChildren(bool addToRecent, TCustomChildFrame* except, bool noPrompt, bool queryOnly);
    bool CloseChildFrame(TCustomChildFrame* frame, bool addToRecent);
    bool CloseAllChildren(bool noPrompt) { return CloseChildren(true, nullptr, noPrompt, false); }
    bool QueryCloseAll() { return CloseChildren(false, nullptr, false, true); }
    void UpdateTabCaption(TChildTabSheet* sheet, bool modified);
    void UpdateTabCaption(int tabIndex, bool modified) override;
    void UpdateMainCaption();
    TChildTabSheet* SheetOf(const TCustomChildFrame* frame) const;
    TChildTabSheet* SheetAt(int index) const;
    // The tab text of a caption: "* " when modified, centred in 20 characters.
    static std::string TabCaptionText(const std::string& caption, bool modified);

    // ---- busy state ----
    bool IsBusy() override { return FBusyCount > 0; }
    void BeginBusy() override;
    void EndBusy() override;
    int BusyCount() const { return FBusyCount; }

    static bool IsMainThread();
    // The lock of the tab list and of the main file name (worker threads read them).
    std::recursive_mutex& FramesLock() { return FFramesLock; }
    void BringMainWindowToFront();

    // ---- opening and saving (the frame base's part; the rest comes with the opening code) ----
    TCustomChildFrame* OpenFile(const std::string& fileName, bool addToRecent, bool deferred, bool activate,
                                const std::string& displayName = std::string(), bool noProjectPrompt = false,
                                bool forceDocument = false);
    bool SaveChildAs(TCustomChildFrame* frame);
    void UpdateRecentList(const std::string& fileName, bool insertLate, bool remove, bool filesOnly);
    void OpenFileInNewWindow(const std::string& fileName);
    bool OpenOrReloadFile(const std::string& fileName, bool activate, bool onlyIfOpen);
    void ReloadChildAndNotify(TCustomChildFrame* frame);
    // "Untitle" + n + the template's extension, n the first number no tab's frame uses.
    std::string MakeUntitledName(const std::string& templateFile);
    // "New": a document from the default new-file template.
    TCustomChildFrame* NewDocument();
    // "New From Template...": the template chosen in the template dialog.
    TCustomChildFrame* NewDocumentFromTemplate();
    // The template of "New": its file, its description as the hint and its image as the icon of
    // actFileNew.
    void SetDefaultTemplate(const TTemplateRecord& record);
    // A document named after Template and filled from it.
    TCustomChildFrame* NewDocumentFrom(const std::string& templateFile);
    bool BackupAllChildren(bool silent);
    void BeginIgnoreFileChange(const std::string& fileName) override;
    void EndIgnoreFileChange(const std::string& fileName, bool updateFileTime) override;
    // Files dropped on the window, in the order dropped.
    void DropFiles(const std::vector<std::string>& names);
    // The open dialog's files, opened as documents.
    void OpenFilesFromDialog();
    // The program started for a new window (this program's file by default; tests set another).
    static void SetNewWindowProgram(const std::string& program);
    // Starts another window of the program with Args (without waiting); true when it started.
    static bool StartNewWindow(const std::vector<std::string>& args);

    // ---- desktop and life ----
    // The main settings file (the per-user program folder + short name + ".ini").
    static std::string MainIniFileName();
    // The hot key (id 1 counts): brings the window forward, or back to the window that was in front.
    void WMHotKey(int id);
    // The notices on the screen now (popup notices).
    static int PopupNoticeCount();
    bool ContextHelpPossible();
    void ExecuteContextHelp();
    double SettingsFileAge() const { return FSettingsAge; }

    // ---- menus and popups ----
    TqxMenuItem* MenuItem(const std::string& name) const;
    QMenu* RecentPopup() const { return FRecentPopup; }
    QMenu* TabPopupMenu() const { return FTabPopupMenu; }
    QMenu* ToolBarsPopup() const { return FToolBarsPopup; }
    QMenu* EditorPopupMenu() const { return FEditorPopupMenu; }
    TqxMenuItem* IgnoreDiscItem() const { return FIgnoreDiscItem; }
    QToolBar* ToolBar(const std::string& name) const;
    void RebuildRecentPopup();
    void BuildToolBarsMenu();
    void popupToolBarsPopup();
    // Runs every action's update handler (the idle pass does it too).
    void UpdateActions();
    // The idle pass's update: only when something the actions' states follow may have changed
    // since the last update (the user's input, focus, windows shown or activated, the program's
    // events, the clipboard, the active tab; see ActionInputsChanged), and not while typing goes on
    // (keys that type text less than TypingPauseMs apart), once after it pauses; a key that may be
    // a shortcut brings the actions up to date before it is matched.
    void IdleUpdateActions();
    // What changes an action's state outside those inputs says so: the next idle pass updates.
    void ActionInputsChanged() { FActionInputsChanged = true; }
    static constexpr int TypingPauseMs = 150;
    TAction* Action(const std::string& name) const;
    // Next and previous tab, wrapping; moving the active tab, wrapping.
    void SelectNextTab(bool forward);
    void MoveActiveTab(bool right);

    // ---- IMainForm ----
    IPtr<ICustomChildForm> GetActiveDocument() override;
    void SetActiveDocument(const IPtr<ICustomChildForm>& doc) override;
    bool CloseDocument(const IPtr<ICustomChildForm>& doc) override;
    bool SaveAllChildren(bool skipUntitledPrompt) override;
    void SaveDesktopNow() override;
    bool OpenDocument(const std::string& fileName, bool activate, IPtr<ICustomChildForm>& doc,
                      bool forceDeferred) override;
    bool BackupAllDocuments() override;
    intptr_t SendMessage(uint32_t msg, intptr_t wParam, TMsgParam lParam) override;
    void ShowTrayNotice(const std::string& text, int kind) override;
    void ShowPopupNotice(const std::string& text, const std::string& title, int timeoutMs, int y, int x) override;
    std::vector<TActionList*>* GetActionLists() override { return &FActionLists; }
    TImageList* GetImageList() override { return ImageList1.get(); }
    QMenuBar* GetMainMenu() override;
    int AddBitmapResource(const std::string& name, TImageList* list) override;
    int AddIconResource(const std::string& name, TImageList* list) override;

    // ---- IChildFrameHost ----
    int GetFrameTabIndex(const TCustomChildFrame* frame) override;

    // ---- tab handling of pc1 ----
    // A tab dragged with the mouse and dropped at Pos (tab bar coordinates).
    void pc1DragDrop(const QPoint& pos);
    void pc1CloseTabClicked(QWidget* page);

    // ---- components ----
    TqxPageControl* pc1 = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusLabel = nullptr;
    TqxControlBar* ControlBar1 = nullptr;
    std::unique_ptr<TImageList> ImageList1;
    TActionList* actl1 = nullptr;
    TFileDialogParams* OpenDialog = nullptr;
    TFileDialogParams SaveDialog;

    // ---- state ----
    std::string FMainFileName;
    bool FOpeningMany = false;
    bool FNoProjectList = false;
    TRecentLists FRecent;
    bool FContextHelpAvailable = false;
    bool FContextHelpDecides = false;
    TFormClass FAboutFormClass;
    TFormClass FOptionsFormClass;
    std::string FDefaultNewFileTemplate;
    // The default template's catalogue record, its FileName absolute.
    TTemplateRecord FDefaultTemplate;
    std::string FNextNewFileTemplate;
    bool FClosingAll = false;


protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::recursive_mutex FFramesLock;
    // The frames of the tabs in tab order, kept with the tabs under the frames lock, so threads
    // that read them never see a half-built tab.
    std::vector<TCustomChildFrame*> FTabFrames;
    TCustomChildFrame* FActiveFrame = nullptr;
    bool FSuppressTabEvents = false;
    int FBusyCount = 0;
    bool FHandedOver = false;
    bool FNewWin = false;
    bool FCreated = false;
    bool FShown = false;
    std::unique_ptr<IInstanceLink> FInstance;
    std::vector<TActionList*> FActionLists;
    TIgnoreList FIgnoreList;
    double FSettingsAge = 0;
    // The open-files and open-projects lists of the settings file as this window last read or wrote them.
    std::string FSettingsLists;
    QPointer<QWidget> FHotKeyWindow;
    // The single-instance link; the derived window releases its server when it goes.
    IInstanceLink* InstanceLink() const { return FInstance.get(); }
    QSystemTrayIcon* FTrayIcon = nullptr;
    bool FShowingAppError = false;
    QCursor FSavedCursor;
    bool FCursorSaved = false;
    QMenu* FRecentPopup = nullptr;
    QMenu* FToolBarsPopup = nullptr;
    QMenu* FTabPopupMenu = nullptr;
    QMenu* FEditorPopupMenu = nullptr;
    TqxMenuItem* FIgnoreDiscItem = nullptr;
    TqxMenuItem* FToolBarsMenuItem = nullptr;
    std::vector<std::pair<TqxMenuItem*, QWidget*>> FToolBarItems;
    int FIdleUpdateId = 0;
    int64_t FLastTypedKeyMs = 0;  // monotonic ms of the last key that typed text; 0 none
    bool FActionsStale = false;   // an idle update was left out while typing
    bool FActionsWakeArmed = false;
    bool FActionInputsChanged = true;     // since the last update of the actions
    uint64_t FAppEventsSeenByActions = 0;  // the program's events handled as of that update

private:
    friend class TChildTabSheet;
    void pc1Change(int index);
    void DeactivationStep();
    void ActivationStep();
    // Puts Frame on a new tab (frames lock held, tab events suppressed) and loads it.
    void AddChildTab(TCustomChildFrame* frame, const IPtr<IInterface>& data);
    void RemoveChildTab(TChildTabSheet* sheet, int newActiveIndex);
    void SyncTabFrames();
    bool SaveChildToOwnFile(TCustomChildFrame* frame);
    void InstallApplicationHandlers();
    void RemoveApplicationHandlers();
    void HandleTerminateSignal();
    void ApplyPlacementFromFile();
    void CreateBaseActions();
    void WatchMenu(QMenu* menu);
    bool SaveActiveChild();

    QSocketNotifier* FSignalNotifier = nullptr;
    bool FHandlersInstalled = false;
    int FPromptDepth = 0;
};

// Makes the window through Factory (a TCustomMainForm without one), then runs its create step.
// None when the start handed its command line to a running instance: the start-up then ends.
using TMainFormFactory = std::function<TCustomMainForm*()>;
TCustomMainForm* CreateMainWindow(const TMainFormFactory& factory = TMainFormFactory());

}  // namespace orvik
